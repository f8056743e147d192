#pragma once
// Inserting a saved design into the open one as one undo step, "Insert QVD". Everything inserted
// gets fresh identifiers through one map, so references inside it keep holding together and
// nothing collides with the open design, also when the same file is inserted twice.

#include "elements/DocElementEx.h"
#include "elements/Layer.h"
#include "toolpaths/ToolpathGroup.h"
#include "undo/undo_action.h"

#include <QString>
#include <QVector>

#include <memory>
#include <vector>

class CADDoc;

namespace DocActions {

// The entry is not yet applied and never null. The elements passed are left alone (copies go in);
// the groups and their toolpaths are renewed in place, since they are what goes in. The inserted
// default layer merges with ours; the inserted active layer becomes active.
UndoActionPtr addToDocument(CADDoc* doc, std::vector<Layer> layers, QString activeLayerId,
                            QVector<std::shared_ptr<DocElementEx>> elements,
                            QVector<ToolpathGroup::Ptr> groups);

} // namespace DocActions
