// "Smooth", the Design tab's "Fillet All", run through the window: replacing or adding beside, the
// one "Fillet All" step and its undo, outlines that vanish, cancel, and each outline of a text
// smoothed on its own.
#include "../support/CommandDriver.h"
#include "edittests.h"
#include "filletdriver.h"

#include "actions/ReplaceGeometry.h"
#include "canvas/items/TempItem.h"
#include "commands/edit/shaping/CmdFilletAll.h"
#include "document/CADDoc.h"
#include "forms/edit/FilletAllForm.h"

#include "cad2d/RectangleGeometry.h"
#include "cad2d/text/TextGeometry.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include <doctest/doctest.h>

#include <cmath>

using namespace cmdtests;
using namespace edittests;

namespace {

// As the object is still available after a run, tests also use this to check that previews and
// results were cleared.
CmdFilletAll& command()
{
    auto* c = dynamic_cast<CmdFilletAll*>(CadCommandEx::findCommand("Smooth", nullptr));
    REQUIRE(c);
    return *c;
}

std::shared_ptr<DocElementEx> rectangle(double x1, double y1, double x2, double y2)
{
    return DocElementEx::create(DocElementEx::newId(),
                                RectangleGeometry::create(0, {}, x1, y1, x2, y2, 0, 0));
}

// Flattens the outline into short straight pieces before measuring, so rounded corners come out
// slightly off and callers compare with a tolerance. An element for which pathOf gives nothing
// ends the test.
double area(const std::shared_ptr<DocElementEx>& element)
{
    auto p = pathOf(element);
    REQUIRE(bool(p));
    return p->nodes().toPolyline(0.001).Area();
}

struct SmoothDriver : FilletFormDriver<FilletAllForm>
{
    // The box is found by its object name, and the form must be open. Setting the state it already
    // has sends no change signal, so only a real change triggers a recalculation.
    void setReplace(bool on) { form()->findChild<QCheckBox*>("replace")->setChecked(on); }
};

} // namespace

TEST_CASE("smooth, replacing: two rectangles are rounded in place as one \"Fillet All\" that one undo "
          "reverts")
{
    SmoothDriver d;
    auto a = rectangle(0, 0, 20, 10);
    auto b = rectangle(30, 0, 60, 10);
    d.place({a, b});
    // Keeps the original geometry objects, so the checks can tell an untouched or restored element
    // from one with an equal copy.
    const ElementGeometryPtr oldA = a->geometry(), oldB = b->geometry();
    const CommandResult r = d.run("Smooth", [&] {
        d.typeRadius("2");
        CHECK(command().radius() == 2);
        CHECK(d.countText() == "2 Valid vectors found");
        CHECK(command().previews().size() == 2);
        CHECK(command().previews()[0]->color() == QColor(0, 0, 255));
        // Adding beside is the starting mode; replacing has to be switched on.
        CHECK_FALSE(command().replace());
        d.setReplace(true);
        CHECK(command().replace());
        // Recomputed on the change.
        CHECK(command().previews().size() == 2);
        // The document's undo is refused while the form is open.
        d.window().undo();
        // The extra parentheses keep doctest from splitting the comparison, so it needs no way to
        // print the operands.
        CHECK((a->geometry() == oldA));
        d.key(Qt::Key_Return);
    });
    CHECK(r.status == CommandResult::Ok);
    CHECK(d.dockedForm() == nullptr);
    CHECK(d.doc()->elements().size() == 2);
    CHECK(d.undoNames() == QStringList{"Fillet All"});
    CHECK(d.doc()->lastUndoTag() == CmdFilletAll::kName);
    // Rounding four corners removes (4 - pi) * r * r: with r = 2 about 3.43, which leaves roughly
    // 196.57 of 200 and 296.57 of 300.
    const double cut = (4.0 - M_PI) * 4.0;
    CHECK(std::fabs(area(a) - (200.0 - cut)) < 0.05);
    CHECK(std::fabs(area(b) - (300.0 - cut)) < 0.05);
    // The command object outlives the run, so it has to let go of its previews and results itself.
    CHECK(command().previews().isEmpty());
    CHECK(command().results().empty());

    d.doc()->undo();
    CHECK((a->geometry() == oldA));
    CHECK((b->geometry() == oldB));
}

TEST_CASE("smooth, beside: the rounded copy is added on the active layer and selected, the rectangle stays")
{
    SmoothDriver d;
    auto rect = rectangle(0, 0, 100, 50);
    d.place({rect});
    const ElementGeometryPtr original = rect->geometry();
    d.run("Smooth", [&] {
        d.typeRadius("5");
        d.form()->on_buttonBox_accepted();
    });
    const CADDoc::ElementList elements = d.doc()->elements();
    REQUIRE(elements.size() == 2);
    CHECK((rect->geometry() == original));
    // The copy comes after its source in the document's order.
    const auto copy = elements[1];
    // 5000 less about 21.46 for r = 5. The relative tolerance of 1e-3 allows about 5, so a copy
    // with unrounded corners would fail.
    const double expected = 5000.0 - (4.0 - M_PI) * 25.0;
    CHECK(std::fabs(area(copy) - expected) / expected < 1e-3);
    CHECK((d.doc()->selectedElements() == CADDoc::ElementList{copy}));
    CHECK(copy->layer().uuid == d.doc()->activeLayerId());
    CHECK_FALSE(copy->isGrouped());
    CHECK(d.undoNames() == QStringList{"Fillet All"});
    d.doc()->undo();
    CHECK(d.doc()->elements().size() == 1);
    // Undo also restores the selection, which the command had moved to the copy.
    CHECK((d.doc()->selectedElements() == CADDoc::ElementList{rect}));
}

TEST_CASE("smooth: a bar 6 mm wide at r 4 leaves nothing: beside, Ok records a \"Fillet All\" that changes "
          "nothing; in place, Ok records nothing")
{
    // Each pass builds a new driver and document, so the undo list starts empty for both modes.
    // CAPTURE names the mode in a failure.
    for (const bool replace : {false, true}) {
        CAPTURE(replace);
        SmoothDriver d;
        auto bar = rectangle(0, 0, 60, 6);
        d.place({bar});
        const ElementGeometryPtr original = bar->geometry();
        d.run("Smooth", [&] {
            d.setReplace(replace);
            d.typeRadius("4");
            CHECK(d.countText() == "No valid vectors found");
            CHECK(command().previews().isEmpty());
            // An element whose outline vanishes still has its entry in the results, only with no
            // geometry in it. Code that reads the results must expect an empty list.
            REQUIRE(command().results().size() == 1);
            CHECK(command().results()[0].geometries.empty());
            // Just under half the width something is left.
            d.typeRadius("2.9");
            CHECK(d.countText() == "1 Valid vector found");
            // Goes back to the radius above half the width, 3 mm, so that Ok acts on an empty
            // result and not on the valid one from 2.9.
            d.typeRadius("4");
            d.form()->on_buttonBox_accepted();
        });
        CHECK((d.doc()->elements() == CADDoc::ElementList{bar}));
        CHECK((bar->geometry() == original));
        CHECK((d.doc()->selectedElements() == CADDoc::ElementList{bar}));
        CHECK(d.undoNames() == (replace ? QStringList{} : QStringList{"Fillet All"}));
    }
}

TEST_CASE("smooth: cancel and Escape change nothing; nothing selected is an error")
{
    SmoothDriver d;
    const CommandResult none = d.run("Smooth");
    CHECK(none.status == CommandResult::Error);
    CHECK(none.message == "No vectors selected");
    CHECK(d.boxes() == QStringList{"Error: No vectors selected"});

    auto rect = rectangle(0, 0, 20, 10);
    d.place({rect});
    const ElementGeometryPtr original = rect->geometry();
    // Replacing is switched on in both runs because that mode would alter the rectangle itself if
    // anything were applied. The form's Cancel and the Escape key are tried in turn.
    d.run("Smooth", [&] {
        d.typeRadius("2");
        d.setReplace(true);
        d.form()->on_buttonBox_rejected();
    });
    d.run("Smooth", [&] {
        d.typeRadius("2");
        d.setReplace(true);
        d.key(Qt::Key_Escape);
    });
    CHECK((rect->geometry() == original));
    CHECK(d.undoNames().isEmpty());
    CHECK(d.doc()->elements().size() == 1);
    CHECK(command().previews().isEmpty());
}

TEST_CASE("smooth: each outline of a text is smoothed on its own; in place the text takes the first and the "
          "hole becomes an element of its own")
{
    SmoothDriver d;
    auto text =
        DocElementEx::create(DocElementEx::newId(), TextGeometry::create(QTransform(), "O", QFont(), 20, 0));
    // The rest of the test relies on the letter giving exactly two outlines, the ring and its
    // hole.
    REQUIRE(text->geometry()->pathCount() == 2);
    d.place({text});
    d.run("Smooth", [&] {
        d.typeRadius("0.3");
        CHECK(d.countText() == "2 Valid vectors found");
        // Results are counted per source element and geometries per outline: one text, two
        // outlines.
        REQUIRE(command().results().size() == 1);
        CHECK(command().results()[0].geometries.size() == 2);
        d.setReplace(true);
        d.key(Qt::Key_Return);
    });
    const CADDoc::ElementList elements = d.doc()->elements();
    REQUIRE(elements.size() == 2);
    REQUIRE(bool(pathOf(elements[0])));
    REQUIRE(bool(pathOf(elements[1])));
    // Outer ring and hole, not merged into one area.
    const QRectF outer = elements[0]->geometry()->boundingRect();
    const QRectF hole = elements[1]->geometry()->boundingRect();
    // Accepts either order, as the test does not fix which outline the text element takes.
    CHECK((outer.contains(hole) || hole.contains(outer)));
    CHECK(d.undoNames() == QStringList{"Fillet All"});
    // One undo must both return the text's element and remove the one added for the second
    // outline.
    d.doc()->undo();
    CHECK((d.doc()->elements() == CADDoc::ElementList{text}));
}
