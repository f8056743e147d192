/*
 * Passes one program-wide event to the running commands through forEachRunning, which copes with
 * commands that vanish or stop while the walk is under way.
 */
#include "commands/base/CommandManager.h"

#include "commands/base/CadCommandEx.h"

#include <algorithm>
#include <vector>

namespace {

// Acts on a copy of the registry: a command's slot may destroy another command, which then leaves
// the registry and is skipped.
template <class F> void forEachRunning(F&& action)
{
    const std::vector<CadCommandEx*> snapshot = CadCommandEx::registeredCommands();
    for (CadCommandEx* command : snapshot) {
        // Read afresh on each turn, because the previous action may have destroyed this command.
        // The pointer is only compared until it is found in the list; isRunning() on a destroyed
        // object would be undefined.
        const std::vector<CadCommandEx*> now = CadCommandEx::registeredCommands();
        if (std::find(now.begin(), now.end(), command) == now.end())
            continue;
        if (command->isRunning())
            action(command);
    }
}

} // namespace

void CommandManager::setProgramClosing()
{
    // Set before the signal goes out, so code that the signal wakes already finds the flag raised.
    CadCommandEx::setProgramClosingFlag(true);
    forEachRunning([](CadCommandEx* c) { emit c->programEnding(); });
}

void CommandManager::endAllCommands()
{
    forEachRunning([](CadCommandEx* c) {
        // Marked first, so whatever forceEnd() runs already sees the command as ending.
        c->m_ending = true;
        c->forceEnd();
    });
}

void CommandManager::beforeUndo()
{
    forEachRunning([](CadCommandEx* c) { c->beforeUndo(); });
}

void CommandManager::afterUndo()
{
    forEachRunning([](CadCommandEx* c) { c->afterUndo(); });
}

void CommandManager::beforeRedo()
{
    forEachRunning([](CadCommandEx* c) { c->beforeRedo(); });
}

void CommandManager::afterRedo()
{
    forEachRunning([](CadCommandEx* c) { c->afterRedo(); });
}

void CommandManager::reopenProgramForTests()
{
    CadCommandEx::setProgramClosingFlag(false);
}
