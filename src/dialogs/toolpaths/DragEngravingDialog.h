#pragma once
// "Engraving": one engraving toolpath's tool, vectors, start and cut depth, the optional fill of
// closed vectors, both-ways cutting and the name. Every value is a plain number. The dialog edits
// a copy of the toolpath's engraving block; OK checks the fields in order, stays open at the
// first refusal, and only then writes the block, the name and a changed selection.

#include "toolpaths/IToolpath.h"
#include "toolpaths/kinds/EngraveToolpath.h"

#include <QDialog>

class CADDoc;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class DragEngravingDialog : public QDialog
{
    Q_OBJECT
public:
    DragEngravingDialog(QWidget* parent, CADDoc* doc, EngraveToolpath* toolpath);

public slots:
    void done(int r) override;

private slots:
    void on_editToolpath_clicked();
    void on_replaceContours_clicked();
    void on_selectCurrent_clicked();

private:
    void enableFillFields();

    EngraveToolpath* m_toolpath = nullptr;
    CADDoc* m_doc = nullptr;
    ToolpathSelection m_selection;
    bool m_selectionChanged = false;
    bool m_metric = true;
    EngraveSettings m_engraveSettings;

    QLabel* m_toolLabel = nullptr;
    QLabel* m_contourLabel = nullptr;
    QPushButton* m_selectCurrent = nullptr;
    QLineEdit* m_startDepth = nullptr;
    QLineEdit* m_cutDepth = nullptr;
    QCheckBox* m_enableFill = nullptr;
    QLineEdit* m_fillStepover = nullptr;
    QLineEdit* m_angle = nullptr;
    QComboBox* m_fillType = nullptr;
    QCheckBox* m_bothWays = nullptr;
    QLineEdit* m_name = nullptr;
};
