#include "svg/Thumbnail.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <QImage>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// What a call writes to standard output, read back through a temporary file.
class StdoutCapture
{
public:
    explicit StdoutCapture(const std::string& path) : m_path(path)
    {
        std::fflush(stdout);
        m_saved = dup(1);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        close(fd);
    }
    std::string finish()
    {
        std::fflush(stdout);
        dup2(m_saved, 1);
        close(m_saved);
        return tsupport::ReadBytes(m_path);
    }

private:
    std::string m_path;
    int m_saved = -1;
};

std::string svgText(const std::string& body, const std::string& size = "width='100' height='50'")
{
    return "<svg xmlns='http://www.w3.org/2000/svg' " + size + ">" + body + "</svg>";
}

QImage thumbnail(const std::string& text, int size = 250)
{
    return svg::rasterizeSvgText(QString::fromStdString(text), size, 16, 1.0);
}

// Pixels with any coverage: the trimmed box as ImageMagick's "%@" writes it.
struct Coverage
{
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    int count = 0;
};

Coverage coverage(const QImage& image)
{
    Coverage c;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) {
                c.minX = std::min(c.minX, x), c.maxX = std::max(c.maxX, x);
                c.minY = std::min(c.minY, y), c.maxY = std::max(c.maxY, y);
                ++c.count;
            }
    return c;
}

// The largest difference of coverage between two images of one size.
int alphaDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            largest = std::max(largest, std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y))));
    return largest;
}

} // namespace

TEST_CASE("a 100 x 50 drawing fills 234 x 117 pixels at offset (8, 66)")
{
    tsupport::TempDir dir;
    StdoutCapture capture(dir.file("out.txt"));
    const QImage image = thumbnail(svgText("<rect width='100' height='50' fill='red' stroke='none'/>"));
    const std::string lines = capture.finish();
    CHECK(lines == "Document Dimensions 100 x 50\nGeometry Dimensions 100 x 50\nScale 2.340000\n"
                   "Rasterizing image 250 x 250\n");
    REQUIRE(image.save(QString::fromStdString(dir.file("t.png"))));

    const auto identify =
        tsupport::RunProgram("/usr/bin/identify", {"-format", "%w %h %A", dir.file("t.png")});
    CHECK(identify.out.substr(0, 7) == "250 250");
    CHECK(identify.out.substr(7) == " True"); // the PNG carries alpha
    const auto box = tsupport::RunProgram("/usr/bin/convert", {dir.file("t.png"), "-alpha", "extract",
                                                               "-threshold", "0", "-format", "%@", "info:"});
    CHECK(box.out == "235x118+8+66"); // from (8, 66) to (242, 183)

    // Outline only: the red fill is gone, the inside transparent, the outline opaque black.
    CHECK(qAlpha(image.pixel(125, 125)) == 0);
    CHECK(image.pixel(125, 66) == 0xff000000u);
    CHECK(image.pixel(8, 125) == 0xff000000u);
}

TEST_CASE("framing: lines, far first paths, tiny drawings and empty ones")
{
    SUBCASE("a horizontal line is scaled by its width and centred vertically")
    {
        const Coverage c =
            coverage(thumbnail(svgText("<line x1='10' y1='30' x2='60' y2='30' stroke='#000'/>")));
        // Scale 4.68; the offsets (-38.8, -15.4) truncate toward zero, so everything sits 0.4 to
        // 0.8 pixels right of and below the exact frame.
        CHECK(c.minX == 9);
        CHECK(c.maxX == 243);
        CHECK(c.minY == 125);
        CHECK(c.maxY == 126);
    }
    SUBCASE("a first path far to the left is still inside the image")
    {
        const Coverage c = coverage(
            thumbnail(svgText("<path d='M -900 10 L -890 10'/><rect x='0' y='0' width='100' height='50'/>")));
        CHECK(c.minX == 7);
        CHECK(c.maxX == 242);
    }
    SUBCASE("a drawing 0.5 units wide is framed like its 1000-fold, and 1.9 like 19")
    {
        const char* shape = "<path d='M0 0 L {w} {h} L 0 {h} Z' fill='blue'/>";
        auto scaled = [&](double factor, double w, double h) {
            std::string body = shape;
            const std::string ws = std::to_string(w * factor), hs = std::to_string(h * factor);
            body.replace(body.find("{w}"), 3, ws);
            for (std::size_t at; (at = body.find("{h}")) != std::string::npos;)
                body.replace(at, 3, hs);
            return thumbnail(svgText(body));
        };
        CHECK(alphaDifference(scaled(1, 0.5, 0.3), scaled(1000, 0.5, 0.3)) <= 8);
        CHECK(alphaDifference(scaled(1, 1.9, 0.7), scaled(10, 1.9, 0.7)) <= 8);
        const Coverage c = coverage(scaled(1, 1.9, 0.7));
        CHECK(c.minX == 8);
        CHECK(c.maxX == 242);
    }
    SUBCASE("no extent in either direction: a transparent image, not rasterised")
    {
        for (const char* body : {"", "<path d='M5 5 L5 5'/>", "<text>words only</text>"}) {
            CAPTURE(body);
            tsupport::TempDir dir;
            StdoutCapture capture(dir.file("out.txt"));
            const QImage image = thumbnail(svgText(body));
            const std::string lines = capture.finish();
            REQUIRE_FALSE(image.isNull());
            CHECK(image.size() == QSize(250, 250));
            CHECK(image.hasAlphaChannel());
            CHECK(coverage(image).count == 0);
            CHECK(lines.find("Scale inf\n") != std::string::npos);
            CHECK(lines.find("Rasterizing") == std::string::npos);
        }
    }
}

TEST_CASE("dashes stay, fills go, failures give null images")
{
    SUBCASE("a dashed edge alternates between ink and gaps")
    {
        const QImage image = thumbnail(svgText(
            "<path d='M0 0 L100 0' stroke='#000' stroke-dasharray='10 10'/><path d='M0 50 L100 50'/>"));
        int changes = 0;
        for (int x = 9; x < 242; ++x)
            changes += (qAlpha(image.pixel(x, 66)) > 128) != (qAlpha(image.pixel(x + 1, 66)) > 128);
        CHECK(changes == 9); // five dashes of 23.4 pixels; the solid path below stays unbroken
        int solid = 0;
        for (int x = 8; x <= 242; ++x)
            solid += qAlpha(image.pixel(x, 183)) > 0;
        CHECK(solid == 235);
    }
    SUBCASE("unreadable sources")
    {
        tsupport::TempDir dir;
        StdoutCapture capture(dir.file("out.txt"));
        CHECK(svg::rasterizeSvgText("<svg", 250, 16, 1.0).isNull());
        CHECK(svg::rasterizeSvgFile(QString::fromStdString(dir.file("missing.svg")), 250, 16, 1.0).isNull());
        const std::string lines = capture.finish();
        CHECK(lines == "Could not open SVG image.\nCould not open SVG image.\n");
    }
    SUBCASE("a file reads like its text")
    {
        tsupport::TempDir dir;
        const std::string text = svgText("<circle cx='50' cy='25' r='20'/>");
        tsupport::WriteBytes(dir.file("c.svg"), text);
        CHECK(svg::rasterizeSvgFile(QString::fromStdString(dir.file("c.svg")), 250, 16, 1.0) ==
              thumbnail(text));
    }
}

#include "oracle_drawings.h"
#include "svg/SvgImage.h"

#include <cmath>

namespace {

// The drawing on standard input as outline-only paths in the thumbnail's frame: tx, ty, scale.
const char* const kFlattenedOutlines = R"PY(
import sys
from svgelements import SVG, Shape, Path
tx, ty, scale = (float(a) for a in sys.argv[1:4])
drawing = SVG.parse(sys.stdin, reify=True, ppi=96.0)
paths = ''.join("<path d='%s'/>" % Path(e.segments(transformed=True)).d()
                for e in drawing.elements() if isinstance(e, Shape))
print("<svg xmlns='http://www.w3.org/2000/svg' width='250' height='250'>"
      "<g transform='translate(%r %r) scale(%r)' fill='none' stroke='#000' stroke-width='%r'>%s</g></svg>"
      % (tx, ty, scale, 1.0 / scale, paths))
)PY";

} // namespace

TEST_CASE("thumbnails agree with rsvg-convert drawing the same outlines" * doctest::test_suite("slow"))
{
    tsupport::TempDir dir;
    for (const OracleDrawing& drawing : kOracleDrawings) {
        CAPTURE(drawing.name);
        const QImage mine = thumbnail(drawing.text());
        const std::string minePng = dir.file(std::string(drawing.name) + "-mine.png");
        REQUIRE(mine.save(QString::fromStdString(minePng)));

        // The same frame, handed to librsvg. librsvg here ignores non-scaling strokes, so svgelements
        // first flattens every shape's transforms into plain path data; librsvg then draws those
        // with a one-pixel black outline and no fill, at the thumbnail's offset and scale (plus the
        // half pixel that puts whole coordinates on pixel centres).
        const svg::ParseResult parsed = svg::parseSvgText(QByteArray::fromStdString(drawing.text()));
        REQUIRE(parsed.image);
        const svg::Box box = parsed.image->bounds();
        const double width = box.maxX - box.minX, height = box.maxY - box.minY;
        const double scale = std::min(234.0 / width, 234.0 / height);
        const double tx = std::trunc(-box.minX * scale + (250 - width * scale) * 0.5) + 0.5;
        const double ty = std::trunc(-box.minY * scale + (250 - height * scale) * 0.5) + 0.5;
        const auto flat = tsupport::RunPython(kFlattenedOutlines,
                                              {std::to_string(tx), std::to_string(ty), std::to_string(scale)},
                                              drawing.text());
        REQUIRE_MESSAGE(flat.exitCode == 0, flat.err);
        const std::string& wrapper = flat.out;
        const std::string wrapperFile = dir.file(std::string(drawing.name) + "-ref.svg");
        const std::string refPng = dir.file(std::string(drawing.name) + "-ref.png");
        tsupport::WriteBytes(wrapperFile, wrapper);
        const auto rsvg = tsupport::RunProgram("/usr/bin/rsvg-convert", {"-o", refPng, wrapperFile});
        REQUIRE_MESSAGE(rsvg.exitCode == 0, rsvg.err);

        // Black ink on transparent black: only the alpha channels differ, and compare would not see them.
        for (const std::string& png : {minePng, refPng})
            REQUIRE(tsupport::RunProgram("/usr/bin/convert", {png, "-alpha", "extract", png + ".a.png"})
                        .exitCode == 0);
        const auto compare =
            tsupport::RunProgram("/usr/bin/compare", {"-metric", "AE", "-fuzz", "20%", minePng + ".a.png",
                                                      refPng + ".a.png", "null:"});
        REQUIRE(compare.exitCode != 2);
        const double differing = std::atof(compare.err.c_str());
        const int outline = coverage(QImage(QString::fromStdString(refPng))).count;
        CAPTURE(compare.err);
        CAPTURE(outline);
        CHECK(outline > 200);
        CHECK(differing < 0.02 * outline);
    }
}
