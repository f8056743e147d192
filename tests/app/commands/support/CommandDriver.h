#pragma once
// CommandDriver: a main window in which a test runs commands the way a user does. Every command
// test uses it; keep it general.
//
// What it sets up
// - A settings folder of its own (doctests::AppFolder) and the program reopened around the window
//   (each window's end closes "the program" for the commands).
// - A shown QuarvelWindow (offscreen) on its own CADDoc; commands are found in the registry, as the
//   program finds them (no dispatch hook).
// - The window's view centred on the design origin at 0.1 mm per screen pixel. Snapping is the
//   product's; setSnap turns parts of it off.
// - Every box recorded in boxes(), as "<title>: <text>": the window's error and message boxes
//   ("Error: ...", "Warning: ..."), the form fields' boxes ("Error: ..." and "Form: <title>: ..."
//   for other titles) and questions ("? <title>: <text>" for the window's, "? <text>: <informative>"
//   for the forms'). Questions take the answers of answerQuestions in order, No when none is left.
// - Popup menus that go through dialogrunner::runMenu are answered from chooseInMenus: each menu
//   takes the next entry text (without '&'); an empty or unknown text closes it without a choice.
//   Every menu's entries are recorded in menus(), one "|"-joined line per menu.
//
// Running
// - run(name, parameters, script): the window's runCommand starts from QTimer::singleShot, as a
//   menu or a key would start it, so a command that waits does so in its nested event loop. The
//   script is the user: it runs inside that wait (mouse, keys, checks of the state in between)
//   and must end the command, or the run is ended by force kRunLimitMs after the script's end and
//   the test fails.
//   A REQUIRE that fails in the script ends the run by force too, and is thrown again from run.
//   A command that does not wait has finished before the script runs. run returns the command's
//   result once the run and the script have both ended.
// - Mouse and keys take design millimetres and go through the view's viewport as Qt events:
//   press, moveTo (no button unless held is given), release, click, drag. Modifiers travel in the
//   events themselves. key() goes to the view, which hands it to the running command first.
//
// Process-lifetime options
// A scenario that depends on options a command keeps for the life of the process (its single
// instance's members) goes into a test file of its own: CTest runs each file in a process of its
// own, and the product has no reset hook for tests.

#include "../../document/docfixture.h"
#include "../testcommands.h"
#include "app/PaneDock.h"

#include "app/QuarvelWindow.h"
#include "canvas/CADView.h"
#include "canvas/CommandResult.h"
#include "forms/FormFields.h"
#include "scopedhook.h"
#include "widgets/DialogRunner.h"

#include <QPointF>
#include <QStringList>

#include <functional>
#include <memory>

namespace cmdtests {

class CommandDriver
{
public:
    static constexpr double kPixelSize = 0.1;
    // A command still waiting this long after its script ended has hung. Generous, because a
    // script may hand its work to a timer and end at once (the docked panes' runs), and a loaded
    // machine renders slowly; CTest's own limit is 900 s.
    static constexpr int kRunLimitMs = 300000;

    CommandDriver();
    ~CommandDriver();
    CommandDriver(const CommandDriver&) = delete;
    CommandDriver& operator=(const CommandDriver&) = delete;

    QuarvelWindow& window() { return *m_window; }
    CADDoc* doc() const { return m_window->document(); }
    CADView* view() const { return m_window->view(); }

    CommandResult run(const QString& name, const QStringList& parameters = {},
                      const std::function<void()>& script = {});
    CommandResult run(const QString& name, const std::function<void()>& script)
    {
        return run(name, {}, script);
    }
    // The command the window runs now, or null.
    CadCommandEx* current() const { return m_window->currentCommand(); }
    // The form the running command has docked, or null.
    QWidget* dockedForm() const { return m_window->dock().pane(); }

    // Mouse input at design positions (mm).
    void press(QPointF mm, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
               Qt::MouseButton button = Qt::LeftButton);
    void moveTo(QPointF mm, Qt::MouseButtons held = Qt::NoButton,
                Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void release(QPointF mm, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                 Qt::MouseButton button = Qt::LeftButton);
    // A move there, then press and release without travel.
    void click(QPointF mm, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Press at from, moves with the button held in steps of about 1 mm, release at to.
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = QString());
    // The viewport pixel of a design position.
    QPoint pixelAt(QPointF mm) const;
    void setSnap(bool grid, bool objects);

    // Names of the document's undo entries, oldest first, and of its redo entries, undone last last.
    QStringList undoNames() const;
    QStringList redoNames() const;

    QStringList& boxes() { return m_boxes; }
    QStringList& menus() { return m_menus; }
    QList<bool> answerQuestions;
    QStringList chooseInMenus;

private:
    void mouse(QEvent::Type type, QPointF mm, Qt::MouseButton button, Qt::MouseButtons held,
               Qt::KeyboardModifiers modifiers);
    bool nextAnswer();

    doctests::AppFolder m_folder;
    // The window goes first, so that what it shows on its way out is still answered here.
    tsupport::ScopedHook<MessageBoxHandler> m_formBox;
    tsupport::ScopedHook<QuestionHandler> m_formQuestion;
    tsupport::ScopedHook<dialogrunner::MenuChooser> m_chooser;
    QStringList m_boxes;
    QStringList m_menus;
    ReopenAfter m_reopen;
    std::unique_ptr<QuarvelWindow> m_window;
};

} // namespace cmdtests
