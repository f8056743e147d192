/*
 * Runs one scripted command through a real main window, with a typed prompt at the front and
 * background work behind a progress dialog. Answers must be armed before the command is run,
 * because the run blocks until the command has finished: the typed length waits for the modal
 * prompt, and a timer looks for the progress dialog. The timer and the work meet in one atomic
 * flag, which holds the work back until the dialog has been found. The document is changed only
 * after the work has returned, so work that throws adds no element.
 */
#include "commands/base/CadCommandEx.h"
#include "commands/base/CadCommandUtils.h"

#include "../document/docfixture.h"
#include "modalanswers.h"
#include "testcommands.h"

#include "app/QuarvelWindow.h"
#include "cad2d/CircleGeometry.h"

#include "base/threads/progress.h"

#include <doctest/doctest.h>

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

using namespace cmdtests;
using namespace doctests;

namespace {

// A progress dialog of the command's work: not the window's own relief dialog.
QProgressDialog* workDialog(QWidget* window)
{
    // The search covers nested children too, and the first dialog that is not the relief one is
    // returned.
    for (QProgressDialog* d : window->findChildren<QProgressDialog*>())
        if (d->objectName() != QLatin1String("reliefProgress"))
            return d;
    return nullptr;
}

// Arms the answer for the next prompt, so it has to be called before the command runs. The handler
// returns false for a message box or a modal without a line edit, and types only into a dialog
// that has one.
void typeLength(const QString& text)
{
    answerModal([text](QWidget* modal) {
        auto* dialog = qobject_cast<QDialog*>(modal);
        auto* edit = dialog && !qobject_cast<QMessageBox*>(modal) ? dialog->findChild<QLineEdit*>() : nullptr;
        if (!edit)
            return false;
        edit->setText(text);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        return true;
    });
}

} // namespace

TEST_CASE(
    "prompts through the main window: a command asks for a diameter and makes the circle behind a progress "
    "dialog")
{
    DocFixture f;
    f.doc->setDisplayMM(true);
    ReopenAfter reopen;
    // An error outcome shows the window's error box: recorded here.
    QStringList shown;
    // Errors and plain messages go into the same list, so a stray message would also break the
    // comparison with the expected single box. Questions are answered with no.
    WindowBoxes boxes;
    boxes.error = [&](QWidget*, const QString& title, const QString& text) { shown << title + ": " + text; };
    boxes.message = boxes.error;
    boxes.question = [](QWidget*, const QString&, const QString&) { return false; };
    QuarvelWindow window(QString(), boxes);
    window.setDocument(f.doc.get());

    bool throwInWork = false;
    // Atomic because the timer sets it on the window's thread while the work polls it. The poll
    // gives up after 60000 sleeps of at least 1 ms, so a dialog that never appears fails the
    // parent check instead of hanging the test.
    std::atomic<bool> dialogSeen{false};
    QWidget* dialogParent = nullptr;
    ScriptedCommand command(
        {"TestCircleByDiameter"}, CadCommandEx::UndoAllowed,
        [&](ScriptedCommand& self, CommandWindow* w, CADDoc* doc, const CadCommandContext&) {
            double diameter = 10;
            if (!CadCommandUtils::inputDimension(w->widget(), doc, "Input Dimension", "Diameter", diameter, 0,
                                                 1000))
                return CommandResult::error("no diameter");
            ElementGeometryPtr circle;
            const bool killed = self.runWithProgress(
                [&](std::shared_ptr<vx::progress> progress) {
                    progress->SetMessage(L"Making the circle");
                    // Held until the test has seen the dialog.
                    for (int i = 0; i < 60000 && !dialogSeen.load(); ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    // Thrown after the wait, so the failure happens while the dialog is already
                    // up.
                    if (throwInWork)
                        throw std::runtime_error("the circle would not fit");
                    circle = CircleGeometry::create(0, 0, diameter / 2);
                    progress->SetComplete();
                },
                "Circle");
            if (killed)
                return CommandResult::error("cancelled");
            // Reached only when the work ran to its end, so circle is set here.
            auto made = CadCommandUtils::createElement(doc, circle, QString());
            doc->pushUndo(made.second);
            return CommandResult::success();
        });
    // Needed before each run: without the reset the work would not wait for the second dialog, and
    // the parent of the first would still be stored.
    auto watchDialog = [&] {
        dialogSeen = false;
        dialogParent = nullptr;
        auto* timer = new QTimer(&window);
        timer->setInterval(5);
        // The timer pointer is captured by value, since the local variable is gone when the
        // timeout fires.
        QObject::connect(timer, &QTimer::timeout, timer, [&, timer] {
            if (auto* dialog = workDialog(&window)) {
                // Copied now because the dialog no longer exists when the parent is checked after
                // the run.
                dialogParent = dialog->parentWidget();
                dialogSeen = true;
                timer->stop();
                timer->deleteLater();
            }
        });
        timer->start();
    };

    typeLength("152.4");
    watchDialog();
    const CommandResult made = window.runCommand("TestCircleByDiameter");
    CHECK(made.status == CommandResult::Ok);
    CHECK(dialogParent == &window);
    REQUIRE(f.doc->elements().size() == 1);
    auto circle = std::dynamic_pointer_cast<const CircleGeometry>(f.doc->elements()[0]->geometry());
    REQUIRE(static_cast<bool>(circle));
    // The typed diameter 152.4 is halved: 76.2.
    CHECK(circle->radius() == doctest::Approx(76.2));
    CHECK(workDialog(&window) == nullptr);

    SUBCASE("work that throws is an error result; the window and the process carry on")
    {
        // Becomes null if the window is destroyed, which shows whether the exception took it down.
        QPointer<QuarvelWindow> alive(&window);
        throwInWork = true;
        typeLength("20");
        watchDialog();
        const CommandResult failed = window.runCommand("TestCircleByDiameter");
        CHECK(failed.status == CommandResult::Error);
        CHECK(failed.message == "Command failed: the circle would not fit");
        CHECK(shown == QStringList{"Error: Command failed: the circle would not fit"});
        CHECK(alive);
        CHECK_FALSE(CadCommandEx::isProgramClosing());
        CHECK(f.doc->elements().size() == 1);

        // A good run after the failed one shows that nothing is left blocked: the count goes from
        // 1 to 2.
        throwInWork = false;
        typeLength("20");
        watchDialog();
        CHECK(window.runCommand("TestCircleByDiameter").status == CommandResult::Ok);
        CHECK(f.doc->elements().size() == 2);
    }
}
