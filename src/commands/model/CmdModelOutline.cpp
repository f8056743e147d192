/*
 * Turns the outline of one relief component at a typed height into design vectors. The first
 * parameter finds the component, a modal prompt gives the threshold, and the geometries sampled
 * there become elements on the active layer that share one new group id. The document changes only
 * through the undo entry at the end, so each earlier return leaves it as it was.
 */
#include "commands/model/CmdModelOutline.h"

#include "commands/base/CadCommandUtils.h"

#include "actions/ReplaceGeometry.h"
#include "canvas/CommandWindow.h"
#include "document/CADDoc.h"
#include "elements/DocElementEx.h"
#include "relief/qvArtDoc.h"
#include "relief/shapes/ModelShape.h"
#include "undo/undo_action.h"

#include <cmath>

namespace {

CmdModelOutline theCmdModelOutline;

} // namespace

CmdModelOutline::CmdModelOutline() : CadCommandEx(UndoBlocked) {}

CmdModelOutline::~CmdModelOutline() = default;

void CmdModelOutline::forceEnd()
{
    if (isRunning())
        emit endNow();
}

CommandResult CmdModelOutline::doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context)
{
    if (context.parameters.isEmpty())
        return CommandResult::error("No component defined");
    const std::shared_ptr<qvArtDoc> model = doc ? doc->artDoc() : nullptr;
    const ComponentPtr component = model ? model->findComponent(context.parameters.first()) : nullptr;
    if (!component)
        return CommandResult::error("Component not found");
    const auto shape = std::dynamic_pointer_cast<ModelShape>(component);
    if (!shape)
        return CommandResult::error("Component is not ModelShape");

    m_window = window;
    m_doc = doc;
    // Clears both pointers on each way out, early returns and exceptions included, since the
    // command object is static and outlives the run.
    struct Forget
    {
        CmdModelOutline& command;
        ~Forget()
        {
            command.m_window = nullptr;
            command.m_doc = nullptr;
        }
    } forget{*this};

    double threshold = 0.0;
    // A thickness of -12 and one of 12 both pass 12 as the last argument, as the sign is dropped.
    const bool answered = CadCommandUtils::inputDimension(
        window ? window->widget() : nullptr, doc, QStringLiteral("Create Outline"),
        QStringLiteral("Enter the height threshold"), threshold, 0.0, std::abs(doc->jobSetup().thickness));
    if (!answered || isProgramClosing())
        return CommandResult::ended();

    const Layer layer = doc->activeLayer();
    CADDoc::ElementList created;
    for (const auto& geometry : shape->sampleOutline(threshold)) {
        auto element = DocElementEx::create(DocElementEx::newId(), geometry);
        element->setLayer(layer);
        created.append(element);
    }
    // An entry that adds nothing would be an undo step that does nothing.
    if (created.isEmpty())
        return CommandResult(CommandResult::Ok, "No outline was found at this height.", {}, {});
    // Grouped before the lambdas copy the list, so redo adds the same elements with the same
    // group.
    groupElementsWithNewId(created);

    doc->pushUndo(CreateUndoRedoBool(
        "Add Component Outline",
        [created](CADDoc* d) {
            d->addElements(created);
            d->setSelectedElements(created);
            return true;
        },
        [created](CADDoc* d) {
            d->removeElement(created);
            return true;
        }));
    return CommandResult::success();
}
