/*
 * Renders small SVG texts through svg::rasterizeSvgText and svg::rasterizeSvgFile and checks the
 * resulting pixels, the lines printed on standard output and the null images returned on failure.
 * The drawings are built by svgText() and rendered by thumbnail() at 250 pixels with a 16 pixel
 * allowance, so the longer side of a drawing spans 234 pixels. Where the printed text matters, a
 * StdoutCapture is opened before the call and finished before the checks. Expected positions
 * follow from scale = 234 / longer side and from offsets that are truncated to whole pixels.
 */
#include "svg/Thumbnail.h"

#include "image_checks.h"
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
        // Text still in the stdio buffer belongs to the old target, so it is flushed before
        // descriptor 1 is pointed at the file.
        std::fflush(stdout);
        m_saved = dup(1);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        // Descriptor 1 now refers to the same open file, so the extra one can go.
        close(fd);
    }
    std::string finish()
    {
        // The flush must come before dup2: text still buffered would otherwise land on the
        // restored output and be absent from the file. Call this once per object, since it closes
        // the saved descriptor.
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

// The 16 comes off the size as a whole, 8 pixels on either side: 250 - 16 = 234.
QImage thumbnail(const std::string& text, int size = 250)
{
    return svg::rasterizeSvgText(QString::fromStdString(text), size, 16, 1.0);
}

} // namespace

TEST_CASE("a 100 x 50 drawing fills 234 x 117 pixels at offset (8, 66)")
{
    tsupport::TempDir dir;
    StdoutCapture capture(dir.file("out.txt"));
    const QImage image = thumbnail(svgText("<rect width='100' height='50' fill='red' stroke='none'/>"));
    const std::string lines = capture.finish();
    // The scale is 234 / 100 = 2.34, which makes the height 50 * 2.34 = 117 and the top offset
    // (250 - 117) / 2 = 66.5, truncated to 66.
    CHECK(lines == "Document Dimensions 100 x 50\nGeometry Dimensions 100 x 50\nScale 2.340000\n"
                   "Rasterizing image 250 x 250\n");
    REQUIRE(image.save(QString::fromStdString(dir.file("t.png"))));

    const auto identify =
        tsupport::RunProgram("/usr/bin/identify", {"-format", "%w %h %A", dir.file("t.png")});
    CHECK(identify.out.substr(0, 7) == "250 250");
    CHECK(identify.out.substr(7) == " True"); // the PNG carries alpha
    // A threshold of 0 on the extracted alpha turns faintly covered pixels white as well, so "%@"
    // reports the box of all ink, not just of the opaque part.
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
        // The extent runs from -900 to 100, so the scale is 0.234 and the x offset 8 + 210.6 =
        // 218.6, truncated to 218. The left end then lands at 7.4, hence column 7 and not 8.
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
            // The height placeholder occurs twice in the shape and the width once, so only the
            // height needs a loop.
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
    SUBCASE("curves are framed by their own extent, not their handles'")
    {
        // The curve spans (10, 10) to (90, 70); its handles reach y = 90. Scale 234 / 80 = 2.925,
        // offsets (-21, 8) after truncation: the curve's ink runs from x 8 to 242 and from y 37 to 213,
        // centred.
        tsupport::TempDir dir;
        StdoutCapture capture(dir.file("out.txt"));
        const QImage image =
            thumbnail(svgText("<path d='M 10 10 C 10 90 90 90 90 10'/>", "width='100' height='100'"));
        const std::string lines = capture.finish();
        CHECK(lines.find("Geometry Dimensions 80 x 60\nScale 2.925000\n") != std::string::npos);
        const Coverage c = coverage(image);
        CHECK(c.minX >= 7);
        CHECK(c.maxX <= 243);
        CHECK(c.minY >= 36);
        CHECK(c.minY <= 38);
        CHECK(c.maxY >= 212);
        CHECK(c.maxY <= 214);
    }
    SUBCASE("no extent in either direction: a transparent image, not rasterised")
    {
        // An empty body, a path of zero length and a drawing of text alone all leave a zero
        // extent, and the division by it prints as "inf".
        for (const char* body : {"", "<path d='M5 5 L5 5'/>", "<text>words only</text>"}) {
            CAPTURE(body);
            tsupport::TempDir dir;
            StdoutCapture capture(dir.file("out.txt"));
            const QImage image = thumbnail(svgText(body));
            const std::string lines = capture.finish();
            // A null image is how an unreadable source is reported; an empty drawing must stay
            // distinguishable from that.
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
        // Row 66 is y = 0. The scan starts inside the first dash and ends in the last gap, so five
        // dashes and five gaps give nine changes. The threshold of 128 keeps soft edge pixels from
        // counting twice.
        for (int x = 9; x < 242; ++x)
            changes += (qAlpha(image.pixel(x, 66)) > 128) != (qAlpha(image.pixel(x + 1, 66)) > 128);
        CHECK(changes == 9); // five dashes of 23.4 pixels; the solid path below stays unbroken
        int solid = 0;
        for (int x = 8; x <= 242; ++x)
            solid += qAlpha(image.pixel(x, 183)) > 0;
        CHECK(solid == 235);
    }
    SUBCASE("dashes far too fine to draw finish as an outline")
    {
        // Billions of repeats: Qt's dash stroker draws those solid instead of hanging.
        const QImage image =
            thumbnail(svgText("<path d='M0 0 L100 0' stroke-dasharray='1e-9'/><path d='M0 50 L100 50'/>"));
        CHECK(qAlpha(image.pixel(125, 66)) > 0);
    }
    SUBCASE("unreadable sources")
    {
        tsupport::TempDir dir;
        StdoutCapture capture(dir.file("out.txt"));
        // Malformed text and a missing file are reported alike, by a null image and the same
        // printed line.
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
