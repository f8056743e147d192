/*
 * Builds undo entries that place toolpaths in groups, delete them, or link vectors to them. Where
 * a step needs a position, its builder takes the group and index at once, and the closures carry
 * them as shared pointers and plain numbers. Such an index fits only the list it was read from, so
 * steps have to be undone and redone in strict reverse order. Deletions work on the group
 * directly, and putting back inserts there and then reconnects the toolpath to the manager; adding
 * at the end of a group goes through the manager alone.
 */
#include "actions/ToolpathActions.h"

#include "document/CADDoc.h"

namespace DocActions {

namespace {

// Where a toolpath sits: the first group, in manager order, that holds it.
struct ToolpathPlace
{
    ToolpathGroup::Ptr group;
    IToolpath::Ptr toolpath;
    // Stays -1 together with a null group, which is what the callers test.
    int index = -1;
};

ToolpathPlace findToolpathGroupAndIndex(CADDoc* doc, const IToolpath::Ptr& toolpath)
{
    for (const ToolpathGroup::Ptr& group : doc->toolpathManager().groups()) {
        const int index = group->indexOf(toolpath);
        if (index >= 0)
            return {group, toolpath, index};
    }
    return {nullptr, toolpath, -1};
}

// A toolpath put into a group directly is not yet followed by the manager, so its own changes
// would not reach the document. Attaching it to the group that now holds it adds nothing.
void follow(CADDoc* doc, const ToolpathGroup::Ptr& group, const IToolpath::Ptr& toolpath)
{
    ToolpathManager& manager = doc->toolpathManager();
    if (manager.groupIndex(group) >= 0 && group->indexOf(toolpath) >= 0)
        manager.attachToolpath(toolpath, group);
}

// The insert has to come first: follow attaches only a toolpath its group already holds, and
// without that order the toolpath would stay unfollowed.
void putBack(CADDoc* doc, const ToolpathPlace& place)
{
    place.group->insertToolpath(place.toolpath, place.index);
    follow(doc, place.group, place.toolpath);
}

// Called from the redo closures, so the uuid is looked up on each run; a group that has left the
// manager by then gives way to the last one.
ToolpathGroup::Ptr targetGroup(CADDoc* doc, const QString& groupUuid)
{
    ToolpathManager& manager = doc->toolpathManager();
    if (ToolpathGroup::Ptr found = manager.findGroup(groupUuid))
        return found;
    return manager.lastGroup();
}

} // namespace

UndoActionPtr removeToolpathGroup(CADDoc* doc, const ToolpathGroup::Ptr& group)
{
    const int index = group ? doc->toolpathManager().groupIndex(group) : -1;
    if (index < 0)
        return nullptr;
    // The closures share ownership of the group, so the same object, not a copy, returns at its
    // old index.
    return CreateUndoRedoBool(
        "Delete Toolpath Group",
        [group](CADDoc* d) {
            d->toolpathManager().removeGroup(group);
            return true;
        },
        [group, index](CADDoc* d) {
            d->toolpathManager().insertGroup(group, index);
            return true;
        });
}

UndoActionPtr removeMachineOpAction(CADDoc* doc, const IToolpath::Ptr& toolpath)
{
    // Read before anything is removed: deleting B from A, B, C captures index 1, and undo inserts
    // it there between A and C.
    const ToolpathPlace place = findToolpathGroupAndIndex(doc, toolpath);
    if (!place.group)
        return nullptr;
    return CreateUndoRedoBool(
        "Delete Toolpath",
        [place](CADDoc*) {
            place.group->removeToolpath(place.toolpath);
            return true;
        },
        [place](CADDoc* d) {
            putBack(d, place);
            return true;
        });
}

UndoActionPtr removeMachineOpAction(CADDoc* doc, const IToolpath::Ptr& first, const IToolpath::Ptr& second)
{
    ToolpathPlace a = findToolpathGroupAndIndex(doc, first);
    ToolpathPlace b = findToolpathGroupAndIndex(doc, second);
    // When neither is placed, this hands over the second, whose own search then gives null.
    if (!a.group)
        return removeMachineOpAction(doc, second);
    if (!b.group)
        return removeMachineOpAction(doc, first);
    // Lower index first: putting that one back first restores the order within one group.
    if (b.index < a.index)
        std::swap(a, b);
    return CreateUndoRedoBool(
        "Delete Toolpath",
        [a, b](CADDoc*) {
            b.group->removeToolpath(b.toolpath);
            a.group->removeToolpath(a.toolpath);
            return true;
        },
        [a, b](CADDoc* d) {
            // Deleting B and D from A, B, C, D captures 1 and 3. B goes into A, C at 1, which
            // makes three entries, so that D's index 3 is the end again. In two different groups
            // the order has no effect.
            putBack(d, a);
            putBack(d, b);
            return true;
        });
}

// The place is fixed now from the reference's index. With the reference at 2, before inserts at 2
// and pushes the reference to 3; otherwise the toolpath goes in at 3.
UndoActionPtr addMachineOpAction(CADDoc* doc, const IToolpath::Ptr& toolpath, const IToolpath::Ptr& reference,
                                 bool before)
{
    const ToolpathPlace ref = findToolpathGroupAndIndex(doc, reference);
    if (!ref.group || !toolpath)
        return nullptr;
    // An index equal to the group's size appends.
    const ToolpathPlace place{ref.group, toolpath, before ? ref.index : ref.index + 1};
    return CreateUndoRedoBool(
        "Add Toolpath",
        [place](CADDoc* d) {
            putBack(d, place);
            return true;
        },
        [place](CADDoc*) {
            place.group->removeToolpath(place.toolpath);
            return true;
        });
}

// Nothing is filtered, so empty lists still give an entry. The toolpaths must not be null, since
// both loops dereference them.
UndoActionPtr addElementsToToolpaths(const QVector<std::shared_ptr<DocElementEx>>& elements,
                                     const QVector<IToolpath::Ptr>& toolpaths)
{
    return CreateUndoRedoBool(
        "Add Vectors to Toolpaths",
        [elements, toolpaths](CADDoc*) {
            for (const IToolpath::Ptr& toolpath : toolpaths)
                toolpath->addElements(elements);
            return true;
        },
        [elements, toolpaths](CADDoc*) {
            for (const IToolpath::Ptr& toolpath : toolpaths)
                toolpath->removeElements(elements);
            return true;
        });
}

UndoActionPtr createAddToolpathAction(CADDoc* doc, const IToolpath::Ptr& toolpath, const QString& groupUuid)
{
    auto redo = [toolpath, groupUuid](CADDoc* d) {
        d->toolpathManager().attachToolpath(toolpath, targetGroup(d, groupUuid));
        // Also when the target held it already: the step means "calculate this".
        toolpath->invalidate();
        return true;
    };
    auto undo = [toolpath](CADDoc* d) {
        d->toolpathManager().removeToolpath(toolpath);
        return true;
    };
    // Decided when the entry is built. Both kinds share the same closures, so a toolpath placed
    // beforehand is also removed by undo and attached again by a later redo.
    if (doc->toolpathManager().groupOf(toolpath))
        return CreateUndoRedoAlreadyExecuted("Add Toolpath", redo, undo);
    return CreateUndoRedoBool("Add Toolpath", redo, undo);
}

UndoActionPtr createAddToolpathAction(CADDoc*, const QVector<IToolpath::Ptr>& toolpaths,
                                      const QString& groupUuid)
{
    return CreateUndoRedoBool(
        "Add Toolpath",
        [toolpaths, groupUuid](CADDoc* d) {
            ToolpathManager& manager = d->toolpathManager();
            // Resolved once per run, so the toolpaths attached here land in one group, in list
            // order.
            const ToolpathGroup::Ptr target = targetGroup(d, groupUuid);
            for (const IToolpath::Ptr& toolpath : toolpaths) {
                // Asked during redo, not when the entry is built; a toolpath passed over here is
                // not invalidated either.
                if (manager.groupOf(toolpath))
                    continue;
                manager.attachToolpath(toolpath, target);
                toolpath->invalidate();
            }
            return true;
        },
        [toolpaths](CADDoc* d) {
            for (const IToolpath::Ptr& toolpath : toolpaths)
                d->toolpathManager().removeToolpath(toolpath);
            return true;
        });
}

} // namespace DocActions
