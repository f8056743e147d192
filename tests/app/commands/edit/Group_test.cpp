// "Group" and "Ungroup": one outer group level added or taken off, layers moved to the first
// element's, the undo step, and when the commands have nothing to do.
#include "../support/CommandDriver.h"
#include "edittests.h"

#include "commands/edit/CmdGroup.h"
#include "document/CADDoc.h"

#include <doctest/doctest.h>

using namespace cmdtests;
using doctests::layerNamed;
using doctests::square;

TEST_CASE("group: A on L1 and B on L2 in g1 get one new outer group and L1; undo gives B back L2 and g1")
{
    CommandDriver d;
    const Layer l1 = layerNamed("L1"), l2 = layerNamed("L2");
    d.doc()->setLayers({l1, l2});
    auto a = square(0, 0), b = square(20, 0);
    a->setLayer(l1);
    b->setLayer(l2);
    b->setGroups({"g1"});
    d.doc()->addElements({a, b});
    d.doc()->setSelectedElements({a, b});
    CHECK(d.window().commandAvailable("Group"));
    d.doc()->markSaved();

    CHECK(d.run("Group").status == CommandResult::Ok);
    CHECK(d.undoNames().last() == "Group Selected");
    const QString outer = a->outerGroupId();
    REQUIRE_FALSE(outer.isEmpty());
    CHECK(outer != "g1");
    CHECK(a->groups() == QStringList{outer});
    CHECK(b->groups() == QStringList{"g1", outer});
    CHECK(b->layerRecord().uuid == l1.uuid);
    CHECK(a->layerRecord().uuid == l1.uuid);
    CHECK(d.doc()->needsSave());
    // Grouped now: nothing more to group.
    CHECK_FALSE(d.window().commandAvailable("Group"));

    d.doc()->markSaved();
    d.doc()->undo();
    CHECK(b->groups() == QStringList{"g1"});
    CHECK(b->layerRecord().uuid == l2.uuid);
    CHECK(a->groups().isEmpty());
    CHECK(a->layerRecord().uuid == l1.uuid);
    CHECK(d.doc()->needsSave());
}

TEST_CASE("group of groups: one ungroup dissolves only the outer level")
{
    CommandDriver d;
    auto a = square(0, 0), b = square(20, 0), c = square(40, 0), e = square(60, 0);
    a->setGroups({"g1"});
    b->setGroups({"g1"});
    c->setGroups({"g2"});
    e->setGroups({"g2"});
    d.doc()->addElements({a, b, c, e});
    d.doc()->setSelectedElements({a, c});
    REQUIRE(d.doc()->selectionCount() == 4);
    CHECK(d.run("Group").status == CommandResult::Ok);
    const QString outer = a->outerGroupId();
    for (const auto& x : {a, b, c, e})
        CHECK(x->outerGroupId() == outer);

    CHECK(d.window().commandAvailable("Ungroup"));
    CHECK(d.run("Ungroup").status == CommandResult::Ok);
    CHECK(d.undoNames().last() == "Ungroup Selected");
    CHECK(a->groups() == QStringList{"g1"});
    CHECK(b->groups() == QStringList{"g1"});
    CHECK(c->groups() == QStringList{"g2"});
    CHECK(e->groups() == QStringList{"g2"});

    SUBCASE("three levels deep, one ungroup leaves the two inner ones")
    {
        auto deep = square(0, 40);
        deep->setGroups({"i1", "i2", "i3"});
        d.doc()->addElements({deep});
        d.doc()->setSelectedElements({deep});
        d.run("Ungroup");
        CHECK(deep->groups() == QStringList{"i1", "i2"});
    }
}

TEST_CASE("group and ungroup with nothing to do")
{
    CommandDriver d;
    auto a = square(0, 0), b = square(20, 0), lone = square(40, 0);
    a->setGroups({"g1"});
    b->setGroups({"g1"});
    d.doc()->addElements({a, b, lone});

    // Two members of one group (the selection takes the whole group): no Group, nothing pushed.
    d.doc()->setSelectedElements({a});
    CHECK_FALSE(d.window().commandAvailable("Group"));
    int before = d.undoNames().size();
    CHECK(d.run("Group").status == CommandResult::Ok);
    CHECK(d.undoNames().size() == before);
    CHECK(d.boxes().isEmpty());

    // One element alone cannot be grouped either.
    d.doc()->setSelectedElements({lone});
    CHECK_FALSE(d.window().commandAvailable("Group"));
    CHECK_FALSE(d.window().commandAvailable("Ungroup"));
    CHECK((CmdGroup::groupElements({lone}) == nullptr));

    // Ungroup without a grouped element, or with nothing selected, still records its step.
    for (bool selected : {true, false}) {
        CAPTURE(selected);
        if (!selected)
            d.doc()->clearSelection();
        before = d.undoNames().size();
        CHECK(d.run("Ungroup").status == CommandResult::Ok);
        CHECK(d.undoNames().size() == before + 1);
        CHECK(d.undoNames().last() == "Ungroup Selected");
        CHECK(lone->groups().isEmpty());
    }

    // The grouping test on its own: one ungrouped element among grouped ones is enough.
    CHECK(CmdGroup::canGroup({a, lone}));
    CHECK(CmdGroup::canGroup({lone, square(0, 0)}));
    CHECK_FALSE(CmdGroup::canGroup({a, b}));
}
