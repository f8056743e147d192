/*
 * Drives the relief document model through its component list, composite, mesh output and undo
 * entries, and compares what it reports with exact expected records. Fixture joins a document to a
 * recording owner with a real undo stack: stamps log their merges, signal handlers log events, and
 * the owner counts marks and composite changes. Many cases reset these logs through abc(), make
 * one call, then read names, rows and merge order back. The logs accumulate, so the order of
 * clearing and checking matters.
 */
#include "relief/qvArtDoc.h"

#include "undo/UndoStack.h"

#include "relief_fixtures.h"

#include <doctest/doctest.h>

#include <QCoreApplication>
#include <QMetaType>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using art::kEmptyCell;

namespace {

// Writes fixed cells into the composite and notes each time it is combined, so that tests see the
// combine order and exact composite values.
class StampComponent : public art::Component
{
public:
    StampComponent(const std::string& name, std::vector<std::string>* order,
                   std::map<std::pair<int, int>, float> cells = {})
        : m_order(order), m_cells(std::move(cells))
    {
        setName(name);
    }
    // Overwrites its cells whatever mode the stamp carries and reports success, so the heights
    // come straight from the cell map. Where two stamps share a cell, the one merged later wins.
    bool doMerge(std::shared_ptr<art::relief> composite, double) override
    {
        if (m_order)
            m_order->push_back(name());
        for (const auto& [cell, v] : m_cells)
            composite->Setf(cell.first, cell.second, v);
        return true;
    }

private:
    // Not owned, and null turns the logging off. Fixture passes the address of its combined
    // vector, which must still exist whenever a merge runs.
    std::vector<std::string>* m_order;
    std::map<std::pair<int, int>, float> m_cells;
};

// The design document's part, as the model sees it: a real undo stack whose undo and redo rebuild
// the model when it asks for it.
class RecordingOwner : public ArtDocOwner
{
public:
    RecordingOwner() : stack(nullptr) {}
    // Pushing also runs the entry: a removal or reorder entry leaves the list alone until it
    // arrives here.
    void pushUndo(UndoActionPtr entry) override { stack.push(entry); }
    void markNeedsSave() override { ++marks; }
    void onCompositeModelChanged() override { ++compositeChanges; }
    bool undo() { return after(stack.undo()); }
    bool redo() { return after(stack.redo()); }

    UndoStack stack;
    // Must be set before undo() or redo(), because after() dereferences it unchecked. Fixture
    // assigns it once the document exists.
    std::shared_ptr<qvArtDoc> doc;
    int marks = 0;
    int compositeChanges = 0;

private:
    // Runs whether or not the stack had anything to undo, and hands back the stack's own result.
    // The needsRebuild() test matters because a rebuild of an up-to-date model still sends another
    // mesh, which would upset the render counts.
    bool after(bool ok)
    {
        if (doc->needsRebuild())
            doc->rebuildCompositeModel();
        return ok;
    }
};

struct Fixture
{
    // Declared before doc because create() is given its address, so it has to be constructed by
    // then.
    RecordingOwner owner;
    std::shared_ptr<qvArtDoc> doc;
    std::vector<std::string> combined;
    std::vector<std::string> events;
    std::vector<tri_vec_ptr> meshes;
    // Given to each stamp at creation, so a test that needs another mode must set it before
    // calling abc() or stamp().
    std::int32_t mode = 0;

    Fixture()
    {
        // create() returns a raw pointer that the shared_ptr takes over. Shared ownership is a
        // precondition of reorderComponent(), which throws std::bad_weak_ptr without it.
        doc.reset(qvArtDoc::create(nullptr, &owner));
        owner.doc = doc;
        // A small grid keeps each rebuild cheap.
        REQUIRE(doc->reliefDoc()->setGrid(art::GridFrame{1.0, 1.0, 0.0, 0.0, 40, 30}));
        // Connected after the grid is set, so signals from that step do not reach the log. The
        // inner lambda copies the label but keeps a pointer to this fixture, which therefore must
        // not be moved.
        auto log = [this](const std::string& s) { return [this, s]() { events.push_back(s); }; };
        QObject::connect(doc.get(), &qvArtDoc::compositeModelChanged, log("composite"));
        QObject::connect(doc.get(), &qvArtDoc::componentsChanged, log("components"));
        QObject::connect(doc.get(), &qvArtDoc::selectionChanged, log("selection"));
        // Keeping the pointer holds each mesh alive, so two rebuilds can be compared by address
        // without the second reusing freed memory of the first.
        QObject::connect(doc.get(), &qvArtDoc::renderDataComplete, [this](tri_vec_ptr mesh) {
            meshes.push_back(mesh);
            events.push_back("render");
        });
        QObject::connect(doc.get(), &qvArtDoc::calculationProgress, [this](int done, int total) {
            events.push_back("progress " + std::to_string(done) + "/" + std::to_string(total));
        });
        QObject::connect(doc.get(), &qvArtDoc::selectionStateChanged, [this](const QString& id, bool on) {
            events.push_back(id.toStdString() + (on ? " on" : " off"));
        });
    }

    std::shared_ptr<StampComponent> stamp(const std::string& name,
                                          std::map<std::pair<int, int>, float> cells = {})
    {
        auto c = std::make_shared<StampComponent>(name, &combined, std::move(cells));
        c->setMode(mode);
        return c;
    }

    // Names in list order.
    std::string names() const
    {
        // Joined without separators: [A, B, C] reads "ABC", and replacing B by B2 gives "AB2C".
        std::string out;
        for (const auto& c : doc->components()->items)
            out += c->name();
        return out;
    }
    // Reads the text of the list model's rows instead of the components, so checking it beside
    // names() shows that the visible rows follow the stored list.
    std::string rows() const
    {
        std::string out;
        for (int i = 0; i < doc->components()->rowCount(); ++i)
            out += doc->components()->item(i)->text().toStdString();
        return out;
    }
    // Reading empties the log, so each call reports just the merges since the previous one.
    // Calling it twice in a row gives an empty string the second time.
    std::string combinedOrder()
    {
        std::string out;
        for (const auto& s : combined)
            out += s;
        combined.clear();
        return out;
    }
    // [A, B, C] without side effects left in the records.
    void abc()
    {
        // Added without rebuilding, so the three components are merged together by the single
        // rebuild below.
        for (const char* n : {"A", "B", "C"})
            doc->addComponent(stamp(n), false);
        // Leaves nothing dirty, so a later needsRebuild() answers for the test's own change and
        // not for this setup.
        doc->rebuildCompositeModel();
        combined.clear();
        events.clear();
        meshes.clear();
        owner.marks = 0;
        owner.compositeChanges = 0;
    }
    int count(const std::string& s) const
    {
        return static_cast<int>(std::count(events.begin(), events.end(), s));
    }
};

} // namespace

TEST_CASE("a rebuild without components sends an empty mesh and no progress")
{
    Fixture f;
    f.doc->rebuildCompositeModel();
    CHECK(f.events == std::vector<std::string>{"render"});
    REQUIRE(f.meshes.size() == 1);
    // The receiver gets a real, empty mesh, not a null pointer, so handlers can use it without a
    // separate case.
    REQUIRE(f.meshes[0].get());
    CHECK(f.meshes[0]->empty());
    CHECK(f.owner.compositeChanges == 1); // through the cleared composite
}

TEST_CASE("a rebuild with components brackets its progress and hands over a new mesh")
{
    Fixture f;
    // A 2 x 2 bump: a lone raised cell has no proper triangle with all corners up.
    f.doc->addComponent(f.stamp("A", {{{3, 3}, 2.0f}, {{4, 3}, 2.0f}, {{3, 4}, 2.0f}, {{4, 4}, 2.0f}}),
                        false);
    // Drops the "components" event of the addition, so that the first entry checked below comes
    // from the rebuild.
    f.events.clear();
    f.doc->rebuildCompositeModel();
    REQUIRE(f.events.size() >= 3);
    CHECK(f.events.front() == "progress 0/1000");
    CHECK(f.events.back() == "progress 1000/1000");
    CHECK(f.events[f.events.size() - 2] == "render");
    CHECK(f.owner.compositeChanges == 1);
    REQUIRE(f.meshes.size() == 1);
    CHECK_FALSE(f.meshes[0]->empty());
    // The fixture's grid has cell size 1 and origin 0, so document coordinates equal cell indices
    // here. The point at x = -50 lies left of the grid and reads as empty.
    CHECK(f.doc->sampleAt(3.0, 3.0) == 2.0);
    CHECK(f.doc->sampleAt(-50.0, 3.0) == kEmptyCell);

    // Nothing dirty: no recombination, but a fresh mesh all the same.
    f.doc->rebuildCompositeModel();
    CHECK(f.owner.compositeChanges == 1);
    REQUIRE(f.meshes.size() == 2);
    // The extra parentheses make doctest see a plain bool, so it need not print the pointers.
    CHECK((f.meshes[1] != f.meshes[0]));
}

TEST_CASE("the mesh type crosses a queued connection")
{
    Fixture f;
    QObject receiver;
    int received = 0;
    QObject::connect(
        f.doc.get(), &qvArtDoc::renderDataComplete, &receiver, [&](tri_vec_ptr) { ++received; },
        Qt::QueuedConnection);
    // Qt must know the argument type by name to copy it into a queued event; without the
    // registration the slot below would not be called.
    CHECK(QMetaType::type("tri_vec_ptr") != QMetaType::UnknownType);
    f.doc->rebuildCompositeModel();
    // A queued slot runs from the event loop, so nothing has arrived until processEvents()
    // delivers it.
    CHECK(received == 0);
    QCoreApplication::processEvents();
    CHECK(received == 1);
}

TEST_CASE("adding and removing: mark, signal, and rebuild only when asked")
{
    Fixture f;
    // Kept to show by pointer that adding without a rebuild leaves the same composite object in
    // place.
    const auto before = f.doc->reliefDoc()->composite();
    auto a = f.stamp("A", {{{1, 1}, 4.0f}});
    f.doc->addComponent(a, false);
    CHECK(f.owner.marks == 1);
    CHECK(f.events == std::vector<std::string>{"components"});
    CHECK((f.doc->reliefDoc()->composite() == before));
    CHECK(f.doc->needsRebuild());
    CHECK(f.rows() == "A");

    f.doc->addComponent(f.stamp("B"), true);
    // Asking for a rebuild with B also merges A, whose own addition had left the model dirty. A's
    // height of 4 becomes readable at this point and not earlier.
    CHECK(f.combinedOrder() == "AB");
    CHECK_FALSE(f.doc->needsRebuild());
    CHECK(f.doc->sampleAt(1, 1) == 4.0);

    f.events.clear();
    f.owner.marks = 0;
    // An unknown id ends the call early even though a rebuild is requested: no signal and no mark.
    f.doc->removeComponent(QStringLiteral("no such id"), true);
    CHECK(f.events.empty());
    CHECK(f.owner.marks == 0);

    f.doc->removeComponent(QString::fromStdString(a->id()), true);
    CHECK(f.names() == "B");
    CHECK(f.rows() == "B");
    CHECK(f.owner.marks == 1);
    CHECK(f.combinedOrder() == "B");

    // By pointer: the epilogue runs even for a component that is not there.
    f.owner.marks = 0;
    f.doc->removeComponent(a, false);
    CHECK(f.owner.marks == 1);
    CHECK(f.names() == "B");
}

TEST_CASE("component lookups")
{
    Fixture f;
    f.abc();
    // The valid indices run from 0 to componentCount() - 1; just outside on either side the result
    // is null, not an exception.
    CHECK_FALSE(f.doc->component(-1).get());
    CHECK_FALSE(f.doc->component(f.doc->componentCount()).get());
    CHECK(f.doc->component(1)->name() == "B");
    const auto b = f.doc->component(1);
    CHECK((f.doc->findComponent(QString::fromStdString(b->id())) == b));
    CHECK_FALSE(f.doc->findComponent(QStringLiteral("UUID-COMP-none")).get());
    // Each row carries its component's id under this role, which ties the row to the component
    // independently of the displayed name.
    CHECK(f.doc->components()->item(1)->data(kSyncedDataRole).toString().toStdString() == b->id());
}

TEST_CASE("updateComponent replaces by id, recombines, and leaves the design unmarked")
{
    Fixture f;
    f.abc();
    // Has an id of its own that is not in the list, so the update is refused with false and
    // without signals.
    auto stranger = f.stamp("X");
    CHECK_FALSE(f.doc->updateComponent(stranger));
    CHECK(f.events.empty());

    auto edited = f.stamp("B2", {{{2, 2}, 7.0f}});
    // The id decides which entry is replaced. Taking over B's id puts the edited component at
    // index 1 although its name and cells differ.
    edited->setId(f.doc->component(1)->id());
    edited->setVisible(false);
    f.events.clear();
    CHECK(f.doc->updateComponent(edited));
    CHECK((f.doc->component(1) == edited));
    CHECK(f.rows() == "AB2C");
    CHECK(f.doc->components()->item(1)->font().strikeOut());
    // The model does not mark the design here, so a caller that wants it saved has to do that
    // itself.
    CHECK(f.owner.marks == 0);
    CHECK(f.count("components") == 1);
    CHECK(f.count("render") == 1);
}

TEST_CASE("removeComponentAction removes every holder of the id and undo puts them back in place")
{
    Fixture f;
    f.abc();
    auto twin = f.stamp("D");
    // Gives two list entries the same id, first and last, so that undo has to restore separate
    // positions around B and C.
    twin->setId(f.doc->component(0)->id());
    f.doc->addComponent(twin, false);
    f.doc->rebuildCompositeModel();
    f.combined.clear();
    REQUIRE(f.names() == "ABCD");

    // Building the entry records the change without making it; the push below carries it out. The
    // true asks for a recombination along with it.
    UndoActionPtr entry = f.doc->removeComponentAction(QString::fromStdString(twin->id()), true);
    REQUIRE(entry.get());
    CHECK(entry->name == "Remove Component");
    CHECK(f.names() == "ABCD"); // nothing runs while it is built
    f.owner.pushUndo(entry);
    CHECK(f.names() == "BC");
    CHECK(f.rows() == "BC");
    CHECK(f.combinedOrder() == "BC");
    CHECK(f.owner.undo());
    CHECK(f.names() == "ABCD");
    CHECK(f.rows() == "ABCD");
    CHECK(f.combinedOrder() == "ABCD");
    CHECK(f.owner.redo());
    CHECK(f.names() == "BC");

    // An id that matches nothing gives an entry that keeps the list.
    UndoActionPtr idle = f.doc->removeComponentAction(QStringLiteral("nothing"), false);
    REQUIRE(idle.get());
    f.owner.pushUndo(idle);
    CHECK(f.names() == "BC");
}

TEST_CASE("reorderComponent moves in front of the component at the index")
{
    struct Row
    {
        const char* which;
        int index;
        const char* result; // empty: no entry
    };
    // The index counts positions before the move, so in ABC moving A to 2 puts it in front of C
    // and gives BAC, while 3 means the end and gives BCA. B to 1 is its present place, -1 and 4
    // fall outside 0 to 3, and X is not in the list, so those rows yield no entry.
    const Row rows[] = {{"A", 2, "BAC"}, {"A", 3, "BCA"}, {"C", 0, "CAB"}, {"B", 1, ""},
                        {"B", -1, ""},   {"B", 4, ""},    {"X", 0, ""}};
    for (const Row& r : rows) {
        INFO(r.which << " to " << r.index);
        Fixture f;
        f.abc();
        std::shared_ptr<art::Component> c;
        for (const auto& e : f.doc->components()->items)
            if (e->name() == r.which)
                c = e;
        // Reached for "X": a component the list does not hold.
        if (!c)
            c = f.stamp(r.which);
        UndoActionPtr entry = f.doc->reorderComponent(c, r.index);
        if (!*r.result) {
            CHECK_FALSE(entry.get());
            continue;
        }
        REQUIRE(entry.get());
        CHECK(entry->name == "Reorder Component List");
        CHECK(f.names() == "ABC");
        // Pushed without the design's rebuild: the order changes, the composite waits.
        f.owner.stack.push(entry);
        CHECK(f.names() == std::string(r.result));
        CHECK(f.rows() == std::string(r.result));
        CHECK(f.owner.marks == 1);
        CHECK(f.count("render") == 0);
        CHECK(f.doc->needsRebuild());
        // The design's undo rebuilds because the model asks for it.
        CHECK(f.owner.undo());
        CHECK(f.names() == "ABC");
        // The log was empty before the undo, since the push merged nothing. This single merge run
        // therefore belongs to the undo and already uses the restored order.
        CHECK(f.combinedOrder() == "ABC");
    }
}

TEST_CASE("reorderComponent needs a shared owner; entries of a gone document do nothing")
{
    RecordingOwner owner;
    // Held by a raw pointer on purpose: no shared_ptr owns this document, so it cannot hand out
    // shared ownership of itself.
    auto* loose = qvArtDoc::create(nullptr, &owner);
    auto a = std::make_shared<art::Component>("A");
    auto b = std::make_shared<art::Component>("B");
    loose->addComponent(a, false);
    loose->addComponent(b, false);
    CHECK_THROWS_AS(loose->reorderComponent(a, 2), std::bad_weak_ptr);
    UndoActionPtr entry = loose->removeComponentAction(QString::fromStdString(a->id()), false);
    delete loose;
    // The entry outlives the document and must notice that it is gone, reporting false instead of
    // working on freed memory.
    CHECK_FALSE(entry->redo(nullptr));
}

TEST_CASE("a drag in the list reorders through an undo entry, marks the design and recombines")
{
    Fixture f;
    // Rows without icons: dragging serialises every role, and icon images need a GUI application.
    f.mode = 9;
    f.abc();
    ComponentList* list = f.doc->components();
    QModelIndexList picked{list->index(2, 0)};
    // mimeData() passes ownership to the caller, hence the unique_ptr.
    std::unique_ptr<QMimeData> data(list->mimeData(picked));
    REQUIRE(data.get());
    // Row 2 is C, dropped in front of row 0, which gives CAB. No undo entry is pushed by the test:
    // the model sends it to the owner itself.
    CHECK(list->dropMimeData(data.get(), Qt::MoveAction, 0, 0, {}));
    CHECK(f.names() == "CAB");
    CHECK(f.rows() == "CAB");
    CHECK(f.combinedOrder() == "CAB");
    CHECK(f.owner.marks >= 1);
    CHECK(f.count("render") == 1);
    REQUIRE(f.owner.stack.canUndo());
    CHECK(f.owner.stack.undoList().last()->name == "Reorder Component List");

    CHECK(f.owner.undo());
    CHECK(f.names() == "ABC");
    CHECK(f.combinedOrder() == "ABC");

    // A drop where the row already is changes nothing and records nothing.
    std::unique_ptr<QMimeData> again(list->mimeData({list->index(0, 0)}));
    const int entries = f.owner.stack.undoList().size();
    // Row 0 dropped in front of row 1 is where A already stands. The drop still counts as handled,
    // but the undo list keeps its size.
    CHECK(list->dropMimeData(again.get(), Qt::MoveAction, 1, 0, {}));
    CHECK(f.owner.stack.undoList().size() == entries);
}

TEST_CASE("compositeImage: grey by height over the highest cell, empty cells transparent")
{
    Fixture f;
    // A grid without heights: every pixel transparent at the grid's size.
    const QImage blank = f.doc->compositeImage();
    REQUIRE(blank.size() == QSize(40, 30));
    CHECK(blank.format() == QImage::Format_ARGB32);
    CHECK(blank.pixel(0, 0) == qRgba(0, 0, 0, 0));
    CHECK(blank.pixel(39, 29) == qRgba(0, 0, 0, 0));
    // Answered from the size alone, and shared: a copy written to leaves the shared picture blank.
    CHECK_FALSE(f.doc->reliefDoc()->compositeState().made);
    CHECK(isBlankCompositeImage(blank.cacheKey()));
    QImage written = f.doc->compositeImage();
    CHECK(written.cacheKey() == blank.cacheKey());
    // QImage shares its pixels until one copy is written to. This write detaches the copy and
    // changes its cache key, so it no longer passes as the shared blank picture.
    written.setPixel(0, 0, qRgba(1, 2, 3, 4));
    CHECK_FALSE(isBlankCompositeImage(written.cacheKey()));
    CHECK(f.doc->compositeImage().pixel(0, 0) == qRgba(0, 0, 0, 0));

    // A writes no cells, so the composite is combined but still empty, and the picture must look
    // the same as before.
    f.doc->addComponent(f.stamp("A"), true);
    QImage image = f.doc->compositeImage();
    REQUIRE(image.width() == 40);
    REQUIRE(image.height() == 30);
    CHECK(image.format() == QImage::Format_ARGB32);
    CHECK(image.pixel(5, 5) == qRgba(0, 0, 0, 0));
    CHECK(image.pixel(39, 29) == qRgba(0, 0, 0, 0));

    auto cells =
        f.stamp("B", {{{0, 0}, 0.0f}, {{1, 0}, 2.0f}, {{2, 0}, -1.0f}, {{3, 0}, 0.5f}, {{0, 29}, 1.0f}});
    f.doc->addComponent(cells, true);
    image = f.doc->compositeImage();
    // The highest cell is 2, and grey is (1 - height / 2) × 255: height 0 gives white, 2 gives
    // black, and -1 is held at white. Height 1 gives 127.5, cut to 127.
    CHECK(image.pixel(0, 0) == qRgba(255, 255, 255, 255));
    CHECK(image.pixel(1, 0) == qRgba(0, 0, 0, 255));
    CHECK(image.pixel(2, 0) == qRgba(255, 255, 255, 255));
    CHECK(image.pixel(3, 0) == qRgba(191, 191, 191, 255));  // 0.75 × 255 = 191.25
    CHECK(image.pixel(0, 29) == qRgba(127, 127, 127, 255)); // row 0 of the grid is the top row

    // Only negative heights: top falls back to 1.0.
    f.doc->removeComponent(cells, false);
    f.doc->addComponent(f.stamp("C", {{{0, 0}, -3.0f}}), true);
    CHECK(f.doc->compositeImage().pixel(0, 0) == qRgba(255, 255, 255, 255));

    // Without a composite the result is a null image, unlike the blank picture of a grid that has
    // no heights yet.
    f.doc->reliefDoc()->releaseComposite();
    CHECK(f.doc->compositeImage().isNull());
}

TEST_CASE("clear empties the list and the composite but leaves the design unmarked")
{
    Fixture f;
    f.abc();
    f.doc->clear();
    CHECK(f.doc->componentCount() == 0);
    CHECK(f.doc->components()->rowCount() == 0);
    CHECK(f.owner.marks == 0);
    REQUIRE(f.events.size() >= 3);
    // Listeners hear of the composite first and of the list last, so by the final signal both are
    // already empty.
    CHECK(f.events[f.events.size() - 2] == "composite");
    CHECK(f.events.back() == "components");
    CHECK(f.count("render") == 1);
    CHECK(f.doc->resolution() == 0);
}

TEST_CASE("initializeDocument sizes the grid and stores the preset; scheduleRebuild recombines")
{
    Fixture f;
    f.doc->initializeDocument(100.0, 50.0, 1);
    CHECK(f.doc->resolution() == 1);
    CHECK(f.events == std::vector<std::string>{"composite"});
    // A width of 100 at preset 1 gives 2000 columns, that is 20 for each unit of width.
    CHECK(f.doc->reliefDoc()->frame().columns == 2000);
    f.doc->initializeDocument(10.0, 10.0, 0);
    f.doc->addComponent(f.stamp("A"), false);
    f.doc->rebuildCompositeModel();
    f.combined.clear();
    // Merges although the rebuild above left nothing dirty, and does so before returning, since no
    // events are processed before the check.
    f.doc->scheduleRebuild();
    CHECK(f.combinedOrder() == "A");
}

TEST_CASE("selection events")
{
    Fixture f;
    f.abc();
    const auto a = f.doc->component(0);
    const auto b = f.doc->component(1);
    f.doc->selectComponent(a);
    f.doc->selectComponent(b);
    CHECK(f.doc->isSelected(b));
    CHECK_FALSE(f.doc->isSelected(a));
    f.doc->deselectComponent(a);
    const std::string ida = a->id(), idb = b->id();
    // Each state change is followed by a "selection" event. A goes off twice: once when selecting
    // B replaces it, and once from the explicit deselect, which reports even though A was already
    // off.
    CHECK(f.events == std::vector<std::string>{"selection", ida + " on", "selection", ida + " off",
                                               "selection", idb + " on", "selection", ida + " off",
                                               "selection"});
}

TEST_CASE("the list shows name, strike-out when hidden, the mode's icon and the id")
{
    auto c = std::make_shared<art::Component>();
    c->setName("Dome");
    // Starts as true so that the check below proves the function also writes false, and does not
    // merely leave the flag alone.
    bool struck = true;
    CHECK(componentListText(c, struck) == "Dome");
    CHECK_FALSE(struck);
    c->setVisible(false);
    componentListText(c, struck);
    CHECK(struck);
    CHECK(componentListId(c).toStdString() == c->id());

    for (const char* image : {"add", "subtract", "min", "max", "multiply", "equal"})
        CHECK_FALSE(QImage(QStringLiteral(":/qml/images/model_%1.png").arg(image)).isNull());
    std::set<qint64> keys;
    for (std::int32_t mode = 0; mode < 6; ++mode) {
        c->setMode(mode);
        keys.insert(componentListIcon(c).cacheKey());
        // The same icon each time, so a refresh does not rewrite unchanged rows.
        CHECK(componentListIcon(c).cacheKey() == componentListIcon(c).cacheKey());
    }
    CHECK(keys.size() == 6);
    // A null QIcon has cache key 0, so this rules out that one of the six modes has no icon.
    CHECK(keys.count(0) == 0);
    c->setMode(9);
    CHECK(componentListIcon(c).isNull());
}
