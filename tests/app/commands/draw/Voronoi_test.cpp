// "voronoi" in the main window: the centre lines of the selected closed vectors as new selected
// vectors in one "Add Elements" entry, with the report box; the regions an even-odd union makes of
// nested outlines; and the length statistics of the report.
#include "../support/CommandDriver.h"

#include "commands/draw/CmdVoronoi.h"

#include "cad2d/LineGeometry.h"

#include <doctest/doctest.h>

#include <cmath>

using namespace cmdtests;

namespace {

// The index wraps with i % sides, so the last point is computed from angle 0 again and equals the
// first bit for bit; sin(2 * pi) in doubles is not quite 0 and would leave a tiny gap. The vertex
// at angle 0 also puts the largest x exactly at cx + r, which the bounds checks below rely on.
CPolyline2d circle(double cx, double cy, double r, int sides = 72)
{
    CPolyline2d out;
    for (int i = 0; i <= sides; ++i) {
        const double a = 2.0 * M_PI * (i % sides) / sides;
        out.AddPoint(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    return out;
}

// The call needs somewhere to put its closed flag, but the sum ignores it. An empty list gives 0.
double totalLength(const CADDoc::ElementList& elements)
{
    double sum = 0;
    for (const auto& e : elements) {
        bool closed = false;
        sum += e->geometry()->polyline(0, closed).Length();
    }
    return sum;
}

// (x, y) is the corner with the smallest coordinates, and the fifth point repeats it to close the
// outline.
std::shared_ptr<DocElementEx> rectangle(double x, double y, double w, double h)
{
    return createPolygonElement(QPolygonF({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, {x, y}}));
}

} // namespace

TEST_CASE("voronoi: a w x h rectangle gives centre lines of length (w - h) + 4 h / sqrt 2")
{
    // Each case needs w >= h. The four corner bisectors run at 45 degrees for h / 2 along each
    // axis, so each is h / sqrt 2 long, and a middle line of w - h joins them. For 40 x 20 that is
    // 20 + 4 * 14.142 = 76.569; the 25 x 25 square has only its diagonals.
    const struct
    {
        double w, h;
    } cases[] = {{40, 20}, {30, 10}, {25, 25}, {100, 7.5}};
    for (const auto& c : cases) {
        CAPTURE(c.w);
        CAPTURE(c.h);
        CommandDriver d;
        CADDoc* doc = d.doc();
        auto rect = rectangle(5, -3, c.w, c.h);
        doc->addElementToActiveLayer(rect);
        doc->setSelectedElements({rect});

        const CommandResult r = d.run("voronoi");
        CHECK(r.status == CommandResult::Ok);
        // What is left after taking out the source is the command's output, which must also be the
        // new selection.
        CADDoc::ElementList added = doc->elements();
        added.removeAll(rect);
        REQUIRE_FALSE(added.isEmpty());
        const double expected = (c.w - c.h) + 4 * c.h / std::sqrt(2.0);
        CHECK(std::abs(totalLength(added) - expected) < 0.01);
        CHECK(doc->selectedElements() == added);
        REQUIRE(d.boxes().size() == 1);
        const QString report = d.boxes().first();
        // The report contains measured times that differ from run to run, so only the fixed text
        // around them is compared.
        CHECK(report.startsWith("Voronoi: 1 Vectors selected\nCreate Tree took "));
        CHECK(report.contains(" mS\nCollected 1 Voronoi tasks\nVoronoi took "));
        CHECK(report.contains("\nTotal runt segments: "));
        CHECK(report.contains("\nMedian length: "));
        // The statistics print n/a only for an empty list of lengths, so this shows that some were
        // collected.
        CHECK_FALSE(report.contains("n/a"));

        // One undo has to remove all the centre lines together and leave the source in place.
        CHECK(d.undoNames() == QStringList{"Add Elements"});
        doc->undo();
        CHECK(doc->elements() == CADDoc::ElementList{rect});
    }
}

TEST_CASE("voronoi: the centre lines of convex polygons are as long as CGAL's straight skeleton")
{
    // The corners are listed without a closing point. The first is a 30-40-50 triangle with its
    // incentre at (10, 10), so its centre lines add up to 14.142 + 22.361 + 31.623 = 68.126.
    const std::vector<QPolygonF> polygons = {
        QPolygonF({{0, 0}, {30, 0}, {0, 40}}),
        QPolygonF({{0, 0}, {40, 0}, {35, 20}, {5, 25}}),
        QPolygonF({{-10, -5}, {12, -8}, {20, 6}, {-4, 15}}),
    };
    for (const QPolygonF& polygon : polygons) {
        // The judge expects the corner count first and closes the polygon itself. std::to_string
        // keeps six decimals, which loses nothing on these whole-number coordinates.
        std::string input = std::to_string(polygon.size());
        for (const QPointF& p : polygon)
            input += " " + std::to_string(p.x()) + " " + std::to_string(p.y());
        const tsupport::ProcessResult judge = tsupport::RunProgram(QUARVEL_CGAL_SKELETON, {}, input);
        // The judge prints no number when it fails, and std::stod would then throw; stopping here
        // shows its error text instead.
        REQUIRE_MESSAGE(judge.exitCode == 0, judge.err);
        const double expected = std::stod(judge.out);
        CAPTURE(input);
        CAPTURE(expected);

        CommandDriver d;
        // The drawn shape, unlike the judge's input, needs its first corner repeated to count as
        // closed.
        QPolygonF closed = polygon;
        closed << polygon.first();
        auto shape = createPolygonElement(closed);
        d.doc()->addElementToActiveLayer(shape);
        d.doc()->setSelectedElements({shape});
        REQUIRE(d.run("voronoi").status == CommandResult::Ok);
        CADDoc::ElementList added = d.doc()->elements();
        added.removeAll(shape);
        CHECK(std::abs(totalLength(added) - expected) < 0.01);
    }
}

TEST_CASE("voronoi: with only open vectors selected it refuses without a report")
{
    CommandDriver d;
    auto line = DocElementEx::create(QString(), LineGeometry::create(0, 0, 10, 10));
    d.doc()->addElementToActiveLayer(line);
    d.doc()->setSelectedElements({line});
    const CommandResult r = d.run("voronoi");
    CHECK(r.status == CommandResult::Error);
    // The result carries the bare message; the "Error: " prefix appears only in the box.
    CHECK(r.message == "No closed vectors selected.");
    // The window shows the error; no report comes before it.
    CHECK(d.boxes() == QStringList{"Error: No closed vectors selected."});
    CHECK(d.doc()->elements().size() == 1);
    CHECK(d.undoNames().isEmpty());
}

TEST_CASE("voronoi regions: a ring is one region with a hole; an island in it comes first")
{
    // By the even-odd rule a point between the circles lies inside one outline and is filled,
    // while a point within radius 10 lies inside two and is empty.
    const std::vector<VoronoiTask> ring = CmdVoronoi::regionTasks({circle(0, 0, 20), circle(0, 0, 10)});
    REQUIRE(ring.size() == 1);
    CHECK(ring[0].holes.size() == 1);
    CHECK(ring[0].outer.GetBounds2d().max.x == doctest::Approx(20).epsilon(0.001));
    CHECK(ring[0].holes[0].GetBounds2d().max.x == doctest::Approx(10).epsilon(0.001));
    // Closed by repeating the first point; coordinates on the micrometre grid.
    CHECK(ring[0].outer.GetFront() == ring[0].outer.GetBack());
    // The second vertex shows the snapping: 20 * cos(5 degrees) is 19.923894, which is 19923.894
    // thousandths and would fail, while 19.924 passes. The 1e-6 only absorbs rounding in the
    // multiplication.
    for (const Point2d& p : ring[0].outer.GetPoints())
        CHECK(std::abs(p.x * 1000 - std::round(p.x * 1000)) < 1e-6);

    // The centre lies inside three outlines, an odd number, so the disc of radius 5 is filled
    // again as a region of its own, not as part of the ring.
    const std::vector<VoronoiTask> island =
        CmdVoronoi::regionTasks({circle(0, 0, 20), circle(0, 0, 10), circle(0, 0, 5)});
    REQUIRE(island.size() == 2);
    CHECK(island[0].holes.empty());
    CHECK(island[0].outer.GetBounds2d().max.x == doctest::Approx(5).epsilon(0.001));
    CHECK(island[1].holes.size() == 1);
    CHECK(island[1].outer.GetBounds2d().max.x == doctest::Approx(20).epsilon(0.001));

    // Two overlapping squares: the overlap counts twice and is left out of the regions.
    const auto square = [](double x, double y) {
        CPolyline2d s;
        s.AddPoint(x, y);
        s.AddPoint(x + 10, y);
        s.AddPoint(x + 10, y + 10);
        s.AddPoint(x, y + 10);
        s.AddPoint(x, y);
        return s;
    };
    double area = 0;
    // The squares share a 5 x 10 strip, so each keeps 100 - 50 = 50 and the total is 100. An
    // ordinary union would give 150.
    for (const VoronoiTask& task : CmdVoronoi::regionTasks({square(0, 0), square(5, 0)})) {
        area += task.outer.Area();
        for (const CPolyline2d& hole : task.holes)
            area -= hole.Area();
    }
    CHECK(area == doctest::Approx(100.0));
}

TEST_CASE("voronoi report: percentiles at floor(n p), the median at n / 2, n/a without lengths")
{
    QString none;
    CmdVoronoi::appendLengthStatistics(none, {});
    CHECK(none == "10th percentile: n/a\n25th percentile: n/a\n50th percentile: n/a\n75th percentile: n/a\n"
                  "90th percentile: n/a\nMedian length: n/a\n");

    QString four;
    // The input is unsorted on purpose of the check: the indices apply to 1, 2, 3, 4. With n = 4
    // they are 0, 1, 2, 3 and 3 for the percentiles, and 2 for the median.
    CmdVoronoi::appendLengthStatistics(four, {4, 1, 3, 2});
    CHECK(four == "10th percentile: 1.000\n25th percentile: 2.000\n50th percentile: 3.000\n"
                  "75th percentile: 4.000\n90th percentile: 4.000\nMedian length: 3.000\n");

    QString one;
    // With one length every index comes out as 0, so all six lines show the same value.
    CmdVoronoi::appendLengthStatistics(one, {2.5});
    CHECK(one.count("2.500") == 6);
}
