// The layer dialog opened by a command in the main window, on the window's own document: "+" adds
// a layer, "C" with the Red swatch colours it, and the window's undo takes the colour back.

#include "dialogs/layers/ColorPickerDialog.h"
#include "dialogs/layers/LayerDialog.h"

#include "../commands/testcommands.h"
#include "dialogsfixture.h"

#include "app/QuarvelWindow.h"
#include "layerui/ColorArea.h"
#include "layerui/LayerWidget.h"

#include <doctest/doctest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace dialogtests;

TEST_CASE("layer dialog in the main window: a new layer coloured Red, and undo takes the colour back")
{
    doctests::AppFolder folder;
    cmdtests::ReopenAfter reopen;
    QuarvelWindow window;
    CADDoc* doc = window.document();
    REQUIRE(doc);
    const std::size_t layersBefore = doc->layers().size();

    // Answers the modal dialogs the command opens. Anything other than the colour picker is
    // rejected, so an unexpected dialog cannot hang the test, and its title would then show up in
    // the "shown" list.
    ModalAnswers red([](QDialog* d) {
        auto* picker = qobject_cast<ColorPickerDialog*>(d);
        if (!picker)
            return int(QDialog::Rejected);
        QTest::mouseClick(picker->swatch(12), Qt::LeftButton);
        return picker->result();
    });
    TextAnswers name("Cut");

    // Filled inside the command and checked after it has returned, so they are declared outside
    // the lambda that captures them by reference.
    CADDoc* shown = nullptr;
    int rows = 0;
    QString cutId;
    // The program has no command for the dialog; this one opens it as a user would.
    cmdtests::ScriptedCommand layers(
        {"Layers"}, CadCommandEx::UndoBlocked,
        [&](cmdtests::ScriptedCommand&, CommandWindow* w, CADDoc* d, const CadCommandContext&) {
            LayerDialog dialog(w->widget(), d);
            dialog.show();
            shown = dialog.document();
            rows = dialog.list()->count();
            dialog.addButton()->click();
            const int last = dialog.list()->count() - 1;
            // Digit keys pick rows counting from 1, so the new last row is '1' + last: with one
            // layer before, last is 1 and the key is '2'. This holds up to nine rows.
            QTest::keyClick(&dialog, static_cast<char>('1' + last));
            auto* row = qobject_cast<LayerWidget*>(dialog.list()->itemWidget(dialog.list()->item(last)));
            // Remembers which layer the coloured row stood for, so that the check below ties the
            // row to the layer added to the document.
            cutId = row ? row->layer().uuid : QString();
            QTest::keyClick(&dialog, 'c');
            dialog.okButton()->click();
            return CommandResult::success();
        });

    window.show();
    const CommandResult r = window.runCommand("Layers");
    CHECK(r.status == CommandResult::Ok);
    CHECK(shown == doc);
    CHECK(rows == static_cast<int>(layersBefore));
    REQUIRE(doc->layers().size() == layersBefore + 1);
    const Layer cut = doc->layers().back();
    CHECK(cut.name == "Cut");
    CHECK(cut.uuid == cutId);
    CHECK(name.asked == QStringList{"Enter new layer name|"});
    CHECK(red.shown == QStringList{"Layer Color"});
    CHECK(cut.red == 255);
    CHECK(cut.green == 0);
    CHECK(cut.blue == 0);

    window.undo();
    const Layer undone = doc->layer(cut.uuid);
    // Undo takes back the colour but not the layer: the count still includes the added one.
    REQUIRE(doc->layers().size() == layersBefore + 1);
    // A new layer takes its colour from a palette of 16, by the number of layers there were
    // before, starting over after the last. The value is packed as 0xRRGGBB: 0xFFD700 would split
    // into 255, 215 and 0.
    const int fresh = defaultLayerColors()[layersBefore % 16].value;
    CHECK(undone.red == ((fresh >> 16) & 0xFF));
    CHECK(undone.green == ((fresh >> 8) & 0xFF));
    CHECK(undone.blue == (fresh & 0xFF));
}
