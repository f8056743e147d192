#pragma once
// "Rotate": the selection turned by a typed angle about a centre that the form and the frame's
// marker share, or dragged: a drag that starts at the marker moves the centre, any other drag
// turns the selection with the pointer.

#include "commands/edit/transform/TransformCommand.h"

#include <QPointF>

class RotateForm;

class CmdRotate final : public TransformCommand
{
    Q_OBJECT

public:
    CmdRotate();
    ~CmdRotate() override;

    // The angle in radians from the direction start - centre to pointer - centre, reckoned in
    // single precision as the drag always has; false when either direction has no length.
    static bool dragAngle(QPointF centre, QPointF start, QPointF pointer, double& radians);

    std::vector<std::string> commandNames() const override { return {"Rotate"}; }
    std::shared_ptr<DragTarget> handleBeginDrag(CADMouseEvent event) override;

    // The centre of rotation as the frame's marker shows it.
    QPointF centre() const;

public slots:
    void onDialogDestroyed();
    void onDialogDoneButton();
    void onDialogApplyButton(RotateForm* form);
    void onDialogCenterChanged();
    void cancelPressed();
    void loadData(bool reset);

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;
    void reload() override { loadData(false); }
    void cleanUpMore() override;

private:
    RotateForm* rotateForm() const;
    void setCentre(QPointF centre);

    QPointF m_dragCentre;
};
