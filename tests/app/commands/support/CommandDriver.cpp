/*
 * Runs commands in a real QuarvelWindow and plays the user for them. Message boxes, questions and
 * menus go to handlers that log them and answer from lists the test fills beforehand. run() starts
 * a command and lets a script act while the command waits, and the mouse and key methods send
 * events to the view at positions in millimetres. The constructor fixes the view's scale, on which
 * these positions depend.
 */
#include "CommandDriver.h"

#include "commands/base/CommandManager.h"
#include "document/CADDoc.h"

#include <QAction>
#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <exception>

namespace cmdtests {

// The form and menu handlers are set before the body creates the window, so they already serve
// anything its construction opens.
CommandDriver::CommandDriver()
    : m_formBox(setMessageBoxHandler,
                [this](QWidget*, const QString& message, const QString& title) {
                    // "Error" stays as it is, while a title such as "Nest" is logged as "Form:
                    // Nest: ...".
                    m_boxes << (title == QLatin1String("Error") ? title : "Form: " + title) + ": " + message;
                }),
      m_formQuestion(setQuestionHandler,
                     [this](QWidget*, const QString& text, const QString& informative) {
                         m_boxes << "? " + text + ": " + informative;
                         return nextAnswer();
                     }),
      m_chooser(dialogrunner::setMenuChooser, [this](QMenu* menu, const QPoint&) -> QAction* {
          QStringList entries;
          for (QAction* action : menu->actions())
              if (!action->isSeparator())
                  entries << action->text().remove('&');
          m_menus << entries.join('|');
          // Each menu uses up one entry, even one that matches nothing. An empty entry or an empty
          // list leaves the menu without a choice.
          const QString wanted = chooseInMenus.isEmpty() ? QString() : chooseInMenus.takeFirst();
          for (QAction* action : menu->actions())
              if (!wanted.isEmpty() && action->text().remove('&') == wanted) {
                  action->trigger();
                  return action;
              }
          return nullptr;
      })
{
    WindowBoxes boxes;
    boxes.error = [this](QWidget*, const QString& title, const QString& text) {
        m_boxes << title + ": " + text;
    };
    boxes.message = boxes.error;
    boxes.question = [this](QWidget*, const QString& title, const QString& text) {
        m_boxes << "? " + title + ": " + text;
        return nextAnswer();
    };
    // Doesn't draw on answerQuestions, so a save prompt can't shift the answers meant for other
    // questions.
    boxes.saveChanges = [this](QWidget*, const QString& text, const QString&) {
        m_boxes << "save? " + text;
        return QMessageBox::Discard;
    };
    // An empty name is what Qt's file dialog returns when cancelled.
    boxes.saveFileName = [](QWidget*, const QString&, const QString&, const QString&) { return QString(); };
    m_window = std::make_unique<QuarvelWindow>(QString(), boxes);
    m_window->resize(1200, 800);
    m_window->show();
    QCoreApplication::processEvents();
    CADView* v = view();
    // One pixel covers kPixelSize millimetres, and the negative y scale makes y point up.
    v->setTransform(QTransform::fromScale(1.0 / kPixelSize, -1.0 / kPixelSize));
    v->centerOn(0, 0);
    v->updatePixelSize(false);
    REQUIRE(v->pixelSize() == doctest::Approx(kPixelSize));
}

CommandDriver::~CommandDriver()
{
    // Done in the body, while the handlers are still set, so a prompt raised during closing is
    // still answered.
    m_window.reset();
}

// Form and window questions share this list in the order they are asked; once it is empty, the
// answer is no.
bool CommandDriver::nextAnswer()
{
    return answerQuestions.isEmpty() ? false : answerQuestions.takeFirst();
}

// The script normally runs inside the command's own wait. If the command returns without waiting,
// the script runs afterwards from the outer loop.
CommandResult CommandDriver::run(const QString& name, const QStringList& parameters,
                                 const std::function<void()>& script)
{
    CommandResult result(CommandResult::Error, "the run never started", {}, {});
    bool runEnded = false;
    bool scriptEnded = !script;
    bool timedOut = false;
    QEventLoop outer;
    // Either side may finish last. Leaving before both are done would let a pending script use
    // locals of run() that are gone.
    auto maybeQuit = [&] {
        if (runEnded && scriptEnded)
            outer.quit();
    };
    // Counts from the script's end: a script still at work (ten renders on a loaded machine) has not
    // hung, but a command still waiting once its script has ended has.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        timedOut = true;
        // Ends the command instead of the loop, so runCommand returns and the usual exit is taken.
        CommandManager::endAllCommands();
    });
    if (scriptEnded)
        watchdog.start(kRunLimitMs);
    // A failed REQUIRE in the script throws; Qt's event loop must not see it. The run is ended and
    // the exception thrown again once the loops are left.
    std::exception_ptr scriptFailure;
    // Posted rather than called, because a quit() made before exec() is lost and the loop would
    // then never end.
    QTimer::singleShot(0, m_window.get(), [&] {
        // Posted first, so it is the first thing the command's wait serves.
        if (script)
            QTimer::singleShot(0, m_window.get(), [&] {
                try {
                    script();
                } catch (...) {
                    scriptFailure = std::current_exception();
                    CommandManager::endAllCommands();
                }
                scriptEnded = true;
                if (!runEnded)
                    watchdog.start(kRunLimitMs);
                maybeQuit();
            });
        result = m_window->runCommand(name, parameters);
        runEnded = true;
        maybeQuit();
    });
    outer.exec();
    CHECK_MESSAGE(!timedOut, "the script left " << name.toStdString() << " waiting");
    if (scriptFailure)
        std::rethrow_exception(scriptFailure);
    return result;
}

QPoint CommandDriver::pixelAt(QPointF mm) const
{
    const QPoint p = view()->mapFromScene(mm);
    // Only a CHECK: the failure is reported, but the event is still sent.
    CHECK_MESSAGE(view()->viewport()->rect().contains(p), "outside the view: " << mm.x() << ", " << mm.y());
    return p;
}

void CommandDriver::mouse(QEvent::Type type, QPointF mm, Qt::MouseButton button, Qt::MouseButtons held,
                          Qt::KeyboardModifiers modifiers)
{
    QWidget* viewport = view()->viewport();
    const QPoint p = pixelAt(mm);
    QMouseEvent e(type, p, viewport->mapToGlobal(p), button, held, modifiers);
    QCoreApplication::sendEvent(viewport, &e);
}

void CommandDriver::press(QPointF mm, Qt::KeyboardModifiers modifiers, Qt::MouseButton button)
{
    // As in Qt's own events, the held buttons include the one just pressed; on release they no
    // longer do.
    mouse(QEvent::MouseButtonPress, mm, button, button, modifiers);
}

void CommandDriver::moveTo(QPointF mm, Qt::MouseButtons held, Qt::KeyboardModifiers modifiers)
{
    mouse(QEvent::MouseMove, mm, Qt::NoButton, held, modifiers);
}

void CommandDriver::release(QPointF mm, Qt::KeyboardModifiers modifiers, Qt::MouseButton button)
{
    mouse(QEvent::MouseButtonRelease, mm, button, Qt::NoButton, modifiers);
}

void CommandDriver::click(QPointF mm, Qt::KeyboardModifiers modifiers)
{
    moveTo(mm, Qt::NoButton, modifiers);
    press(mm, modifiers);
    release(mm, modifiers);
}

void CommandDriver::drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers)
{
    press(from, modifiers);
    const QPointF d = to - from;
    // About one move per millimetre: a drag by (3, 4) is 5 long and makes 5 moves, the last
    // exactly on the target. A drag of no length still makes one.
    const int steps = std::max(1, static_cast<int>(std::ceil(std::hypot(d.x(), d.y()))));
    for (int i = 1; i <= steps; ++i)
        moveTo(from + d * (double(i) / steps), Qt::LeftButton, modifiers);
    release(to, modifiers);
}

// Sends the press alone, with no release after it, and to the view rather than its viewport.
void CommandDriver::key(int k, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QKeyEvent e(QEvent::KeyPress, k, modifiers, text);
    QCoreApplication::sendEvent(view(), &e);
}

void CommandDriver::setSnap(bool grid, bool objects)
{
    // Starts from default options on each call, so nothing set earlier carries over.
    SnapOptions options;
    options.grid = grid;
    options.objects = objects;
    view()->setSnapOptions(options);
}

QStringList CommandDriver::undoNames() const
{
    QStringList names;
    for (const UndoActionPtr& entry : doc()->undoStack().undoList())
        names << entry->name;
    return names;
}

QStringList CommandDriver::redoNames() const
{
    QStringList names;
    for (const UndoActionPtr& entry : doc()->undoStack().redoList())
        names << entry->name;
    return names;
}

} // namespace cmdtests
