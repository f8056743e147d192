// "CreateCircle": centre and a point of the edge; with Shift the first click is a corner of the
// square around the circle.
#include "commands/draw/CmdCreateShape.h"

#include "forms/draw/CreateCircleForm.h"

namespace {

class CmdCreateCircle final : public CmdCreateShape
{
public:
    CmdCreateCircle() : CmdCreateShape(shaperules::Shape::Circle) {}

    std::vector<std::string> commandNames() const override { return {"CreateCircle"}; }

protected:
    QWidget* createForm() override
    {
        auto* form = new CreateCircleForm;
        connect(form, &CreateCircleForm::doneClicked, this, &CmdCreateShape::onDialogDoneButton);
        return form;
    }
    void showSecondStep(QWidget* form) override { static_cast<CreateCircleForm*>(form)->setStep(true); }
};

CmdCreateCircle theCmdCreateCircle;

} // namespace
