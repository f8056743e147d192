// The vector check: arcs and cubics flattened (against ezdxf's flattening, judged by shapely),
// loose pieces joined per layer and across layers, and the command run by name in the main window.
#include "../support/CommandDriver.h"
#include "dxffixture.h"

#include "commands/base/CommandPrompts.h"
#include "commands/files/VectorCheckPolygons.h"

#include "document/CADDoc.h"
#include "import/DxfImport.h"

#include <doctest/doctest.h>

#include <cmath>
#include <sstream>

namespace {

using dxfsegments::Kind;
using dxfsegments::Segment;

// Tests the vector check from its geometry up to the command. Subpaths built by hand go to
// flatten, and cubics to appendCubic, whose points a Python script measures against ezdxf's curve.
// Shapes built by hand or read from a DXF go to collect, which sorts the joined outlines into open
// and closed. The last test runs the command on files written by ezdxf and looks at the document,
// the message boxes and the undo names.
Segment arcTo(double r, double x, double y, bool large = false, bool sweep = true)
{
    return Segment{Kind::Arc, r, r, 0.0, 0.0, x, y, large, sweep};
}

importlib::ImportShape lineShape(const std::string& layer, float x0, float y0, float x1, float y1)
{
    importlib::ImportShape shape;
    shape.layer = layer;
    shape.subpaths.push_back({{importlib::MoveTo{x0, y0}, importlib::LineTo{x1, y1}}, false});
    return shape;
}

// One "x y" pair per line, as the script reads them from its input. The classic locale keeps the
// decimal point and 17 digits bring a double back unchanged, so the measured distance holds no
// printing error.
std::string pointsText(const QPolygonF& polygon)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(17);
    for (const QPointF& p : polygon)
        out << p.x() << ' ' << p.y() << '\n';
    return out.str();
}

} // namespace

TEST_CASE("vector check: arcs are cut into chords by their radius")
{
    SUBCASE("the chord count on both sides of its limits")
    {
        constexpr double quarter = 1.5707963267948966;
        // A chord over the angle a leaves the arc by r * (1 - cos(a / 2)). With a tolerance of
        // 0.001 and radius 1, a may reach about 0.0894, and 1.5708 / 0.0894 = 17.6 rounds up to
        // 18.
        CHECK(vectorcheck::arcChordCount(quarter, 1.0) == 18);
        CHECK(vectorcheck::arcChordCount(-quarter, 1.0) == 18);
        // Below half the tolerance the formula has no answer; the clamp gives the minimum.
        CHECK(vectorcheck::arcChordCount(quarter, 1e-4) == 4);
        CHECK(vectorcheck::arcChordCount(quarter, 0.0004) == 4);
        CHECK(vectorcheck::arcChordCount(quarter, 0.0006) == 4);
        // The upper clamp: at this radius a tolerance of 0.001 would ask for more than 17000
        // chords.
        CHECK(vectorcheck::arcChordCount(quarter, 1e6) == 4096);
        CHECK(vectorcheck::arcChordCount(2 * quarter, 1.0) == 36);
    }

    SUBCASE("the points lie on the arc and end at its end")
    {
        struct Case
        {
            double r;
            int points;
        };
        for (const Case c : {Case{1.0, 18}, Case{1e-4, 4}, Case{250.0, 278}}) {
            CAPTURE(c.r);
            dxfsegments::Subpath sub;
            // A quarter circle about the origin, from (r, 0) to (0, r). The two numbers after the
            // kind are the point for a Move but the radii for an Arc.
            sub.segments = {Segment{Kind::Move, c.r, 0.0}, arcTo(c.r, 0.0, c.r)};
            const QPolygonF polygon = vectorcheck::flatten(sub);
            // The start point and then one point per chord.
            REQUIRE(polygon.size() == 1 + c.points);
            for (const QPointF& p : polygon)
                CHECK(std::hypot(p.x(), p.y()) == doctest::Approx(c.r).epsilon(1e-9));
            // Approx widens its margin with the size of the numbers, and zero has none; scale ties
            // the margin to the radius instead.
            CHECK(polygon.last().x() == doctest::Approx(0.0).scale(c.r));
            CHECK(polygon.last().y() == doctest::Approx(c.r));
            // Every chord's middle stays within the tolerance of the arc.
            for (int i = 1; i < polygon.size(); ++i) {
                // The middle of a chord is where it lies farthest from its arc, so one point per
                // chord is enough.
                const QPointF mid = (polygon[i - 1] + polygon[i]) / 2.0;
                CHECK(c.r - std::hypot(mid.x(), mid.y()) <= vectorcheck::kFlatness + 1e-12);
            }
        }
    }

    SUBCASE("degenerate arcs")
    {
        // An arc that ends where it starts adds no points, leaving the Move's alone; it is not
        // taken for a whole circle.
        dxfsegments::Subpath full;
        full.segments = {Segment{Kind::Move, 1.0, 0.0}, arcTo(1.0, 1.0, 0.0)};
        CHECK(vectorcheck::flatten(full).size() == 1);
        // A radius this close to zero is not grown like the one below: the arc becomes a straight
        // line to its end.
        dxfsegments::Subpath tiny;
        tiny.segments = {Segment{Kind::Move, 0.0, 0.0}, arcTo(5e-7, 3.0, 0.0)};
        CHECK(vectorcheck::flatten(tiny) == QPolygonF(QVector<QPointF>{QPointF(0, 0), QPointF(3, 0)}));
        // The radius grows to span the chord: a half circle of radius 1.
        dxfsegments::Subpath grown;
        grown.segments = {Segment{Kind::Move, -1.0, 0.0}, arcTo(0.1, 1.0, 0.0, false, false)};
        const QPolygonF half = vectorcheck::flatten(grown);
        // 36 is the count for a half turn at radius 1, so the chords are counted from the grown
        // radius; the given 0.1 would need only about 12.
        CHECK(half.size() == 1 + 36);
        for (const QPointF& p : half)
            CHECK(std::hypot(p.x(), p.y()) == doctest::Approx(1.0));
    }
}

TEST_CASE("vector check: cubics stay within 0.002 of ezdxf's flattening, far from the origin too")
{
    struct Case
    {
        const char* name;
        // x and y in turn: start, first control, second control, end.
        double points[8];
    };
    // The symmetric S crosses the middle of its own chord, (15, 0), at half its parameter, so a
    // subdivision that tested only that point would take it for a straight line.
    const Case cases[] = {
        {"bow", {0, 0, 10, 20, 30, 20, 40, 0}},
        {"symmetric S", {0, 0, 10, 10, 20, -10, 30, 0}},
        {"loop", {0, 0, 60, 40, -20, 40, 40, 0}},
        {"tiny", {0, 0, 0.25, 0.5, 0.75, 0.5, 1, 0}},
        {"long", {0, 0, 5000, 3000, 10000, -3000, 15000, 0}},
    };
    // Offsets a float holds exactly, as the reader's coordinates are floats.
    for (double offset : {0.0, 100000.0}) {
        for (const Case& c : cases) {
            CAPTURE(c.name);
            CAPTURE(offset);
            const double* p = c.points;
            const QPointF p0(p[0] + offset, p[1] + offset), c1(p[2] + offset, p[3] + offset),
                c2(p[4] + offset, p[5] + offset), p3(p[6] + offset, p[7] + offset);
            QPolygonF ours;
            // The start must be in the polygon before the call, as appendCubic adds only what
            // follows it.
            ours.append(p0);
            vectorcheck::appendCubic(ours, p0, c1, c2, p3);
            // Compared exactly: the curve has to finish on the given end point itself, not on a
            // computed one near it, even at the large offset.
            CHECK(ours.last() == p3);
            std::ostringstream args;
            args.imbue(std::locale::classic());
            args.precision(17);
            for (int i = 0; i < 8; ++i)
                args << p[i] + offset << (i < 7 ? "," : "");
            // curve4_to takes the end point before the two controls, hence v[6] and v[7] first.
            // The script prints the largest distance between the two polylines and the number of
            // our points.
            const auto run = tsupport::RunPython(
                "import sys\n"
                "from ezdxf import path\n"
                "from shapely.geometry import LineString\n"
                "v = [float(t) for t in sys.argv[1].split(',')]\n"
                "p = path.Path((v[0], v[1]))\n"
                "p.curve4_to((v[6], v[7]), (v[2], v[3]), (v[4], v[5]))\n"
                "ref = LineString([(q.x, q.y) for q in p.flattening(0.001)])\n"
                "pts = [tuple(map(float, l.split())) for l in sys.stdin if l.strip()]\n"
                "print('%.9f %d' % (LineString(pts).hausdorff_distance(ref), len(pts)))\n",
                {args.str()}, pointsText(ours));
            REQUIRE_MESSAGE(run.exitCode == 0, run.err);
            const auto result = dxftests::numbers(run.out);
            REQUIRE(result.size() == 2);
            // The reference is itself a polyline, cut at 0.001, so the limit leaves room for its
            // deviation as well as ours.
            CHECK(result[0] < 0.002);
            CHECK(result[1] > 2);
        }
    }
}

TEST_CASE("vector check: pieces join on their layer first, across layers only closer")
{
    struct Case
    {
        const char* name;
        const char* secondLayer;
        float gap;
        int open;
    };
    // The gaps sit on both sides of the two limits: on one layer 0.003 joins and 0.006 does not,
    // across layers 0.0008 joins and 0.0015 does not. The gap of 0.003 appears with both layers,
    // so only the layer can explain its two results.
    const Case cases[] = {
        {"one layer, 0.003 apart", "L", 0.003f, 1},    {"one layer, 0.006 apart", "L", 0.006f, 2},
        {"two layers, 0.003 apart", "M", 0.003f, 2},   {"two layers, 0.0008 apart", "M", 0.0008f, 1},
        {"two layers, 0.0015 apart", "M", 0.0015f, 2},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        importlib::ImportResult result;
        result.root.children.emplace_back(lineShape("L", 0.0f, 0.0f, 10.0f, 0.0f));
        result.root.children.emplace_back(lineShape(c.secondLayer, 10.0f + c.gap, 0.0f, 20.0f, 0.0f));
        const vectorcheck::Polygons polygons = vectorcheck::collect(result);
        // Joined pieces count as one open outline, pieces left apart as two.
        CHECK(polygons.open.size() == c.open);
        CHECK(polygons.closed.isEmpty());
    }

    SUBCASE("a square of loose sides closes")
    {
        importlib::ImportResult result;
        result.root.children.emplace_back(lineShape("L", 0, 0, 10, 0));
        // Starts 0.002 beside the end of the side before it; the last side starts 0.004 off. Both
        // gaps must be bridged, and the ends at (0, 0) met, for the outline to count as closed.
        result.root.children.emplace_back(lineShape("L", 10.002f, 0, 10, 10));
        result.root.children.emplace_back(lineShape("L", 10, 10, 0, 10));
        result.root.children.emplace_back(lineShape("L", 0, 10.004f, 0, 0));
        const vectorcheck::Polygons polygons = vectorcheck::collect(result);
        CHECK(polygons.open.isEmpty());
        CHECK(polygons.closed.size() == 1);
    }
}

TEST_CASE("vector check: inserted blocks are walked with their transforms")
{
    tsupport::TempDir dir;
    // The expected box comes from ezdxf. By hand, the corner (4, 3) is (3, 2) from the base point,
    // (6, 4) scaled, (-4, 6) turned and (6, 16) placed. The circle's centre goes to (2, 12) with
    // radius 2, so the box runs from about (0, 10) to (10, 16).
    const auto extents =
        dxftests::numbers(dxftests::writeDxf(dir, "insert.dxf",
                                             "b = doc.blocks.new('B', base_point=(1, 1))\n"
                                             "b.add_lwpolyline([(1, 1), (4, 1), (4, 3)], close=True)\n"
                                             "b.add_circle((2, 5), 1)\n"
                                             "msp.add_blockref('B', (10, 10), dxfattribs={"
                                             "'rotation': 90, 'xscale': 2, 'yscale': 2})\n"
                                             "extents(msp)\n"));
    const vectorcheck::Polygons polygons =
        vectorcheck::collect(importlib::DxfImport::readFile(dir.file("insert.dxf")));
    REQUIRE(polygons.closed.size() == 2);
    // Uniting with a null rectangle gives the other one, so the origin does not enter the box by
    // itself.
    QRectF box;
    for (const QPolygonF& polygon : polygons.closed)
        box = box.united(polygon.boundingRect());
    CHECK(box.left() == doctest::Approx(extents[0]).epsilon(1e-6));
    // QRectF calls the smaller y its top, so top stands against ezdxf's ymin and bottom against
    // its ymax.
    CHECK(box.top() == doctest::Approx(extents[1]).epsilon(1e-6));
    CHECK(box.right() == doctest::Approx(extents[2]).epsilon(1e-6));
    CHECK(box.bottom() == doctest::Approx(extents[3]).epsilon(1e-6));
}

TEST_CASE("vector check: the command in the main window")
{
    tsupport::TempDir dir;
    cmdtests::CommandDriver driver;
    CADDoc* doc = driver.doc();
    doc->ensureDefaultLayer();
    QStringList prompted;
    // Answers as a cancelled file dialog and keeps the question, so a test can tell whether the
    // command asked at all.
    driver.window().boxes().openFileName = [&](QWidget*, const QString& caption, const QString&,
                                               const QString& filter) {
        prompted << caption + " | " + filter;
        return QString();
    };

    SUBCASE("loose lines in inches become one closed outline, numbers taken as millimetres")
    {
        // The unit code 1 means inches in DXF and replaces the millimetres writeDxf starts with. A
        // conversion would make the square 254 wide; the width checked below is 10.
        dxftests::writeDxf(dir, "square.dxf",
                           "doc.header['$INSUNITS'] = 1\n"
                           "msp.add_line((0, 0), (10, 0))\n"
                           "msp.add_line((10.002, 0), (10, 10))\n"
                           "msp.add_line((10, 10), (0, 10))\n"
                           "msp.add_line((0, 10), (0, 0))\n");
        const QString path = QString::fromStdString(dir.file("square.dxf"));
        const CommandResult result = driver.run("VectorCheck", {path});
        CHECK(result.status == CommandResult::Ok);
        CHECK(driver.boxes().isEmpty());
        REQUIRE(doc->elements().size() == 1);
        CHECK(!doc->elements().front()->geometry()->isOpen());
        const QRectF box = boundingRectOf(doc->elements());
        // The margin takes in the 0.002 by which one side starts beyond the corner.
        CHECK(box.width() == doctest::Approx(10.0).epsilon(1e-3));
        CHECK(driver.undoNames() == QStringList{"Insert Polygons"});
        // Despite its name, the setting receives the whole path, file name included.
        CHECK(doc->app()->lastImportFolder() == path);
    }

    SUBCASE("open vectors left: the warning")
    {
        dxftests::writeDxf(dir, "open.dxf", "msp.add_line((0, 0), (10, 0))\n");
        // Open vectors only warn: the command still ends with Ok.
        CHECK(driver.run("VectorCheck", {QString::fromStdString(dir.file("open.dxf"))}).status ==
              CommandResult::Ok);
        CHECK(driver.boxes() ==
              QStringList{
                  "Import Warning: The imported file contains open vectors, which are not suitable for use "
                  "with V-carve and Pocket toolpaths.\n\nUse the Join command to try to close/merge these "
                  "vectors."});
    }

    SUBCASE("nothing to insert is an error")
    {
        // A polyline of a single point is a valid entity but has no extent to make an outline
        // from.
        dxftests::writeDxf(dir, "dot.dxf", "msp.add_lwpolyline([(1, 1)])\n");
        const CommandResult result = driver.run("VectorCheck", {QString::fromStdString(dir.file("dot.dxf"))});
        CHECK(result.status == CommandResult::Error);
        CHECK(driver.boxes() == QStringList{"Error: No geometry found in file."});
        CHECK(doc->elements().isEmpty());
        // The failed run must not leave an empty step to undo.
        CHECK(driver.undoNames().isEmpty());
    }

    SUBCASE("a missing file says so; no file chosen is an error")
    {
        const QString missing = QString::fromStdString(dir.file("missing.dxf"));
        CHECK(driver.run("VectorCheck", {missing}).status == CommandResult::Error);
        CHECK(driver.boxes() == QStringList{"Error: Could not open file: " + missing});
        // Emptied so that the last check sees only the second run's message.
        driver.boxes().clear();
        CHECK(driver.run("VectorCheck").status == CommandResult::Error);
        // Exactly one question after two runs: the path given to the first was used without
        // asking, although the file does not exist.
        CHECK(prompted == QStringList{"Open File | DXF Files (*.dxf)"});
        CHECK(driver.boxes() == QStringList{"Error: No filename given."});
    }
}
