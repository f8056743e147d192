// "SelectCircles": adds to the selection every selectable circle whose diameter lies in the range
// the user gives, and closed single paths that are drawn circles (a fitted circle within 0.1 mm,
// width and height alike). Each found element brings its whole outermost group.
#include "commands/base/CadCommandEx.h"

#include "canvas/CommandWindow.h"
#include "dialogs/SelectCirclesDialog.h"
#include "document/CADDoc.h"

#include "cad2d/CircleGeometry.h"
#include "cad2d/GeometryUtils.h"
#include "cad2d/PathGeometry.h"

#include <QDialog>

#include <cmath>
#include <memory>

namespace {

// How far a drawn circle may stray from a true one, and its width from its height, in mm.
constexpr double kCircleTolerance = 0.1;

struct LaterDeleter
{
    void operator()(QObject* object) const { object->deleteLater(); }
};

bool inRange(double value, double minimum, double maximum)
{
    return value >= minimum && value <= maximum;
}

bool isCircleInRange(const ElementGeometry& geometry, double minDiameter, double maxDiameter)
{
    if (const auto* circle = dynamic_cast<const CircleGeometry*>(&geometry))
        return inRange(circle->radius(), minDiameter / 2.0, maxDiameter / 2.0);
    if (!dynamic_cast<const PathGeometry*>(&geometry))
        return false;
    const QRectF bounds = geometry.boundingRect();
    if (!inRange(bounds.width(), minDiameter, maxDiameter) ||
        !inRange(bounds.height(), minDiameter, maxDiameter) ||
        std::fabs(bounds.width() - bounds.height()) > kCircleTolerance || geometry.pathCount() != 1)
        return false;
    bool closed = false;
    const CPolyline2d outline = geometry.polyline(0, closed);
    double x = 0, y = 0, radius = 0;
    return closed && detectCircle(polygonFromCPolyline(outline), x, y, radius, kCircleTolerance);
}

class CmdSelectCircles final : public CadCommandEx
{
public:
    CmdSelectCircles() : CadCommandEx(UndoBlocked) {}

    std::vector<std::string> commandNames() const override { return {"SelectCircles"}; }
    void forceEnd() override {}

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext) override
    {
        const CADDoc::ElementList candidates = doc->selectableElements();
        if (candidates.isEmpty())
            return CommandResult::error("There are no vectors selected.");

        const bool metric = doc->displayMM();
        std::unique_ptr<SelectCirclesDialog, LaterDeleter> dialog(
            new SelectCirclesDialog(window ? window->widget() : nullptr));
        dialog->setValues(doc, metric, metric ? 1.0 : 1.5875, metric ? 25.0 : 25.4);
        if (execDialog(dialog.get()) != QDialog::Accepted)
            return CommandResult::success();
        double minDiameter = 0, maxDiameter = 0;
        dialog->values(minDiameter, maxDiameter);

        CADDoc::ElementList found;
        for (const auto& element : candidates)
            if (element->geometry() && isCircleInRange(*element->geometry(), minDiameter, maxDiameter))
                found.append(element);
        if (!found.isEmpty())
            doc->selectElements(found);
        else if (window)
            window->messageBox(QStringLiteral("Error"), QStringLiteral("No circles found."));
        return CommandResult::success();
    }
};

CmdSelectCircles theCmdSelectCircles;

} // namespace
