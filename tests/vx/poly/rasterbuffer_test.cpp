/*
 * Tests line drawing, triangle filling and depth-tested projected triangles on small in-memory
 * buffers. Each test draws into a zeroed canvas and reads back the set of pixels holding a given
 * value, which is compared with a table, a simple reference walk or another fill. The projected
 * triangles are checked against FillTriangle at the screen positions worked out by hand, so those
 * tests rely on the fill tests holding. A recording callback stands in for the shader and keeps
 * the weights of each call.
 */
#include "poly/rasterbuffer.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

using vx::raster_buffer;

namespace {

using pixel_set = std::set<std::pair<int, int>>;

// A buffer together with the storage it points into. Don't copy a canvas or resize its pixels: the
// buffer's data pointer would still refer to the old storage.
struct Canvas
{
    Canvas(int w, int h) : pixels(static_cast<std::size_t>(w * h), 0)
    {
        buffer.width = w;
        buffer.height = h;
        buffer.data = pixels.data();
    }
    // Collects the pixels equal to value, reading rows one after another. Set(0) gives the
    // untouched pixels, so tests draw with nonzero values.
    pixel_set Set(std::uint32_t value = 1) const
    {
        pixel_set out;
        for (int y = 0; y < buffer.height; ++y)
            for (int x = 0; x < buffer.width; ++x)
                if (pixels[static_cast<std::size_t>(x + y * buffer.width)] == value)
                    out.insert({x, y});
        return out;
    }
    std::vector<std::uint32_t> pixels;
    raster_buffer<std::uint32_t> buffer;
};

// The plain walk over every pixel of the line, inside the buffer or not.
pixel_set ReferenceLine(int x0, int y0, int x1, int y1, int w, int h)
{
    pixel_set out;
    auto put = [&](int x, int y) {
        if (x >= 0 && y >= 0 && x < w && y < h)
            out.insert({x, y});
    };
    // Walk along x; a steep line is walked with the axes swapped.
    const bool steep = std::abs(y1 - y0) > std::abs(x1 - x0);
    // Swapping the axes makes x the longer extent, so y moves by at most one pixel per step; put
    // swaps them back.
    if (steep) {
        std::swap(x0, y0);
        std::swap(x1, y1);
    }
    // Walking in ascending x makes a line and its reverse cover the same pixels, ties included.
    if (x0 > x1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const int dx = x1 - x0, dy = std::abs(y1 - y0);
    int y = y0, err = 0;
    for (int x = x0; x <= x1; ++x) {
        if (steep)
            put(y, x);
        else
            put(x, y);
        // The error stays above -dx and at most dx, and an exact half keeps the old y. For (0,0)
        // to (3,1), dx is 3 and dy is 1: err goes 2, then 4, which exceeds 3, so y becomes 1 and
        // err -2; the pixels are (0,0), (1,0), (2,1), (3,1).
        err += 2 * dy;
        if (err > dx) {
            y += y1 > y0 ? 1 : -1;
            err -= 2 * dx;
        }
    }
    return out;
}

} // namespace

TEST_CASE("DrawLine: table of lines on a 4 x 4 buffer")
{
    struct Case
    {
        int x0, y0, x1, y1;
        pixel_set expected;
    };
    // The last two lines span 4e9, more than a 32-bit int holds, so differences need a wider type.
    // From (-2000000000,0) to (2000000000,1) the exact y at x = 0 is one half; the tie stays on
    // row 0, and row 1 starts at x = 1.
    const Case cases[] = {
        {-5, 2, 3, 2, {{0, 2}, {1, 2}, {2, 2}, {3, 2}}},
        {0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {3, 1, 0, 0, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {0, 3, 3, 0, {{0, 3}, {1, 2}, {2, 1}, {3, 0}}},
        {1, 1, 1, 1, {{1, 1}}},
        {5, 5, 5, 5, {}},
        {2, -3, 2, 9, {{2, 0}, {2, 1}, {2, 2}, {2, 3}}},
        {-1, -1, 4, 4, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {-9, 0, -2, 3, {}},
        {0, 7, 3, 5, {}},
        {-1000000000, -1000000000, 1000000000, 1000000000, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {-2000000000, 0, 2000000000, 1, {{0, 0}, {1, 1}, {2, 1}, {3, 1}}},
        {2, 2000000000, 1, -2000000000, {{1, 0}, {2, 1}, {2, 2}, {2, 3}}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.x0);
        CAPTURE(c.y0);
        CAPTURE(c.x1);
        CAPTURE(c.y1);
        Canvas canvas(4, 4);
        vx::DrawLine(canvas.buffer, c.x0, c.y0, c.x1, c.y1, 1);
        CHECK(canvas.Set() == c.expected);
        // The other pixels must still be zero, which also catches a stray write of some other
        // value.
        CHECK(canvas.Set(0).size() == 16 - c.expected.size());
    }
}

TEST_CASE("DrawLine: clipped lines match the full walk")
{
    auto rng = tsupport::MakeRng();
    // Endpoints reach well beyond the largest buffer, so many lines enter, leave or miss it.
    // Clipping must not shift the stepping: a clipped line keeps exactly the pixels of the full
    // walk that fall inside.
    std::uniform_int_distribution<int> coord(-60, 60), size(1, 24);
    for (int i = 0; i < 3000; ++i) {
        const int w = size(rng), h = size(rng);
        const int x0 = coord(rng), y0 = coord(rng), x1 = coord(rng), y1 = coord(rng);
        CAPTURE(w);
        CAPTURE(h);
        CAPTURE(x0);
        CAPTURE(y0);
        CAPTURE(x1);
        CAPTURE(y1);
        Canvas canvas(w, h);
        vx::DrawLine(canvas.buffer, x0, y0, x1, y1, 1);
        REQUIRE(canvas.Set() == ReferenceLine(x0, y0, x1, y1, w, h));
    }
}

TEST_CASE("FillTriangle: covered pixels")
{
    SUBCASE("a right triangle covers x + y <= 3, in either orientation")
    {
        pixel_set expected;
        for (int x = 0; x < 4; ++x)
            for (int y = 0; x + y <= 3; ++y)
                expected.insert({x, y});
        // Pixels on the edges count as covered, which gives 4 + 3 + 2 + 1 = 10.
        REQUIRE(expected.size() == 10);
        Canvas ccw(4, 4), cw(4, 4);
        vx::FillTriangle(ccw.buffer, {0, 0}, {3, 0}, {0, 3}, 1);
        vx::FillTriangle(cw.buffer, {0, 0}, {0, 3}, {3, 0}, 1);
        CHECK(ccw.Set() == expected);
        CHECK(cw.Set() == expected);
    }
    SUBCASE("degenerate and outside triangles draw nothing")
    {
        // The second triangle has pixels (0,0) and (1,0) on its boundary, yet is expected to draw
        // nothing because its doubled area is below one. The last has a NaN coordinate.
        const vx::raster_point2 triangles[][3] = {
            {{0, 0}, {1, 1}, {3, 3}},       // collinear
            {{0, 0}, {1, 0}, {0, 0.9f}},    // doubled area 0.9
            {{-9, -9}, {-5, -9}, {-9, -5}}, // left of and above the buffer
            {{9, 9}, {15, 9}, {9, 15}},     {{0, 0}, {NAN, 3}, {3, 0}},
        };
        for (const auto& t : triangles) {
            Canvas canvas(4, 4);
            vx::FillTriangle(canvas.buffer, t[0], t[1], t[2], 1);
            CHECK(canvas.Set().empty());
        }
    }
    SUBCASE("a triangle larger than the buffer is clipped")
    {
        Canvas canvas(4, 3);
        // The long edge is x + y = 8, while the farthest pixel (3,2) has a sum of only 5, so all 4
        // x 3 pixels are covered.
        vx::FillTriangle(canvas.buffer, {-2, -2}, {10, -2}, {-2, 10}, 7);
        CHECK(canvas.Set(7).size() == 12);
        // A buffer without pixels has nothing to compare; the call only has to return without
        // touching memory.
        Canvas empty(0, 0);
        vx::FillTriangle(empty.buffer, {-2, -2}, {10, -2}, {-2, 10}, 7);
    }
}

namespace {

// Fragment callback that logs the weights of each call and returns a fixed colour or the call
// number. Returning true discards the pixel.
struct Recorder : vx::fragment_callback
{
    std::uint32_t colour = 0xff00ff00;
    bool discard = false;
    bool numbered = false; // colour each pixel with its call number, from 1
    std::vector<std::array<float, 3>> calls;
    bool fragment(float b0, float b1, float b2, std::uint32_t& c) override
    {
        // The colour arrives as zero even over painted pixels, so it is not the canvas's current
        // value.
        CHECK(c == 0);
        calls.push_back({b0, b1, b2});
        c = numbered ? static_cast<std::uint32_t>(calls.size()) : colour;
        return discard;
    }
};

constexpr std::array<float, 16> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr std::array<float, 4> kViewport = {0, 0, 8, 8};

// Colour and depth buffers of the same 8 x 8 size. Depths start at 1e30, so the first triangle
// drawn at an ordinary depth passes everywhere; smaller depths are nearer.
struct Target
{
    Target() : canvas(8, 8), depths(64, 1e30f)
    {
        depth.width = depth.height = 8;
        depth.data = depths.data();
    }
    Canvas canvas;
    std::vector<float> depths;
    raster_buffer<float> depth;
};

} // namespace

TEST_CASE("DrawProjectedTriangle: coverage, depth test and discards")
{
    // With the identity and w = 1, normalised (-1, -1) .. (1, 1) maps to pixels 0 .. 8.
    const vx::raster_vertex4 a{-1, -1, 5, 1}, b{0.5f, -1, 5, 1}, c{-1, 0.5f, 5, 1};
    Target t;
    Recorder shader;
    vx::DrawProjectedTriangle(a, b, c, shader, t.canvas.buffer, t.depth, kIdentity, kViewport);
    Canvas filled(8, 8);
    vx::FillTriangle(filled.buffer, {0, 0}, {6, 0}, {0, 6}, 0xff00ff00);
    CHECK(t.canvas.Set(0xff00ff00) == filled.Set(0xff00ff00));
    CHECK(shader.calls.size() == filled.Set(0xff00ff00).size());
    CHECK(t.depths[0] == 5.0f);
    for (const auto& call : shader.calls)
        CHECK(call[0] + call[1] + call[2] == doctest::Approx(1.0));

    // A farther triangle loses, a nearer one wins, a discarding one changes nothing.
    Canvas whole(8, 8);
    vx::FillTriangle(whole.buffer, {0, 0}, {8, 0}, {0, 8}, 1);
    // The pixels with x + y <= 8 number 64 - 21 = 43. The first triangle holds the 28 with x + y
    // <= 6, which leaves 15 for the farther one.
    const std::size_t covered = whole.Set(1).size();
    Recorder far, nearer, discarding;
    far.colour = 1;
    nearer.colour = 2;
    discarding.discard = true;
    const vx::raster_vertex4 fa{-1, -1, 9, 1}, fb{1, -1, 9, 1}, fc{-1, 1, 9, 1};
    vx::DrawProjectedTriangle(fa, fb, fc, far, t.canvas.buffer, t.depth, kIdentity, kViewport);
    CHECK(t.canvas.Set(0xff00ff00) == filled.Set(0xff00ff00));
    CHECK(t.canvas.Set(1).size() == covered - filled.Set(0xff00ff00).size());
    const vx::raster_vertex4 na{-1, -1, 1, 1}, nb{1, -1, 1, 1}, nc{-1, 1, 1, 1};
    // Drawn before the nearer triangle, while the stored depths are still 5 and 9, so that the
    // callback runs for every covered pixel and the discard alone keeps colour 2 out.
    vx::DrawProjectedTriangle(na, nb, nc, discarding, t.canvas.buffer, t.depth, kIdentity, kViewport);
    CHECK(discarding.calls.size() == covered);
    CHECK(t.canvas.Set(2).empty());
    vx::DrawProjectedTriangle(na, nb, nc, nearer, t.canvas.buffer, t.depth, kIdentity, kViewport);
    CHECK(t.canvas.Set(2) == whole.Set(1));
    CHECK(t.depths[0] == 1.0f);
}

TEST_CASE("DrawProjectedTriangle: matrix rows, viewport and perspective weights")
{
    SUBCASE("the fourth row of the matrix translates")
    {
        std::array<float, 16> m = kIdentity;
        m[12] = 0.5f; // x += 0.5 w: two pixels on an 8-pixel viewport
        m[13] = 0.25f;
        Target t;
        Recorder shader;
        vx::DrawProjectedTriangle({-1, -1, 0, 1}, {0.5f, -1, 0, 1}, {-1, 0.5f, 0, 1}, shader, t.canvas.buffer,
                                  t.depth, m, {1, 0, 8, 8});
        Canvas filled(8, 8);
        // The matrix moves the triangle by (2,1) pixels and the viewport origin adds 1 to x, so
        // (0,0) lands on (3,1). The part beyond x = 7 is clipped in both canvases.
        vx::FillTriangle(filled.buffer, {3, 1}, {9, 1}, {3, 7}, 0xff00ff00);
        CHECK(t.canvas.Set(0xff00ff00) == filled.Set(0xff00ff00));
    }
    SUBCASE("weights are divided by w")
    {
        // Vertex b sits at w = 2 with doubled coordinates, so its screen place is (8, 0). Pixel
        // (x, 0) has screen weights (1 - x/8, x/8, 0), which become (1 - x/8, x/16, 0) normalised.
        const vx::raster_vertex4 a{-1, -1, 0, 1}, b{2, -2, 0, 2}, c{-1, 1, 0, 1};
        Target t;
        Recorder shader;
        shader.numbered = true;
        vx::DrawProjectedTriangle(a, b, c, shader, t.canvas.buffer, t.depth, kIdentity, kViewport);
        for (int x = 0; x < 8; ++x) {
            CAPTURE(x);
            // The pixel holds the number of the call that painted it, starting from 1 because zero
            // means untouched; the requirement below also keeps call - 1 from wrapping around.
            const std::uint32_t call = t.canvas.pixels[static_cast<std::size_t>(x)];
            REQUIRE(call >= 1);
            const auto& weights = shader.calls[call - 1];
            // Normalising divides x/16 by the sum 1 - x/16, which gives x / (16 - x). At x = 4
            // that is 1/3, where plain screen weights would give 1/2.
            CHECK(weights[1] == doctest::Approx(x / (16.0 - x)));
            CHECK(weights[0] == doctest::Approx(1 - x / (16.0 - x)));
            CHECK(weights[2] == doctest::Approx(0.0));
        }
    }
    SUBCASE("a vertex at w = 0 draws nothing")
    {
        Target t;
        Recorder shader;
        // Dividing by this w would give no screen position, so the whole triangle is expected to
        // be dropped before any callback.
        vx::DrawProjectedTriangle({-1, -1, 0, 0}, {1, -1, 0, 1}, {-1, 1, 0, 1}, shader, t.canvas.buffer,
                                  t.depth, kIdentity, kViewport);
        CHECK(shader.calls.empty());
    }
}
