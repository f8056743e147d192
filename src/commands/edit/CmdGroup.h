#pragma once
// "Group" and "Ungroup": one new outermost group around the selection, or one outermost level
// taken off it, each as one undo entry. The builders are used on their own by the commands that
// group what they make.

#include "commands/base/CadCommandEx.h"

#include "undo/undo_action.h"

#include <QVector>

#include <memory>

class DocElementEx;

class CmdGroup : public CadCommandEx
{
    Q_OBJECT

public:
    using ElementList = QVector<std::shared_ptr<DocElementEx>>;

    CmdGroup();
    ~CmdGroup() override;

    // Two or more elements of which one is ungrouped or two differ in their outermost group;
    // false when they all share one outermost group already.
    static bool canGroup(const ElementList& elements);
    // At least one element has a group.
    static bool canUngroup(const ElementList& elements);

    // "Group Selected", not yet run, or null when canGroup fails: a new group id appended as every
    // element's outermost group, and every element moved onto the first element's layer; both
    // directions mark the document as needing a save.
    static UndoActionPtr groupElements(const ElementList& elements);
    // "Ungroup Selected", not yet run, always made: the outermost group taken off each element.
    static UndoActionPtr ungroupElements(const ElementList& elements);

    bool canRun(CommandWindow* window, CADDoc* doc, const CadCommandContext& context) override;
    std::vector<std::string> commandNames() const override { return {"Group", "Ungroup"}; }
    void forceEnd() override {}

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;
};
