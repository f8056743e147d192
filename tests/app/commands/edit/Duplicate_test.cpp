// "Duplicate": copies dropped where the user clicks, their groups, layers and toolpath links, one
// undo entry per click, and how the run ends.
#include "copiestests.h"

#include "commands/edit/transform/CmdDuplicate.h"
#include "document/ElementHelpers.h"
#include "forms/transform/DuplicateForm.h"
#include "toolpaths/kinds/ContourToolpath.h"

#include "base/uuidmap.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

using namespace cmdtests;
using namespace copiestests;
using doctests::layerNamed;

namespace {

struct Options
{
    bool groups = true;
    bool links = true;
    bool layers = false;
};

// The boxes as a user sets them; the command hears each change.
void setOptions(CommandDriver& d, const Options& o)
{
    auto* form = dockedForm<DuplicateForm>(d);
    child<QCheckBox>(form, "keepGroups")->setChecked(o.groups);
    child<QCheckBox>(form, "keepToolpathLinks")->setChecked(o.links);
    child<QCheckBox>(form, "useActiveLayer")->setChecked(!o.layers);
}

struct Scene
{
    explicit Scene(CommandDriver& d)
    {
        CADDoc* doc = d.doc();
        doc->setLayers({active, other});
        doc->setActiveLayer(active.uuid);
        a = rectangle(0, 0, 10, 4);
        b = rectangle(12, 0, 4, 4);
        a->setLayer(other);
        b->setLayer(other);
        doc->addElements({a, b});
        // A contour that cuts a only, made before a and b are grouped (selecting one of a group
        // selects all of it).
        doc->setSelectedElements({a});
        doc->toolpathManager().setSuspended();
        contour = doc->toolpathManager().addContourToolpath(newUuidString(), nullptr);
        REQUIRE(contour);
        REQUIRE(contour->elementIds() == QStringList{a->id()});
        a->setGroups({"g1"});
        b->setGroups({"g1"});
        doc->setSelectedElements({a, b});
        REQUIRE(doc->selectionCount() == 2);
        // Grid nodes every 5 mm catch the clicks; nothing else does.
        doc->setGridSpacing(5.0);
        d.setSnap(true, false);
    }

    Layer active = layerNamed("Active");
    Layer other = layerNamed("Other");
    std::shared_ptr<DocElementEx> a, b;
    IToolpath* contour = nullptr;
};

} // namespace

TEST_CASE("duplicate: each click copies the selection centred on the snapped point, as one undo step")
{
    CommandDriver d;
    Scene s(d);
    const CADDoc::ElementList sources = d.doc()->elements();
    CADDoc::ElementList first, second;
    const CommandResult r = d.run("Duplicate", [&] {
        setOptions(d, Options());
        // Aimed near the node (30, 10) of the grid; the selection is 16 x 4 at (0, 0).
        d.click({31.2, 9.3});
        first = addedSince(*d.doc(), sources);
        REQUIRE(first.size() == 2);
        CHECK(near(boundingRectOf(first).center(), QPointF(30, 10)));
        CHECK(d.undoNames().last() == "Add Elements with Toolpaths");
        CHECK(d.doc()->selectedElements() == first);
        // The second click copies the copies.
        d.click({-20.6, -9.4});
        second = addedSince(*d.doc(), sources + first);
        REQUIRE(second.size() == 2);
        CHECK(near(boundingRectOf(second).center(), QPointF(-20, -10)));
        d.key(Qt::Key_Escape);
    });
    CHECK(r.status == CommandResult::Ok);
    CHECK_FALSE(d.dockedForm());
    CHECK(d.undoNames().mid(d.undoNames().size() - 2) ==
          QStringList{"Add Elements with Toolpaths", "Add Elements with Toolpaths"});

    // The shapes are the sources moved whole.
    CHECK(boundsOf(first[0]) == boundsOf(s.a).translated(22, 8));
    CHECK(boundsOf(first[1]) == boundsOf(s.b).translated(22, 8));
    // One new group per click, shared by the two copies and by no source.
    for (const auto& copies : {first, second}) {
        CHECK(copies[0]->groups().size() == 1);
        CHECK(copies[0]->groups() == copies[1]->groups());
        CHECK(copies[0]->outerGroupId() != "g1");
        CHECK(copies[0]->layerRecord().uuid == s.active.uuid);
    }
    CHECK(first[0]->outerGroupId() != second[0]->outerGroupId());
    CHECK(s.a->groups() == QStringList{"g1"});
    // The copy of a joined its contour; b's copy had no toolpath to join.
    CHECK(s.contour->elementIds() == QStringList{s.a->id(), first[0]->id(), second[0]->id()});

    // One undo takes back one click: its copies and their links.
    d.window().undo();
    CHECK(d.doc()->elements() == sources + first);
    CHECK(s.contour->elementIds() == QStringList{s.a->id(), first[0]->id()});
    d.window().undo();
    CHECK(d.doc()->elements() == sources);
    CHECK(s.contour->elementIds() == QStringList{s.a->id()});
}

TEST_CASE("duplicate: the options choose groups, layers and toolpath links of the copies")
{
    struct Row
    {
        const char* name;
        Options options;
    };
    const Row rows[] = {
        {"keep groups off: no copy is grouped", {false, true, false}},
        {"keep layers: the copies go on their sources' layers", {true, true, true}},
        {"keep toolpath links off: the contour keeps its one vector", {true, false, false}},
    };
    for (const Row& row : rows) {
        CAPTURE(row.name);
        CommandDriver d;
        Scene s(d);
        const CADDoc::ElementList sources = d.doc()->elements();
        d.run("Duplicate", [&] {
            setOptions(d, row.options);
            d.click({30, 10});
            d.key(Qt::Key_Return);
        });
        const CADDoc::ElementList copies = addedSince(*d.doc(), sources);
        REQUIRE(copies.size() == 2);
        for (const auto& copy : copies) {
            CHECK(copy->isGrouped() == row.options.groups);
            CHECK(copy->layerRecord().uuid == (row.options.layers ? s.other.uuid : s.active.uuid));
        }
        CHECK(s.contour->elementIds().size() == (row.options.links ? 2 : 1));
    }
}

TEST_CASE("duplicate: nothing selected is refused; Done, an emptied selection and undo")
{
    CommandDriver d;
    SUBCASE("nothing selected")
    {
        CHECK_FALSE(d.window().commandAvailable("Duplicate", {}));
        const CommandResult r = d.run("Duplicate");
        CHECK(r.status == CommandResult::Error);
        CHECK(r.message == "No valid vectors selected.");
    }
    SUBCASE("Done ends the run without a change")
    {
        Scene s(d);
        const QStringList before = d.undoNames();
        d.run("Duplicate", [&] {
            auto* form = dockedForm<DuplicateForm>(d);
            CHECK(child<QLabel>(form, "label")->text() == "Click to place duplicate items.");
            child<QPushButton>(form, "done")->click();
        });
        CHECK_FALSE(d.current());
        CHECK(d.undoNames() == before);
    }
    SUBCASE("a selection emptied during the run ends it")
    {
        Scene s(d);
        d.run("Duplicate", [&] {
            REQUIRE(d.current());
            d.doc()->clearSelection();
            CHECK_FALSE(d.dockedForm());
        });
        CHECK(d.doc()->elements().size() == 2);
    }
    SUBCASE("undo during the run takes back a click and the run goes on with what is selected")
    {
        Scene s(d);
        d.run("Duplicate", [&] {
            setOptions(d, Options());
            d.click({30, 10});
            REQUIRE(d.doc()->elements().size() == 4);
            d.doc()->setSelectedElements({s.a});
            d.window().undo();
            CHECK(d.doc()->elements().size() == 2);
            REQUIRE(d.current());
            d.click({-20, -10});
            d.key(Qt::Key_Escape);
        });
        // Selecting a took its group along: both are copied.
        const auto copies = addedSince(*d.doc(), {s.a, s.b});
        REQUIRE(copies.size() == 2);
        CHECK(near(boundingRectOf(copies).center(), QPointF(-20, -10)));
    }
}
