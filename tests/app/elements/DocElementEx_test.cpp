/*
 * Exercises one drawing element at a time, without a document: how it reports changes of geometry,
 * layer and groups, how its group list behaves, and what a copy keeps or renews. Most tests build
 * an element, attach a recorder or a logging watcher, change the element and then compare what was
 * reported with what it now holds. The order matters: whatever is set before the recorder is
 * attached goes uncounted. The last test makes its changes on a second thread and receives them
 * through queued connections.
 */
#include "elements/DocElementEx.h"

#include "cad2d/CircleGeometry.h"
#include "cad2d/LineGeometry.h"

#include "conditionwait.h"

#include <doctest/doctest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaType>
#include <QSignalBlocker>

#include <thread>
#include <vector>

namespace {

// Makes a new object on each call, equal in shape but at another address. Tests that need a real
// geometry change rely on this, because setGeometry compares pointers.
ElementGeometryPtr circle()
{
    return CircleGeometry::create(1.0, 2.0, 3.0);
}

// The groups are set before the caller can attach a Recorder, so this first change never shows up
// in the counts. The list runs from the innermost group to the outermost.
DocElementExPtr grouped(const QStringList& groups)
{
    auto e = DocElementEx::create(DocElementEx::newId(), circle());
    e->setGroups(groups);
    return e;
}

// Records what an element signals, in order.
struct Recorder
{
    // The lambdas capture this, so a Recorder has to stay where it was built; its QObject member
    // already rules out copying.
    explicit Recorder(DocElementEx* e)
    {
        QObject::connect(e, &DocElementEx::geometryChanged, &context,
                         [this](ElementGeometryPtr g, QString id) {
                             geometries.push_back(g);
                             ids.push_back(id);
                         });
        QObject::connect(e, &DocElementEx::groupsChanged, &context,
                         [this](DocElementEx* who) { groupElements.push_back(who); });
        QObject::connect(e, &DocElementEx::layerChanged, &context,
                         [this](DocElementEx* who, Layer n, Layer o) {
                             layerElements.push_back(who);
                             newLayers.push_back(n);
                             oldLayers.push_back(o);
                         });
    }
    // Receiver of all three connections: its destruction cuts them, so an element that outlives
    // the recorder does not call into a dead object.
    QObject context;
    std::vector<ElementGeometryPtr> geometries;
    QStringList ids;
    std::vector<DocElementEx*> groupElements, layerElements;
    std::vector<Layer> newLayers, oldLayers;
};

// Writes what it is told into the log that the element's signals write to as well.
struct LoggingWatcher final : ElementWatcher
{
    // Holds the log by reference, so the list must outlive the watcher; the tests declare it
    // first.
    explicit LoggingWatcher(QStringList& log) : log(log) {}
    void elementGeometryChanged(DocElementEx*, const ElementGeometryPtr&) override
    {
        log << "watcher geometry";
    }
    void elementLayerChanged(DocElementEx*, const Layer&, const Layer&) override { log << "watcher layer"; }
    void elementGroupsChanged(DocElementEx*) override { log << "watcher groups"; }
    QStringList& log;
};

} // namespace

TEST_CASE("element: the watcher hears each change before the signals, and like them not while blocked")
{
    const auto e = DocElementEx::create(QStringLiteral("{e}"), circle());
    QStringList log;
    LoggingWatcher watcher(log), newer(log);
    QObject context;
    QObject::connect(e.get(), &DocElementEx::geometryChanged, &context, [&] { log << "signal geometry"; });
    QObject::connect(e.get(), &DocElementEx::layerChanged, &context, [&] { log << "signal layer"; });
    QObject::connect(e.get(), &DocElementEx::groupsChanged, &context, [&] { log << "signal groups"; });
    // Set after the signals were connected, so its first place in each pair of log entries does
    // not come from being registered earlier.
    e->setWatcher(&watcher);

    e->setGeometry(circle());
    e->setLayer(Layer());
    e->setGroups({"{g}"});
    e->addToGroup("{h}");
    // Takes off "{h}" and leaves "{g}". Removing from an empty list would report nothing and the
    // last pair would be missing.
    e->removeFromGroup();
    CHECK(log == QStringList{"watcher geometry", "signal geometry", "watcher layer", "signal layer",
                             "watcher groups", "signal groups", "watcher groups", "signal groups",
                             "watcher groups", "signal groups"});
    log.clear();
    {
        // Both calls below would report if signals were not blocked: circle() is a new object, and
        // setGroups signals even for an equal list. The empty log is therefore due to the blocker,
        // which lifts the block at the end of this scope.
        const QSignalBlocker blocked(e.get());
        e->setGeometry(circle());
        e->setGroups({});
    }
    CHECK(log.isEmpty());
    CHECK_FALSE(e->cloneWithNewId()->watcher());

    // A watcher that goes after another took over leaves the newer one in place.
    e->setWatcher(&newer);
    // Takes effect only when the argument is the current watcher, so a late goodbye from the old
    // one does no harm.
    e->stopWatching(&watcher);
    CHECK(e->watcher() == &newer);
    e->stopWatching(&newer);
    CHECK_FALSE(e->watcher());
    e->setGeometry(circle());
    CHECK(log == QStringList{"signal geometry"});
}

TEST_CASE("element: construction and identity")
{
    const auto g = circle();
    const auto e = DocElementEx::create(QStringLiteral("{e}"), g);
    CHECK(e->id() == "{e}");
    // The extra parentheses give doctest a finished bool, so it need not take the comparison apart
    // and print the pointers.
    CHECK((e->geometry() == g));
    CHECK((e->parent() == nullptr));
    // 38 characters is a UUID in braces: 32 hex digits, 4 hyphens and 2 braces.
    CHECK(e->layer().uuid.size() == 38);
    CHECK(e->isVisible());
    CHECK_FALSE(e->isLocked());
    CHECK_FALSE(e->isGrouped());
    CHECK(e->outerGroupId().isEmpty());
    CHECK(DocElementEx::newId() != DocElementEx::newId());
    // A second element gets a layer identifier of its own.
    CHECK(DocElementEx::create(QStringLiteral("{f}"), g)->layer().uuid != e->layer().uuid);
}

TEST_CASE("element: geometry changes compare pointers")
{
    const auto e = DocElementEx::create(QStringLiteral("{e}"), circle());
    Recorder rec(e.get());
    e->setGeometry(e->geometry());
    CHECK(rec.geometries.empty());
    const auto same = circle(); // equal shape, other object
    e->setGeometry(same);
    REQUIRE(rec.geometries.size() == 1);
    CHECK((rec.geometries[0] == same));
    CHECK(rec.ids[0] == "{e}");
    CHECK((e->geometry() == same));
}

TEST_CASE("element: swapGeometry hands back the replaced geometry and signals like setGeometry")
{
    const auto e = DocElementEx::create(QStringLiteral("{e}"), circle());
    QStringList log;
    LoggingWatcher watcher(log);
    e->setWatcher(&watcher);
    Recorder rec(e.get());
    const auto first = e->geometry();
    CHECK((e->swapGeometry(first) == first)); // the same object: no change
    CHECK(rec.geometries.empty());
    const auto next = circle();
    CHECK((e->swapGeometry(next) == first));
    CHECK((e->geometry() == next));
    CHECK((e->geometryRef() == next));
    REQUIRE(rec.geometries.size() == 1);
    CHECK((rec.geometries[0] == next));
    // One entry for two swaps: handing in the geometry already held reached neither the watcher
    // nor the signal.
    CHECK(log == QStringList{"watcher geometry"});
    // The watcher is declared after the element and is destroyed before it, so it is detached
    // while both still exist.
    e->stopWatching(&watcher);
}

TEST_CASE("element: setLayer signals every time with the new and old records")
{
    const auto e = DocElementEx::create(QStringLiteral("{e}"), circle());
    Recorder rec(e.get());
    const Layer before = e->layerRecord();
    Layer next(QStringLiteral("{l}"));
    next.blue = 9;
    next.visible = false;
    e->setLayer(next);
    // The same record again: unlike setGeometry, setLayer does not compare, so this second signal
    // carries equal new and old layers.
    e->setLayer(next);
    REQUIRE(rec.newLayers.size() == 2);
    CHECK((rec.layerElements[0] == e.get()));
    CHECK(rec.newLayers[0] == next);
    CHECK(rec.oldLayers[0] == before);
    CHECK(rec.newLayers[1] == rec.oldLayers[1]);
    CHECK_FALSE(e->isVisible());
}

TEST_CASE("element: group list operations")
{
    struct Case
    {
        const char* what;
        QStringList start;
        QString add; // empty with remove set: remove instead
        bool remove;
        QStringList expected;
        int emitted;
    };
    // An add is ignored only if the text equals the outermost id, the last in the list. With g1,
    // g2 a second g2 is dropped, but g1 is appended again although it is already inside. An
    // ungrouped element has an empty outermost id, which is why adding the empty text changes
    // nothing there, yet is appended after g1.
    const Case cases[] = {
        {"add a new outermost group", {"g1"}, "g2", false, {"g1", "g2"}, 1},
        {"add the outermost again", {"g1", "g2"}, "g2", false, {"g1", "g2"}, 0},
        {"add an inner group again", {"g1", "g2"}, "g1", false, {"g1", "g2", "g1"}, 1},
        {"add the empty text to an ungrouped element", {}, "", false, {}, 0},
        {"add the empty text to a grouped element", {"g1"}, "", false, {"g1", ""}, 1},
        {"add to an ungrouped element", {}, "g1", false, {"g1"}, 1},
        {"remove the outermost", {"g1", "g2"}, "", true, {"g1"}, 1},
        {"remove from an ungrouped element", {}, "", true, {}, 0},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        const auto e = grouped(c.start);
        Recorder rec(e.get());
        if (c.remove)
            e->removeFromGroup();
        else
            e->addToGroup(c.add);
        CHECK(e->groups() == c.expected);
        CHECK(int(rec.groupElements.size()) == c.emitted);
        CHECK(e->isGrouped() == !c.expected.isEmpty());
        CHECK(e->outerGroupId() == (c.expected.isEmpty() ? QString() : c.expected.last()));
    }
    // setGroups signals even when nothing changes.
    const auto e = grouped({"g1"});
    Recorder rec(e.get());
    e->setGroups({"g1"});
    CHECK(rec.groupElements.size() == 1);
    // groupsRef is a view of the element's own list, not a copy: it follows later changes.
    const QStringList& view = e->groupsRef();
    CHECK(view == QStringList{"g1"});
    e->addToGroup("g2");
    CHECK(view == QStringList{"g1", "g2"});
    e->removeFromGroup();
    CHECK(view == e->groups());
    CHECK(view == QStringList{"g1"});
}

TEST_CASE("element: only outermost groups are shared")
{
    struct Case
    {
        QStringList a, b;
        bool shared;
    };
    // Only the last entries are compared. For g1 against g1, g2 that means g1 against g2, so
    // nothing is shared despite the common g1. Two ungrouped elements do not count as sharing,
    // although both outermost ids are empty.
    const Case cases[] = {
        {{"g1", "g2"}, {"g3", "g2"}, true},
        {{"g1"}, {"g1", "g2"}, false},
        {{"g2", "g1"}, {"g1"}, true},
        {{}, {}, false},
        {{}, {"g1"}, false},
        {{"g1"}, {}, false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.a.join(',').toStdString());
        CAPTURE(c.b.join(',').toStdString());
        const auto a = grouped(c.a), b = grouped(c.b);
        CHECK(DocElementEx::sharesGroupWith(a, b) == c.shared);
        CHECK(DocElementEx::sharesGroupWith(b, a) == c.shared);
    }
    CHECK_FALSE(DocElementEx::sharesGroupWith(grouped({"g"}), nullptr));
}

TEST_CASE("element: clones share the geometry and copy layer and groups")
{
    const auto src = grouped({"{inner}", "{outer}"});
    Layer l(QStringLiteral("{l}"));
    l.name = QStringLiteral("Pocket");
    l.green = 215;
    l.locked = true;
    src->setLayer(l);
    // Listens to the source, to show that making copies of it reports no group or layer change
    // there.
    Recorder rec(src.get());
    for (const auto& copy : {src->cloneWithId(QStringLiteral("{c}")), src->cloneWithNewId()}) {
        CHECK(copy->id() != src->id());
        CHECK((copy->geometry() == src->geometry()));
        CHECK(copy->layerRecord() == src->layerRecord());
        CHECK(copy->groups() == src->groups());
    }
    CHECK(src->cloneWithId(QStringLiteral("{c}"))->id() == "{c}");
    CHECK(rec.groupElements.empty());
    CHECK(rec.layerElements.empty());
}

TEST_CASE("element: copies made with one map share new groups and layers")
{
    auto a = grouped({"{inner}", "{g}"});
    auto b = grouped({"{g}"});
    Layer shared(QStringLiteral("{layer}"));
    shared.name = QStringLiteral("Cut");
    shared.red = 128;
    a->setLayer(shared);
    b->setLayer(shared);
    auto c = grouped({});
    c->setLayer(Layer(QString())); // the default layer is never renewed

    // Carries each old id to its replacement from one copy to the next. The first copy enters
    // "{g}" and "{layer}"; the second finds them and takes the same new ids, so the copies stay
    // grouped with each other but not with the originals.
    IdMap map;
    const auto a1 = a->cloneWithGroupMap(map);
    const auto b1 = b->cloneWithGroupMap(map);
    const auto c1 = c->cloneWithGroupMap(map);
    CHECK(a1->id() != a->id());
    CHECK((a1->geometry() == a->geometry()));
    CHECK(a1->outerGroupId() == b1->outerGroupId());
    CHECK(a1->outerGroupId() != "{g}");
    CHECK(a1->groups().size() == 2);
    CHECK(a1->groups().first() != "{inner}");
    CHECK(a1->layer().uuid == b1->layer().uuid);
    CHECK(a1->layer().uuid != "{layer}");
    CHECK(a1->layer().uuid.size() == 38);
    CHECK(a1->layer().name == "Cut");
    CHECK(a1->layer().red == 128);
    CHECK(DocElementEx::sharesGroupWith(a1, b1));
    CHECK_FALSE(DocElementEx::sharesGroupWith(a1, a));
    CHECK(c1->layer().uuid.isEmpty());
    CHECK_FALSE(map.contains(QString()));
    // The originals keep what they had.
    CHECK(a->outerGroupId() == "{g}");
    CHECK(a->layer().uuid == "{layer}");

    // An empty map knows none of the earlier replacements, so the same source gets different new
    // ids.
    IdMap other;
    const auto b2 = b->cloneWithGroupMap(other);
    CHECK(b2->outerGroupId() != a1->outerGroupId());
    CHECK(b2->layer().uuid != a1->layer().uuid);
}

TEST_CASE("element: the signal types are known before main, for queued calls")
{
    // A queued call stores copies of its arguments by their registered meta types; a name Qt does
    // not know yields UnknownType.
    for (const char* name : {"Layer", "DocElementEx*", "ElementGeometryPtr", "DocElementExPtr"})
        CHECK_MESSAGE(QMetaType::type(name) != QMetaType::UnknownType, name);

    // Changes made on a worker thread reach a receiver on this thread.
    const auto e = DocElementEx::create(QStringLiteral("{e}"), circle());
    QObject receiver;
    // The empty uuid marks that nothing has arrived yet; the wait below tests for it.
    Layer got{QString()};
    Layer old{QString()};
    ElementGeometryPtr gotGeometry;
    QObject::connect(
        e.get(), &DocElementEx::layerChanged, &receiver,
        [&](DocElementEx*, Layer n, Layer o) {
            got = n;
            old = o;
        },
        Qt::QueuedConnection);
    QObject::connect(
        e.get(), &DocElementEx::geometryChanged, &receiver,
        [&](ElementGeometryPtr g, QString) { gotGeometry = g; }, Qt::QueuedConnection);
    Layer next(QStringLiteral("{n}"));
    next.name = QStringLiteral("moved");
    const auto before = e->layerRecord();
    const auto line = LineGeometry::create(0, 0, 1, 1);
    std::thread worker([&] {
        e->setLayer(next);
        e->setGeometry(line);
    });
    // After the join both changes are made, but their calls are still queued for this thread. The
    // lambdas run here, not on the worker, so the captured variables need no lock.
    worker.join();
    // Waits for both deliveries, since the checks below read the layer and the geometry.
    REQUIRE(tsupport::WaitUntil([&] { return gotGeometry && !got.uuid.isEmpty(); }));
    CHECK(got == next);
    CHECK(old == before);
    CHECK((gotGeometry == line));
}
