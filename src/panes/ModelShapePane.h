#pragma once
// The option pane of the shape command: how selected vectors become a shaped relief component, or
// the component values of an existing one. The owning command fills the public record, docks the
// pane, rebuilds the component on apply and shows or hides the 3D view on show3d; the pane only
// shows, checks and reports the values, and changes no document.

#include "panes/ModelOptionPane.h"

#include <QString>

class CommandWindow;

namespace Ui {
class ModelShapePane;
}

class ModelShapePane : public ModelOptionPane
{
    Q_OBJECT

public:
    enum Shape
    {
        Round = 0,
        Angle = 1,
        Flat = 2
    };
    enum HeightLimit
    {
        NoLimit = 0,
        LimitHeight = 1,
        ScaleHeight = 2
    };

    // WINDOW is never null and outlives the pane. The fields stay empty until setParameters.
    ModelShapePane(QWidget* parent, CommandWindow* window);
    ~ModelShapePane() override;
    ModelShapePane(const ModelShapePane&) = delete;
    ModelShapePane& operator=(const ModelShapePane&) = delete;

    // Record to fields. Numbers and lengths are written without signals; the combo indexes and the
    // name with them, so a different one marks the pane changed.
    void setParameters();
    // Fields to record, in field order; false at the first value out of range, after its box. The
    // refused value stays in the record clamped into its range. The angle and the height are read
    // only while they show on screen: a disabled one is read, a hidden one keeps its record value.
    bool readParameters() override;
    // For a component that is not made from vectors.
    void hideShapeParameters();

    // The parameter record; lengths in millimetres.
    int shape = Round;
    double angle = 0.0;
    int heightLimit = NoLimit;
    double height = 0.0;
    QString name;
    int mergeType = 0;
    double baseHeight = 0.0;
    // The unit of both lengths in the fields.
    bool metric = true;

signals:
    void apply(ModelShapePane* pane);
    // Asks the owner to show (true) or hide (false) the 3D view.
    void show3d(bool visible);

private slots:
    void on_show3dButton_clicked();
    void on_shapeComboBox_currentIndexChanged(int index);
    void on_angle_textChanged(const QString& text);
    void on_heightLimit_currentIndexChanged(int index);
    void on_height_textChanged(const QString& text);
    void on_name_textChanged(const QString& text);
    void on_mergeType_currentIndexChanged(int index);
    void on_baseHeight_textChanged(const QString& text);

private:
    void emitApply() override;
    void updateShapeFields(int shapeIndex);

    Ui::ModelShapePane* ui;
};
