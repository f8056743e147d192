/*
 * Checks bodies made by turning a 2D profile about its first point, from point and triangle
 * buffers to cells merged into a height grid. Profiles pass through setProfileFromPolyline, which
 * normalises them, or straight through setProfile, and renderRelief then fills the buffers. Points
 * lie row by row, one row of 1000 samples per profile point and three floats per sample, so most
 * index arithmetic here is row times 1000 plus sample. Placement stays out of the buffers:
 * transform, offset and mode take effect when the body is merged. The later cases compare merged
 * cells with a formula, with a reloaded copy and with a plain drawing.
 */
#include "relief/shapes/RevolveShape.h"

#include "base/serial/binaryfile.h"
#include "base/threads/progress.h"
#include "relief/Combine.h"
#include "relief/ReliefDraw.h"
#include "relief/shapes/ShapeArchive.h"
#include "testsupport.h"

#include "shape_fixtures.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <thread>

namespace {

// Points are kept in the order given and nothing is closed here; a closed profile has to repeat
// its first point at the end.
CPolyline2d line(std::initializer_list<Point2d> points)
{
    CPolyline2d p;
    for (const Point2d& q : points)
        p.AddPoint(q);
    return p;
}

// The index counts points, not floats: sample 500 of the third row is 2 * 1000 + 500 = 2500, which
// starts at float 7500. There is no range check, so the body must have been rendered first.
Point pointAt(const RevolveShape& s, std::size_t index)
{
    const float* p = s.points().data() + 3 * index;
    return Point(p[0], p[1], p[2]);
}

// Settings are read back after the profile is set, so that changing spin keeps the normalised
// profile; a fresh settings object would replace it with an empty one. A render that returns false
// ends the test case here.
std::shared_ptr<RevolveShape> rendered(CPolyline2d profile, bool spin, qvArtDoc& model)
{
    auto s = std::make_shared<RevolveShape>();
    s->setProfileFromPolyline(profile);
    auto st = s->settings();
    st.spin = spin;
    s->setProfile(st);
    REQUIRE(s->renderRelief(model, std::make_shared<vx::progress>()));
    return s;
}

} // namespace

TEST_CASE("a two-point profile spun about its first point is a cone, drawn either way")
{
    ModelFixture f;
    for (const bool reversed : {false, true}) {
        CAPTURE(reversed);
        const auto s = rendered(reversed ? line({{10, 5}, {0, 0}}) : line({{0, 0}, {10, 5}}), true, *f.model);
        // Both drawing directions must end with the same front point, because that point fixes the
        // axis; starting at (10, 5) would turn the cone inside out.
        CHECK(s->settings().profile.GetFront() == Point2d(0, 0));
        REQUIRE(s->points().size() == 2000 * 3);
        // 1000 samples leave 999 gaps between two rows, and two triangles per gap make 1998, with
        // three indices each.
        CHECK(s->triangles().size() == 1998 * 3);
        // The axis point stays on the axis; the rim is a circle of radius 10 at height 5.
        int offAxis = 0, offRim = 0;
        // Row 0 is the profile's first point, with radius 0, and row 1 the rim. Misses are tallied
        // and checked once after the loop.
        for (std::size_t j = 0; j < 1000; ++j) {
            offAxis += !(pointAt(*s, j) == Point(0, 0, 0));
            const Point rim = pointAt(*s, 1000 + j);
            offRim += std::abs(std::hypot(rim.x, rim.y) - 10.0) > 1e-5 || std::abs(rim.z - 5.0) > 1e-6;
        }
        CHECK(offAxis == 0);
        CHECK(offRim == 0);
        // Sample 999 closes the body on sample 0.
        CHECK(pointAt(*s, 1999).x == doctest::Approx(10.0));
        // Approx scales its epsilon by one plus the larger magnitude, so against zero this is an
        // absolute tolerance of about 1e-5. A full turn in steps of 1/1000 would stop short, at y
        // = -0.063, and fail.
        CHECK(pointAt(*s, 1999).y == doctest::Approx(0.0).epsilon(1e-5));
        CHECK(s->localBounds().GetWidth() == doctest::Approx(20.0).epsilon(1e-4));
        // 1999 is the last of the 2000 points, so no index runs past the buffer and the final
        // sample is used.
        CHECK(*std::max_element(s->triangles().begin(), s->triangles().end()) == 1999);
    }
}

TEST_CASE("counts and the half turn about the horizontal axis")
{
    ModelFixture f;
    const auto s = rendered(line({{0, 0}, {5, 2}, {8, 4}}), false, *f.model);
    CHECK(s->points().size() == 3 * 1000 * 3);
    // Three profile points give two strips between rows, hence twice the index count of the cone.
    CHECK(s->triangles().size() == 2 * 1998 * 3);
    // The point 4 mm above the first: straight up at sample 500, nearly down again at 999.
    const Point up = pointAt(*s, 2000 + 500);
    // The turn is about a horizontal axis along x, so x keeps the profile's value at every sample
    // while y and z swing.
    CHECK(up.x == doctest::Approx(8.0));
    CHECK(up.y == doctest::Approx(0.0).epsilon(1e-5));
    CHECK(up.z == doctest::Approx(4.0));
    const Point last = pointAt(*s, 2000 + 999);
    CHECK(last.y == doctest::Approx(-4.0).epsilon(1e-4));
    // Unlike the full turn, the half turn stops one step short of its end. Steps of pi / 1000 put
    // sample 500 at exactly 90 degrees and sample 999 at 999 pi / 1000, where z = 4 * sin(pi /
    // 1000) = 0.0126.
    CHECK(last.z == doctest::Approx(0.0126).epsilon(0.01));
}

TEST_CASE("profiles are normalised before they are kept")
{
    // doctest runs the test case again from the top for each subcase, so every one starts with an
    // untouched shape.
    RevolveShape s;
    SUBCASE("one point changes nothing")
    {
        CPolyline2d p = line({{3, 3}});
        s.setProfileFromPolyline(p);
        CHECK(s.settings().profile.Size() == 0);
    }
    SUBCASE("a closed profile starts at its leftmost, lowest point and stays closed")
    {
        // Two points share the smallest x, (2, 10) and (2, 4), and the lower one wins. The loop is
        // rotated, not reversed: the old closing repeat of (10, 0) goes and (2, 4) is repeated
        // instead, giving (2,4) (6,0) (10,0) (10,10) (2,10) (2,4).
        CPolyline2d p = line({{10, 0}, {10, 10}, {2, 10}, {2, 4}, {6, 0}, {10, 0}});
        s.setProfileFromPolyline(p);
        const auto& q = s.settings().profile.GetPoints();
        REQUIRE(q.size() == 6);
        CHECK(q.front() == Point2d(2, 4));
        CHECK(q.back() == Point2d(2, 4));
        // Every edge of the loop is still there once, no point doubled.
        for (std::size_t i = 1; i < q.size(); ++i)
            CHECK(q[i] != q[i - 1]);
        CHECK(q[1] == Point2d(6, 0));
        CHECK(q[4] == Point2d(2, 10));
    }
    SUBCASE("points within the tolerance of a straight run are dropped")
    {
        // The middle point is 0.01 off the chord between its neighbours, so only the two ends
        // remain.
        CPolyline2d p = line({{0, 0}, {5, 0.01}, {10, 0}});
        s.setProfileFromPolyline(p);
        CHECK(s.settings().profile.Size() == 2);
    }
    SUBCASE("a point on the axis gives 1000 identical points")
    {
        ModelFixture f;
        // Both points have x = 4, so the second has radius 0 and height 6. The comparison is exact
        // because a zero radius leaves nothing to round.
        const auto r = rendered(line({{4, 0}, {4, 6}}), true, *f.model);
        int differ = 0;
        for (std::size_t j = 0; j < 1000; ++j)
            differ += !(pointAt(*r, 1000 + j) == Point(4, 0, 6));
        CHECK(differ == 0);
    }
}

TEST_CASE("a cancel before the build keeps the previous body and leaves the key for the next render")
{
    ModelFixture f;
    RevolveShape s;
    CPolyline2d p = line({{0, 0}, {5, 2}, {8, 4}});
    s.setProfileFromPolyline(p);
    // A cancel that arrived before the render started must not be lost to its reset.
    auto killed = std::make_shared<vx::progress>();
    killed->Kill();
    CHECK_FALSE(s.renderRelief(*f.model, killed));
    // A key of 0 marks a body that has not been built, so the next call does the work instead of
    // taking the body as up to date.
    CHECK(s.renderKey() == 0);
    CHECK(s.points().empty());
    CHECK_FALSE(s.localBounds().IsValid());

    auto fresh = std::make_shared<vx::progress>();
    CHECK(s.renderRelief(*f.model, fresh));
    CHECK(s.renderKey() != 0);
    // Point 2500 is sample 500 of the third row, at the profile's height of 4 above its first
    // point.
    CHECK(pointAt(s, 2500).z == doctest::Approx(4.0));
    CHECK(fresh->GetPercentComplete() == doctest::Approx(1.0));

    // A new profile cancelled before its first row leaves the built body and its bounds alone.
    const std::vector<float> before = s.points();
    // Held by value, like the points above, so that a change made in place would show in the
    // comparison.
    const vx::Bounds2d boxBefore = s.localBounds();
    auto st = s.settings();
    st.profile = line({{20, 20}, {30, 25}});
    s.setProfile(st);
    CHECK_FALSE(s.renderRelief(*f.model, killed));
    CHECK(s.points() == before);
    CHECK(s.triangles().size() == 2 * 999 * 3 * 2);
    CHECK(s.localBounds().min.x == boxBefore.min.x);
    CHECK(s.localBounds().max.y == boxBefore.max.y);
}

TEST_CASE("a build cancelled part-way keeps the filled rows and bounds within the profile's reach")
{
    ModelFixture f;
    // Far from the origin, so rows left at zero would show in the bounds.
    RevolveShape::Settings st;
    // 401 points on a straight line from (50, 50) to (60, 55). They go directly to setProfile,
    // since setProfileFromPolyline drops points along a straight run and would leave hardly any
    // rows to cut between.
    for (int i = 0; i <= 400; ++i)
        st.profile.AddPoint(Point2d(50.0 + 0.025 * i, 50.0 + 0.0125 * i));
    st.spin = true;

    // The cancel comes from another thread once the first row is done; should the build win
    // the race it runs again.
    bool cut = false;
    // Shape and progress are new for each attempt; a progress already past zero would let the
    // killer fire before the first row.
    for (int attempt = 0; attempt < 20 && !cut; ++attempt) {
        RevolveShape s;
        s.setProfile(st);
        auto node = std::make_shared<vx::progress>();
        // The thread ends only after the render has moved the progress off zero, so the join below
        // depends on that report.
        std::thread killer([node] {
            while (node->GetPercentComplete() == 0.0)
                std::this_thread::yield();
            node->Kill();
        });
        const bool built = s.renderRelief(*f.model, node);
        // Joined before the continue below, because destroying a thread that is still joinable
        // terminates the program.
        killer.join();
        if (built)
            continue;
        cut = true;
        const std::size_t rows = s.points().size() / (3 * 1000);
        CHECK(s.points().size() == rows * 3 * 1000);
        CHECK(rows >= 1);
        CHECK(rows < 401);
        // Triangles may refer only to rows that were filled, not to the 401 the full body would
        // have.
        for (std::int32_t index : s.triangles())
            REQUIRE(std::size_t(index) < rows * 1000);
        // Radius at most 10 about (50, 50); heights 0 to 5 above the first point.
        const vx::Bounds& b = s.pointBounds();
        CHECK(b.min.x >= 40.0 - 1e-3);
        CHECK(b.min.y >= 40.0 - 1e-3);
        CHECK(b.max.x <= 60.0 + 1e-3);
        CHECK(b.min.z >= -1e-3);
        CHECK(b.max.z <= 5.0 + 1e-3);
        CHECK(s.localBounds().min.x >= 40.0 - 1e-3);
    }
    // Without this, twenty builds that all finished before the cancel would pass with none of the
    // checks above having run.
    CHECK(cut);
}

TEST_CASE("merged into the composite a spun cone follows h = r / 2 within one cell")
{
    const double cell = 0.25;
    ModelFixture f(cell, 200, 200);
    // Radius 20 and height 10 about (25, 25), in the middle of a grid 50 mm wide, so the whole
    // cone fits.
    const auto s = rendered(line({{25, 25}, {45, 35}}), true, *f.model);
    f.model->addComponent(s, true);
    const auto grid = f.composite();

    std::ostringstream data;
    // One text line with the sizes, then the raw 4-byte floats; the script reads up to the newline
    // and takes the rest as the grid.
    data << grid->width() << ' ' << grid->height() << ' ' << cell << '\n';
    data.write(reinterpret_cast<const char*>(grid->data()), std::streamsize(grid->cellCount() * 4));
    const char* script = R"(
import sys, numpy as np
head = sys.stdin.buffer.readline().split()
w, h, cell = int(head[0]), int(head[1]), float(head[2])
z = np.frombuffer(sys.stdin.buffer.read(), dtype='<f4').reshape(h, w)
y, x = np.mgrid[0:h, 0:w] * cell
r = np.hypot(x - 25.0, y - 25.0)
# Within one cell means to a neighbouring cell, diagonals included: edges are drawn into the
# cells their points truncate to, up to a cell off on each axis.
reach = np.sqrt(2) * cell
inside = r < 20.0 - reach
outside = r > 20.0 + reach
# On this slope a cell of radius is half a cell of height.
err = np.abs(z[inside] - r[inside] / 2)
print(int((err > reach / 2 + 1e-4).sum()), int(inside.sum()), int((z[outside] > -9900).sum()))
print(err.max(), r[outside][z[outside] > -9900].max() if (z[outside] > -9900).any() else 0, file=sys.stderr)
)";
    const auto py = tsupport::RunPython(script, {}, data.str());
    REQUIRE_MESSAGE(py.exitCode == 0, py.err);
    // The starting values would fail the checks below, so a count that was never read cannot pass.
    int bad = -1, inside = 0, spill = -1;
    REQUIRE(std::sscanf(py.out.c_str(), "%d %d %d", &bad, &inside, &spill) == 3);
    CHECK_MESSAGE(bad == 0, py.err);
    // Guards against a nearly empty comparison: a circle of radius 19.65 mm over cells of 0.0625
    // square mm holds about 19400 cells.
    CHECK(inside > 19000);
    CHECK(spill == 0);
}

TEST_CASE("a moved revolve stays where it was put after a new render and after a save and load")
{
    ModelFixture f(0.5, 100, 80);
    const auto s = rendered(line({{10, 10}, {16, 13}}), true, *f.model);
    f.model->addComponent(s, true);
    CHECK(s->transform() == mat3());
    REQUIRE(f.composite()->Get(20, 20) == doctest::Approx(0.0).epsilon(1e-3));

    // The handle drags it by (15, 8) mm.
    const mat3 moved = fromQTransform(toQTransform(s->transform()) * QTransform::fromTranslate(15, 8));
    REQUIRE(replaceMatrixAction(*f.model, s, moved));
    // Takes millimetres and rounds to the nearest cell, so x = 31 reads column 62. The composite
    // is fetched on each call, so a rebuilt grid is seen.
    const auto peakAt = [&](double x, double y) {
        return f.composite()->Get(std::llround(x / 0.5), std::llround(y / 0.5));
    };
    // The old apex is 17 mm from the new one and the radius is 6, so this cell must be empty
    // again: the move has to rebuild the composite, not draw the body a second time.
    CHECK(art::isEmptyCell(peakAt(10, 10)));
    CHECK(peakAt(25, 18) == doctest::Approx(0.0).epsilon(1e-3));
    CHECK(peakAt(25 + 6, 18) == doctest::Approx(3.0).epsilon(0.05));

    SUBCASE("a new render keeps the placement")
    {
        auto st = s->settings();
        st.profile = line({{10, 10}, {16, 16}});
        s->setProfile(st);
        // A null progress is accepted; the render then simply runs without one.
        REQUIRE(s->renderRelief(*f.model, nullptr));
        CHECK(s->transform() == moved);
        f.model->rebuildCompositeModel();
        CHECK(peakAt(25 + 6, 18) == doctest::Approx(6.0).epsilon(0.05));
    }
    SUBCASE("a stored revolve is built again where it was")
    {
        vx::binary_file_writer_string out;
        REQUIRE(s->write(out));
        vx::binary_file_reader_string in(out.GetData());
        const auto loaded = std::dynamic_pointer_cast<RevolveShape>(shapeFromArchive(5, in));
        REQUIRE(loaded);
        CHECK(loaded->transform() == moved);
        // Exact equality holds although the shape was moved, because the points are kept
        // untransformed and the same profile gives the same floats.
        CHECK(loaded->points() == s->points());
        CHECK(loaded->triangles() == s->triangles());

        // Same cell size and grid as the first model, so the two composites can be compared index
        // by index.
        ModelFixture g(0.5, 100, 80);
        g.model->addComponent(loaded, true);
        const auto a = f.composite();
        const auto b = g.composite();
        int differ = 0;
        for (std::int64_t i = 0; i < a->cellCount(); ++i)
            differ += a->data()[i] != b->data()[i];
        CHECK(differ == 0);
    }
}

TEST_CASE("the merge draws the same cells as drawing the body into a grid of the composite's size")
{
    // The whole-grid drawing the merge stands for, done here the plain way.
    const auto reference = [](const RevolveShape& s, const art::relief& before, double cell) {
        // The body is drawn alone into an empty grid first and merged afterwards, so triangles
        // that overlap in a cell are not added to the composite more than once.
        auto drawn = before.sameSize();
        drawn->fillEmpty();
        const art::reliefView view(drawn, 1);
        const mat3& m = s.transform();
        const auto at = [&](std::int32_t i) {
            const Point2d q = m.Apply(s.points()[3 * i], s.points()[3 * i + 1]);
            // Only x and y are divided by the cell size; heights stay in millimetres, and the
            // offset is added to them after the transform.
            return Point(q.x / cell, q.y / cell, s.points()[3 * i + 2] + s.offset());
        };
        const auto& t = s.triangles();
        for (std::size_t k = 0; k + 2 < t.size(); k += 3)
            art::drawTriangle(view, at(t[k]), at(t[k + 1]), at(t[k + 2]), true);
        auto out = std::make_shared<art::relief>(before);
        REQUIRE(art::mergeReliefs(*out, *drawn, s.mode()));
        return out;
    };
    struct Case
    {
        std::string name;
        double dx, dy; // moves the body from the middle of the grid, mm
        bool spin;
    };
    // The grid measures 30 by 21 mm and the spun body has radius 9 about its centre (15, 10.5).
    // Moved by (-22, -14) the centre is at (-7, -3.5), 7.8 mm from the grid's corner, so a small
    // piece still lands inside.
    const Case cases[] = {
        {"inside", 0, 0, true},
        {"over the left and bottom edges", -22, -14, true},
        {"over the right and top edges", 21, 13, true},
        {"lying, inside", 0, 0, false},
        {"entirely off the grid", 200, 0, true},
    };
    const double cell = 0.3;
    for (const Case& c : cases) {
        CAPTURE(c.name);
        ModelFixture f(cell, 100, 70);
        auto s = rendered(line({{15, 10.5}, {18, 12}, {22.25, 11}, {24, 10.5}}), c.spin, *f.model);
        s->setTransform(mat3{{1, 0, c.dx, 0, 1, c.dy, 0, 0, 1}});
        // Lifts the parts of the body at height 0, which would otherwise add nothing to a filled
        // cell and not count as drawn.
        s->setOffset(0.5);
        s->setMode(art::CombineAdd);
        // A composite with something in it already, so that the add shows.
        auto composite = std::make_shared<art::relief>();
        REQUIRE(composite->allocate(100, 70));
        composite->fillEmpty();
        for (std::int64_t x = 0; x < 100; x += 3)
            for (std::int64_t y = 0; y < 70; ++y)
                composite->Setf(x, y, float(x) * 0.01f);
        const auto expected = reference(*s, *composite, cell);
        for (int pass = 0; pass < 2; ++pass) { // the second reuses the drawing window
            // Each pass starts from the unmerged composite; otherwise the second would add the
            // body on top of the first.
            auto got = std::make_shared<art::relief>(*composite);
            REQUIRE(s->doMerge(got, cell));
            // Equal cells, heights within float rounding: the window draws with smaller
            // coordinates, so interpolated heights may differ in the last bit.
            int differ = 0, drawn = 0;
            for (std::int64_t i = 0; i < got->cellCount(); ++i) {
                const float a = got->data()[i], b = expected->data()[i];
                drawn += a != composite->data()[i];
                differ += art::isEmptyCell(a) != art::isEmptyCell(b) || std::abs(a - b) > 1e-5f;
            }
            CHECK(differ == 0);
            // Only the case moved by 200 mm may leave the grid unchanged; in the others some cell
            // must differ, so that two untouched grids do not pass as equal.
            CHECK((drawn > 0) == (c.dx < 100));
        }
    }
}
