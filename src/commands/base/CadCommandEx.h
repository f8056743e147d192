#pragma once
// The base of every command: one process-wide object per command class that registers itself when
// it is constructed, is found by name, and runs on the GUI thread inside execute, often waiting in
// nested event loops until the user has finished with it. Closing the program unwinds those waits
// with program_end_exception, innermost first.

#include "canvas/CommandInput.h"
#include "canvas/CommandResult.h"

#include <QObject>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CADDoc;
class CommandWindow;
class CPolyline2d;
class QDialog;
namespace vx {
class progress;
}

class CadCommandEx : public QObject, public CommandInput
{
    Q_OBJECT

public:
    enum CommandKind
    {
        // Document undo and redo may run; by default they end the command first.
        UndoAllowed = 0,
        // The window refuses undo and redo while the command runs.
        UndoBlocked = 1,
        // May start while another command runs, and does not count as one running in its way.
        Passive = 2
    };

    // Thrown by the waits once the program is closing; only execute catches it.
    class program_end_exception : public std::exception
    {};

    // Does no Qt work beyond QObject itself: commands are made during static initialisation,
    // before the application object exists.
    explicit CadCommandEx(CommandKind kind);
    ~CadCommandEx() override;
    CadCommandEx(const CadCommandEx&) = delete;
    CadCommandEx& operator=(const CadCommandEx&) = delete;

    // The first command, in construction order, with a name equal to this one; names fold ASCII
    // letters only. canonicalName (may be null) gets the name as that command spells it, or is
    // cleared when nothing answers.
    static CadCommandEx* findCommand(const std::string& name, std::string* canonicalName);
    static bool isAnyCommandRunning(bool ignorePassive);
    // The first running command in registry order, or null.
    static CadCommandEx* runningCommand();
    static bool isProgramClosing();
    static bool namesEqual(const QString& name, const char* other);
    // Every registered command, in registry order.
    static std::vector<CadCommandEx*> registeredCommands();

    // Runs doRunCommand; a second call while running answers Ok and does nothing else.
    CommandResult execute(CommandWindow* window, CADDoc* doc, const CadCommandContext& context);

    CommandKind kind() const { return m_kind; }
    // The window of the present run; null between runs.
    CommandWindow* window() const { return m_window; }
    bool isRunning() const { return m_running; }
    bool endRequested() const { return m_ending; }
    void requestEnd();
    // Clears running and tells commandCompleted, once, when the command was running.
    void finishCommand();
    void setRunning() { m_running = true; }
    bool blocksUndo() const { return m_kind == UndoBlocked; }
    void unregisterCommand();

    virtual bool canRun(CommandWindow* window, CADDoc* doc, const CadCommandContext& context);
    // Fixed names, tried by findCommand in this order.
    virtual std::vector<std::string> commandNames() const = 0;
    virtual bool isPassive() const { return m_kind == Passive; }
    // Asked when the user undoes while this command runs; false skips the document's own undo.
    virtual bool handleUndo() { return m_kind != UndoBlocked; }
    virtual bool handleRedo() { return m_kind != UndoBlocked; }
    bool allowsUndo() { return handleUndo(); }
    virtual void beforeUndo() { forceEnd(); }
    virtual void beforeRedo() { forceEnd(); }
    virtual void afterUndo() {}
    virtual void afterRedo() {}
    bool handleMouseEvent(CADMouseEvent& event) override;
    // Escape and Return/Enter presses of a running command go to onEscapePressed and
    // onEnterPressed; everything else is not consumed.
    bool handleKeyPress(CADKeyEvent event) override;
    // Makes a waiting doRunCommand return as soon as it can.
    virtual void forceEnd() = 0;
    virtual bool onEnterPressed() { return false; }
    virtual bool onEscapePressed() { return false; }

    // Nested waits (GUI thread). Each throws program_end_exception when the program is closing
    // once its loop has returned.
    // Returns when the object is destroyed; at once for a null object (a QPointer gone null).
    void waitForDestroyed(QObject* object);
    // Modal through dialogrunner::runModal; the dialog closes when the program starts closing.
    // The dialog's result code.
    int execDialog(QDialog* dialog);
    // Checks every 50 ms, the first check 50 ms after the call.
    void waitWhile(const std::function<bool()>& keepWaiting);

    // Long work on a thread of its own while the user sees a box and can start nothing else; only
    // from doRunCommand. Work that throws is rethrown here once its thread has ended.
    // Behind a frameless application-modal box showing label (UTF-8); returns when the work is done.
    void runInBackground(std::function<void()> work, std::string label);
    // Behind a progress dialog with Cancel, child of the command's window. True when the progress
    // was killed (cancelled), false when the work ran to its end. The work watches the kill flag.
    bool runWithProgress(std::function<void(std::shared_ptr<vx::progress>)> work, QString title);

    // Appends the closed outlines of the selected elements, in selection order.
    static void selectedGeometry(CADDoc* doc, std::vector<CPolyline2d>& polylines);

signals:
    void commandCompleted(CadCommandEx* command);
    void programEnding();

protected:
    // For the key handlers of a command whose form is open (OPEN): the form's button ACT pressed,
    // and the key taken; a key without a form is not taken.
    static bool keyTaken(bool open, const std::function<void()>& act)
    {
        if (!open)
            return false;
        act();
        return true;
    }

    // The command's work. Must let program_end_exception pass; connections made here from the
    // design view or the document to this command are cut when the run completes.
    virtual CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) = 0;

private:
    friend class CommandManager;
    static void setProgramClosingFlag(bool closing);
    // The closing test every wait makes when its loop returns.
    static void afterWait();
    // Snap points emptied and connections from view and document cut.
    void releaseRun(CommandWindow* window, CADDoc* doc);

    const CommandKind m_kind;
    CommandWindow* m_window = nullptr;
    bool m_running = false;
    bool m_ending = false;
};
