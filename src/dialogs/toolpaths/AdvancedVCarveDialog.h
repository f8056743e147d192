#pragma once
// "Advanced VCarve Toolpath": the vee tool, the optional area pocket tool that clears the floors
// first or last, the depths both tools share, the inlay plug mode, the name and the vectors. The
// dialog edits copies of both tool blocks; OK checks the depths and the tools in a fixed order,
// stays open at the first refusal, and only then writes everything through the toolpath's setters.

#include "toolpaths/IToolpath.h"
#include "toolpaths/ToolSettings.h"

#include "cad2d/Parameter.h"

#include <QDialog>

class AdvancedVCarveToolpath;
class CADDoc;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class AdvancedVCarveDialog : public QDialog
{
    Q_OBJECT
public:
    AdvancedVCarveDialog(QWidget* parent, CADDoc* doc, AdvancedVCarveToolpath* toolpath);

    // The pocket can be switched on or off only while the toolpath is made: an edit hides the two
    // check boxes, and the whole group when there is no pocket. Hidden boxes keep their states,
    // which OK still writes.
    void hidePocketOptions();
    void hidePocket();

public slots:
    void done(int r) override;

private slots:
    void on_selectTool1_clicked();
    void on_selectTool2_clicked();
    void on_contourButton_clicked();
    void on_pocketEnabled_stateChanged(int state);
    void on_selectCurrent_clicked();
    void on_inlayPlugMode_stateChanged(int state);

private:
    // The window the dialog was opened from.
    QWidget* m_mainWindow = nullptr;
    CADDoc* m_doc = nullptr;
    AdvancedVCarveToolpath* m_toolpath = nullptr;
    ToolpathSelection m_selection;
    bool m_selectionChanged = false;
    bool m_metric = true;
    ToolSettings m_pocketSettings;
    ToolSettings m_veeSettings;
    Parameter m_startDepthParam{0.0};
    Parameter m_endDepthParam{0.0};

    QGroupBox* m_pocketGroup = nullptr;
    QLabel* m_tool1Label = nullptr;
    QPushButton* m_selectTool1 = nullptr;
    QCheckBox* m_pocketEnabled = nullptr;
    QCheckBox* m_cutPocketsFirst = nullptr;
    QLabel* m_tool2Label = nullptr;
    QLabel* m_contourLabel = nullptr;
    QPushButton* m_selectCurrent = nullptr;
    QLabel* m_depthImage = nullptr;
    QLabel* m_startDepthLabel = nullptr;
    QLabel* m_maxDepthLabel = nullptr;
    QLineEdit* m_startDepth = nullptr;
    QLineEdit* m_maxDepth = nullptr;
    QCheckBox* m_inlayPlugMode = nullptr;
    QLineEdit* m_name = nullptr;
};
