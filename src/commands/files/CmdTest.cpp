/*
 * Shows a modal dialog whose contents come from one build function working on a State that lives
 * on doRunCommand's stack. The checkbox and text input write into that State through pointers, and
 * the texts are made from it whenever the function runs.
 */
#include "commands/files/CmdTest.h"

#include "canvas/CommandWindow.h"
#include "widgets/ImUi.h"

#include <QDialog>

namespace {

CmdTest theCmdTest;

} // namespace

CmdTest::CmdTest() : CadCommandEx(UndoBlocked) {}

void CmdTest::forceEnd()
{
    if (isRunning())
        emit forceEndSignal();
}

std::unique_ptr<ImUi> CmdTest::build(QDialog* dialog, State* state)
{
    return std::make_unique<ImUi>(dialog, [state](ImUi* ui) {
        ui->beginVertical(true, 20);
        ui->title(QStringLiteral("Test Dialog"));
        ui->spacer(30);
        ui->checkbox(QStringLiteral("Change text"), &state->checked);
        ui->text(state->checked ? QStringLiteral("checked") : QStringLiteral("unchecked"));
        // The shift doubles the number while the box is ticked: a counter of 3 shows as 3 unticked
        // and 6 ticked. The counter itself is unchanged.
        ui->text(QString::number(state->counter << (state->checked ? 1 : 0)) + QStringLiteral("##number"));
        if (ui->button(QStringLiteral("Increment")))
            ++state->counter;
        if (ui->textInput(QStringLiteral("Test String"), &state->input, true))
            state->output = state->input;
        ui->text(state->output + QStringLiteral("##output"));
        ui->expandingSpacer(true, 10);
        ui->beginHorizontal(state->checked, 0);
        if (ui->button(QStringLiteral("Cancel")) || ui->button(QStringLiteral("Ok"))) {
            ui->beginUpdate();
            return;
        }
        ui->endHorizontal();
        ui->endVertical();
    });
}

CommandResult CmdTest::doRunCommand(CommandWindow* window, CADDoc*, CadCommandContext)
{
    State state;
    auto* dialog = new QDialog(window ? window->widget() : nullptr);
    {
        // The builder holds a pointer to state, so it is destroyed in this block while state still
        // exists; deleteLater can free the dialog later.
        const std::unique_ptr<ImUi> ui = build(dialog, &state);
        execDialog(dialog);
    }
    dialog->deleteLater();
    return CommandResult::success();
}
