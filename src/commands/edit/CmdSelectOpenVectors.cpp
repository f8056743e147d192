// "SelectOpenVectors" (the whole design) and "SelectOpenVectorsFromCurrent" (the selection):
// the open single-path vectors among them, text left out, become the selection.
#include "commands/base/CadCommandEx.h"

#include "document/CADDoc.h"

#include "cad2d/text/TextGeometry.h"

namespace {

bool isOpenVector(const ElementGeometry* geometry)
{
    // The path count is tested before path 0 is read, so an element with no path or with several
    // is never taken as open.
    if (!geometry || dynamic_cast<const TextGeometry*>(geometry) || geometry->pathCount() != 1)
        return false;
    bool closed = false;
    // Only the closed flag is wanted here; the returned outline is dropped.
    geometry->polyline(0, closed);
    return !closed;
}

class CmdSelectOpenVectors final : public CadCommandEx
{
public:
    CmdSelectOpenVectors() : CadCommandEx(UndoBlocked) {}

    std::vector<std::string> commandNames() const override
    {
        return {"SelectOpenVectors", "SelectOpenVectorsFromCurrent"};
    }
    void forceEnd() override {}

protected:
    CommandResult doRunCommand(CommandWindow*, CADDoc* doc, CadCommandContext context) override
    {
        // Both command names run this code, and the name it was called by picks the candidates.
        // Any name but the second searches all selectable elements.
        const bool fromCurrent = context.name == QLatin1String("SelectOpenVectorsFromCurrent");
        const CADDoc::ElementList candidates =
            fromCurrent ? doc->selectedElements() : doc->selectableElements();
        if (candidates.isEmpty())
            return CommandResult::error("There are no selected vectors.");
        CADDoc::ElementList found;
        for (const auto& element : candidates)
            if (isOpenVector(element->geometry().get()))
                found.append(element);
        // Returning here, before the selection is replaced, leaves the user's present selection as
        // it was when nothing open is found.
        if (found.isEmpty())
            return CommandResult::error("No open vectors found.");
        doc->setSelectedElements(found);
        return CommandResult::success();
    }
};

CmdSelectOpenVectors theCmdSelectOpenVectors;

} // namespace
