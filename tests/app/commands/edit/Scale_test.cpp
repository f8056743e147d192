// "Scale": typed sizes and factors about the selection's centre, the refusal of factors that are
// no factors, handle drags about the opposite handle, and the free function that other commands
// scale with.
#include "commands/edit/transform/CmdScale.h"
#include "edittests.h"
#include "forms/transform/ScaleForm.h"
#include "transformtests.h"

#include <QCheckBox>
#include <QPushButton>

#include <cmath>
#include <limits>

using namespace cmdtests;
using namespace edittests;
using namespace transformtests;

namespace {

// Sets the state outright, whatever it was before, where a simulated click would flip it.
void setProportional(QWidget* form, bool on)
{
    auto* box = form->findChild<QCheckBox*>("proportional");
    REQUIRE(box);
    box->setChecked(on);
}

void pressDone(QWidget* form)
{
    QTest::mouseClick(form->findChild<QPushButton*>("done"), Qt::LeftButton);
}

// Guards against division by a zero size: 10 / 0 is infinite, and infinity times a coordinate of 0
// is NaN. Control points are looked at for every node, and the bounding box separately, since a
// bad value may show in only one of them.
bool allFinite(const std::shared_ptr<DocElementEx>& e)
{
    for (const path& p : e->geometry()->paths())
        for (int k = 0; k < p.nodeCount(); ++k) {
            const pathNode& n = p.node(k);
            for (const Point2d& q : {n.point, n.cp1, n.cp2})
                if (!std::isfinite(q.x) || !std::isfinite(q.y))
                    return false;
        }
    const QRectF r = e->geometry()->boundingRect();
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) &&
           std::isfinite(r.height());
}

} // namespace

TEST_CASE("scale: a typed width with proportions off, a factor with them on, sizes that are refused")
{
    CommandDriver d;
    d.doc()->setDisplayMM(true);
    auto r = rectangle(0, 0, 10, 4);
    d.doc()->addElements({r});
    d.doc()->setSelectedElements({r});
    const int before = d.undoNames().size();
    // The lambda runs while the command is active and its form docked; pressDone at its end
    // finishes the command, and only then does run return.
    d.run("Scale", [&] {
        auto* form = qobject_cast<ScaleForm*>(d.dockedForm());
        REQUIRE(form);
        CHECK(transformCommand("Scale")->frame()->hideCentre());
        setProportional(form, false);
        // 20 over the current 10 is a factor of 2 in x and 1 in y. About x = 5 the sides go from 0
        // and 10 to -5 and 15.
        type(form, "newX", "20");
        // About the centre (5, 2): only the width changes.
        CHECK(boundsOf(r) == QRectF(-5, 0, 20, 4));
        CHECK(d.undoNames().size() == before + 1);
        CHECK(d.undoNames().last() == "Scale");
        CHECK(form->currentWidth == 20.0);
        CHECK(form->currentHeight == 4.0);
        // The form takes the new size as its current one and the factor falls back to 1, so the
        // next factor counts from 20 by 4 and not from the size at the start.
        CHECK(form->scaleFactor == 1.0);
        CHECK(shown(form, "scale") == 1.0);

        setProportional(form, true);
        // Half of 20 by 4 is 10 by 2. The centre is still (5, 2), which puts the box at 0..10 by
        // 1..3.
        type(form, "scale", "0.5");
        CHECK(boundsOf(r) == QRectF(0, 1, 10, 2));
        CHECK(d.undoNames().size() == before + 2);
        CHECK(shown(form, "scale") == 1.0);

        // A width of 0 or below, and the factor 0, are no sizes: nothing changes, nothing is recorded.
        for (const char* width : {"0", "-10"}) {
            CAPTURE(width);
            type(form, "newX", width);
            CHECK(boundsOf(r) == QRectF(0, 1, 10, 2));
        }
        type(form, "scale", "0");
        CHECK(boundsOf(r) == QRectF(0, 1, 10, 2));
        // Still the two entries of the accepted sizes, after three refused ones.
        CHECK(d.undoNames().size() == before + 2);

        // Undo keeps the command, and the form shows the size it brought back.
        d.window().undo();
        CHECK(boundsOf(r) == QRectF(-5, 0, 20, 4));
        // The form may catch up with the document only after events have run, so the test waits
        // instead of checking at once.
        REQUIRE(waitFor([&] { return form->currentWidth == 20.0; }));
        CHECK(d.dockedForm() == form);
        pressDone(form);
    });
    CHECK(d.dockedForm() == nullptr);
}

TEST_CASE("scale: a vertical line typed to a width changes nothing and stays finite")
{
    CommandDriver d;
    d.doc()->setDisplayMM(true);
    // Width 0 leaves no factor that could reach 10, as the division would be 10 / 0.
    auto line = pathElement({{3, 0}, {3, 10}});
    d.doc()->addElements({line});
    d.doc()->setSelectedElements({line});
    d.run("Scale", [&] {
        auto* form = qobject_cast<ScaleForm*>(d.dockedForm());
        REQUIRE(form);
        CHECK(form->currentWidth == 0.0);
        const int before = d.undoNames().size();
        setProportional(form, false);
        type(form, "newX", "10");
        // Tried again with proportions on, where a bad x factor would also reach the height.
        setProportional(form, true);
        type(form, "newX", "10");
        CHECK(d.undoNames().size() == before);
        CHECK(allFinite(line));
        CHECK(boundsOf(line) == QRectF(3, 0, 0, 10));
        // The height still scales, the width staying 0.
        type(form, "newY", "20");
        // Proportions are on, so the factor 20 / 10 = 2 applies to both axes; the width stays 0
        // because twice 0 is 0. About y = 5 the ends go to -5 and 15.
        CHECK(boundsOf(line) == QRectF(3, -5, 0, 20));
        CHECK(allFinite(line));
        pressDone(form);
    });
    // The form says why, once for each try.
    const QString why = "Error: 'Target Width' cannot be changed for a selection of zero width";
    // Exactly two boxes: one for each refused width, none for the accepted height.
    CHECK(d.boxes() == QStringList{why, why});
}

TEST_CASE("scale: factors from the form are refused unless finite, positive and not both 1")
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Both factors must pass on their own, so each kind of bad value is paired with a harmless 1.
    // The pair 1, 1 is refused because it would change nothing, while 1e-9 shows that being tiny
    // is no reason to refuse.
    const struct
    {
        double sx, sy;
        bool accepted;
    } cases[] = {
        {2, 1, true},    {1, 0.5, true},  {1, 1, false},   {0, 1, false},    {1, -1, false},
        {nan, 1, false}, {1, nan, false}, {inf, 1, false}, {1, -inf, false}, {1e-9, 1, true},
    };
    for (const auto& c : cases) {
        CAPTURE(c.sx);
        CAPTURE(c.sy);
        CHECK(CmdScale::acceptsFactors(c.sx, c.sy) == c.accepted);
    }
}

TEST_CASE("scale: drag factors of side and corner handles, the anchor's line, a flat frame")
{
    // The axes say which directions a handle scales: 1 takes part, 0 keeps its factor at 1.
    const QPointF side(1, 0), upDown(0, 1), corner(1, 1);
    // A side's factor is the pointer's distance from the anchor over the start's: (20 - 0) / (10 -
    // 0) = 2, the pointer's y of 9 being ignored. Across the anchor it turns negative. A corner
    // uses one factor for both axes, the smaller ratio: for the pointer (5, 10), x gives -5 / -10
    // = 0.5 and y gives 10 / 4 = 2.5, so 0.5 is expected. With no start distance to divide by, a
    // side yields 1, 1 but a corner is refused.
    const struct
    {
        const char* what;
        QPointF axes, anchor, start, pointer;
        bool ok;
        double sx, sy;
    } cases[] = {
        {"right side out", side, {0, 2}, {10, 2}, {20, 9}, true, 2, 1},
        {"right side onto the anchor", side, {0, 2}, {10, 2}, {0, 5}, true, CmdScale::kFlatFactor, 1},
        {"right side across the anchor", side, {0, 2}, {10, 2}, {-10, 2}, true, -1, 1},
        {"top side", upDown, {5, 0}, {5, 4}, {9, 2}, true, 1, 0.5},
        {"grab on the anchor's own line", upDown, {5, 0}, {5, 0}, {5, 4}, true, 1, 1},
        {"corner, pointer steeper: the width decides", corner, {10, 0}, {0, 4}, {5, 10}, true, 0.5, 0.5},
        {"corner, pointer flatter: the height decides", corner, {10, 0}, {0, 4}, {-10, 2}, true, 0.5, 0.5},
        {"corner of a flat frame", corner, {10, 0}, {0, 0}, {-5, 3}, false, 0, 0},
        {"corner onto the anchor", corner, {10, 0}, {0, 4}, {10, 0}, true, 0, 0},
    };
    for (const auto& c : cases) {
        CAPTURE(c.what);
        // No row expects 7, so a call that reports success without writing its results fails.
        double sx = 7, sy = 7;
        CHECK(CmdScale::dragFactors(c.axes, c.anchor, c.start, c.pointer, sx, sy) == c.ok);
        if (c.ok) {
            CHECK(sx == doctest::Approx(c.sx));
            CHECK(sy == doctest::Approx(c.sy));
        }
    }
}

TEST_CASE("scale: the right-middle handle keeps the left side, the top-left corner scales about the "
          "bottom-right; away from the handles nothing starts until one is near")
{
    CommandDriver d;
    d.doc()->setDisplayMM(true);
    d.setSnap(false, false);
    // Tall enough that the side middles lie out of a corner's reach.
    auto r = rectangle(0, 0, 10, 8);
    d.doc()->addElements({r});
    d.doc()->setSelectedElements({r});
    const int before = d.undoNames().size();
    d.run("Scale", [&] {
        // The factor counts from where the drag began and not from the handle: (21 - 0) / (10.5 -
        // 0) = 2. Counted from the side at 10 it would be 2.1, a width of 21, which the 1 % below
        // does not let through.
        userDrag(d, {10.5, 4}, {21, 7});
        CHECK(d.undoNames().size() == before + 1);
        CHECK(d.undoNames().last() == "Replace Geometry");
        QRectF b = boundsOf(r);
        // Compared exactly, since the anchored side and the other axis must not move at all.
        CHECK(b.x() == 0.0);
        CHECK(b.y() == 0.0);
        CHECK(b.height() == 8.0);
        CHECK(b.width() == doctest::Approx(20).epsilon(0.01));
        d.doc()->undo();
        // The next drag aims at the frame's handles, so the frame must be back on the old bounds
        // first.
        REQUIRE(waitFor([&] { return frameRect("Scale") == QRectF(0, 0, 10, 8); }));

        // Top left (0, 8) dragged out along the diagonal: twice the size, bottom right kept.
        userDrag(d, {0, 8}, {-10, 16});
        b = boundsOf(r);
        CHECK(b.x() + b.width() == doctest::Approx(10));
        CHECK(b.y() == doctest::Approx(0));
        CHECK(b.width() == doctest::Approx(20).epsilon(0.01));
        // Pixel positions may shift the size a little, but not the ratio 10 / 8 = 1.25, because
        // both axes get the same factor. Hence the much tighter limit.
        CHECK(b.width() / b.height() == doctest::Approx(1.25).epsilon(1e-9));
        d.doc()->undo();
        REQUIRE(waitFor([&] { return frameRect("Scale") == QRectF(0, 0, 10, 8); }));

        // A press in the middle of nothing: the first moves start no drag; once the pointer is
        // within reach of the bottom-right corner (10, 0) the drag starts from there.
        const int entries = d.undoNames().size();
        // Neither this point nor the next is near a handle. From (11, -1) the drag to (22, -10)
        // gives 22 / 11 = 2 and -18 / -9 = 2 about (0, 8), so the way before it must not count.
        d.press({26, -12});
        d.moveTo({22, -9}, Qt::LeftButton);
        CHECK(boundsOf(r) == QRectF(0, 0, 10, 8));
        d.moveTo({11, -1}, Qt::LeftButton);
        d.moveTo({22, -10}, Qt::LeftButton);
        d.release({22, -10});
        CHECK(d.undoNames().size() == entries + 1);
        // About the top left (0, 8), twice the size.
        b = boundsOf(r);
        CHECK(b.x() == doctest::Approx(0));
        CHECK(b.y() + b.height() == doctest::Approx(8));
        CHECK(b.width() == doctest::Approx(20).epsilon(0.01));
        CHECK(b.height() == doctest::Approx(16).epsilon(0.01));
        pressDone(d.dockedForm());
    });
}

TEST_CASE("scale: nothing selected ends at once without a word")
{
    CommandDriver d;
    d.doc()->setDisplayMM(true);
    // Unlike Rotate and RebuildCurve, which answer an empty selection with an error, this command
    // reports Ok and docks no form.
    const CommandResult r = d.run("Scale");
    CHECK(r.status == CommandResult::Ok);
    CHECK(r.message.empty());
    CHECK(d.boxes().isEmpty());
    CHECK(d.dockedForm() == nullptr);
}

TEST_CASE("scaleElements: one \"Scale\" entry about the united centre, not run until pushed")
{
    CommandDriver d;
    d.doc()->setDisplayMM(true);
    auto a = rectangle(0, 0, 10, 10);
    auto b = rectangle(20, 0, 30, 10);
    d.doc()->addElements({a, b});
    // The united box is 0..30 by 0..10. About its centre, a's sides at 0 and 10 go to -15 and 5;
    // about a's own centre they would go to -5 and 15.
    const UndoActionPtr entry = scaleElements({a, b}, 2, 0.5);
    REQUIRE(entry.get());
    CHECK(entry->name == "Scale");
    CHECK(boundsOf(a) == QRectF(0, 0, 10, 10));
    // Pushing is what carries out the scaling; until then the entry only describes it.
    d.doc()->pushUndo(entry);
    // Centre (15, 5).
    CHECK(boundsOf(a) == QRectF(-15, 2.5, 20, 5));
    CHECK(boundsOf(b) == QRectF(25, 2.5, 20, 5));
    d.doc()->undo();
    CHECK(boundsOf(a) == QRectF(0, 0, 10, 10));
    CHECK(boundsOf(b) == QRectF(20, 0, 10, 10));
}
