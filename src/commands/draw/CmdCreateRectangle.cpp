// "CreateRectangle": two corners; with Shift or Control the first click is the centre.
#include "commands/draw/CmdCreateShape.h"

#include "forms/draw/CreateRectangleForm.h"

namespace {

class CmdCreateRectangle final : public CmdCreateShape
{
public:
    CmdCreateRectangle() : CmdCreateShape(shaperules::Shape::Rectangle) {}

    std::vector<std::string> commandNames() const override { return {"CreateRectangle"}; }

protected:
    // The base docks this form and waits until it is destroyed; its Done ends the run and takes
    // back a rectangle still being sized.
    QWidget* createForm() override
    {
        auto* form = new CreateRectangleForm;
        connect(form, &CreateRectangleForm::doneClicked, this, &CmdCreateShape::onDialogDoneButton);
        return form;
    }
    // The cast holds because the base hands back the widget that createForm returned.
    void showSecondStep(QWidget* form) override { static_cast<CreateRectangleForm*>(form)->setStep(true); }
};

CmdCreateRectangle theCmdCreateRectangle;

} // namespace
