// The layers panel on a document of five layers: rows in step with the document (undo and redo
// included), the operations of the rows' signals as undo entries, moves without one, a drag
// reorder as exactly one "Set Layers", and the name and colour prompts answered by code.

#include "layerui/ColorArea.h"
#include "layerui/LayerList.h"
#include "layerui/LayerWidget.h"

#include "../dialogs/dialogsfixture.h"
#include "layeruifixture.h"

#include "actions/LayerActions.h"

#include <doctest/doctest.h>

#include <QPushButton>
#include <QSignalBlocker>
#include <QTest>

#include <functional>
#include <utility>

using namespace dialogtests;
using namespace doctests;
using namespace layeruitests;

namespace {

// Layers A (active, one square), B (one square), C, D hidden and E locked, in a bound panel.
struct FiveLayers : DocFixture
{
    FiveLayers()
    {
        doc->setLayers({a, b, c, d, e});
        doc->setActiveLayer(b.uuid);
        doc->addElementToActiveLayer(onB);
        doc->setActiveLayer(a.uuid);
        doc->addElementToActiveLayer(onA);
        doc->clearSelection();
        doc->clearUndo();
        list.setDocument(doc.get());
    }
    QStringList names() const
    {
        QStringList out;
        for (const Layer& l : doc->layers())
            out << l.name;
        return out;
    }
    // The layer names the rows show, in row order.
    QStringList rowNames() const
    {
        QStringList out;
        for (int i = 0; i < list.count(); ++i)
            out << (list.rowWidget(i) ? list.rowWidget(i)->layer().name : QString("?"));
        return out;
    }
    Layer now(const Layer& l) const { return doc->layer(l.uuid); }
    QStringList undoNames() const
    {
        QStringList out;
        for (const auto& entry : doc->undoStack().undoList())
            out << entry->name;
        return out;
    }
    LayerWidget* row(int i) const { return list.rowWidget(i); }
    // Picks ENTRY from the context menu of row I, opened by its gear.
    void menu(int i, const QString& entry)
    {
        MenuAnswer answer(entry);
        REQUIRE(row(i));
        row(i)->gearButton()->click();
    }

    Layer a = layerNamed("A");
    Layer b = layerNamed("B");
    Layer c = layerNamed("C");
    Layer d = layerNamed("D", false);
    Layer e = layerNamed("E", true, true);
    CADDoc::ElementPtr onA = square(0, 0);
    CADDoc::ElementPtr onB = square(20, 0);
    LayerList list;
};

// LIST's colour picker answered by code: the colour given, or cancelled when none.
struct PickedColor
{
    PickedColor(LayerList& list, int rgb, bool accept = true) : list(list)
    {
        list.setColorPicker([this, rgb, accept](QWidget* parent, int& out) {
            ++asked;
            parents << parent;
            if (accept)
                out = rgb;
            return accept;
        });
    }
    ~PickedColor() { list.setColorPicker({}); }
    PickedColor(const PickedColor&) = delete;
    PickedColor& operator=(const PickedColor&) = delete;

    int asked = 0;
    QList<QWidget*> parents;
    LayerList& list;
};

// Qt's debug messages of the scope, one line each.
struct DebugLines
{
    DebugLines()
    {
        current() = &lines;
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtDebugMsg && current())
                *current() << text;
        });
    }
    ~DebugLines()
    {
        qInstallMessageHandler(previous);
        current() = nullptr;
    }
    static QStringList*& current()
    {
        static QStringList* lines = nullptr;
        return lines;
    }
    QStringList lines;
    QtMessageHandler previous;
};

} // namespace

TEST_CASE("layers panel: one row per layer in document order, with the view's drag settings")
{
    FiveLayers f;
    CHECK(f.list.dragEnabled());
    CHECK(f.list.acceptDrops());
    CHECK(f.list.showDropIndicator());
    CHECK(f.list.dragDropMode() == QAbstractItemView::InternalMove);
    CHECK(f.list.selectionMode() == QAbstractItemView::SingleSelection);
    CHECK(f.list.document() == f.doc.get());
    REQUIRE(f.list.count() == 5);
    const Layer layers[] = {f.a, f.b, f.c, f.d, f.e};
    for (int i = 0; i < 5; ++i) {
        CAPTURE(i);
        LayerWidget* row = f.row(i);
        REQUIRE(row);
        CHECK(row->rowIndex == i);
        CHECK(row->layer() == f.doc->layers()[std::size_t(i)]);
        CHECK(f.list.item(i)->data(Qt::UserRole).toString() == layers[i].uuid);
        CHECK(f.list.item(i)->sizeHint() == row->minimumSizeHint());
    }
    CHECK((f.row(0)->nameLabel()->text() == "A" && f.row(0)->nameLabel()->font().bold()));
    CHECK((f.row(3)->nameLabel()->text() == "D" && f.row(3)->nameLabel()->font().strikeOut()));
    CHECK(f.list.currentRow() == -1);
    Layer none;
    CHECK_FALSE(f.list.selectedLayer(none));

    // Unbinding empties the list; an unbound list ignores the document.
    f.list.setDocument(nullptr);
    CHECK(f.list.count() == 0);
    f.list.onDocChanged();
    f.doc->setLayers({f.a});
    CHECK(f.list.count() == 0);
}

TEST_CASE("layers panel: changes made elsewhere show at once, and nothing else rebuilds the rows")
{
    FiveLayers f;
    LayerWidget* first = f.row(0);
    // A document change that leaves the layers alone keeps the rows.
    f.doc->markNeedsSave();
    CHECK(f.row(0) == first);

    struct Case
    {
        const char* what;
        std::function<UndoActionPtr(CADDoc*, const QString&)> make;
    };
    const Case cases[] = {
        {"rename", [](CADDoc* d, const QString& id) { return LayerActions::SetLayerName(d, id, "Renamed"); }},
        {"colour", [](CADDoc* d, const QString& id) { return LayerActions::SetLayerColor(d, id, 1, 2, 3); }},
        {"visibility", [](CADDoc* d, const QString& id) { return LayerActions::ShowLayer(d, id, false); }},
        {"lock", [](CADDoc* d, const QString& id) { return LayerActions::LockLayer(d, id, true); }},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        const Layer before = f.now(f.c);
        f.doc->pushUndo(c.make(f.doc.get(), f.c.uuid));
        REQUIRE(f.now(f.c) != before);
        CHECK(f.row(2)->layer() == f.now(f.c));
        f.doc->undo();
        CHECK(f.now(f.c) == before);
        CHECK(f.row(2)->layer() == before);
        f.doc->redo();
        CHECK(f.row(2)->layer() == f.now(f.c));
    }
    CHECK((f.row(2)->nameLabel()->text() == "Renamed" && f.row(2)->nameLabel()->font().strikeOut()));
    CHECK(f.row(2)->lockLabel()->text() == QString(QChar(0xF023)));
    CHECK(f.row(2)->swatch()->color() == QColor(1, 2, 3));

    // The active layer moves: the bold name follows, back and forth.
    f.doc->pushUndo(LayerActions::SetActivelayer(f.doc.get(), f.b.uuid));
    CHECK((f.row(1)->nameLabel()->text() == "B" && f.row(1)->nameLabel()->font().bold()));
    CHECK((f.row(0)->nameLabel()->text() == "A" && !f.row(0)->nameLabel()->font().bold()));
    f.doc->undo();
    CHECK((f.row(0)->nameLabel()->text() == "A" && f.row(0)->nameLabel()->font().bold()));
    CHECK((f.row(1)->nameLabel()->text() == "B" && !f.row(1)->nameLabel()->font().bold()));
    f.doc->redo();
    CHECK((f.row(1)->nameLabel()->text() == "B" && f.row(1)->nameLabel()->font().bold()));
}

TEST_CASE("layers panel: eye and lock double-clicks act on the layer as it is now, never the active one")
{
    FiveLayers f;
    // The active layer: refused, nothing recorded.
    QTest::mouseDClick(f.row(0)->eyeLabel(), Qt::LeftButton);
    QTest::mouseDClick(f.row(0)->lockLabel(), Qt::LeftButton);
    CHECK(f.now(f.a).visible);
    CHECK_FALSE(f.now(f.a).locked);
    CHECK(f.undoNames().isEmpty());

    QTest::mouseDClick(f.row(2)->eyeLabel(), Qt::LeftButton);
    CHECK_FALSE(f.now(f.c).visible);
    CHECK(f.row(2)->eyeLabel()->text() == QString(QChar(0xF070)));
    QTest::mouseDClick(f.row(3)->eyeLabel(), Qt::LeftButton);
    CHECK(f.now(f.d).visible);
    QTest::mouseDClick(f.row(4)->lockLabel(), Qt::LeftButton);
    CHECK_FALSE(f.now(f.e).locked);
    CHECK(f.undoNames() == QStringList{"Show Layer", "Show Layer", "Lock Layer"});

    // Undone from the window: the row shows C visible again, and its eye hides it again.
    f.doc->undo();
    f.doc->undo();
    f.doc->undo();
    CHECK(f.now(f.c).visible);
    QTest::mouseDClick(f.row(2)->eyeLabel(), Qt::LeftButton);
    CHECK_FALSE(f.now(f.c).visible);

    // The slots of the selected layer refuse the active layer too.
    f.list.setCurrentRow(0);
    const int depth = f.undoNames().size();
    QMetaObject::invokeMethod(&f.list, "toggleVisible");
    QMetaObject::invokeMethod(&f.list, "toggleLock");
    CHECK(f.undoNames().size() == depth);
    CHECK(f.now(f.a).visible);
    f.list.setCurrentRow(1);
    QMetaObject::invokeMethod(&f.list, "toggleLock");
    CHECK(f.now(f.b).locked);
    QMetaObject::invokeMethod(&f.list, "toggleVisible");
    CHECK_FALSE(f.now(f.b).visible);
}

TEST_CASE("layers panel: Move Up and Move Down reorder without an undo entry and keep the moved row current")
{
    FiveLayers f;
    f.menu(2, "Move Up");
    CHECK(f.names() == QStringList{"A", "C", "B", "D", "E"});
    CHECK(f.rowNames() == f.names());
    CHECK(f.list.currentRow() == 1);
    f.menu(1, "Move Down");
    f.menu(2, "Move Down");
    CHECK(f.names() == QStringList{"A", "B", "D", "C", "E"});
    CHECK(f.list.currentRow() == 3);
    CHECK(f.undoNames().isEmpty());

    // The ends: the entries are disabled, and the signals alone do nothing either.
    f.menu(0, "Move Up");
    f.menu(4, "Move Down");
    emit f.row(0)->moveUp(f.a.uuid);
    emit f.row(4)->moveDown(f.e.uuid);
    emit f.row(4)->moveDown(QStringLiteral("no such layer"));
    CHECK(f.names() == QStringList{"A", "B", "D", "C", "E"});
    CHECK(f.list.currentRow() == 4);
}

TEST_CASE("layers panel: a drag reorder records one Set Layers, keeps the rows, and undoes to the old order")
{
    FiveLayers f;
    DebugLines debug;
    f.list.setCurrentRow(4);
    QList<LayerWidget*> before;
    for (int i = 0; i < f.list.count(); ++i)
        before << f.row(i);
    // What an internal drag does to the list: the item moves, its row widget with it.
    REQUIRE(f.list.model()->moveRow(QModelIndex(), 4, QModelIndex(), 1));
    CHECK(debug.lines == QStringList{"Rows moved from 4 to 4 to destination row 1"});
    CHECK(f.names() == QStringList{"A", "E", "B", "C", "D"});
    CHECK(f.undoNames() == QStringList{"Set Layers"});
    // Not rebuilt: the same row widgets, in the new order.
    CHECK(f.row(0) == before[0]);
    CHECK(f.row(1) == before[4]);
    CHECK(f.row(4) == before[3]);
    CHECK(f.rowNames() == f.names());

    f.doc->undo();
    CHECK(f.names() == QStringList{"A", "B", "C", "D", "E"});
    CHECK(f.rowNames() == f.names());
    f.doc->redo();
    CHECK(f.rowNames() == QStringList{"A", "E", "B", "C", "D"});
    CHECK(f.undoNames() == QStringList{"Set Layers"});
}

TEST_CASE("layers panel: a drag the document cannot follow is put back by a rebuild, nothing recorded")
{
    FiveLayers f;
    // A layer that went without the document telling the panel.
    const QSignalBlocker quiet(f.doc.get());
    f.doc->setLayers({f.a, f.b, f.c, f.d});
    REQUIRE(f.list.model()->moveRow(QModelIndex(), 0, QModelIndex(), 3));
    CHECK(f.rowNames() == f.names());
    // A row whose layer the document no longer has, in a list of the right length.
    Layer stranger = layerNamed("X");
    f.doc->setLayers({f.a, f.b, f.c, stranger});
    REQUIRE(f.list.model()->moveRow(QModelIndex(), 0, QModelIndex(), 2));
    CHECK(f.rowNames() == QStringList{"A", "B", "C", "X"});
    CHECK(f.undoNames().isEmpty());
}

TEST_CASE("layers panel: delete asks nothing and keeps the current row number")
{
    FiveLayers f;
    TextAnswers noPrompt(QString{});
    f.menu(1, "Delete");
    CHECK(f.names() == QStringList{"A", "C", "D", "E"});
    CHECK(f.doc->elementsOnLayer(f.b.uuid).isEmpty());
    CHECK(f.list.currentRow() == 1);
    CHECK(f.row(1)->layer().uuid == f.c.uuid);
    CHECK(noPrompt.asked.isEmpty());
    CHECK(f.undoNames() == QStringList{"Delete Layer"});

    // The last row: nothing is current afterwards.
    f.list.setCurrentRow(3);
    QMetaObject::invokeMethod(&f.list, "deleteSelected");
    CHECK(f.names() == QStringList{"A", "C", "D"});
    CHECK(f.list.currentRow() == -1);

    f.doc->undo();
    f.doc->undo();
    CHECK(f.names() == QStringList{"A", "B", "C", "D", "E"});
    CHECK(f.rowNames() == f.names());
    CHECK(f.doc->elementsOnLayer(f.b.uuid).size() == 1);

    // The last layer stays: nothing recorded, the rows rebuilt all the same.
    f.doc->setLayers({f.a});
    f.doc->clearUndo();
    LayerWidget* only = f.row(0);
    f.list.setCurrentRow(0);
    emit only->deleteLayer(f.a.uuid);
    CHECK(f.names() == QStringList{"A"});
    CHECK(f.undoNames().isEmpty());
    CHECK(f.row(0) != only);
}

TEST_CASE("layers panel: rename asks with the current name; an empty or cancelled answer changes nothing")
{
    FiveLayers f;
    for (const QString& answer : {QString(), QString("")}) {
        TextAnswers texts(answer);
        LayerWidget* before = f.row(2);
        f.menu(2, "Rename");
        CHECK(texts.asked == QStringList{"Enter new layer name|C"});
        CHECK(f.now(f.c).name == "C");
        CHECK(f.undoNames().isEmpty());
        // Nothing at all: not even a rebuild.
        CHECK(f.row(2) == before);
    }
    TextAnswers texts("<b>Cut</b>");
    f.menu(2, "Rename");
    CHECK(f.now(f.c).name == "<b>Cut</b>");
    CHECK(f.undoNames() == QStringList{"Set Layer Name"});
    CHECK(f.row(2)->nameLabel()->text() == "<b>Cut</b>");
}

TEST_CASE(
    "layers panel: a picked colour is pushed as Set Layer Color from 0xRRGGBB; undo shows in the swatch")
{
    FiveLayers f;
    {
        PickedColor cancelled(f.list, 0, false);
        QTest::mouseClick(f.row(2)->swatch(), Qt::LeftButton);
        CHECK(cancelled.asked == 1);
        CHECK(cancelled.parents == QList<QWidget*>{&f.list});
    }
    {
        // Without a picker, nothing is asked and nothing changes.
        QTest::mouseClick(f.row(2)->swatch(), Qt::LeftButton);
    }
    CHECK(f.undoNames().isEmpty());
    const Layer before = f.now(f.c);

    PickedColor picked(f.list, 0x12AB34);
    QTest::mouseClick(f.row(2)->swatch(), Qt::LeftButton);
    CHECK(f.list.currentRow() == 2);
    CHECK(f.undoNames() == QStringList{"Set Layer Color"});
    CHECK(f.now(f.c).red == 0x12);
    CHECK(f.now(f.c).green == 0xAB);
    CHECK(f.now(f.c).blue == 0x34);
    CHECK(f.row(2)->swatch()->color() == QColor(0x12, 0xAB, 0x34));

    f.doc->undo();
    CHECK(f.row(2)->swatch()->color() == QColor(before.red, before.green, before.blue));
}

TEST_CASE("layers panel: New Layer asks for a name and adds its row at the bottom")
{
    FiveLayers f;
    f.list.setCurrentRow(1);
    {
        TextAnswers cancelled(QString{});
        f.menu(3, "New Layer");
        CHECK(cancelled.asked == QStringList{"Enter new layer name|"});
        CHECK(f.list.count() == 5);
    }
    TextAnswers texts("Engrave");
    f.menu(3, "New Layer");
    CHECK(f.names() == QStringList{"A", "B", "C", "D", "E", "Engrave"});
    CHECK(f.rowNames() == f.names());
    // The menu's row was made current by its gear.
    CHECK(f.list.currentRow() == 3);
    CHECK(f.undoNames() == QStringList{"Create Layer"});
    f.doc->undo();
    CHECK(f.list.count() == 5);
}

TEST_CASE("layers panel: activate, move the selection onto a layer and select all on a layer")
{
    FiveLayers f;
    // A double-click on the name of a visible layer: its first click selects, then it activates.
    QTest::mouseClick(f.row(2)->nameLabel(), Qt::LeftButton);
    QTest::mouseDClick(f.row(2)->nameLabel(), Qt::LeftButton);
    CHECK(f.doc->activeLayerId() == f.c.uuid);
    CHECK(f.list.currentRow() == 2);
    CHECK((f.row(2)->nameLabel()->text() == "C" && f.row(2)->nameLabel()->font().bold()));
    // Already active: no second entry.
    QTest::mouseClick(f.row(2)->nameLabel(), Qt::LeftButton);
    QTest::mouseDClick(f.row(2)->nameLabel(), Qt::LeftButton);
    CHECK(f.undoNames() == QStringList{"Set Active Layer"});

    f.doc->selectElements({f.onA});
    f.menu(2, "Move selection to layer");
    CHECK(f.doc->elementsOnLayer(f.c.uuid) == CADDoc::ElementList{f.onA});
    CHECK(f.undoNames().last() == "Move Selected to Layer");

    f.doc->clearSelection();
    const int depth = f.undoNames().size();
    LayerWidget* before = f.row(1);
    f.menu(1, "Select all on layer");
    CHECK(f.doc->selectedElements() == CADDoc::ElementList{f.onB});
    CHECK(f.undoNames().size() == depth);
    CHECK(f.row(1) == before);
}

TEST_CASE("layers panel: the rows go when the document does")
{
    AppFolder folder;
    auto doc = std::make_unique<CADDoc>(folder.app());
    doc->setLayers({layerNamed("A"), layerNamed("B")});
    LayerList list;
    list.setDocument(doc.get());
    CHECK(list.count() == 2);
    doc.reset();
    CHECK(list.count() == 0);
    CHECK(list.document() == nullptr);
    list.onDocChanged();
    list.rebuild();
    CHECK(list.count() == 0);
}
