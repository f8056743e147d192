// The whole chain on pictures drawn by ImageMagick, judged by potrace, numpy and rsvg-convert.
#include "richtrace/FitCurves.h"
#include "richtrace/OptimizePolygon.h"
#include "richtrace/Trace.h"

#include "testsupport.h"

#include <QImage>

#include <doctest/doctest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace RichTrace;

namespace {

// A drawing recipe with the tolerance its fitted curves must meet. The canvas size is only what
// convert starts from: the speckled scan begins at 250 x 200 and its 400% resize makes it 1000 x
// 800, so later code takes the size from the loaded image instead.
struct Picture
{
    const char* name;
    std::vector<std::string> draw; // convert arguments between the canvas and the output file
    int width, height;             // of the canvas the drawing starts from
    double maxDiffering;           // share of the ink pixels a rendering of the fitted curves may change
};

// Big enough that the outline's share of the pixels stays small, as in a real scan.
const Picture kPictures[] = {
    {"text",
     {"xc:white", "-fill", "black", "-font", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
      "-pointsize", "400", "-annotate", "+40+460", "Qa8%"},
     1800,
     600,
     0.015},
    {"shapes",
     {"xc:white",
      "-fill",
      "black",
      "-draw",
      "circle 160,200 160,60",
      "-fill",
      "white",
      "-draw",
      "circle 160,200 160,120",
      "-fill",
      "black",
      "-draw",
      "rectangle 340,60 560,340",
      "-fill",
      "white",
      "-draw",
      "rectangle 400,120 500,280",
      "-fill",
      "black",
      "-draw",
      "polygon 430,160 470,160 450,240",
      "-draw",
      "ellipse 160,200 24,12 0,360"},
     600,
     400,
     0.01},
    // Blobs of a blurred noise field with the specks of a dirty scanner glass scattered over them.
    {"speckled scan",
     {"xc:gray50", "-seed",    "7",          "+noise",    "Random",     "-colorspace", "gray",
      "-blur",     "0x3",      "-normalize", "-resize",   "400%",       "(",           "+clone",
      "-seed",     "3",        "+noise",     "Random",    "-threshold", "99.9%",       "-negate",
      ")",         "-compose", "multiply",   "-composite"},
     250,
     200,
     0.02},
};

// Runs convert with the canvas size first, then the picture's own arguments, then the threshold
// and the output name. The order matters because convert applies its operators from left to right.
std::string MakePbm(const tsupport::TempDir& dir, const Picture& pic)
{
    // The first four characters keep the blank in "speckled scan" out of the file name, which
    // becomes spec.pbm.
    const std::string file = dir.file(std::string(pic.name).substr(0, 4) + ".pbm");
    std::vector<std::string> args{"-size", std::to_string(pic.width) + "x" + std::to_string(pic.height)};
    args.insert(args.end(), pic.draw.begin(), pic.draw.end());
    // The threshold comes last so that grey edges from antialiasing, blurring or resizing are
    // settled here. Every program that reads the file then sees the same black and white pixels.
    args.insert(args.end(), {"-threshold", "50%", file});
    const auto r = tsupport::RunProgram("/usr/bin/convert", args);
    REQUIRE_MESSAGE(r.exitCode == 0, r.err);
    return file;
}

// An unreadable file gives a null QImage, which ImageFromQImage refuses, so the test stops here
// instead of tracing an empty picture.
Image Load(const std::string& pbm)
{
    Image img;
    REQUIRE(ImageFromQImage(QImage(QString::fromStdString(pbm)), img));
    return img;
}

// Outline count and sorted areas from potrace with the same speck size and no curves.
std::vector<double> PotraceAreas(const tsupport::TempDir& dir, const std::string& pbm, int turdsize)
{
    const std::string json = dir.file("potrace.json");
    // With alphamax 0 potrace rounds no corners, so its rings are plain polygons whose area the
    // shoelace sum gives. The turn policy settles how pixels touching only at a corner are joined,
    // which changes the number of outlines and so the count compared by the caller.
    const auto run = tsupport::RunProgram("/usr/bin/potrace",
                                          {"-b", "geojson", "--turdsize", std::to_string(turdsize),
                                           "--alphamax", "0", "--turnpolicy", "right", "-o", json, pbm});
    REQUIRE_MESSAGE(run.exitCode == 0, run.err);
    // The shoelace sum pairs each point with the next and the last with the first; where a ring
    // repeats its first point, that extra pair adds zero. The absolute value makes the direction
    // of a ring irrelevant. The count is printed ahead of the areas so that the reader knows how
    // many follow.
    const auto r = tsupport::RunPython(
        "import json, sys\n"
        "areas = []\n"
        "for f in json.load(open(sys.argv[1]))['features']:\n"
        "    for ring in f['geometry']['coordinates']:\n"
        "        a = sum(p[0] * q[1] - q[0] * p[1] for p, q in zip(ring, ring[1:] + ring[:1]))\n"
        "        areas.append(abs(a) / 2)\n"
        "print(len(areas), *sorted(areas))\n",
        {json});
    REQUIRE(r.exitCode == 0);
    std::istringstream in(r.out);
    std::size_t count = 0;
    in >> count;
    std::vector<double> areas(count);
    for (double& a : areas)
        in >> a;
    return areas;
}

// Counts ink without going through ImageFromQImage, so a mistake in that conversion cannot hide by
// appearing on both sides of the comparison.
int NumpyInk(const std::string& pbm)
{
    const auto r =
        tsupport::RunPython("import sys, numpy as np\n"
                            "from PIL import Image\n"
                            "print(int((np.asarray(Image.open(sys.argv[1]).convert('L')) < 128).sum()))\n",
                            {pbm});
    REQUIRE(r.exitCode == 0);
    return std::stoi(r.out);
}

// Writes one closed subpath. The outline must not be empty, since the first element's end is read
// unconditionally. Y is turned over because the tracer counts rows from the bottom and SVG from
// the top: at height 400, y 60 becomes 340.
std::string SvgPath(const FittedOutline& out, int height)
{
    std::ostringstream d;
    // The stream's default of six significant digits would shorten 1234.5678 to 1234.57.
    d.precision(10);
    auto pt = [&](const Point2d& p) { d << p.x << " " << height - p.y << " "; };
    d << "M ";
    pt(out[0].end);
    // Element 0 has already served as the starting point, so drawing begins with element 1.
    for (std::size_t i = 1; i < out.size(); ++i) {
        if (out[i].isLine) {
            d << "L ";
        } else {
            d << "C ";
            pt(out[i].control1);
            pt(out[i].control2);
        }
        pt(out[i].end);
    }
    // The trailing blank lets the caller string several subpaths together in one d attribute.
    d << "Z ";
    return d.str();
}

} // namespace

TEST_CASE("Traced outlines agree with potrace and with the picture's pixel count" *
          doctest::test_suite("slow"))
{
    tsupport::TempDir dir;
    for (const Picture& pic : kPictures) {
        const std::string name = pic.name;
        CAPTURE(name);
        const std::string pbm = MakePbm(dir, pic);
        const Image original = Load(pbm);
        for (const int minArea : {0, 4}) {
            CAPTURE(minArea);
            // TraceAll clears the image it works on, so each minimum area needs a fresh copy, and
            // the untouched original is still read below.
            Image img = original;
            const std::atomic<bool> cancel{false};
            const std::vector<Outline> outlines = TraceAll(img, minArea, cancel);
            const std::vector<double> reference = PotraceAreas(dir, pbm, minArea);
            CHECK(outlines.size() == reference.size());
            std::vector<double> areas;
            for (const Outline& o : outlines)
                areas.push_back(Area(o));
            // potrace's areas are those of its optimal polygons, which cut the pixel staircase.
            double ours = 0, theirs = 0;
            for (std::size_t i = 0; i < areas.size(); ++i)
                ours += areas[i];
            for (const double a : reference)
                theirs += a;
            // Only the totals are compared, with 2% of the traced area as the allowance.
            CHECK(std::abs(ours - theirs) <= 0.02 * ours);
            // Only a minimum area of 0 keeps every speck, and a dropped one would leave the sum
            // short of the ink count.
            if (minArea == 0) {
                double signedArea = 0;
                // Holes count negative: a 3 x 3 square with its middle pixel blank gives 9 - 1 =
                // 8, its number of ink pixels.
                for (const Outline& o : outlines)
                    signedArea += original.Get(o[0].x, o[0].y) ? Area(o) : -Area(o);
                CHECK(signedArea == NumpyInk(pbm));
            }
        }
    }
}

TEST_CASE("Fitted outlines render back to the picture" * doctest::test_suite("slow"))
{
    tsupport::TempDir dir;
    for (const Picture& pic : kPictures) {
        const std::string name = pic.name;
        CAPTURE(name);
        const std::string pbm = MakePbm(dir, pic);
        Image img = Load(pbm);
        const int width = img.Width(), height = img.Height();
        const std::atomic<bool> cancel{false};
        std::ostringstream svg;
        // Holes are walked in the same direction as outer boundaries, so the nonzero rule would
        // fill them. With evenodd an outline nested inside another cuts it out.
        svg << "<svg xmlns='http://www.w3.org/2000/svg' width='" << width << "' height='" << height
            << "'><rect width='100%' height='100%' fill='white'/><path fill='black' fill-rule='evenodd' d='";
        for (const Outline& o : TraceAll(img, 1, cancel)) {
            std::vector<Point2d> poly = ToPolygon(o);
            // Outlines that simplify to fewer than three vertices enclose nothing to draw, and
            // their pixels count among the differing ones.
            if (!OptimizePolygon(poly, {1.0, 0.5, 1}) || poly.size() < 3)
                continue;
            svg << SvgPath(FitCurves(poly, {true, 110, 15, 1.0}), height);
        }
        svg << "'/></svg>\n";
        tsupport::WriteBytes(dir.file("fit.svg"), svg.str());
        const auto render =
            tsupport::RunProgram("/usr/bin/rsvg-convert", {"-o", dir.file("fit.png"), dir.file("fit.svg")});
        REQUIRE_MESSAGE(render.exitCode == 0, render.err);
        // The rendering has grey edge pixels, so it is laid on white and cut at 50%, as the input
        // was, before the two bitmaps are compared.
        const auto mono =
            tsupport::RunProgram("/usr/bin/convert", {dir.file("fit.png"), "-background", "white", "-alpha",
                                                      "remove", "-threshold", "50%", dir.file("fit.pbm")});
        REQUIRE(mono.exitCode == 0);
        // compare exits with 1 when the pictures differ; the count comes on standard error.
        const auto cmp =
            tsupport::RunProgram("/usr/bin/compare", {"-metric", "AE", pbm, dir.file("fit.pbm"), "null:"});
        REQUIRE(cmp.exitCode <= 1);
        // stod reads the leading number and ignores any text after it.
        const double differing = std::stod(cmp.err);
        const int ink = NumpyInk(pbm);
        MESSAGE(name << ": " << differing << " of " << ink << " ink pixels differ");
        // What differs are the pixels whose centres the smoothed curves pass closely.
        CHECK(differing < pic.maxDiffering * ink);
    }
}
