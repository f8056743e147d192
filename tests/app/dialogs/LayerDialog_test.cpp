// The layer manager on a document of four layers: single keys and buttons on the selected row,
// reordering by the buttons and by a drag the timer notices, and the colour, name and shortcut
// prompts answered by code.

#include "dialogs/layers/ColorPickerDialog.h"
#include "dialogs/layers/LayerDialog.h"

#include "dialogsfixture.h"

#include "capturedlog.h"

#include "layerui/ColorArea.h"
#include "layerui/LayerWidget.h"
#include "widgets/ShortcutPopup.h"

#include "conditionwait.h"

#include <doctest/doctest.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace dialogtests;
using namespace doctests;

namespace {

// Layers A (active, holding one square), B (one square), C and D.
struct FourLayers : DocFixture
{
    // Elements go to whichever layer is active, so B is made active for its square and A
    // afterwards, which also leaves A active. Clearing the selection and the undo list last lets
    // each test count from zero.
    FourLayers()
    {
        doc->setLayers({a, b, c, d});
        doc->setActiveLayer(b.uuid);
        doc->addElementToActiveLayer(onB);
        doc->setActiveLayer(a.uuid);
        doc->addElementToActiveLayer(onA);
        doc->clearSelection();
        doc->clearUndo();
    }
    QStringList names() const
    {
        QStringList out;
        for (const Layer& l : doc->layers())
            out << l.name;
        return out;
    }
    // Reads the layer afresh by its uuid. The members a to d are copies from the setup and do not
    // follow later changes in the document.
    Layer now(const Layer& l) const { return doc->layer(l.uuid); }
    int undoDepth() const { return doc->undoStack().undoList().size(); }

    // These initialisers run before the constructor's body, although they are declared below it,
    // so the layers and squares exist when it uses them.
    Layer a = layerNamed("A");
    Layer b = layerNamed("B");
    Layer c = layerNamed("C");
    Layer d = layerNamed("D");
    CADDoc::ElementPtr onA = square(0, 0);
    CADDoc::ElementPtr onB = square(20, 0);
};

// Finds the widget anew on each call, because a row can hold another layer after a move or
// refresh. The cast gives null if the row's widget is of another type.
LayerWidget* rowAt(const LayerDialog& dialog, int row)
{
    return qobject_cast<LayerWidget*>(dialog.list()->itemWidget(dialog.list()->item(row)));
}

// Goes by the selection and not by the current row, since a QListWidget can have a current row
// that isn't selected. With nothing selected the answer is -1.
int selectedRow(const LayerDialog& dialog)
{
    const auto items = dialog.list()->selectedItems();
    return items.isEmpty() ? -1 : dialog.list()->row(items.front());
}

// Sends the key to the dialog itself and not to its list, so the dialog's own key handling is what
// gets tested. QTest maps 'v' and 'V' to the same Qt key.
void press(LayerDialog& dialog, char key)
{
    QTest::keyClick(&dialog, key);
}

} // namespace

TEST_CASE("layer dialog: one row per layer in list order, no row selected at first")
{
    FourLayers f;
    LayerDialog dialog(nullptr, f.doc.get());
    CHECK(dialog.windowTitle() == "Layers");
    CHECK(dialog.focusPolicy() == Qt::StrongFocus);
    CHECK(dialog.addButton()->text() == "+");
    CHECK(dialog.upButton()->text() == "UP");
    CHECK(dialog.downButton()->text() == "DOWN");
    CHECK(dialog.shortcutsButton()->text() == "Shortcuts");
    CHECK(dialog.okButton()->text() == "Ok");
    CHECK(dialog.list()->dragDropMode() == QAbstractItemView::InternalMove);
    CHECK(dialog.list()->selectionMode() == QAbstractItemView::SingleSelection);
    REQUIRE(dialog.list()->count() == 4);
    const Layer layers[] = {f.a, f.b, f.c, f.d};
    for (int i = 0; i < 4; ++i) {
        LayerWidget* row = rowAt(dialog, i);
        REQUIRE(row);
        CHECK(row->rowIndex == i);
        CHECK(row->layer().uuid == layers[i].uuid);
        // Bold marks the active layer, which the fixture leaves as A in row 0; being active does
        // not make the row selected.
        CHECK(row->nameLabel()->font().bold() == (i == 0));
    }
    CHECK(selectedRow(dialog) == -1);
    CHECK_FALSE(dialog.upButton()->isEnabled());
    CHECK_FALSE(dialog.downButton()->isEnabled());
    QTimer* timer = dialog.timer();
    CHECK(timer->interval() == 250);
    // The timer already runs although the dialog hasn't been shown.
    CHECK(timer->isActive());
    CHECK_FALSE(timer->isSingleShot());
}

TEST_CASE("layer dialog: with no row selected, no key or button acts")
{
    FourLayers f;
    // A selected square gives M something to move and S a selection to replace, so the unchanged
    // document and count below mean something.
    f.doc->selectElements({f.onA});
    // Both helpers would accept whatever is asked, so a prompt opened by mistake would change the
    // document as well as being recorded.
    ModalAnswers modals([](QDialog*) { return int(QDialog::Accepted); });
    TextAnswers texts("New name");
    LayerDialog dialog(nullptr, f.doc.get());
    const std::vector<Layer> before = f.doc->layers();
    for (char key : {'D', 'V', 'L', 'M', 'S', 'R', 'C', ' '})
        press(dialog, key);
    dialog.upButton()->click();
    dialog.downButton()->click();
    // Qt ignores click() on a disabled button, so the two clicks above test just the buttons.
    // These calls go straight to the methods and reach their own handling of an empty selection.
    dialog.activate();
    dialog.toggleVisible();
    dialog.setColor();
    QString id;
    CHECK_FALSE(dialog.getSelectedUUID(id));
    Layer layer;
    CHECK_FALSE(dialog.getSelectedLayer(layer));
    CHECK(f.doc->layers() == before);
    CHECK(f.doc->activeLayerId() == f.a.uuid);
    CHECK(f.undoDepth() == 0);
    CHECK(texts.asked.isEmpty());
    CHECK(modals.shown.isEmpty());
    CHECK(f.doc->selectionCount() == 1);
}

TEST_CASE("layer dialog: digit keys pick rows; 0 is the tenth row")
{
    FourLayers f;
    LayerDialog dialog(nullptr, f.doc.get());
    // The row is the one expected after the key, and the cases build on each other. After '1'
    // selects row 0, '5' finds no fifth layer and leaves it at 0; after '2', both '9' and '0'
    // leave it at 1.
    struct Case
    {
        char key;
        int row;
    };
    // Rows that do not exist leave the selection where it was.
    const Case cases[] = {{'4', 3}, {'1', 0}, {'5', 0}, {'2', 1}, {'9', 1}, {'0', 1}, {'3', 2}};
    for (const Case& c : cases) {
        CAPTURE(c.key);
        press(dialog, c.key);
        CHECK(selectedRow(dialog) == c.row);
    }

    std::vector<Layer> ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back(layerNamed(QString::number(i)));
    // With nine layers the tenth row doesn't exist and '0' must leave row 2 selected. With all ten
    // present the same key selects row 9.
    f.doc->setLayers(std::vector<Layer>(ten.begin(), ten.begin() + 9));
    dialog.refreshList();
    dialog.list()->setCurrentRow(2);
    press(dialog, '0');
    CHECK(selectedRow(dialog) == 2);
    f.doc->setLayers(ten);
    dialog.refreshList();
    press(dialog, '0');
    CHECK(selectedRow(dialog) == 9);
}

TEST_CASE("layer dialog: UP and DOWN move the selected layer without an undo entry")
{
    FourLayers f;
    LayerDialog dialog(nullptr, f.doc.get());
    press(dialog, '4');
    CHECK(dialog.upButton()->isEnabled());
    CHECK_FALSE(dialog.downButton()->isEnabled());
    dialog.upButton()->click();
    CHECK(f.names() == QStringList{"A", "B", "D", "C"});
    // The selection travels with the layer: D goes from row 3 to row 2 and stays selected, so a
    // further click would move the same layer again.
    CHECK(selectedRow(dialog) == 2);
    CHECK(rowAt(dialog, 2)->layer().uuid == f.d.uuid);
    CHECK(f.undoDepth() == 0);
    // There is nothing on the undo stack, so undoing must not bring the old order back either.
    f.doc->undo();
    CHECK(f.names() == QStringList{"A", "B", "D", "C"});

    dialog.downButton()->click();
    CHECK(f.names() == QStringList{"A", "B", "C", "D"});
    CHECK(selectedRow(dialog) == 3);

    // The ends: the buttons are disabled and their slots do nothing.
    struct Case
    {
        char key;
        bool up;
        bool down;
    };
    for (const Case& c : {Case{'1', false, true}, Case{'2', true, true}, Case{'4', true, false}}) {
        CAPTURE(c.key);
        press(dialog, c.key);
        CHECK(dialog.upButton()->isEnabled() == c.up);
        CHECK(dialog.downButton()->isEnabled() == c.down);
    }
    press(dialog, '1');
    // The button is disabled at this end, and Qt drops clicks on disabled buttons, so the slot is
    // called directly to reach its own check of the range.
    dialog.on_up__clicked();
    press(dialog, '4');
    dialog.on_down__clicked();
    CHECK(f.names() == QStringList{"A", "B", "C", "D"});

    // A single layer can move nowhere.
    f.doc->setLayers({f.a});
    dialog.refreshList();
    press(dialog, '1');
    CHECK_FALSE(dialog.upButton()->isEnabled());
    CHECK_FALSE(dialog.downButton()->isEnabled());
}

TEST_CASE("layer dialog: a row dragged to the top reorders the document at the next tick, logged once")
{
    FourLayers f;
    tsupport::CapturedLog log;
    LayerDialog dialog(nullptr, f.doc.get());
    // With the timer stopped, a tick happens just where the test calls onTimer, so the state
    // between the drag and the tick can be checked.
    dialog.timer()->stop();
    // What an internal drag does to the list: the item, with its row widget, goes elsewhere.
    REQUIRE(dialog.list()->model()->moveRow(QModelIndex(), 3, QModelIndex(), 0));
    CHECK(rowAt(dialog, 0)->layer().uuid == f.d.uuid);
    // The drag changes the list alone. The document keeps its old order until a tick compares the
    // two.
    CHECK(f.names() == QStringList{"A", "B", "C", "D"});
    // One tick (every 250 ms) is enough.
    dialog.onTimer();
    CHECK(f.names() == QStringList{"D", "A", "B", "C"});
    // The rows must also be renumbered, or a row's stored index would still be the one it had
    // before the drag.
    for (int i = 0; i < 4; ++i)
        CHECK(rowAt(dialog, i)->rowIndex == i);
    // List and document agree again, so more ticks must neither reorder nor log anything.
    dialog.onTimer();
    dialog.onTimer();
    CHECK(log.Count("ROW CHANGED") == 1);
    CHECK(f.undoDepth() == 0);

    // The running timer does the same on its own.
    dialog.timer()->start();
    REQUIRE(dialog.list()->model()->moveRow(QModelIndex(), 3, QModelIndex(), 0));
    // The fourth row now holds C, so moving it to the top turns D, A, B, C into C, D, A, B. The
    // parentheses around the list keep its commas from splitting the macro's arguments. The long
    // timeout is an upper limit; the wait ends as soon as the order fits.
    QTRY_VERIFY_WITH_TIMEOUT(f.names() == (QStringList{"C", "D", "A", "B"}), 120000);
    // The spy starts counting after the reorder, so the test waits for two further real ticks. The
    // log count must still be 2, one for each drag.
    QSignalSpy ticks(dialog.timer(), &QTimer::timeout);
    QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 2, 120000);
    CHECK(log.Count("ROW CHANGED") == 2);
}

TEST_CASE("layer dialog: V and L leave the active layer alone; other layers toggle, undoably")
{
    FourLayers f;
    LayerDialog dialog(nullptr, f.doc.get());
    press(dialog, '1');
    press(dialog, 'V');
    press(dialog, 'l');
    CHECK(f.now(f.a).visible);
    CHECK_FALSE(f.now(f.a).locked);
    // The keys on the active layer must not push empty undo entries either.
    CHECK(f.undoDepth() == 0);

    press(dialog, '3');
    press(dialog, 'v');
    CHECK_FALSE(f.now(f.c).visible);
    press(dialog, 'L');
    CHECK(f.now(f.c).locked);
    CHECK(selectedRow(dialog) == 2);
    // Each toggle is an undo step of its own: the first undo takes back the lock, the second the
    // hiding.
    f.doc->undo();
    f.doc->undo();
    CHECK(f.now(f.c).visible);
    CHECK_FALSE(f.now(f.c).locked);

    // The row's own controls hide and lock even the active layer.
    QTest::mouseDClick(rowAt(dialog, 0)->eyeLabel(), Qt::LeftButton);
    CHECK_FALSE(f.now(f.a).visible);
    QTest::mouseDClick(rowAt(dialog, 0)->lockLabel(), Qt::LeftButton);
    CHECK(f.now(f.a).locked);
}

TEST_CASE("layer dialog: Space, D, M and S act on the selected layer")
{
    FourLayers f;
    LayerDialog dialog(nullptr, f.doc.get());
    press(dialog, '2');
    press(dialog, ' ');
    CHECK(f.doc->activeLayerId() == f.b.uuid);
    CHECK(rowAt(dialog, 1)->nameLabel()->text() == "B");
    CHECK(rowAt(dialog, 1)->nameLabel()->font().bold());
    // Taken after the first Space, so the comparison covers just the second one, which finds B
    // already active and must push nothing.
    const int depth = f.undoDepth();
    press(dialog, ' '); // already active
    CHECK(f.undoDepth() == depth);

    // A double-click on a row activates that row's layer, whichever row was selected.
    press(dialog, '1');
    QTest::mouseDClick(rowAt(dialog, 3), Qt::LeftButton, {}, QPoint(1, 1));
    CHECK(f.doc->activeLayerId() == f.d.uuid);
    CHECK(selectedRow(dialog) == 3);

    f.doc->selectElements({f.onA});
    press(dialog, '3');
    press(dialog, 'm');
    // C was empty in the fixture, so the one element on it is the selected square moved from A.
    CHECK(f.doc->elementsOnLayer(f.c.uuid).size() == 1);

    f.doc->clearSelection();
    press(dialog, '2');
    press(dialog, 's');
    // S selects the contents of the selected row's layer, B, although D is the active layer since
    // the double-click.
    CHECK(f.doc->selectedElements() == CADDoc::ElementList{f.onB});

    press(dialog, '4');
    // D is at this point both the selected and the active layer, and it is still deleted. Undo
    // must put it back at its old place in the order.
    press(dialog, 'd');
    CHECK(f.names() == QStringList{"A", "B", "C"});
    f.doc->undo();
    CHECK(f.names() == QStringList{"A", "B", "C", "D"});
}

TEST_CASE("layer dialog: new and renamed layers take the name typed; an empty one changes nothing")
{
    FourLayers f;
    LayerDialog dialog(nullptr, f.doc.get());
    struct Case
    {
        QString answer; // null: cancelled
        bool changed;
    };
    // A null string and an empty one are different inputs, a cancelled prompt and an Ok with no
    // text, and both must leave the layers as they were. The accepted name comes last, because the
    // document is shared by the three rounds.
    for (const Case& c : {Case{QString(), false}, Case{QString(""), false}, Case{"Cut", true}}) {
        CAPTURE(c.answer);
        TextAnswers texts(c.answer);
        dialog.addButton()->click();
        // The part after the bar is the text the prompt starts with: empty for a new layer, and
        // the present name "B" when renaming.
        CHECK(texts.asked == QStringList{"Enter new layer name|"});
        CHECK(f.names().contains("Cut") == c.changed);
        CHECK(dialog.list()->count() == f.names().size());

        press(dialog, '2');
        press(dialog, 'r');
        CHECK(texts.asked.last() == "Enter new layer name|B");
        CHECK((f.now(f.b).name == "Cut") == c.changed);
    }
    // The same answer served both prompts, so two layers are now called "Cut": names need not be
    // unique. The new layer went to the end and the renamed one kept its place.
    CHECK(f.names() == QStringList{"A", "Cut", "C", "D", "Cut"});
}

TEST_CASE("layer dialog: C picks a colour; a cancelled picker pushes nothing")
{
    FourLayers f;
    LayerDialog dialog(nullptr, f.doc.get());
    press(dialog, '3');
    {
        // The block ends this helper's life before the next one is made, so the two ways of
        // answering don't overlap.
        ModalAnswers cancel([](QDialog* d) {
            d->reject();
            return d->result();
        });
        press(dialog, 'c');
        CHECK(cancel.shown == QStringList{"Layer Color"});
        // Nothing has been done to the document before this, so a depth of 0 means the cancelled
        // picker left no entry behind.
        CHECK(f.undoDepth() == 0);
    }
    {
        // The Gold swatch, clicked.
        ModalAnswers gold([](QDialog* d) {
            auto* picker = qobject_cast<ColorPickerDialog*>(d);
            if (!picker)
                return int(QDialog::Rejected);
            QTest::mouseClick(picker->swatch(8), Qt::LeftButton);
            return picker->result();
        });
        press(dialog, 'C');
        const Layer c = f.now(f.c);
        CHECK(c.red == 255);
        CHECK(c.green == 215);
        CHECK(c.blue == 0);
        // The row must show the new colour as well; checking the document alone would miss a
        // swatch that wasn't refreshed.
        CHECK(rowAt(dialog, 2)->swatch()->color() == QColor(255, 215, 0));
        // The row's swatch opens the picker for its own row.
        QTest::mouseClick(rowAt(dialog, 0)->swatch(), Qt::LeftButton);
        // Row 2 was selected before the click, so the swatch moved the selection to its own row,
        // and the colour went to layer A.
        CHECK(selectedRow(dialog) == 0);
        CHECK(f.now(f.a).red == 255);
        // One picker came from the key and one from the swatch.
        CHECK(gold.shown.size() == 2);
    }
}

TEST_CASE("layer dialog: F1 and the Shortcuts button list the keys; Ok hides the dialog")
{
    FourLayers f;
    LayerDialog dialog(nullptr, f.doc.get());
    QStringList rows;
    ModalAnswers popup([&rows](QDialog* d) {
        auto* shortcuts = qobject_cast<ShortcutPopup*>(d);
        if (!shortcuts)
            return int(QDialog::Rejected);
        rows.clear();
        // Gathers the label texts in the order findChildren returns them: the title first, then
        // each key followed by its description. The comparison below therefore fixes the order as
        // well as the wording.
        for (QLabel* label : shortcuts->findChildren<QLabel*>())
            rows << label->text();
        return int(QDialog::Accepted);
    });
    QTest::keyClick(&dialog, Qt::Key_F1);
    CHECK(popup.shown.size() == 1);
    const QStringList expected{"Shortcuts",
                               "1-9",
                               "Pick Layer",
                               "c",
                               "Select Color",
                               "d",
                               "Delete Layer",
                               "l",
                               "Toggle Lock",
                               "m",
                               "Move Selection to Layer",
                               "r",
                               "Rename Layer",
                               "Space",
                               "Activate Layer",
                               "s",
                               "Select Contents of Layer",
                               "v",
                               "Toggle Visibility"};
    CHECK(rows == expected);
    dialog.shortcutsButton()->click();
    CHECK(popup.shown.size() == 2);

    dialog.show();
    // A dialog that was not shown counts as hidden already, so it has to be on screen first for
    // the check after Ok to prove anything.
    REQUIRE(QTest::qWaitForWindowExposed(&dialog, tsupport::kConditionWaitMs));
    dialog.okButton()->click();
    CHECK(dialog.isHidden());
    // Ok hides the dialog without stopping its timer, so ticks go on while it is out of sight.
    CHECK(dialog.timer()->isActive());
}
