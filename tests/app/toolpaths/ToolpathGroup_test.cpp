/*
 * Checks a toolpath group's edits by the exact run of signals they send and the order of toolpaths
 * they leave. The fixture makes five toolpaths, puts the first few into a group and only then
 * starts recording, so a log holds just what the test itself did. Labels turn the pointers in the
 * signals into short names that can be compared as text. Later cases cover the enabled flag, moves
 * as undo steps, the remapping of ids, copying and the group's own JSON.
 */
#include "mark_toolpath.h"
#include "toolpath_fixture.h"
#include "toolpaths/ToolpathGroup.h"

#include "SignalRecorder.h"

#include <doctest/doctest.h>

#include <QJsonArray>

using fixture::MarkToolpath;
using tsupport::SignalRecorder;

namespace {

// A group of named toolpaths with every group signal recorded.
struct GroupFixture
{
    // The count says how many of the five toolpaths join the group, from t0 on, and so may not
    // exceed 5. The others stay outside, to be inserted later or to serve as absent ones.
    explicit GroupFixture(int count)
    {
        group = ToolpathGroup::create(nullptr);
        for (int i = 0; i < 5; ++i) {
            paths.append(MarkToolpath::create(nullptr, QString("t%1").arg(i)));
            rec.label(static_cast<IToolpath*>(paths[i].get()), QString("t%1").arg(i));
        }
        for (int i = 0; i < count; ++i)
            group->addToolpath(paths[i]);
        // Watching starts after the group is filled, so the adds above leave no entries in the
        // log.
        rec.label(group.get(), "g");
        rec.watch(group.get(), &ToolpathGroup::beforeAddToolpath, "beforeAdd");
        rec.watch(group.get(), &ToolpathGroup::afterAddToolpath, "afterAdd");
        rec.watch(group.get(), &ToolpathGroup::toolpathAdded, "added");
        rec.watch(group.get(), &ToolpathGroup::beforeRemoveToolpath, "beforeRemove");
        rec.watch(group.get(), &ToolpathGroup::afterRemoveToolpath, "afterRemove");
        rec.watch(group.get(), &ToolpathGroup::toolpathRemoved, "removed");
        rec.watch(group.get(), &ToolpathGroup::changed, "changed");
    }
    QStringList order() const
    {
        QStringList out;
        for (const IToolpath::Ptr& t : group->toolpaths())
            out.append(t->uuid());
        return out;
    }

    // Declared first and so destroyed last: a signal sent while the group or the toolpaths are
    // going down would still find a live recorder.
    SignalRecorder rec;
    ToolpathGroup::Ptr group;
    QVector<std::shared_ptr<MarkToolpath>> paths;
};

} // namespace

TEST_CASE("toolpath group: add, insert and remove signal in order and never move a present toolpath")
{
    struct Case
    {
        const char* what;
        int start; // toolpaths t0.. already in the group
        char op;   // 'a' add, 'i' insert, 'r' remove
        int path;  // which toolpath
        int index; // insert position
        // An empty log stands for a call that must do nothing; the loop below derives the expected
        // return value and invalidation count from it.
        QStringList log;
        QStringList order;
    };
    // Shared by the three rows that append. The logged index is the place the toolpath really
    // takes, so asking for 2, 7 or -1 in a group of two is logged as 2 each time.
    const QStringList addT2{"beforeAdd(g,t2,2)", "afterAdd(g,t2)", "added(t2)", "changed"};
    const Case cases[] = {
        {"add to an empty group",
         0,
         'a',
         0,
         0,
         {"beforeAdd(g,t0,0)", "afterAdd(g,t0)", "added(t0)", "changed"},
         {"t0"}},
        {"add a present toolpath", 2, 'a', 1, 0, {}, {"t0", "t1"}},
        {"insert at the front",
         2,
         'i',
         2,
         0,
         {"beforeAdd(g,t2,0)", "afterAdd(g,t2)", "added(t2)", "changed"},
         {"t2", "t0", "t1"}},
        {"insert in the middle",
         2,
         'i',
         2,
         1,
         {"beforeAdd(g,t2,1)", "afterAdd(g,t2)", "added(t2)", "changed"},
         {"t0", "t2", "t1"}},
        {"insert at the count appends", 2, 'i', 2, 2, addT2, {"t0", "t1", "t2"}},
        {"insert past the end appends", 2, 'i', 2, 7, addT2, {"t0", "t1", "t2"}},
        {"insert at -1 appends", 2, 'i', 2, -1, addT2, {"t0", "t1", "t2"}},
        {"insert a present toolpath elsewhere", 3, 'i', 2, 0, {}, {"t0", "t1", "t2"}},
        {"insert a present toolpath past the end", 3, 'i', 0, 9, {}, {"t0", "t1", "t2"}},
        {"remove",
         3,
         'r',
         1,
         0,
         {"beforeRemove(g,t1)", "afterRemove(g,t1)", "removed(t1)", "changed"},
         {"t0", "t2"}},
        {"remove an absent toolpath", 2, 'r', 3, 0, {}, {"t0", "t1"}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        GroupFixture f(c.start);
        // Read after the fixture is built, because joining the group there has already invalidated
        // the toolpaths it holds.
        const int before = f.paths[c.path]->invalidations;
        bool removed = false;
        if (c.op == 'a')
            f.group->addToolpath(f.paths[c.path]);
        else if (c.op == 'i')
            f.group->insertToolpath(f.paths[c.path], c.index);
        else
            removed = f.group->removeToolpath(f.paths[c.path]);
        CHECK(f.rec.log() == c.log);
        CHECK(f.order() == c.order);
        // The return value has to agree with the signals: true along with the four removal
        // signals, false along with none.
        if (c.op == 'r')
            CHECK(removed == !c.log.isEmpty());
        // Every toolpath that enters the group is calculated again; nothing else is touched.
        const bool entered = c.op != 'r' && !c.log.isEmpty();
        CHECK(f.paths[c.path]->invalidations == before + (entered ? 1 : 0));
    }
}

TEST_CASE("toolpath group: the enabled flag and the name")
{
    GroupFixture f(2);
    SUBCASE("a disabled group disables what it gets, enabling enables all")
    {
        // The flag is passed down to the members, yet the group signals once, not once for each
        // toolpath. A toolpath inserted afterwards takes the group's disabled state.
        f.group->setEnabled(false);
        CHECK(f.rec.take() == QStringList{"changed"});
        CHECK_FALSE(f.paths[0]->isEnabled());
        f.group->insertToolpath(f.paths[2], 0);
        CHECK_FALSE(f.paths[2]->isEnabled());
        f.group->setEnabled(true);
        for (int i = 0; i < 3; ++i)
            CHECK(f.paths[i]->isEnabled());
    }
    SUBCASE("setting the present values emits nothing and touches no toolpath")
    {
        // One member is switched off by hand while the group stays enabled. If setting the group's
        // present value passed the flag down again, this toolpath would come back on.
        f.paths[1]->setEnabled(false);
        f.group->setName("Roughing");
        f.rec.clear();
        f.group->setEnabled(true);
        f.group->setName("Roughing");
        f.group->setExpanded(false);
        CHECK(f.rec.log().isEmpty());
        CHECK_FALSE(f.paths[1]->isEnabled());
    }
    SUBCASE("a plain pointer removes through the toolpath's own shared pointer")
    {
        CHECK(f.group->removeToolpath(static_cast<IToolpath*>(f.paths[0].get())));
        CHECK(f.order() == QStringList{"t1"});
        // The fixture still owns the toolpath, so the pointer remains valid after the removal and
        // the second call can answer false.
        CHECK_FALSE(f.group->removeToolpath(static_cast<IToolpath*>(f.paths[0].get())));
    }
}

TEST_CASE("toolpath group: moving a toolpath is an undoable step")
{
    GroupFixture f(4);
    SUBCASE("position 1 to 3 lands at 2; undo puts it back")
    {
        // The target counts places in the list before the move. Taking t1 out of place 1 shifts
        // the later ones down, so 3 becomes 2 and t1 ends between t2 and t3. The call only builds
        // the step; the order changes on redo.
        UndoActionPtr step = f.group->moveToolpathTo(f.paths[1], 3);
        REQUIRE(step);
        CHECK(step->name == "Move Toolpath");
        CHECK(f.order() == QStringList{"t0", "t1", "t2", "t3"});
        CHECK(step->redo(nullptr));
        CHECK(f.order() == QStringList{"t0", "t2", "t1", "t3"});
        CHECK(step->undo(nullptr));
        CHECK(f.order() == QStringList{"t0", "t1", "t2", "t3"});
    }
    SUBCASE("towards the front")
    {
        // Moving forward needs no correction: taking out a later toolpath shifts nothing before
        // it, so 0 stays 0.
        UndoActionPtr step = f.group->moveToolpathTo(f.paths[3], 0);
        REQUIRE(step);
        step->redo(nullptr);
        CHECK(f.order() == QStringList{"t3", "t0", "t1", "t2"});
    }
    SUBCASE("the step keeps its group alive after the group left everything else")
    {
        // A weak pointer watches the group without owning it. After the fixture lets go, the step
        // is the owner that is left, so the group must live exactly until the step is dropped. The
        // move from 0 to 2 lands at 1.
        std::weak_ptr<ToolpathGroup> watch = f.group;
        UndoActionPtr step = f.group->moveToolpathTo(f.paths[0], 2);
        f.group.reset();
        REQUIRE_FALSE(watch.expired());
        CHECK(step->redo(nullptr));
        CHECK(watch.lock()->indexOf(f.paths[0]) == 1);
        step.reset();
        CHECK(watch.expired());
    }
    SUBCASE("no step for the same place or an absent toolpath")
    {
        // A null step means there is nothing to undo, so callers have to test the result before
        // they use it.
        CHECK_FALSE(f.group->moveToolpathTo(f.paths[2], 2));
        CHECK_FALSE(f.group->moveToolpathTo(f.paths[4], 0));
    }
    SUBCASE("a group without an owner cannot make one")
    {
        // This group lives on the stack and no shared pointer owns it. The step needs a shared
        // pointer to its group to keep it alive, and asking for one here throws.
        ToolpathGroup loose(nullptr);
        loose.addToolpath(f.paths[0]);
        loose.addToolpath(f.paths[1]);
        CHECK_THROWS_AS(loose.moveToolpathTo(f.paths[0], 2), std::bad_weak_ptr);
    }
}

TEST_CASE("toolpath group: remapping shares one map with everything copied together")
{
    GroupFixture f(3);
    f.paths[0]->setElementIds({"e1", "e2"});
    f.paths[1]->setElementIds({"e2", "e3"});
    f.paths[2]->setSelection({{}, {"L1", "L2"}});
    IdMap map;
    // L1 is mapped beforehand, as if its layer had been copied earlier, while L2 is left for the
    // group to map.
    map.insert("L1", "L1-copy");
    const QString oldGroup = f.group->uuid();
    // Set by hand, as otherwise the toolpaths would be invalid already and the check after the
    // remapping would prove nothing.
    for (auto& t : f.paths)
        t->valid = true;
    f.rec.clear();
    // The map is read and filled in the same call: an id it knows gets the mapped value, a new one
    // gets a fresh entry. That is why the checks below can look up the new ids by the old ones.
    f.group->remapIds(map);

    CHECK(f.rec.log().endsWith("changed"));
    CHECK(f.group->uuid() == map.value(oldGroup));
    CHECK(f.group->uuid() != oldGroup);
    for (int i = 0; i < 3; ++i) {
        CHECK(f.paths[i]->uuid() == map.value(QString("t%1").arg(i)));
        CHECK_FALSE(f.paths[i]->isValid());
    }
    const QStringList a = f.paths[0]->elementIds();
    const QStringList b = f.paths[1]->elementIds();
    CHECK(a == QStringList{map.value("e1"), map.value("e2")});
    CHECK(b == QStringList{map.value("e2"), map.value("e3")});
    CHECK(a[1] == b[0]); // e2 was shared and still is
    CHECK(a[0] != a[1]);
    // Layers go through the same map and stay the input: a known one as mapped, a new one fresh.
    const QStringList layers = f.paths[2]->selectedLayers();
    REQUIRE(layers.size() == 2);
    CHECK(layers[0] == "L1-copy");
    CHECK(layers[1] == map.value("L2"));
    CHECK(layers[1] != "L2");
    CHECK(f.paths[2]->elementIds().isEmpty());
}

TEST_CASE("toolpath group: copy, look-ups and JSON")
{
    GroupFixture f(2);
    f.group->setName("Finish");
    f.group->setEnabled(false);
    f.group->setExpanded(false);

    // A copy takes the name and the flags but not the identity: it has its own uuid and starts
    // without toolpaths.
    ToolpathGroup copy(*f.group);
    CHECK(copy.name() == "Finish");
    CHECK_FALSE(copy.isEnabled());
    CHECK_FALSE(copy.isExpanded());
    CHECK(copy.uuid() != f.group->uuid());
    CHECK(copy.count() == 0);

    CHECK(f.group->findToolpath("t1") == f.paths[1]);
    CHECK_FALSE(f.group->findToolpath("t9"));
    CHECK(f.group->indexOf(f.paths[1]) == 1);
    CHECK(f.group->indexOf(f.paths[3]) == -1);
    CHECK(ToolpathGroup(nullptr).indexOf(f.paths[0]) == -1);
    CHECK(f.group->getToolpath(1) == f.paths[1].get());

    // Without the toolpaths only the group's own four fields are written. The expected list is
    // alphabetical because QJsonObject returns its keys sorted.
    const QJsonObject plain = f.group->toJson(false);
    CHECK(plain.keys() == QStringList{"enabled", "expanded", "name", "uuid"});
    const QJsonObject full = f.group->toJson(true);
    const QJsonArray list = full.value("TOOLPATH_OBJECTS").toArray();
    REQUIRE(list.size() == 2);
    // Each toolpath entry names its group by uuid, which ties it to the group even when it is read
    // by itself.
    CHECK(list[1].toObject().value("toolpath_group").toString() == f.group->uuid());

    // Reading, with the toolpaths listed, is tested with the toolpath kinds.
    fixture::TestDocument doc;
    // Reading takes over the stored uuid, unlike copying. It needs a document: the group without
    // one, at the end, refuses the same JSON.
    ToolpathGroup back(&doc);
    CHECK(back.fromJson(plain));
    CHECK(back.uuid() == f.group->uuid());
    CHECK(back.name() == "Finish");
    CHECK_FALSE(back.isEnabled());
    CHECK_FALSE(back.isExpanded());
    CHECK_FALSE(ToolpathGroup(nullptr).fromJson(plain));
}
