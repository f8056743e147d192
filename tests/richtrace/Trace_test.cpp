/*
 * Tests the bitmap type, the boundary tracer built on it and the conversions at either end, first
 * on small drawn pictures with known outlines and then on random ones. Row 0 is the bottom row,
 * and outline points are pixel corners, so pixel (1, 1) lies between the points (1, 1) and (2, 2).
 * FindStartPoint supplies the corner from which TracePath walks, and XorPath flips the pixels such
 * a walk encloses. TraceAll uses up the image it is given, so tests that need the picture
 * afterwards copy it or draw it again.
 */
#include "richtrace/Trace.h"

#include "testsupport.h"

#include <QImage>

#include <doctest/doctest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using namespace RichTrace;

namespace {

// Rows given from the top, as drawn; X is ink.
Image Draw(const std::vector<std::string>& rowsFromTop)
{
    // The first row sets the width, so there must be at least one row.
    const auto height = std::int32_t(rowsFromTop.size());
    Image img(std::int32_t(rowsFromTop.front().size()), height);
    // The first text goes to the highest row: of seven rows, text 0 becomes y 6 and text 6 becomes
    // y 0.
    for (std::int32_t i = 0; i < height; ++i)
        img.SetRow(height - 1 - i, '.', rowsFromTop[std::size_t(i)]);
    return img;
}

Outline Points(std::initializer_list<std::pair<int, int>> xy)
{
    Outline o;
    for (const auto& [x, y] : xy)
        o.emplace_back(x, y);
    return o;
}

// An image without pixels counts as blank too, because no start point is found in it.
bool Blank(const Image& img)
{
    IPoint p;
    return !FindStartPoint(img, p);
}

// The 4 x 7 image: a separate corner pixel at the top right, a row of three below it, a framed
// hole, and blank rows between.
Image SevenRows()
{
    return Draw({"...X", "XXX.", "....", "XXXX", "X..X", "XXXX", "...."});
}

} // namespace

TEST_CASE("Image: reads and writes inside only; runs and inversion")
{
    Image img(4, 3);
    CHECK(img.Width() == 4);
    CHECK(img.Height() == 3);
    CHECK(!img.Get(0, 0));
    CHECK(!img.Get(-1, -1));

    // The second argument names the blank character, and any other character is ink.
    img.SetRow(0, '.', ".XX.");
    CHECK((!img.Get(0, 0) && img.Get(1, 0) && img.Get(2, 0) && !img.Get(3, 0)));
    // The arguments are x, y and count: flipping all four pixels of .XX. gives X..X.
    img.FlipRun(0, 0, 4);
    CHECK((img.Get(0, 0) && !img.Get(1, 0) && !img.Get(2, 0) && img.Get(3, 0)));
    img.Flip(0, 0);
    img.Flip(3, 0);
    CHECK((!img.Get(0, 0) && !img.Get(3, 0)));

    // Writes outside change nothing and do not reach a neighbouring row through the packed bits.
    img.Set(4, 0, true);
    img.Set(-1, 1, true);
    img.Flip(0, 3);
    img.SetRow(3, '.', "XXXX");
    img.SetRow(-1, '.', "XXXX");
    img.FlipRun(2, -1, 4);
    img.FlipRun(0, 1, 0);
    CHECK(Blank(img));

    // A run that starts left of the image flips only what lies inside; the count is capped at
    // the width.
    img.FlipRun(-2, 1, 4);
    // The run covers x -2 to 1, so only pixels 0 and 1 of the row are flipped.
    CHECK((img.Get(0, 1) && img.Get(1, 1) && !img.Get(2, 1)));
    img.FlipRun(1, 2, 100);
    CHECK((!img.Get(0, 2) && img.Get(1, 2) && img.Get(3, 2)));

    // A text shorter than the row leaves the rest; one longer is cut at the width.
    img.SetRow(1, ' ', "  ");
    CHECK((!img.Get(0, 1) && !img.Get(1, 1)));
    img.SetRow(0, ' ', "abcdefg");
    CHECK((img.Get(0, 0) && img.Get(3, 0) && !img.Get(0, 1)));

    // Before this, row 0 is all ink, row 1 blank and row 2 .XXX, so afterwards only row 1 and the
    // first pixel of row 2 are ink.
    img.Invert();
    CHECK((!img.Get(0, 0) && img.Get(0, 1) && !img.Get(1, 2) && img.Get(0, 2)));
    img.Invert();
    CHECK(img.Get(0, 0));

    // Invert spans word boundaries but never inks the padding past the last pixel.
    Image wide(67, 3);
    wide.Invert();
    IPoint p;
    REQUIRE(FindStartPoint(wide, p));
    // Index 67 * 3 - 1 = 200 is the last pixel and finds itself. Index 201 is one past the end and
    // gives -1, which a stray padding bit would spoil.
    CHECK(wide.FindInk(67 * 3 - 1) == 67 * 3 - 1);
    CHECK(wide.FindInk(67 * 3) == -1);
    wide.Invert();
    CHECK(Blank(wide));

    // A negative size is refused and leaves a 0 x 0 image, while a width of zero is accepted and
    // simply holds no ink.
    Image none;
    CHECK(!none.Create(-1, 5));
    CHECK((none.Width() == 0 && none.Height() == 0 && !none.Get(0, 0)));
    CHECK(none.Create(0, 5));
    CHECK(Blank(none));
}

TEST_CASE("IPoint compares both members")
{
    IPoint a, b;
    CHECK(a == b);
    a = IPoint(1, 2);
    CHECK(a != b);
    b = IPoint(1, 2);
    CHECK(a == b);
    // The two points differ in y alone, so a comparison of x only would fail here.
    CHECK(IPoint(1, 3) != a);
    CHECK((IPoint(4, 7) - a) == IPoint(3, 5));
}

TEST_CASE("FindStartPoint scans rows from the bottom")
{
    Image img(4, 3);
    IPoint pt;
    CHECK(!FindStartPoint(img, pt));
    // Both rows have ink at x 1 and 2, so the lowest row and then the leftmost pixel decide,
    // giving (1, 0).
    img.SetRow(1, '.', ".XX.");
    img.SetRow(0, '.', ".XX.");
    REQUIRE(FindStartPoint(img, pt));
    CHECK(pt == IPoint(1, 0));
    img.SetRow(0, '.', "....");
    // With row 0 blank again, (1, 1) must win over the new pixel at (3, 2) because its row is
    // lower.
    img.Set(3, 2, true);
    REQUIRE(FindStartPoint(img, pt));
    CHECK(pt == IPoint(1, 1));
}

TEST_CASE("TracePath walks counter-clockwise; XorPath clears what it encloses")
{
    Image img(4, 4);
    img.Set(1, 1, true);
    IPoint pt;
    REQUIRE(FindStartPoint(img, pt));
    CHECK(pt == IPoint(1, 1));
    const Outline single = TracePath(img, pt);
    CHECK(single == Points({{1, 1}, {2, 1}, {2, 2}, {1, 2}}));
    CHECK(Area(single) == 1);
    XorPath(img, single);
    CHECK(!img.Get(1, 1));

    // The blank bottom row lifts the shape to y 1. Its walk goes down into the notch and up again,
    // passing 18 corners, and encloses the 2 + 2 + 4 = 8 ink pixels without the notch.
    Image arch = Draw({"X..X", "X..X", "XXXX", "...."});
    REQUIRE(FindStartPoint(arch, pt));
    CHECK(pt == IPoint(0, 1));
    const Outline u = TracePath(arch, pt);
    CHECK(u == Points({{0, 1},
                       {1, 1},
                       {2, 1},
                       {3, 1},
                       {4, 1},
                       {4, 2},
                       {4, 3},
                       {4, 4},
                       {3, 4},
                       {3, 3},
                       {3, 2},
                       {2, 2},
                       {1, 2},
                       {1, 3},
                       {1, 4},
                       {0, 4},
                       {0, 3},
                       {0, 2}}));
    CHECK(Area(u) == 8);
    XorPath(arch, u);
    CHECK(Blank(arch));

    // Fewer than 4 points fill nothing and have no area.
    Image one(2, 2);
    one.Set(0, 0, true);
    XorPath(one, Points({{0, 0}, {1, 0}, {1, 1}}));
    CHECK(one.Get(0, 0));
    CHECK(Area(Points({{0, 0}, {1, 0}, {1, 1}})) == 0);
}

TEST_CASE("TracePath stops a walk that cannot close")
{
    // No ink at all: every step is a direction error and the walker runs off to the right.
    const Image blank(3, 2);
    CHECK(TracePath(blank, IPoint(1, 1)).empty());
    // Started on the upper edge of ink instead of its lower-left corner.
    const Image block = Draw({"XX", "XX"});
    // The block fills rows 0 and 1, so the pixel above and to the right of (0, 2) lies outside the
    // image and the walk has no ink to follow.
    CHECK(TracePath(block, IPoint(0, 2)).empty());
}

TEST_CASE("TraceAll: components, holes and corner-joined pixels in scan order")
{
    std::atomic<bool> cancel{false};
    Image img = SevenRows();
    const std::vector<Outline> all = TraceAll(img, 1, cancel);
    CHECK(Blank(img));
    REQUIRE(all.size() == 3);
    CHECK(all[0].size() == 14);
    // The frame's outline encloses its hole, so flipping that area turns the two blank pixels into
    // ink. They are then found as an outline of their own, walked in the same direction as the
    // frame.
    CHECK(all[1] == Points({{1, 2}, {2, 2}, {3, 2}, {3, 3}, {2, 3}, {1, 3}}));
    // The point (3, 6) occurs twice: the row of three and the single pixel touch only there, and
    // the walk crosses from one to the other and back.
    CHECK(all[2] == Points({{0, 5},
                            {1, 5},
                            {2, 5},
                            {3, 5},
                            {3, 6},
                            {4, 6},
                            {4, 7},
                            {3, 7},
                            {3, 6},
                            {2, 6},
                            {1, 6},
                            {0, 6}}));
    struct Case
    {
        double area;
        bool runt3;
    } expected[] = {{12, false}, {2, true}, {4, false}};
    // With a minimum area of 3 a runt has at most 4 * 3 = 12 points and an area of at most 3. The
    // frame has 14 points, the hole 6 points and area 2, and the joined row 12 points but area 4,
    // so only the hole is a runt.
    for (std::size_t i = 0; i < 3; ++i) {
        CAPTURE(i);
        CHECK(Area(all[i]) == expected[i].area);
        CHECK(IsRunt(all[i], 3) == expected[i].runt3);
    }

    Image again = SevenRows();
    const std::vector<Outline> big = TraceAll(again, 3, cancel);
    REQUIRE(big.size() == 2);
    CHECK(big[0].size() == 14);
    CHECK(big[1] == all[2]);
    // Dropped outlines must still be cleared from the image, or the scan would keep meeting the
    // same ink.
    CHECK(Blank(again));
}

TEST_CASE("TraceAll's outline areas are scipy's corner-joined components and their holes")
{
    // scipy labels ink with 8-connectivity (corner pixels join, as in the tracer); a filled
    // component's area is its outer outline's, and the filled area less the ink is its holes'.
    const auto r = tsupport::RunPython("import numpy as np\n"
                                       "from scipy import ndimage\n"
                                       "rows = ['...X', 'XXX.', '....', 'XXXX', 'X..X', 'XXXX', '....']\n"
                                       "ink = np.array([[c == 'X' for c in row] for row in rows])\n"
                                       "labels, n = ndimage.label(ink, structure=np.ones((3, 3), int))\n"
                                       "areas = []\n"
                                       "for k in range(1, n + 1):\n"
                                       "    part = labels == k\n"
                                       "    filled = int(ndimage.binary_fill_holes(part).sum())\n"
                                       "    areas.append(filled)\n"
                                       "    if filled > part.sum():\n"
                                       "        areas.append(filled - int(part.sum()))\n"
                                       "print(*sorted(areas))\n");
    INFO(r.err);
    REQUIRE(r.exitCode == 0);
    // The hole gives 2, the row of three with its corner pixel 4, and the frame with its hole
    // filled 4 x 3 = 12.
    CHECK(r.out == "2 4 12\n");

    std::atomic<bool> cancel{false};
    Image img = SevenRows();
    std::vector<double> traced;
    for (const Outline& o : TraceAll(img, 1, cancel))
        traced.push_back(Area(o));
    // The script prints its areas sorted, while TraceAll returns them in scan order.
    std::sort(traced.begin(), traced.end());
    std::ostringstream line;
    // The areas are whole numbers, which a stream prints without a decimal point, just as Python
    // prints its ints.
    for (std::size_t i = 0; i < traced.size(); ++i)
        line << (i ? " " : "") << traced[i];
    line << "\n";
    CHECK(line.str() == r.out);
}

TEST_CASE("IsRunt: the point count and the area must both be small")
{
    const Outline pixel = Points({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    // With a minimum of 0 both limits are 0, which no real outline can meet, so nothing is
    // dropped.
    CHECK(!IsRunt(pixel, 0));
    // Four points reach the limit of 4 and area 1 the limit of 1: both limits are inclusive.
    CHECK(IsRunt(pixel, 1));
    // A 1 x 3 bar: 8 points, area 3.
    Outline bar = Points({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {2, 1}, {1, 1}, {0, 1}});
    CHECK(!IsRunt(bar, 1)); // 8 > 4
    CHECK(!IsRunt(bar, 2)); // 8 <= 8 but area 3 > 2
    CHECK(IsRunt(bar, 3));

    // Minimum area 0 keeps single pixels, 1 drops them.
    std::atomic<bool> cancel{false};
    Image dots = Draw({"X.X", "...", "X.."});
    CHECK(TraceAll(dots, 0, cancel).size() == 3);
    Image dots2 = Draw({"X.X", "...", "X.."});
    CHECK(TraceAll(dots2, 1, cancel).empty());
    CHECK(Blank(dots2));
}

TEST_CASE("TraceAll with the cancel flag set returns nothing and leaves the image")
{
    std::atomic<bool> cancel{true};
    Image img = SevenRows();
    // The flag is set before the call, so not even the first outline may be cleared from the
    // image, as the loop below confirms.
    CHECK(TraceAll(img, 0, cancel).empty());
    const Image original = SevenRows();
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 4; ++x)
            CHECK(img.Get(x, y) == original.Get(x, y));

    Image empty;
    CHECK(TraceAll(empty, 0, cancel).empty());
}

TEST_CASE("TraceAll on random bitmaps: the outlines rebuild the picture exactly")
{
    auto rng = tsupport::MakeRng();
    for (int round = 0; round < 40; ++round) {
        // Widths run from 1 to 70 and heights from 1 to 40, so rows end at many different bit
        // positions. The density below lies between 20 and 79 percent ink.
        const int w = 1 + int(rng() % 70), h = 1 + int(rng() % 40);
        const unsigned density = 20 + unsigned(rng() % 60);
        Image img(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                img.Set(x, y, rng() % 100 < density);
        const Image original = img;
        std::atomic<bool> cancel{false};
        const std::vector<Outline> outlines = TraceAll(img, 0, cancel);
        CHECK(Blank(img));

        Image rebuilt(w, h);
        double signedArea = 0;
        for (const Outline& o : outlines) {
            // Unit steps, closed, counter-clockwise.
            REQUIRE(o.size() >= 4);
            // Starting from the last point makes the first step the closing one, so a gap between
            // the end and the start is caught as well.
            IPoint prev = o.back();
            std::int64_t twice = 0;
            for (const IPoint& p : o) {
                const IPoint d = p - prev;
                CHECK(std::abs(d.x) + std::abs(d.y) == 1);
                // This is the shoelace sum, twice the signed area: a single pixel gives 2, and a
                // clockwise walk would come out negative.
                twice += std::int64_t(prev.x) * p.y - std::int64_t(p.x) * prev.y;
                prev = p;
            }
            CHECK(twice > 0);
            // The start pixel was ink in the picture for an outer boundary, blank for a hole.
            signedArea += original.Get(o[0].x, o[0].y) ? Area(o) : -Area(o);
            // Flipping, not filling, is what rebuilds holes: the outer outline inks the hole's
            // pixels and the hole's own outline blanks them again. The order of the outlines does
            // not matter.
            XorPath(rebuilt, o);
        }
        int ink = 0;
        bool same = true;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                ink += original.Get(x, y);
                same = same && rebuilt.Get(x, y) == original.Get(x, y);
            }
        CAPTURE(round);
        CHECK(same);
        // Together with the exact rebuild this checks that Area agrees with the pixels XorPath
        // flips, with holes subtracted.
        CHECK(signedArea == ink);
    }
}

TEST_CASE("ImageFromQImage: dark is ink, the top row is the highest, alpha plays no part")
{
    Image img(2, 2);
    img.Set(0, 0, true);
    // A null picture is refused, and the target keeps its former size and pixels.
    CHECK(!ImageFromQImage(QImage(), img));
    CHECK((img.Width() == 2 && img.Get(0, 0)));

    QImage picture(3, 2, QImage::Format_ARGB32);
    picture.fill(qRgba(255, 255, 255, 255));
    picture.setPixel(0, 0, qRgba(128, 128, 127, 255)); // 383: ink
    picture.setPixel(1, 0, qRgba(128, 128, 128, 255)); // 384: blank
    picture.setPixel(2, 1, qRgba(0, 0, 0, 0));         // transparent black: ink
    REQUIRE(ImageFromQImage(picture, img));
    CHECK((img.Width() == 3 && img.Height() == 2));
    // Picture row 0 is the top, so it lands in y 1 of this image of height 2, and picture row 1
    // lands in y 0.
    CHECK(img.Get(0, 1));
    CHECK(!img.Get(1, 1));
    CHECK(img.Get(2, 0));
    CHECK((!img.Get(0, 0) && !img.Get(1, 0) && !img.Get(2, 1)));

    // Other formats go through a conversion: a one-bit picture and an indexed grey one.
    QImage mono(9, 1, QImage::Format_Mono);
    // Index 0 is black and 1 is white, so the fill leaves the picture white and pixel 4 becomes
    // the only ink. At nine pixels the row needs a second byte, which holds pixel 8.
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    mono.fill(1);
    mono.setPixel(4, 0, 0);
    REQUIRE(ImageFromQImage(mono, img));
    CHECK(img.Width() == 9);
    CHECK(img.Get(4, 0));
    CHECK((!img.Get(3, 0) && !img.Get(8, 0)));

    QImage grey(2, 1, QImage::Format_Grayscale8);
    // The grey levels sit on either side of the limit: 3 * 127 = 381 is ink and 3 * 128 = 384 is
    // blank.
    grey.setPixel(0, 0, qRgb(127, 127, 127));
    grey.setPixel(1, 0, qRgb(128, 128, 128));
    REQUIRE(ImageFromQImage(grey, img));
    CHECK(img.Get(0, 0));
    CHECK(!img.Get(1, 0));
}

TEST_CASE("ToPolygon keeps the points and their order")
{
    // These points neither take unit steps nor stay at positive coordinates, so the conversion
    // must copy them as they are, without checking or closing the list.
    const std::vector<Point2d> poly = ToPolygon(Points({{1, 1}, {2, 1}, {2, -2}}));
    REQUIRE(poly.size() == 3);
    CHECK(poly[0].IsIdentical(Point2d(1, 1)));
    CHECK(poly[2].IsIdentical(Point2d(2, -2)));
    CHECK(ToPolygon({}).empty());
}
