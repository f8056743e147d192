// What a trace through the dialog gives on the drawn fixture: two closed outlines on the shapes
// (y up), the background when inverted, nothing for a transparent picture; judged against the
// monochrome picture by rsvg-convert and against potrace's outlines by shapely.

#include "dialogs/trace/ImageWidget.h"
#include "dialogs/trace/MonochromeImage.h"
#include "dialogs/trace/TraceDialog.h"

#include "tracefixture.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <QImage>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace tracetests;

namespace {

// Bounding boxes ordered by left edge, so the tests can name a shape by its index without relying
// on the order in which the tracer lists its outlines. This needs shapes whose left edges lie
// clearly apart, as they do in the fixture.
std::vector<QRectF> sortedBounds(const QVector<path>& paths)
{
    std::vector<QRectF> out;
    for (const path& p : paths)
        out.push_back(boundsOf(p));
    std::sort(out.begin(), out.end(), [](const QRectF& a, const QRectF& b) { return a.left() < b.left(); });
    return out;
}

// Binary PBM of the picture's dark pixels, as the tracer sees them.
void writePbm(const QImage& picture, const std::string& file)
{
    // The header ends with a single newline, and the packed rows must follow it directly.
    std::string data =
        "P4\n" + std::to_string(picture.width()) + " " + std::to_string(picture.height()) + "\n";
    // Rows are padded to whole bytes: 240 pixels take 30 bytes, and 60 would take 8 with four bits
    // unused.
    const int rowBytes = (picture.width() + 7) / 8;
    for (int y = 0; y < picture.height(); ++y) {
        std::string row(std::size_t(rowBytes), '\0');
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb c = picture.pixel(x, y);
            // 384 is 3 x 128, so a pixel is dark when its mean channel value is below 128. A set
            // bit means black in PBM, and the leftmost pixel is the highest bit: x = 10 sets 0x80
            // >> 2 = 0x20 in byte 1.
            if (qRed(c) + qGreen(c) + qBlue(c) < 384)
                row[std::size_t(x / 8)] = char(row[std::size_t(x / 8)] | (0x80 >> (x % 8)));
        }
        data += row;
    }
    tsupport::WriteBytes(file, data);
}

// Enclosed area (even-odd) and number of outlines of every path in each SVG file named, one line
// per file; potrace's point units are read as plain user units.
const char* kAreas = R"PY(
import sys, numpy as np
from svgelements import SVG, Path
from shapely.geometry import Polygon
import io
for name in sys.argv[1:]:
    text = open(name).read().replace('pt"', '"')
    total, count = None, 0
    for e in SVG.parse(io.StringIO(text)).elements():
        if not isinstance(e, Path):
            continue
        for sp in e.as_subpaths():
            p = Path(sp)
            if p.length() == 0:
                continue
            poly = Polygon(p.npoint(np.linspace(0, 1, 2000))).buffer(0)
            count += 1
            total = poly if total is None else total.symmetric_difference(poly)
    print("%.3f %d" % (0.0 if total is None else total.area, count))
)PY";

// Pixels where the rendering and the monochrome picture disagree, over the picture's dark pixels.
const char* kRenderDiff = R"PY(
import sys, numpy as np
from PIL import Image
mono = np.array(Image.open(sys.argv[1]).convert("RGBA")).astype(int)
drawn = np.array(Image.open(sys.argv[2]).convert("L")) < 128
ink = (mono[..., :3].sum(axis=2) < 384) & (mono[..., 3] >= 128)
print(int((ink != drawn).sum()), int(ink.sum()))
)PY";

} // namespace

TEST_CASE("trace: the fixture gives two closed paths on the rectangle and the disc, y up")
{
    TraceSettings settings;
    TraceDialog dialog(nullptr, fixtureImage(), &settings);
    traceNow(dialog);
    // Ends the test on a wrong count, since the boxes are read by index below.
    REQUIRE(dialog.paths.size() == 2);
    for (const path& p : dialog.paths)
        CHECK(p.isClosed());
    const std::vector<QRectF> bounds = sortedBounds(dialog.paths);
    CAPTURE(bounds[0]);
    CAPTURE(bounds[1]);
    // The rectangle lies left of the disc, so it sorts first. One unit of slack allows for an
    // outline that runs slightly beside the drawn edge.
    CHECK(within(bounds[0], rectangleBounds(), 1.0));
    CHECK(within(bounds[1], discBounds(), 1.0));
    // The overlay draws the same outlines.
    REQUIRE(dialog.imageWidget()->paths().size() == 2);
    // Compared by index and almost exactly, so the overlay must keep the order and the y-up
    // coordinates of the result; turning the picture over is not done in this list.
    CHECK(within(dialog.imageWidget()->paths()[0].boundingRect(), boundsOf(dialog.paths[0]), 1e-9));
}

TEST_CASE("trace: inverted, the background is traced with the shapes as its holes")
{
    TraceSettings settings;
    settings.invert = true;
    TraceDialog dialog(nullptr, fixtureImage(), &settings);
    traceNow(dialog);
    // The holes are not folded into the background's path: each is an outline of its own in the
    // same list, which makes three.
    REQUIRE(dialog.paths.size() == 3);
    const std::vector<QRectF> bounds = sortedBounds(dialog.paths);
    // The background's outline runs along the picture's border at 200 x 120; its left edge at 0
    // puts it first.
    CHECK(within(bounds[0], QRectF(0, 0, 200, 120), 1.0));
    CHECK(within(bounds[1], rectangleBounds(), 1.0));
    CHECK(within(bounds[2], discBounds(), 1.0));
}

TEST_CASE("trace: a fully transparent picture traces to nothing, inverted or not")
{
    QImage clear(60, 40, QImage::Format_ARGB32);
    // The colour under the zero alpha is black, so a conversion that looked only at the colour
    // would find ink everywhere in the plain case. Inverting must not turn transparent pixels into
    // ink either.
    clear.fill(qRgba(0, 0, 0, 0));
    for (const bool invert : {false, true}) {
        CAPTURE(invert);
        TraceSettings settings;
        settings.invert = invert;
        TraceDialog dialog(nullptr, clear, &settings);
        traceNow(dialog);
        CHECK(dialog.paths.isEmpty());
        CHECK(dialog.imageWidget()->paths().isEmpty());
    }
}

TEST_CASE("trace: rsvg-convert draws our outlines over the monochrome picture within 1 % of its ink" *
          doctest::test_suite("slow"))
{
    tsupport::TempDir dir;
    for (const bool invert : {false, true}) {
        CAPTURE(invert);
        TraceSettings settings;
        settings.invert = invert;
        // One picture serves the trace, the size of the SVG and the monochrome reference, so the
        // pixels can be compared one to one.
        const QImage picture = fixtureImage();
        TraceDialog dialog(nullptr, picture, &settings);
        traceNow(dialog);
        REQUIRE_FALSE(dialog.paths.isEmpty());
        const std::string svg = dir.file("ours.svg");
        const std::string drawn = dir.file("ours.png");
        const std::string mono = dir.file("mono.png");
        // Both passes use the same file names; the second overwrites the first one's files.
        tsupport::WriteBytes(svg, pathsSvg(dialog.paths, picture.width(), picture.height()));
        // The threshold is read after the dialog has opened and written the slider's position
        // back, so this is the bitmap the trace worked on.
        REQUIRE(
            monochromeImage(picture, settings.invert, settings.threshold).save(QString::fromStdString(mono)));
        const auto render = tsupport::RunProgram("/usr/bin/rsvg-convert", {"-o", drawn, svg});
        REQUIRE_MESSAGE(render.exitCode == 0, render.err);
        const auto diff = tsupport::RunPython(kRenderDiff, {mono, drawn});
        REQUIRE_MESSAGE(diff.exitCode == 0, diff.err);
        int differing = -1;
        int ink = 0;
        // The script prints two numbers, the differing pixels and then the dark ones. Anything
        // else, such as a stray message on its output, ends the test here.
        REQUIRE(std::sscanf(diff.out.c_str(), "%d %d", &differing, &ink) == 2);
        CAPTURE(differing);
        CAPTURE(ink);
        // Keeps the limit below meaningful: with no ink it would be 0, and a nearly empty picture
        // would leave it only a few pixels.
        CHECK(ink > 2500);
        // The division is in whole numbers: with 5250 dark pixels the limit is 52, so at most 51
        // may differ.
        CHECK(differing < ink / 100);
    }
}

TEST_CASE("trace: potrace on the same bitmap encloses the same area within 3 %" * doctest::test_suite("slow"))
{
    tsupport::TempDir dir;
    // The fixture, and a ring beside a speckled blob so that holes and corners count too.
    QImage ring(240, 160, QImage::Format_RGB32);
    ring.fill(Qt::white);
    {
        // A circle is given by its centre and a point on its rim: radius 60 in black, then radius
        // 30 in white over it, which leaves a ring. The order matters, since the white disc has to
        // cover the black one. The polygon lies to its right.
        const auto drawn = tsupport::RunProgram(
            "/usr/bin/convert",
            {"-size", "240x160", "xc:white", "-fill", "black", "-draw", "circle 70,80 70,20", "-fill",
             "white", "-draw", "circle 70,80 70,50", "-fill", "black", "-draw",
             "polygon 150,30 220,50 200,140 160,120 170,80", dir.file("ring.png")});
        REQUIRE_MESSAGE(drawn.exitCode == 0, drawn.err);
        // Replaces the white picture made above with the one just drawn.
        REQUIRE(ring.load(QString::fromStdString(dir.file("ring.png"))));
    }
    const QImage pictures[] = {fixtureImage(), ring};
    for (const QImage& picture : pictures) {
        CAPTURE(picture.width());
        TraceSettings settings;
        TraceDialog dialog(nullptr, picture, &settings);
        traceNow(dialog);
        // Made with the settings the dialog has updated, so potrace gets the same black and white
        // pixels as our tracer and only the outlining is compared.
        const QImage mono = monochromeImage(picture, settings.invert, settings.threshold);
        writePbm(mono, dir.file("in.pbm"));
        // The -s option makes potrace write SVG, which the area script can read.
        const auto potrace = tsupport::RunProgram("/usr/bin/potrace",
                                                  {"-s", "-o", dir.file("potrace.svg"), dir.file("in.pbm")});
        REQUIRE_MESSAGE(potrace.exitCode == 0, potrace.err);
        tsupport::WriteBytes(dir.file("ours.svg"), pathsSvg(dialog.paths, picture.width(), picture.height()));
        // The script prints one line per file in the order of its arguments, so ours comes first.
        const auto areas = tsupport::RunPython(kAreas, {dir.file("ours.svg"), dir.file("potrace.svg")});
        REQUIRE_MESSAGE(areas.exitCode == 0, areas.err);
        double ours = 0, theirs = 0;
        int ourCount = 0, theirCount = 0;
        // A space in the format also matches the line break between the two lines of output.
        REQUIRE(std::sscanf(areas.out.c_str(), "%lf %d %lf %d", &ours, &ourCount, &theirs, &theirCount) == 4);
        CAPTURE(areas.out);
        // Holes count as outlines: the drawn ring has two and the polygon one. Equal areas alone
        // could hide a small outline that is missing or extra.
        CHECK(ourCount == theirCount);
        // Rules out an empty or wrongly scaled potrace result, against which a relative limit
        // would say little.
        CHECK(theirs > 1000.0);
        // The limit is relative to potrace's area: for 8000 square units the two may differ by
        // less than 240.
        CHECK(std::abs(ours - theirs) < 0.03 * theirs);
    }
}
