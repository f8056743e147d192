/*
 * Feeds contours to the shared tesselator in the order begin, add, end, then judges the triangles
 * it leaves in its public list. Small shapes are held against areas worked out by hand. Random
 * polygons and a text outline go as text to a Python script, where shapely builds the even-odd
 * region to compare with. AddContour changes the contour it is given, so the helpers work on their
 * own copies, and the shapely check reads its copies back after the run. The last test runs the
 * same steps on several threads at once.
 */
#include "poly/tesselator.h"

#include "evenodd_oracle.h"
#include "poly/poly.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Counter-clockwise when x0 < x1 and y0 < y1. Swapping the two x values, as in (3, 1, 1, 3), gives
// the same square clockwise. The first corner is repeated as a fifth point, so the contour arrives
// closed.
CPolyline2d Square(double x0, double y0, double x1, double y1)
{
    CPolyline2d p;
    p.Add(x0, y0).Add(x1, y0).Add(x1, y1).Add(x0, y1).Add(x0, y0);
    return p;
}

// Half the cross product of two edges from p[0]. The absolute value keeps triangles of opposite
// winding from cancelling in a sum.
double Area(const Triangle2d& t)
{
    return 0.5 * std::abs((t.p[1] - t.p[0]).Cross(t.p[2] - t.p[0]));
}

// Overlapping triangles count twice here and gaps not at all, so both kinds of error move the sum
// away from the area of the region.
double TotalArea(const std::vector<Triangle2d>& triangles)
{
    double sum = 0;
    for (const Triangle2d& t : triangles)
        sum += Area(t);
    return sum;
}

// The contours are taken by value because AddContour edits them. The triangles are returned as a
// copy, since the next BeginPolygon empties the tesselator's own list.
std::vector<Triangle2d> Tessellate(std::vector<CPolyline2d> contours)
{
    Tesselator& t = Tesselator::Instance();
    t.BeginPolygon();
    for (CPolyline2d& c : contours)
        t.AddContour(c);
    t.EndPolygon();
    return t.triangles;
}

} // namespace

TEST_CASE("Tesselator: the odd rule over nested and crossing contours")
{
    CPolyline2d onePoint;
    onePoint.Add(3, 3);
    CPolyline2d twoPoints;
    twoPoints.Add(0, 0).Add(1, 0);
    struct Case
    {
        const char* name;
        std::vector<CPolyline2d> contours;
        double area;
    };
    // Areas follow from counting how many contours cover a point. The ring is 16 - 4 = 12, and the
    // island puts back 1 to make 13. The crossing squares give 4 + 4 - 2 * 1 = 6, because their
    // unit overlap is covered twice and drops out of both.
    const std::vector<Case> cases = {
        {"nothing", {}, 0.0},
        {"one point", {onePoint}, 0.0},
        {"two points", {twoPoints}, 0.0},
        {"square", {Square(0, 0, 2, 2)}, 4.0},
        {"ring, both counter-clockwise", {Square(0, 0, 4, 4), Square(1, 1, 3, 3)}, 12.0},
        {"island in the ring", {Square(0, 0, 4, 4), Square(1, 1, 3, 3), Square(1.5, 1.5, 2.5, 2.5)}, 13.0},
        {"hole given the other way round", {Square(0, 0, 4, 4), Square(3, 1, 1, 3)}, 12.0},
        {"crossing squares", {Square(0, 0, 2, 2), Square(1, 1, 3, 3)}, 6.0},
        {"apart", {Square(0, 0, 1, 1), Square(5, 5, 7, 6)}, 3.0},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        const auto triangles = Tessellate(c.contours);
        CHECK(TotalArea(triangles) == doctest::Approx(c.area));
        // A sum of zero could also come from degenerate triangles, so the empty cases must give no
        // triangle at all.
        if (c.area == 0.0)
            CHECK(triangles.empty());
    }

    // The crossing squares' overlap gets no triangle; the corners GLU made there are (2, 1), (1, 2).
    bool usesCrossing = false;
    for (const Triangle2d& t : Tessellate({Square(0, 0, 2, 2), Square(1, 1, 3, 3)})) {
        // The centroid of a triangle is strictly inside it, so a triangle filling part of the
        // overlap would have its centroid strictly between 1 and 2 on both axes.
        const Point2d c = (t.p[0] + t.p[1] + t.p[2]) / 3.0;
        CHECK_FALSE((c.x > 1 && c.x < 2 && c.y > 1 && c.y < 2));
        for (const Point2d& p : t.p)
            usesCrossing = usesCrossing || p.IsIdentical({2, 1}) || p.IsIdentical({1, 2});
    }
    CHECK(usesCrossing);
}

TEST_CASE("Tesselator: the caller's contour is simplified and its closing point dropped")
{
    CPolyline2d square = Square(0, 0, 2, 2);
    square.GetPoints().insert(square.GetPoints().begin() + 1, Point2d(1, 0.00005)); // within 1e-4
    CPolyline2d bump = Square(0, 0, 2, 2);
    bump.GetPoints().insert(bump.GetPoints().begin() + 1, Point2d(1, 0.0002)); // beyond it

    Tesselator& t = Tesselator::Instance();
    t.BeginPolygon();
    t.AddContour(square);
    t.EndPolygon();
    // Square gives five points and the insertion makes six. The near-collinear point and the
    // closing point go, which leaves four corners ending at (0, 2), and four corners make two
    // triangles.
    CHECK(square.Size() == 4);
    CHECK(square.GetBack().IsIdentical({0, 2}));
    CHECK(t.triangles.size() == 2);

    t.BeginPolygon();
    CHECK(t.triangles.empty()); // a new polygon starts empty
    t.AddContour(bump);
    t.EndPolygon();
    // Here only the closing point goes: six points become five, and a simple polygon of five
    // corners takes 5 - 2 = 3 triangles.
    CHECK(bump.Size() == 5);
    CHECK(t.triangles.size() == 3);

    // Init between polygons gives a working fresh object.
    t.Init();
    CHECK(TotalArea(Tessellate({Square(0, 0, 1, 3)})) == doctest::Approx(3.0));
}

namespace {

// Triangles against shapely's even-odd region of the (simplified) contours: the union equals it
// and no two triangles overlap, so the areas sum to its area.
void CheckAgainstShapely(std::vector<CPolyline2d> contours)
{
    Tesselator& t = Tesselator::Instance();
    t.BeginPolygon();
    for (CPolyline2d& c : contours)
        t.AddContour(c);
    t.EndPolygon();

    // Rings are collected after AddContour has run, so shapely sees the simplified contours. Taken
    // earlier, they would differ from the triangles by whatever the simplification removed.
    std::vector<evenodd::Ring> rings, triangles;
    for (const CPolyline2d& c : contours)
        rings.push_back(c.GetPoints());
    for (const Triangle2d& tri : t.triangles)
        triangles.push_back({tri.p[0], tri.p[1], tri.p[2]});
    std::string input;
    // The group names are the keys the script looks up in G, so they must change together.
    evenodd::AppendGroup(input, "poly", rings);
    evenodd::AppendGroup(input, "tri", triangles);
    // Triangles of area 1e-14 or less are kept out of the union but still count in the sum. The
    // format %.17g carries a double through text without loss.
    const std::string script = std::string(evenodd::kPrelude) + R"PY(
P = evenodd(G['poly'])
tris = [Polygon(t) for t in G.get('tri', [])]
T = unary_union([t for t in tris if t.area > 1e-14])
print('%.17g %.17g %.17g' % (P.area, T.symmetric_difference(P).area, sum(t.area for t in tris)))
)PY";
    const auto out = tsupport::RunPython(script, {}, input);
    REQUIRE_MESSAGE(out.exitCode == 0, out.err);
    // If the output can't be parsed, area stays 0 and the check that it is positive fails.
    double area = 0, difference = 0, sum = 0;
    std::istringstream(out.out) >> area >> difference >> sum;
    CHECK(area > 0.0);
    // GLU places crossing vertices by its own interpolation, not where shapely nodes the lines.
    CHECK(difference < 1e-7 * area);
    // The union already matches the region, so an equal sum means that the triangles do not
    // overlap beyond the tolerance.
    CHECK(sum == doctest::Approx(area).epsilon(1e-8));
    CHECK(TotalArea(t.triangles) == doctest::Approx(area).epsilon(1e-8));
}

// Draws from the caller's generator, so adding or reordering calls changes each polygon that
// follows.
CPolyline2d RandomStar(std::mt19937_64& rng, Point2d centre, double rmin, double rmax, int n, bool tangled)
{
    CPolyline2d c;
    for (const Point2d& p : evenodd::RandomStar(rng, centre, rmin, rmax, n, tangled))
        c.AddPoint(p);
    c.Close();
    return c;
}

} // namespace

TEST_CASE("Tesselator: random polygons with holes and crossings match shapely" * doctest::test_suite("slow"))
{
    auto rng = tsupport::MakeRng();
    std::uniform_real_distribution<double> shift(-3.0, 3.0);
    for (int round = 0; round < 4; ++round) {
        CAPTURE(round);
        std::vector<CPolyline2d> contours;
        // The centres are written in braces, which C++ evaluates left to right, so x is drawn
        // before y whatever the compiler. The last star is the tangled one, centred at x between 5
        // and 11.
        contours.push_back(RandomStar(rng, {0, 0}, 6, 10, 60, false));
        contours.push_back(RandomStar(rng, {shift(rng), shift(rng)}, 1, 3, 20, false)); // a hole
        contours.push_back(RandomStar(rng, {shift(rng), shift(rng)}, 2, 5, 25, false)); // crossing it
        contours.push_back(RandomStar(rng, {shift(rng) + 8, shift(rng)}, 1, 4, 12, true));
        CheckAgainstShapely(contours);
    }
}

TEST_CASE("Tesselator: a text outline matches shapely" * doctest::test_suite("slow"))
{
    std::ifstream in(QUARVEL_TEST_DATA_DIR "/text_outline.txt");
    vx::ContourSet text;
    // Stops on an unreadable or nearly empty data file, which would leave little to compare.
    REQUIRE(text.Read(in));
    REQUIRE(text.Size() > 10);
    std::vector<CPolyline2d> contours;
    for (const vx::Contour& c : text.contours) {
        CPolyline2d p;
        for (const Point2d& q : c.points)
            p.AddPoint(q);
        contours.push_back(p);
    }
    CheckAgainstShapely(contours);
}

TEST_CASE("Tesselator: threads tessellate side by side without mixing their polygons")
{
    // Sized before the threads start and never resized. Each thread writes its own element, so no
    // lock is needed, and the values are read after the joins.
    std::vector<double> areas(4, 0.0);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < areas.size(); ++i) {
        threads.emplace_back([i, &areas] {
            const double side = double(i + 1);
            double total = 0;
            for (int k = 0; k < 200; ++k) // crossing pairs: combine vertices every time
                total += TotalArea(
                    Tessellate({Square(0, 0, side, side), Square(side / 2, side / 2, 2 * side, 2 * side)}));
            areas[i] = total / 200;
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (std::size_t i = 0; i < areas.size(); ++i) {
        const double s = double(i + 1);
        // The second square has side 1.5 s and the overlap side 0.5 s, each overlap being removed
        // from both squares. For s = 1 that is 1 + 2.25 - 0.5 = 2.75.
        CHECK(areas[i] == doctest::Approx(s * s + 2.25 * s * s - 2 * 0.25 * s * s));
    }
}
