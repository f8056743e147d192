#pragma once
// "Simulate": plays the cut of every toolpath in the stock and shows it in the window's 3D view.
// It refuses while toolpaths calculate or when none has moves, builds the moves behind a progress
// dialog, docks the simulation form, and drives the simulation manager from two task loops
// ("Calculate Task" cuts, "Render task" meshes) while the user plays, pauses, steps,
// fast-forwards or resets; after the end the form offers the volume each toolpath removed. The run
// waits in a local event loop until the user leaves (Done, Escape) or the window ends it.

#include "commands/base/CadCommandEx.h"

#include "simulation/SimulationManager.h"

#include <functional>

class CmdSimulate : public CadCommandEx
{
    Q_OBJECT

public:
    // The message of a run whose moves could not be built.
    static constexpr const char* kBuildFailed = "The toolpath moves could not be built.";

    CmdSimulate();

    std::vector<std::string> commandNames() const override { return {"Simulate"}; }
    bool canRun(CommandWindow*, CADDoc*, const CadCommandContext&) override { return true; }
    // The run ends only through the form, the keys and the window's signals.
    void forceEnd() override {}
    bool onEscapePressed() override;

    // The checks before a run, in order: toolpaths calculating, no toolpath, no toolpath with
    // moves. Each failure shows its warning box through the window; true when the run may start.
    static bool checkToolpathsReady(CommandWindow* window, CADDoc* doc);

    // How the manager reaches the document: its move writer and its stock.
    static sim::SimulationHooks documentHooks();
    // Tests put other hooks in; an empty function brings documentHooks back. Returns the one
    // installed before.
    using HooksFactory = std::function<sim::SimulationHooks()>;
    static HooksFactory setHooksFactory(HooksFactory factory);

signals:
    // Escape on the canvas: the run ends.
    void cancelPressed();

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;
};
