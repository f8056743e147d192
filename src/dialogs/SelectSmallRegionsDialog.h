#pragma once
// "Select Small Regions": the minimum circumference and area below which a closed vector is
// selected. Held in millimetres and square millimetres; shown in the display units, the area in
// square inches in an inch document.

#include <QDialog>

class CADDoc;

namespace Ui {
class SelectSmallRegionsDialog;
}

class SelectSmallRegionsDialog : public QDialog
{
    Q_OBJECT

public:
    // The document gives the fields their expression context and display units.
    SelectSmallRegionsDialog(QWidget* parent, CADDoc* doc);
    ~SelectSmallRegionsDialog() override;
    SelectSmallRegionsDialog(const SelectSmallRegionsDialog&) = delete;
    SelectSmallRegionsDialog& operator=(const SelectSmallRegionsDialog&) = delete;

    void setOnlySelectedVisible(bool visible);
    // Both at or below 0: the defaults of the units instead.
    void setValues(bool metric, double circumference, double area);
    // Millimetres: 3 and 1 mm²; inches: 1/8 in and 0.05 in² (3.175 mm and 32.258 mm²).
    static void defaults(bool metric, double& circumference, double& area);
    void values(double& circumference, double& area) const;

    Ui::SelectSmallRegionsDialog* ui;

private slots:
    void on_btnReset_clicked();
    void on_buttonBox_accepted();
    void on_buttonBox_rejected();

private:
    double m_circumference = 0.0;
    double m_area = 0.0;
    bool m_metric = true;
};
