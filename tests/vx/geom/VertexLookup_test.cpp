/*
 * Checks a table that turns float positions into vertex indices, welding a position to a stored
 * vertex that lies close enough and appending a new one otherwise. The cases cover the welding
 * rule on hand-picked points, against a linear search over random points and on a long line of
 * points. They then write the stored vertices and triangle lists as OBJ text and compare the
 * bytes, or read the file back with a Python script. The last case is separate and tests a
 * floating-point comparison that counts representable steps.
 */
#include "geom/VertexLookup.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Release
{
    // Tables come from create and go back through release, so the smart pointer needs this deleter
    // in place of plain delete. It also frees the table when a REQUIRE leaves a test early.
    void operator()(VertexLookup* v) const { VertexLookup::release(v); }
};
using LookupPtr = std::unique_ptr<VertexLookup, Release>;

LookupPtr Make(float granularity)
{
    return LookupPtr(VertexLookup::create(granularity));
}

std::uint32_t Index(VertexLookup& v, float x, float y, float z)
{
    const float p[3] = {x, y, z};
    return v.getIndex(p);
}

} // namespace

TEST_CASE("VertexLookup: welding within the granularity")
{
    auto v = Make(0.01f);
    CHECK(v->getVertexCount() == 0);
    // An empty table hands out a null pointer, so the count has to be checked before vertices are
    // read.
    CHECK(v->getVertices() == nullptr);
    CHECK(Index(*v, 0, 0, 0) == 0);
    CHECK(Index(*v, 0.005f, 0, 0) == 0);
    CHECK(Index(*v, 0.02f, 0, 0) == 1);
    CHECK(v->getVertexCount() == 2);
    // Vertices lie packed as x, y, z, so two of them span 6 floats. The welded 0.005 left no
    // trace: the first position seen stays as the vertex and is not averaged.
    const std::vector<float> stored(v->getVertices(), v->getVertices() + 6);
    CHECK(stored == std::vector<float>{0, 0, 0, 0.02f, 0, 0});
    CHECK(v->getPos(1)[0] == 0.02f);

    // Exactly at the granularity is not welded (the test is strict). 0.5 and 0.25 are exact in
    // float, so the squared distance equals the squared granularity exactly.
    auto exact = Make(0.5f);
    Index(*exact, 0, 0, 0);
    CHECK(Index(*exact, 0.5f, 0, 0) == 1);
    CHECK(Index(*exact, 0, 0, -0.25f) == 0);

    // Several candidates in range: the nearest wins, whatever the insertion order.
    auto near = Make(1.0f);
    // The three vertices are at least 1.41 apart, so none weld at granularity 1. The query at x =
    // 0.9 is 0.9 from vertex 0 and 0.6 from vertex 1, so 1 wins; x = 0.6 mirrors that. The last
    // query is about 0.90 from both 0 and 1 but 0.7 from 2.
    Index(*near, 0, 0, 0);        // 0
    Index(*near, 1.5f, 0, 0);     // 1
    Index(*near, 0.75f, 1.2f, 0); // 2
    CHECK(Index(*near, 0.9f, 0, 0) == 1);
    CHECK(Index(*near, 0.6f, 0, 0) == 0);
    CHECK(Index(*near, 0.75f, 0.5f, 0) == 2);
}

TEST_CASE("VertexLookup: agrees with a brute-force nearest search")
{
    auto rng = tsupport::MakeRng();
    std::uniform_real_distribution<float> coord(-1.0f, 1.0f);
    const float g = 0.08f;
    auto v = Make(g);
    std::vector<float> pts; // what the brute force knows
    for (int k = 0; k < 2000; ++k) {
        // Squeezing z to a tenth packs the points into a thin slab, which makes neighbours closer
        // than g more likely.
        const float p[3] = {coord(rng), coord(rng), coord(rng) * 0.1f};
        // Brute force: the nearest stored vertex strictly closer than g, the first on ties.
        long expected = -1;
        float bestD2 = 0;
        for (std::size_t i = 0; i < pts.size() / 3; ++i) {
            const float dx = p[0] - pts[3 * i], dy = p[1] - pts[3 * i + 1], dz = p[2] - pts[3 * i + 2];
            const float d2 = dx * dx + dy * dy + dz * dz;
            // The strict d2 < bestD2 keeps the lower index when two distances are equal.
            if (g * g > d2 && (expected < 0 || d2 < bestD2)) {
                expected = long(i);
                bestD2 = d2;
            }
        }
        const std::uint32_t got = v->getIndex(p);
        if (expected < 0) {
            REQUIRE(got == pts.size() / 3);
            // Only unwelded points are appended, in the same order as the table numbers them, so
            // the indices on both sides stay comparable.
            pts.insert(pts.end(), p, p + 3);
        } else {
            REQUIRE(got == std::uint32_t(expected));
        }
    }
    CHECK(v->getVertexCount() == pts.size() / 3);
}

TEST_CASE("VertexLookup: a long sorted run does not exhaust the stack")
{
    // Points on one line make the tree a chain as deep as the point count.
    auto v = Make(0.001f);
    // The spacing of 0.01 is ten times the granularity, so no neighbours weld and point i gets
    // index i. The later query at 50.0 therefore has to land on 50 / 0.01 = 5000.
    for (int i = 0; i < 10000; ++i)
        Index(*v, float(i) * 0.01f, 0, 0);
    CHECK(v->getVertexCount() == 10000);
    CHECK(Index(*v, 50.0f, 0, 0) == 5000);
}

TEST_CASE("VertexLookup: saveObj writes vertices and faces with CR LF lines")
{
    tsupport::TempDir dir;
    auto v = Make(0.01f);
    Index(*v, 1.5f, -2.25f, 0);
    Index(*v, 0.1f, 0, 3);
    // Indices passed in count from 0 while the file counts from 1, so 0, 1, 1 comes out as "f 1 2
    // 2". The repeated corner is kept, not rejected. The nine decimals expose the float nearest to
    // 0.1 as 0.100000001.
    const std::uint32_t tri[3] = {0, 1, 1};
    REQUIRE(v->saveObj(dir.file("a.obj"), 1, tri));
    CHECK(tsupport::ReadBytes(dir.file("a.obj")) == "v 1.500000000 -2.250000000 0.000000000\r\n"
                                                    "v 0.100000001 0.000000000 3.000000000\r\n"
                                                    "f 1 2 2\r\n");

    // Two vertices allow indices 0 and 1, so 2 is one past the end.
    const std::uint32_t bad[3] = {0, 1, 2};
    CHECK_FALSE(v->saveObj(dir.file("bad.obj"), 1, bad));
    CHECK_FALSE(std::ifstream(dir.file("bad.obj")).good()); // not even created
    CHECK_FALSE(v->saveObj(dir.file("missing/dir/x.obj"), 1, tri));

    auto none = Make(0.01f);
    // With no triangles the index pointer may be null, and an empty table still saves successfully
    // as a file of zero bytes.
    REQUIRE(none->saveObj(dir.file("empty.obj"), 0, nullptr));
    CHECK(tsupport::ReadBytes(dir.file("empty.obj")).empty());
}

TEST_CASE("VertexLookup: saveObj decimal point under a decimal-comma locale")
{
    // The string returned by setlocale may be overwritten by the next call, so it is copied before
    // the locale changes.
    const std::string old = std::setlocale(LC_ALL, nullptr);
    REQUIRE_MESSAGE(std::setlocale(LC_ALL, "de_DE.UTF-8"),
                    "de_DE.UTF-8 missing: run scripts/install-deps.sh");
    tsupport::TempDir dir;
    auto v = Make(0.01f);
    Index(*v, 0.5f, 0, 0);
    const bool ok = v->saveObj(dir.file("c.obj"), 0, nullptr);
    // The locale is process-wide. It is restored before the result is required, because a failing
    // REQUIRE leaves the test at once and would pass the German locale on to later tests.
    std::setlocale(LC_ALL, old.c_str());
    REQUIRE(ok);
    CHECK(tsupport::ReadBytes(dir.file("c.obj")) == "v 0.500000000 0.000000000 0.000000000\r\n");
}

TEST_CASE("VertexLookup: a 10k-triangle OBJ reads back in an independent reader")
{
    // A 50 x 100 grid of quads over a wavy surface: 10000 triangles on 51 x 101 welded corners.
    constexpr int nx = 50, ny = 100;
    auto v = Make(0.001f);
    std::vector<std::uint32_t> tris;
    // Neighbouring quads ask for the same corner again. The same i and j give the same floats, so
    // the distance is zero and the stored index returns, which leaves 51 * 101 = 5151 vertices.
    auto corner = [&](int i, int j) {
        const float x = float(i) * 0.5f, y = float(j) * 0.5f;
        const float p[3] = {x, y, std::sin(x) * std::cos(y)};
        return v->getIndex(p);
    };
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const std::uint32_t a = corner(i, j), b = corner(i + 1, j), c = corner(i + 1, j + 1),
                                d = corner(i, j + 1);
            tris.insert(tris.end(), {a, b, c, a, c, d});
        }
    REQUIRE(tris.size() == 30000);
    REQUIRE(v->getVertexCount() == (nx + 1) * (ny + 1));

    tsupport::TempDir dir;
    const std::string path = dir.file("grid.obj");
    REQUIRE(v->saveObj(path, std::uint32_t(tris.size() / 3), tris.data()));

    // A plain reader: counts, index range, and the largest deviation of the vertices from the
    // surface they were sampled from.
    const char* script = R"(
import math, sys
vs, fs = [], []
with open(sys.argv[1], 'rb') as f:
    for raw in f:
        assert raw.endswith(b'\r\n'), raw
        parts = raw.decode('ascii').split()
        if parts[0] == 'v':
            vs.append(tuple(float(t) for t in parts[1:4]))
        elif parts[0] == 'f':
            fs.append(tuple(int(t) for t in parts[1:4]))
assert all(1 <= i <= len(vs) for f in fs for i in f)
dev = max(abs(z - math.sin(x) * math.cos(y)) for x, y, z in vs)
area = 0.0
for f in fs:
    a, b, c = (vs[i - 1] for i in f)
    area += abs((b[0]-a[0])*(c[1]-a[1]) - (c[0]-a[0])*(b[1]-a[1])) / 2
print(len(vs), len(fs), '%.6f' % dev, '%.3f' % area)
)";
    const auto r = tsupport::RunPython(script, {path});
    REQUIRE_MESSAGE(r.exitCode == 0, r.err);
    std::istringstream out(r.out);
    std::size_t nv = 0, nf = 0;
    // dev starts at a value that fails its check, so output that ends too early cannot pass. The
    // script prints it with six decimals, so only 0.000000 is below 1e-6.
    double dev = 1, area = 0;
    out >> nv >> nf >> dev >> area;
    CHECK(nv == v->getVertexCount());
    CHECK(nf == 10000);
    CHECK(dev < 1e-6);
    CHECK(area == doctest::Approx(25.0 * 50.0)); // the XY footprint, covered once
}

TEST_CASE("VertexLookup: AlmostEqualUlps")
{
    const double next = std::nextafter(1.0, 2.0);
    const double max = std::numeric_limits<double>::max();
    struct Row
    {
        double a, b;
        std::int64_t ulps;
        bool expected;
    };
    // Equal values pass even with a negative step count, while values one step apart need a count
    // of at least 1. The two zeros count as equal, and opposite signs fail however large the count
    // is.
    const Row rows[] = {
        {1.0, next, 1, true},
        {1.0, next, 0, false},
        {next, 1.0, 1, true},
        {0.0, -0.0, 0, true},
        {1.0, std::nextafter(next, 2.0), 1, false},
        {1.0, std::nextafter(next, 2.0), 2, true},
        {max, -max, std::numeric_limits<std::int64_t>::max(), false}, // patterns of opposite sign
        {-1.0, std::nextafter(-1.0, -2.0), 1, true},
        {1.0, 1.0, -1, true},
        {1.0, next, -1, false},
    };
    for (const Row& r : rows) {
        CAPTURE(r.a);
        CAPTURE(r.b);
        CAPTURE(r.ulps);
        CHECK(vx::AlmostEqualUlps(r.a, r.b, r.ulps) == r.expected);
    }
}
