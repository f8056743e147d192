#pragma once
// "Select Circles": the range of diameters, in millimetres, shown in the display units. The
// minimum may lie above the maximum; the command then selects nothing.

#include <QDialog>

class CADDoc;

namespace Ui {
class SelectCirclesDialog;
}

class SelectCirclesDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SelectCirclesDialog(QWidget* parent);
    ~SelectCirclesDialog() override;
    SelectCirclesDialog(const SelectCirclesDialog&) = delete;
    SelectCirclesDialog& operator=(const SelectCirclesDialog&) = delete;

    // The first call also gives both fields an expression filter with the document's context.
    void setValues(CADDoc* doc, bool metric, double minDiameter, double maxDiameter);
    void values(double& minDiameter, double& maxDiameter) const;

    Ui::SelectCirclesDialog* ui;

private slots:
    void on_cancel_clicked();
    void on_ok_clicked();

private:
    double m_min = 0.0;
    double m_max = 0.0;
    bool m_metric = true;
    bool m_filtersInstalled = false;
};
