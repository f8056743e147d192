#pragma once
// Operations on every running command at once: at program exit and around the document's undo
// and redo. Each walks the registry in order and acts only on commands that are running.

class CommandManager
{
public:
    CommandManager() = delete;

    // Sets the process-wide closing flag (one way), then tells every running command
    // programEnding, which closes the dialogs they wait in.
    static void setProgramClosing();
    // Marks every running command as ending, then asks it to end.
    static void endAllCommands();
    static void beforeUndo();
    static void afterUndo();
    static void beforeRedo();
    static void afterRedo();

    // Tests only: a test process makes and destroys many main windows, and each destruction
    // closes "the program". The real program never reopens.
    static void reopenProgramForTests();
};
