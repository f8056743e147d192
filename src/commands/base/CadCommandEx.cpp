/*
 * Keeps the process-wide list of commands and drives one run of a command from start to end.
 * execute marks the command running, calls doRunCommand, turns exceptions into results, then
 * announces completion and cuts the connections of the run. The waits spin nested event loops
 * inside doRunCommand and throw program_end_exception when the program is closing, which execute
 * turns into an ended result. The list and the closing flag are shared by all commands.
 */
#include "commands/base/CadCommandEx.h"

#include "canvas/CADView.h"
#include "canvas/CommandWindow.h"
#include "document/CADDoc.h"
#include "widgets/DialogRunner.h"

#include "base/logging.h"
#include "base/require.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cctype>

namespace {

// A function-local static: commands register from static initialisers in other units, in an
// order the language leaves open, so the list must exist before the first of them.
std::vector<CadCommandEx*>& registry()
{
    static std::vector<CadCommandEx*> commands;
    return commands;
}

bool& closingFlag()
{
    static bool closing = false;
    return closing;
}

bool sameNameAscii(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Through unsigned char because toupper is undefined for negative values, which bytes from
        // 128 up would be where char is signed. "Line" and "LINE" match: the first letters are
        // equal as they stand, the others after folding.
        const int x = static_cast<unsigned char>(a[i]);
        const int y = static_cast<unsigned char>(b[i]);
        if (x != y && std::toupper(x) != std::toupper(y))
            return false;
    }
    return true;
}

} // namespace

CadCommandEx::CadCommandEx(CommandKind kind) : QObject(nullptr), m_kind(kind)
{
    // Only the pointer may be stored here: the derived part is not built yet, so commandNames
    // cannot be called until construction has finished.
    registry().push_back(this);
}

CadCommandEx::~CadCommandEx()
{
    unregisterCommand();
}

void CadCommandEx::unregisterCommand()
{
    auto& list = registry();
    // Finds nothing when the command is already gone from the list, so an explicit
    // unregisterCommand followed by the destructor does no harm.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

CadCommandEx* CadCommandEx::findCommand(const std::string& name, std::string* canonicalName)
{
    for (CadCommandEx* command : registry()) {
        for (const std::string& candidate : command->commandNames()) {
            if (sameNameAscii(candidate, name)) {
                if (canonicalName)
                    *canonicalName = candidate;
                return command;
            }
        }
    }
    if (canonicalName)
        canonicalName->clear();
    return nullptr;
}

bool CadCommandEx::isAnyCommandRunning(bool ignorePassive)
{
    // Asks isPassive rather than the kind, so a subclass that overrides it is judged by its own
    // answer.
    for (CadCommandEx* command : registry())
        if (command->m_running && !(ignorePassive && command->isPassive()))
            return true;
    return false;
}

CadCommandEx* CadCommandEx::runningCommand()
{
    for (CadCommandEx* command : registry())
        if (command->m_running)
            return command;
    return nullptr;
}

bool CadCommandEx::isProgramClosing()
{
    return closingFlag();
}

void CadCommandEx::setProgramClosingFlag(bool closing)
{
    closingFlag() = closing;
}

bool CadCommandEx::namesEqual(const QString& name, const char* other)
{
    return other && name.compare(QLatin1String(other), Qt::CaseInsensitive) == 0;
}

std::vector<CadCommandEx*> CadCommandEx::registeredCommands()
{
    return registry();
}

CommandResult CadCommandEx::execute(CommandWindow* window, CADDoc* doc, const CadCommandContext& context)
{
    // The nested waits can deliver events that call execute again. Leaving before any member is
    // touched keeps the window and the end request of the outer run intact.
    if (m_running)
        return CommandResult();
    m_window = window;
    m_ending = false;
    m_running = true;

    CommandResult result;
    try {
        result = doRunCommand(window, doc, context);
    } catch (const program_end_exception&) {
        // Once closing, the command stays marked running and nothing is cut: the window and the
        // document are going away.
        m_window = nullptr;
        return CommandResult::ended();
    } catch (const std::exception& e) {
        // While closing, the failure is not reported: control falls out of the handler to the
        // closing test below, which answers ended.
        if (!isProgramClosing()) {
            result = CommandResult::failure(std::string("Command failed: ") + e.what());
            vx::LogError(result.message);
            // Left marked running, the command would be refused until the program restarts.
            m_running = false;
            // finishCommand is not called on this path, so the failure reaches the caller through
            // the result and not through commandCompleted.
            releaseRun(window, doc);
            m_window = nullptr;
            return result;
        }
    } catch (...) {
        if (!isProgramClosing()) {
            result = CommandResult::failure("Command failed: unknown error");
            vx::LogError(result.message);
            m_running = false;
            releaseRun(window, doc);
            m_window = nullptr;
            return result;
        }
    }
    if (isProgramClosing()) {
        m_window = nullptr;
        return CommandResult::ended();
    }

    try {
        // Does nothing if the command already finished itself during doRunCommand; releaseRun is
        // still needed then.
        finishCommand();
        releaseRun(window, doc);
    } catch (const program_end_exception&) {
        result = CommandResult::ended();
    }
    m_window = nullptr;
    return result;
}

void CadCommandEx::releaseRun(CommandWindow* window, CADDoc* doc)
{
    CADView* view = window ? window->view() : nullptr;
    if (view) {
        view->clearCommandSnapPoints();
        // Cuts every connection from the view to this command, whatever the signal, including
        // lambdas that use the command as their context object.
        QObject::disconnect(view, nullptr, this, nullptr);
    }
    if (doc)
        QObject::disconnect(doc, nullptr, this, nullptr);
}

void CadCommandEx::requestEnd()
{
    // Set before forceEnd, so that an override and any wait it wakes already see endRequested as
    // true.
    m_ending = true;
    forceEnd();
}

void CadCommandEx::finishCommand()
{
    if (!m_running)
        return;
    // Cleared before the signal, so a directly connected slot finds the command idle and a second
    // finishCommand emits nothing.
    m_running = false;
    emit commandCompleted(this);
}

bool CadCommandEx::canRun(CommandWindow*, CADDoc*, const CadCommandContext&)
{
    return true;
}

bool CadCommandEx::handleMouseEvent(CADMouseEvent&)
{
    return false;
}

bool CadCommandEx::handleKeyPress(CADKeyEvent event)
{
    if (!m_running || event.kind != CADKeyEvent::Press)
        return false;
    if (event.key == Qt::Key_Escape)
        return onEscapePressed();
    if (event.key == Qt::Key_Return || event.key == Qt::Key_Enter)
        return onEnterPressed();
    return false;
}

void CadCommandEx::afterWait()
{
    // Delivers what was still queued when the loop quit. One of those events may start the
    // closing, so the flag is read again afterwards.
    if (!isProgramClosing())
        QCoreApplication::processEvents();
    if (isProgramClosing())
        throw program_end_exception();
}

void CadCommandEx::waitForDestroyed(QObject* object)
{
    // A wait on nothing would never end.
    if (!object)
        return;
    QEventLoop loop;
    connect(object, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
    afterWait();
}

int CadCommandEx::execDialog(QDialog* dialog)
{
    if (!dialog)
        return QDialog::Rejected;
    // The dialog may be deleted while its own loop runs. The pointer then turns null and the
    // disconnect is skipped, as Qt has already dropped the connection.
    QPointer<QDialog> alive(dialog);
    const QMetaObject::Connection closer =
        connect(this, &CadCommandEx::programEnding, dialog, &QDialog::close);
    // Through the runner, so that a test answers the dialog instead of a user.
    const int code = dialogrunner::runModal(dialog);
    if (alive)
        disconnect(closer);
    // Throws when closing, so the caller gets a code only while the program goes on.
    afterWait();
    return code;
}

void CadCommandEx::waitWhile(const std::function<bool()>& keepWaiting)
{
    VX_REQUIRE(static_cast<bool>(keepWaiting), "waitWhile needs a condition");
    QEventLoop loop;
    QTimer timer;
    timer.setInterval(50);
    // The captured references stay valid because exec does not return before quit. A condition
    // that turns false 120 ms after the start is noticed at about 150 ms.
    connect(&timer, &QTimer::timeout, &loop, [&keepWaiting, &loop] {
        if (!keepWaiting())
            loop.quit();
    });
    timer.start();
    loop.exec();
    timer.stop();
    if (isProgramClosing())
        throw program_end_exception();
}
