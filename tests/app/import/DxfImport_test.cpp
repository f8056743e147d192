/*
 * Builds small DXF texts in memory from group code and value pairs, parses them and checks the
 * resulting tree of groups and shapes, the warnings and the unit scale. The helpers nest: pairs
 * makes the raw lines, section and entities wrap them, and shapeAt, groupAt and segment pick typed
 * nodes out of the result and end the test when the type differs. Where tables or blocks are
 * needed they are put before the entities, since the entities text ends with an EOF record that
 * stops the reading. The later cases cover invalid numbers, the cap on expanded insertions,
 * reading from disk and randomly edited texts.
 */
#include "import/DxfImport.h"
#include "import/StyledPaths.h"

#include "invalidnumbers.h"
#include "testrounds.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

using namespace importlib;
using DxfImport::parse;

namespace {

using Pairs = std::vector<std::pair<int, std::string>>;

std::string pairs(const Pairs& list)
{
    std::string out;
    for (const auto& [code, value] : list)
        out += std::to_string(code) + "\n" + value + "\n";
    return out;
}

std::string section(const std::string& name, const std::string& body)
{
    return pairs({{0, "SECTION"}, {2, name}}) + body + pairs({{0, "ENDSEC"}});
}

// The EOF record closes the text: anything appended after it is not read. Tables and blocks
// therefore go in front of it.
std::string entities(const std::string& body)
{
    return section("ENTITIES", body) + pairs({{0, "EOF"}});
}

// The number of each pair here is the layer's colour, not a group code, and is written under group
// 62. Negative colours and repeated names are passed through as given, which the colour test uses.
std::string layerTable(const Pairs& layers)
{
    std::string body = pairs({{0, "TABLE"}, {2, "LAYER"}});
    for (const auto& [color, name] : layers)
        body += pairs({{0, "LAYER"}, {2, name}, {62, std::to_string(color)}});
    return section("TABLES", body + pairs({{0, "ENDTAB"}}));
}

// Six pairs, so twelve lines. Coordinates pass through float and std::to_string, which writes six
// decimals; tests that need more digits write their pairs out by hand.
std::string line(float x1, float y1, float x2, float y2, const std::string& layer = "0")
{
    return pairs({{0, "LINE"},
                  {8, layer},
                  {10, std::to_string(x1)},
                  {20, std::to_string(y1)},
                  {11, std::to_string(x2)},
                  {21, std::to_string(y2)}});
}

// Returns a reference into the group, so the parse result has to be kept in a variable while it is
// used. A missing child or one of another type ends the test here instead of failing later on a
// bad access.
const ImportShape& shapeAt(const ImportGroup& group, std::size_t i)
{
    REQUIRE(group.children.size() > i);
    const auto* shape = std::get_if<ImportShape>(&group.children[i].node);
    REQUIRE(shape);
    return *shape;
}

// The same for a child that is a group, which is what an insertion of a block becomes.
const ImportGroup& groupAt(const ImportGroup& group, std::size_t i)
{
    REQUIRE(group.children.size() > i);
    const auto* child = std::get_if<ImportGroup>(&group.children[i].node);
    REQUIRE(child);
    return *child;
}

// Returns a copy on purpose of lifetime: several tests call it on a temporary parse result and
// bind the copy to a const reference, which keeps it alive. Requires a shape with exactly one
// subpath.
std::vector<PathSegment> segmentsOf(const ImportResult& result, std::size_t i = 0)
{
    const ImportShape& shape = shapeAt(result.root, i);
    REQUIRE(shape.subpaths.size() == 1);
    return shape.subpaths[0].segments;
}

// Returns a reference into the vector, so the vector must outlive it. An index out of range or a
// segment of another type ends the test.
template <typename T> const T& segment(const std::vector<PathSegment>& segments, std::size_t i)
{
    REQUIRE(segments.size() > i);
    const T* s = std::get_if<T>(&segments[i]);
    REQUIRE(s);
    return *s;
}

// Counts groups as well as what they hold, but not the group passed in. An insertion of a block
// with two lines counts as three, the same measure the expansion cap uses.
std::size_t countElements(const ImportGroup& group)
{
    std::size_t n = 0;
    for (const ImportElement& e : group.children) {
        ++n;
        if (const auto* g = std::get_if<ImportGroup>(&e.node))
            n += countElements(*g);
    }
    return n;
}

// For values that went through sines, cosines or decimal text with cut digits; results that should
// be exact are compared with == instead.
bool near(float a, float b, float tolerance = 1e-4f)
{
    return std::fabs(a - b) <= tolerance;
}

} // namespace

TEST_CASE("the pair reader: files that give nothing, keywords and where reading ends")
{
    SUBCASE("empty text")
    {
        const ImportResult r = parse("");
        CHECK(r.root.children.empty());
        CHECK(r.warnings.empty());
        CHECK(r.unitScale == 1.0f);
        CHECK_FALSE(r.hasUnits);
    }
    SUBCASE("binary header")
    {
        // The length is given because the header ends in a zero byte, at which a plain C string
        // would stop: 18 letters and spaces, CR, LF, 0x1A and 0 make 22. The sound LINE after it
        // shows that nothing past the header is read.
        const ImportResult full = parse(std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) + line(0, 0, 1, 1));
        CHECK(full.root.children.empty());
        CHECK(full.warnings == std::vector<std::string>{"Binary DXF files are not supported"});
        // Too short to be the binary sentinel: read as text, which holds nothing.
        const ImportResult shortText = parse("AutoCAD Binary DXF\r\n");
        CHECK(shortText.root.children.empty());
        CHECK(shortText.warnings.size() <= 1);
        // One warning of another kind is accepted for the short text; it just must not be taken
        // for a binary file.
        for (const std::string& w : shortText.warnings)
            CHECK(w != "Binary DXF files are not supported");
    }
    SUBCASE("EOF ends the reading")
    {
        // The first call already ends with EOF, so the line in the second section is not reached.
        const ImportResult r = parse(entities(line(0, 0, 1, 0)) + entities(line(0, 0, 2, 0)));
        CHECK(r.root.children.size() == 1);
    }
    SUBCASE("a code line that is not a number stops with one warning, keeping what came before")
    {
        // The word LINE stands where a group code is due. The LINE entity still open at that point
        // is kept, while the sound one after the stray text is not read.
        const std::string text = section("ENTITIES", line(0, 0, 1, 0) + "LINE\nxyz\n" + line(0, 0, 2, 0));
        const ImportResult r = parse(text);
        CHECK(r.root.children.size() == 1);
        // Pair 15 of the file starts at line 1 + 2 * 8 = 17.
        CHECK(r.warnings ==
              std::vector<std::string>{"DXF reading stopped at line 17: group code is not a number"});
    }
    SUBCASE("keywords are exact bytes")
    {
        // A leading blank or lower case opens no section, so the LINE that follows belongs to none
        // and is ignored. The third text shows that a section needs neither ENDSEC nor EOF for its
        // last entity to be kept.
        CHECK(parse(pairs({{0, " SECTION"}, {2, "ENTITIES"}}) + line(0, 0, 1, 1)).root.children.empty());
        CHECK(parse(pairs({{0, "section"}, {2, "ENTITIES"}}) + line(0, 0, 1, 1)).root.children.empty());
        CHECK(parse(pairs({{0, "SECTION"}, {2, "ENTITIES"}}) + line(0, 0, 1, 1)).root.children.size() == 1);
    }
    SUBCASE("comments are dropped anywhere")
    {
        // One comment stands before the first section and one between the section's name and its
        // first entity; neither disturbs the pairs around it.
        const std::string text = pairs({{999, "hello"}, {0, "SECTION"}, {2, "ENTITIES"}, {999, "x"}}) +
                                 pairs({{0, "LINE"}, {8, "L"}, {10, "1"}, {20, "2"}, {11, "3"}, {21, "4"}});
        const ImportResult r = parse(text);
        const auto& s = segmentsOf(r);
        CHECK(segment<MoveTo>(s, 0).x == 1.0f);
        CHECK(segment<LineTo>(s, 1).y == 4.0f);
    }
}

TEST_CASE("line ends: LF, CR LF and lone CR separate lines, only LF counts them")
{
    struct Case
    {
        const char* end;
        // The line on which the entity's own group 0 code stands, counted from 1.
        int firstEntityLine;
        int secondEntityLine;
    };
    // The LINEs are pairs 3 and 8 of the text.
    for (const Case& c : {Case{"\n", 5, 15}, Case{"\r\n", 5, 15}, Case{"\r", 1, 1}}) {
        std::string text = pairs({{0, "SECTION"},
                                  {2, "ENTITIES"},
                                  {0, "LINE"},
                                  {10, "1"},
                                  {20, "1"},
                                  {11, "2"},
                                  {21, "2"},
                                  {0, "LINE"},
                                  {10, "5"}});
        std::string converted;
        for (char ch : text)
            converted += ch == '\n' ? std::string(c.end) : std::string(1, ch);
        CAPTURE(c.secondEntityLine);
        const ImportResult r = parse(converted);
        REQUIRE(r.root.children.size() == 2);
        CHECK(shapeAt(r.root, 0).line == c.firstEntityLine);
        CHECK(shapeAt(r.root, 1).line == c.secondEntityLine);
        CHECK(segment<MoveTo>(segmentsOf(r, 1), 0).x == 5.0f);
    }
    SUBCASE("meshes are skipped by name; a 3D polyline is read through its vertices")
    {
        // Writes a POLYLINE with its vertices and the closing SEQEND. Group 70 of the POLYLINE
        // record is what the cases vary, as it decides between a mesh and a plain polyline.
        const auto polyline = [](const std::string& flags, const Pairs& vertices) {
            Pairs list{{0, "POLYLINE"}, {8, "M"}, {66, "1"}, {70, flags}};
            list.insert(list.end(), vertices.begin(), vertices.end());
            list.push_back({0, "SEQEND"});
            return pairs(list);
        };
        // A polyface mesh: two vertices and one face record naming them, which has no position.
        const Pairs face{{0, "VERTEX"}, {10, "500"}, {20, "500"}, {70, "192"},   {0, "VERTEX"},
                         {10, "520"},   {20, "500"}, {70, "192"}, {0, "VERTEX"}, {10, "0"},
                         {20, "0"},     {70, "128"}, {71, "1"},   {72, "2"},     {73, "2"}};
        const Pairs points{{0, "VERTEX"}, {10, "500"}, {20, "560"}, {70, "32"},
                           {0, "VERTEX"}, {10, "530"}, {20, "560"}, {70, "32"}};
        // The two meshes are refused with a warning each, and their vertices must be consumed with
        // them. The polyline with flag 8 and the LINE after it are then still read, which leaves
        // two children.
        const ImportResult r = parse(entities(polyline("64", face) + polyline("16", points) +
                                              polyline("8", points) + line(1, 1, 2, 2)));
        CHECK(r.warnings ==
              std::vector<std::string>{"Skipping unsupported DXF entity: POLYLINE (polyface mesh)",
                                       "Skipping unsupported DXF entity: POLYLINE (polygon mesh)"});
        REQUIRE(r.root.children.size() == 2);
        const auto& s = segmentsOf(r, 0);
        REQUIRE(s.size() == 2);
        CHECK(segment<MoveTo>(s, 0).x == 500.0);
        CHECK(segment<LineTo>(s, 1).x == 530.0);
        // Flags of 65 are a polyface too, whatever else they say.
        CHECK(parse(entities(polyline("65", face))).root.children.empty());
    }
}

// Coordinates 45 km out keep every digit a double holds: a float would keep only two decimals
// there, and a circle built of two half arcs from them would be out of round by 0.1 mm.
TEST_CASE("coordinates, radii and insertions are read in double precision")
{
    // The numbers carry nine decimals and are compared with ==, so both parsing and the sums of
    // centre and radius have to be done in double all the way.
    const ImportResult r = parse(entities(
        pairs({{0, "CIRCLE"}, {10, "45000.123456789"}, {20, "-17000.987654321"}, {40, "9.000001"}})));
    const auto& s = segmentsOf(r);
    REQUIRE(s.size() == 4);
    CHECK(segment<MoveTo>(s, 0).x == 45000.123456789 + 9.000001);
    CHECK(segment<ArcTo>(s, 1).x == 45000.123456789 - 9.000001);
    CHECK(segment<ArcTo>(s, 1).y == -17000.987654321);
    CHECK(segment<ArcTo>(s, 1).rx == 9.000001);
    // A base point off the origin and unequal in x and y, so that leaving it out, or rotating
    // before subtracting it, would shift the result.
    const std::string blocks = section("BLOCKS", pairs({{0, "BLOCK"}, {2, "B"}, {10, "0.5"}, {20, "0.25"}}) +
                                                     line(1, 0, 2, 0) + pairs({{0, "ENDBLK"}}));
    const ImportResult inserted = parse(blocks + entities(pairs({{0, "INSERT"},
                                                                 {2, "B"},
                                                                 {10, "31000.5"},
                                                                 {20, "33000.75"},
                                                                 {50, "-71.5"},
                                                                 {41, "2"},
                                                                 {42, "2"}})));
    const Transform2D& m = groupAt(inserted.root, 0).transform;
    const double t = -71.5 * 3.141592653589793 / 180.0;
    // The block's point (1, 0) less the base point (0.5, 0.25) is (0.5, -0.25). That is scaled by
    // 2, turned by -71.5 degrees and moved to the insertion point, which gives the two sums below.
    const Vec2 p = m.apply({1.0, 0.0});
    CHECK(std::fabs(p.x - (31000.5 + 2 * (0.5 * std::cos(t) + 0.25 * std::sin(t)))) < 1e-9);
    CHECK(std::fabs(p.y - (33000.75 + 2 * (0.5 * std::sin(t) - 0.25 * std::cos(t)))) < 1e-9);
}

TEST_CASE("header units")
{
    struct Case
    {
        Pairs header;
        float scale;
        bool hasUnits;
    };
    // The scale is millimetres for one drawing unit. Code 10, a negative code or a value under
    // group 71 instead of 70 gives no units and a scale of 1. $MEASUREMENT counts only when
    // $INSUNITS names no known unit, with 0 meaning inches and 1 millimetres, and the order of the
    // two variables makes no difference.
    const Case cases[] = {
        {{}, 1.0f, false},
        {{{9, "$INSUNITS"}, {70, "1"}}, 25.4f, true},
        {{{9, "$INSUNITS"}, {70, "2"}}, 304.8f, true},
        {{{9, "$INSUNITS"}, {70, "4"}}, 1.0f, true},
        {{{9, "$INSUNITS"}, {70, "5"}}, 10.0f, true},
        {{{9, "$INSUNITS"}, {70, "6"}}, 1000.0f, true},
        {{{9, "$INSUNITS"}, {70, "9"}}, 0.0254f, true},
        {{{9, "$INSUNITS"}, {70, "13"}}, 0.001f, true},
        {{{9, "$INSUNITS"}, {70, "10"}}, 1.0f, false},
        {{{9, "$INSUNITS"}, {70, "-1"}}, 1.0f, false},
        {{{9, "$INSUNITS"}, {71, "1"}}, 1.0f, false},
        {{{9, "$MEASUREMENT"}, {70, "0"}, {9, "$INSUNITS"}, {70, "4"}}, 1.0f, true},
        {{{9, "$INSUNITS"}, {70, "4"}, {9, "$MEASUREMENT"}, {70, "0"}}, 1.0f, true},
        {{{9, "$INSUNITS"}, {70, "0"}, {9, "$MEASUREMENT"}, {70, "0"}}, 25.4f, true},
        {{{9, "$INSUNITS"}, {70, "10"}, {9, "$MEASUREMENT"}, {70, "1"}}, 1.0f, true},
        {{{9, "$MEASUREMENT"}, {70, "1"}}, 1.0f, true},
    };
    for (const Case& c : cases) {
        // The text has no entities: unit scale and the units flag are set from the header alone.
        const ImportResult r = parse(section("HEADER", pairs(c.header)));
        CAPTURE(pairs(c.header));
        CHECK(r.unitScale == doctest::Approx(c.scale));
        CHECK(r.hasUnits == c.hasUnits);
    }
}

TEST_CASE("the colour palette and the colour of each entity")
{
    struct Entry
    {
        int index;
        std::uint8_t r, g, b;
    };
    // Samples from different parts of the palette: the basic colours, a grey, full and pale or
    // darker shades of a hue, and the last rows.
    for (const Entry& e : {Entry{1, 255, 0, 0}, Entry{7, 255, 255, 255}, Entry{9, 192, 192, 192},
                           Entry{20, 255, 63, 0}, Entry{21, 255, 159, 127}, Entry{43, 165, 145, 82},
                           Entry{148, 0, 28, 38}, Entry{250, 51, 51, 51}, Entry{255, 255, 255, 255}}) {
        CAPTURE(e.index);
        CHECK(DxfImport::aciPalette[e.index] == std::array<std::uint8_t, 3>{e.r, e.g, e.b});
    }

    struct Case
    {
        const char* color; // group 62, or empty for none
        const char* layer;
        RgbaColor stroke;
    };
    const RgbaColor white{255, 255, 255, 255};
    const RgbaColor red{255, 0, 0, 255};
    // Colour 0 gives white whatever the layer is. A missing group 62 or 256 takes the layer's
    // colour, and white when the layer is unknown. Values outside the palette, 300 and -3, give
    // white. NEG is stored as -5 and is used as colour 5, blue; DUP is defined twice and the later
    // colour, 3, wins.
    const Case cases[] = {
        {"1", "0", red},
        {"0", "RED", white},
        {"", "RED", red},
        {"256", "RED", red},
        {"256", "NONE", white},
        {"300", "0", white},
        {"-3", "0", white},
        {"256", "NEG", {0, 0, 255, 255}},
        {"256", "DUP", {0, 255, 0, 255}},
    };
    const std::string tables = layerTable({{1, "RED"}, {-5, "NEG"}, {1, "DUP"}, {3, "DUP"}});
    for (const Case& c : cases) {
        Pairs entity{{0, "LINE"}, {8, c.layer}, {11, "1"}};
        // An empty string means the group is left out altogether, which tests the default and not
        // an empty value.
        if (*c.color)
            entity.push_back({62, c.color});
        const ImportResult r = parse(tables + entities(pairs(entity)));
        CAPTURE(c.color);
        CAPTURE(c.layer);
        const ImportShape& s = shapeAt(r.root, 0);
        CHECK(s.style.stroke == c.stroke);
        // Line work has a stroke and no fill, and its width is 1 whatever the colour came from.
        CHECK(s.style.hasStroke);
        CHECK_FALSE(s.style.hasFill);
        CHECK(s.style.strokeWidth == 1.0f);
    }

    // Colours are fixed when read: a layer table after the entities does not reach them.
    const ImportResult late = parse(section("ENTITIES", pairs({{0, "LINE"}, {8, "RED"}})) +
                                    layerTable({{1, "RED"}}) + entities(pairs({{0, "LINE"}, {8, "RED"}})));
    // The first section is made without an EOF record, so reading goes on through the table to the
    // second. Both lines name layer RED, but only the one read after the table finds it.
    CHECK(shapeAt(late.root, 0).style.stroke == white);
    CHECK(shapeAt(late.root, 1).style.stroke == red);
}

TEST_CASE("lines, circles and arcs")
{
    SUBCASE("a line without its end point ends at the origin")
    {
        // Groups 11 and 21 are absent and read as 0, so the entity still gives a full two-segment
        // path.
        const auto& s = segmentsOf(parse(entities(pairs({{0, "LINE"}, {10, "3"}, {20, "4"}}))));
        REQUIRE(s.size() == 2);
        CHECK(segment<LineTo>(s, 1).x == 0.0f);
        CHECK(segment<LineTo>(s, 1).y == 0.0f);
    }
    SUBCASE("circle as two half arcs; a bad radius gives nothing and no warning")
    {
        // Centre (1, 2) and radius 3: the path starts at x = 1 + 3 = 4, goes to the opposite side
        // at 1 - 3 = -2, returns to 4 and closes.
        const auto& s = segmentsOf(parse(entities(pairs({{0, "CIRCLE"}, {10, "1"}, {20, "2"}, {40, "3"}}))));
        REQUIRE(s.size() == 4);
        CHECK(segment<MoveTo>(s, 0).x == 4.0f);
        CHECK(segment<ArcTo>(s, 1).x == -2.0f);
        CHECK(segment<ArcTo>(s, 1).sweep);
        CHECK(segment<ArcTo>(s, 2).x == 4.0f);
        CHECK(std::holds_alternative<ClosePath>(s[3]));
        // Text that is no number and a radius of zero or less drop the circle silently, unlike nan
        // or an overflowing number, which are counted in a warning further down.
        for (const char* radius : {"abc", "0", "-1"}) {
            const ImportResult r = parse(entities(pairs({{0, "CIRCLE"}, {40, radius}})));
            CHECK(r.root.children.empty());
            CHECK(r.warnings.empty());
        }
        CHECK(parse(entities(pairs({{0, "CIRCLE"}}))).root.children.empty());
    }
    SUBCASE("arc sweeps")
    {
        struct Case
        {
            const char* a0;
            const char* a1;
            bool large;
        };
        // The sweep is the end angle less the start angle, with 360 added when that is not
        // positive. So 350 to 10 is 20 degrees and small, 10 to 350 is 340 and large, and 45 to 45
        // is a whole turn. Exactly 180 does not count as large; 180.01 does.
        for (const Case& c : {Case{"350", "10", false}, Case{"10", "350", true}, Case{"45", "45", true},
                              Case{"0", "180", false}, Case{"0", "180.01", true}}) {
            CAPTURE(c.a0);
            CAPTURE(c.a1);
            const auto& s = segmentsOf(parse(
                entities(pairs({{0, "ARC"}, {10, "1"}, {20, "1"}, {40, "2"}, {50, c.a0}, {51, c.a1}}))));
            CHECK(segment<ArcTo>(s, 1).largeArc == c.large);
            CHECK(segment<ArcTo>(s, 1).sweep);
        }
        // Equal angles mean the full circle. The end is compared with the start exactly, so it
        // must not be off by the rounding of an angle one turn further.
        const auto& full =
            segmentsOf(parse(entities(pairs({{0, "ARC"}, {40, "2"}, {50, "30"}, {51, "30"}}))));
        CHECK(segment<ArcTo>(full, 1).x == segment<MoveTo>(full, 0).x);
        CHECK(segment<ArcTo>(full, 1).y == segment<MoveTo>(full, 0).y);
    }
}

TEST_CASE("ellipses")
{
    // The major axis is (2, 0) from the centre and the ratio gives the minor one. Start and end
    // are parameters in radians, not degrees as for an arc.
    const auto ellipse = [](const char* ratio, const char* t0, const char* t1) {
        return parse(entities(pairs(
            {{0, "ELLIPSE"}, {10, "0"}, {20, "0"}, {11, "2"}, {21, "0"}, {40, ratio}, {41, t0}, {42, t1}})));
    };
    // The end parameter is 2 pi cut to nine decimals, a little short of a whole turn. It still has
    // to be read as a closed ellipse of two half arcs, not as an open one with a tiny gap.
    const ImportResult full = ellipse("0.5", "0", "6.283185307");
    const auto& s = segmentsOf(full);
    REQUIRE(s.size() == 4);
    CHECK(shapeAt(full.root, 0).subpaths[0].closed);
    CHECK(segment<ArcTo>(s, 1).rx == 2.0f);
    CHECK(segment<ArcTo>(s, 1).ry == 1.0f);
    CHECK(near(segment<ArcTo>(s, 1).x, -2.0f));

    // From three quarters of a turn to one quarter, the end is below the start and the path runs
    // through 0. The cut digits leave the sweep just under pi, so the arc is not large. With a
    // minor radius of 2 * 0.5 = 1, y goes from -1 to 1.
    const auto& part = segmentsOf(ellipse("0.5", "4.71238898", "1.5707963"));
    REQUIRE(part.size() == 2);
    CHECK_FALSE(segment<ArcTo>(part, 1).largeArc);
    CHECK(near(segment<MoveTo>(part, 0).y, -1.0f));
    CHECK(near(segment<ArcTo>(part, 1).y, 1.0f));

    // The sign of the ratio does not reach the radius: 2 * 0.5 is 1 for -0.5 as well.
    const auto& negative = segmentsOf(ellipse("-0.5", "0", "1"));
    CHECK(segment<ArcTo>(negative, 1).ry == 1.0f);

    // A major axis of length zero has no direction and no radius, so no shape is made.
    CHECK(parse(entities(pairs({{0, "ELLIPSE"}, {11, "0"}, {21, "0"}}))).root.children.empty());
}

TEST_CASE("polylines with bulges and vertices")
{
    SUBCASE("closed with a half circle back to the start")
    {
        // A bulge belongs to the vertex it follows and bends the piece that leaves it. Here it
        // stands on the last vertex and so bends the closing piece. The bulge is the tangent of a
        // quarter of the arc's angle, so 1 is a half circle; from (2, 2) to (0, 0) the chord is
        // the root of 8 and the radius half of that.
        const ImportResult r = parse(entities(pairs({{0, "LWPOLYLINE"},
                                                     {70, "1"},
                                                     {10, "0"},
                                                     {20, "0"},
                                                     {10, "2"},
                                                     {20, "0"},
                                                     {10, "2"},
                                                     {20, "2"},
                                                     {42, "1"}})));
        const auto& s = segmentsOf(r);
        // A move, two straight pieces, the closing arc and the close. The arc is written out
        // before the close, since the close itself could only draw a straight line.
        REQUIRE(s.size() == 5);
        CHECK(std::holds_alternative<LineTo>(s[1]));
        CHECK(std::holds_alternative<LineTo>(s[2]));
        const ArcTo& arc = segment<ArcTo>(s, 3);
        CHECK(arc.rx == doctest::Approx(std::sqrt(8.0f) / 2));
        CHECK(arc.sweep);
        CHECK_FALSE(arc.largeArc);
        CHECK(arc.x == 0.0f);
        CHECK(std::holds_alternative<ClosePath>(s[4]));
        CHECK(shapeAt(r.root, 0).subpaths[0].closed);
    }
    SUBCASE("a tiny bulge is straight; one vertex is nothing")
    {
        // A bulge so near zero would mean an arc of enormous radius, so the piece is made a plain
        // line.
        const auto& s = segmentsOf(parse(
            entities(pairs({{0, "LWPOLYLINE"}, {10, "0"}, {20, "0"}, {42, "1e-11"}, {10, "1"}, {20, "0"}}))));
        CHECK(std::holds_alternative<LineTo>(s[1]));
        CHECK(parse(entities(pairs({{0, "LWPOLYLINE"}, {10, "0"}, {20, "0"}}))).root.children.empty());
    }
    SUBCASE("POLYLINE ends at the next entity when SEQEND is missing")
    {
        // The LINE that follows directly has to end the polyline and still be read as an entity
        // itself. The bulge on the second vertex bends the piece to the third.
        const std::string body = pairs({{0, "POLYLINE"},
                                        {8, "P"},
                                        {70, "0"},
                                        {0, "VERTEX"},
                                        {10, "0"},
                                        {20, "0"},
                                        {0, "VERTEX"},
                                        {10, "1"},
                                        {20, "1"},
                                        {42, "-0.5"},
                                        {0, "VERTEX"},
                                        {10, "2"},
                                        {20, "0"}}) +
                                 line(5, 5, 6, 6);
        const ImportResult r = parse(entities(body));
        REQUIRE(r.root.children.size() == 2);
        const auto& s = segmentsOf(r, 0);
        REQUIRE(s.size() == 3);
        // A negative bulge turns the other way, so the sweep flag is off. The vertices name no
        // layer; the shape takes it from the POLYLINE record.
        CHECK_FALSE(segment<ArcTo>(s, 2).sweep);
        CHECK(shapeAt(r.root, 0).layer == "P");
        CHECK(segment<MoveTo>(segmentsOf(r, 1), 0).x == 5.0f);
    }
}

TEST_CASE("extrusion: mirrored, skewed, and entities without shapes")
{
    // An extrusion along negative z mirrors x. The arc runs from (6, 0) to (5, 1) in its own
    // coordinates, which becomes (-6, 0) to (-5, 1), and mirroring also reverses its direction, so
    // the sweep flag is off.
    const ImportResult mirrored = parse(entities(pairs({{0, "ARC"},
                                                        {8, "M"},
                                                        {62, "1"},
                                                        {10, "5"},
                                                        {20, "0"},
                                                        {40, "1"},
                                                        {50, "0"},
                                                        {51, "90"},
                                                        {230, "-1"}})));
    CHECK(mirrored.warnings.empty());
    const ImportShape& arc = shapeAt(mirrored.root, 0);
    CHECK(arc.style.stroke == RgbaColor{255, 0, 0, 255});
    const auto& s = arc.subpaths[0].segments;
    CHECK(near(segment<MoveTo>(s, 0).x, -6.0f));
    CHECK(near(segment<ArcTo>(s, 1).x, -5.0f));
    CHECK(near(segment<ArcTo>(s, 1).y, 1.0f));
    CHECK_FALSE(segment<ArcTo>(s, 1).sweep);

    // A direction that is neither up nor down is not projected: x stays 5 as written, and the
    // warning names the layer so that the entity can be found.
    const ImportResult skewed =
        parse(entities(pairs({{0, "LINE"}, {8, "S"}, {10, "5"}, {220, "0.5"}, {230, "0.866"}})));
    CHECK(segment<MoveTo>(segmentsOf(skewed), 0).x == 5.0f);
    CHECK(skewed.warnings ==
          std::vector<std::string>{"Entity on layer 'S' has non-standard OCS extrusion direction"});

    // A zero vector names no direction and reads as standard; a near-zero z that is not zero warns.
    const ImportResult none = parse(entities(pairs({{0, "LINE"}, {8, "Z"}, {10, "5"}, {230, "0"}})));
    CHECK(segment<MoveTo>(segmentsOf(none), 0).x == 5.0f);
    CHECK(none.warnings.empty());
    const ImportResult tilted = parse(entities(pairs({{0, "LINE"}, {8, "Z"}, {10, "5"}, {230, "0.01"}})));
    CHECK(tilted.warnings.size() == 1);

    // TEXT and HATCH are reported by name, while a POINT and a stray SEQEND or VERTEX pass without
    // a word.
    const ImportResult others = parse(entities(pairs(
        {{0, "TEXT"}, {1, "hi"}, {0, "POINT"}, {10, "1"}, {0, "HATCH"}, {0, "SEQEND"}, {0, "VERTEX"}})));
    CHECK(others.root.children.empty());
    CHECK(others.warnings == std::vector<std::string>{"Skipping unsupported DXF entity: TEXT",
                                                      "Skipping unsupported DXF entity: HATCH"});
}

TEST_CASE("splines")
{
    // The control points zigzag: (0, 0), (1, 1), (2, 0), (3, 1) and so on. Knots are taken as text
    // so that they reach the parser exactly as written.
    const auto spline = [](int degree, int count, const std::vector<const char*>& knots) {
        Pairs p{{0, "SPLINE"}, {71, std::to_string(degree)}};
        for (const char* k : knots)
            p.push_back({40, k});
        for (int i = 0; i < count; ++i) {
            p.push_back({10, std::to_string(i)});
            p.push_back({20, std::to_string(i % 2)});
        }
        return parse(entities(pairs(p)));
    };
    // Four control points with no interior knot are already one Bézier curve, so the points appear
    // unchanged: the first handle is at x = 1 and the end at 3.
    const ImportResult single = spline(3, 4, {"0", "0", "0", "0", "1", "1", "1", "1"});
    const auto& s1 = segmentsOf(single);
    REQUIRE(s1.size() == 2);
    CHECK(segment<CubicTo>(s1, 1).x1 == 1.0f);
    CHECK(segment<CubicTo>(s1, 1).x == 3.0f);

    // One interior knot gains two copies; the halves meet at the curve's point at 0.5.
    const ImportResult split = spline(3, 5, {"0", "0", "0", "0", "0.5", "1", "1", "1", "1"});
    const auto& s2 = segmentsOf(split);
    REQUIRE(s2.size() == 3);
    // The inner handles are midpoints of neighbouring control points: (1 + 2) / 2 = 1.5 before the
    // joint and (2 + 3) / 2 = 2.5 after it. The joint lies midway between these, at x = 2 and y =
    // 0.5.
    const CubicTo& first = segment<CubicTo>(s2, 1);
    const CubicTo& second = segment<CubicTo>(s2, 2);
    CHECK(first.x1 == doctest::Approx(1.0));
    CHECK(first.x2 == doctest::Approx(1.5));
    CHECK(first.x == doctest::Approx(2.0));
    CHECK(first.y == doctest::Approx(0.5));
    CHECK(second.x1 == doctest::Approx(2.5));
    CHECK(second.x == 4.0f);

    // Five control points of degree 3 need 5 + 3 + 1 = 9 knots and only six are given. The curve
    // cannot be evaluated, so the control points are joined by four straight lines.
    const auto& lines = segmentsOf(spline(3, 5, {"0", "0", "0", "1", "1", "1"}));
    REQUIRE(lines.size() == 5);
    CHECK(std::holds_alternative<LineTo>(lines[4]));

    // The interior knot is already double, so the curve is two quadratic pieces that meet at the
    // third control point. Each is raised to a cubic, whose first handle lies two thirds of the
    // way to the quadratic one: 0 + 2/3 * (1 - 0).
    const auto& quadratic = segmentsOf(spline(2, 5, {"0", "0", "0", "1", "1", "2", "2", "2"}));
    REQUIRE(quadratic.size() == 3);
    CHECK(segment<CubicTo>(quadratic, 1).x1 == doctest::Approx(2.0 / 3));
    CHECK(segment<CubicTo>(quadratic, 2).x == 4.0f);

    // A single control point makes no curve and no line either.
    CHECK(spline(3, 1, {"0", "0", "0", "0", "1"}).root.children.empty());
}

TEST_CASE("block insertion")
{
    // The base point (1, 1) lies off the origin, so the line starts one unit to the right of it.
    const std::string block = section("BLOCKS", pairs({{0, "BLOCK"}, {2, "B"}, {10, "1"}, {20, "1"}}) +
                                                    line(2, 1, 3, 1) + pairs({{0, "ENDBLK"}}));
    const std::string insert =
        pairs({{0, "INSERT"}, {2, "B"}, {10, "10"}, {20, "0"}, {41, "2"}, {42, "2"}, {50, "90"}});

    SUBCASE("rotation, scale and base point")
    {
        // The base point goes first: (2, 1) becomes (1, 0). Scaled by 2 it is (2, 0), turned by 90
        // degrees (0, 2), and moved by (10, 0) it is (10, 2). The far end goes the same way to
        // (10, 4).
        const ImportResult r = parse(block + entities(insert));
        const StyledPaths paths = DxfImport::pathsFromResult(r);
        REQUIRE(paths.paths.size() == 1);
        const auto& s = paths.paths[0].subpaths[0].segments;
        CHECK(near(segment<MoveTo>(s, 0).x, 10.0f));
        CHECK(near(segment<MoveTo>(s, 0).y, 2.0f));
        CHECK(near(segment<LineTo>(s, 1).y, 4.0f));
    }
    SUBCASE("two insertions are independent copies")
    {
        // The change is made inside the first group; the second would show it too if both shared
        // the block's shapes.
        ImportResult r = parse(block + entities(insert + insert));
        REQUIRE(r.root.children.size() == 2);
        auto& firstGroup = std::get<ImportGroup>(r.root.children[0].node);
        std::get<ImportShape>(firstGroup.children[0].node).layer = "changed";
        CHECK(shapeAt(groupAt(r.root, 1), 0).layer == "0");
    }
    SUBCASE("missing and unnamed blocks")
    {
        // A name that no block has and an INSERT without group 2 each get a warning of their own,
        // and neither leaves an empty group behind.
        const ImportResult r =
            parse(block + entities(pairs({{0, "INSERT"}, {2, "C"}, {0, "INSERT"}, {8, "0"}})));
        CHECK(r.root.children.empty());
        CHECK(r.warnings ==
              std::vector<std::string>{"INSERT references missing block: C", "INSERT with empty block name"});
    }
    SUBCASE("a second definition replaces the first; inserting itself uses the first")
    {
        // While the second body is read, the name still stands for the first definition. The inner
        // INSERT therefore resolves to the first, and the nesting ends after one level instead of
        // recurring. The group after ENDBLK belongs to that record and must not upset the block.
        const std::string blocks =
            section("BLOCKS", pairs({{0, "BLOCK"}, {2, "B"}}) + line(0, 0, 1, 0) + pairs({{0, "ENDBLK"}}) +
                                  pairs({{0, "BLOCK"}, {2, "B"}}) + line(0, 0, 2, 0) +
                                  pairs({{0, "INSERT"}, {2, "B"}}) + pairs({{0, "ENDBLK"}, {8, "0"}}));
        const ImportResult r = parse(blocks + entities(pairs({{0, "INSERT"}, {2, "B"}})));
        const ImportGroup& outer = groupAt(r.root, 0);
        REQUIRE(outer.children.size() == 2);
        // An end at x = 2 marks the second definition and an end at x = 1 the first one nested in
        // it.
        CHECK(segment<LineTo>(shapeAt(outer, 0).subpaths[0].segments, 1).x == 2.0f);
        CHECK(segment<LineTo>(shapeAt(groupAt(outer, 1), 0).subpaths[0].segments, 1).x == 1.0f);
        CHECK(r.warnings.empty());
    }
}

TEST_CASE("an entity with a number that is not finite, or too large for a float, is dropped and counted once")
{
    // Every number of every path, transforms applied, by layer.
    const auto numbers = [](const ImportResult& r, const std::string& layer) {
        std::vector<double> out;
        for (const StyledPath& path : DxfImport::pathsFromResult(r).paths) {
            // The poisoned entity and the sound one lie on different layers, so the filter tells
            // which of them was kept.
            if (path.layer != layer)
                continue;
            out.push_back(0.0); // one entry per path, so an empty path still counts
            for (const ImportSubpath& subpath : path.subpaths)
                for (const PathSegment& segment : subpath.segments)
                    std::visit(
                        [&out](const auto& s) {
                            using S = std::decay_t<decltype(s)>;
                            // Control points and radii are collected along with end points, since
                            // a bad value in any of them would spoil the drawing. ClosePath holds
                            // no numbers and adds nothing; the last branch takes the remaining
                            // types by their x and y.
                            if constexpr (std::is_same_v<S, CubicTo>)
                                out.insert(out.end(), {s.x1, s.y1, s.x2, s.y2, s.x, s.y});
                            else if constexpr (std::is_same_v<S, QuadTo>)
                                out.insert(out.end(), {s.x1, s.y1, s.x, s.y});
                            else if constexpr (std::is_same_v<S, ArcTo>)
                                out.insert(out.end(), {s.rx, s.ry, s.rotation, s.x, s.y});
                            else if constexpr (!std::is_same_v<S, ClosePath>)
                                out.insert(out.end(), {s.x, s.y});
                        },
                        segment);
        }
        return out;
    };
    const auto allFinite = [](const std::vector<double>& values) {
        return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
    };
    const std::vector<std::string> one{"1 entities with invalid numbers were skipped, the first at line 5"};
    SUBCASE("each number of each kind: nan, inf, -inf and 1e400")
    {
        for (const auto& entity : invalidnumbers::entities()) {
            CAPTURE(entity.kind);
            // The unpoisoned drawing has to give a path and no warning first; otherwise an entity
            // dropped for another reason would pass for one dropped because of its bad number.
            const ImportResult sound = parse(invalidnumbers::drawing(entity, std::string::npos, ""));
            CHECK(!numbers(sound, "L").empty());
            CHECK(sound.warnings.empty());
            invalidnumbers::forEachPoisoned(entity,
                                            [&](int code, const std::string& bad, const std::string& text) {
                                                CAPTURE(code);
                                                CAPTURE(bad);
                                                const ImportResult r = parse(text);
                                                CHECK(numbers(r, "L").empty());
                                                const std::vector<double> kept = numbers(r, "Ok");
                                                // One marker and two points of two numbers each: the
                                                // sound neighbour is kept whole.
                                                CHECK(kept.size() == 5);
                                                CHECK(allFinite(kept));
                                                CHECK(r.warnings == one);
                                            });
        }
    }
    SUBCASE("the float's range on both sides; a number too small reads as 0")
    {
        const auto circle = [](const std::string& radius) {
            return entities(pairs({{0, "CIRCLE"}, {8, "L"}, {10, "0"}, {20, "0"}, {40, radius}}));
        };
        // A float ends at about 3.4028e38, so 3.4e38 fits and 3.5e38 does not, although a double
        // holds both. Values below a double's smallest, such as 1e-400, become 0: the circle then
        // has no radius and vanishes without a warning, while 1e9999 at the other end is counted
        // as invalid.
        CHECK(parse(circle("3.4e38")).warnings.empty());
        CHECK(parse(circle("3.5e38")).warnings == one);
        CHECK(parse(circle("1e39")).warnings == one);
        CHECK(parse(circle("1e-400")).warnings.empty());
        CHECK(parse(circle("0.5e-9999")).warnings.empty());
        CHECK(parse(circle("1e9999")).warnings == one);
        CHECK(parse(circle("+NaN")).warnings == one);
    }
    SUBCASE("insertions: their place, scale and angle, and the base point of their block")
    {
        // Takes the x of the block's base point as text, so the same drawing can carry a bad
        // number in the block or in the insertion.
        const auto blocksFirst = [](const std::string& base, const Pairs& insert) {
            return section("BLOCKS", pairs({{0, "BLOCK"}, {2, "B"}, {10, base}, {20, "0"}}) +
                                         line(0, 0, 1, 0) + pairs({{0, "ENDBLK"}})) +
                   entities(pairs(insert));
        };
        const Pairs sound{{0, "INSERT"}, {2, "B"}, {10, "1"}, {20, "1"}, {41, "2"}, {42, "2"}, {50, "30"}};
        CHECK(parse(blocksFirst("0", sound)).root.children.size() == 1);
        // Starts after the record type and the block name; each of the five numbers that remain is
        // spoiled in turn with the others left sound.
        for (std::size_t i = 2; i < sound.size(); ++i) {
            CAPTURE(sound[i].first);
            Pairs insert = sound;
            insert[i].second = "nan";
            const ImportResult r = parse(blocksFirst("0", insert));
            CHECK(r.root.children.empty());
            REQUIRE(r.warnings.size() == 1);
            // Matched by its beginning only, which leaves out the line number.
            CHECK(r.warnings[0].find("1 entities with invalid numbers were skipped") == 0);
        }
        // A bad base point drops the whole block, so the insertion then finds nothing under that
        // name. The line given is that of the BLOCK record, and the count of invalid entities
        // comes after the other warning.
        const ImportResult r = parse(blocksFirst("inf", sound));
        CHECK(r.root.children.empty());
        CHECK(r.warnings ==
              std::vector<std::string>{"INSERT references missing block: B",
                                       "1 entities with invalid numbers were skipped, the first at "
                                       "line 5"});
    }
}

namespace {

// Level k holds ten insertions of level k - 1, level 0 one line: 10^LEVELS lines, inserted once.
std::string nestedInsertions(int levels)
{
    std::string body = pairs({{0, "BLOCK"}, {2, "L0"}}) + line(0, 0, 1, 1) + pairs({{0, "ENDBLK"}});
    // Each level is written after the one it inserts. The text grows by only ten insertions a
    // level while the expanded drawing grows tenfold, so eight levels need 80 insertions in blocks
    // for 10^8 lines.
    for (int level = 1; level <= levels; ++level) {
        body += pairs({{0, "BLOCK"}, {2, "L" + std::to_string(level)}});
        for (int i = 0; i < 10; ++i)
            body += pairs({{0, "INSERT"}, {2, "L" + std::to_string(level - 1)}, {10, std::to_string(i)}});
        body += pairs({{0, "ENDBLK"}});
    }
    return section("BLOCKS", body) + entities(pairs({{0, "INSERT"}, {2, "L" + std::to_string(levels)}}));
}

} // namespace

TEST_CASE("nested block bomb ends at the expansion cap, at the cost of what it kept" *
          doctest::test_suite("slow"))
{
    // 10^8 lines if nothing stopped it.
    const std::string bomb = nestedInsertions(8);
    // Reading ends with one warning and a usable tree, not with a failure; the count below
    // includes the groups, not just the lines.
    const ImportResult r = parse(bomb);
    CHECK(r.warnings == std::vector<std::string>{"Too many block insertions; drawing truncated"});
    CHECK(countElements(r.root) <= DxfImport::kMaxExpandedElements);

    // Capped at the size of a drawing that fits, the bomb costs what reading that drawing costs:
    // an expansion that went on past the cap, or copied what it then dropped, would cost a
    // thousand times more.
    const std::string fits = nestedInsertions(5);
    std::vector<std::string> warnings;
    // An insertion of L0 is a group and its line, two elements, and each level makes ten of the
    // last plus its own group: 21, 211 and so on up to 211111 for level 5.
    const std::size_t kept = countElements(parse(fits, warnings, DxfImport::kMaxExpandedElements).root);
    // The smaller drawing has to be read whole. If it were truncated, the count taken from it
    // would not be its real size and the comparison would mean little.
    REQUIRE(warnings.empty());
    const ImportResult capped = parse(bomb, warnings, kept);
    CHECK(warnings == std::vector<std::string>{"Too many block insertions; drawing truncated"});
    CHECK(countElements(capped.root) <= kept);
    // Both sides run with the same cap and keep about the same number of elements, so the ratio
    // shows only the work spent on what is thrown away. The limit of 3 leaves room for noise in
    // the timing.
    const double ratio =
        tsupport::CpuRatio([&] { parse(bomb, warnings, kept); }, [&] { parse(fits, warnings, kept); });
    MESSAGE("the capped bomb took " << ratio << " times the CPU of a drawing of its size");
    CHECK(ratio < 3.0);
}

TEST_CASE("the expansion cap: an insertion that reaches it exactly is kept, the next is not")
{
    // Each insertion of B copies the group and its two lines: three elements.
    const std::string blocks = section("BLOCKS", pairs({{0, "BLOCK"}, {2, "B"}}) + line(0, 0, 1, 0) +
                                                     line(1, 0, 1, 1) + pairs({{0, "ENDBLK"}}));
    // Three insertions make nine elements, which is exactly the first cap used.
    const std::string three =
        pairs({{0, "INSERT"}, {2, "B"}, {0, "INSERT"}, {2, "B"}, {0, "INSERT"}, {2, "B"}});
    std::vector<std::string> warnings;
    // Reaching the cap is not exceeding it: 3 * 3 = 9 is kept whole and nothing is reported.
    const ImportResult atCap = parse(blocks + entities(three), warnings, 9);
    CHECK(atCap.root.children.size() == 3);
    CHECK(warnings.empty());
    // Six insertions under a cap of 10: three take 9, and the fourth would bring 12. It is left
    // out whole and not cut to the one element still free, and the warning comes once though three
    // insertions are missing.
    const ImportResult over = parse(blocks + entities(three + three), warnings, 10);
    CHECK(over.root.children.size() == 3);
    CHECK(warnings == std::vector<std::string>{"Too many block insertions; drawing truncated"});
}

TEST_CASE("readFile: a file on disk, and one that cannot be opened")
{
    tsupport::TempDir dir;
    const std::string path = dir.file("a.dxf");
    // The bytes on disk are the same text the other tests give to parse, so only the reading of
    // the file is new here.
    tsupport::WriteBytes(path, entities(line(0, 0, 1, 1)));
    CHECK(DxfImport::readFile(path).root.children.size() == 1);
    const ImportResult missing = DxfImport::readFile(dir.file("none.dxf"));
    CHECK(missing.warnings == std::vector<std::string>{"Could not open file: " + dir.file("none.dxf")});
    // A directory is reported like a missing file, though on some systems opening one for reading
    // succeeds.
    CHECK(DxfImport::readFile(dir.path()).warnings ==
          std::vector<std::string>{"Could not open file: " + dir.path()});
}

TEST_CASE("mutated and truncated texts never crash" * doctest::test_suite("slow"))
{
    const std::string blocks =
        section("BLOCKS", pairs({{0, "BLOCK"}, {2, "B"}, {10, "1"}}) + line(0, 0, 1, 1) +
                              pairs({{0, "INSERT"}, {2, "B"}, {0, "ENDBLK"}}));
    // Holds a header, a layer, a block that inserts its own name and one of each drawable entity,
    // many with groups left out, so that an edit can land in any branch of the reader. The arc's
    // end angle of -1e30 tests that bringing an angle into range ends.
    const std::string seed =
        section("HEADER", pairs({{9, "$INSUNITS"}, {70, "4"}})) + layerTable({{1, "A"}}) + blocks +
        entities(
            pairs({{0, "CIRCLE"}, {40, "2"},         {0, "ARC"},    {40, "1"}, {51, "-1e30"}, {0, "ELLIPSE"},
                   {11, "1"},     {0, "LWPOLYLINE"}, {10, "0"},     {10, "1"}, {42, "2"},     {0, "SPLINE"},
                   {10, "0"},     {20, "0"},         {10, "1"},     {20, "1"}, {10, "2"},     {20, "0"},
                   {10, "3"},     {20, "1"},         {10, "4"},     {20, "0"}, {40, "0"},     {40, "0"},
                   {40, "0"},     {40, "0"},         {40, "0.5"},   {40, "1"}, {40, "1"},     {40, "1"},
                   {40, "1"},     {0, "POLYLINE"},   {0, "VERTEX"}, {10, "1"}, {0, "VERTEX"}, {0, "SEQEND"},
                   {0, "INSERT"}, {2, "B"},          {50, "30"}}));
    auto rng = tsupport::MakeRng();
    // Digits, signs, line ends and letters from the keywords: edits made of these often give a
    // text that is nearly valid and gets deep into the reader, where random bytes would mostly
    // stop at the first group code.
    const char alphabet[] = "0123456789-+.eE \n\r\tABCINSERTLEX$";
    std::size_t shapes = 0;
    const int iterations = tsupport::TestRounds(100000);
    for (int i = 0; i < iterations; ++i) {
        // Every round starts from the sound text again, so damage does not pile up and a failure
        // comes from at most four edits.
        std::string text = seed;
        const int edits = 1 + static_cast<int>(rng() % 4);
        // Cutting at position 0 leaves an empty text, and the next edit would then take a
        // remainder by zero.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const std::size_t at = rng() % text.size();
            switch (rng() % 4) {
            case 0:
                // The array's size includes the closing zero byte, which is left out of the
                // choice.
                text[at] = alphabet[rng() % (sizeof alphabet - 1)];
                break;
            case 1:
                // Removes one to eight characters; near the end erase takes just what is left.
                text.erase(at, 1 + rng() % 8);
                break;
            case 2:
                text.insert(at, 1, alphabet[rng() % (sizeof alphabet - 1)]);
                break;
            default:
                // Cuts the text off at a random place, which may fall within a number or a
                // keyword.
                text.resize(at);
                break;
            }
        }
        const ImportResult r = parse(text);
        shapes += r.root.children.size();
    }
    // A reader that gave nothing for every text would not crash either, so at least some of the
    // edited texts must still yield shapes.
    CHECK(shapes > 0);
}
