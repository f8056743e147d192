// A command that nothing references: only its static instance holds it. The command tests link
// this archive the way the program links its layers, and find it by name.
#include "commands/base/CadCommandEx.h"

namespace {

class LinkedProbeCommand : public CadCommandEx
{
public:
    LinkedProbeCommand() : CadCommandEx(Passive) {}
    std::vector<std::string> commandNames() const override { return {"LinkedProbe"}; }
    void forceEnd() override {}

protected:
    CommandResult doRunCommand(CommandWindow*, CADDoc*, CadCommandContext) override
    {
        return CommandResult::success();
    }
};

LinkedProbeCommand probe;

} // namespace
