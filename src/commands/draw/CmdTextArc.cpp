// "TextArc": lays the one selected text along an arc of fixed values at once, as one "Change
// Geometry" entry. The text command's form and its arc-centre marker adjust the arc afterwards.
#include "actions/ReplaceGeometry.h"
#include "commands/base/CadCommandEx.h"
#include "document/CADDoc.h"
#include "elements/DocElementEx.h"

#include "cad2d/text/TextGeometry.h"

namespace {

class CmdTextArc final : public CadCommandEx
{
public:
    CmdTextArc() : CadCommandEx(UndoAllowed) {}

    std::vector<std::string> commandNames() const override { return {"TextArc"}; }
    void forceEnd() override {}

    // In the text's own frame, before its placement.
    static ArcParams fixedArc()
    {
        ArcParams arc;
        arc.centerX = 0.0;
        arc.centerY = -50.0;
        arc.radius = 25.4;
        arc.angleOffset = 0.0;
        arc.enabled = true;
        arc.textOnBottom = false;
        return arc;
    }

protected:
    CommandResult doRunCommand(CommandWindow*, CADDoc* doc, CadCommandContext) override
    {
        const int count = doc->selectionCount();
        if (count == 0)
            return CommandResult::error("No vectors selected.");
        if (count > 1)
            return CommandResult::error("Only one vector can be selected.");
        const auto element = doc->selectedElements().first();
        const auto text = std::dynamic_pointer_cast<const TextGeometry>(element->geometry());
        if (!text)
            return CommandResult::error("No text objects selected");
        doc->pushUndo(createReplaceGeometryAction(element, text->withArc(fixedArc())));
        return CommandResult::success();
    }
};

CmdTextArc theCmdTextArc;

} // namespace
