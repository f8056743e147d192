/*
 * Feeds small SVG texts to the parser and checks what comes back, down to single points, colours
 * and refusal messages. Many cases go through one helper that wraps a fragment in a root element
 * and stops the case if parsing fails; those about refusals, limits and warnings call the parser
 * directly to see the whole result. Outlines are a start point followed by three points per cubic,
 * and the index arithmetic below rests on that layout. Limits are tried on both sides of their
 * exact value, so an off-by-one in what they count shows up here.
 */
#include "svg/SvgImage.h"

#include "testsupport.h"
#include "usebomb.h"

#include <doctest/doctest.h>

#include <QTransform>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

using namespace svg;

namespace {

// REQUIRE ends the running case when the text is refused, so the dereference after it has an image
// to read. The root attributes replace the default size instead of adding to it: passing an empty
// string gives a root without width or height. The root declares only the default namespace, so
// the xlink prefix in a body further down stands undeclared and must still be understood.
Image parse(const std::string& body, const std::string& rootAttributes = "width='100' height='100'",
            Units units = Units::Px)
{
    const std::string text =
        "<svg xmlns='http://www.w3.org/2000/svg' " + rootAttributes + ">" + body + "</svg>";
    ParseResult result = parseSvgText(QByteArray::fromStdString(text), units);
    REQUIRE_MESSAGE(result.image.has_value(), result.error.toStdString());
    return *result.image;
}

// The end points of the segments of a path, as "x,y x,y ...", rounded to 3 decimals.
std::string ends(const Path& path)
{
    std::ostringstream out;
    // Index 0 is the start and 3, 6, 9 ... are the ends of the cubics; the indices between them
    // are control points and are left out.
    for (std::size_t i = 0; i < path.points.size(); i += 3) {
        // Adding 0.0 turns a negative zero into a plain one. An end at -0.0001 rounds to -0, which
        // would otherwise print as "-0" and spoil the comparison of strings.
        out << (i ? " " : "") << std::round(path.points[i].x() * 1000) / 1000 + 0.0 << ","
            << std::round(path.points[i].y() * 1000) / 1000 + 0.0;
    }
    return out.str() + (path.closed ? " Z" : "");
}

// Subpaths of one shape and separate shapes are joined by the same " | ", so the result tells the
// order of the paths but not which shape owns them.
std::string allEnds(const Image& image)
{
    std::string out;
    for (const Shape& shape : image.shapes)
        for (const Path& path : shape.paths)
            out += (out.empty() ? "" : " | ") + ends(path);
    return out;
}

} // namespace

TEST_CASE("path data commands become cubic runs ending where the commands end")
{
    struct Case
    {
        const char* d;
        const char* expected;
    };
    // Pairs after a moveto's first are linetos, relative ones after a small m: 10 + 5 gives 15.
    // Closing adds the line back to the start as a run of its own, and the current point is then
    // that start, so the L after Z begins at 0,0 and the relative m after z lands on 1,1. In the
    // compact arc "1150" reads as flags 1 and 1, then x 50.
    const Case cases[] = {
        {"M 10 10 20 20 30 30", "10,10 20,20 30,30"},
        {"m 10 10 5 5", "10,10 15,15"},
        {"M0 0 h 5 v 5 H 0", "0,0 5,0 5,5 0,5"},
        {"M0 0 L10 0 10 10 Z L 5 5", "0,0 10,0 10,10 0,0 Z | 0,0 5,5"},
        {"M0 0 M5 5 L6 6", "5,5 6,6"},                // a lone moveto draws nothing
        {"L 3 4", "0,0 3,4"},                         // no moveto: starts at the origin
        {"M0 0 a 10 10 0 1150 50", "0,0 50,0 50,50"}, // compact flags; two quarter arcs
        {"M0 0 L 10 0 L 10 10 z m 1 1 l 1 0", "0,0 10,0 10,10 0,0 Z | 1,1 2,1"},
        {"M0 0 L 10 0 X L 5 5", "0,0 10,0"}, // reading stops at an unknown letter
        {"M 0 0 L 10 10 L 20", "0,0 10,10"}, // a missing number ends the data
        {"M0 0 Q 10 10 20 0 T 40 0", "0,0 20,0 40,0"},
        {"M0 0 A 0 5 0 0 1 10 0", "0,0 10,0"},     // zero radius: a straight line
        {"M0 0 A 5 5 0 0 1 0 0 L 1 1", "0,0 1,1"}, // an arc to its start draws nothing
    };
    for (const Case& c : cases) {
        CAPTURE(c.d);
        const Image image = parse(std::string("<path d='") + c.d + "'/>");
        CHECK(allEnds(image) == c.expected);
    }
}

TEST_CASE("control points of smooth and quadratic curves")
{
    const Image image = parse("<path d='M0 0 C 1 1 2 2 3 3 S 5 5 6 6'/><path d='M0 0 L 3 3 S 5 5 6 6'/>"
                              "<path d='M0 0 Q 3 6 6 0'/>");
    REQUIRE(image.shapes.size() == 3);
    // Point 3 joins the two cubics, so index 4 is the first control point of the second. It
    // mirrors (2, 2) about (3, 3): 2 * 3 - 2 = 4.
    const auto& smooth = image.shapes[0].paths[0].points;
    CHECK(smooth[4] == QPointF(4, 4)); // reflected second control point of the cubic before
    const auto& afterLine = image.shapes[1].paths[0].points;
    CHECK(afterLine[4] == QPointF(3, 3)); // after a line the current point stands in
    // A quadratic is raised to a cubic by going two thirds of the way from each end to its control
    // point (3, 6): from (0, 0) that is (2, 4), from (6, 0) it is (4, 4).
    const auto& quad = image.shapes[2].paths[0].points;
    CHECK(quad[1] == QPointF(2, 4));
    CHECK(quad[2] == QPointF(4, 4));
    // The bounds are the curve's own: the quadratic peaks at 3, half its control point's height,
    // below the cubic's control points at 4.
    CHECK(image.shapes[2].bounds.maxY == doctest::Approx(3).epsilon(1e-12));
    CHECK(image.shapes[2].paths[0].bounds.minY == 0);
}

TEST_CASE("arcs stay on their ellipse: radii too small to reach, and under a skew")
{
    const Image image = parse("<path d='M 0 0 A 1 1 0 0 1 20 0'/>"
                              "<circle cx='20' cy='20' r='12' transform='scale(1.5 0.8) skewX(20)'/>");
    REQUIRE(image.shapes.size() == 2);
    // The radius grows to 10: a half circle through (10, -10), sweeping clockwise with y down.
    const auto& half = image.shapes[0].paths[0].points;
    // One start point and two cubics of three points each: a half circle is split into two
    // quarters.
    CHECK(half.size() == 7);
    for (std::size_t i = 0; i < half.size(); i += 3)
        CHECK(std::hypot(half[i].x() - 10, half[i].y()) == doctest::Approx(10).epsilon(1e-9));
    CHECK(image.shapes[0].bounds.minY < -9.9);

    // Mapped back through the skew, every point of the curve lies on the circle, within the error
    // of four cubics (3e-4 of the radius); the skewed outline reaches past its quadrant points.
    const QTransform back =
        QTransform(1, 0, std::tan(20 * 3.14159265358979 / 180), 1, 0, 0) * QTransform::fromScale(1.5, 0.8);
    // A Qt product applies its left factor first, so the skew acts before the scale, just as the
    // attribute's list is applied right to left. Swapping the factors would map the curve back to
    // something other than the circle.
    const auto& q = image.shapes[1].paths[0].points;
    const QTransform inverse = back.inverted();
    double minX = 1e9;
    // For each cubic i - 1 is its start, i and i + 1 are its control points and i + 2 its end. The
    // bound on i + 2 keeps the last access inside the vector.
    for (std::size_t i = 1; i + 2 < q.size(); i += 3)
        for (int k = 0; k <= 32; ++k) {
            const double t = k / 32.0, u = 1 - t;
            const QPointF b =
                u * u * u * q[i - 1] + 3 * u * u * t * q[i] + 3 * u * t * t * q[i + 1] + t * t * t * q[i + 2];
            const QPointF p = inverse.map(b);
            CHECK(std::hypot(p.x() - 20, p.y() - 20) == doctest::Approx(12).epsilon(3e-4));
            minX = std::min(minX, b.x());
        }
    // The circle's leftmost point (8, 20) lands at 1.5 * (8 + 20 * tan 20°) = 22.9, but the skewed
    // outline truly reaches 1.5 * (20 + 20 * tan 20° - 12 / cos 20°), about 21.76. An outline that
    // merely joined the mapped quadrant points would fail here.
    CHECK(minX < 21.8); // the quadrant points alone reach only 22.9
}

TEST_CASE("basic shapes, transforms, viewBox and units")
{
    SUBCASE("a rectangle over a 100 x 50 page is 26.46 x 13.23 mm")
    {
        const Image image = parse("<rect width='100' height='50'/>", "width='100' height='50'", Units::Mm);
        // With 96 px to the inch, 100 px are 100 * 25.4 / 96 = 26.4583 mm. The page size and the
        // shape's bounds must be converted alike.
        CHECK(image.width == doctest::Approx(26.4583).epsilon(1e-4));
        CHECK(image.height == doctest::Approx(13.2292).epsilon(1e-4));
        REQUIRE(image.shapes.size() == 1);
        CHECK(image.shapes[0].paths[0].closed);
        CHECK(image.shapes[0].bounds.maxX == doctest::Approx(26.4583).epsilon(1e-4));
    }
    SUBCASE("units of the page size and of lengths")
    {
        const Image image = parse("<line x1='0' y1='0' x2='1in' y2='10mm'/>", "width='2in' height='25.4mm'");
        // In px 2in is 2 * 96 = 192 and 25.4mm is one inch, 96. The line's 10mm is 10 * 96 / 25.4
        // = 37.795.
        CHECK(image.width == doctest::Approx(192));
        CHECK(image.height == doctest::Approx(96));
        CHECK(image.shapes[0].bounds.maxX == doctest::Approx(96));
        CHECK(image.shapes[0].bounds.maxY == doctest::Approx(37.795).epsilon(1e-4));
    }
    SUBCASE("viewBox centred with its aspect kept, transforms applied right to left")
    {
        const Image image = parse("<g transform='translate(10 0)'><rect x='0' y='0' width='5' height='5' "
                                  "transform='scale(2) rotate(90 0 0)'/></g>",
                                  "width='200' height='100' viewBox='0 0 100 100'");
        // Page scale 1 (meet), centred: x offset 50. The rectangle is rotated first, then doubled.
        const Box b = image.shapes[0].bounds;
        // The quarter turn takes the square to x -5..0 and y 0..5, doubling gives -10..0 and
        // 0..10, the group moves x to 0..10 and the centring offset (200 - 100) / 2 moves it to
        // 50..60.
        CHECK(b.minX == doctest::Approx(50 + 10 - 10));
        CHECK(b.maxX == doctest::Approx(50 + 10));
        CHECK(b.minY == doctest::Approx(0));
        CHECK(b.maxY == doctest::Approx(10));
    }
    SUBCASE("rounded rectangle radii take each other and are clamped")
    {
        const Image image = parse("<rect width='10' height='4' rx='3'/>");
        const auto& p = image.shapes[0].paths[0].points;
        CHECK(p[0] == QPointF(3, 0)); // rx 3, ry takes 3 and is clamped to 2
        CHECK(image.shapes[0].paths[0].closed);
        // The clamped radius of 2 uses up the whole height of 4, so the vertical sides have no
        // length and add no run: 10,2 is followed at once by 7,4.
        CHECK(ends(image.shapes[0].paths[0]) == "3,0 7,0 10,2 7,4 3,4 0,2 3,0 Z");
    }
    SUBCASE("no size: the viewBox gives it, with no viewBox the drawing's extent does")
    {
        CHECK(parse("<rect width='1' height='1'/>", "viewBox='0 0 30 20'").width == doctest::Approx(30));
        const Image bare = parse("<rect x='5' width='10' height='7'/>", "");
        // The extent is measured from the origin, not from the shape's left edge: 5 + 10 = 15.
        CHECK(bare.width == doctest::Approx(15));
        CHECK(bare.height == doctest::Approx(7));
    }
    SUBCASE("degenerate shapes draw nothing")
    {
        // An ellipse with only rx counts as degenerate: the missing ry is not taken from rx,
        // unlike the radii of the rounded rectangle above.
        const Image image = parse("<rect width='0' height='5'/><circle r='-1'/><ellipse rx='5'/>"
                                  "<polyline points='1 1'/><polygon points=''/>");
        CHECK(image.shapes.empty());
    }
}

TEST_CASE("styles: inheritance, the style attribute and hidden elements")
{
    // The group sets values that can be inherited, and each path overrides or hides a different
    // part of them. The ids let the checks below tell which paths survived.
    const Image image = parse(
        "<g stroke='red' stroke-width='2' opacity='0.5' color='#00f'>"
        "  <path id='a' d='M0 0 L1 1' style='stroke-width: 3 ; fill:none' stroke-width='7' opacity='0.5'/>"
        "  <path id='b' d='M0 0 L1 1' stroke='currentColor' stroke-dasharray='1 2 3' "
        "        stroke-linejoin='round' stroke-linecap='square' transform='scale(2)'/>"
        "  <path id='c' d='M0 0 L1 1' visibility='hidden'/>"
        "  <g style='display:none'><path id='d' d='M0 0 L1 1'/></g>"
        "  <g visibility='hidden'><path id='e' d='M0 0 L1 1' visibility='visible'/></g>"
        "  <text x='0' y='0'>not drawn</text><defs><path id='f' d='M0 0 L1 1'/></defs>"
        "  <path id='g' d='M0 0 L1 1' fill='url(#grad)' stroke-dasharray='1 -2'/>"
        "</g>");
    // Of the seven paths a, b, e and g remain. A child may undo an inherited visibility, which
    // brings back e, while display:none takes out everything beneath it, d included; c is hidden
    // itself and f stands in defs.
    REQUIRE(image.shapes.size() == 4);
    const Shape& a = image.shapes[0];
    CHECK(a.id == "a");
    CHECK(a.strokeWidth == 3); // the style attribute beats the presentation attribute
    CHECK(a.fill.type == PaintType::None);
    CHECK(a.stroke.argb == 0xffff0000u);
    // Opacity is multiplied down the tree rather than replaced: 0.5 of the group times 0.5 of the
    // path.
    CHECK(a.opacity == doctest::Approx(0.25));
    const Shape& b = image.shapes[1];
    CHECK(b.fill.type == PaintType::Color); // the default fill is black
    CHECK(b.fill.argb == 0xff000000u);
    // currentColor takes the color property inherited from the group, #00f, and not the group's
    // red stroke.
    CHECK(b.stroke.argb == 0xff0000ffu);
    CHECK(b.strokeWidth == 4);                                // scaled by the transform
    // The three lengths are first repeated to make an even list, 1 2 3 1 2 3, and the transform's
    // factor of 2 then doubles each.
    CHECK(b.dashes == std::vector<double>{2, 4, 6, 2, 4, 6}); // odd lists repeat, scaled too
    CHECK(b.join == LineJoin::Round);
    CHECK(b.cap == LineCap::Square);
    CHECK(image.shapes[2].id == "e");
    const Shape& g = image.shapes[3];
    CHECK(g.fill.type == PaintType::Gradient);
    // The id is kept without its "#". No element of the drawing has that id, so the paint type and
    // the reference come from the written value alone.
    CHECK(g.fill.reference == "grad");
    CHECK(g.dashes.empty()); // a negative dash voids the list
}

TEST_CASE("untrusted input is refused with a message, never expanded or crashed on")
{
    struct Case
    {
        std::string text;
        const char* why;
    };
    std::string deep;
    for (int i = 0; i < 90; ++i)
        deep += "<g>";
    deep += "<path d='M0 0 L1 1'/>";
    for (int i = 0; i < 90; ++i)
        deep += "</g>";
    const Case bad[] = {
        {"", "empty"},
        {"<svg", "truncated"},
        {"<html/>", "not svg"},
        {"<svg xmlns='http://www.w3.org/2000/svg'>" + deep + "</svg>", "deeper than allowed"},
    };
    // The same limits serve all four texts, but only the last is nested deeply enough to meet this
    // one.
    ParseLimits limits;
    limits.maxDepth = 90; // the path stands at depth 91
    for (const Case& c : bad) {
        CAPTURE(c.why);
        const ParseResult result = parseSvgText(QByteArray::fromStdString(c.text), Units::Px, 96.0, limits);
        CHECK_FALSE(result.image.has_value());
        CHECK_FALSE(result.error.isEmpty());
    }
    // One more level admits the very text refused above, which shows that depth alone was the
    // reason. The root is not counted: 90 groups, then the path as the 91st.
    limits.maxDepth = 91;
    CHECK(
        parseSvgText(QByteArray::fromStdString(bad[3].text), Units::Px, 96.0, limits).image->shapes.size() ==
        1);

    SUBCASE("entities of a DTD are not expanded")
    {
        const std::string text =
            "<!DOCTYPE svg [<!ENTITY a 'M0 0 L5 5'><!ENTITY b SYSTEM 'file:///etc/passwd'>]>"
            "<svg xmlns='http://www.w3.org/2000/svg'><path d='&a;'/><path d='&b;'/></svg>";
        const ParseResult result = parseSvgText(QByteArray::fromStdString(text));
        // Either refused or read without the entities: never the expanded path.
        if (result.image)
            CHECK(result.image->shapes.empty());
    }
    SUBCASE("size and point limits, both sides")
    {
        const QByteArray text = "<svg xmlns='http://www.w3.org/2000/svg'><path d='M0 0 L1 1 L2 2'/></svg>";
        ParseLimits tight;
        // The limit is inclusive: a text of exactly maxBytes is read, and one byte less of
        // allowance refuses it.
        tight.maxBytes = static_cast<std::size_t>(text.size());
        CHECK(parseSvgText(text, Units::Px, 96.0, tight).image.has_value());
        tight.maxBytes -= 1;
        CHECK_FALSE(parseSvgText(text, Units::Px, 96.0, tight).image.has_value());
        ParseLimits points;
        // Two lines make one start point and two cubics, 1 + 2 * 3 = 7 points, so 7 just suffices
        // and 6 does not.
        points.maxPoints = 7;
        CHECK(parseSvgText(text, Units::Px, 96.0, points).image.has_value());
        points.maxPoints = 6;
        CHECK(parseSvgText(text, Units::Px, 96.0, points).error == "The drawing has too many points.");
    }
    SUBCASE("huge coordinates that overflow under a transform are dropped")
    {
        // An arc whose tiny radii are grown to reach a far end point overflows its centre.
        const Image arc = parse("<path d='M0 0 A 1e-11 1e-11 0 0 1 1e300 1e300'/>");
        REQUIRE(arc.shapes.size() == 1);
        // Four points are a single cubic, where the half circle further up took seven: the arc is
        // replaced by one run to its end point and not dropped with its shape.
        CHECK(arc.shapes[0].paths[0].points.size() == 4);

        const Image image =
            parse("<path d='M0 0 L 1e308 1e308' transform='scale(1e10)'/><path d='M0 0 L1 1'/>");
        // 1e308 times 1e10 is beyond the range of a double. Only the shape concerned is lost, and
        // the one after it is still read.
        REQUIRE(image.shapes.size() == 1);
        CHECK(image.shapes[0].bounds.maxX == 1);
    }
}

// There is no expected picture here: a text may be refused or read, but whatever is read must keep
// the layout of points and have finite bounds. The seed brings together many elements, units and
// compact path forms so that small edits reach much of the parser.
TEST_CASE("mutated and truncated drawings run through the parser")
{
    const std::string seed =
        "<?xml version='1.0'?><svg xmlns='http://www.w3.org/2000/svg' width='10cm' height='50mm' "
        "viewBox='0 0 100 50' preserveAspectRatio='xMinYMax slice'><g transform='rotate(30 5 5) skewX(10)' "
        "style='stroke:#abc;stroke-dasharray:1,2;opacity:.5'><path d='M0,0c1,2 3,4 5,6s7-8 9,10q1 1 2 2t3 "
        "3a5 3 20 1 0 10 10h-3v4z'/><rect x='1' y='2' width='30' height='20' rx='4%'/><circle cx='5' cy='5' "
        "r='3'/><ellipse rx='2' ry='1'/><polygon points='1,1 2,3 4,1'/><svg x='5' width='10' height='10' "
        "viewBox='0 0 1 1'><line x2='1' y2='1' stroke-width='1e-3'/></svg></g></svg>";
    const char alphabet[] = "<>/='\" .,-+e0123456789MmLlCcAaZzQqTtSsHhVvgpathrx%()";
    std::mt19937_64 rng = tsupport::MakeRng();
    for (int round = 0; round < 3000; ++round) {
        std::string text = seed;
        // Between one and eight edits a round, which leaves some texts nearly whole and others
        // badly broken.
        const int edits = 1 + static_cast<int>(rng() % 8);
        // An earlier edit may have emptied the text, and a remainder by its size would then divide
        // by zero.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const std::size_t at = rng() % text.size();
            switch (rng() % 4) {
            case 0:
                // sizeof counts the terminating null of the literal, so one is taken off to keep
                // it out of the choice.
                text[at] = alphabet[rng() % (sizeof alphabet - 1)];
                break;
            case 1:
                // The count may run past the end: erase stops there by itself.
                text.erase(at, 1 + rng() % 10);
                break;
            case 2:
                // substr makes a copy of up to 39 characters before the insertion starts, so the
                // text can be inserted into itself. This yields repeated attributes and misplaced
                // tags.
                text.insert(at, text.substr(rng() % text.size(), rng() % 40));
                break;
            case 3:
                // Cuts the text at any position, including 0, which leaves it empty and ends the
                // loop over the edits.
                text.resize(at);
                break;
            }
        }
        const ParseResult result =
            parseSvgText(QByteArray::fromStdString(text), round % 2 ? Units::Mm : Units::Px);
        if (result.image) {
            for (const Shape& shape : result.image->shapes)
                for (const Path& path : shape.paths) {
                    // A path needs at least one cubic, so 4 points, and then grows by three: 4, 7,
                    // 10 and so on leave 1 when divided by 3. The second pair of parentheses hands
                    // doctest one plain bool, since it cannot take an && apart.
                    REQUIRE((path.points.size() >= 4 && path.points.size() % 3 == 1));
                    REQUIRE(std::isfinite(path.bounds.minX));
                }
        }
    }
}

TEST_CASE("colours in their written forms")
{
    struct Case
    {
        const char* written;
        std::uint32_t argb;
    };
    // Each digit of a short form is doubled, so #abc is aabbcc. 50% of 255 is 127.5 and rounds up
    // to 0x80. Names match in any case and with blanks around them, and an unknown name gives
    // opaque black.
    const Case cases[] = {
        {"#abc", 0xffaabbccu},           {"#A0B0C0", 0xffa0b0c0u},
        {"rgb(10, 20,30)", 0xff0a141eu}, {"rgb(100%,0%,50%)", 0xffff0080u},
        {"DarkOliveGreen", 0xff556b2fu}, {"bogus", 0xff000000u},
        {" red ", 0xffff0000u},
    };
    for (const Case& c : cases) {
        CAPTURE(c.written);
        const Image image = parse(std::string("<path d='M0 0 L1 1' stroke='") + c.written + "'/>");
        CHECK(image.shapes[0].stroke.argb == c.argb);
    }
}

TEST_CASE("a drawing file is read only when it is a regular file within the size limit")
{
    tsupport::TempDir dir;
    const std::string drawing = "<svg xmlns='http://www.w3.org/2000/svg'><rect width='4' height='2'/></svg>";
    tsupport::WriteBytes(dir.file("d.svg"), drawing);
    REQUIRE(::mkfifo(dir.file("fifo.svg").c_str(), 0600) == 0);
    const auto path = [&](const char* name) { return QString::fromStdString(dir.file(name)); };

    const svg::ParseResult read = svg::parseSvgFile(path("d.svg"), svg::Units::Px);
    REQUIRE(read.image.has_value());
    CHECK(read.image->shapes.size() == 1);
    // A FIFO is refused at once instead of waiting for a writer.
    const svg::ParseResult fifo = svg::parseSvgFile(path("fifo.svg"), svg::Units::Px);
    CHECK_FALSE(fifo.image.has_value());
    CHECK(fifo.error == "Cannot open " + path("fifo.svg") + ": not a regular file");

    svg::ParseLimits limits;
    // As with text in memory, a file of exactly the limit is read and one byte more than the limit
    // is refused.
    limits.maxBytes = drawing.size();
    CHECK(svg::parseSvgFile(path("d.svg"), svg::Units::Px, 96.0, limits).image.has_value());
    limits.maxBytes = drawing.size() - 1;
    const svg::ParseResult large = svg::parseSvgFile(path("d.svg"), svg::Units::Px, 96.0, limits);
    CHECK_FALSE(large.image.has_value());
    CHECK(large.error == "The drawing is too large.");
}

TEST_CASE("<use> draws what it names: moved by x and y after its transform, a symbol fitted to its size")
{
    // Six significant digits, the default of a stream, hide tiny rounding errors of the
    // transforms, so the bounds can be compared as short strings.
    const auto bounds = [](const Shape& shape) {
        std::ostringstream out;
        out << shape.bounds.minX << " " << shape.bounds.minY << " " << shape.bounds.maxX << " "
            << shape.bounds.maxY;
        return out.str();
    };
    SUBCASE("href and xlink:href, defs drawn only through a use, styles inherited from the use")
    {
        const Image image = parse("<defs><rect id='r' width='20' height='10'/></defs>"
                                  "<g id='g'><circle id='c' cx='10' cy='10' r='5'/></g>"
                                  "<use href='#r' x='50' fill='red'/>"
                                  "<use xlink:href='#c' x='30' y='20' transform='scale(2)'/>"
                                  "<use href='#g' style='display:none'/>");
        // Shapes come in document order: the circle in its own place, then the two visible uses.
        // The rectangle in defs adds nothing by itself, and the use with display:none draws
        // nothing.
        REQUIRE(image.shapes.size() == 3);
        CHECK(bounds(image.shapes[0]) == "5 5 15 15");
        CHECK(bounds(image.shapes[1]) == "50 0 70 10");
        CHECK(image.shapes[1].fill.argb == 0xffff0000u);
        // The translation applies inside the use's own transform: (10 + 30, 10 + 20) scaled by 2.
        CHECK(bounds(image.shapes[2]) == "70 50 90 70");
    }
    SUBCASE("a symbol's viewBox is mapped onto the use's width and height with its aspect ratio")
    {
        const Image image = parse("<symbol id='s' viewBox='0 0 10 10'><circle cx='5' cy='5' r='4'/></symbol>"
                                  "<symbol id='wide' viewBox='0 0 10 10' preserveAspectRatio='xMinYMin meet'>"
                                  "<rect width='10' height='10'/></symbol>"
                                  "<symbol id='none' viewBox='0 0 10 10' preserveAspectRatio='none'>"
                                  "<rect width='10' height='10'/></symbol>"
                                  "<use href='#s' x='150' y='10' width='20' height='20'/>"
                                  "<use href='#wide' width='40' height='20'/>"
                                  "<use href='#none' width='40' height='20'/>");
        REQUIRE(image.shapes.size() == 3);
        // The circle spans 1..9 in a viewBox of 10 mapped onto 20, so it is doubled to 2..18 and
        // then moved by (150, 10).
        CHECK(bounds(image.shapes[0]) == "152 12 168 28");
        // The factors are 40 / 10 = 4 and 20 / 10 = 2. "meet" takes the smaller for both axes and
        // xMin keeps the result at the left edge; "none" in the next check uses both factors and
        // fills 40 x 20.
        CHECK(bounds(image.shapes[1]) == "0 0 20 20");
        CHECK(bounds(image.shapes[2]) == "0 0 40 20");
    }
    SUBCASE("uses of uses nest their moves")
    {
        const Image image = parse("<defs><rect id='r' width='1' height='1'/>"
                                  "<g id='row'><use href='#r'/><use href='#r' x='10'/></g></defs>"
                                  "<g id='grid'><use href='#row'/><use href='#row' y='10'/></g>"
                                  "<use href='#grid' x='100'/>");
        // The grid is two rows of two: four shapes where it stands and four more through the last
        // use. The last of them adds the moves of all levels, x 100 + 10 and y 10.
        REQUIRE(image.shapes.size() == 8);
        CHECK(bounds(image.shapes[7]) == "110 10 111 11");
    }
}

TEST_CASE(
    "<use> that cannot be followed is skipped with one warning; uses that multiply meet the point limit")
{
    // Returns the whole result, refused or not, so that errors and warnings can be checked. The
    // rectangle "ok" stands in each text, which makes one shape the count when the body draws
    // nothing.
    const auto read = [](const std::string& body, const ParseLimits& limits = {}) {
        const std::string text =
            "<svg xmlns='http://www.w3.org/2000/svg'><rect id='ok' width='1' height='1'/>" + body + "</svg>";
        return parseSvgText(QByteArray::fromStdString(text), Units::Px, 96.0, limits);
    };
    SUBCASE("a missing id, a use inside what it names, a cycle through others, no reference at all")
    {
        const ParseResult result =
            read("<use href='#nowhere'/><use href='#nowhere'/><use href='other.svg#a'/>"
                 "<g id='self'><use href='#self'/></g>"
                 "<defs><g id='a'><use href='#b'/></g><g id='b'><use href='#a'/></g></defs>"
                 "<use href='#a'/><use/>");
        REQUIRE(result.image.has_value());
        // The rectangle alone: nothing else draws anything.
        CHECK(result.image->shapes.size() == 1);
        // One warning gathers them all in document order, and the reference to #nowhere, used
        // twice, is named once. The use of #a passes through b and is reported at the point where
        // it comes back to a.
        CHECK(
            result.warnings ==
            QStringList{"Some <use> elements were skipped: #nowhere (not found), other.svg#a (in another "
                        "file), #self (refers to itself), #a (refers to itself), one without a reference."});
    }
    SUBCASE("a chain as deep as the limit is drawn; one deeper is skipped")
    {
        std::string chain = "<defs><g id='u0'><use href='#ok'/></g>";
        for (int i = 1; i <= 4; ++i)
            chain += "<g id='u" + std::to_string(i) + "'><use href='#u" + std::to_string(i - 1) + "'/></g>";
        chain += "</defs><use href='#u4'/>";
        ParseLimits limits;
        // The outermost use names u4, which leads through u3, u2, u1 and u0 to the rectangle: u4,
        // u3, u2, u1, u0 and ok make six.
        limits.maxUseDepth = 6; // six uses down to the rectangle
        ParseResult result = read(chain, limits);
        CHECK(result.image->shapes.size() == 2);
        CHECK(result.warnings.isEmpty());
        limits.maxUseDepth = 5;
        result = read(chain, limits);
        CHECK(result.image->shapes.size() == 1);
        // With a limit of 5 the sixth use is the one skipped, hence the warning names #ok and not
        // the #u4 where the chain began.
        CHECK(result.warnings ==
              QStringList{"Some <use> elements were skipped: #ok (nested deeper than 5)."});
    }
    SUBCASE("ten uses of ten uses of ... ask for 10^9 copies: the point limit ends the parse")
    {
        const std::string bomb = svgtests::multiplyingUses("<rect width='1' height='1'/>");
        const ParseResult result = read(bomb);
        CHECK_FALSE(result.image.has_value());
        CHECK(result.error == "The drawing has too many points.");
        // Empty groups spend the budget as well: nothing else would stop them.
        const std::string empty = svgtests::multiplyingUses("");
        CHECK(read(empty).error == "The drawing has too many points.");
        // Both sides of the budget: each of two uses draws the rectangle again, and its copy
        // costs 16 points more than its path.
        ParseLimits limits;
        limits.maxPoints = 1;
        // Finds what the rectangle costs by raising the limit until the drawing is first accepted,
        // so the sums below do not depend on how its outline is divided into points.
        while (!read("", limits).image)
            ++limits.maxPoints;
        // Three rectangles, the original and two copies, plus 16 for each copy. Were the cost 13,
        // this would be 3 * 13 + 32 = 71, enough at 71 and too little at 70.
        limits.maxPoints = 3 * limits.maxPoints + 2 * 16;
        CHECK(read("<use href='#ok'/><use href='#ok'/>", limits).image.has_value());
        limits.maxPoints -= 1;
        CHECK(read("<use href='#ok'/><use href='#ok'/>", limits).error == "The drawing has too many points.");
    }
}
