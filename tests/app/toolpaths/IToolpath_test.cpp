/*
 * Checks what toolpaths do whatever their kind, with the fixture's LoopToolpath standing for them:
 * selection, input gathering, JSON, names, copies and id remapping. The selection decides which
 * outlines gatherInput() reads from the document. A change to the selection, or a report that
 * selected geometry changed, makes the toolpath invalid until it is calculated again. Tests that
 * watch for an invalidation therefore settle the toolpath first, since one that is already invalid
 * would show no difference.
 */
#include "toolpath_fixture.h"

#include "elements/DocElementEx.h"

#include <doctest/doctest.h>

#include <QJsonArray>

using namespace fixture;

namespace {

// Counts three signals of one toolpath from construction on. The lambdas hold this, so the counter
// has to stay where it was built; its QObject member already rules out copying.
struct SignalCounts
{
    explicit SignalCounts(IToolpath* t)
    {
        // Connections end with the counter, not with the toolpath, which outlives it.
        QObject::connect(t, &IToolpath::toolpathChanged, &scope, [this] { ++changed; });
        QObject::connect(t, &IToolpath::toolpathDocumentChanged, &scope, [this] { ++documentChanged; });
        QObject::connect(t, &IToolpath::toolpathValidChanged, &scope, [this] { ++validChanged; });
    }
    void clear() { changed = documentChanged = validChanged = 0; }
    int changed = 0, documentChanged = 0, validChanged = 0;
    // Declared last and so destroyed first, which disconnects the lambdas before the counts they
    // write are gone.
    QObject scope;
};

// Settles a fresh toolpath: valid, nothing pending, so that an invalidation shows.
void settle(LoopToolpath& t, TestDocument& doc)
{
    // One step keeps the fixture's calculation loop short; the forced calculation then runs
    // whether or not the toolpath was already valid.
    t.steps = 1;
    t.calculate(ToolpathTile(), metricContext(), true);
}

} // namespace

TEST_CASE("toolpath selection: lists, duplicates and which list wins")
{
    TestDocument doc;
    auto t = LoopToolpath::create(&doc);

    // With both lists given, the layers win and the elements are dropped. Duplicates collapse onto
    // their first occurrence, so L1, L2, L1 becomes L1, L2.
    t->setSelection({{"a", "b", "a"}, {"L1", "L2", "L1"}});
    CHECK(t->selection().elementIds.isEmpty());
    CHECK(t->selection().layerNames == QStringList{"L1", "L2"});

    t->setSelection({{"a", "b", "a"}, {}});
    CHECK(t->selection().elementIds == QStringList{"a", "b"});
    CHECK(t->selection().layerNames.isEmpty());

    // Replacing the element list keeps duplicates and drops a layer selection.
    t->setSelection({{}, {"L1"}});
    t->setElementIds({"x", "x"});
    CHECK(t->elementIds() == QStringList{"x", "x"});
    CHECK(t->selection().layerNames.isEmpty());
}

TEST_CASE("toolpath selection: which edits invalidate and which signal")
{
    TestDocument doc;
    doc.addSquare("a", 0, 0, 10);
    auto t = LoopToolpath::create(&doc);
    t->setElementIds({"a"});
    settle(*t, doc);
    REQUIRE(t->isValid());
    // Attached after settling, so that the signals of the setup and the calculation are not
    // counted.
    SignalCounts spy(t.get());

    t->addElementId("a"); // already present
    CHECK(t->isValid());
    CHECK(spy.changed == 0);

    t->removeElementId("absent");
    CHECK(t->isValid());
    // The counts can't go below zero, so a sum of zero means that none of the three signals came.
    CHECK(spy.changed + spy.documentChanged + spy.validChanged == 0);

    t->addElementId("b");
    CHECK_FALSE(t->isValid());
    CHECK(spy.changed == 1);
    CHECK(spy.documentChanged == 1);

    settle(*t, doc);
    // The calculation in settle() can raise signals of its own, so the counts start again from
    // zero here.
    spy.clear();
    t->removeElementId("b");
    CHECK_FALSE(t->isValid()); // invalidated, but no change signal
    CHECK(spy.changed == 0);
    CHECK(spy.documentChanged == 0);

    settle(*t, doc);
    // The return value tells whether the element belongs to the selection; a foreign id must leave
    // the toolpath valid.
    CHECK_FALSE(t->elementGeometryChanged("nope"));
    CHECK(t->isValid());
    CHECK(t->elementGeometryChanged("a"));
    CHECK_FALSE(t->isValid());
}

TEST_CASE("toolpath selection: a batch of changed elements invalidates once")
{
    TestDocument doc;
    doc.addSquare("a", 0, 0, 10);
    doc.addSquare("b", 20, 0, 10);
    doc.addSquare("c", 40, 0, 10);
    auto t = LoopToolpath::create(&doc);
    t->setElementIds({"a", "b", "c"});
    settle(*t, doc);
    REQUIRE(t->isValid());
    // Setup and settling may already have signalled the document, so the checks below compare with
    // this count instead of zero.
    const int before = doc.changedSignals;

    CHECK_FALSE(t->elementsGeometryChanged({"x", "y"}));
    CHECK(t->isValid());
    CHECK(doc.changedSignals == before);

    // Both moved squares are read again by the next calculation.
    doc.addSquare("a", 0, 100, 10);
    doc.addSquare("c", 40, 100, 10);
    // Two of the three ids are selected, yet the document gets one signal for the whole batch; the
    // unknown id doesn't spoil the result.
    CHECK(t->elementsGeometryChanged({"a", "c", "x"}));
    CHECK_FALSE(t->isValid());
    CHECK(doc.changedSignals == before + 1);
    settle(*t, doc);
    RecordingOutput out;
    REQUIRE(t->output(Point(), &out, nullptr, false, 5.0));
    // The old squares reach y = 10 at most and the moved ones start at y = 100. The spaces make
    // sure that 100 is matched as a whole number and not as part of a longer one.
    CHECK(out.text.find(" 100 ") != std::string::npos);
}

TEST_CASE("toolpath selection: element records add and remove by identifier, in order")
{
    TestDocument doc;
    auto t = LoopToolpath::create(&doc);
    t->setElementIds({"b"});
    auto rec = [](const char* id) { return DocElementEx::create(id, nullptr); };
    // Starting from b, the known b and the null record are skipped, and a and c are appended in
    // the order given, which makes b, a, c.
    t->addElements({rec("a"), rec("b"), rec("c"), nullptr});
    CHECK(t->elementIds() == QStringList{"b", "a", "c"});
    t->addElement(rec("a"));
    CHECK(t->elementIds() == QStringList{"b", "a", "c"});
    // Matching goes by identifier: these records are new objects, not the ones added above. The
    // null and the unknown z are passed over.
    t->removeElements({rec("b"), nullptr, rec("c"), rec("z")});
    CHECK(t->elementIds() == QStringList{"a"});
}

TEST_CASE("toolpath input: gathering from elements and layers")
{
    TestDocument doc;
    doc.addSquare("a", 0, 0, 10, "L");
    doc.addSquare("b", 20, 0, 5, "L");
    auto t = LoopToolpath::create(&doc);
    std::vector<CPolyline2d> input;

    // doctest runs the test case from the top for each subcase, so every one of them starts with a
    // fresh document, an unread toolpath and an empty input.
    SUBCASE("elements: cached until stale, removal rebuilds the input")
    {
        t->setElementIds({"a", "b"});
        // True means that something stale was read and input was replaced; false means that input
        // was left as it was. Callers have to tell the two apart by this value, not by whether
        // input is empty.
        REQUIRE(t->gatherInput(input, false));
        REQUIRE(input.size() == 2);
        // A square has five points because the first corner is repeated to close the outline.
        CHECK(input[0].Size() == 5);
        CHECK(input[0].GetFront() == input[0].GetBack());
        CHECK_FALSE(t->gatherInput(input, false)); // nothing stale: out untouched
        CHECK(input.size() == 2);

        t->removeElementId("a");
        REQUIRE(t->gatherInput(input, false));
        REQUIRE(input.size() == 1);
        CHECK(input[0].GetFront().x == doctest::Approx(20));
    }
    SUBCASE("a deleted element contributes nothing and stays stale")
    {
        t->setElementIds({"a", "gone"});
        REQUIRE(t->gatherInput(input, false));
        CHECK(input.size() == 1);
        // The missing one is retried each time.
        CHECK(t->gatherInput(input, false));
    }
    SUBCASE("layers: a layer whose elements were all deleted yields nothing and is retried")
    {
        t->setSelection({{}, {"L"}});
        REQUIRE(t->gatherInput(input, false));
        CHECK(input.size() == 2);
        CHECK_FALSE(t->gatherInput(input, false));
        CHECK(input.size() == 2);
        doc.remove("a");
        doc.remove("b");
        // The toolpath caches what it read, so it has to be told that the layer changed. The
        // result is then true with an empty input, and the layer is not marked as read.
        t->layerChanged("L");
        CHECK(t->gatherInput(input, false));
        CHECK(input.empty());
        CHECK(t->gatherInput(input, false)); // still stale
    }
    SUBCASE("without a document nothing is read and the previous input stays")
    {
        auto orphan = LoopToolpath::create(nullptr);
        orphan->setElementIds({"a"});
        input.resize(3);
        // Even a forced read returns false here, and the three placeholder polylines survive.
        CHECK_FALSE(orphan->gatherInput(input, true));
        CHECK(input.size() == 3);
    }
    SUBCASE("the free reader follows the same rule without a cache")
    {
        // With both lists given, the elements win here, the reverse of setSelection(). Layer L
        // holds both squares, so a count of one shows that only b was read.
        selectionPolylines(&doc, {{"b"}, {"L"}}, input);
        CHECK(input.size() == 1);
        selectionPolylines(&doc, {{}, {"L"}}, input);
        CHECK(input.size() == 2);
    }
}

TEST_CASE("toolpath JSON: common keys and reading back")
{
    TestDocument doc;
    auto t = LoopToolpath::create(&doc);
    t->setName("Cut A");
    t->setElementIds({"e1", "e2"});
    QJsonObject o = t->toJson();
    CHECK(o.value("enabled").toBool());
    CHECK(o.value("name").toString() == "Cut A");
    CHECK(o.value("uuid").toString() == t->uuid());
    CHECK(o.value("type").toString() == "loop_toolpath");
    CHECK(o.value("version").toInt() == 1);
    CHECK(o.value("toolpath_layers").toArray().isEmpty());
    CHECK(o.value("elements").toArray().at(1).toObject().value("uuid").toString() == "e2");

    SUBCASE("missing enabled reads as disabled, missing version reads as 1")
    {
        auto u = LoopToolpath::create(&doc);
        int enable = 0;
        QObject scope;
        QObject::connect(u.get(), &IToolpath::enableChanged, &scope, [&] { ++enable; });
        QJsonObject bare{{"name", "B"}};
        // The toolpath starts enabled, so reading an object without the key is a real change and
        // raises the signal once.
        CHECK(u->fromJson(bare));
        CHECK_FALSE(u->isEnabled());
        CHECK(enable == 1);
        CHECK(u->name() == "B");
        CHECK(u->elementIds().isEmpty());
    }
    SUBCASE("both elements and layers: both lists filled, the elements are the input")
    {
        doc.addSquare("e1", 0, 0, 1);
        doc.addSquare("lay", 50, 50, 1, "L");
        o.insert("toolpath_layers", QJsonArray{"L"});
        auto u = LoopToolpath::create(&doc);
        // fromJson() keeps both lists, where setSelection() would have dropped the elements. e2 is
        // not in the document, so one outline is left, and its x tells the source: 0 for the
        // element e1, 50 for the layer's square.
        u->fromJson(o);
        CHECK(u->selection().elementIds == QStringList{"e1", "e2"});
        CHECK(u->selection().layerNames == QStringList{"L"});
        std::vector<CPolyline2d> input;
        u->gatherInput(input, true);
        REQUIRE(input.size() == 1);
        CHECK(input[0].GetFront().x == doctest::Approx(0));
    }
}

TEST_CASE("toolpath identity: names, copies and remapping")
{
    TestDocument doc;
    auto a = LoopToolpath::create(&doc);
    auto b = LoopToolpath::create(&doc);
    // Process-wide counter: other toolpaths made before do not matter, only the step.
    const int na = a->name().mid(QString("Toolpath ").size()).toInt();
    CHECK(a->name().startsWith("Toolpath "));
    CHECK(b->name() == QString("Toolpath %1").arg(na + 1));

    a->setElementIds({"e1"});
    a->setMachiningTime(4.5);
    a->setHovered(true);
    // The copy takes over name, selection and machining time but gets its own uuid, and the hover
    // state stays behind.
    auto copies = a->cloneWithNewId();
    REQUIRE(copies.size() == 1);
    auto c = std::static_pointer_cast<LoopToolpath>(copies[0]);
    CHECK(c->uuid() != a->uuid());
    CHECK(c->name() == a->name()); // copies do not count
    CHECK(c->elementIds() == QStringList{"e1"});
    CHECK(c->machiningTime() == 4.5);
    CHECK_FALSE(c->isHovered());

    SUBCASE("element selection is remapped, the same old id to the same new id")
    {
        IdMap map;
        a->setElementIds({"e1", "e2", "e1"});
        const QString before = a->uuid();
        // The map starts empty and gains an entry for each old id on first meeting it, so e1, e2,
        // e1 turns into X, Y, X. The toolpath's own uuid is replaced as well.
        a->remapIds(map);
        CHECK(a->uuid() != before);
        const QStringList ids = a->elementIds();
        CHECK(ids[0] == map.value("e1"));
        CHECK(ids[2] == ids[0]);
        CHECK(ids[1] != ids[0]);
    }
    SUBCASE("a selection by layers survives remapping, its layers mapped")
    {
        // An entry already in the map is used as it is, so L1 becomes L9. L2 has none and gets a
        // new id, which is recorded in the map for whoever is remapped next.
        IdMap map{{"L1", "L9"}};
        a->setSelection({{}, {"L1", "L2"}});
        a->remapIds(map);
        CHECK(a->selection().layerNames == QStringList{"L9", map.value("L2")});
        CHECK(map.value("L2") != "L2");
        CHECK(a->selection().elementIds.isEmpty());
    }
    SUBCASE("bad_weak_ptr without an owner")
    {
        // An object on the stack has no shared_ptr owning it, so there is nothing for sharedSelf()
        // to share.
        LoopToolpath loose(&doc, "x");
        CHECK_THROWS_AS(loose.sharedSelf(), std::bad_weak_ptr);
    }
}
