/*
 * Checks the 3D finishing toolpath, which follows a relief with a ball mill in raster lines. Paths
 * are held in relief heights and turned into machine Z on output by subtracting the stock
 * thickness. Some tests pass a hand-made result straight to writeMoves to pin the exact moves,
 * progress and stopping; others run calculate on a relief and then output. The last test rebuilds
 * the dropped raster on its own and measures with numpy how far the written moves stray from it.
 */
#include "relief3d_fixture.h"
#include "toolpaths/kinds/Finish3DToolpath.h"

#include "machining/Tool.h"
#include "operations/ParallelFinish.h"
#include "relief/ArtDropCutterTarget.h"

#include <doctest/doctest.h>

#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

using fixture::TestDocument;
using holes::GcodeOutput;

namespace {

// The element id must exist in the document by the time calculate runs; the tests that call
// writeMoves directly pass their own paths and need no such element. The two feeds differ so that
// the recorded feeds tell a plunge from a cut.
void prepare(Finish3DToolpath& t, double diameter)
{
    t.setTool(relief3d::makeTool(qvTool::BallMill, diameter));
    t.setElementIds({"sq"});
    t.setStepover(1.0);
    t.setPlungeRate(300);
    t.setFeedrate(1200);
    t.setStockToLeave(0.0);
}

} // namespace

TEST_CASE("3D finish identity, naming and the stored version")
{
    TestDocument doc;
    auto a = relief3d::make<Finish3DToolpath>(doc);
    auto b = relief3d::make<Finish3DToolpath>(doc);
    CHECK(a->typeName() == "3D Finish Toolpath");
    CHECK(a->typeId() == "finish3d");
    CHECK(a->typeKey() == "finish_3d_toolpath");
    CHECK(a->isEnabled());
    // The number itself is not fixed, so the test reads it from the first toolpath and expects the
    // second to carry the next one. The second was created before the clone is made, so copying
    // must not change its name.
    const int first = a->name().section(' ', -1).toInt();
    a->clone("{copy}");
    CHECK(b->name() == QString("3D Finish Toolpath %1").arg(first + 1));
    double depth = 1.0;
    // Even with a known thickness there is no end depth to evaluate: the relief decides how deep
    // the tool goes.
    CHECK_FALSE(a->evaluateEndDepth(relief3d::contextWithThickness(20), depth));

    a->setStockToLeave(0.5);
    const QJsonObject written = a->toJson();
    CHECK(written.value("version").toInt() == 2);
    CHECK(written.value("type").toString() == "finish_3d_toolpath");
    // Before version 2 the stock to leave was not used by the finishing: it loads as 0.
    struct Case
    {
        int version;
        double stock;
    };
    for (const Case& c : {Case{1, 0.0}, Case{2, 0.5}}) {
        CAPTURE(c.version);
        // Both cases start from the same stored data with a stock of 0.5 and differ only in the
        // version number, so a difference after loading comes from the version alone. Version 1
        // loads as 0, version 2 keeps 0.5.
        QJsonObject stored = written;
        stored.insert("version", c.version);
        auto loaded = relief3d::make<Finish3DToolpath>(doc);
        REQUIRE(loaded->fromJson(stored));
        CHECK(loaded->stockToLeave() == doctest::Approx(c.stock));
    }
}

TEST_CASE("3D finish: a line at relief height 18 under a stock 20 thick")
{
    TestDocument doc;
    auto t = relief3d::make<Finish3DToolpath>(doc);
    prepare(*t, 6.0);
    Finish3DToolpath::Result result;
    result.thickness = 20;
    CPolyline line;
    line.Add(Point(1, 2, 18)).Add(Point(3, 2, 17.5)).Add(Point(5, 2, 18));
    // The empty line in front must be skipped: it has no first point to move to, and it must add
    // no moves.
    result.paths = {CPolyline(), line};
    GcodeOutput out;
    auto progress = std::make_shared<vx::progress>();
    REQUIRE(t->writeMoves(result, t->settings(), Point(0, 0, 0), &out, progress, 5.0));
    // Machine Z is relief height minus thickness: 18 - 20 gives -2 and 17.5 - 20 gives -2.5. The
    // tool goes to the first point at the safe height of 5, plunges, follows the line and rises
    // from the last point back to 5.
    const std::vector<holes::Move> expected = {
        {'R', {1, 2, 5}}, {'P', {1, 2, -2}}, {'L', {3, 2, -2.5}}, {'L', {5, 2, -2}}, {'L', {5, 2, 5}}};
    REQUIRE(out.moves.size() == expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        CAPTURE(i);
        CHECK(out.moves[i].kind == expected[i].kind);
        CHECK(out.moves[i].p.x == doctest::Approx(expected[i].p.x));
        CHECK(out.moves[i].p.y == doctest::Approx(expected[i].p.y));
        CHECK(out.moves[i].p.z == doctest::Approx(expected[i].p.z));
    }
    // Four feeds for five moves: the rapid has none, the plunge uses 300, and the two cuts and the
    // lift use 1200.
    CHECK(out.feedUsed == std::vector<double>{300, 1200, 1200, 1200});
    CHECK(out.tools == 1);
    CHECK(progress->GetPercentComplete() == doctest::Approx(1.0));
}

TEST_CASE("3D finish output of a long line: every point, progress per 10,000 points, kill stops it")
{
    TestDocument doc;
    auto t = relief3d::make<Finish3DToolpath>(doc);
    prepare(*t, 6.0);
    Finish3DToolpath::Result result;
    result.thickness = 10;
    CPolyline line;
    // The points lie on one straight line, so any simplification while writing would shorten it
    // and show up in the move count below.
    for (int i = 0; i < 25000; ++i)
        line.Add(Point(i * 0.001, 0, 5));
    result.paths = {line, line};
    GcodeOutput out;
    auto progress = std::make_shared<vx::progress>();
    REQUIRE(t->writeMoves(result, t->settings(), Point(), &out, progress, 5.0));
    // Rapid, plunge, 24,999 feeds and the lift, per line.
    CHECK(out.moves.size() == 2 * (1 + 1 + 24999 + 1));
    CHECK(progress->GetPercentComplete() == doctest::Approx(1.0));

    GcodeOutput killed;
    auto dead = std::make_shared<vx::progress>();
    // The progress is killed before writing starts, so the output has to stop at its first look at
    // it. Stopping is not a failure: writeMoves still returns true.
    dead->Kill();
    REQUIRE(t->writeMoves(result, t->settings(), Point(), &killed, dead, 5.0));
    // At most about one stretch of 10,000 points of the first line may be written before the stop,
    // plus its rapid and plunge.
    CHECK(killed.moves.size() < 10002 + 2);
}

TEST_CASE("3D finish calculation: surface followed, stock to leave, clamps and failures")
{
    TestDocument doc;
    // The relief is flat at height 10 under a stock 20 thick, so the expected height of a path
    // point does not depend on where it lies.
    relief3d::flatRelief(doc, 10.0, 20.0);
    auto t = relief3d::make<Finish3DToolpath>(doc);
    prepare(*t, 2.0);
    const auto context = relief3d::contextWithThickness(20.0);

    SUBCASE("the cutter grown by the stock to leave stands that much above the relief")
    {
        // A negative stock works as 0 and must not cut into the relief: 0.5 gives a height of
        // 10.5, while 0 and -0.5 both give 10.
        for (double stock : {0.0, 0.5, -0.5}) {
            CAPTURE(stock);
            t->setStockToLeave(stock);
            REQUIRE(t->calculate(ToolpathTile(), context, true));
            REQUIRE(t->errorCode() == 0);
            const auto paths = t->paths();
            REQUIRE_FALSE(paths.empty());
            std::set<long> rows;
            for (const CPolyline& p : paths)
                for (const Point& q : p.GetPoints()) {
                    REQUIRE(std::abs(q.z - (10.0 + std::max(0.0, stock))) <= 0.01);
                    // Y is rounded to hundredths so that points of one raster line fall into one
                    // entry and the set counts lines, not points.
                    rows.insert(std::lround(q.y * 100));
                }
            // Raster lines one stepover apart across the square.
            CHECK(rows.size() >= 8);
            CHECK(t->machiningTime() > 0.0);
            CHECK(t->stroke().size() == static_cast<int>(paths.size()));
        }
    }
    SUBCASE("a stepover and tolerance of 0 work as 0.01")
    {
        doc.addSquare("small", 4, 4, 0.2);
        t->setElementIds({"small"});
        t->setStepover(0.0);
        relief3d::setTolerance(*t, 0.0);
        REQUIRE(t->calculate(ToolpathTile(), context, true));
        CHECK(t->errorCode() == 0);
        // Lines 0.01 apart across a 0.2 mm square.
        std::set<long> rows;
        for (const CPolyline& p : t->paths())
            for (const Point& q : p.GetPoints())
                rows.insert(std::lround(q.y * 1000));
        CHECK(rows.size() >= 15);
        CHECK(rows.size() <= 21);
    }
    SUBCASE("failures drop the previous paths and write only the comment")
    {
        REQUIRE(t->calculate(ToolpathTile(), context, true));
        REQUIRE_FALSE(t->paths().empty());
        struct Case
        {
            const char* name;
            std::function<void()> breakIt;
            ExpressionContextConstPtr context;
            const char* message;
        };
        // The first case breaks nothing in the document; it fails because its context lacks the
        // thickness that the other two cases have.
        const std::vector<Case> cases = {
            {"thickness variable missing", [] {}, fixture::metricContext(), "Error parsing Max Depth"},
            {"only an open vector",
             [&] {
                 CPolyline2d open;
                 open.Add(0, 0).Add(5, 5);
                 doc.elements.insert("open", PathGeometry::fromPolyline(open));
                 t->setElementIds({"open"});
             },
             context, "No closed vectors selected"},
            {"no relief", [&] { doc.relief3d.relief.reset(); }, context, "No 3D model to machine"},
        };
        for (const Case& c : cases) {
            CAPTURE(c.name);
            // Each case starts from a restored relief and selection and a good calculation, so
            // there are paths to lose and one case cannot affect the next.
            relief3d::flatRelief(doc, 10.0, 20.0);
            t->setElementIds({"sq"});
            REQUIRE(t->calculate(ToolpathTile(), context, true));
            REQUIRE(t->errorCode() == 0);
            c.breakIt();
            // The return value is left out on purpose of the comparison; what counts is the error
            // code, the message and the dropped paths.
            t->calculate(ToolpathTile(), c.context, true);
            CHECK(t->errorCode() == 2);
            CHECK(t->errorMessage() == c.message);
            CHECK(t->paths().empty());
            CHECK(t->stroke().isEmpty());
            GcodeOutput out;
            // Output reports success even after a failed calculation and accepts a null progress.
            // It writes the name as a comment but selects no tool.
            CHECK(t->output(Point(), &out, nullptr, false, 5.0));
            CHECK(out.comments == std::vector<std::string>{t->name().toStdString()});
            CHECK(out.moves.empty());
            CHECK(out.tools == 0);
        }
    }
}

TEST_CASE("3D finish output: comment always, disabled writes no tool, moves run in rs274")
{
    TestDocument doc;
    doc.addSquare("sq", 0, 0, 10);
    // Twenty cells of 0.5 span the 10 mm square, over which the height rises from 8 at X 0 to 10
    // at X 10.
    relief3d::setRelief(
        doc, relief3d::makeGrid(21, 21, 0.5, [](double x, double y) { return 8.0 + 0.2 * x; }), 0.5, 12.0);
    auto t = relief3d::make<Finish3DToolpath>(doc);
    prepare(*t, 3.0);
    REQUIRE(t->calculate(ToolpathTile(), relief3d::contextWithThickness(12.0), true));
    const std::vector<std::string> comment{t->name().toStdString()};

    t->setEnabled(false);
    GcodeOutput disabled;
    auto progress = std::make_shared<vx::progress>();
    CHECK(t->output(Point(), &disabled, progress, false, 5.0));
    CHECK(disabled.comments == comment);
    CHECK(disabled.moves.empty());
    CHECK(disabled.tools == 0);
    // Progress must reach the end even though nothing is cut, so that a disabled toolpath does not
    // hold back the total.
    CHECK(progress->GetPercentComplete() == doctest::Approx(1.0));
    t->setEnabled(true);

    GcodeOutput out;
    REQUIRE(t->output(Point(), &out, nullptr, false, 5.0));
    CHECK(out.comments == comment);
    CHECK(out.tools == 1);
    // A sloped relief 8 .. 10 under 12 mm of stock: the cuts lie between Z -4 and -2.
    for (const Point& p : relief3d::cuttingPoints(out, 12.0, 5.0)) {
        // The points are compared in relief heights again, with the thickness of 12 added back:
        // machine Z -4 is height 8. The small margin only covers rounding.
        REQUIRE(p.z >= 8.0 - 1e-6);
        REQUIRE(p.z <= 10.0 + 1e-6);
    }
    // The rs274 interpreter reports cutting moves as STRAIGHT_FEED calls, so finding one shows
    // that the program was read and really cuts.
    const std::string canon = relief3d::rs274(out);
    CHECK(canon.find("STRAIGHT_FEED(") != std::string::npos);
}

TEST_CASE("3D finish at 0.05 mm: the moves stay within the tolerance of the whole-pass simplification")
{
    // The dropped zig-zag was once simplified as one polyline; now each line and each stretch
    // between lines is. Both keep points of the same dropped path within half the tolerance of
    // it, so the moves may differ in which points they keep but never by more than that.
    TestDocument doc;
    const double cell = 0.2, tolerance = 0.01, stepover = 0.05, thickness = 20.0, safe = 5.0;
    // Seventy cells of 0.2 give a relief 14 mm wide with the cap in its middle at (7, 7). It is 6
    // high there and meets the floor of 4 at a radius of 6, where the root of 100 - 36 is 8.
    auto grid = relief3d::makeGrid(71, 71, cell, [](double x, double y) {
        // A flat cap of a sphere of radius 10, 2 mm high, on a floor: flat runs and bends.
        const double r2 = (x - 7) * (x - 7) + (y - 7) * (y - 7);
        return 4.0 + std::max(0.0, std::sqrt(std::max(0.0, 100 - r2)) - 8);
    });
    relief3d::setRelief(doc, grid, cell, thickness);
    doc.addSquare("sq", 1, 1, 12);
    auto t = relief3d::make<Finish3DToolpath>(doc);
    prepare(*t, 3.0);
    t->setStepover(stepover);
    relief3d::setTolerance(*t, tolerance);
    REQUIRE(t->calculate(ToolpathTile(), relief3d::contextWithThickness(thickness), true));
    GcodeOutput out;
    REQUIRE(t->output(Point(0, 0, 0), &out, std::make_shared<vx::progress>(), true, safe));

    // The former way, from the same raster: each pass dropped whole, then simplified whole.
    CPolyline2d square;
    // Square, cutter, stepover and angle must equal those of the toolpath above. Otherwise the two
    // rasters differ and the moves cannot be matched to dropped points.
    square.Add(1, 1).Add(13, 1).Add(13, 13).Add(1, 13).Add(1, 1);
    const vx::drop_cutter cutter =
        relief3d::makeTool(qvTool::BallMill, 3.0).toDropCutter()->ToDropCutter(Dimension::MM, 0.0);
    const art::ArtDropCutterTarget target(grid, cell, 0.0, 0.0);
    std::vector<CPolyline> dropped = cam::ParallelFinish::GenerateRaster(
        {square}, std::make_shared<vx::progress>(), stepover, t->settings().angle);
    // The comparison below uses only the first pass, so the whole zig-zag has to come as one
    // polyline.
    REQUIRE(dropped.size() == 1);
    for (CPolyline& pass : dropped) {
        pass.SetZ(0.0);
        REQUIRE(target.SubdivideAndDropPath(pass, cutter, std::make_shared<vx::progress>(), 0.0,
                                            cutter.StepoverForScallop(tolerance)));
    }
    CPolyline whole = dropped[0];
    // Half the tolerance, 0.005, is the same limit the checks below use.
    whole.Simplify(tolerance / 2);
    const std::vector<Point> moved = relief3d::cuttingPoints(out, thickness, safe);
    MESSAGE(dropped[0].Size(), " dropped points; kept ", moved.size(), " now, ", whole.Size(), " before");
    // Guards against a comparison of next to nothing, and makes sure there is a first and a last
    // point to read at the end.
    REQUIRE(moved.size() > 100);

    tsupport::TempDir dir;
    const auto save = [&dir](const char* name, const std::vector<Point>& points) {
        // The points are written as raw memory and the script reads them as rows of three
        // little-endian doubles, so Point must hold exactly X, Y and Z in that form with no
        // padding.
        tsupport::WriteBytes(dir.file(name), std::string(reinterpret_cast<const char*>(points.data()),
                                                         points.size() * sizeof(Point)));
        return dir.file(name);
    };
    // Prints the largest distance of each kept point set to the other's segment over it, and of
    // the dropped points to the moves; exits 1 when the moves are not dropped points in order.
    const tsupport::ProcessResult r =
        tsupport::RunPython(R"(
import sys, numpy as np
from scipy.spatial import cKDTree
d, n, w = (np.fromfile(f, dtype='<f8').reshape(-1, 3) for f in sys.argv[1:4])
tree = cKDTree(d)
def places(points):
    gap, at = tree.query(points)
    if gap.max() > 1e-9 or np.any(np.diff(at) <= 0) or at[0] != 0 or at[-1] != len(d) - 1:
        sys.exit(1)
    return at
def worst(points, at, kept, keptAt):
    seg = np.minimum(np.searchsorted(keptAt, at, side='right') - 1, len(keptAt) - 2)
    a, b = kept[seg], kept[seg + 1]
    e = b - a
    ee = np.einsum('ij,ij->i', e, e)
    t = np.clip(np.einsum('ij,ij->i', points - a, e) / np.where(ee == 0, 1, ee), 0, 1)
    return np.linalg.norm(points - (a + e * t[:, None]), axis=1).max()
nAt, wAt = places(n), places(w)
print(worst(n, nAt, w, wAt), worst(w, wAt, n, nAt), worst(d, np.arange(len(d)), n, nAt))
)",
                            {save("dropped.bin", dropped[0].GetPoints()), save("moved.bin", moved),
                             save("whole.bin", whole.GetPoints())});
    // The script finds the index of each kept point in the dropped path and fails unless the
    // indices rise strictly and run from the first point to the last. With these indices it picks
    // the segment that spans a point and measures the distance to it, so a point is never compared
    // with a neighbouring raster line that happens to be closer.
    INFO(r.out << r.err);
    REQUIRE(r.exitCode == 0);
    std::istringstream figures(r.out);
    // Starting at 1, far above the limit of 0.005, makes a check fail if the output ends before
    // its figure is read.
    double movedFromWhole = 1, wholeFromMoved = 1, droppedFromMoved = 1;
    figures >> movedFromWhole >> wholeFromMoved >> droppedFromMoved;
    // Both simplifications keep only dropped points, so a point kept by one is a point the other
    // had to stay within 0.005 of. The 1e-9 covers rounding.
    CHECK(movedFromWhole <= tolerance / 2 + 1e-9);
    CHECK(wholeFromMoved <= tolerance / 2 + 1e-9);
    CHECK(droppedFromMoved <= tolerance / 2 + 1e-9);
    // The lines still start and end where they did.
    CHECK(moved.front() == whole.Front());
    CHECK(moved.back() == whole.Back());
}
