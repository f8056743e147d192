// The help dialog and the error pop-up opened by a command of the main window, as their callers
// open them: modal children of the window that leave the document as it was.
#include "../app/windowfixture.h"

#include "document/CADDoc.h"
#include "widgets/HelpDialog.h"
#include "widgets/UserErrorMessagePopup.h"

#include <doctest/doctest.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using cmdtests::ScriptedCommand;
using windowtests::WindowFixture;

namespace {

// While the modal loop runs: notes the active modal window, then presses its button.
class ModalProbe
{
public:
    // Polls once a millisecond from inside the loop that exec() runs. The probe must exist before
    // the command starts, since runCommand() does not return until the dialog has been closed.
    explicit ModalProbe(const QString& buttonText)
    {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this, buttonText] {
            QWidget* modal = QApplication::activeModalWidget();
            // A tick may come before the dialog is up. It then does nothing and the timer keeps
            // running, so a later tick finds the window.
            if (!modal || !modal->isVisible())
                return;
            // Stopped before the click, so that the probe acts on one dialog only.
            m_timer.stop();
            shown = modal;
            parent = modal->parentWidget();
            for (QPushButton* b : modal->findChildren<QPushButton*>())
                if (b->text() == buttonText)
                    b->click();
        });
        m_timer.start();
    }
    QPointer<QWidget> shown;
    QWidget* parent = nullptr;

private:
    QTimer m_timer;
};

} // namespace

TEST_CASE("through the main window: help page and error pop-up are its modal children, the document stays")
{
    WindowFixture f;
    CADDoc* doc = f.window.document();
    REQUIRE(doc);
    // Sizes before the commands run: a dialog that added an undo step or an element would change
    // them.
    const int undoSteps = doc->undoStack().undoList().size();
    const int elements = doc->elements().size();

    QPointer<QDialog> opened;
    int result = -1;
    ScriptedCommand help({"HelpPageProbe"}, CadCommandEx::UndoBlocked,
                         [&](ScriptedCommand&, CommandWindow* w, CADDoc*, const CadCommandContext&) {
                             auto* dialog = new HelpDialog(w->widget(), ":/docs/cutter-check/index.md");
                             opened = dialog;
                             result = dialog->exec();
                             // Deletion is left to the event loop, so the dialog still exists when
                             // runCommand() returns and can be compared with the window the probe
                             // saw.
                             dialog->deleteLater();
                             return CommandResult::success();
                         });
    ScriptedCommand error({"ErrorPopupProbe"}, CadCommandEx::UndoBlocked,
                          [&](ScriptedCommand&, CommandWindow* w, CADDoc*, const CadCommandContext&) {
                              auto* popup = new UserErrorMessagePopup(w->widget(), "Cannot cut",
                                                                      "The tool is **too wide**.", "");
                              opened = popup;
                              result = popup->exec();
                              popup->deleteLater();
                              return CommandResult::success();
                          });

    const struct
    {
        const char* command;
        const char* button;
        // The two buttons end their dialogs differently: Close accepts the help page, while Ok
        // rejects the pop-up.
        int result;
    } runs[] = {{"HelpPageProbe", "Close", QDialog::Accepted}, {"ErrorPopupProbe", "Ok", QDialog::Rejected}};
    for (const auto& run : runs) {
        CAPTURE(run.command);
        ModalProbe probe(run.button);
        // Neither Rejected (0) nor Accepted (1), so a round in which exec() gave no result cannot
        // pass.
        result = -1;
        CHECK(f.window.runCommand(run.command).status == CommandResult::Ok);
        CHECK(result == run.result);
        CHECK(probe.shown);
        CHECK(probe.shown == opened);
        CHECK(probe.parent == &f.window);
        // Waiting runs the event loop, which carries out deleteLater(). The next round then starts
        // with an empty pointer.
        CHECK(QTest::qWaitFor([&] { return opened.isNull(); }));
    }
    CHECK(help.runs == 1);
    CHECK(error.runs == 1);
    CHECK(f.boxes.shown.isEmpty());
    CHECK_FALSE(f.window.isWindowModified());
    CHECK(doc->undoStack().undoList().size() == undoSteps);
    CHECK(doc->elements().size() == elements);
}
