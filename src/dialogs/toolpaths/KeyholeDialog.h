#pragma once
// "Keyhole Toolpath": one keyhole toolpath's tool, vectors, depths, slot angle and length, and
// name. The caller runs it and reads nothing back: an accepted dialog has written its values into
// the toolpath.

#include "dialogs/toolpaths/HoleToolpathDialog.h"

class KeyholeToolpath;

class KeyholeDialog : public HoleToolpathDialog
{
    Q_OBJECT
public:
    KeyholeDialog(QWidget* parent, CADDoc* doc, KeyholeToolpath* toolpath);

private:
    bool readOwnFields() override;
    void writeOwnValues() override;

    KeyholeToolpath* m_keyhole = nullptr;
    double m_keyholeLength = 0.0;
    double m_keyholeAngle = 0.0;
    QLineEdit* m_angle = nullptr;
    QLineEdit* m_length = nullptr;
};
