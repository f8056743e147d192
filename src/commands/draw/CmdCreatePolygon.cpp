// "CreatePolygon": a hexagon by centre and vertex; with Shift the first click is a corner of the
// square around it. A script gives the number of sides.
#include "commands/draw/CmdCreateShape.h"

#include "forms/draw/CreatePolygonForm.h"

namespace {

class CmdCreatePolygon final : public CmdCreateShape
{
public:
    CmdCreatePolygon() : CmdCreateShape(shaperules::Shape::Polygon) {}

    std::vector<std::string> commandNames() const override { return {"CreatePolygon"}; }

protected:
    QWidget* createForm() override
    {
        auto* form = new CreatePolygonForm;
        connect(form, &CreatePolygonForm::doneClicked, this, &CmdCreateShape::onDialogDoneButton);
        return form;
    }
    void showSecondStep(QWidget* form) override { static_cast<CreatePolygonForm*>(form)->setStep(true); }
};

CmdCreatePolygon theCmdCreatePolygon;

} // namespace
