/*
 * Checks the manager that holds the toolpath groups, passes on their signals, tells toolpaths
 * about document changes and drives their calculation. The first cases use toolpaths that only
 * note what happens to them, and compare the exact order of signals. Then a probe whose state is
 * set by hand lets a single update step be checked on its own. After that, real calculations run
 * on the pool while the test moves the countdown's clock. The last case waits on plain pool jobs
 * that can end only if events are served meanwhile.
 */
#include "manual_countdown.h"
#include "mark_toolpath.h"
#include "toolpath_fixture.h"
#include "toolpaths/ToolpathManager.h"

#include "elements/DocElementEx.h"

#include "SignalRecorder.h"
#include "conditionwait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTimer>

#include <doctest/doctest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

using fixture::MarkToolpath;
using tsupport::SignalRecorder;

namespace {

// Six toolpaths that belong to no group yet, and a manager without a document. Only the four
// signals watched here reach the log; the calculating flag has a recorder of its own in a later
// case.
struct ManagerFixture
{
    ManagerFixture()
    {
        for (int i = 0; i < 6; ++i) {
            paths.append(MarkToolpath::create(nullptr, QString("t%1").arg(i)));
            rec.label(static_cast<IToolpath*>(paths[i].get()), QString("t%1").arg(i));
        }
        rec.watch(&manager, &ToolpathManager::documentChanged, "doc");
        rec.watch(&manager, &ToolpathManager::toolpathChanged, "tpChanged");
        rec.watch(&manager, &ToolpathManager::toolpathAdded, "added");
        rec.watch(&manager, &ToolpathManager::toolpathRemoved, "removed");
    }
    // A group outside the manager holding the given toolpaths.
    ToolpathGroup::Ptr looseGroup(const QString& name, std::initializer_list<int> members)
    {
        // The group is filled before any manager knows it, so its adds leave nothing in the log
        // and the manager meets it whole.
        ToolpathGroup::Ptr g = ToolpathGroup::create(nullptr);
        g->setName(name);
        for (int i : members)
            g->addToolpath(paths[i]);
        return g;
    }
    QStringList groupNames() const
    {
        QStringList out;
        for (const ToolpathGroup::Ptr& g : manager.groups())
            out.append(g->name());
        return out;
    }
    static QStringList ids(const QVector<IToolpath::Ptr>& list)
    {
        QStringList out;
        for (const IToolpath::Ptr& t : list)
            out.append(t->uuid());
        return out;
    }

    ToolpathManager manager{nullptr};
    SignalRecorder rec;
    QVector<std::shared_ptr<MarkToolpath>> paths;
};

} // namespace

TEST_CASE("toolpath manager: groups are made, inserted and removed with their signals")
{
    ManagerFixture f;
    SUBCASE("the last group of an empty manager is a new \"Group 1\"")
    {
        // Asking for the last group makes one when there is none, and announces it. The second
        // call finds that group and so stays silent.
        ToolpathGroup::Ptr g = f.manager.lastGroup();
        REQUIRE(g);
        CHECK(g->name() == "Group 1");
        CHECK(f.manager.groupCount() == 1);
        CHECK(f.rec.take() == QStringList{"doc"});
        CHECK(f.manager.lastGroup() == g);
        CHECK(f.rec.log().isEmpty());
    }
    SUBCASE("an empty name counts the groups, whatever their names")
    {
        f.manager.addGroup(f.looseGroup("Group 4", {}));
        f.manager.addGroup(f.looseGroup("b", {}));
        f.manager.addGroup(f.looseGroup("c", {}));
        // The number is the count of groups plus one, here 3 + 1. It is not checked against names
        // in use, so "Group 4" appears twice.
        f.manager.createGroup(QString());
        CHECK(f.groupNames() == QStringList{"Group 4", "b", "c", "Group 4"});
    }
    SUBCASE("insert places by index; an index out of range appends")
    {
        struct Case
        {
            int index;
            QStringList names;
        };
        const Case cases[] = {{0, {"new", "a", "b"}}, {1, {"a", "new", "b"}},  {2, {"a", "b", "new"}},
                              {3, {"a", "b", "new"}}, {-1, {"a", "b", "new"}}, {-5, {"a", "b", "new"}}};
        for (const Case& c : cases) {
            CAPTURE(c.index);
            ToolpathManager manager(nullptr);
            manager.addGroup(ToolpathGroup::create(nullptr));
            manager.groupAt(0)->setName("a");
            manager.addGroup(ToolpathGroup::create(nullptr));
            manager.groupAt(1)->setName("b");
            ToolpathGroup::Ptr g = ToolpathGroup::create(nullptr);
            g->setName("new");
            manager.insertGroup(g, c.index);
            QStringList names;
            for (const ToolpathGroup::Ptr& each : manager.groups())
                names.append(each->name());
            CHECK(names == c.names);
        }
    }
    SUBCASE("inserting a group with toolpaths announces and invalidates each, then the document")
    {
        ToolpathGroup::Ptr g = f.looseGroup("g", {0, 1});
        // Set after the group is filled, because joining a group invalidates a toolpath. What
        // clears the flags below is then the insertion into the manager.
        f.paths[0]->valid = f.paths[1]->valid = true;
        f.manager.insertGroup(g, 0);
        // Each toolpath is announced in group order, and the document signal follows once for the
        // whole insertion.
        CHECK(f.rec.take() == QStringList{"added(t0)", "added(t1)", "doc"});
        CHECK_FALSE(f.paths[0]->isValid());
        CHECK_FALSE(f.paths[1]->isValid());
        CHECK(f.manager.groupIndex(g) == 0);

        f.manager.removeGroup(g);
        CHECK(f.rec.take() == QStringList{"removed(t0)", "removed(t1)", "doc"});
        CHECK(f.manager.groupIndex(g) == -1);
        CHECK(g->count() == 2); // the group keeps its toolpaths
        // Removing a group the manager no longer holds does nothing and sends nothing.
        f.manager.removeGroup(g);
        CHECK(f.rec.log().isEmpty());

        // Removed, the group no longer reaches the manager.
        g->addToolpath(f.paths[2]);
        g->setName("renamed");
        CHECK(f.rec.take().isEmpty());
    }
}

TEST_CASE("toolpath manager: a group's changes reach the manager")
{
    ManagerFixture f;
    ToolpathGroup::Ptr g = f.looseGroup("g", {});
    f.manager.addGroup(g);
    f.rec.clear();
    g->addToolpath(f.paths[0]);
    // One document signal belongs to the toolpath added, the other to the group's own changed
    // signal. The rename below has only the latter and so gives one.
    CHECK(f.rec.take() == QStringList{"added(t0)", "doc", "doc"});
    g->removeToolpath(f.paths[0]);
    CHECK(f.rec.take() == QStringList{"removed(t0)", "doc", "doc"});
    g->setName("x");
    CHECK(f.rec.take() == QStringList{"doc"});
}

TEST_CASE("toolpath manager: attached toolpaths are followed, also after their group is put back")
{
    ManagerFixture f;
    f.manager.attachToolpath(f.paths[0], nullptr);
    CHECK(f.groupNames() == QStringList{"Group 1"});
    // The log follows the steps of the call: a document signal for the new group, then the
    // toolpath joining it with two more, and last the change of the toolpath itself. No group was
    // given, so the manager made "Group 1".
    CHECK(f.rec.take() == QStringList{"doc", "added(t0)", "doc", "doc", "tpChanged(t0)", "doc"});

    f.paths[0]->setName("renamed");
    CHECK(f.rec.take() == QStringList{"tpChanged(t0)", "doc"});

    // Undo of a group delete relies on the toolpath's connections: they outlive the removal, and
    // putting the group back does not double them.
    ToolpathGroup::Ptr g = f.manager.lastGroup();
    f.manager.removeGroup(g);
    // Clears what the removal sent, so that the next log shows only what the rename brings about.
    f.rec.clear();
    f.paths[0]->setName("still heard");
    CHECK(f.rec.take() == QStringList{"tpChanged(t0)", "doc"});
    f.manager.insertGroup(g, 0);
    f.rec.clear();
    // A second connection made when the group was put back would show here as the same pair of
    // entries twice.
    f.paths[0]->setName("heard once");
    CHECK(f.rec.take() == QStringList{"tpChanged(t0)", "doc"});
}

TEST_CASE("toolpath manager: toolpaths put straight into a managed group are followed")
{
    ManagerFixture f;
    // A group read or pasted whole, its toolpaths never placed through the manager.
    f.manager.insertGroup(f.looseGroup("A", {0}), -1);
    f.rec.clear();
    f.paths[0]->setName("heard");
    CHECK(f.rec.take() == QStringList{"tpChanged(t0)", "doc"});

    // Added through the group, not the manager: the manager has to notice the newcomer by itself
    // and connect to it.
    f.manager.groups().first()->addToolpath(f.paths[1]);
    f.rec.clear();
    f.paths[1]->setName("heard too");
    CHECK(f.rec.take() == QStringList{"tpChanged(t1)", "doc"});
}

TEST_CASE("toolpath manager: removing a toolpath")
{
    ManagerFixture f;
    ToolpathGroup::Ptr a = f.looseGroup("a", {0, 1});
    ToolpathGroup::Ptr b = f.looseGroup("b", {2});
    f.manager.addGroup(a);
    f.manager.addGroup(b);
    f.rec.clear();
    f.manager.removeToolpath(f.paths[2]);
    // The group's removal comes first, with its two document signals; after that the manager
    // reports the toolpath itself as changed.
    CHECK(f.rec.take() == QStringList{"removed(t2)", "doc", "doc", "tpChanged(t2)", "doc"});
    CHECK(b->count() == 0);
    // Neither call finds its toolpath in a group, the first because it has just been removed, the
    // second because it never joined one. Both must be silent.
    f.manager.removeToolpath(f.paths[2]);
    f.manager.removeToolpath(f.paths[5]);
    CHECK(f.rec.log().isEmpty());
    CHECK(f.manager.runningCount() == 0);
}

TEST_CASE("toolpath manager: look-ups go group by group, toolpath by toolpath")
{
    ManagerFixture f;
    f.paths[0]->setElementIds({"e1"});
    f.paths[1]->setElementIds({"e2"});
    f.paths[2]->setElementIds({"e2", "e1"});
    f.paths[3]->setElementIds({"e1"});
    // The groups are filled out of numerical order on purpose, so that a result in group order
    // cannot be mistaken for one in order of name or creation.
    ToolpathGroup::Ptr a = f.looseGroup("a", {3, 1});
    ToolpathGroup::Ptr b = f.looseGroup("b", {0, 2});
    f.manager.addGroup(a);
    f.manager.addGroup(b);

    CHECK(f.ids(f.manager.toolpathsUsingElementId("e1")) == QStringList{"t3", "t0", "t2"});
    CHECK(f.ids(f.manager.toolpathsUsingElementId("e2")) == QStringList{"t1", "t2"});
    CHECK(f.manager.toolpathsUsingElementId("e9").isEmpty());
    // This element is made just for the look-up, so its id is all that links it to the toolpaths.
    auto element = DocElementEx::create("e2", nullptr);
    CHECK(f.ids(f.manager.toolpathsUsingElement(element)) == QStringList{"t1", "t2"});

    CHECK(f.ids(f.manager.allToolpaths()) == QStringList{"t3", "t1", "t0", "t2"});
    CHECK(f.manager.toolpathCount() == 4);
    // Indexes run on across the groups: the first group holds indexes 0 and 1, so 2 is the first
    // toolpath of the second group, t0. An index outside 0 to 3 gives null.
    CHECK(f.manager.toolpathAt(2) == f.paths[0]);
    CHECK_FALSE(f.manager.toolpathAt(-1));
    CHECK_FALSE(f.manager.toolpathAt(4));
    CHECK(f.manager.findToolpathById("t2") == f.paths[2]);
    CHECK_FALSE(f.manager.findToolpathById("t5"));
    CHECK(f.manager.groupOf(f.paths[2]) == b);
    CHECK_FALSE(f.manager.groupOf(f.paths[5]));
    CHECK(f.manager.findGroup(b->uuid()) == b);
    CHECK_FALSE(f.manager.findGroup("nope"));
    CHECK_FALSE(f.manager.groupAt(2));
}

TEST_CASE("toolpath manager: document changes reach the toolpaths that use them")
{
    ManagerFixture f;
    f.paths[0]->setElementIds({"e1", "e2"});
    f.paths[1]->setElementIds({"e2"});
    // A selection lists element ids first and layer ids second, so this toolpath depends on a
    // layer and on no element.
    f.paths[2]->setSelection({{}, {"L1"}});
    f.manager.addGroup(f.looseGroup("a", {0, 1, 2}));
    // Needed before each row, because a toolpath invalidated by one row would look invalidated in
    // the next as well.
    auto resetValid = [&f] {
        for (auto& t : f.paths)
            t->valid = true;
    };

    SUBCASE("element and layer changes answer whether a toolpath used them")
    {
        struct Case
        {
            bool layer;
            QString id;
            bool answer;
            QVector<bool> invalid; // t0, t1, t2
        };
        // Each row states the expected result for all three toolpaths, so reaching one too many
        // fails just as missing one does.
        const Case cases[] = {{false, "e1", true, {true, false, false}},
                              {false, "e2", true, {true, true, false}},
                              {false, "e9", false, {false, false, false}},
                              {true, "L1", true, {false, false, true}},
                              {true, "L2", false, {false, false, false}}};
        for (const Case& c : cases) {
            CAPTURE(c.id);
            resetValid();
            const bool answer = c.layer ? f.manager.layersChanged(c.id) : f.manager.elementsChanged(c.id);
            CHECK(answer == c.answer);
            for (int i = 0; i < 3; ++i)
                CHECK(f.paths[i]->isValid() == !c.invalid[i]);
        }
    }
    SUBCASE("a batch of element ids reaches only the toolpaths holding one of them")
    {
        struct Case
        {
            QSet<QString> ids;
            bool answer;
            QVector<bool> invalid; // t0, t1, t2
        };
        // "L1" is a layer that t2 uses, but in a batch of element ids it must match nothing. An
        // empty batch reaches no toolpath and answers false.
        const Case cases[] = {{{"e1", "e9"}, true, {true, false, false}},
                              {{"e2", "e1"}, true, {true, true, false}},
                              {{"e9", "L1"}, false, {false, false, false}},
                              {{}, false, {false, false, false}}};
        for (const Case& c : cases) {
            CAPTURE(c.ids.values().join(","));
            resetValid();
            CHECK(f.manager.elementsChanged(c.ids) == c.answer);
            for (int i = 0; i < 3; ++i)
                CHECK(f.paths[i]->isValid() == !c.invalid[i]);
        }
    }
    SUBCASE("removing an element takes it out of every toolpath")
    {
        f.rec.clear();
        QStringList out;
        f.manager.removeElement(DocElementEx::create("e2", nullptr), out);
        // The list names, by uuid, the toolpaths that held the element. t1 is left with no
        // elements but stays in its group.
        CHECK(out == QStringList{"t0", "t1"});
        CHECK(f.paths[0]->elementIds() == QStringList{"e1"});
        CHECK(f.paths[1]->elementIds().isEmpty());
        CHECK(f.rec.log().endsWith("doc"));

        out.clear();
        f.rec.clear();
        f.manager.removeElement(DocElementEx::create("e9", nullptr), out);
        CHECK(out.isEmpty());
        // Even an element that no toolpath uses brings one document signal; only the list of
        // affected toolpaths stays empty.
        CHECK(f.rec.take() == QStringList{"doc"});
    }
    SUBCASE("relief changes count only enabled toolpaths that use the relief")
    {
        CHECK_FALSE(f.manager.reliefChanged());
        f.paths[1]->usesRelief = true;
        // A disabled toolpath does not count although it uses the relief, so the answer turns true
        // only once it is enabled again.
        f.paths[1]->setEnabled(false);
        CHECK_FALSE(f.manager.reliefChanged());
        f.paths[1]->setEnabled(true);
        CHECK(f.manager.reliefChanged());
    }
    SUBCASE("invalidate all, and the expression context")
    {
        resetValid();
        f.manager.invalidateAll();
        for (int i = 0; i < 3; ++i)
            CHECK_FALSE(f.paths[i]->isValid());
        resetValid();
        // A null context is accepted here, and every toolpath is invalidated, whether or not its
        // depths use an expression.
        f.manager.onDocumentExpressionContextChanged(nullptr);
        for (int i = 0; i < 3; ++i)
            CHECK_FALSE(f.paths[i]->isValid());
    }
    SUBCASE("clearing removes every toolpath and group")
    {
        f.rec.clear();
        f.manager.clearAll();
        // Every toolpath leaves its group with the usual signals, then the groups go.
        CHECK(f.rec.take() == QStringList{"removed(t0)", "doc", "doc", "removed(t1)", "doc", "doc",
                                          "removed(t2)", "doc", "doc", "doc"});
        CHECK(f.manager.groupCount() == 0);
        CHECK(f.manager.toolpathCount() == 0);
    }
    SUBCASE("the hold flag")
    {
        CHECK_FALSE(f.manager.isSuspended());
        f.manager.setSuspended();
        CHECK(f.manager.isSuspended());
        f.manager.resume();
        CHECK_FALSE(f.manager.isSuspended());
    }
}

// ---------------------------------------------------------------------------------------------
// The calculation driver.

namespace {

// A toolpath whose calculation state the test sets by hand; it records what the step asks of it.
class ProbeToolpath : public MarkToolpath
{
public:
    static std::shared_ptr<ProbeToolpath> create(const QString& uuid)
    {
        return std::make_shared<ProbeToolpath>(nullptr, uuid);
    }
    using MarkToolpath::MarkToolpath;

    // Only notes the arguments and answers that a job was started. The calculating flag is left
    // alone, so it is the test that decides when the probe is busy.
    bool calculateInThreadPool(const ToolpathTile& t, ExpressionContextConstPtr c, vx::ThreadPool&,
                               bool f) override
    {
        ++starts;
        tile = t;
        context = c;
        force = f;
        return true;
    }
    bool isCalculating() const override { return calculating; }
    bool hasPendingResult() const override { return pending; }
    // Clears the pending flag as a real take-over would; left set, the same result would be taken
    // over again at the next step.
    void finishCalculation() override
    {
        ++finishes;
        pending = false;
    }
    void fail(int code) { setError(code, "bad input"); }

    bool calculating = false;
    bool pending = false;
    int starts = 0;
    int finishes = 0;
    ToolpathTile tile;
    ExpressionContextConstPtr context;
    // Starts as true, so that finding it false later proves the step passed false.
    bool force = true;
};

// A document with a selection and a tile the test can set, to show what the manager reads from it
// and hands on.
class TiledDocument : public fixture::TestDocument
{
public:
    QStringList selectedIds() const override { return selection; }
    ToolpathTile currentTileRect() const override { return tile; }
    QStringList selection;
    ToolpathTile tile;
};

} // namespace

TEST_CASE("toolpath manager: the step starts every stale, idle, enabled toolpath not in error 2")
{
    struct Case
    {
        std::string what;
        bool valid, calculating, enabled;
        int error;
        bool started;
    };
    // One condition differs from the stale row at a time, so a wrong start points to the condition
    // at fault. Error 2 blocks a new start because the input itself is bad, while error 1 is tried
    // again.
    const Case cases[] = {
        {"stale", false, false, true, 0, true},
        {"valid", true, false, true, 0, false},
        {"already calculating", false, true, true, 0, false},
        {"disabled", false, false, false, 0, false},
        {"input error", false, false, true, 2, false},
        {"other error", false, false, true, 1, true},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        for (bool suspended : {false, true}) {
            CAPTURE(suspended);
            TiledDocument doc;
            doc.tile.Set(Point2d(0, -5), Point2d(100, 50));
            ToolpathManager manager(&doc);
            auto context = fixture::metricContext();
            manager.onDocumentExpressionContextChanged(context);
            auto t = ProbeToolpath::create("p");
            manager.attachToolpath(t, nullptr);
            // The state is set after attaching, because entering a group invalidates the toolpath
            // and would undo the valid row.
            t->valid = c.valid;
            t->calculating = c.calculating;
            t->setEnabled(c.enabled);
            if (c.error)
                t->fail(c.error);
            if (suspended)
                manager.setSuspended();
            // Runs one step directly, without waiting for the countdown to reach it.
            manager.update();
            CHECK(t->starts == (c.started && !suspended ? 1 : 0));
            if (t->starts) {
                CHECK(t->tile == doc.tile);
                CHECK(t->context == context);
                CHECK_FALSE(t->force);
            }
            // Every step restarts the countdown, suspended or not.
            CHECK(manager.isCountingDown());
        }
    }
}

TEST_CASE("toolpath manager: finished results are taken over, also while suspended")
{
    ToolpathManager manager(nullptr);
    auto done = ProbeToolpath::create("done");
    auto busy = ProbeToolpath::create("busy");
    manager.attachToolpath(done, nullptr);
    manager.attachToolpath(busy, nullptr);
    // Both have a result waiting, but one of them is still calculating and must keep its result
    // until it is done.
    done->pending = busy->pending = true;
    busy->calculating = true;
    // Neither is stale now, so the count of starts below stays at zero on that ground as well as
    // through the suspension.
    done->valid = busy->valid = true;
    manager.setSuspended();
    manager.update();
    CHECK(done->finishes == 1);
    CHECK(busy->finishes == 0);
    CHECK(done->starts + busy->starts == 0);
}

TEST_CASE("toolpath manager: the calculating flag covers stale toolpaths and results not taken over")
{
    struct Case
    {
        std::string what;
        bool valid, calculating, pending, enabled;
        int error;
        bool flag;
    };
    // The flag is up while a toolpath calculates, even a disabled one, or while a result or a
    // stale enabled toolpath waits. An input error outweighs this: that row also has a result
    // pending and still expects false, as otherwise the flag would never come down for it.
    const Case cases[] = {
        {"settled", true, false, false, true, 0, false},
        {"calculating", true, true, false, true, 0, true},
        {"calculating while disabled", true, true, false, false, 0, true},
        {"stale", false, false, false, true, 0, true},
        {"stale but disabled", false, false, false, false, 0, false},
        {"stale with input error", false, false, true, true, 2, false},
        {"stale after another error", false, false, false, true, 1, true},
        {"result not taken over", true, false, true, true, 0, true},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        ToolpathManager manager(nullptr);
        SignalRecorder rec;
        rec.watch(&manager, &ToolpathManager::toolpathsCalculatingChanged, "flag");
        auto settled = ProbeToolpath::create("a");
        // Only the second toolpath takes on the row's state. The first stays settled throughout,
        // so the flag must follow a single toolpath among several.
        auto t = ProbeToolpath::create("b");
        manager.attachToolpath(settled, nullptr);
        manager.attachToolpath(t, nullptr);
        settled->valid = t->valid = true;
        // Fixes the starting answer at false. The signal is sent only on a change, so the rows
        // that expect it need this known state before them.
        REQUIRE_FALSE(manager.updateCalculatingState());
        rec.clear();
        t->valid = c.valid;
        t->calculating = c.calculating;
        t->pending = c.pending;
        t->setEnabled(c.enabled);
        if (c.error)
            t->fail(c.error);
        CHECK(manager.updateCalculatingState() == c.flag);
        CHECK(manager.isCalculating() == c.flag);
        // Announced once when the answer changed (the enabling may have asked already).
        CHECK(rec.take() == (c.flag ? QStringList{"flag"} : QStringList{}));
        // Asking again with nothing changed must not signal a second time.
        manager.updateCalculatingState();
        CHECK(rec.take().isEmpty());
    }
}

TEST_CASE("toolpath manager: adding a toolpath, hovering and moving groups")
{
    TiledDocument doc;
    doc.selection = QStringList{"e1", "e2"};
    ToolpathManager manager(&doc);
    SignalRecorder rec;
    rec.watch(&manager, &ToolpathManager::documentChanged, "doc");

    auto a = MarkToolpath::create(nullptr, "a");
    a->setElementIds({"old"});
    a->setHovered(true);
    // Adding, unlike attaching, replaces the toolpath's elements with the document's selection and
    // clears the hover mark. It also starts the countdown to the first calculation.
    manager.addToolpath(a, nullptr);
    CHECK(manager.groupAt(0)->name() == "Group 1");
    CHECK(a->elementIds() == QStringList{"e1", "e2"});
    CHECK_FALSE(a->isHovered());
    CHECK(manager.isCountingDown());

    ToolpathGroup::Ptr off = manager.createGroup("off");
    off->setEnabled(false);
    auto b = MarkToolpath::create(nullptr, "b");
    // The toolpath enters a disabled group and so becomes disabled itself.
    manager.addToolpath(b, off.get());
    CHECK(off->contains(b.get()));
    CHECK_FALSE(b->isEnabled());

    // Read from a file: the toolpath keeps its own selection.
    auto c = MarkToolpath::create(nullptr, "c");
    c->setElementIds({"own"});
    manager.attachToolpath(c, off);
    CHECK(c->elementIds() == QStringList{"own"});

    // At most one toolpath is hovered: setting one clears the others, and null clears them all.
    manager.setHoveredToolpath(c.get());
    CHECK((!a->isHovered() && !b->isHovered() && c->isHovered()));
    manager.setHoveredToolpath(nullptr);
    CHECK((!a->isHovered() && !b->isHovered() && !c->isHovered()));

    ToolpathGroup::Ptr first = manager.groupAt(0);
    rec.clear();
    // The first group cannot go up nor the last one down. Both calls answer false and send
    // nothing, so no false change is recorded.
    CHECK_FALSE(manager.moveGroupUp(first.get()));
    CHECK_FALSE(manager.moveGroupDown(off.get()));
    CHECK(rec.take().isEmpty());
    CHECK(manager.moveGroupDown(first.get()));
    CHECK(manager.groupIndex(first) == 1);
    CHECK(manager.moveGroupUp(first.get()));
    CHECK(manager.groupIndex(first) == 0);
    CHECK(rec.take() == QStringList{"doc", "doc"});
    // The moved groups still reach the manager.
    off->setName("renamed");
    CHECK(rec.take() == QStringList{"doc"});
}

namespace {

using fixture::LoopToolpath;
using fixture::waitFor;

// A document with one square and a manager that calculates with metric variables; its countdown
// runs on a clock the test moves.
struct LiveFixture
{
    LiveFixture() { doc.addSquare("sq", 0, 0, 10); }
    // The run time is roughly steps times stepMicros: 150 steps of 1000 microseconds take about
    // 0.15 s. Attaching comes last, so the toolpath is complete when the manager first sees it.
    std::shared_ptr<LoopToolpath> add(const QString& name, int steps, int stepMicros)
    {
        auto t = LoopToolpath::create(&doc);
        t->setName(name);
        t->setElementIds({"sq"});
        t->steps = steps;
        t->stepMicros = stepMicros;
        manager->attachToolpath(t, nullptr);
        return t;
    }
    // Reads the names of this process's threads from the Linux /proc tree. A thread may end
    // between the listing and the open, so a file that does not open is passed over. The kernel
    // keeps only 15 characters of a name, so names looked for here must be short.
    static QStringList threadNames()
    {
        QStringList out;
        for (const QFileInfo& task :
             QDir("/proc/self/task").entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(task.filePath() + "/comm");
            if (comm.open(QIODevice::ReadOnly))
                out.append(QString::fromUtf8(comm.readAll()).trimmed());
        }
        return out;
    }
    // Moves the countdown's clock on and delivers what that sets off.
    void advance(int milliseconds)
    {
        countdown->advance(milliseconds);
        QCoreApplication::processEvents();
    }
    // Lets countdowns run out, one after another, until the condition holds (the calculations
    // themselves run on the pool, in real time).
    bool runUntil(const std::function<bool()>& condition)
    {
        return waitFor(
            [&] {
                // Tested before the clock moves, so that a condition already met does not set off
                // another step.
                if (condition())
                    return true;
                if (manager->isCountingDown())
                    advance(ToolpathManager::kCountdownMs);
                return condition();
            },
            60000);
    }

    // The order of these members matters. The manager's initializer uses the document and sets the
    // countdown pointer, so both have to come before it; declared later, the pointer would be
    // reset to null. The manager is also destroyed before its document.
    fixture::TestDocument doc;
    // Only borrowed: the manager owns the countdown. A test that puts in another one has to point
    // this at it, or advance would use a deleted object.
    ManualCountdown* countdown = nullptr;
    std::unique_ptr<ToolpathManager> manager = [this] {
        auto m = std::make_unique<ToolpathManager>(&doc);
        auto manual = std::make_unique<ManualCountdown>();
        countdown = manual.get();
        m->setCountdown(std::move(manual));
        m->onDocumentExpressionContextChanged(fixture::metricContext());
        return m;
    }();
};

} // namespace

TEST_CASE("toolpath manager: edits postpone the calculation to one second after the last")
{
    LiveFixture f;
    auto t = f.add("edited", 5, 100);
    REQUIRE(f.manager->isCountingDown());
    // Three edits 400 ms apart: each restarts the countdown.
    for (int i = 0; i < 3; ++i) {
        // Three times 400 ms is 1200 ms, more than the full second. Without a restart at each edit
        // the calculation would have begun by the third pass.
        f.advance(400);
        CHECK(t->started.load() == 0);
        // The values 1, 2 and 3 each differ from the one held before, starting from the default of
        // 3. A setter ignores a value within its tolerance, and then nothing would restart.
        t->setStepdown(1.0 + i);
    }
    // Not before the full second...
    f.advance(ToolpathManager::kCountdownMs - 1);
    CHECK(f.manager->runningCount() == 0);
    CHECK(t->started.load() == 0);
    // Nothing runs yet, but the toolpath is stale, and that alone keeps the flag up.
    CHECK(f.manager->isCalculating());
    // ...but at it, once.
    f.advance(1);
    // The job starts on a pool thread, so its start has to be waited for even though the step has
    // already run.
    REQUIRE(waitFor([&] { return t->started.load() == 1; }));
    // A finished result is taken over by a later step, so countdowns must go on running out until
    // the flag drops.
    REQUIRE(f.runUntil([&] { return !f.manager->isCalculating(); }));
    CHECK(t->started.load() == 1);
    CHECK(t->published.load() == 1);
}

TEST_CASE("toolpath manager: a countdown put in while one runs counts a full second from then")
{
    LiveFixture f;
    auto t = f.add("swapped", 1, 1);
    REQUIRE(f.manager->isCountingDown());
    f.advance(600);
    // The old countdown goes with its 400 ms left; the new one starts from its own zero.
    auto second = std::make_unique<ManualCountdown>();
    // Taken before the move empties the unique pointer. From here on advance drives the new
    // countdown.
    f.countdown = second.get();
    f.manager->setCountdown(std::move(second));
    CHECK(f.manager->isCountingDown());
    // 999 ms is well past the 400 ms the old countdown had left, so a remainder carried over would
    // show as a start here.
    f.advance(ToolpathManager::kCountdownMs - 1);
    CHECK(f.manager->runningCount() == 0);
    CHECK(t->started.load() == 0);
    f.advance(1);
    CHECK(waitFor([&] { return t->started.load() == 1; }));
}

TEST_CASE("toolpath manager: after an edit the calculating flag holds until the result is taken over")
{
    LiveFixture f;
    auto t = f.add("flagged", 20, 1000);
    // Lets the first calculation settle completely, so that the edit below begins from a lowered
    // flag and a count of one published result.
    REQUIRE(f.runUntil([&] { return t->published.load() == 1 && !f.manager->isCalculating(); }));

    t->setStepdown(2.5);
    CHECK(f.manager->isCalculating());
    // Watch the flag at every event: it never drops while the new result is not installed.
    int early = 0;
    QObject::connect(f.manager.get(), &ToolpathManager::toolpathsCalculatingChanged, [&] {
        // Only a drop of the flag is judged. At that moment the second result has to be published
        // and taken over and the toolpath valid; otherwise the drop came too early.
        if (!f.manager->isCalculating() &&
            (t->hasPendingResult() || !t->isValid() || t->published.load() < 2))
            ++early;
    });
    REQUIRE(f.runUntil([&] { return !f.manager->isCalculating(); }));
    CHECK(early == 0);
    CHECK(t->published.load() == 2);
    CHECK(t->isValid());
    CHECK_FALSE(t->hasPendingResult());
}

TEST_CASE("toolpath manager: removing a toolpath waits for another one's calculation")
{
    LiveFixture f;
    auto slow = f.add("slow", 150, 1000);
    auto other = f.add("other", 1, 1);
    // Starts both toolpaths at once, without the clock. The slow one needs about 0.15 s and so is
    // still running when the other is removed.
    f.manager->update();
    REQUIRE(slow->isCalculating());
    // The call returns only when the pool is idle, so the checks after it need no waiting. The
    // published result shows that the slow calculation ran to its end.
    f.manager->removeToolpath(other);
    // Waited for, not cancelled.
    CHECK(f.manager->runningCount() == 0);
    CHECK_FALSE(slow->isCalculating());
    CHECK(slow->published.load() == 1);
    CHECK(f.manager->toolpathCount() == 1);
    CHECK_FALSE(f.manager->groupOf(other));
}

TEST_CASE("toolpath manager: cancelling all calculations keeps the suspended flag")
{
    for (bool suspended : {false, true}) {
        CAPTURE(suspended);
        LiveFixture f;
        // About 2 s of work, long enough for the cancel to arrive while it runs.
        auto t = f.add("long", 2000, 1000);
        if (suspended)
            f.manager->setSuspended();
        // Nothing pending: nothing happens.
        f.manager->cancelAll();
        CHECK(f.manager->isSuspended() == suspended);
        CHECK(t->started.load() == 0);

        // Started on the toolpath itself, because the step of a suspended manager would not start
        // it. It still uses the manager's pool, so the cancel has to find it there.
        t->calculateInThreadPool(ToolpathTile(), f.manager->expressionContext(), f.manager->pool(), false);
        // Waiting for the start makes sure that the cancel meets a running job and not one still
        // in the queue.
        REQUIRE(waitFor([&] { return t->started.load() == 1; }));
        f.manager->cancelAll();
        // Stopped by the cancel, not run out.
        CHECK(t->stepsRun.load() < t->steps.load());
        CHECK(f.manager->runningCount() == 0);
        // A cancelled calculation must not publish a partial result.
        CHECK(t->published.load() == 0);
        CHECK(f.manager->isSuspended() == suspended);
    }
}

TEST_CASE("toolpath manager: workers carry the toolpaths' names, and a closed document leaves no job")
{
    LiveFixture f;
    auto t = f.add("Named pocket", 100000, 1000);
    f.manager->update();
    // A worker shows the name only while it runs the job, so the thread list is read once the job
    // is known to be running.
    REQUIRE(waitFor([&] { return t->running.load(); }));
    CHECK(LiveFixture::threadNames().contains("Named pocket"));

    // The toolpath is held by the test and outlives the manager, so its counters can still be
    // read. Destroying the manager has to wait for the job to stop, as the checks follow at once.
    f.manager.reset();
    // Killed rather than run out: 100 s of steps end at once.
    CHECK(t->stepsRun.load() < t->steps.load());
    CHECK_FALSE(t->running.load());
    CHECK_FALSE(t->isCalculating());
    CHECK_FALSE(LiveFixture::threadNames().contains("Named pocket"));
}

namespace {

// Gates that hold pool jobs until the test opens them. Only a fault lets the bound pass: the job
// then goes on, so that a wait serving no events fails the run instead of hanging it.
class JobGates
{
public:
    // All gates start closed, and an opened one stays open.
    explicit JobGates(int count) : m_open(std::size_t(count), false) {}
    void wait(int gate)
    {
        // The gate is tested under the lock before the thread sleeps, so one opened before the job
        // arrives is not missed.
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::milliseconds(tsupport::kConditionWaitMs),
                                [&] { return bool(m_open[std::size_t(gate)]); }))
            m_timedOut = true;
    }
    void open(int gate)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open[std::size_t(gate)] = true;
        m_changed.notify_all();
    }
    bool timedOut()
    {
        // The jobs set this flag on pool threads, so reading it takes the lock too.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_timedOut;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<bool> m_open;
    bool m_timedOut = false;
};

} // namespace

TEST_CASE("toolpath manager: finishing serves events until the pool ends, jobs started meanwhile included")
{
    ToolpathManager manager(nullptr);

    // The jobs refer to these locals, which are destroyed before the manager, so both jobs have to
    // be over by the time the case ends.
    JobGates gates(2);
    std::atomic<bool> firstDone{false};
    std::atomic<bool> secondDone{false};
    manager.pool().AddJob([&] {
        gates.wait(0);
        firstDone = true;
    });
    // Only events served during the wait open the gates: the first one starts a second job and
    // lets the first end, the one it posts lets the second end.
    int served = 0;
    // A zero timer fires only when events are served, and nothing above the finishing call serves
    // them. A wait that blocked the thread would leave both gates closed until the bound ran out.
    QTimer::singleShot(0, &manager, [&] {
        ++served;
        // Added before the first gate opens, so the pool is never idle in between and the wait
        // cannot end with the second job still to come.
        manager.pool().AddJob([&] {
            gates.wait(1);
            secondDone = true;
        });
        gates.open(0);
        // Posted from within an event, so the second gate opens only if the wait goes on serving
        // events after the first timer.
        QTimer::singleShot(0, &manager, [&] {
            ++served;
            gates.open(1);
        });
    });
    manager.finishCalculations();
    CHECK_FALSE(gates.timedOut());
    // Both timers have fired inside the finishing call, since nothing here serves events after it
    // returns.
    CHECK(served == 2);
    CHECK(firstDone.load());
    CHECK(secondDone.load());
    CHECK(manager.runningCount() == 0);
}
