#pragma once
// The option pane of the mesh import and mesh shaping commands: the parameters of a relief
// component made from a mesh. The owning command fills the public record, docks the pane, rebuilds
// the component on apply and answers fitToSelection and setHeight by new record values; the pane
// only shows, checks and reports the values, and changes no document.

#include "panes/ModelOptionPane.h"

#include <QString>

class CommandWindow;

namespace Ui {
class ModelImport3dPane;
}

class ModelImport3dPane : public ModelOptionPane
{
    Q_OBJECT

public:
    enum Orientation
    {
        Top = 0,
        Bottom = 1,
        Left = 2,
        Right = 3,
        Front = 4,
        Back = 5
    };

    static constexpr const char* kHelpPage = ":/docs/model-import-stl/index.md";

    // WINDOW is never null and outlives the pane. The record is shown at once.
    ModelImport3dPane(QWidget* parent, CommandWindow* window);
    ~ModelImport3dPane() override;
    ModelImport3dPane(const ModelImport3dPane&) = delete;
    ModelImport3dPane& operator=(const ModelImport3dPane&) = delete;

    // Record to fields. Numbers and lengths are written without signals; the name, the merge type
    // and the orientation with them, so a different one marks the pane changed, and a different
    // orientation applies at once (from the fields as this call has just written them).
    void setParameters();
    // Fields to record, in field order; false at the first value out of range, after its box. The
    // refused value stays in the record clamped into its range. The Z scale is not checked.
    bool readParameters() override;
    // For a mesh component whose orientation is fixed.
    void hideOrientation();

    // The parameter record; the base height in millimetres.
    double angle = 0.0;
    double xyScale = 1.0;
    double zScale = 1.0;
    int orientation = Top;
    QString name;
    int mergeType = 0;
    double baseHeight = 0.0;
    // The unit of the base height in its field.
    bool metric = true;

signals:
    void apply(ModelImport3dPane* pane);
    void fitToSelection();
    void setHeight();

private slots:
    void on_show3dButton_clicked();
    void on_angle_textChanged(const QString& text);
    void on_xyScale_textChanged(const QString& text);
    void on_name_textChanged(const QString& text);
    void on_mergeType_currentIndexChanged(int index);
    void on_baseHeight_textChanged(const QString& text);
    void on_orientation_currentIndexChanged(int index);

private:
    void emitApply() override;
    void showHelp();

    Ui::ModelImport3dPane* ui;
};
