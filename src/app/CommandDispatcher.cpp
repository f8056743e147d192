/*
 * Runs commands by name, either at once or from a queue. Actions, shortcuts and callers use run(),
 * which logs the request and passes it to dispatch(); serveQueue() calls dispatch() directly, so
 * queued requests do not enter the log. dispatch() looks the name up, refuses it if it may not
 * start, executes it, shows its message and repeats with the next command the result names. A
 * command may let events run while it works, so after each one the code checks that the window
 * still exists before it touches any member.
 */
#include "app/CommandDispatcher.h"

#include "app/WindowBoxes.h"
#include "base/logging.h"
#include "canvas/CADView.h"
#include "canvas/CommandWindow.h"

#include <QAction>
#include <QObject>
#include <QShortcut>
#include <QTimer>
#include <QWidget>

// WINDOW's widget must exist already, since it becomes the parent of the timer and the shortcuts.
// The boxes and the closing flag are kept as references and must outlive this object.
CommandDispatcher::CommandDispatcher(QuarvelWindow* owner, CommandWindow* window, const WindowBoxes& boxes,
                                     const bool& closing, std::function<bool()> drawingShown)
    : m_owner(owner), m_window(window), m_boxes(boxes), m_closing(closing),
      m_drawingShown(std::move(drawingShown))
{
    m_timer = new QTimer(window->widget());
    m_timer->setInterval(kCommandInterval);
    m_timer->start();
    for (const CommandKey& key : commandKeys())
        addShortcut(QKeySequence(key.key), QString::fromLatin1(key.command));
}

const std::vector<CommandDispatcher::CommandKey>& CommandDispatcher::commandKeys()
{
    // Modifiers occupy other bits than the key codes, so adding them gives one combined code:
    // SHIFT (0x02000000) + Key_C (0x43) is 0x02000043.
    static const std::vector<CommandKey> keys = {
        {Qt::Key_P, "Notes"},
        {Qt::Key_O, "Offset"},
        {Qt::Key_M, "Move"},
        {Qt::Key_T, "Scale"},
        {Qt::Key_R, "Rotate"},
        {Qt::Key_G, "Group"},
        {Qt::Key_U, "Ungroup"},
        {Qt::CTRL + Qt::Key_M, "Measure"},
        {Qt::Key_F10, "Align"},
        {Qt::Key_H, "MirrorHorizontal"},
        {Qt::Key_V, "MirrorVertical"},
        {Qt::SHIFT + Qt::Key_C, "CreateCircle"},
        {Qt::SHIFT + Qt::Key_L, "CreatePolyline"},
        {Qt::SHIFT + Qt::Key_R, "CreateRectangle"},
        {Qt::SHIFT + Qt::Key_T, "CreateText"},
        {Qt::SHIFT + Qt::Key_P, "CreatePolygon"},
        {Qt::SHIFT + Qt::Key_U, "CreateCurve"},
    };
    return keys;
}

QAction* CommandDispatcher::commandAction(const QString& text, const char* command, QKeySequence key,
                                          const QString& statusTip)
{
    auto* action = new QAction(text, m_window->widget());
    action->setShortcut(key);
    action->setStatusTip(statusTip);
    action->setData(QString::fromLatin1(command));
    // The lambda keeps the bare pointer, so COMMAND must outlive the action, as a string literal
    // does.
    QObject::connect(action, &QAction::triggered, action,
                     [this, command] { run(QString::fromLatin1(command), QStringList()); });
    followRegistry(action);
    m_window->widget()->addAction(action);
    return action;
}

void CommandDispatcher::updateCommandActions()
{
    for (QAction* action : m_commandActions) {
        const QString name = action->data().toString();
        const bool known = CadCommandEx::findCommand(name.toStdString(), nullptr) != nullptr;
        action->setEnabled(known);
        // The mnemonic mark is dropped from the tool tip: "&Move" shows as "Move".
        action->setToolTip(known ? action->text().remove('&') : name);
    }
}

void CommandDispatcher::addShortcut(const QKeySequence& sequence, const QString& name)
{
    auto* shortcut = new QShortcut(sequence, m_window->widget(), nullptr, nullptr, Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, shortcut, [this, name] { run(name, QStringList()); });
}

CommandResult CommandDispatcher::run(const QString& name, const QStringList& parameters)
{
    // Only the latest requests are kept: a long session must not grow the log without end.
    if (m_log.size() >= kCommandLogLimit)
        m_log.erase(m_log.begin(), m_log.begin() + kCommandLogLimit / 2);
    m_log.append(CommandRequest{name, parameters});
    // dispatch() overwrites its arguments as it follows the chain, so it works on copies.
    QString n = name;
    QStringList p = parameters;
    return dispatch(n, p);
}

void CommandDispatcher::runIfIdle(const char* name)
{
    if (CadCommandEx::runningCommand())
        return;
    run(QString::fromLatin1(name), QStringList());
}

CommandResult CommandDispatcher::dispatch(QString& name, QStringList& parameters)
{
    // An empty name skips the loop and returns this error with no message and no box.
    CommandResult outcome(CommandResult::Error, {}, {}, {});
    // A passive command may run inside another; that one stays the current command afterwards.
    const QPointer<CadCommandEx> outer(m_currentCommand);
    // The pointer is null if the outer command was destroyed meanwhile, and a command that has
    // finished is not made current again.
    auto restoreOuter = [this, &outer] {
        m_currentCommand = outer && outer->isRunning() ? outer.data() : nullptr;
    };
    // The program may close, and the window (with this) go, while a command waits.
    QWidget* const widget = m_window->widget();
    const QPointer<QWidget> self(widget);

    while (!name.isEmpty()) {
        const QString requested = name;
        name.clear();
        // With a hook set, the registry is not asked, so m_busy stands in for a running command
        // until the hook returns.
        if (m_dispatch) {
            m_busy = true;
            outcome = m_dispatch(m_owner, requested, parameters);
            // Once the widget is gone this object may be too, so not even m_busy is reset.
            if (!self)
                return outcome;
            m_busy = false;
        } else {
            std::string canonical;
            CadCommandEx* command = CadCommandEx::findCommand(requested.toStdString(), &canonical);
            if (!command) {
                const QString message = QObject::tr("Command '%1' cannot be found").arg(requested);
                vx::LogError(message.toStdString());
                m_boxes.showError(nullptr, QObject::tr("Error"), message);
                return CommandResult::failure(message.toStdString());
            }
            // A command never starts inside itself, and one that is not passive must also wait for
            // others. This return comes before m_currentCommand changes, so the outer command
            // stays current, and no box is shown.
            if (command->isRunning() || (!command->isPassive() && CadCommandEx::isAnyCommandRunning(true)))
                return CommandResult::error("Command already running.");

            m_currentCommand = command;
            outcome = command->execute(m_window, m_window->document(),
                                       CadCommandContext{QString::fromStdString(canonical), parameters});
            if (!self)
                return outcome;
        }
        if (m_closing)
            return outcome;

        if (m_window->view() && m_drawingShown())
            m_window->view()->setFocus(Qt::OtherFocusReason);

        // An error ends the chain, even if the result names a next command.
        if (outcome.status == CommandResult::Error) {
            m_boxes.showError(widget, QObject::tr("Error"), QString::fromStdString(outcome.message));
            restoreOuter();
            return outcome;
        }
        if (!outcome.message.empty())
            m_boxes.showMessage(widget, QObject::tr("Warning"), QString::fromStdString(outcome.message));
        // Tested again because the window may close while the message is on screen.
        if (!self || m_closing)
            return outcome;
        // The result's next command becomes the new request with the result's parameters; an empty
        // name ends the loop.
        name = QString::fromStdString(outcome.nextCommand);
        parameters = outcome.parameters;
        restoreOuter();
    }
    return outcome;
}

// Must apply the same test as dispatch(). An unknown name is not refused: it goes on to
// dispatch(), which reports it, and does not block the queue for good.
bool CommandDispatcher::wouldRefuse(const QString& name) const
{
    if (m_dispatch)
        return false;
    CadCommandEx* command = CadCommandEx::findCommand(name.toStdString(), nullptr);
    return command &&
           (command->isRunning() || (!command->isPassive() && CadCommandEx::isAnyCommandRunning(true)));
}

bool CommandDispatcher::isCommandRunning() const
{
    return m_busy || CadCommandEx::isAnyCommandRunning(true);
}

bool CommandDispatcher::commandAvailable(const QString& name, const QStringList& parameters) const
{
    std::string canonical;
    CadCommandEx* command = CadCommandEx::findCommand(name.toStdString(), &canonical);
    return command && command->canRun(m_window, m_window->document(),
                                      CadCommandContext{QString::fromStdString(canonical), parameters});
}

void CommandDispatcher::enqueue(const QString& name, const QStringList& parameters)
{
    m_queue.append(CommandRequest{name, parameters});
}

void CommandDispatcher::serveQueue()
{
    const QPointer<QWidget> self(m_window->widget());
    // Each condition is tested anew every round, since the command just run may have closed the
    // window or still be running. The widget comes first because the others read members.
    while (self && !m_closing && !m_queue.isEmpty() && !isCommandRunning()) {
        // A request the window would refuse now (its command is still busy) waits for a later
        // tick rather than being lost.
        if (wouldRefuse(m_queue.first().name))
            return;
        // Taken off the queue before it runs, so a tick arriving during the command cannot start
        // it a second time.
        const CommandRequest request = m_queue.takeFirst();
        QString name = request.name;
        QStringList parameters = request.parameters;
        dispatch(name, parameters);
    }
}

// The timer belongs to the window's widget, so this must be called while that widget still exists.
void CommandDispatcher::stop()
{
    m_timer->stop();
    m_queue.clear();
}
