// "MirrorHorizontal" and "MirrorVertical": the selection flipped about its centre as one step, the
// name's spelling, and the keys H, G and U on the main window.
#include "../support/CommandDriver.h"

#include "commands/base/CadCommandEx.h"
#include "document/CADDoc.h"
#include "edittests.h"

#include "cad2d/CircleGeometry.h"
#include "cad2d/RectangleGeometry.h"

#include "conditionwait.h"

#include <doctest/doctest.h>

#include <QApplication>
#include <QTest>

#include <cmath>

using namespace cmdtests;
using namespace edittests;

namespace {

// Runs the two mirror commands on known shapes and compares bounds and path nodes with positions
// worked out by hand. A selection is flipped about the centre of its united bounds, so x becomes
// twice the centre's x minus x, or the same for y, and the elements are changed in place under one
// undo entry. Both directions share that path and are told apart by the name in the command's
// context. The later cases reach the commands through the window, by key and while another command
// is running.
std::shared_ptr<DocElementEx> rectangle(double x1, double y1, double x2, double y2)
{
    return DocElementEx::create(DocElementEx::newId(),
                                RectangleGeometry::create(0, {}, x1, y1, x2, y2, 0, 0));
}

// Rounded to a nanometre: the flips leave the last bits of zero behind.
QRectF boundsOf(const std::shared_ptr<DocElementEx>& e)
{
    const QRectF r = e->geometry()->boundingRect();
    // Adding 0.0 turns a negative zero into a plain one: -1e-12 rounds to -0.0, and -0.0 + 0.0 is
    // 0.0.
    auto round = [](double v) { return std::round(v * 1e6) / 1e6 + 0.0; };
    return QRectF(round(r.x()), round(r.y()), round(r.width()), round(r.height()));
}

} // namespace

TEST_CASE("mirror: two rectangles side by side swap about the selection's centre, each flipped")
{
    for (bool horizontal : {true, false}) {
        CAPTURE(horizontal);
        CommandDriver d;
        // Two rectangles and a marker path whose corner shows the flip.
        auto r1 = rectangle(0, 0, 10, 5);
        auto r2 = rectangle(20, 0, 30, 10);
        // A rectangle's bounds look alike before and after a flip about its own centre, so the
        // order of this path's nodes has to show that the shape itself was mirrored.
        auto mark = pathElement({{12, 1}, {14, 1}, {12, 2}});
        d.doc()->addElements({r1, r2, mark});
        d.doc()->setSelectedElements({r1, r2, mark});
        // Selection 0..30 by 0..10: the centre is (15, 5).
        const CommandResult r = d.run(horizontal ? "MirrorHorizontal" : "MirrorVertical");
        CHECK(r.status == CommandResult::Ok);
        CHECK(d.undoNames().last() == "Change Geometry");
        if (horizontal) {
            // x becomes 30 - x: 0..10 lands on 20..30 and 20..30 on 0..10, while the path's corner
            // goes from 12 to 18. The y values stay.
            CHECK(boundsOf(r1) == QRectF(20, 0, 10, 5));
            CHECK(boundsOf(r2) == QRectF(0, 0, 10, 10));
            CHECK(pathOf(mark)->nodes().firstPoint().Distance(Point2d(18, 1)) < 1e-9);
            CHECK(pathOf(mark)->nodes().lastPoint().Distance(Point2d(18, 2)) < 1e-9);
        } else {
            // y becomes 10 - y: 0..5 lands on 5..10, the full-height rectangle keeps its bounds,
            // and the path's first node goes from y = 1 to 9.
            CHECK(boundsOf(r1) == QRectF(0, 5, 10, 5));
            CHECK(boundsOf(r2) == QRectF(20, 0, 10, 10));
            CHECK(pathOf(mark)->nodes().firstPoint().Distance(Point2d(12, 9)) < 1e-9);
            CHECK(pathOf(mark)->nodes().lastPoint().Distance(Point2d(12, 8)) < 1e-9);
        }
        // Still selected, same elements.
        CHECK(d.doc()->selectionCount() == 3);
        // A single undo has to bring back the rectangle and the path together, which shows that
        // the flip was recorded as one step for the whole selection.
        d.doc()->undo();
        CHECK(boundsOf(r1) == QRectF(0, 0, 10, 5));
        CHECK(pathOf(mark)->nodes().firstPoint().IsIdentical(Point2d(12, 1)));
    }
}

TEST_CASE("mirror: a circle stays in place but records its step; nothing selected is an error")
{
    CommandDriver d;
    auto circle = DocElementEx::create(DocElementEx::newId(), CircleGeometry::create(3, 4, 2));
    d.doc()->addElements({circle});
    // The circle is in the document but not selected. The command is reported as unavailable, and
    // running it all the same returns the error and shows it in a box with "Error: " in front.
    CHECK_FALSE(d.window().commandAvailable("MirrorHorizontal"));
    const CommandResult none = d.run("MirrorHorizontal");
    CHECK(none.status == CommandResult::Error);
    CHECK(none.message == "No vectors selectd.");
    CHECK(d.boxes() == QStringList{"Error: No vectors selectd."});

    d.doc()->setSelectedElements({circle});
    CHECK(d.window().commandAvailable("MirrorVertical"));
    const int before = d.undoNames().size();
    CHECK(d.run("MirrorHorizontal").status == CommandResult::Ok);
    // The flip maps the circle onto itself, yet the entry count still rises by one.
    CHECK(d.undoNames().size() == before + 1);
    CHECK(d.undoNames().last() == "Change Geometry");
    CHECK(boundsOf(circle).center() == QPointF(3, 4));
}

TEST_CASE("mirror by another spelling: the window hands the listed one and flips horizontally; a context "
          "built by hand flips vertically")
{
    CommandDriver d;
    auto mark = pathElement({{0, 0}, {2, 0}, {0, 1}});
    d.doc()->addElements({mark});
    d.doc()->setSelectedElements({mark});
    // Alone: each element flips about its own centre (1, 0.5).
    CHECK(d.run("mirrorhorizontal").status == CommandResult::Ok);
    // x becomes 2 - x, so the first node goes from (0, 0) to (2, 0); a vertical flip would have
    // put it at (0, 1).
    CHECK(pathOf(mark)->nodes().firstPoint().Distance(Point2d(2, 0)) < 1e-9);
    d.doc()->undo();
    // Undone and selected again, so the direct call below starts from the same path and its result
    // can be compared with the one above.
    d.doc()->setSelectedElements({mark});

    CadCommandEx* command = CadCommandEx::findCommand("MirrorHorizontal", nullptr);
    REQUIRE(command);
    // The command was found under its listed name but goes by the name in the context, compared
    // with regard to case. The lower-case spelling does not count as the horizontal one, so y
    // becomes 1 - y and the first node lands on (0, 1).
    const CommandResult r = command->execute(&d.window(), d.doc(), CadCommandContext{"mirrorhorizontal", {}});
    CHECK(r.status == CommandResult::Ok);
    CHECK(pathOf(mark)->nodes().firstPoint().Distance(Point2d(0, 1)) < 1e-9);
}

TEST_CASE("main window: H flips two selected rectangles, G and U group and ungroup them, even while a "
          "command waits for the mouse")
{
    CommandDriver d;
    auto r1 = rectangle(0, 0, 10, 5);
    auto r2 = rectangle(20, 0, 30, 10);
    d.doc()->addElements({r1, r2});
    d.doc()->setSelectedElements({r1, r2});

    QuarvelWindow& window = d.window();
    QApplication::setActiveWindow(&window);
    // Key clicks reach the window's shortcuts when it is active, so the case stops here if
    // activation does not come in time.
    REQUIRE(QTest::qWaitForWindowActive(&window, tsupport::kConditionWaitMs));
    window.view()->setFocus();
    QTest::keyClick(&window, Qt::Key_H);
    CHECK(boundsOf(r1) == QRectF(20, 0, 10, 5));
    CHECK(boundsOf(r2) == QRectF(0, 0, 10, 10));

    CHECK(window.runCommand("Group").status == CommandResult::Ok);
    CHECK(r1->isGrouped());
    CHECK(window.runCommand("Ungroup").status == CommandResult::Ok);
    CHECK_FALSE(r1->isGrouped());
    const QStringList names = d.undoNames();
    // Guards the mid() below, whose start index would be negative with fewer than three entries.
    REQUIRE(names.size() >= 3);
    CHECK(names.mid(names.size() - 3) ==
          QStringList{"Change Geometry", "Group Selected", "Ungroup Selected"});

    // Passive: a mirror runs while a drawing command waits in its form.
    CommandResult inner;
    // The inner result is kept outside the lambda and checked after the drawing command has been
    // ended with Escape.
    d.run("CreateRectangle", [&] {
        REQUIRE(d.current());
        // The drawing command starts from an empty selection.
        d.doc()->setSelectedElements({r1, r2});
        inner = window.runCommand("MirrorVertical");
        d.key(Qt::Key_Escape);
    });
    CHECK(inner.status == CommandResult::Ok);
    // The earlier H left this rectangle at 20..30 by 0..5; about y = 5 it goes to 5..10 and keeps
    // its x.
    CHECK(boundsOf(r1) == QRectF(20, 5, 10, 5));
    CHECK(d.undoNames().last() == "Change Geometry");
}
