#pragma once
// The option pane of the image import command: the parameters of a relief component made from an
// image. The owning command fills the public record, docks the pane and rebuilds the component on
// apply; the pane only shows, checks and reports the values, and changes no document.

#include "panes/ModelOptionPane.h"

#include <QString>

class CommandWindow;

namespace Ui {
class ModelImportPane;
}

class ModelImportPane : public ModelOptionPane
{
    Q_OBJECT

public:
    // WINDOW is never null and outlives the pane. The record is shown at once.
    ModelImportPane(QWidget* parent, CommandWindow* window);
    ~ModelImportPane() override;
    ModelImportPane(const ModelImportPane&) = delete;
    ModelImportPane& operator=(const ModelImportPane&) = delete;

    // Record to fields. Numbers and lengths are written without signals; the name, the merge type
    // and the repeat state with them, so a different one marks the pane changed.
    void setParameters();
    // Fields to record, in field order; false at the first value out of range, after its box. The
    // refused value stays in the record clamped into its range.
    bool readParameters() override;

    // The parameter record; lengths in millimetres.
    double angle = 0.0;
    double height = 0.0;
    double xyScale = 1.0;
    bool invert = false;
    bool includeAmbient = false;
    bool repeatAsTexture = false;
    QString name;
    int mergeType = 0;
    double baseHeight = 0.0;
    // The unit of both lengths in the fields.
    bool metric = true;

signals:
    void apply(ModelImportPane* pane);

private slots:
    void on_show3dButton_clicked();
    void on_angle_textChanged(const QString& text);
    void on_height_textChanged(const QString& text);
    void on_xyScale_textChanged(const QString& text);
    void on_invert_clicked();
    void on_includeAmbient_clicked();
    void on_name_textChanged(const QString& text);
    void on_mergeType_currentIndexChanged(int index);
    void on_baseHeight_textChanged(const QString& text);
    void on_repeatAsTexture_stateChanged(int state);

private:
    void emitApply() override;

    Ui::ModelImportPane* ui;
};
