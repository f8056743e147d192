#pragma once
// "Import DXF Options": what the drawing holds and how to bring it in (units, groups, layers,
// joining of open vectors), with the reader's warnings shown as plain text.

#include "commands/files/import/DxfImportSet.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;

class DxfImportDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kWidth = 400;
    static constexpr int kWarningsMinHeight = 80;
    static constexpr int kWarningsMaxHeight = 140;

    DxfImportDialog(QWidget* parent, const DxfImportSet& set, bool displayMM);

    DxfImportOptions options() const;

    // "Approx bounds: W x H unit" for the bounds read in the row's unit; inches unless displayMM.
    static QString boundsText(const vx::Bounds2d& bounds, int row, double fileFactor, bool displayMM);

private:
    void updateBounds();

    vx::Bounds2d m_bounds;
    double m_fileFactor;
    bool m_displayMM;
    QCheckBox* m_preserveGroups = nullptr;
    QComboBox* m_units = nullptr;
    QLabel* m_boundsLabel = nullptr;
    QComboBox* m_layers = nullptr;
    QCheckBox* m_tryJoin = nullptr;
};
