/*
 * Checks the SVG import from text, file and clipboard to document elements. The import brings
 * lengths to millimetres at 96 px per inch, turns the drawing over so that y points up, and rests
 * its lowest point on y = 0; a drawing under 1 mm is enlarged 25.4 times. Many tests go through
 * Import, which loads a text into a fresh document and keeps the outcome, and measure elements
 * with boundsOf. svgelements and Inkscape give independent boxes for generated drawings, and the
 * rest covers numbers that are not finite, embedded images, undo, replacing and text encodings.
 */
#include "app/ClipboardActions.h"
#include "docfile/SvgImport.h"

#include "../document/docfixture.h"
#include "testrounds.h"
#include "testsupport.h"

#include "app/QuarvelWindow.h"
#include "base/numeric.h"
#include "cad2d/PathGeometry.h"
#include "elements/DocElementEx.h"
#include "undo/undo_action.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QRegularExpression>
#include <QTextCodec>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

namespace {

// Loads a text on construction and keeps what came of it. hasText starts true, so a false
// afterwards was written by the import; the fixture lives as long as the struct, so the elements
// can be read until it goes.
struct Import
{
    doctests::DocFixture f;
    QStringList images;
    bool hasText = true;
    bool ok = false;

    Import(const QString& svg, bool replace = false)
    {
        ok = loadSVGFromString(svg, f.doc.get(), replace, images, hasText);
    }
    CADDoc& doc() { return *f.doc; }
};

// The bounds of the curves themselves, not of their control points. Document y points up while
// QRectF's names assume it points down, so top() is the lowest y and bottom() the highest: an
// import resting on y = 0 has top() == 0.
QRectF boundsOf(const std::shared_ptr<DocElementEx>& e)
{
    return e->geometry()->painterPath().boundingRect();
}

// A small PNG as base64 text.
const char* kPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

} // namespace

TEST_CASE("SVG import: sizes, units and the flip")
{
    SUBCASE("a 100 x 50 px rectangle is 26.46 x 13.23 mm resting on y = 0")
    {
        Import im("<svg xmlns='http://www.w3.org/2000/svg' width='100' height='50'>"
                  "<rect x='0' y='0' width='100' height='50'/></svg>");
        REQUIRE(im.ok);
        REQUIRE(im.doc().elements().size() == 1);
        const QRectF r = boundsOf(im.doc().elements()[0]);
        CHECK(r.width() == doctest::Approx(100 * 25.4 / 96).epsilon(1e-6));
        CHECK(r.height() == doctest::Approx(50 * 25.4 / 96).epsilon(1e-6));
        // doctest's Approx adds 1 to the size it scales by epsilon, so against 0 this is a margin
        // of about 1e-9 mm and not of nothing.
        CHECK(r.top() == doctest::Approx(0).epsilon(1e-9));
        CHECK(r.bottom() == doctest::Approx(13.229).epsilon(1e-3));
        CHECK(std::string(im.doc().elements()[0]->geometry()->typeName()) == "path");
        CHECK(im.hasText == false);
    }
    SUBCASE("a drawing under 1 mm is taken as inches and still rests on y = 0")
    {
        // 3 user units = 0.79 mm at 96 dpi.
        Import im("<svg xmlns='http://www.w3.org/2000/svg'><rect x='1' y='1' width='3' height='2'/></svg>");
        REQUIRE(im.ok);
        const QRectF r = boundsOf(im.doc().elements()[0]);
        // 3 px is 0.794 mm, under the 1 mm limit, so it is scaled again by 25.4 to about 20.16 mm.
        CHECK(r.width() == doctest::Approx(3 * 25.4 / 96 * 25.4).epsilon(1e-6));
        CHECK(r.top() == doctest::Approx(0).epsilon(1e-9));
        // Just above the threshold nothing is scaled.
        Import big(
            "<svg xmlns='http://www.w3.org/2000/svg'><rect x='1' y='1' width='3.8' height='2'/></svg>");
        // 3.8 px is 1.005 mm. The height, 2 px or 0.53 mm, is still below the limit, so one side
        // above it is enough to keep the size.
        CHECK(boundsOf(big.doc().elements()[0]).width() == doctest::Approx(3.8 * 25.4 / 96).epsilon(1e-6));
    }
    SUBCASE("curves stay curves, zero-length segments go, hidden shapes are not imported")
    {
        Import im("<svg xmlns='http://www.w3.org/2000/svg'>"
                  "<path d='M0 0 C 10 20 30 20 40 0 L 40 0 L 40 40 Z'/>"
                  "<path d='M0 0 L 50 50' style='display:none'/></svg>");
        REQUIRE(im.doc().elements().size() == 1);
        auto pg = std::dynamic_pointer_cast<const PathGeometry>(im.doc().elements()[0]->geometry());
        REQUIRE(pg.get() != nullptr);
        const path* p = &pg->nodes();
        // MOVETO, the curve, the line up, the closing line and the CLOSE: the zero-length line is gone.
        CHECK(p->nodeCount() == 5);
        CHECK(p->isClosed());
    }
}

// The flip is about the curves' own lowest point, not their control points': this curve's handles
// reach 20 px further down the page than the curve does.
TEST_CASE("SVG import: a curve that forms the bottom edge rests on y = 0")
{
    // At its middle the curve reaches y = (10 + 3 * 90 + 3 * 90 + 10) / 8 = 70, while its handles
    // lie at 90. The height is therefore 60 px, or 15.875 mm; a flip about the handles would leave
    // the curve 20 px above 0.
    Import im("<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>"
              "<path d='M 10 10 C 10 90 90 90 90 10'/></svg>");
    REQUIRE(im.doc().elements().size() == 1);
    const QRectF r = boundsOf(im.doc().elements()[0]);
    const double k = 25.4 / 96.0;
    CHECK(std::fabs(r.top()) < 1e-9);
    CHECK(r.bottom() == doctest::Approx(60 * k).epsilon(1e-9));
    CHECK(r.left() == doctest::Approx(10 * k).epsilon(1e-9));
    CHECK(r.right() == doctest::Approx(90 * k).epsilon(1e-9));
}

// Drawings whose lowest and highest points are on curves (cubic, smooth, quadratic and shorthand
// quadratic segments under nested transforms): svgelements gives each drawing's exact box, and the
// import must put the bottom on y = 0 and the box where svgelements has it, within 1e-6 mm.
TEST_CASE("SVG import: curved drawings land where svgelements bounds them")
{
    auto rng = tsupport::MakeRng();
    // A number from lo to hi with six decimals, taken from rng's integers in steps of a millionth
    // of the range, both ends included.
    const auto num = [&rng](double lo, double hi) {
        char text[32];
        std::snprintf(text, sizeof text, "%.6f", lo + (hi - lo) * static_cast<double>(rng() % 1000001) / 1e6);
        return std::string(text);
    };
    const auto point = [&] { return num(0, 200) + " " + num(0, 200); };
    std::vector<std::string> drawings;
    for (int i = 0, n = tsupport::TestRounds(40, 8); i < n; ++i) {
        std::string s = "<svg xmlns='http://www.w3.org/2000/svg' width='400' height='400'>";
        // Both shapes share the rotated and skewed group, and the second is scaled unevenly inside
        // it, so the extreme points of a curve differ from those in its own coordinates.
        s += "<g transform='translate(" + num(50, 150) + "," + num(50, 150) + ") rotate(" + num(-180, 180) +
             ") skewX(" + num(-25, 25) + ")'>";
        s += "<path d='M " + point() + " C " + point() + " " + point() + " " + point() + " S " + point() +
             " " + point() + "'/>";
        s += "<g transform='scale(" + num(0.4, 1.6) + "," + num(0.4, 1.6) + ")'><path d='M " + point() +
             " Q " + point() + " " + point() + " T " + point() + " Z'/></g></g></svg>";
        drawings.push_back(s);
    }

    // The drawings go to Python as one JSON array of strings. Escaping the double quote is enough,
    // because the generated text holds no backslash or control character.
    std::string request = "[";
    for (std::size_t d = 0; d < drawings.size(); ++d) {
        request += d ? "," : "";
        request += "\"";
        for (char c : drawings[d])
            request += c == '"' ? std::string("\\\"") : std::string(1, c);
        request += "\"";
    }
    request += "]";
    // Prints one line per drawing, in order: the union of its shapes' boxes as min x, min y, max
    // x, max y in pixels. repr writes each double so that it reads back unchanged, which a
    // comparison within 1e-6 mm relies on.
    const auto judged = tsupport::RunPython(R"PY(
import io, json, sys
from svgelements import SVG, Shape
for text in json.load(sys.stdin):
    boxes = [e.bbox(transformed=True) for e in SVG.parse(io.StringIO(text), reify=True, ppi=96.0).elements()
             if isinstance(e, Shape)]
    print(repr(min(b[0] for b in boxes)), repr(min(b[1] for b in boxes)),
          repr(max(b[2] for b in boxes)), repr(max(b[3] for b in boxes)))
)PY",
                                            {}, request);
    REQUIRE_MESSAGE(judged.exitCode == 0, judged.err);
    std::istringstream lines(judged.out);
    const double k = 25.4 / 96.0;
    for (const std::string& drawing : drawings) {
        CAPTURE(drawing);
        double minX = 0, minY = 0, maxX = 0, maxY = 0;
        // A missing or short line ends the test, since later drawings would be compared with the
        // wrong boxes.
        REQUIRE(static_cast<bool>(lines >> minX >> minY >> maxX >> maxY));
        Import im(QString::fromStdString(drawing));
        REQUIRE(im.doc().elements().size() == 2);
        const QRectF r = boundsOf(im.doc().elements()[0]).united(boundsOf(im.doc().elements()[1]));
        CHECK(std::fabs(r.top()) < 1e-6);
        // y is flipped and moved, so only the height can be compared; x is only scaled, so both
        // sides are compared where they stand.
        CHECK(std::fabs(r.bottom() - (maxY - minY) * k) < 1e-6);
        CHECK(std::fabs(r.left() - minX * k) < 1e-6);
        CHECK(std::fabs(r.right() - maxX * k) < 1e-6);
    }
}

// nan, inf, -inf and 1e400 in each number the import reads, and finite numbers that overflow under
// the units and transforms: whatever is imported is finite, and the rest of the drawing still comes.
TEST_CASE("SVG import: numbers that are not finite never reach the design")
{
    // {} marks where the number goes, one place in each shape. In the last one the scale and the
    // pixel size together come to about 0.979, so the ends lie near -1.66e308 and 1.66e308: each
    // is finite, but their difference, 3.33e308, is past a double's range of about 1.8e308.
    const char* const shapes[] = {
        "<path d='M {} 10 L 20 20'/>",
        "<path d='M 10 10 C {} 90 90 90 90 10'/>",
        "<path d='M 10 10 Q 50 {} 90 10'/>",
        "<path d='M 10 10 A {} 20 0 0 1 90 10'/>",
        "<path d='M 10 10 A 20 20 {} 0 1 90 10'/>",
        "<path d='M 10 10 h {} v 5'/>",
        "<rect x='{}' y='0' width='10' height='10'/>",
        "<rect x='0' y='0' width='{}' height='10' rx='2'/>",
        "<rect x='0' y='0' width='10' height='10' rx='{}'/>",
        "<circle cx='5' cy='5' r='{}'/>",
        "<circle cx='{}' cy='5' r='3'/>",
        "<ellipse cx='5' cy='5' rx='4' ry='{}'/>",
        "<line x1='0' y1='{}' x2='10' y2='10'/>",
        "<polyline points='0,0 {},5 10,10'/>",
        "<polygon points='0,0 10,{} 10,10'/>",
        "<g transform='translate({} 5)'><rect width='5' height='5'/></g>",
        "<g transform='rotate({})'><rect width='5' height='5'/></g>",
        "<g transform='matrix(1 0 0 {} 0 0)'><rect width='5' height='5'/></g>",
        "<g transform='scale({})'><rect x='1e300' width='5' height='5'/></g>",
        "<rect x='{}in' y='0' width='10' height='10'/>",
        // Finite after the units and the transform, but the flip's top minus the lowest point is not.
        "<g transform='scale(3.7)'><line x1='{}' y1='-1.7e308' x2='0' y2='1.7e308'/></g>",
    };
    const char* const roots[] = {"width='100' height='100'", "width='{}' height='100'",
                                 "width='100mm' height='100mm' viewBox='0 0 {} 100'"};
    // Replaces the first {} and returns a text without one unchanged, so the first root passes
    // through as it is.
    const auto fill = [](std::string text, const char* number) {
        const auto at = text.find("{}");
        if (at != std::string::npos)
            text.replace(at, 2, number);
        return text;
    };
    for (const char* number :
         {"nan", "NaN", "inf", "-inf", "Infinity", "1e400", "-1e400", "1e308", "-1.7e308"}) {
        for (const char* root : roots) {
            for (const char* shape : shapes) {
                // One odd number at a time: when the root takes it, the shape gets 7, so a failure
                // points at a single place. The 3 by 3 rectangle at the end has ordinary numbers
                // in each drawing.
                const std::string svg =
                    "<svg xmlns='http://www.w3.org/2000/svg' " + fill(root, number) + ">" +
                    fill(shape, std::string(root).find("{}") == std::string::npos ? number : "7") +
                    "<rect x='1' y='1' width='3' height='3'/></svg>";
                CAPTURE(svg);
                Import im(QString::fromStdString(svg));
                CHECK(im.ok);
                CHECK(im.doc().elements().size() >= 1);
                for (const auto& e : im.doc().elements()) {
                    for (const path& p : e->geometry()->paths())
                        for (int i = 0; i < p.nodeCount(); ++i) {
                            const pathNode& n = p.node(i);
                            // Control points are checked apart from the bounds, because boundsOf
                            // measures the curve and not its handles.
                            CHECK(vx::AllFinite({n.point.x, n.point.y, n.cp1.x, n.cp1.y, n.cp2.x, n.cp2.y}));
                        }
                    const QRectF r = boundsOf(e);
                    CHECK(vx::AllFinite({r.left(), r.right(), r.top(), r.bottom()}));
                }
            }
        }
    }
}

TEST_CASE("SVG import: embedded images and text")
{
    // result is the import's return value: true for a drawing that yields only images, false when
    // it yields only text or nothing, although no row adds an element.
    struct Case
    {
        const char* name;
        QString svg;
        QStringList images;
        bool hasText;
        bool result;
    };
    const QString png = kPng;
    // Puts a character reference and a blank after ten characters, and a backslash, a line feed
    // and a carriage return after twenty. The import must drop all of these and list the same
    // base64 text as for the unbroken picture.
    const QString broken = png.left(10) + "&#10; " + png.mid(10, 10) + "\\\n\r" + png.mid(20);
    // Capitals matter for one tag and not the other: TSPAN still counts as text, IMAGE is not read
    // as a picture. Of the pictures, PNG and JPEG data are listed, GIF data and linked files are
    // not.
    const Case cases[] = {
        {"text only",
         "<svg xmlns='http://www.w3.org/2000/svg'><text x='1' y='1'>Hi</text></svg>",
         {},
         true,
         false},
        {"upper-case TSPAN", "<svg xmlns='http://www.w3.org/2000/svg'><TSPAN/></svg>", {}, true, false},
        {"a PNG only",
         "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'><image "
         "xlink:href=\"data:image/png;base64," +
             png + "\"/></svg>",
         {png},
         false,
         true},
        {"a PNG broken by &#10; and blanks",
         "<svg xmlns='http://www.w3.org/2000/svg'><image href=\"data:image/png;base64," + broken +
             "\"/></svg>",
         {png},
         false,
         true},
        {"a JPEG and a GIF",
         "<svg xmlns='http://www.w3.org/2000/svg'><image href=\"data:image/gif;base64,R0lG\"/><image "
         "href=\"data:image/jpeg;base64,/9j/\"/></svg>",
         {"/9j/"},
         false,
         true},
        {"an upper-case IMAGE tag",
         "<svg xmlns='http://www.w3.org/2000/svg'><IMAGE href=\"data:image/png;base64," + png + "\"/></svg>",
         {},
         false,
         false},
        {"a linked file",
         "<svg xmlns='http://www.w3.org/2000/svg'><image href=\"picture.png\"/></svg>",
         {},
         false,
         false},
        {"not SVG at all", "hello", {}, false, false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        Import im(c.svg);
        CHECK(im.images == c.images);
        CHECK(im.hasText == c.hasText);
        CHECK(im.ok == c.result);
        CHECK(im.doc().elements().isEmpty());
        CHECK_FALSE(im.doc().canUndo());
    }
    // The list is only appended to.
    doctests::DocFixture f;
    QStringList images{"earlier"};
    bool text = false;
    loadSVGFromString(
        "<svg xmlns='http://www.w3.org/2000/svg'><image href=\"data:image/png;base64,AAAA\"/></svg>",
        f.doc.get(), false, images, text);
    // The base64 text is listed as it came, without a check that it holds a picture.
    CHECK(images == QStringList{"earlier", "AAAA"});
}

TEST_CASE("SVG import: insert mode is one undo entry, replace mode none")
{
    const QString svg = "<svg xmlns='http://www.w3.org/2000/svg'><rect width='100' height='50'/>"
                        "<circle cx='50' cy='50' r='20'/></svg>";
    SUBCASE("insert")
    {
        doctests::DocFixture f;
        f.doc->addElement(doctests::square(0, 0));
        f.doc->clearUndo();
        QStringList images;
        bool text = false;
        REQUIRE(loadSVGFromString(svg, f.doc.get(), false, images, text));
        CHECK(f.doc->elements().size() == 3);
        REQUIRE(f.doc->canUndo());
        CHECK(f.doc->undoStack().undoList().last()->name == "Import SVG");
        // The old square stays first, so the imported elements are the ones from index 1 on.
        const auto imported = f.doc->elements().mid(1);
        CHECK(f.doc->selectedElements() == imported);
        f.doc->undo();
        CHECK(f.doc->elements().size() == 1);
        f.doc->redo();
        CHECK(f.doc->elements().size() == 3);
        // The lists hold shared pointers, so equality means that redo brings back the same
        // objects, not copies of them.
        CHECK(f.doc->elements().mid(1) == imported);
        CHECK(f.doc->selectedElements() == imported);
    }
    SUBCASE("replace")
    {
        doctests::DocFixture f;
        f.doc->addElement(doctests::square(0, 0));
        // Watching starts after the square is added, so the log holds what the replacing import
        // emits: one fileLoaded and no second one.
        tsupport::SignalRecorder r;
        r.watch(f.doc.get(), &CADDoc::fileLoaded, "fileLoaded");
        QStringList images;
        bool text = false;
        REQUIRE(loadSVGFromString(svg, f.doc.get(), true, images, text));
        // The square is gone and the two shapes remain. The checks below hold the document to the
        // state of a fresh, unnamed one: no history either way, nothing to save, nothing selected,
        // but still at least one layer.
        CHECK(f.doc->elements().size() == 2);
        CHECK_FALSE(f.doc->canUndo());
        CHECK_FALSE(f.doc->canRedo());
        CHECK_FALSE(f.doc->needsSave());
        CHECK(f.doc->fileName().isEmpty());
        CHECK(f.doc->selectedElements().isEmpty());
        CHECK(f.doc->layers().size() >= 1);
        CHECK(r.log() == QStringList{"fileLoaded"});
    }
    SUBCASE("an unreadable SVG leaves the document alone")
    {
        doctests::DocFixture f;
        f.doc->addElement(doctests::square(0, 0));
        QStringList images;
        bool text = false;
        // Replace mode is asked for, yet the square must survive, so the text has to be parsed
        // before the document is emptied.
        CHECK_FALSE(loadSVGFromString("<svg><rect", f.doc.get(), true, images, text));
        CHECK(f.doc->elements().size() == 1);
    }
}

TEST_CASE("SVG import: files and their text encodings")
{
    tsupport::TempDir dir;
    const QString svg = QString::fromUtf8("<svg xmlns='http://www.w3.org/2000/svg'><!-- \xc3\xa9t\xc3\xa9 -->"
                                          "<rect id='caf\xc3\xa9' width='10' height='10'/></svg>");

    tsupport::WriteBytes(dir.file("a.svg"), svg.toUtf8().toStdString());
    doctests::DocFixture f;
    QStringList images;
    bool text = true;
    CHECK(loadSVGFile(QString::fromStdString(dir.file("a.svg")), f.doc.get(), false, images, text));
    CHECK(f.doc->elements().size() == 1);
    CHECK_FALSE(text);
    CHECK_FALSE(
        loadSVGFile(QString::fromStdString(dir.file("missing.svg")), f.doc.get(), false, images, text));
}

// Inkscape measures the drawings; each imported element must have its shape's box in millimetres,
// flipped (y up). The shapes carry no stroke, so the visual box is the geometric one.
TEST_CASE("SVG import: element bounds against Inkscape" * doctest::test_suite("slow"))
{
    // The ids s0, s1 and so on name the shapes in drawing order. The test finds them by that
    // pattern and pairs box i with element i, so a new drawing must follow it.
    const std::vector<std::string> bodies = {
        "<svg xmlns='http://www.w3.org/2000/svg' width='200mm' height='100mm' viewBox='0 0 200 100'>"
        "<rect id='s0' x='10' y='10' width='50' height='20' rx='5'/>"
        "<circle id='s1' cx='120' cy='50' r='30'/></svg>",
        "<svg xmlns='http://www.w3.org/2000/svg' width='400' height='300'>"
        "<g transform='translate(50,20) rotate(30)'><rect id='s0' width='100' height='40'/>"
        "<g transform='scale(1.5,0.5)'><ellipse id='s1' cx='40' cy='60' rx='30' ry='10'/></g></g></svg>",
        "<svg xmlns='http://www.w3.org/2000/svg' width='300' height='300'>"
        "<path id='s0' d='M10 80 A 45 45 0 0 0 125 125 L 125 80 Z'/>"
        "<path id='s1' d='M150 150 a 40 20 30 1 1 60 40 q 20 -60 50 0 t 30 10'/></svg>",
        "<svg xmlns='http://www.w3.org/2000/svg' width='120mm' height='80mm' viewBox='0 0 480 320'>"
        "<g transform='matrix(0.8 0.2 -0.1 0.9 30 10)'><path id='s0' d='M0 0 C 50 100 150 -50 200 50 S 300 0 "
        "320 120'/>"
        "<polygon id='s1' points='10,300 60,220 110,300'/></g></svg>",
        "<svg xmlns='http://www.w3.org/2000/svg' width='500' height='500'>"
        "<rect id='s0' x='20' y='30' width='200' height='4' rx='3'/>"
        "<polyline id='s1' points='300,300 350,400 420,320'/><line id='s2' x1='10' y1='490' x2='480' "
        "y2='450'/></svg>",
    };
    // The first five drawings, then generated ones with nested transforms and arcs: a draw that
    // once went past the plain bound (a circle skewed and scaled by two), then fifteen new ones.
    std::vector<std::string> drawings = bodies;
    drawings.push_back("<svg xmlns='http://www.w3.org/2000/svg' width='600' height='600'>"
                       "<g transform='translate(34.457,65.108) rotate(-17.4276)'>"
                       "<rect id='s0' x='6.538' y='60.978' width='15.1726' height='8.3592' rx='1.44844'/>"
                       "<g transform='scale(1.959251) skewX(-19.974)'>"
                       "<path id='s1' d='M94.11 46.464 A 28.40975 73.64525 86.9652 0 0 241.332 298.143'/>"
                       "<circle id='s2' cx='290.085' cy='45.099' r='34.53824'/></g></g></svg>");
    auto rng = tsupport::MakeRng();
    const auto num = [&rng](double lo, double hi) {
        return std::to_string(lo + (hi - lo) * static_cast<double>(rng() % 100000) / 100000.0);
    };
    for (int i = 0, n = tsupport::TestRounds(15, 2); i < n; ++i) {
        std::string s = "<svg xmlns='http://www.w3.org/2000/svg' width='600' height='600'>";
        s +=
            "<g transform='translate(" + num(0, 100) + "," + num(0, 100) + ") rotate(" + num(-90, 90) + ")'>";
        s += "<rect id='s0' x='" + num(0, 200) + "' y='" + num(0, 200) + "' width='" + num(5, 100) +
             "' height='" + num(5, 100) + "' rx='" + num(0, 4) + "'/>";
        s += "<g transform='scale(" + num(0.3, 2) + ") skewX(" + num(-20, 20) + ")'>";
        s += "<path id='s1' d='M" + num(0, 200) + " " + num(0, 200) + " A " + num(5, 80) + " " + num(5, 80) +
             " " + num(0, 90) + " " + std::to_string(rng() % 2) + " " + std::to_string(rng() % 2) + " " +
             num(0, 300) + " " + num(0, 300) + "'/>";
        s += "<circle id='s2' cx='" + num(0, 300) + "' cy='" + num(0, 300) + "' r='" + num(2, 50) +
             "'/></g></g></svg>";
        drawings.push_back(s);
    }

    tsupport::TempDir dir;
    for (std::size_t d = 0; d < drawings.size(); ++d) {
        CAPTURE(drawings[d]);
        const std::string file = dir.file("d" + std::to_string(d) + ".svg");
        tsupport::WriteBytes(file, drawings[d]);
        const auto query = tsupport::RunProgram("/usr/bin/inkscape", {"--query-all", file});
        REQUIRE_MESSAGE(query.exitCode == 0, query.err);
        // id,x,y,width,height in px (96 per inch) for every object; keep the shapes.
        std::vector<QRectF> boxes;
        for (const QString& line : QString::fromStdString(query.out).split('\n')) {
            const QStringList f = line.split(',');
            // Only ids made of s and digits are kept, which leaves out the root and the groups, so
            // the count must equal the number of imported elements.
            if (f.size() == 5 && QRegularExpression("^s\\d+$").match(f[0]).hasMatch())
                boxes.push_back(QRectF(f[1].toDouble(), f[2].toDouble(), f[3].toDouble(), f[4].toDouble()));
        }
        Import im(QString::fromStdString(drawings[d]));
        REQUIRE(im.ok);
        const auto elements = im.doc().elements();
        REQUIRE(static_cast<std::size_t>(elements.size()) == boxes.size());
        const double k = 25.4 / 96.0;
        // The flip's top is the drawing's own: take it from the first element, then every element
        // must agree with it.
        const double top = boundsOf(elements[0]).bottom() + boxes[0].top() * k;
        for (int i = 0; i < elements.size(); ++i) {
            CAPTURE(i);
            const QRectF ours = boundsOf(elements[i]);
            const QRectF ink = boxes[static_cast<std::size_t>(i)];
            // Elliptical arcs, circles among them, are kept as cubics of at most a quarter turn,
            // which stray from the arc by up to 2.7e-4 of its radius: for the generated arc and
            // circle (the second and third shapes, scaled up to twice) the allowance grows with
            // the shape's size.
            const double tol = d >= bodies.size() && i >= 1
                                   ? std::max(0.01, 3e-4 * std::max(ours.width(), ours.height()))
                                   : 0.01;
            CHECK(std::fabs(ours.left() - ink.left() * k) < tol);
            CHECK(std::fabs(ours.width() - ink.width() * k) < tol);
            CHECK(std::fabs(ours.height() - ink.height() * k) < tol);
            CHECK(std::fabs(ours.bottom() - (top - ink.top() * k)) < tol);
        }
    }
}

TEST_CASE("SVG import: pasted through the main window")
{
    // Declared before the window, so the document is destroyed after the window that refers to it.
    doctests::DocFixture f;
    QuarvelWindow window;
    window.setDocument(f.doc.get());
    f.doc->addElement(doctests::square(0, 0));
    f.doc->clearUndo();
    auto* data = new QMimeData;
    data->setText("<svg xmlns='http://www.w3.org/2000/svg'><rect width='40' height='40'/>"
                  "<path d='M 0 0 L 30 10 L 5 30'/></svg>");
    // The clipboard takes ownership of data, so the test does not delete it.
    QGuiApplication::clipboard()->setMimeData(data);
    // Called directly and before paste(), so the result does not depend on when the clipboard's
    // own signal is delivered.
    window.clipboardActions().clipboardChanged();
    window.clipboardActions().paste();
    CHECK(f.doc->elements().size() == 3);
    REQUIRE(f.doc->canUndo());
    CHECK(f.doc->undoStack().undoList().last()->name == "Import SVG");
    f.doc->undo();
    CHECK(f.doc->elements().size() == 1);
    // The clipboard is shared by the whole process, so the SVG text must not stay there for other
    // tests.
    QGuiApplication::clipboard()->clear();
}

TEST_CASE("SVG import: text decoding")
{
    // The accented e takes two bytes in UTF-8 and the euro sign three, and Latin-1 has no euro
    // sign, so a wrong choice of decoder shows.
    const QString text = QString::fromUtf8("<svg><!-- caf\xc3\xa9 \xe2\x82\xac --></svg>");
    // The codecs would write a byte-order mark of their own; the cases add theirs.
    const auto encode = [&text](const char* name) {
        QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
        return QTextCodec::codecForName(name)->fromUnicode(text.constData(), text.size(), &state);
    };
    struct Case
    {
        const char* name;
        QByteArray bytes;
        QString expected;
    };
    // The UTF-32LE mark begins with the two bytes of the UTF-16LE one, so the longer must be
    // looked for first; its zero bytes also need an explicit length here. In the last row \xe9
    // followed by < is not valid UTF-8, so the bytes are read as Latin-1, and the text ends at the
    // zero byte.
    const Case cases[] = {
        {"UTF-8 without a mark", text.toUtf8(), text},
        {"UTF-8 with a mark", QByteArray("\xef\xbb\xbf") + text.toUtf8(), text},
        {"UTF-16LE", QByteArray("\xff\xfe", 2) + encode("UTF-16LE"), text},
        {"UTF-16BE", QByteArray("\xfe\xff", 2) + encode("UTF-16BE"), text},
        {"UTF-32LE", QByteArray("\xff\xfe\x00\x00", 4) + encode("UTF-32LE"), text},
        {"Latin-1 bytes", QByteArray("<svg>caf\xe9</svg>\0tail", 19),
         QString::fromLatin1("<svg>caf\xe9</svg>")},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.name));
        CHECK(decodeSvgText(c.bytes) == c.expected);
    }
}
