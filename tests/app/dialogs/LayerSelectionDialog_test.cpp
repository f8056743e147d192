// The layer chooser: one plain-text row per layer in list order, the first current at open, OK
// and a double-click reporting the current row's layer.

#include "dialogs/layers/LayerSelectionDialog.h"
#include "dialogs/layers/LayerSelectionWidget.h"

#include "dialogsfixture.h"

#include "layerui/ColorArea.h"
#include "shell/AppFonts.h"

#include "conditionwait.h"

#include <doctest/doctest.h>

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace doctests;

namespace {

// The members are built before the constructor body runs, so the body can still change colours,
// and it has to do so before the braced list copies the layers into the document. The tests
// compare the rows with these same members, and a change made to one after construction would set
// the two apart.
struct ChooserDoc : DocFixture
{
    ChooserDoc()
    {
        a.red = 255;
        b.green = 128;
        doc->setLayers({a, b, c, d});
    }
    Layer a = layerNamed("A");
    Layer b = layerNamed("<b>x</b>");
    Layer c = layerNamed("Hidden", false, false);
    Layer d = layerNamed("Locked", true, true);
};

// Gives null when the row carries no widget or one of another class, which is why the row loop
// requires the result before using it.
LayerSelectionWidget* rowWidget(const LayerSelectionDialog& dialog, int row)
{
    return qobject_cast<LayerSelectionWidget*>(dialog.list()->itemWidget(dialog.list()->item(row)));
}

} // namespace

TEST_CASE("layer chooser: rows show colour, marks and the name as plain text")
{
    // The fonts are loaded before the dialog is built, because the checks at the end need the icon
    // font's family and glyphs.
    loadBuiltinFonts();
    ChooserDoc f;
    LayerSelectionDialog dialog(nullptr, f.doc.get());
    CHECK(dialog.windowTitle() == "Select Layer");
    REQUIRE(dialog.list()->count() == 4);
    const Layer layers[] = {f.a, f.b, f.c, f.d};
    for (int i = 0; i < 4; ++i) {
        CAPTURE(i);
        // The uuid under Qt::UserRole ties a row to its layer, and the selected signal is checked
        // against the same uuid in the next test.
        CHECK(dialog.list()->item(i)->data(Qt::UserRole).toString() == layers[i].uuid);
        LayerSelectionWidget* row = rowWidget(dialog, i);
        REQUIRE(row);
        CHECK(row->nameLabel()->text() == layers[i].name);
        // With QLabel's default format, Qt would guess from the text, and row 1's name would pass
        // for rich text.
        CHECK(row->nameLabel()->textFormat() == Qt::PlainText);
        CHECK(row->nameLabel()->font().strikeOut() == !layers[i].visible);
        CHECK(row->visibilityMark()->text() == QString(QChar(layers[i].visible ? 0xF06E : 0xF070)));
        CHECK(row->lockMark()->text() == QString(QChar(layers[i].locked ? 0xF023 : 0xF3C1)));
        CHECK(row->swatch()->color() == QColor(layers[i].red, layers[i].green, layers[i].blue));
        CHECK(row->swatch()->sizeHint() == QSize(15, 15));
        // QListWidget sizes a row by its item's hint and not by the widget placed on it, so the
        // hint has to be copied from the widget or the row would be cut off.
        CHECK(dialog.list()->item(i)->sizeHint() == row->minimumSizeHint());
    }
    // The markup in a name is shown as its characters, not as bold text.
    QLabel* tagged = rowWidget(dialog, 1)->nameLabel();
    const QFontMetrics metrics(tagged->font());
    // Read as markup the label would need room for a lone x; as plain text it needs all eight
    // characters.
    CHECK(tagged->sizeHint().width() >= metrics.horizontalAdvance("<b>x</b>"));
    // The icon font has every mark, the open lock included.
    const QFont icons = rowWidget(dialog, 0)->lockMark()->font();
    CHECK(icons.family() == applicationFont().family());
    // Two empty family names would also be equal, so the comparison above proves nothing without
    // this check.
    CHECK_FALSE(icons.family().isEmpty());
    const QFontMetrics iconMetrics(icons);
    // These codes lie in Unicode's private use area, where no standard shape exists, so only a
    // font made for them can draw the marks.
    for (int glyph : {0xF06E, 0xF070, 0xF023, 0xF3C1})
        CHECK(iconMetrics.inFont(QChar(glyph)));
}

TEST_CASE("layer chooser: OK at once picks the first layer; a double-click picks its row")
{
    ChooserDoc f;
    {
        LayerSelectionDialog dialog(nullptr, f.doc.get());
        CHECK(dialog.list()->currentRow() == 0);
        CHECK(dialog.list()->item(0)->isSelected());
        QSignalSpy selected(&dialog, &LayerSelectionDialog::selected);
        // A click made by code works on a dialog that was never shown, so this block needs no
        // window.
        dialog.buttons()->button(QDialogButtonBox::Ok)->click();
        REQUIRE(selected.size() == 1);
        CHECK(selected.at(0).at(0).toString() == f.a.uuid);
        CHECK(dialog.result() == QDialog::Accepted);
    }
    {
        LayerSelectionDialog dialog(nullptr, f.doc.get());
        dialog.show();
        // The item rectangle used below and the mouse events need a window that is laid out and on
        // screen.
        REQUIRE(QTest::qWaitForWindowExposed(&dialog, tsupport::kConditionWaitMs));
        QSignalSpy selected(&dialog, &LayerSelectionDialog::selected);
        QWidget* viewport = dialog.list()->viewport();
        // Row 2 is not the row current at open, so the reported uuid must come from the click.
        const QPoint at = dialog.list()->visualItemRect(dialog.list()->item(2)).center();
        // A real double-click: press and release, then the second press as a double-click.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        CHECK(selected.isEmpty());
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
        REQUIRE(selected.size() == 1);
        CHECK(selected.at(0).at(0).toString() == f.c.uuid);
        CHECK(dialog.result() == QDialog::Accepted);
    }
}

TEST_CASE("layer chooser: OK without a selected row stays open; Cancel rejects")
{
    ChooserDoc f;
    LayerSelectionDialog dialog(nullptr, f.doc.get());
    QSignalSpy selected(&dialog, &LayerSelectionDialog::selected);
    QSignalSpy finished(&dialog, &QDialog::finished);
    // Clearing the selection leaves the current row as it was, so OK has to go by the selection
    // and not by the current row alone.
    dialog.list()->clearSelection();
    dialog.buttons()->button(QDialogButtonBox::Ok)->click();
    CHECK(selected.isEmpty());
    CHECK(finished.isEmpty());
    dialog.buttons()->button(QDialogButtonBox::Cancel)->click();
    CHECK(selected.isEmpty());
    REQUIRE(finished.size() == 1);
    // Rejected is also the result of a dialog nobody has answered, so it is the single finished
    // signal above that proves Cancel closed it.
    CHECK(dialog.result() == QDialog::Rejected);

    // Without layers the list is empty and only Cancel leaves.
    LayerSelectionDialog empty(nullptr, nullptr);
    // A null document is accepted and gives an empty list, and OK then behaves as it does with
    // nothing selected.
    QSignalSpy emptyFinished(&empty, &QDialog::finished);
    CHECK(empty.list()->count() == 0);
    empty.buttons()->button(QDialogButtonBox::Ok)->click();
    CHECK(emptyFinished.isEmpty());
}
