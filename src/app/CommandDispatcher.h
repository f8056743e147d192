#pragma once
// The main window's command dispatch: runs a command by name with the refusal rules, shows what it
// gives back and follows its chain; keeps the log of requests and the queue that the 100 ms timer
// serves once no command that is not passive is running. It also makes the menu entries and keys
// that run a command by name. A test may put a dispatch hook in the registry's place.

#include "canvas/CommandResult.h"
#include "commands/base/CadCommandEx.h"

#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <vector>

class CommandWindow;
class QAction;
class QTimer;
class QuarvelWindow;
class QWidget;
class WindowBoxes;

class CommandDispatcher
{
public:
    using Dispatch = std::function<CommandResult(QuarvelWindow*, const QString&, const QStringList&)>;

    static constexpr int kCommandInterval = 100;
    static constexpr int kCommandLogLimit = 1000;

    // A key of the window that runs a command by name: Qt's key code with its modifiers.
    struct CommandKey
    {
        int key;
        const char* command;
    };
    // In the order the window makes them.
    static const std::vector<CommandKey>& commandKeys();

    // WINDOW runs the commands and parents the boxes; OWNER is what a dispatch hook is handed. The
    // timer is a child of the window's widget, started here; the window connects it.
    CommandDispatcher(QuarvelWindow* owner, CommandWindow* window, const WindowBoxes& boxes,
                      const bool& closing, std::function<bool()> drawingShown);

    CommandResult run(const QString& name, const QStringList& parameters);
    // Stricter than the dispatch: NAME does not start even beside a passive command.
    void runIfIdle(const char* name);
    void enqueue(const QString& name, const QStringList& parameters);
    // Serves the queue: a request the window would refuse now waits for a later tick.
    void serveQueue();
    bool commandAvailable(const QString& name, const QStringList& parameters) const;
    bool isCommandRunning() const;

    // A menu entry that runs COMMAND, a child of the window.
    QAction* commandAction(const QString& text, const char* command, QKeySequence key = {},
                           const QString& statusTip = {});
    // ACTION, whose data is a command's name, is enabled while the registry knows the name; until
    // then it stays disabled with the name as tool tip.
    void followRegistry(QAction* action) { m_commandActions << action; }
    void updateCommandActions();
    // A window shortcut running NAME; the command keys are made at construction.
    void addShortcut(const QKeySequence& sequence, const QString& name);

    void setDispatch(Dispatch dispatch) { m_dispatch = std::move(dispatch); }
    const QVector<CommandRequest>& queue() const { return m_queue; }
    const QVector<CommandRequest>& log() const { return m_log; }
    CadCommandEx* currentCommand() const { return m_currentCommand; }
    QTimer* timer() const { return m_timer; }
    // The window goes: no tick any more, and requests still waiting are dropped.
    void stop();

private:
    // Runs NAME and every command the outcomes chain to; NAME and PARAMETERS are overwritten by
    // each next command.
    CommandResult dispatch(QString& name, QStringList& parameters);
    bool wouldRefuse(const QString& name) const;

    QuarvelWindow* m_owner;
    CommandWindow* m_window;
    const WindowBoxes& m_boxes;
    const bool& m_closing;
    std::function<bool()> m_drawingShown;
    QVector<CommandRequest> m_queue;
    QVector<CommandRequest> m_log;
    QTimer* m_timer = nullptr;
    Dispatch m_dispatch;
    bool m_busy = false;
    CadCommandEx* m_currentCommand = nullptr;
    QList<QAction*> m_commandActions;
};
