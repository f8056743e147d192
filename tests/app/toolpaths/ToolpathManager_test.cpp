#include "mark_toolpath.h"
#include "toolpaths/ToolpathManager.h"

#include "elements/DocElementEx.h"

#include "SignalRecorder.h"

#include <doctest/doctest.h>

using fixture::MarkToolpath;
using tsupport::SignalRecorder;

namespace {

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
        ToolpathGroup::Ptr g = f.manager.lastGroup();
        REQUIRE(g);
        CHECK(g->name() == "Group 1");
        CHECK(f.manager.groupCount() == 1);
        CHECK(f.rec.take() == QStringList{"doc", "doc"});
        CHECK(f.manager.lastGroup() == g);
        CHECK(f.rec.log().isEmpty());
    }
    SUBCASE("an empty name counts the groups, whatever their names")
    {
        f.manager.addGroup(f.looseGroup("Group 4", {}));
        f.manager.addGroup(f.looseGroup("b", {}));
        f.manager.addGroup(f.looseGroup("c", {}));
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
    SUBCASE("inserting a group with toolpaths announces and invalidates each, then the document twice")
    {
        ToolpathGroup::Ptr g = f.looseGroup("g", {0, 1});
        f.paths[0]->valid = f.paths[1]->valid = true;
        f.manager.insertGroup(g, 0);
        CHECK(f.rec.take() == QStringList{"added(t0)", "added(t1)", "doc", "doc"});
        CHECK_FALSE(f.paths[0]->isValid());
        CHECK_FALSE(f.paths[1]->isValid());
        CHECK(f.manager.groupIndex(g) == 0);

        f.manager.removeGroup(g);
        CHECK(f.rec.take() == QStringList{"removed(t0)", "removed(t1)", "doc"});
        CHECK(f.manager.groupIndex(g) == -1);
        CHECK(g->count() == 2); // the group keeps its toolpaths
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
    CHECK(f.rec.take() == QStringList{"doc", "doc", "added(t0)", "doc", "doc", "tpChanged(t0)", "doc"});

    f.paths[0]->setName("renamed");
    CHECK(f.rec.take() == QStringList{"tpChanged(t0)", "doc"});

    // Undo of a group delete: removed, the toolpath is quiet; put back, it is heard again.
    ToolpathGroup::Ptr g = f.manager.lastGroup();
    f.manager.removeGroup(g);
    f.rec.clear();
    f.paths[0]->setName("quiet");
    CHECK(f.rec.take().isEmpty());
    f.manager.insertGroup(g, 0);
    f.rec.clear();
    f.paths[0]->setName("heard");
    CHECK(f.rec.take() == QStringList{"tpChanged(t0)", "doc"});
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
    CHECK(f.rec.take() == QStringList{"removed(t2)", "doc", "doc", "tpChanged(t2)", "doc"});
    CHECK(b->count() == 0);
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
    ToolpathGroup::Ptr a = f.looseGroup("a", {3, 1});
    ToolpathGroup::Ptr b = f.looseGroup("b", {0, 2});
    f.manager.addGroup(a);
    f.manager.addGroup(b);

    CHECK(f.ids(f.manager.toolpathsUsingElementId("e1")) == QStringList{"t3", "t0", "t2"});
    CHECK(f.ids(f.manager.toolpathsUsingElementId("e2")) == QStringList{"t1", "t2"});
    CHECK(f.manager.toolpathsUsingElementId("e9").isEmpty());
    auto element = DocElementEx::create("e2", nullptr);
    CHECK(f.ids(f.manager.toolpathsUsingElement(element)) == QStringList{"t1", "t2"});

    CHECK(f.ids(f.manager.allToolpaths()) == QStringList{"t3", "t1", "t0", "t2"});
    CHECK(f.manager.toolpathCount() == 4);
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
    f.paths[2]->setSelection({{}, {"L1"}});
    f.manager.addGroup(f.looseGroup("a", {0, 1, 2}));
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
    SUBCASE("removing an element takes it out of every toolpath")
    {
        f.rec.clear();
        QStringList out;
        f.manager.removeElement(DocElementEx::create("e2", nullptr), out);
        CHECK(out == QStringList{"t0", "t1"});
        CHECK(f.paths[0]->elementIds() == QStringList{"e1"});
        CHECK(f.paths[1]->elementIds().isEmpty());
        CHECK(f.rec.log().endsWith("doc"));

        out.clear();
        f.rec.clear();
        f.manager.removeElement(DocElementEx::create("e9", nullptr), out);
        CHECK(out.isEmpty());
        CHECK(f.rec.take() == QStringList{"doc"});
    }
    SUBCASE("relief changes count only enabled toolpaths that use the relief")
    {
        CHECK_FALSE(f.manager.reliefChanged());
        f.paths[1]->usesRelief = true;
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
        f.manager.onDocumentExpressionContextChanged(nullptr);
        for (int i = 0; i < 3; ++i)
            CHECK_FALSE(f.paths[i]->isValid());
    }
    SUBCASE("clearing removes every toolpath and group")
    {
        f.rec.clear();
        f.manager.clearAll();
        CHECK(f.rec.take() == QStringList{"removed(t0)", "removed(t1)", "removed(t2)", "doc"});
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
