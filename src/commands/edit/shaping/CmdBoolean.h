#pragma once
// "BooleanUnion", "BooleanIntersection", "BooleanSubtraction" and "BooleanWeld": one command that
// combines the closed vectors of the selection, taking each outermost group as one operand and the
// group of the element selected last as the base. Its docked form switches between the six
// operations with a blue preview of each; OK puts the result in new elements as one "Boolean"
// entry. The name only picks the operation the form opens with.

#include "commands/base/CadCommandEx.h"

#include <QPointer>
#include <QVector>

#include <memory>
#include <vector>

class DocElementEx;
class BooleanForm;
class TempItem;

class CmdBoolean : public CadCommandEx
{
    Q_OBJECT

public:
    using ElementList = QVector<std::shared_ptr<DocElementEx>>;

    CmdBoolean();
    ~CmdBoolean() override;

    // The selection as operand groups: every ungrouped element alone, then one group per
    // outermost group id; groups without a closed element dropped; the group of the last
    // selected element moved to the front (it changes places with the first).
    static std::vector<ElementList> operandGroups(const ElementList& selection);
    // Whether the named operation fits the selection: two groups with a closed element or more,
    // and exactly two for union and intersection; a selection whose first group has no closed
    // element offers only weld.
    static bool canRunOn(const ElementList& selection, const QString& name);

    bool canRun(CommandWindow* window, CADDoc* doc, const CadCommandContext& context) override;
    std::vector<std::string> commandNames() const override
    {
        return {"BooleanUnion", "BooleanIntersection", "BooleanSubtraction", "BooleanWeld"};
    }
    // Enter is the form's Ok, Escape and the end of all commands its Cancel. The keys are taken
    // also without a form, so that the canvas does not clear the selection under it.
    void forceEnd() override;
    bool onEnterPressed() override;
    bool onEscapePressed() override;

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;

private:
    QVector<std::shared_ptr<TempItem>> m_previewItems;
    QPointer<BooleanForm> m_form;
};
