// "MirrorHorizontal" and "MirrorVertical": the selection flipped left to right or top to bottom
// about the centre of its bounding rectangle, as one "Change Geometry" entry. Passive, so the keys
// work while a transform command is open, whose frame follows the document's change signals.
#include "commands/base/CadCommandEx.h"

#include "actions/ReplaceGeometry.h"
#include "document/CADDoc.h"

#include <vector>

namespace {

class CmdMirror final : public CadCommandEx
{
public:
    CmdMirror() : CadCommandEx(Passive) {}

    bool canRun(CommandWindow*, CADDoc* doc, const CadCommandContext&) override
    {
        return doc && doc->selectionCount() > 0;
    }
    std::vector<std::string> commandNames() const override { return {"MirrorHorizontal", "MirrorVertical"}; }
    void forceEnd() override {}

protected:
    CommandResult doRunCommand(CommandWindow*, CADDoc* doc, CadCommandContext context) override
    {
        // The window hands the name as the command spells it; only another spelling in a context
        // built by hand reaches the vertical flip by this test.
        const bool horizontal = context.name == QLatin1String("MirrorHorizontal");
        const CADDoc::ElementList selection = doc->selectedElements();
        if (selection.isEmpty())
            return CommandResult::error("No vectors selectd.");
        const QPointF centre = doc->selectionCenter();
        const bool several = selection.size() > 1;
        std::vector<GeometryReplacement> replacements;
        for (const auto& element : selection) {
            const ElementGeometryPtr old = element->geometry();
            if (!old)
                continue;
            const QPointF own = old->boundingRect().center();
            ElementGeometryPtr flipped = old->mirrored(horizontal);
            // Each flips about its own centre; moved across the selection's centre line, all of
            // them end up mirrored about that line together.
            if (several)
                flipped = horizontal ? flipped->translated(2.0 * (centre.x() - own.x()), 0.0)
                                     : flipped->translated(0.0, 2.0 * (centre.y() - own.y()));
            replacements.emplace_back(element, old, flipped);
        }
        doc->pushUndo(createReplaceGeometryAction(replacements));
        return CommandResult::success();
    }
};

CmdMirror theCmdMirror;

} // namespace
