#pragma once
// The docked pane through which contour, pocket, facing, texture and the two 3D toolpaths are made
// and edited. The command that docks it hides and shows groups for its kind, fills the public
// members, calls setToolpath, and after endPane(1) copies the members back into its toolpath; the
// pane changes neither the toolpath nor the design (save the selection "Select Current Vectors"
// sets). Lengths in the members are millimetres; the fields show the document's display units.

#include "toolpaths/ToolSettings.h"

#include <QString>
#include <QStringList>
#include <QWidget>

class CADDoc;

namespace Ui {
class EditToolpathPane;
}

class EditToolpathPane : public QWidget
{
    Q_OBJECT

public:
    EditToolpathPane(QWidget* parent, CADDoc* doc);
    ~EditToolpathPane() override;
    EditToolpathPane(const EditToolpathPane&) = delete;
    EditToolpathPane& operator=(const EditToolpathPane&) = delete;

    void setTitle(const QString& title);

    // What each kind shows; called before setToolpath. Ramping and the direction row start hidden.
    void showRamp();
    void showDirection();
    void hideRest();
    void hideTabs();
    void hideAngle();
    void hideStockToLeave();
    void hideDepth();
    void hideOffset();
    // Stepover, its variation, both lengths and both overlaps.
    void hideTextureFields();
    void hideToolpathSettings();

    // Shows the members in the fields; once, after the command has filled them.
    void setToolpath();
    // OK's checks, in order over the fields not hidden by a setter; false at the first refusal,
    // which names the field and focuses it. Members read before it keep their new values.
    bool storeValues();

    CADDoc* document() const { return m_doc; }

    // 1 after OK, 0 after Cancel or any other end.
    int accepted = 0;
    QString name;
    ToolSettings toolSettings;
    QStringList elementIds;
    // Not empty when the toolpath cuts whole layers.
    QStringList layerIds;
    bool vectorsChanged = false;
    bool offsetHidden = false;
    double stockTop = 0.0;
    double stockBottom = 0.0;
    // 1 outside / right, -1 inside / left, 0 no offset.
    int offsetDirection = 1;
    // Percentages.
    double stepoverVariation = 0.0;
    double minLength = 1.0;
    double maxLength = 10.0;
    double minOverlap = 10.0;
    double maxOverlap = 25.0;
    double tabWidth = 6.0;
    double tabHeight = 6.0;
    double restDiameter = 6.35;
    bool ignoreTabs = false;
    // What the tool dialog of the Edit button shows and accepts.
    bool toolDialogDepthPerPass = true;
    bool toolDialogStepover = true;
    bool toolDialogVeeOnly = false;
    bool restEnabled = false;
    bool toolDialogZeroRpm = false;
    bool climb = true;
    bool metric = true;

signals:
    void endPane(int accepted);
    void offsetDirectionChanged(int direction);

public slots:
    void on_editToolButton_clicked();
    void on_okButton_clicked();
    void on_cancelButton_clicked();
    void on_useStockTopLink_linkActivated(const QString& link);
    void on_useStockBottomLink_linkActivated(const QString& link);
    void on_offsetCombo_currentIndexChanged(int index);
    void on_changeVectors_clicked();
    void setVectorText();
    void on_selectCurrent_clicked();

private:
    // Not hidden by a setter, whether or not the pane is on screen yet.
    bool shown(const QWidget* widget) const;
    void enableOffsetDependents(bool enabled);

    Ui::EditToolpathPane* ui;
    CADDoc* m_doc = nullptr;
};
