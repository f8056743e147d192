// "Rotate": typed angles about the centre of the selection or a typed centre that stays, the
// marker's 20 pixel reach that tells a centre drag from a rotation drag, and the drag's angle.
#include "commands/edit/transform/CmdRotate.h"
#include "edittests.h"
#include "forms/transform/RotateForm.h"
#include "transformtests.h"

#include <QPushButton>

#include <cmath>

using namespace cmdtests;
using namespace edittests;
using namespace transformtests;

namespace {

CmdRotate* rotateCommand()
{
    return dynamic_cast<CmdRotate*>(transformCommand("Rotate"));
}

Point2d firstPoint(const std::shared_ptr<DocElementEx>& e)
{
    return pathOf(e)->nodes().firstPoint();
}

void pressDone(QWidget* form)
{
    QTest::mouseClick(form->findChild<QPushButton*>("done"), Qt::LeftButton);
}

} // namespace

TEST_CASE("rotate: 90 typed turns the selection a quarter counter-clockwise about its centre; the field "
          "reads 0 again")
{
    CommandDriver d;
    d.doc()->setDisplayMM(true);
    // An L whose first point shows the direction of the turn; bounds 0..10 by 0..4, centre (5, 2).
    auto l = pathElement({{10, 0}, {0, 0}, {0, 4}});
    d.doc()->addElements({l});
    d.doc()->setSelectedElements({l});
    const int before = d.undoNames().size();
    d.run("Rotate", [&] {
        auto* form = qobject_cast<RotateForm*>(d.dockedForm());
        REQUIRE(form);
        CHECK(rotateCommand()->centre() == QPointF(5, 2));
        CHECK(shown(form, "x") == 5.0);
        CHECK(shown(form, "y") == 2.0);
        type(form, "angle", "90");
        CHECK(firstPoint(l).Distance(Point2d(7, 7)) < 1e-9);
        CHECK(boundsOf(l) == QRectF(3, -3, 4, 10));
        CHECK(shown(form, "angle") == 0.0);
        CHECK(field(form, "angle")->text() != "90");
        CHECK(d.undoNames().size() == before + 1);
        CHECK(d.undoNames().last() == "Change Geometry");
        // 0 changes nothing and records nothing.
        type(form, "angle", "0");
        CHECK(d.undoNames().size() == before + 1);
        pressDone(form);
    });
    CHECK(d.dockedForm() == nullptr);
}

TEST_CASE("rotate: a typed centre stays after the selection moved away and across an undo")
{
    CommandDriver d;
    d.doc()->setDisplayMM(true);
    auto r = rectangle(10, 0, 20, 4);
    d.doc()->addElements({r});
    d.doc()->setSelectedElements({r});
    d.run("Rotate", [&] {
        auto* form = qobject_cast<RotateForm*>(d.dockedForm());
        REQUIRE(form);
        field(form, "x")->setText("0");
        type(form, "y", "0");
        CHECK(rotateCommand()->centre() == QPointF(0, 0));
        type(form, "angle", "90");
        // About the origin: 10..20 by 0..4 becomes -4..0 by 10..20.
        CHECK(boundsOf(r) == QRectF(-4, 10, 4, 10));
        REQUIRE(waitFor([&] { return frameRect("Rotate") == QRectF(-4, 10, 4, 10); }));
        CHECK(rotateCommand()->centre() == QPointF(0, 0));
        CHECK(shown(form, "x") == 0.0);
        d.window().undo();
        CHECK(boundsOf(r) == QRectF(10, 0, 10, 4));
        REQUIRE(waitFor([&] { return frameRect("Rotate") == QRectF(10, 0, 10, 4); }));
        CHECK(rotateCommand()->centre() == QPointF(0, 0));
        CHECK(d.dockedForm() == form);
        pressDone(form);
    });
}

TEST_CASE("rotate: a drag that starts 20 pixels from the marker moves the centre, 21 pixels turns")
{
    CommandDriver d;
    d.doc()->setDisplayMM(true);
    d.setSnap(false, false);
    auto r = rectangle(-10, -10, 10, 10);
    d.doc()->addElements({r});
    d.doc()->setSelectedElements({r});
    d.run("Rotate", [&] {
        auto* form = qobject_cast<RotateForm*>(d.dockedForm());
        REQUIRE(form);
        CmdRotate* rotate = rotateCommand();
        // Put the marker on the raw position of a pixel, so pixel distances are exact.
        const QPoint base = d.pixelAt({0, 0});
        const QPointF marker = d.view()->mapToScene(base);
        const ElementGeometryPtr start = r->geometry();
        const int before = d.undoNames().size();
        d.drag({0, 0}, marker);
        REQUIRE(rotate->centre() == marker);
        auto at = [&](int dx) { return d.view()->mapToScene(base + QPoint(dx, 0)); };

        // The drag starts at the first move beyond 2 pixels from the press: 20 pixels out.
        d.press(at(25));
        d.moveTo(at(20), Qt::LeftButton);
        d.moveTo(at(40) + QPointF(0, 3), Qt::LeftButton);
        d.release(at(40) + QPointF(0, 3));
        CHECK(r->geometry().get() == start.get());
        CHECK(rotate->centre().x() == doctest::Approx(at(40).x()));
        CHECK(rotate->centre().y() == doctest::Approx(marker.y() + 3));
        CHECK(shown(form, "y") == doctest::Approx(marker.y() + 3).epsilon(1e-3));
        CHECK(d.undoNames().size() == before);

        // Back on the pixel grid, then 21 pixels out: that drag turns the selection.
        d.drag(rotate->centre(), marker);
        REQUIRE(rotate->centre() == marker);
        d.press(at(26));
        d.moveTo(at(21), Qt::LeftButton);
        d.moveTo(marker + QPointF(0, 2.1), Qt::LeftButton);
        d.release(marker + QPointF(0, 2.1));
        CHECK(rotate->centre() == marker);
        CHECK(d.undoNames().size() == before + 1);
        CHECK(d.undoNames().last() == "Replace Geometry");
        // About a quarter turn: the square keeps its bounds within a pixel's angle, but is new.
        CHECK(r->geometry().get() != start.get());
        CHECK(boundsOf(r).width() == doctest::Approx(20).epsilon(0.01));
        d.doc()->undo();
        CHECK(r->geometry().get() == start.get());
        pressDone(form);
    });
}

TEST_CASE("rotate: a rotation drag that ends where it began changes nothing but is one entry")
{
    CommandDriver d;
    d.doc()->setDisplayMM(true);
    d.setSnap(false, false);
    auto l = pathElement({{10, 0}, {0, 0}, {0, 4}});
    d.doc()->addElements({l});
    d.doc()->setSelectedElements({l});
    d.run("Rotate", [&] {
        const int before = d.undoNames().size();
        const Point2d first = firstPoint(l);
        // A loop around the centre (5, 2) and back to where the drag began.
        d.press({15.3, 2});
        d.moveTo({15, 2}, Qt::LeftButton);
        for (QPointF p : {QPointF(15, 12), QPointF(5, 12), QPointF(-5, 2), QPointF(15, 2)})
            d.moveTo(p, Qt::LeftButton);
        d.release({15, 2});
        CHECK(d.undoNames().size() == before + 1);
        CHECK(d.undoNames().last() == "Replace Geometry");
        CHECK(firstPoint(l).Distance(first) < 1e-5);
        // A half turn: the L's first point goes to the other side of the centre.
        userDrag(d, {15, 2}, {-5, 2.05});
        CHECK(firstPoint(l).Distance(Point2d(0, 4)) < 0.02);
        d.key(Qt::Key_Escape);
    });
    CHECK(d.doc()->selectionCount() == 0);
}

TEST_CASE("rotate: the drag's angle in single precision, and the directions without length")
{
    const struct
    {
        QPointF start, pointer;
        bool ok;
        double radians;
    } cases[] = {
        {{1, 0}, {0, 1}, true, M_PI / 2},
        {{0, 1}, {1, 0}, true, -M_PI / 2},
        {{1, 0}, {-1, 1e-7}, true, M_PI},
        {{3, 3}, {6, 6}, true, 0.0},
        {{0, 0}, {1, 0}, false, 0.0},
        {{1, 0}, {0, 0}, false, 0.0},
        // Too short to have a length in single precision.
        {{1e-30, 0}, {0, 1}, false, 0.0},
    };
    for (const auto& c : cases) {
        CAPTURE(c.start.x());
        CAPTURE(c.pointer.x());
        double radians = 42;
        CHECK(CmdRotate::dragAngle({0, 0}, c.start, c.pointer, radians) == c.ok);
        if (c.ok)
            CHECK(radians == doctest::Approx(c.radians).epsilon(1e-6));
        else
            CHECK(radians == 42);
    }
    // Single precision: a quarter turn is off pi/2 by float rounding, not exact in double.
    double quarter = 0;
    REQUIRE(CmdRotate::dragAngle({0, 0}, {1, 0}, {0, 1}, quarter));
    CHECK(quarter == static_cast<double>(std::atan2(1.0f, 0.0f)));
}

TEST_CASE("rotate: an empty selection is refused")
{
    CommandDriver d;
    d.doc()->setDisplayMM(true);
    const CommandResult r = d.run("Rotate");
    CHECK(r.status == CommandResult::Error);
    CHECK(r.message == "No vectors selected.");
    CHECK(d.boxes() == QStringList{"Error: No vectors selected."});
}
