/*
 * Builds and runs the undo entries that add or remove an outermost group. One command object
 * serves both names: the context's name selects the test in canRun and the builder in
 * doRunCommand, each working on the current selection. The builders change nothing themselves;
 * they record the state before and after in lists parallel to the elements, and the entry's two
 * functions copy one list or the other back.
 */
#include "commands/edit/CmdGroup.h"

#include "document/CADDoc.h"
#include "document/ElementHelpers.h"

#include "base/uuidmap.h"

#include <vector>

namespace {

CmdGroup theCmdGroup;

// The name as the context spells it, compared exactly: anything else ungroups.
bool isGroupName(const CadCommandContext& context)
{
    return context.name == QLatin1String("Group");
}

} // namespace

CmdGroup::CmdGroup() : CadCommandEx(UndoBlocked) {}

CmdGroup::~CmdGroup() = default;

bool CmdGroup::canGroup(const ElementList& elements)
{
    if (elements.size() < 2)
        return false;
    // With outermost ids A and A the result is false; A and B, A and none, or none at all give
    // true. Two differing ids settle it at once, while a mix with ungrouped elements is known only
    // after the loop.
    bool someUngrouped = false;
    QString first;
    for (const auto& element : elements) {
        const QString id = element->outerGroupId();
        if (id.isEmpty())
            someUngrouped = true;
        else if (first.isEmpty())
            first = id;
        else if (id != first)
            return true;
    }
    // An empty first id means that no element was grouped.
    return someUngrouped || first.isEmpty();
}

bool CmdGroup::canUngroup(const ElementList& elements)
{
    for (const auto& element : elements)
        if (element->isGrouped())
            return true;
    return false;
}

UndoActionPtr CmdGroup::groupElements(const ElementList& elements)
{
    // Also guarantees at least two elements, which the front() call below relies on.
    if (!canGroup(elements))
        return nullptr;
    // Made once here and not inside the redo function, so a redo after an undo brings back the
    // same id.
    const QString groupId = newUuidString();
    std::vector<Layer> layersBefore;
    std::vector<QStringList> groupsBefore, groupsAfter;
    for (const auto& element : elements) {
        // Index k in these lists belongs to elements[k]; the functions below depend on that order.
        layersBefore.push_back(element->layerRecord());
        groupsBefore.push_back(element->groups());
        groupsAfter.push_back(withGroupId(element->groups(), groupId));
    }
    // A group lies on one layer: the first element's.
    const Layer common = layersBefore.front();
    // The functions capture their lists by value, and the shared pointers keep the elements alive
    // as long as the entry exists.
    return CreateUndoRedoBool(
        "Group Selected",
        [elements, groupsAfter, common](CADDoc* doc) {
            for (int k = 0; k < elements.size(); ++k) {
                elements[k]->setGroups(groupsAfter[k]);
                elements[k]->setLayer(common);
            }
            if (doc)
                doc->markNeedsSave();
            return true;
        },
        [elements, groupsBefore, layersBefore](CADDoc* doc) {
            for (int k = 0; k < elements.size(); ++k) {
                elements[k]->setGroups(groupsBefore[k]);
                // Elements may have come from different layers, so each gets its own back and not
                // the common one.
                elements[k]->setLayer(layersBefore[k]);
            }
            if (doc)
                doc->markNeedsSave();
            return true;
        });
}

UndoActionPtr CmdGroup::ungroupElements(const ElementList& elements)
{
    std::vector<QStringList> groupsBefore, groupsAfter;
    for (const auto& element : elements) {
        groupsBefore.push_back(element->groups());
        // Only one level goes: an element in an inner and an outer group stays in the inner one,
        // and a second Ungroup is needed to free it.
        groupsAfter.push_back(withoutOuterGroupId(element->groups()));
    }
    return CreateUndoRedoBool(
        "Ungroup Selected",
        [elements, groupsAfter](CADDoc*) {
            // Sets the recorded list instead of stripping a level again, so the result does not
            // depend on the groups the element has at that moment.
            for (int k = 0; k < elements.size(); ++k)
                elements[k]->setGroups(groupsAfter[k]);
            return true;
        },
        [elements, groupsBefore](CADDoc*) {
            for (int k = 0; k < elements.size(); ++k)
                elements[k]->setGroups(groupsBefore[k]);
            return true;
        });
}

bool CmdGroup::canRun(CommandWindow*, CADDoc* doc, const CadCommandContext& context)
{
    // Tested before the selection is read, since canRun can be asked without a document.
    if (!doc)
        return false;
    const ElementList selection = doc->selectedElements();
    // Two loose elements allow Group but not Ungroup; two elements sharing one group allow the
    // reverse.
    return isGroupName(context) ? canGroup(selection) : canUngroup(selection);
}

CommandResult CmdGroup::doRunCommand(CommandWindow*, CADDoc* doc, CadCommandContext context)
{
    const ElementList selection = doc->selectedElements();
    // A null entry (nothing to group) is passed over by the push.
    doc->pushUndo(isGroupName(context) ? groupElements(selection) : ungroupElements(selection));
    return CommandResult::success();
}
