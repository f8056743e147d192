#pragma once
// Undoable changes of a document's toolpaths: adding a toolpath to a group (where every toolpath
// command ends), deleting toolpaths and whole groups, and linking vectors to toolpaths. Each
// function captures what it needs now and returns one entry for CADDoc::pushUndo; a null entry
// means there is nothing to do.

#include "toolpaths/IToolpath.h"
#include "toolpaths/ToolpathGroup.h"
#include "undo/undo_action.h"

#include <QString>
#include <QVector>

#include <memory>

class CADDoc;
class DocElementEx;

namespace DocActions {

// "Delete Toolpath Group"; null when the group is not in the document's manager.
UndoActionPtr removeToolpathGroup(CADDoc* doc, const ToolpathGroup::Ptr& group);
// "Delete Toolpath"; null when no group holds the toolpath.
UndoActionPtr removeMachineOpAction(CADDoc* doc, const IToolpath::Ptr& toolpath);
// Two toolpaths in one step (a toolpath and the one linked to it); undo puts them back in their
// old order. Only one of them placed gives the one-toolpath step for it.
UndoActionPtr removeMachineOpAction(CADDoc* doc, const IToolpath::Ptr& first, const IToolpath::Ptr& second);
// "Add Toolpath" next to the reference: in front of it when before, else right behind it; null
// when the reference is in no group.
UndoActionPtr addMachineOpAction(CADDoc* doc, const IToolpath::Ptr& toolpath, const IToolpath::Ptr& reference,
                                 bool before);
// "Add Vectors to Toolpaths": every element into every toolpath. Undo takes the elements out
// again, also those a toolpath held before.
UndoActionPtr addElementsToToolpaths(const QVector<std::shared_ptr<DocElementEx>>& elements,
                                     const QVector<IToolpath::Ptr>& toolpaths);
// "Add Toolpath" at the end of the group with that uuid, else of the last group (a first group
// is made when there is none). A toolpath the command already placed gives an entry that counts
// as applied.
UndoActionPtr createAddToolpathAction(CADDoc* doc, const IToolpath::Ptr& toolpath, const QString& groupUuid);
// The same for several toolpaths, in order; toolpaths that already sit in a group stay there.
UndoActionPtr createAddToolpathAction(CADDoc* doc, const QVector<IToolpath::Ptr>& toolpaths,
                                      const QString& groupUuid);

} // namespace DocActions
