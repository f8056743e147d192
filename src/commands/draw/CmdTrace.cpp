// "Trace": a picture turned into vectors in the tracing dialog. The outlines come in grouped and
// selected, the larger side of the drawing 300 mm long and its lower-left corner at the origin, as
// one "New Elements" entry; the dialog's settings carry over from one trace to the next.
#include "commands/base/CadCommandEx.h"
#include "commands/base/CadCommandUtils.h"
#include "commands/base/ImageInput.h"
#include "commands/edit/CmdGroup.h"
#include "commands/edit/transform/CmdScale.h"

#include "canvas/CommandWindow.h"
#include "dialogs/trace/TraceDialog.h"
#include "document/CADDoc.h"
#include "document/ElementHelpers.h"

#include "base/uuidmap.h"
#include "cad2d/PathGeometry.h"

#include <QDialog>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr double kTracedSize = 300.0;

struct LaterDeleter
{
    void operator()(QObject* object) const { object->deleteLater(); }
};

class CmdTrace final : public CadCommandEx
{
public:
    CmdTrace() : CadCommandEx(UndoBlocked) {}

    std::vector<std::string> commandNames() const override { return {"Trace"}; }
    // The modal dialog closes by itself when the program ends.
    void forceEnd() override {}

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override
    {
        QWidget* parent = window ? window->widget() : nullptr;
        const QImage image = context.parameters.isEmpty()
                                 ? CadCommandUtils::openImageFile(window)
                                 : imageinput::readImageParameter(context.parameters.first());
        if (image.isNull())
            return CommandResult::error("Image could not be loaded, or was not valid.");

        std::unique_ptr<TraceDialog, LaterDeleter> dialog(new TraceDialog(parent, image, &m_settings));
        dialog->setModal(true);
        if (execDialog(dialog.get()) != QDialog::Accepted)
            return CommandResult::success();

        CadCommandUtils::GeometryList geometries;
        for (const path& outline : dialog->paths)
            if (outline.nodeCount() > 0)
                geometries.push_back(PathGeometry::create(outline, {}));
        CadCommandUtils::ElementList elements = CadCommandUtils::makeElements(doc->activeLayer(), geometries);
        const QRectF traced = boundingRectOf(elements);
        const double larger = std::max(traced.width(), traced.height());
        // Nothing traced, or nothing with an extent: there is no size to scale to.
        if (elements.isEmpty() || !(larger > 0.0) || !std::isfinite(larger))
            return CommandResult::success();

        const double factor = kTracedSize / larger;
        scaleElements(elements, factor, factor)->redo(doc);
        // y points up: the rectangle's y is its lower edge.
        const QRectF scaled = boundingRectOf(elements);
        for (const auto& element : elements)
            element->setGeometry(element->geometry()->translated(-scaled.x(), -scaled.y()));

        groupAsOne(elements, doc);
        doc->pushUndo(CadCommandUtils::addElements(elements));
        doc->setSelectedElements(elements);
        return CommandResult::success();
    }

private:
    // One new group around the traced outlines, also when there is only one of them.
    static void groupAsOne(const CadCommandUtils::ElementList& elements, CADDoc* doc)
    {
        if (UndoActionPtr group = CmdGroup::groupElements(elements)) {
            group->redo(doc);
            return;
        }
        const QString groupId = newUuidString();
        for (const auto& element : elements)
            element->setGroups(withGroupId(element->groups(), groupId));
    }

    TraceSettings m_settings;
};

CmdTrace theCmdTrace;

} // namespace
