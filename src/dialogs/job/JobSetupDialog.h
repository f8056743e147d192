#pragma once
// "Job Setup": stock size and thickness, model resolution, where zero lies, material, machine,
// retract height and display units. The dialog edits `values` only; its caller applies them.

#include "document/JobLimits.h"
#include "document/TileSettings.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class CADDoc;
class ExpressionEventFilter;
class QComboBox;

namespace Ui {
class JobSetupDialog;
}

// Lengths in millimetres, whatever the display units.
struct JobSetupValues
{
    double width = joblimits::kWidth.mm.fallback;
    double height = joblimits::kHeight.mm.fallback;
    double thickness = joblimits::kThickness.mm.fallback;
    double retractHeight = joblimits::kRetract.mm.fallback;
    // Row of the resolution list, 0 to 4.
    int modelResolution = 0;
    // 0 lower left, 1 centre of the left edge, 2 top left, 3 centre of the stock.
    int zeroXY = 0;
    // 0 top of the stock, 1 bottom.
    int zeroZ = 0;
    QString material;
    QString machine;
    bool metric = true;
    // Carried through unchanged; only the caller reads or changes it.
    TileSettings tiles;
};

class JobSetupDialog : public QDialog
{
    Q_OBJECT

public:
    // The document gives the four length fields their expression context.
    JobSetupDialog(QWidget* parent, CADDoc* doc);
    ~JobSetupDialog() override;
    JobSetupDialog(const JobSetupDialog&) = delete;
    JobSetupDialog& operator=(const JobSetupDialog&) = delete;

    // Appended behind the material rows already there.
    void addMaterials(const QStringList& names);
    void loadValues();
    // Without validate the lengths are read as shown, unchecked; false when a length is refused.
    bool storeValues(bool validate);

    static QString zeroXYPicture(int index);
    static QString zeroZPicture(int index);

    JobSetupValues values;
    Ui::JobSetupDialog* ui;

private slots:
    void on_zeroXY_currentIndexChanged(int index);
    void on_zeroZ_currentIndexChanged(int index);
    void on_ok_clicked();
    void on_cancel_clicked();
    void on_units_currentIndexChanged(int index);

private:
    QList<ExpressionEventFilter*> m_filters;
};
