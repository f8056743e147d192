#pragma once
// "Drilling Toolpath": one drilling toolpath's tool, vectors, depths, drill type, peck distance and
// name. The caller runs it and reads nothing back: an accepted dialog has written its values into
// the toolpath.

#include "dialogs/toolpaths/HoleToolpathDialog.h"

class DrillingToolpath;
class QComboBox;

class DrillingDialog : public HoleToolpathDialog
{
    Q_OBJECT
public:
    DrillingDialog(QWidget* parent, CADDoc* doc, DrillingToolpath* toolpath);

private slots:
    void on_drillType_currentIndexChanged(int index);

private:
    bool readOwnFields() override;
    void writeOwnValues() override;
    void toolChanged() override;

    DrillingToolpath* m_drilling = nullptr;
    double m_peck = 0.0;
    int m_drillTypeIndex = 0;
    QComboBox* m_drillType = nullptr;
    QLineEdit* m_peckDistance = nullptr;
};
