// The layer row: what each gesture emits, the name escaped before its markup, the glyphs in the
// icon font, and which context-menu entries are offered for the document's state.

#include "layerui/ColorArea.h"
#include "layerui/LayerWidget.h"

#include "../document/docfixture.h"
#include "layeruifixture.h"

#include "shell/AppFonts.h"

#include <doctest/doctest.h>

#include <QPushButton>
#include <QTest>

using namespace doctests;
using namespace layeruitests;

// Each row is built straight from a layer that is never added to the document, so what is checked
// here follows from the layer's own fields and the active flag passed to the constructor, not from
// the document's active layer.
TEST_CASE("layer row: the name as plain text, bold when active and struck out when hidden")
{
    loadBuiltinFonts();
    DocFixture f;
    struct Case
    {
        const char* name;
        bool active;
        bool visible;
    };
    const Case cases[] = {
        {"Cut", false, true}, {"Cut", true, true},       {"Cut", false, false},
        {"Cut", true, false}, {"<b>x</b>", false, true}, {"a & <i>b", true, true},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CAPTURE(c.active);
        CAPTURE(c.visible);
        Layer layer = layerNamed(c.name, c.visible);
        LayerWidget row(nullptr, layer, c.active, 2, 0, f.doc.get());
        // Whatever the name holds is shown as those characters, never read as markup.
        CHECK(row.nameLabel()->textFormat() == Qt::PlainText);
        // The comparison is with the whole name, so "<b>x</b>" has to come back with its tags, all
        // eight characters of it.
        CHECK(row.nameLabel()->text() == c.name);
        CHECK(row.nameLabel()->font().bold() == c.active);
        CHECK(row.nameLabel()->font().strikeOut() == !c.visible);
        // Both code points lie in Unicode's private use area, where a character has a shape only
        // in a font that assigns one. That is why the font family is checked further down as well
        // as the text.
        CHECK(row.eyeLabel()->text() == QString(QChar(c.visible ? 0xF06E : 0xF070)));
    }

    // The last argument of layerNamed makes the layer locked. The second row uses the defaults and
    // stands for an unlocked layer, so the pair covers both lock glyphs.
    Layer locked = layerNamed("L", true, true);
    LayerWidget lockedRow(nullptr, locked, false, 1, 0, f.doc.get());
    LayerWidget openRow(nullptr, layerNamed("O"), false, 1, 0, f.doc.get());
    CHECK(lockedRow.lockLabel()->text() == QString(QChar(0xF023)));
    CHECK(openRow.lockLabel()->text() == QString(QChar(0xF3C1)));
    CHECK(openRow.gearButton()->text() == QString(QChar(0xF013)));
    // The marks and the gear are glyphs of the icon font; the name keeps the row's own font.
    const QString icons = applicationFont().family();
    // If the icon font had no family name, the equalities below could match on an empty string and
    // prove nothing.
    CHECK_FALSE(icons.isEmpty());
    CHECK(openRow.eyeLabel()->font().family() == icons);
    CHECK(openRow.lockLabel()->font().family() == icons);
    CHECK(openRow.gearButton()->font().family() == icons);
    CHECK(openRow.nameLabel()->font().family() != icons);
    CHECK(openRow.swatch()->sizeHint() == QSize(15, 15));
    CHECK(openRow.swatch()->toolTip() == "Set Layer Color");
}

// watchRow appends each signal to the list as it arrives, and every check compares the list or its
// last entry. A whole-list comparison fails on a missing signal, an extra one or a wrong order, so
// the list is cleared between gestures.
TEST_CASE("layer row: gestures and what they emit")
{
    DocFixture f;
    Layer shown = layerNamed("Shown");
    Layer hidden = layerNamed("Hidden", false);
    f.doc->setLayers({shown, hidden});
    f.doc->setActiveLayer(shown.uuid);

    LayerWidget row(nullptr, shown, true, 2, 0, f.doc.get());
    QStringList seen;
    watchRow(row, seen);
    // A row built on its own starts at -1, which no real list position can equal.
    CHECK(row.rowIndex == -1);

    // A press on the swatch released far away still counts.
    QTest::mousePress(row.swatch(), Qt::LeftButton, {}, QPoint(3, 3));
    // The swatch hints at 15 by 15 pixels, so (200, 200) is well outside it. The expected order
    // also matters: the layer is selected before its colour is asked for.
    QTest::mouseRelease(row.swatch(), Qt::LeftButton, {}, QPoint(200, 200));
    CHECK(seen == QStringList{"selectLayer Shown", "colorClicked Shown"});
    seen.clear();
    // A single click on either icon does nothing at all; it does not even select the layer, unlike
    // a click on the name.
    QTest::mouseClick(row.eyeLabel(), Qt::LeftButton);
    QTest::mouseClick(row.lockLabel(), Qt::LeftButton);
    CHECK(seen.isEmpty());
    // The row does not guard its icons: the owner decides.
    QTest::mouseDClick(row.eyeLabel(), Qt::LeftButton);
    QTest::mouseDClick(row.lockLabel(), Qt::LeftButton);
    CHECK(seen == QStringList{"toggleVisible Shown", "toggleLock Shown"});
    seen.clear();
    // The one selectLayer expected here comes from this separate click. A double-click sent alone
    // adds only activateLayer, as the next check on the bare row shows.
    QTest::mouseClick(row.nameLabel(), Qt::LeftButton);
    QTest::mouseDClick(row.nameLabel(), Qt::LeftButton);
    // The click before a double-click selects; the double-click activates.
    CHECK(seen == QStringList{"selectLayer Shown", "activateLayer Shown"});
    seen.clear();
    // The event goes to the row widget itself and not to one of its labels, so it is the row's own
    // handling that is tested.
    QTest::mouseDClick(&row, Qt::LeftButton, {}, QPoint(1, 1));
    CHECK(seen == QStringList{"activateLayer Shown"});

    LayerWidget hiddenRow(nullptr, hidden, false, 1, 0, f.doc.get());
    QStringList hiddenSeen;
    watchRow(hiddenRow, hiddenSeen);
    // A hidden layer's name does not activate it; the free area of its row does.
    QTest::mouseClick(hiddenRow.nameLabel(), Qt::LeftButton);
    QTest::mouseDClick(hiddenRow.nameLabel(), Qt::LeftButton);
    CHECK(hiddenSeen == QStringList{"selectLayer Hidden"});
    // The list is not cleared first and still starts with the earlier selectLayer, so only its
    // last entry is compared.
    QTest::mouseDClick(&hiddenRow, Qt::LeftButton, {}, QPoint(1, 1));
    CHECK(hiddenSeen.last() == "activateLayer Hidden");

    Layer uncoloured = layerNamed("None");
    // A component outside 0 to 255 makes the whole swatch colour invalid instead of being clamped.
    // The three layers here try -1 in all components, 256 in red alone, and 255 as the highest
    // value that still counts.
    uncoloured.red = uncoloured.green = uncoloured.blue = -1;
    LayerWidget noColour(nullptr, uncoloured, false, 1, 0, f.doc.get());
    CHECK_FALSE(noColour.swatch()->color().isValid());
    Layer over = layerNamed("Over");
    over.red = 256;
    LayerWidget overColour(nullptr, over, false, 1, 0, f.doc.get());
    CHECK_FALSE(overColour.swatch()->color().isValid());
    Layer edge = layerNamed("Edge");
    edge.red = 255;
    LayerWidget edgeColour(nullptr, edge, false, 1, 0, f.doc.get());
    CHECK(edgeColour.swatch()->color() == QColor(255, 0, 0));
}

// The table fixes which entries are enabled for a layer's state, its place in the list, the
// selection and the number of usable layers, meaning those neither hidden nor locked. Each case
// puts the document into its state, opens the menu from the gear and compares all ten entries in
// order.
TEST_CASE("layer row: the context menu's enable table, rule by rule")
{
    DocFixture f;
    Layer a = layerNamed("A");
    Layer b = layerNamed("B");
    Layer hidden = layerNamed("H", false);
    Layer locked = layerNamed("L", true, true);
    // The pointer is kept so that the loop can select this same element again for the cases that
    // need a selection.
    auto full = CADDoc::ElementPtr(square(0, 0));
    f.doc->setLayers({a, b, hidden, locked});
    // The element goes to whichever layer is active, so A has to be made active before it is
    // added. A is then the only layer with something to select.
    f.doc->setActiveLayer(a.uuid);
    f.doc->addElementToActiveLayer(full);
    f.doc->clearSelection();

    struct Case
    {
        // layers becomes the document's list, while layer is the one whose row opens the menu.
        const char* what;
        std::vector<Layer> layers;
        Layer layer;
        bool selection;
        QStringList entries;
    };
    const std::vector<Layer> four{a, b, hidden, locked};
    // Taking the first case through the rules: A is already active, so Activate is off; it holds
    // the element, so Select all is on; nothing is selected, so Move selection is off; it is
    // first, so Move Up is off. B is a second usable layer, so Hide, Lock and Delete stay on.
    const Case cases[] = {
        {"active, first, holding an element, nothing selected",
         four,
         a,
         false,
         {"-Activate", "Select all on layer", "-Move selection to layer", "Rename", "Hide", "Lock", "Delete",
          "-Move Up", "Move Down", "New Layer"}},
        {"empty layer in the middle, with a selection",
         four,
         b,
         true,
         {"Activate", "-Select all on layer", "Move selection to layer", "Rename", "Hide", "Lock", "Delete",
          "Move Up", "Move Down", "New Layer"}},
        {"hidden layer",
         four,
         hidden,
         false,
         {"-Activate", "-Select all on layer", "-Move selection to layer", "Rename", "Show", "Lock",
          "-Delete", "Move Up", "Move Down", "New Layer"}},
        {"locked layer, last",
         four,
         locked,
         false,
         {"-Activate", "-Select all on layer", "-Move selection to layer", "Rename", "Hide", "Unlock",
          "-Delete", "Move Up", "-Move Down", "New Layer"}},
        // Two usable layers: hiding one leaves the other.
        {"active with one other usable layer",
         {a, b},
         a,
         false,
         {"-Activate", "Select all on layer", "-Move selection to layer", "Rename", "Hide", "Lock", "Delete",
          "-Move Up", "Move Down", "New Layer"}},
        // One usable layer: it cannot be hidden, locked or (being active) deleted.
        {"the only usable layer",
         {a, hidden, locked},
         a,
         false,
         {"-Activate", "Select all on layer", "-Move selection to layer", "Rename", "-Hide", "-Lock",
          "-Delete", "-Move Up", "Move Down", "New Layer"}},
        // A hidden or locked layer can always be shown or unlocked.
        {"hidden beside the only usable layer",
         {a, hidden},
         hidden,
         false,
         {"-Activate", "-Select all on layer", "-Move selection to layer", "Rename", "Show", "Lock",
          "-Delete", "Move Up", "-Move Down", "New Layer"}},
        {"a single layer",
         {a},
         a,
         true,
         {"-Activate", "Select all on layer", "Move selection to layer", "Rename", "-Hide", "-Lock",
          "-Delete", "-Move Up", "-Move Down", "New Layer"}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        f.doc->setLayers(c.layers);
        // A is in every case's list, so it can be the active layer throughout, and the rows for
        // the other layers are inactive ones.
        f.doc->setActiveLayer(a.uuid);
        // The document is shared by all cases, so the selection is set or cleared each time;
        // otherwise one case's selection would carry over into the next.
        if (c.selection)
            f.doc->selectElements({full});
        else
            f.doc->clearSelection();
        // Rename is enabled in all the cases, so it can be picked every time. The answer has to be
        // in place before the click that opens the menu.
        MenuAnswer answer("Rename");
        LayerWidget row(nullptr, c.layer, c.layer.uuid == a.uuid, 0, 0, f.doc.get());
        QStringList seen;
        watchRow(row, seen);
        row.gearButton()->click();
        CHECK(answer.entries == c.entries);
        CHECK(seen == QStringList{"selectLayer " + c.layer.name, "renameLayer " + c.layer.name});
    }
}

// MenuAnswer picks only enabled entries, so the document is arranged to enable all ten for B. It
// lies between A and C, is not active, and holds an element, while an element of A is selected. A
// and C stay usable, so B can also be hidden, locked or deleted.
TEST_CASE("layer row: each menu entry emits its own signal; a dismissed menu emits nothing")
{
    DocFixture f;
    Layer a = layerNamed("A");
    Layer b = layerNamed("B");
    Layer c = layerNamed("C");
    f.doc->setLayers({a, b, c});
    const auto onA = square(0, 0);
    // Each element lands on the layer active at that moment, so the order of these calls decides
    // what A and B hold. C is made active last, which leaves B free to be activated.
    f.doc->setActiveLayer(a.uuid);
    f.doc->addElementToActiveLayer(onA);
    f.doc->setActiveLayer(b.uuid);
    f.doc->addElementToActiveLayer(square(20, 0));
    f.doc->setActiveLayer(c.uuid);
    f.doc->selectElements({onA});

    struct Case
    {
        const char* entry;
        const char* signal;
    };
    // Hide and Lock come out as toggleVisible and toggleLock, the same signals that double-clicks
    // on the eye and the lock emit.
    const Case cases[] = {{"Activate", "activateLayer"},
                          {"Select all on layer", "selectAllOnLayer"},
                          {"Move selection to layer", "moveSelectedToLayer"},
                          {"Rename", "renameLayer"},
                          {"Hide", "toggleVisible"},
                          {"Lock", "toggleLock"},
                          {"Delete", "deleteLayer"},
                          {"Move Up", "moveUp"},
                          {"Move Down", "moveDown"},
                          {"New Layer", "newLayer"}};
    for (const Case& k : cases) {
        CAPTURE(k.entry);
        MenuAnswer answer(k.entry);
        // A new row and a new list for each entry keep one entry's signals out of the next
        // comparison.
        LayerWidget row(nullptr, b, false, 3, 1, f.doc.get());
        QStringList seen;
        watchRow(row, seen);
        // The platform's context-menu gesture on the row.
        emit row.customContextMenuRequested(QPoint(1, 1));
        CHECK(seen == QStringList{"selectLayer B", QString(k.signal) + " B"});
    }
    // With no entry named, MenuAnswer returns no action, which stands for the user closing the
    // menu.
    MenuAnswer dismissed;
    LayerWidget row(nullptr, b, false, 3, 1, f.doc.get());
    QStringList seen;
    watchRow(row, seen);
    row.showContextMenu();
    // Ten recorded entries show that the menu was really built and run, so the empty signal list
    // comes from the dismissal and not from a menu that never opened.
    CHECK(dismissed.entries.size() == 10);
    CHECK(seen.isEmpty());
}
