/*
 * Checks DocWriters' SVG output as text and through outside programs. The expected text is put
 * together from a fixed header and the elements' own fragments, placed by a transform worked out
 * here from the page's left and top, and compared in full or by its beginning; saved files are
 * then read by xmllint, rsvg-convert and, in the slow test, Inkscape. Document y points up and SVG
 * y down, so the expected positions depend on which document y is the page's top.
 */
#include "docfile/DocWriters.h"

#include "../document/docfixture.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <QFileInfo>
#include <QTransform>

#include <array>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Pixels per millimetre at 96 per inch, about 3.7795, so 10 mm is 37.795 px.
const double kPx = 96.0 / 25.4;

const QString kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
    "<svg  version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\" width=\"%1px\" height=\"%2px\">\n";

// The fragment of an element as it must appear for a page whose top is at document y = top and
// whose left edge is at document x = left.
QString fragment(const std::shared_ptr<DocElementEx>& e, double left, double top)
{
    // Maps x to kPx * (x - left) and y to kPx * (top - y), the minus turning the axis over: with
    // left 0 and top 30 the point (10, 30) lands at (37.795, 0), on the page's upper edge.
    return e->geometry()->toSvg(QTransform(kPx, 0, 0, -kPx, -kPx * left, kPx * top)) + "\n\n";
}

// Inkscape's boxes (x, y, width, height in px) of the drawing's shapes, the root left out.
std::vector<std::array<double, 4>> inkscapeBoxes(const std::string& path)
{
    const tsupport::ProcessResult query = tsupport::RunProgram("inkscape", {"--query-all", path});
    REQUIRE_MESSAGE(query.exitCode == 0, query.err);
    std::vector<std::array<double, 4>> boxes;
    std::istringstream lines(query.out);
    bool root = true;
    for (std::string line; std::getline(lines, line);) {
        // The fields come separated by commas, which >> would not read past.
        std::replace(line.begin(), line.end(), ',', ' ');
        std::istringstream fields(line);
        std::string id;
        std::array<double, 4> b{};
        // Lines without an id and four numbers are skipped before root is cleared, so a message
        // ahead of the list is not taken for the root.
        if (!(fields >> id >> b[0] >> b[1] >> b[2] >> b[3]))
            continue;
        if (!root)
            boxes.push_back(b);
        root = false;
    }
    return boxes;
}

} // namespace

TEST_CASE("SVG text: header, page, mapping, modes and separators")
{
    doctests::DocFixture f;
    CADDoc& doc = *f.doc;
    // Starts at -1, so a count of 0 must have been written by the call.
    int count = -1;

    SUBCASE("no elements: a page of 0 by 0 and no file")
    {
        CHECK(DocWriters::toSvg(&doc, 0, count) == kHead.arg("0", "0") + "</svg>\n");
        CHECK(count == 0);
        tsupport::TempDir dir;
        const QString path = QString::fromStdString(dir.file("empty.svg"));
        CHECK_FALSE(DocWriters::saveSvgFile(&doc, path, 0, count));
        CHECK_FALSE(QFileInfo::exists(path));
    }
    SUBCASE("a 10 mm square at (10, 20): 20 by 30 mm, its top edge at the top of the page")
    {
        auto square = doctests::square(10, 20);
        doc.addElement(square);
        // The page starts at the origin, not at the square: 10 + 10 by 20 + 10 mm, which times kPx
        // is 75.5906 by 113.386 to six digits.
        CHECK(DocWriters::toSvg(&doc, 0, count) ==
              kHead.arg("75.5906", "113.386") + fragment(square, 0, 30) + "</svg>\n");
        CHECK(count == 1);
    }
    SUBCASE("modes: visible layers, selection; any other mode writes all; the page always spans all")
    {
        auto a = doctests::square(0, 0);
        auto b = doctests::square(50, 10);
        doc.addElement(a);
        doc.addElement(b);
        // The record is changed locally and then given back through setLayer; b must stay visible,
        // as mode 1 shows below.
        Layer hidden = a->layerRecord();
        hidden.visible = false;
        a->setLayer(hidden);
        doc.setSelectedElements({b});
        // a spans 0 to 10 both ways and b reaches 60 by 20 mm, so the page keeps that size even in
        // modes that leave a out.
        const QString page = kHead.arg(QString::number(60 * kPx, 'g', 6), QString::number(20 * kPx, 'g', 6));
        struct Case
        {
            int mode;
            QString body;
            int count;
        };
        const Case cases[] = {
            {0, fragment(a, 0, 20) + fragment(b, 0, 20), 2},
            {1, fragment(b, 0, 20), 1},
            {2, fragment(b, 0, 20), 1},
            {7, fragment(a, 0, 20) + fragment(b, 0, 20), 2},
            {-1, fragment(a, 0, 20) + fragment(b, 0, 20), 2},
        };
        for (const Case& c : cases) {
            CAPTURE(c.mode);
            CHECK(DocWriters::toSvg(&doc, c.mode, count) == page + c.body + "</svg>\n");
            CHECK(count == c.count);
        }
        // With b hidden too, mode 1 has nothing to write, yet the page keeps its size.
        b->setLayer(hidden);
        CHECK(DocWriters::toSvg(&doc, 1, count) == page + "</svg>\n");
        CHECK(count == 0);
        doc.clearSelection();
        CHECK(DocWriters::toSvg(&doc, 2, count) == page + "</svg>\n");
        CHECK(count == 0);
    }
    SUBCASE("left of and below the origin: the page grows to hold the drawing")
    {
        auto square = doctests::square(-30, -10);
        doc.addElement(square);
        // The square covers x -30 to -20 and y -10 to 0, so the page is 10 mm a side with left -30
        // and top 0; the strip from x = -20 to the origin is not added.
        const QString side = QString::number(10 * kPx, 'g', 6);
        CHECK(DocWriters::toSvg(&doc, 0, count) ==
              kHead.arg(side, side) + fragment(square, -30, 0) + "</svg>\n");
        // Across the origin: from -30 to 40 wide, -10 to 25 high.
        auto other = doctests::square(30, 15);
        doc.addElement(other);
        CHECK(
            DocWriters::toSvg(&doc, 0, count)
                .startsWith(kHead.arg(QString::number(70 * kPx, 'g', 6), QString::number(35 * kPx, 'g', 6)) +
                            fragment(square, -30, 25)));
    }
}

TEST_CASE("SVG file: valid XML, rendered at the page size, a write that fails is reported")
{
    doctests::DocFixture f;
    f.doc->addElement(doctests::square(10, 20));
    f.doc->addElement(doctests::square(0, 0, 5));
    tsupport::TempDir dir;
    const std::string path = dir.file("out.svg");
    // Old content is put in place first, so the save must replace it, not append.
    tsupport::WriteBytes(path, "old");
    int count = 0;
    REQUIRE(DocWriters::saveSvgFile(f.doc.get(), QString::fromStdString(path), 0, count));
    CHECK(count == 2);
    CHECK(tsupport::ReadBytes(path) == DocWriters::toSvg(f.doc.get(), 0, count).toStdString());

    const auto lint = tsupport::RunProgram("xmllint", {"--noout", path});
    CHECK_MESSAGE(lint.exitCode == 0, lint.err);
    const std::string png = dir.file("out.png");
    const auto render = tsupport::RunProgram("rsvg-convert", {"-o", png, path});
    REQUIRE_MESSAGE(render.exitCode == 0, render.err);
    const auto size =
        tsupport::RunPython("from PIL import Image; import sys; print(*Image.open(sys.argv[1]).size)", {png});
    REQUIRE(size.exitCode == 0);
    int w = 0, h = 0;
    std::istringstream(size.out) >> w >> h;
    // An image has whole pixels, so the size can only match to within one.
    CHECK(std::abs(w - 75.5906) < 1.0);
    CHECK(std::abs(h - 113.386) < 1.0);

    const QString missing = QString::fromStdString(dir.file("no-such-folder/out.svg"));
    CHECK_FALSE(DocWriters::saveSvgFile(f.doc.get(), missing, 0, count));
    CHECK(count == 2);
    CHECK_FALSE(QFileInfo::exists(missing));
}

TEST_CASE("SVG file: Inkscape places the shapes on the page" * doctest::test_suite("slow"))
{
    tsupport::TempDir dir;
    // Inkscape's boxes include half the stroke.
    const double tolerance = 1.5;

    SUBCASE("a 10 mm square at (10, 20)")
    {
        doctests::DocFixture f;
        f.doc->addElement(doctests::square(10, 20));
        const std::string path = dir.file("square.svg");
        int count = 0;
        REQUIRE(DocWriters::saveSvgFile(f.doc.get(), QString::fromStdString(path), 0, count));
        const auto boxes = inkscapeBoxes(path);
        REQUIRE(boxes.size() == 1);
        CHECK(std::abs(boxes[0][0] - 10 * kPx) < tolerance);
        CHECK(std::abs(boxes[0][1]) < tolerance);
        // Half a stroke on each side widens the box by a whole one, hence twice the tolerance.
        CHECK(std::abs(boxes[0][2] - 10 * kPx) < 2 * tolerance);
        CHECK(std::abs(boxes[0][3] - 10 * kPx) < 2 * tolerance);
        // The square's right and bottom edges are the page's.
        CHECK(std::abs(boxes[0][0] + boxes[0][2] - 75.5906) < tolerance);
        CHECK(std::abs(boxes[0][1] + boxes[0][3] - 10 * kPx) < tolerance);
    }
    SUBCASE("a square at (-30, -10) lies wholly on the page")
    {
        doctests::DocFixture f;
        f.doc->addElement(doctests::square(-30, -10));
        const std::string path = dir.file("negative.svg");
        int count = 0;
        REQUIRE(DocWriters::saveSvgFile(f.doc.get(), QString::fromStdString(path), 0, count));
        const auto boxes = inkscapeBoxes(path);
        REQUIRE(boxes.size() == 1);
        const double page = 10 * kPx;
        CHECK(boxes[0][0] > -tolerance);
        CHECK(boxes[0][1] > -tolerance);
        CHECK(boxes[0][0] + boxes[0][2] < page + tolerance);
        CHECK(boxes[0][1] + boxes[0][3] < page + tolerance);
        // The four checks above would also pass for a shape shrunk to a point; this one asks for
        // its full width.
        CHECK(boxes[0][2] > page - 2 * tolerance);
    }
}
