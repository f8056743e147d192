/*
 * Feeds small DXF texts to DxfReader and compares its layers, blocks, errors, units and log
 * messages with expected values. Most cases build their text with DxfText, wrap it with entities()
 * and hand it to Read, which parses in its constructor, so the results are ready once the object
 * exists. Read's helpers then pick out a layer, a flat list of polylines or an error text.
 * Expected line numbers follow from how the text is built, so an added or removed pair shifts
 * them. The slow cases have Python's ezdxf write drawings to compare against, or mutate one base
 * text at random and check that the output stays bounded.
 */
#include "import/dxfreader/DxfReader.h"

#include "base/str.h"
#include "capturedlog.h"
#include "invalidnumbers.h"
#include "testrounds.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Builds DXF text pair by pair.
class DxfText
{
public:
    // Returns the object itself so that pairs chain as (0, "LINE")(10, 1). The value is written as
    // it comes: a line end inside it would add a line and put the codes and values after it out of
    // step.
    DxfText& operator()(int code, const std::string& value)
    {
        m_text += std::to_string(code) + "\n" + value + "\n";
        return *this;
    }
    // Takes integer arguments too: an int, even a literal 0, converts to double by a standard
    // conversion, which overload resolution prefers to building a string. So (70, 4) writes "4"
    // without a decimal point.
    DxfText& operator()(int code, double value)
    {
        std::ostringstream out;
        // 17 significant digits are enough for a double to be read back as the same double. The
        // stream's default of 6 would move points by far more than the 1e-9 the tests allow.
        out.precision(17);
        out << value;
        return (*this)(code, out.str());
    }
    DxfText& section(const std::string& name) { return (*this)(0, "SECTION")(2, name); }
    DxfText& endsec() { return (*this)(0, "ENDSEC"); }
    DxfText& eof() { return (*this)(0, "EOF"); }
    // The reference lives as long as the DxfText. Callers that chain on a temporary copy the
    // string within the same expression, before the temporary ends.
    const std::string& str() const { return m_text; }

private:
    std::string m_text;
};

// Holds one parse and what it logged. The log is declared before the reader, so it is set up
// before the constructor body calls readText and outlives the reader; swapping the two members
// would change that order.
struct Read
{
    tsupport::CapturedLog log;
    DxfReader reader;
    explicit Read(const std::string& text) { reader.readText(text); }
    // Finds the first layer record whose name equals the given one exactly. The pointer refers
    // into the reader's own vector, so it is valid only as long as this Read; nullptr means that
    // no record has the name, which differs from a record without polylines.
    const DxfReader::Layer* layer(const std::string& name) const
    {
        for (const auto& l : reader.layers)
            if (l.layer == name)
                return &l;
        return nullptr;
    }
    // Copies the polylines of the layer records in record order; those inside blocks are not
    // included. The vector is a temporary at the call, so tests copy the element they want, as in
    // const auto p = r.polylines().at(0), instead of binding a reference to it.
    std::vector<CPolyline> polylines() const
    {
        std::vector<CPolyline> all;
        for (const auto& l : reader.layers)
            all.insert(all.end(), l.polylines.begin(), l.polylines.end());
        return all;
    }
    // Gives an empty string for an index past the end, so a missing error fails the comparison in
    // the test instead of reading outside the vector.
    std::string error(std::size_t i = 0) const
    {
        return i < reader.errors.size() ? vx::ToUTF8(reader.errors[i]) : std::string();
    }
};

std::string entities(const DxfText& body)
{
    return DxfText().section("ENTITIES").str() + body.str() + "0\nENDSEC\n0\nEOF\n";
}

// Compares x and y with an absolute tolerance and ignores z, which tests check on its own where it
// matters. A coordinate that is NaN makes the comparison false, so it cannot pass as near.
bool near(const Point& p, double x, double y, double tol = 1e-9)
{
    return std::fabs(p.x - x) <= tol && std::fabs(p.y - y) <= tol;
}

} // namespace

TEST_CASE("DxfReader: lines of the file and their ends")
{
    struct Case
    {
        const char* name;
        std::string text;
        std::size_t polylines;
    };
    const std::string line = "0\nLINE\n8\n0\n10\n1\n20\n2\n11\n3\n21\n4\n";
    // The same line from (1, 2) to (3, 4) must come out for each way of ending lines. In the case
    // with blanks, the entity name "LINE " also carries one, so names need trimming as well as
    // codes. The last case ends with a code that has no value line: the lone 0 must neither count
    // as a pair nor disturb the LINE before it.
    const Case cases[] = {
        {"LF", "0\nSECTION\n2\nENTITIES\n" + line + "0\nENDSEC\n0\nEOF\n", 1},
        {"CR LF",
         "0\r\nSECTION\r\n2\r\nENTITIES\r\n0\r\nLINE\r\n10\r\n1\r\n20\r\n2\r\n11\r\n3\r\n21\r\n4\r\n0\r\nENDS"
         "EC\r\n",
         1},
        {"lone CR", "0\rSECTION\r2\rENTITIES\r0\rLINE\r10\r1\r20\r2\r11\r3\r21\r4\r0\rENDSEC", 1},
        {"no final line end", "0\nSECTION\n2\nENTITIES\n" + line + "0\nENDSEC", 1},
        {"blanks around codes",
         "  0\nSECTION\n2  \nENTITIES\n\t0\nLINE \n10\n 1\n20\n2\n11\n3\n21\n4\n0\nENDSEC\n", 1},
        {"odd number of lines", "0\nSECTION\n2\nENTITIES\n" + line + "0\nENDSEC\n0", 1},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        Read r(c.text);
        // Has to stop the test on a mismatch, since the next line indexes the first polyline.
        REQUIRE(r.polylines().size() == c.polylines);
        const CPolyline p = r.polylines()[0];
        REQUIRE(p.Size() == 2);
        CHECK(near(p[0], 1, 2));
        CHECK(near(p[1], 3, 4));
    }
    // The pair lines count from 1, two per pair: the error of a LINE without 21 names the line of
    // the pair after it.
    Read r(entities(DxfText()(0, "LINE")(10, 1)(20, 2)(11, 3)(0, "LINE")(10, 1)(20, 2)(11, 3)(21, 4)));
    CHECK(r.error() == "LINE 13: Line error");
    CHECK(r.polylines().size() == 1);
}

TEST_CASE("DxfReader: header units")
{
    struct Case
    {
        const char* name;
        std::string text;
        double scale;
        bool known;
    };
    // Puts the variables in a HEADER section. A variable takes two pairs, its name under code 9
    // and then its value, so the cases can vary the name, the value's code and the order freely.
    const auto header = [](const DxfText& vars) {
        return DxfText().section("HEADER").str() + vars.str() + "0\nENDSEC\n0\nEOF\n";
    };
    // The scale converts drawing units to millimetres: 25.4 for an inch, 12 x 25.4 = 304.8 for a
    // foot, 25.4 / 1000 = 0.0254 for a thousandth of an inch. Where no usable unit is found the
    // scale stays 1.0 and unitsKnown is false, which sets it apart from a drawing in millimetres.
    // The name is matched outside HEADER and under code 999 as well. A name in the last pair has
    // no value behind it and must count as no unit, as must a value pair with a code other than
    // 70.
    const Case cases[] = {
        {"INSUNITS 4", header(DxfText()(9, "$INSUNITS")(70, 4)), 1.0, true},
        {"INSUNITS 1", header(DxfText()(9, "$INSUNITS")(70, 1)), 25.4, true},
        {"INSUNITS 2", header(DxfText()(9, "$INSUNITS")(70, 2)), 304.8, true},
        {"INSUNITS 5", header(DxfText()(9, "$INSUNITS")(70, 5)), 10.0, true},
        {"INSUNITS 6", header(DxfText()(9, "$INSUNITS")(70, 6)), 1000.0, true},
        {"INSUNITS 9", header(DxfText()(9, "$INSUNITS")(70, 9)), 0.0254, true},
        {"INSUNITS 13", header(DxfText()(9, "$INSUNITS")(70, 13)), 0.001, true},
        // A unitless or unlisted $INSUNITS leaves the units to $MEASUREMENT, as the import reads them.
        {"INSUNITS 0 with MEASUREMENT 0 (inch)",
         header(DxfText()(9, "$INSUNITS")(70, 0)(9, "$MEASUREMENT")(70, 0)), 25.4, true},
        {"INSUNITS 0 with MEASUREMENT 1", header(DxfText()(9, "$INSUNITS")(70, 0)(9, "$MEASUREMENT")(70, 1)),
         1.0, true},
        {"INSUNITS 10 (yard) with MEASUREMENT 0",
         header(DxfText()(9, "$INSUNITS")(70, 10)(9, "$MEASUREMENT")(70, 0)), 25.4, true},
        {"INSUNITS 4 wins over MEASUREMENT 0",
         header(DxfText()(9, "$INSUNITS")(70, 4)(9, "$MEASUREMENT")(70, 0)), 1.0, true},
        {"INSUNITS 0 alone", header(DxfText()(9, "$INSUNITS")(70, 0)), 1.0, false},
        {"INSUNITS 3 (mile)", header(DxfText()(9, "$INSUNITS")(70, 3)), 1.0, false},
        {"INSUNITS huge", header(DxfText()(9, "$INSUNITS")(70, "1e300")), 1.0, false},
        {"MEASUREMENT 0", header(DxfText()(9, "$MEASUREMENT")(70, 0)), 25.4, true},
        {"MEASUREMENT 1", header(DxfText()(9, "$MEASUREMENT")(70, 1)), 1.0, true},
        {"MEASUREMENT without 70", header(DxfText()(9, "$MEASUREMENT")(280, 0)), 1.0, false},
        {"MEASUREMENT before INSUNITS", header(DxfText()(9, "$MEASUREMENT")(70, 0)(9, "$INSUNITS")(70, 4)),
         1.0, true},
        {"INSUNITS outside HEADER", entities(DxfText()(999, "$INSUNITS")(70, 1)), 25.4, true},
        {"INSUNITS as the very first pair", "9\n$INSUNITS\n70\n1\n", 1.0, false},
        {"INSUNITS as the last pair", "0\nSECTION\n9\n$INSUNITS\n", 1.0, false},
        {"MEASUREMENT as the last pair", "0\nSECTION\n9\n$MEASUREMENT\n", 1.0, false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        Read r(c.text);
        // Scale and flag are checked together because 1.0 stands both for known millimetres and
        // for unknown units.
        CHECK(r.reader.unitScale == doctest::Approx(c.scale));
        CHECK(r.reader.unitsKnown == c.known);
    }
}

TEST_CASE("DxfReader: value and code texts read as the C library reads them")
{
    // The start x of a LINE, written as odd texts; the C library's own reading is the judge.
    const char* values[] = {
        "1.5",
        "-0",
        ".5",
        "5.",
        "+2.25",
        "0x1A",
        "1.5e",
        "1.5abc",
        "1,5",
        "1e-320",
        "1e-400",
        "0.1e1",
        "00012.5",
        "1E2",
        "-.75e-1",
        "",
        "abc",
        "4.9406564584124654e-324",
        "123456789012345678901234567890",
        "0.30000000000000004441",
        "2.2250738585072011e-308",
    };
    // The value is a C string, so it takes the string overload and reaches the reader unchanged
    // instead of being formatted from a double. The texts cover forms where readers tend to
    // differ: "0x1A" is 26, "1.5e" and "1.5abc" give 1.5, and "abc" gives 0.
    for (const char* value : values) {
        CAPTURE(value);
        Read r(entities(DxfText()(0, "LINE")(10, value)(20, 2)(11, 3)(21, 4)));
        // Text that does not start with a number still counts as a given coordinate, with the
        // value 0, so the LINE is complete and one polyline is expected for each text.
        REQUIRE(r.polylines().size() == 1);
        // The comparison below works on bytes, so it also tells -0 from 0, which == would treat as
        // equal.
        const double expected = std::strtod(value, nullptr);
        // Bit for bit: a reading that rounds differently moves ends that must meet.
        CHECK(std::memcmp(&r.polylines()[0][0].x, &expected, sizeof expected) == 0);
    }
    // Codes as strtol reads them, saturated at the int range: only the last reads as 10.
    struct Code
    {
        const char* text;
        bool isX;
    };
    // "010" is decimal ten and not octal eight, "10.9" and "10abc" stop at the first character
    // that is no digit, and "1e1" reads as 1. The two long numbers lie outside int and must end at
    // its limits instead of wrapping around to some other code.
    const Code codes[] = {{"+10", true},          {"010", true},           {"10.9", true}, {"10abc", true},
                          {"99999999999", false}, {"-99999999999", false}, {"", false},    {"1e1", false}};
    for (const Code& c : codes) {
        CAPTURE(c.text);
        // Written as raw text because DxfText takes its codes as int and could not spell "+10" or
        // "10abc".
        Read coded(DxfText().section("ENTITIES").str() + "0\nLINE\n" + c.text +
                   "\n7\n20\n2\n11\n3\n21\n4\n0\nENDSEC\n");
        // When the code does not read as 10, the LINE has no start x. It is then incomplete and
        // gives no polyline, so the count alone shows how the code was read.
        CHECK(coded.polylines().size() == (c.isX ? 1u : 0u));
        if (c.isX && !coded.polylines().empty())
            CHECK(coded.polylines()[0][0].x == 7.0);
    }
}

TEST_CASE("DxfReader: sections, layers and blocks")
{
    SUBCASE("a file without sections logs each top-level pair and yields nothing")
    {
        Read r("0\nLINE\n2\nNAME\n8\n0\n0\nEOF\n");
        CHECK(r.reader.layers.empty());
        CHECK(r.log.Contains("---BEGIN DXF---"));
        CHECK(r.log.Count("DXF Skipping line:") == 3);
        CHECK(r.log.Contains("DXF Skipping line:7, 0->EOF"));
    }
    SUBCASE("entities of one layer make one record; a polyline adds the empty name for its SEQEND")
    {
        // Neither entity opens a second record for layer "0": the circle's polyline joins the
        // line's, which gives one record with two polylines.
        Read r(entities(DxfText()(0, "LINE")(8, "0")(10, 0)(20, 0)(11, 1)(21, 1)(0, "CIRCLE")(8, "0")(10, 0)(
            20, 0)(30, 0)(40, 1)));
        REQUIRE(r.reader.layers.size() == 1);
        CHECK(r.reader.layers[0].layer == "0");
        CHECK(r.reader.layers[0].polylines.size() == 2);

        // The SEQEND has no layer code of its own, so it leads to a record with the empty name
        // next to the one for "0". That record holds no polylines, so code that walks the layers
        // has to expect empty ones.
        Read q(entities(DxfText()(0, "LINE")(8, "0")(10, 0)(20, 0)(11, 1)(21, 1)(0, "POLYLINE")(8, "0")(
            66, 1)(0, "VERTEX")(10, 0)(20, 0)(0, "VERTEX")(10, 1)(20, 0)(0, "SEQEND")));
        CHECK(q.reader.layers.size() == 2);
        REQUIRE(q.layer("") != nullptr);
        CHECK(q.layer("")->polylines.empty());
        CHECK(q.layer("0")->polylines.size() == 2);
    }
    SUBCASE("layer names match byte for byte")
    {
        Read r(entities(DxfText()(0, "LINE")(8, "Cut")(10, 0)(20, 0)(11, 1)(21, 1)(0, "LINE")(8, "cut")(
            10, 0)(20, 0)(11, 1)(21, 1)));
        CHECK(r.reader.layers.size() == 2);
    }
    SUBCASE("an unsupported entity leads to the record with the empty name")
    {
        // The text's own layer "Notes" gets no record; just the one with the empty name appears.
        Read r(entities(DxfText()(0, "TEXT")(8, "Notes")(10, 0)(20, 0)(1, "hello")));
        REQUIRE(r.reader.layers.size() == 1);
        CHECK(r.reader.layers[0].layer.empty());
    }
    SUBCASE("tables and skipped sections")
    {
        // The LAYER table has an ENDSEC before its ENDTAB, and two sections whose content is not
        // drawn follow. The ENTITIES section behind them must still be found, which the single
        // polyline shows.
        const std::string text =
            DxfText()
                .section("TABLES")(0, "TABLE")(2, "LAYER")(0, "LAYER")(2, "Cut")(0, "ENDSEC")(0, "ENDTAB")
                .endsec()
                .section("OBJECTS")(0, "DICTIONARY")(5, "C")
                .endsec()
                .section("CLASSES")(0, "CLASS")
                .endsec()
                .str() +
            entities(DxfText()(0, "LINE")(10, 0)(20, 0)(11, 1)(21, 1));
        Read r(text);
        CHECK(r.polylines().size() == 1);
        CHECK(r.log.Contains("\tDXF TABLES (Line "));
        CHECK(r.log.Contains("\tDXF OBJECTS consumed 3 lines "));
        CHECK(r.log.Contains("\tDXF Skipping line:"));
    }
    SUBCASE("a block with two lines")
    {
        // Codes 10 and 20 occur both in the block's head and in its lines. Those before the first
        // entity are the base point (5, 6); those after a LINE belong to that line.
        const std::string text =
            DxfText()
                .section("BLOCKS")(0, "BLOCK")(8, "0")(2, "Part")(5, "1F")(10, 5)(20, 6)(30, 0)(0, "LINE")(
                    10, 0)(20, 0)(11, 1)(21, 0)(0, "LINE")(10, 1)(20, 0)(11, 1)(21, 1)(0, "ENDBLK")
                .endsec()
                .eof()
                .str();
        Read r(text);
        // Lines inside a block stay with the block and must not show up as drawn layers.
        CHECK(r.reader.layers.empty());
        REQUIRE(r.reader.blocks.size() == 1);
        const auto& b = r.reader.blocks[0];
        CHECK(b.name == "Part");
        CHECK(b.handle == "1F");
        CHECK(near(b.basePoint, 5, 6));
        CHECK(b.line == 7);
        CHECK(b.polylines.size() == 2);
        CHECK(r.log.Contains("BEGIN BLOCK LINE: 7, 1F"));
    }
    SUBCASE("SECTION or BLOCK as the last pair")
    {
        // The text ends where the section's name should follow, and in the second one where the
        // block's head should. The reader must stop there without looking past the last pair, and
        // must not keep a half-read block.
        Read r("0\nSECTION\n");
        CHECK(r.reader.layers.empty());
        Read q("0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n");
        CHECK(q.reader.blocks.empty());
    }
}

TEST_CASE("DxfReader: entities")
{
    SUBCASE("LINE without z lies at 0")
    {
        Read r(entities(DxfText()(0, "LINE")(10, 1)(20, 2)(11, 3)(21, 4)));
        const auto p = r.polylines().at(0);
        CHECK(p[0].z == 0.0);
        CHECK(p[1].z == 0.0);
    }
    SUBCASE("CIRCLE: 200 points from (15, 10) around to (15, 10)")
    {
        // The first and the last of the 200 points are both at angle 0, (10 + 5, 10), so there are
        // 199 steps and the outline closes without an extra point.
        Read r(entities(DxfText()(0, "CIRCLE")(10, 10)(20, 10)(30, 0)(40, 5)));
        const auto p = r.polylines().at(0);
        REQUIRE(p.Size() == 200);
        CHECK(near(p.Front(), 15, 10));
        CHECK(near(p.Back(), 15, 10, 1e-9));
    }
    SUBCASE("ARC from 350 to 10 degrees sweeps through 0 and ends on its end angle")
    {
        // The end angle is below the start, so it has to be raised by 360: the arc runs from 350
        // to 370 degrees, a sweep of 20.
        Read r(entities(DxfText()(0, "ARC")(10, 0)(20, 0)(30, 0)(40, 10)(50, 350)(51, 10)));
        const auto p = r.polylines().at(0);
        REQUIRE(p.Size() == 200);
        const double a0 = 350 * M_PI / 180, a1 = 10 * M_PI / 180;
        CHECK(near(p.Front(), 10 * std::cos(a0), 10 * std::sin(a0)));
        CHECK(near(p.Back(), 10 * std::cos(a1), 10 * std::sin(a1)));
        // Over 20 degrees, 199 steps at radius 10 lie about 0.018 apart, so a sweep through angle
        // 0 must leave a point with |y| below 0.06. An arc taken the other way round, from 350
        // down to 10, would have none there.
        bool crossesZero = false;
        for (const Point& q : p.GetPoints())
            crossesZero |= q.x > 9.99 && std::fabs(q.y) < 0.06;
        CHECK(crossesZero);
    }
    SUBCASE("long curves: every flattened point lies where its own angle puts it")
    {
        // Radius 5000 at the default tolerance gives thousands of points per arc: each must match
        // the sine and cosine of its own angle, however it was computed.
        struct Case
        {
            const char* name;
            DxfText text;
            // The exact point i of n.
            Point (*exact)(std::size_t i, std::size_t n);
        };
        // The exact formulas are lambdas without captures, so they convert to plain function
        // pointers. Each gets the number of points actually produced, so the check holds for
        // whatever count the tolerance leads to, provided that the steps are even and both ends
        // are included.
        const Case cases[] = {
            {"ARC", DxfText()(0, "ARC")(10, 0)(20, 0)(30, 0)(40, 5000)(50, 0)(51, 180),
             [](std::size_t i, std::size_t n) {
                 // n points that include both ends make n - 1 steps. Dividing by n would put the
                 // last point one step short of the end angle.
                 const double a = i * M_PI / (n - 1);
                 return Point(5000 * std::cos(a), 5000 * std::sin(a), 0);
             }},
            {"CIRCLE", DxfText()(0, "CIRCLE")(10, 0)(20, 0)(30, 0)(40, 5000),
             [](std::size_t i, std::size_t n) {
                 const double a = i * 2 * M_PI / (n - 1);
                 return Point(5000 * std::cos(a), 5000 * std::sin(a), 0);
             }},
            {"ELLIPSE",
             DxfText()(0, "ELLIPSE")(10, 0)(20, 0)(30, 0)(11, 4000)(21, 0)(31, 0)(40, 0.5)(41, 0)(42,
                                                                                                  2 * M_PI),
             [](std::size_t i, std::size_t n) {
                 // The major axis is 4000 and the ratio 0.5, so the minor axis is 2000. The angle
                 // is the ellipse's parameter, not the direction from the centre to the point.
                 const double a = i * 2 * M_PI / (n - 1);
                 return Point(4000 * std::cos(a), 2000 * std::sin(a), 0);
             }},
            // A half turn from (0, 0) to (10000, 0) about (5000, 0): n steps, n - 1 points between.
            {"LWPOLYLINE bulge",
             DxfText()(0, "LWPOLYLINE")(100, "AcDbPolyline")(90, 2)(70, 0)(10, 0)(20, 0)(42, 1)(10, 10000)(20,
                                                                                                           0),
             [](std::size_t i, std::size_t n) {
                 // A bulge is the tangent of a quarter of the sweep, so bulge 1 gives 4 x atan(1)
                 // = pi, a half turn. It is positive and thus counter-clockwise, which takes the
                 // arc from (0, 0) below the chord: at a = pi / 2 the point is (5000, -5000).
                 const double a = i * M_PI / (n - 1);
                 return Point(5000 - 5000 * std::cos(a), -5000 * std::sin(a), 0);
             }},
        };
        for (const Case& c : cases) {
            const std::string name = c.name;
            CAPTURE(name);
            Read r(entities(c.text));
            const auto p = r.polylines().at(0);
            REQUIRE(p.Size() >= 200);
            double worst = 0;
            for (std::size_t i = 0; i < p.Size(); ++i) {
                const Point e = c.exact(i, p.Size());
                worst = std::max(worst, std::max(std::fabs(p[i].x - e.x), std::fabs(p[i].y - e.y)));
            }
            // At 5000 a double has a spacing of about 9e-13, so 1e-9 leaves room for rounding in
            // one sine or cosine but little for an error that grows from point to point over
            // thousands of steps.
            CHECK(worst < 1e-9);
        }
    }
    SUBCASE("ARC of more than 200 steps still ends on its end point")
    {
        // r = 25 at the default tolerance: |sweep| / step is fractional and above 200.
        Read q(entities(DxfText()(0, "ARC")(10, 0)(20, 0)(30, 0)(40, 25)(50, 0)(51, 270)));
        // At 270 degrees the end point is (0, -25). As the sweep is no whole number of tolerance
        // steps, the arc meets this point only if its steps are fitted to the sweep or the end is
        // set directly.
        const auto p = q.polylines().at(0);
        CHECK(p.Size() > 200);
        CHECK(near(p.Back(), 0, -25, 1e-9));
    }
    SUBCASE("ARC whose end lies more than a turn below its start is lifted by whole turns")
    {
        // 10 to -370 degrees is 10 to 350: one 360 added would leave the end below the start and
        // sweep clockwise through 0.
        Read r(entities(DxfText()(0, "ARC")(10, 0)(20, 0)(30, 0)(40, 10)(50, 10)(51, -370)));
        const auto p = r.polylines().at(0);
        REQUIRE(p.Size() >= 200);
        const double a0 = 10 * M_PI / 180, a1 = 350 * M_PI / 180;
        CHECK(near(p.Front(), 10 * std::cos(a0), 10 * std::sin(a0)));
        CHECK(near(p.Back(), 10 * std::cos(a1), 10 * std::sin(a1), 1e-9));
        // Counter-clockwise through 180 degrees, never through 0.
        bool throughLeft = false, throughZero = false;
        for (const Point& q : p.GetPoints()) {
            // At radius 10, x below -9.99 means within about 2.5 degrees of 180. The sweep of 340
            // degrees has at least 199 steps of at most 1.71 degrees, so a correct arc has points
            // there. Its largest x is at the ends, 10 x cos(10 degrees) = 9.85, so no point of it
            // can exceed 9.99.
            throughLeft |= q.x < -9.99;
            throughZero |= q.x > 9.99;
        }
        CHECK(throughLeft);
        CHECK_FALSE(throughZero);
    }
    SUBCASE("ARC from 0 to 0 degrees yields 200 copies of its start")
    {
        // Equal angles stay a sweep of zero and are not raised to a full turn. Code that uses the
        // result has to cope with a polyline of length zero, here 200 times the point (2, 0).
        Read r(entities(DxfText()(0, "ARC")(10, 0)(20, 0)(30, 0)(40, 2)(50, 0)(51, 0)));
        const auto p = r.polylines().at(0);
        REQUIRE(p.Size() == 200);
        CHECK(near(p.Back(), 2, 0));
    }
    SUBCASE("extrusion (0, 0, -1) mirrors ARC, CIRCLE and LWPOLYLINE alike")
    {
        // None of the three entities has a layer code, so they land in one record and keep the
        // order of the file: arc, circle, polyline.
        Read r(entities(DxfText()(0, "ARC")(10, 10)(20, 0)(30, 0)(40, 1)(50, 0)(51, 90)(210, 0)(220, 0)(
            230, -1)(0, "CIRCLE")(10, 10)(20, 0)(30, 0)(40, 1)(210, 0)(220, 0)(230, -1)(0, "LWPOLYLINE")(
            100, "AcDbPolyline")(90, 2)(70, 0)(10, 10)(20, 0)(10, 11)(20, 0)(210, 0)(220, 0)(230, -1)));
        const auto all = r.polylines();
        REQUIRE(all.size() == 3);
        // The arc starts at (10 + 1, 0) in its own coordinates; the extrusion turns x into -x,
        // which gives (-11, 0).
        CHECK(near(all[0].Front(), -11, 0));
        // The mean x stands for the centre. The start point occurs twice among the 200 points,
        // which shifts the mean by 1 / 200 to about -10.005, well inside the tolerance of one
        // percent.
        double cx = 0;
        for (const Point& q : all[1].GetPoints())
            cx += q.x;
        CHECK(cx / all[1].Size() == doctest::Approx(-10).epsilon(0.01));
        CHECK(near(all[2].Front(), -10, 0));
        CHECK(near(all[2].Back(), -11, 0));
    }
    SUBCASE("ARC below the tolerance adds nothing and is no error")
    {
        // An arc this small is left out silently, unlike one whose radius is missing, which is
        // reported. Code that counts entities must not take an empty error list to mean that each
        // one was drawn.
        Read r(entities(DxfText()(0, "ARC")(10, 0)(20, 0)(30, 0)(40, 0.0001)(50, 0)(51, 90)));
        CHECK(r.polylines().empty());
        CHECK(r.reader.errors.empty());
    }
    SUBCASE("CIRCLE and ARC without z lie at 0; without a radius they are errors")
    {
        Read r(entities(DxfText()(0, "CIRCLE")(8, "A")(10, 1)(20, 2)(40, 3)(0, "ARC")(8, "A")(10, 1)(20, 2)(
            40, 3)(50, 0)(51, 90)(0, "CIRCLE")(10, 1)(20, 2)(30, 0)(0, "ARC")(10, 1)(20, 2)(50, 0)(51, 90)));
        const auto all = r.polylines();
        // The first two entities are complete apart from z and give the two polylines: the circle
        // starts at (1 + 3, 2) and the arc ends at 90 degrees on (1, 2 + 3). The other two lack
        // code 40 and give one error each, in the order of the file.
        REQUIRE(all.size() == 2);
        CHECK(near(all[0].Front(), 4, 2));
        CHECK(all[0].Front().z == 0.0);
        CHECK(near(all[1].Back(), 1, 5));
        CHECK(all[1].Back().z == 0.0);
        REQUIRE(r.reader.errors.size() == 2);
        CHECK(r.error(0).find("Circle error") != std::string::npos);
        CHECK(r.error(1).find("Arc error") != std::string::npos);
    }
    SUBCASE(
        "ELLIPSE of ratio 1 over a full turn is a closed circle; reversed parameters sweep counter-clockwise")
    {
        Read r(entities(
            DxfText()(0, "ELLIPSE")(10, 0)(20, 0)(30, 0)(11, 3)(21, 0)(31, 0)(40, 1)(41, 0)(42, 2 * M_PI)));
        const auto p = r.polylines().at(0);
        REQUIRE(p.Size() == 200);
        CHECK(near(p.Back(), p.Front().x, p.Front().y, 1e-9));

        // The end parameter is below the start, so it is raised by a full turn: from 1.5 pi to 2.5
        // pi, a sweep of pi. Swapping the two instead would draw the other half, through x = -3.
        Read q(entities(DxfText()(0, "ELLIPSE")(10, 0)(20, 0)(30, 0)(11, 3)(21, 0)(31, 0)(40, 0.5)(
            41, 1.5 * M_PI)(42, 0.5 * M_PI)));
        const auto e = q.polylines().at(0);
        CHECK(near(e.Front(), 0, -1.5, 1e-9));
        CHECK(near(e.Back(), 0, 1.5, 1e-9));
        // Counter-clockwise from the bottom to the top passes x = +3.
        CHECK(near(e[100], 3, 0, 0.05));
    }
    SUBCASE("SPLINE end points")
    {
        // Clamped cubic: ends on its last control point.
        Read r(entities(
            DxfText()(0, "SPLINE")(100, "AcDbSpline")(70, 8)(71, 3)(72, 8)(73, 4)(74, 0)(40, 0)(40, 0)(40, 0)(
                40, 0)(40, 1)(40, 1)(40, 1)(40, 1)(10, 0)(20, 0)(10, 1)(20, 2)(10, 3)(20, 2)(10, 4)(20, 0)));
        const auto p = r.polylines().at(0);
        // With four control points the curve has max(350, 20 x 4) = 350 samples, by the same count
        // as in the ezdxf check further down. They start at the first knot and stop one step short
        // of the last, so the end point is one more.
        CHECK(p.Size() == 351);
        CHECK(near(p.Front(), 0, 0));
        CHECK(near(p.Back(), 4, 0));
        // Degree 1 always ends on the last control point.
        Read q(entities(DxfText()(0, "SPLINE")(100, "AcDbSpline")(71, 1)(72, 4)(73, 2)(74, 0)(40, 0)(40, 0)(
            40, 1)(40, 1)(10, 0)(20, 0)(10, 5)(20, 5)));
        CHECK(near(q.polylines().at(0).Back(), 5, 5));
    }
    SUBCASE("SPLINE count errors")
    {
        struct Case
        {
            const char* name;
            DxfText body;
            const char* error;
        };
        // Takes the text by value and returns a copy, so each case goes on from its own entity
        // head. It adds eight knots, which is what a cubic with four control points needs: 4 + 3 +
        // 1.
        const auto knots = [](DxfText t) {
            return t(40, 0)(40, 0)(40, 0)(40, 0)(40, 1)(40, 1)(40, 1)(40, 1);
        };
        const auto cps = [](DxfText t, int n) {
            for (int i = 0; i < n; ++i)
                t(10, i)(20, i);
            return t;
        };
        // Each case breaks one rule that ties the counts together: declared and given control
        // points, x against y, declared and given fit points, declared and given knots, and knots
        // = points + degree + 1. With degree 5 and four points that last rule asks for ten knots
        // where eight are given. Without the AcDbSpline marker the entity has no knots to count,
        // so it ends in the knot error too.
        const Case cases[] = {
            {"73 = 4 with five points",
             cps(knots(DxfText()(0, "SPLINE")(100, "AcDbSpline")(71, 3)(72, 8)(73, 4)), 5),
             "Incorrect number of control points"},
            {"x and y differ",
             knots(DxfText()(0, "SPLINE")(100, "AcDbSpline")(71, 3)(72, 8)(73, 1))(10, 0)(10, 1)(20, 0),
             "Number of X and Y values differ"},
            {"fit points",
             cps(knots(DxfText()(0, "SPLINE")(100, "AcDbSpline")(71, 3)(72, 8)(73, 4)(74, 1)), 4),
             "Incorrect number of fit points"},
            {"declared knots", cps(knots(DxfText()(0, "SPLINE")(100, "AcDbSpline")(71, 3)(72, 7)(73, 4)), 4),
             "Incorrect number of knot points"},
            {"no knots at all", DxfText()(0, "SPLINE")(100, "AcDbSpline")(71, 3),
             "Incorrect number of knot points"},
            {"no data marker", DxfText()(0, "SPLINE")(8, "0")(10, 1)(20, 1),
             "Incorrect number of knot points"},
            {"too few knots for the degree",
             cps(knots(DxfText()(0, "SPLINE")(100, "AcDbSpline")(71, 5)(72, 8)(73, 4)), 4),
             "Incorrect number of knot points"},
        };
        for (const Case& c : cases) {
            CAPTURE(c.name);
            Read r(entities(c.body));
            // A spline with wrong counts is dropped whole; no part of it may be drawn.
            CHECK(r.polylines().empty());
            CHECK(r.error().find(c.error) != std::string::npos);
        }
    }
    SUBCASE("LWPOLYLINE closed square and bulges")
    {
        Read r(entities(DxfText()(0, "LWPOLYLINE")(100, "AcDbPolyline")(90, 4)(70, 1)(10, 0)(20, 0)(10, 1)(
            20, 0)(10, 1)(20, 1)(10, 0)(20, 1)));
        const auto sq = r.polylines().at(0);
        // Flag 70 = 1 closes the outline by repeating the first vertex, so four vertices give five
        // points.
        REQUIRE(sq.Size() == 5);
        CHECK(near(sq.Back(), 0, 0));

        for (double bulge : {1.0, -1.0}) {
            CAPTURE(bulge);
            Read q(entities(DxfText()(0, "LWPOLYLINE")(100, "AcDbPolyline")(90, 2)(70, 0)(10, 0)(20, 0)(
                42, bulge)(10, 10)(20, 0)));
            const auto p = q.polylines().at(0);
            REQUIRE(p.Size() > 3);
            // No repeated start vertex, and every point on the circle of radius 5 about (5, 0).
            CHECK(p[0].Distance(p[1]) > 0.01);
            // The sign of the bulge picks the side. From (0, 0) to (10, 0), a bulge of 1 runs
            // counter-clockwise and dips to y = -5, while -1 rises to y = 5. The points also have
            // to lie on the circle, but that alone would not tell the two apart.
            double lowest = 0, highest = 0;
            for (const Point& pt : p.GetPoints()) {
                CHECK(std::hypot(pt.x - 5, pt.y) == doctest::Approx(5).epsilon(1e-9));
                lowest = std::min(lowest, pt.y);
                highest = std::max(highest, pt.y);
            }
            if (bulge > 0)
                CHECK(lowest == doctest::Approx(-5).epsilon(1e-3));
            else
                CHECK(highest == doctest::Approx(5).epsilon(1e-3));
            // Even steps: the last chord is as long as the first.
            const std::size_t n = p.Size();
            // A flattening that took fixed steps and then jumped to the end vertex would leave a
            // last chord of another length.
            CHECK(p[n - 2].Distance(p[n - 1]) == doctest::Approx(p[0].Distance(p[1])).epsilon(1e-9));
        }
    }
    SUBCASE("LWPOLYLINE widths before the bulge keep the bulge on its own vertex")
    {
        // Codes 40 and 41 stand between the first vertex and its bulge. The bulge still belongs to
        // the vertex whose 10 came last, so the arc leaves (0, 0) and not (10, 0).
        Read r(entities(DxfText()(0, "LWPOLYLINE")(100, "AcDbPolyline")(90, 3)(70, 0)(10, 0)(20, 0)(40, 0.5)(
            41, 0.5)(42, 1)(10, 10)(20, 0)(10, 20)(20, 0)));
        const auto p = r.polylines().at(0);
        // The arc lies between the first two vertices; the segment to (20, 0) is straight.
        CHECK(near(p.Back(), 20, 0));
        // The point before the end is the middle vertex itself, so nothing was inserted on the
        // second segment.
        CHECK(near(p[p.Size() - 2], 10, 0));
        bool below = false;
        // The arc from (0, 0) to (10, 0) has its lowest point at (5, -5). The window around it is
        // met by this arc but by no point of the straight part.
        for (const Point& q : p.GetPoints())
            below |= q.y < -4.9 && q.x > 4 && q.x < 6;
        CHECK(below);
    }
    SUBCASE("POLYLINE with vertex entities and a closing bulge")
    {
        Read r(entities(DxfText()(0, "POLYLINE")(8, "A")(66, 1)(70, 1)(0, "VERTEX")(10, 0)(20, 0)(
            0, "VERTEX")(10, 10)(20, 0)(42, 1)(0, "VERTEX")(20, 10)(0, "SEQEND")));
        const auto* a = r.layer("A");
        REQUIRE(a != nullptr);
        // The bulge sits on the second vertex, so the arc runs from (10, 0) to the third one. The
        // closing segment back to (0, 0) is straight, which is why the last two points are the
        // third vertex and the first.
        const auto& p = a->polylines.at(0);
        CHECK(near(p[p.Size() - 2], 10, 10)); // x kept from the previous vertex
        CHECK(near(p.Back(), 0, 0));
    }
    SUBCASE("INSERT is reported and not placed")
    {
        Read r(entities(DxfText()(0, "INSERT")(2, "Part")(5, "2A")(10, 0)(20, 0)(30, 0)));
        CHECK(r.polylines().empty());
        CHECK(r.error() == "LINE 17: INSERT BLOCK NOT IMPLEMENTED");
        CHECK(r.log.Contains("INSERT BLOCK NOT IMPLEMENTED LINE:7 for HANDLE: 2A, "));
        // An INSERT that is itself incomplete gets a different message from one that is merely not
        // placed.
        Read q(entities(DxfText()(0, "INSERT")(10, 0)(20, 0)));
        CHECK(q.error().find("Insert Block Error") != std::string::npos);
    }
    SUBCASE("an entity cut off by the end of the file")
    {
        // No pair follows: the error names the last pair's line.
        Read r("0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n1\n");
        CHECK(r.error() == "LINE 7: Line error");
        Read q("0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n100\nAcDbPolyline\n10\n1\n20\n1\n");
        // One vertex makes no segment, so nothing is drawn.
        CHECK(q.polylines().empty());
    }
}

TEST_CASE("DxfReader: an entity with a number that is not finite is dropped and counted once")
{
    // Looks at the layer polylines as well as the single points, so no value that is not finite
    // can slip through in either list.
    const auto finite = [](const Read& r) {
        for (const auto& layer : r.reader.layers) {
            for (const CPolyline& p : layer.polylines)
                for (const Point& q : p.GetPoints())
                    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z))
                        return false;
            for (const Point& q : layer.points)
                if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z))
                    return false;
        }
        return true;
    };
    // Counts polylines and points together, since an entity may give one or the other. A layer
    // without a record counts as 0, which is the expected result when its entity was dropped.
    const auto shapesOn = [](const Read& r, const std::string& name) {
        const DxfReader::Layer* layer = r.layer(name);
        return layer ? layer->polylines.size() + layer->points.size() : 0;
    };
    SUBCASE("each number of each kind: nan, inf, -inf and 1e400")
    {
        for (const auto& entity : invalidnumbers::entities()) {
            CAPTURE(entity.kind);
            {
                // The same drawing with nothing replaced must give one shape on "L" and no error.
                // Without this check, a drawing that is never read properly would look as if its
                // bad number had been caught.
                Read sound(invalidnumbers::drawing(entity, std::string::npos, ""));
                CHECK(shapesOn(sound, "L") == 1);
                CHECK(sound.reader.errors.empty());
            }
            invalidnumbers::forEachPoisoned(
                entity, [&](int code, const std::string& bad, const std::string& text) {
                    CAPTURE(code);
                    CAPTURE(bad);
                    Read r(text);
                    // The entity with the bad number must go completely, while the one on layer
                    // "Ok" stays.
                    CHECK(shapesOn(r, "L") == 0);
                    CHECK(shapesOn(r, "Ok") == 1);
                    CHECK(finite(r));
                    REQUIRE(r.reader.errors.size() == 1);
                    CHECK(r.error() == "LINE 5: 1 entities with invalid numbers were skipped");
                });
        }
    }
    SUBCASE("several are counted in one message naming the first, inside blocks as well")
    {
        const std::string bad = "0\nLINE\n10\nnan\n20\n0\n11\n1\n21\n1\n";
        const std::string good = "0\nLINE\n10\n0\n20\n0\n11\n1\n21\n1\n";
        Read r("0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nB\n10\n0\n20\n0\n" + bad + good +
               "0\nENDBLK\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" + good + bad + bad + "0\nENDSEC\n0\nEOF\n");
        REQUIRE(r.reader.errors.size() == 1);
        CHECK(r.error() == "LINE 13: 3 entities with invalid numbers were skipped");
        CHECK(r.polylines().size() == 1);
        REQUIRE(r.reader.blocks.size() == 1);
        CHECK(r.reader.blocks[0].polylines.size() == 1);
    }
}

TEST_CASE("DxfReader: meshes and entities it does not draw are named, a 3D polyline is read")
{
    // A polyface mesh 500 mm out: two vertices and a face record, which names them and has no
    // position; drawn through, it would run to the origin.
    DxfText body;
    body(0, "POLYLINE")(8, "M")(66, 1)(70, 64)(71, 2)(72, 1);
    body(0, "VERTEX")(10, 500)(20, 500)(70, 192)(0, "VERTEX")(10, 520)(20, 500)(70, 192);
    body(0, "VERTEX")(10, 0)(20, 0)(70, 128)(71, 1)(72, 2)(0, "SEQEND");
    // A polygon mesh of three vertices.
    body(0, "POLYLINE")(8, "M")(66, 1)(70, 16)(71, 3)(72, 1);
    for (int i = 0; i < 3; ++i)
        body(0, "VERTEX")(10, 560 + 10 * i)(20, 500)(30, i)(70, 64);
    body(0, "SEQEND");
    // A 3D polyline.
    body(0, "POLYLINE")(8, "P")(100, "AcDb3dPolyline")(66, 1)(70, 8);
    body(0, "VERTEX")(10, 500)(20, 560)(30, 0)(70, 32)(0, "VERTEX")(10, 530)(20, 560)(30, 4)(70,
                                                                                             32)(0, "SEQEND");
    // Face records without the mesh's flag are still no positions.
    body(0, "POLYLINE")(8, "F")(66, 1)(70, 0);
    // The header has flag 0, so just the vertex with 70 = 128 shows that this is a mesh. It is
    // dropped whole and not shortened to its first vertex, since layer "F" must have no polyline.
    body(0, "VERTEX")(10, 500)(20, 600)(70, 192)(0, "VERTEX")(10, 0)(20, 0)(70, 128)(0, "SEQEND");
    body(0, "TEXT")(8, "T")(10, 1)(20, 1)(1, "hello")(0, "TEXT")(8, "T")(1, "again")(0, "HATCH")(8, "T");
    Read r(entities(body));
    REQUIRE(r.layer("P"));
    REQUIRE(r.layer("P")->polylines.size() == 1);
    const CPolyline p3 = r.layer("P")->polylines[0];
    REQUIRE(p3.Size() == 2);
    CHECK(near(p3[1], 530, 560));
    // The height of a 3D vertex is kept and not flattened to 0.
    CHECK(p3[1].z == 4.0);
    // Allows both outcomes, no record at all or a record without polylines. The second pair of
    // parentheses is needed because doctest's CHECK takes expressions apart and does not accept a
    // bare || inside.
    CHECK((!r.layer("M") || r.layer("M")->polylines.empty()));
    CHECK((!r.layer("F") || r.layer("F")->polylines.empty()));
    // One message per kind, at the line of the first.
    CHECK(r.reader.errors.size() == 4);
    // The second polyface mesh is the one on layer "F", known by its face record alone. It comes
    // after the polygon mesh and the 3D polyline, yet it is counted in the message of the first,
    // so messages are ordered by the first entity of their kind.
    CHECK(r.error(0) == "LINE 5: Skipping unsupported DXF entity: POLYLINE (polyface mesh) (2 entities)");
    CHECK(r.error(1).find(": Skipping unsupported DXF entity: POLYLINE (polygon mesh)") != std::string::npos);
    CHECK(r.error(2).find(": Skipping unsupported DXF entity: TEXT (2 entities)") != std::string::npos);
    CHECK(r.error(3).find(": Skipping unsupported DXF entity: HATCH") != std::string::npos);
    // POINT, VERTEX met on its own and the like draw nothing a cut would miss: no message.
    CHECK(Read(entities(DxfText()(0, "POINT")(10, 1)(20, 1)(30, 0)(0, "VIEWPORT")(8, "0")))
              .reader.errors.empty());
}

TEST_CASE("DxfReader: read from a file")
{
    tsupport::CapturedLog log;
    tsupport::TempDir dir;
    DxfReader missing;
    // A file that does not exist makes read() return false, and callers have to look at that
    // result.
    CHECK_FALSE(missing.read(vx::ToWide(dir.file("none.dxf"))));
    tsupport::WriteBytes(dir.file("a.dxf"),
                         entities(DxfText()(0, "LINE")(8, "L")(10, 0)(20, 0)(11, 1)(21, 1)));
    DxfReader reader;
    CHECK(reader.read(vx::ToWide(dir.file("a.dxf"))));
    REQUIRE(reader.layers.size() == 1);
    CHECK(reader.layers[0].layer == "L");
}

// ezdxf writes the drawing and measures our polylines against its own curves.
TEST_CASE("DxfReader: curves against ezdxf" * doctest::test_suite("slow"))
{
    tsupport::TempDir dir;
    const std::string file = dir.file("curves.dxf");
    const std::uint64_t seed = tsupport::TestSeed();
    // Draws 40 rounds of an arc, a circle, an ellipse, a polyline with bulges and a spline, each
    // on a layer of its own such as A7 or S7. The layer name is thus the key by which the second
    // script finds our points for an entity. Odd rounds use extrusion (0, 0, -1), except for the
    // splines. These take turns between clamped, unclamped and rational, and radii run from 0.5 to
    // 1000 on a logarithmic scale, so small ones occur as often as large ones.
    const char* makeScript = R"PY(
import sys, random, math, ezdxf
random.seed(int(sys.argv[2]))
doc = ezdxf.new('R2010')
msp = doc.modelspace()
for i in range(40):
    r = 10 ** random.uniform(math.log10(0.5), 3)
    ext = (0, 0, -1) if i % 2 else (0, 0, 1)
    msp.add_arc((random.uniform(-500, 500), random.uniform(-500, 500)), r, random.uniform(0, 360),
                random.uniform(0, 360), dxfattribs={'extrusion': ext, 'layer': 'A%d' % i})
    msp.add_circle((random.uniform(-50, 50), random.uniform(-50, 50)), r, dxfattribs={'extrusion': ext, 'layer': 'C%d' % i})
    ratio = random.uniform(0.1, 1)
    p0, p1 = random.uniform(0, 2 * math.pi), random.uniform(0, 2 * math.pi)
    msp.add_ellipse((random.uniform(-50, 50), random.uniform(-50, 50)),
                    (r * math.cos(i), r * math.sin(i), 0), ratio, p0, p1, dxfattribs={'extrusion': ext, 'layer': 'E%d' % i})
    pts = [(random.uniform(-50, 50), random.uniform(-50, 50), random.choice([0, 0, 0.1, -0.1, 0.5, -0.5, 1, -1, 5, -5, 2.5]))
           for _ in range(5)]
    msp.add_lwpolyline([(x, y, 0, 0, b) for x, y, b in pts], format='xyseb', close=bool(i % 3 == 0),
                       dxfattribs={'extrusion': ext, 'layer': 'P%d' % i})
    ctrl = [(random.uniform(-50, 50), random.uniform(-50, 50)) for _ in range(6)]
    if i % 3 == 0:
        s = msp.add_open_spline(ctrl, degree=3, dxfattribs={'layer': 'S%d' % i})
    elif i % 3 == 1:
        s = msp.add_spline(dxfattribs={'layer': 'S%d' % i})
        s.dxf.degree = 3
        s.control_points = ctrl
        s.knots = ezdxf.math.uniform_knot_vector(6, 4)
    else:
        s = msp.add_rational_spline(ctrl, [random.uniform(0.5, 2) for _ in ctrl], degree=3, dxfattribs={'layer': 'S%d' % i})
doc.saveas(sys.argv[1])
)PY";
    const auto made = tsupport::RunPython(makeScript, {file, std::to_string(seed % 100000)});
    REQUIRE_MESSAGE(made.exitCode == 0, made.err);

    tsupport::CapturedLog log;
    DxfReader reader;
    // Must equal tol in the check script, which holds the points and chord midpoints of the bulged
    // polylines to this same distance from the exact outline.
    reader.setTolerance(0.0005);
    REQUIRE(reader.read(vx::ToWide(file)));
    CHECK(reader.errors.empty());
    std::ostringstream json;
    // The points have to survive the trip through text unchanged, as the script compares some of
    // them to within 1e-9.
    json.precision(17);
    json << "{";
    bool firstLayer = true;
    for (const auto& layer : reader.layers) {
        // A layer record may be without polylines, and at(0) would throw on it. An entity lost
        // that way is still noticed, since the script reports layers it cannot find.
        if (layer.polylines.empty())
            continue;
        // The layer name goes into the JSON without escaping. That works because the first script
        // makes names of one letter and a number.
        json << (firstLayer ? "" : ",") << "\"" << layer.layer << "\":[";
        firstLayer = false;
        const CPolyline& p = layer.polylines.at(0);
        for (std::size_t i = 0; i < p.Size(); ++i)
            json << (i ? "," : "") << "[" << p[i].x << "," << p[i].y << "]";
        json << "]";
    }
    json << "}";

    // Reads our points from standard input and prints one line per fault, at most 20, so silence
    // means success. For arcs, ellipses and splines it compares the ends as well as points along
    // the curve, because a curve run backwards would pass a pure distance test. Unclamped splines
    // are compared sample by sample, and just between the inner knots, where the basis sums to 1;
    // at least 100 samples must have been compared, so that a skipped check is not taken for a
    // pass.
    const char* checkScript = R"PY(
import sys, json, math, ezdxf
from ezdxf.math import Vec3, OCS, bulge_to_arc, BSpline
ours = json.loads(sys.stdin.read())
doc = ezdxf.readfile(sys.argv[1])
tol = 0.0005
bad = []
def seg_dist(p, a, b):
    ax, ay = a; bx, by = b; px, py = p
    dx, dy = bx - ax, by - ay
    L = dx * dx + dy * dy
    t = 0 if L == 0 else max(0, min(1, ((px - ax) * dx + (py - ay) * dy) / L))
    return math.hypot(ax + t * dx - px, ay + t * dy - py)
for e in doc.modelspace():
    name = e.dxf.layer
    pts = ours.get(name)
    if pts is None:
        bad.append('missing ' + name); continue
    kind = e.dxftype()
    if kind in ('ARC', 'CIRCLE'):
        ocs = e.ocs()
        c = ocs.to_wcs(e.dxf.center)
        r = e.dxf.radius
        for x, y in pts:
            d = abs(math.hypot(x - c.x, y - c.y) - r)
            if d > 1e-6 * max(1, r): bad.append('%s off circle %g' % (name, d)); break
        if kind == 'ARC':
            ct = e.construction_tool()
            s, t = ocs.to_wcs(Vec3(ct.start_point)), ocs.to_wcs(Vec3(ct.end_point))
            if math.hypot(pts[0][0] - s.x, pts[0][1] - s.y) > 1e-9 * max(1, r) * 10 or math.hypot(pts[-1][0] - t.x, pts[-1][1] - t.y) > 1e-9 * max(1, r) * 10:
                bad.append('%s ends %s %s vs %s %s' % (name, pts[0], pts[-1], s, t))
    elif kind == 'ELLIPSE':
        ct = e.construction_tool()
        s, t = ct.start_point, ct.end_point
        if math.hypot(pts[0][0] - s.x, pts[0][1] - s.y) > 1e-7 or math.hypot(pts[-1][0] - t.x, pts[-1][1] - t.y) > 1e-7:
            bad.append('%s ends %s %s vs %s %s' % (name, pts[0], pts[-1], s, t))
        # Every point on the ellipse: its parameter from the local frame.
        major = Vec3(ct.major_axis); minor = Vec3(ct.minor_axis); c = Vec3(ct.center)
        a, b = major.magnitude, minor.magnitude
        for x, y in pts:
            v = Vec3(x, y) - c
            u1, u2 = v.dot(major.normalize()) / a, v.dot(minor.normalize()) / b
            if abs(math.hypot(u1, u2) - 1) > 1e-7: bad.append('%s off ellipse' % name); break
        mid = pts[100]
        param = ct.start_param + ((ct.end_param - ct.start_param) % (2 * math.pi) or 2 * math.pi) * 100 / 199
        exp = ct.vertices([param]).__next__()
        if math.hypot(mid[0] - exp.x, mid[1] - exp.y) > 1e-6 * max(1, a): bad.append('%s direction' % name)
    elif kind == 'LWPOLYLINE':
        ocs = e.ocs()
        verts = list(e.get_points('xyb'))
        closed = e.closed
        segs = list(zip(verts, verts[1:] + (verts[:1] if closed else [])))
        # Every point of ours lies on the exact outline (line or bulge arc) within the tolerance.
        def dist(p):
            best = 1e300
            for (x1, y1, b), (x2, y2, _) in segs:
                if b == 0 or abs(4 * math.atan(b)) < math.pi / 1000:
                    a1, a2 = ocs.to_wcs(Vec3(x1, y1)), ocs.to_wcs(Vec3(x2, y2))
                    best = min(best, seg_dist(p, (a1.x, a1.y), (a2.x, a2.y)))
                else:
                    c, sa, ea, r = bulge_to_arc((x1, y1), (x2, y2), b)
                    cw = ocs.to_wcs(Vec3(c))
                    best = min(best, abs(math.hypot(p[0] - cw.x, p[1] - cw.y) - r) if r <= 10000 else 1e300)
            return best
        worst = max(dist(p) for p in pts)
        if worst > tol: bad.append('%s off outline %g' % (name, worst))
        # Chords within the tolerance: midpoints too.
        worst = max(dist(((pts[i][0] + pts[i + 1][0]) / 2, (pts[i][1] + pts[i + 1][1]) / 2)) for i in range(len(pts) - 1))
        if worst > tol: bad.append('%s chord %g' % (name, worst))
        f = ocs.to_wcs(Vec3(verts[0][0], verts[0][1]))
        if math.hypot(pts[0][0] - f.x, pts[0][1] - f.y) > 1e-9: bad.append('%s first' % name)
    elif kind == 'SPLINE':
        knots = list(e.knots)
        ctrl = [(v[0], v[1]) for v in e.control_points]
        def dist_ours(p):
            return min(seg_dist(p, pts[i], pts[i + 1]) for i in range(len(pts) - 1))
        if knots[0] == knots[3]:
            # Clamped (plain or rational): ezdxf's curve, both ways.
            bs = e.construction_tool()
            ref = [(v.x, v.y) for v in bs.flattening(0.00001, segments=64)]
            size = max(max(abs(x), abs(y)) for x, y in ref)
            worst = max(min(seg_dist(p, ref[i], ref[i + 1]) for i in range(len(ref) - 1)) for p in pts[::7])
            if worst > 1e-4 * size: bad.append('%s off spline %g' % (name, worst))
            if math.hypot(pts[0][0] - ref[0][0], pts[0][1] - ref[0][1]) > 1e-9 * size: bad.append('%s start' % name)
            if math.hypot(pts[-1][0] - ref[-1][0], pts[-1][1] - ref[-1][1]) > 1e-9 * size: bad.append('%s end' % name)
        else:
            # Unclamped: sample i lies at t0 + i (t1 - t0) / N; inside the base interval, where the
            # basis sums to 1, it is the plain curve's point (the tails are drawn from the
            # normalised sum and have no plain counterpart).
            import numpy as np
            from scipy.interpolate import BSpline as SB
            sb = SB(np.array(knots), np.array(ctrl), 3)
            size = max(max(abs(x), abs(y)) for x, y in ctrl)
            N = max(350, 20 * len(ctrl))
            def weight_sum(t, j=None, d=3):
                if j is None: return sum(weight_sum(t, j, 3) for j in range(len(ctrl)))
                if d == 0: return 1.0 if knots[j] <= t < knots[j + 1] else 0.0
                fr = lambda n, dd: 0.0 if n == 0 or dd == 0 else n / dd
                return (fr(t - knots[j], knots[j + d] - knots[j]) * weight_sum(t, j, d - 1) +
                        fr(knots[j + d + 1] - t, knots[j + d + 1] - knots[j + 1]) * weight_sum(t, j + 1, d - 1))
            checked = 0
            index = 0  # samples without weight (the very first knot) have no point
            for i in range(N):
                t = knots[0] + i * (knots[-1] - knots[0]) / N
                if weight_sum(t) == 0: continue
                index += 1
                if knots[3] <= t < knots[-4]:
                    q = sb(t)
                    checked += 1
                    if math.hypot(pts[index - 1][0] - q[0], pts[index - 1][1] - q[1]) > 1e-9 * size:
                        bad.append('%s unclamped sample %d off' % (name, i)); break
            if checked < 100: bad.append('%s unclamped: only %d samples checked' % (name, checked))
if bad: print('\n'.join(bad[:20]))
)PY";
    const auto checked = tsupport::RunPython(checkScript, {file}, json.str());
    // A script that fails prints its trace to the error stream and nothing to its output, so the
    // exit code has to be tested before empty output can count as success.
    REQUIRE_MESSAGE(checked.exitCode == 0, checked.err);
    CHECK_MESSAGE(checked.out.empty(), checked.out);
}

TEST_CASE("DxfReader: mutated and truncated files" * doctest::test_suite("slow"))
{
    // Holds a header unit, a block and one entity of each of eight kinds, so that a random edit
    // can reach many of the reader's branches. A kind missing here would hardly ever arise from
    // the edits.
    const std::string base =
        DxfText()
            .section("HEADER")(9, "$INSUNITS")(70, 4)
            .endsec()
            .section("BLOCKS")(0, "BLOCK")(2, "B")(10, 0)(20, 0)(30, 0)(0, "CIRCLE")(10, 1)(20, 1)(30, 0)(
                40, 2)(0, "ENDBLK")
            .endsec()
            .str() +
        entities(DxfText()(0, "LINE")(8, "0")(10, 0)(20, 0)(11, 1)(21, 1)(0, "ARC")(10, 0)(20, 0)(30, 0)(
            40, 3)(50, 10)(51, 300)(0, "ELLIPSE")(10, 0)(20, 0)(30, 0)(11, 3)(21, 0)(40, 0.5)(41, 0)(42, 3)(
            0, "SPLINE")(100, "AcDbSpline")(71, 2)(72, 6)(73, 3)(40, 0)(40, 0)(40, 0)(40, 1)(40, 1)(40, 1)(
            10, 0)(20, 0)(10, 1)(20, 1)(10, 2)(20, 0)(0, "LWPOLYLINE")(100, "AcDbPolyline")(90, 2)(70, 1)(
            10, 0)(20, 0)(42, 0.5)(10, 5)(20, 0)(0, "POLYLINE")(66, 1)(0, "VERTEX")(10, 0)(20, 0)(42, -2)(
            0, "VERTEX")(10, 3)(20, 3)(0, "SEQEND")(0, "INSERT")(2, "B")(10, 0)(20, 0)(30, 0)(0, "POINT")(
            10, 1)(20, 1)(30, 1));
    // Fragments that change meaning wherever they land: values at the edge of double or beyond
    // int, section and vertex keywords that open or close something too early, and a lone carriage
    // return that splits a line and shifts the pairs behind it.
    const char* tokens[] = {"0",      "-1",         "1e308",  "nan",        "inf", "SECTION",
                            "ENDSEC", "AcDbSpline", "VERTEX", "SEQEND",     "",    "123456",
                            "1e-300", "42",         "\r",     "99999999999"};
    auto rng = tsupport::MakeRng();
    tsupport::CapturedLog log;
    // QUARVEL_DXF_FUZZ_ROUNDS runs a longer exploration by hand.
    const char* wanted = std::getenv("QUARVEL_DXF_FUZZ_ROUNDS");
    // Text that is no number makes atoi return 0, and the loop then does not run at all.
    const int rounds = wanted ? std::atoi(wanted) : tsupport::TestRounds(20000);
    for (int round = 0; round < rounds; ++round) {
        std::string text = base;
        const int edits = 1 + static_cast<int>(rng() % 6);
        // The check for empty text is needed because the position is taken modulo the size, and a
        // truncation at 0 or an erase can leave nothing.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const std::size_t at = rng() % text.size();
            switch (rng() % 4) {
            case 0:
                // Removes 1 to 12 characters; erase stops at the end of the string when fewer are
                // left.
                text.erase(at, 1 + rng() % 12);
                break;
            case 1:
                text.insert(at, tokens[rng() % (sizeof tokens / sizeof *tokens)]);
                break;
            case 2:
                // Any byte value can appear, zero and line ends among them, so the text may no
                // longer be plain characters.
                text[at] = static_cast<char>(rng() % 256);
                break;
            default:
                text.resize(at);
                break;
            }
        }
        // A new reader for each round keeps rounds independent, so a failure depends on the text
        // of its own round alone.
        DxfReader reader;
        reader.readText(text);
        // What comes out of a damaged text is not predicted. The test asks that reading comes to
        // an end and that no polyline exceeds the arc limit plus a margin of 10000 points, so a
        // wild radius or angle cannot make the output grow without bound.
        for (const auto& layer : reader.layers)
            for (const auto& p : layer.polylines)
                CHECK(p.Size() <= static_cast<std::size_t>(DxfReader::kMaxArcPoints) + 10000);
    }
}

// Drawings as CAD programs save them, R12 (old-style POLYLINE with VERTEX entities) and 2007, read
// with one polyline per supported entity on each layer, as ezdxf counts them.
TEST_CASE("DxfReader: per-layer counts of R12 and 2007 drawings" * doctest::test_suite("slow"))
{
    tsupport::TempDir dir;
    // Layer n repeats its set of entities n + 1 times, giving 1, 2 and 3 sets. A set has four
    // drawn kinds in R12 and six in R2007, so "Pocket" should have 8 and 12 polylines. The
    // different factors reveal a mix-up between layers, and the name "V Carve" shows that a blank
    // inside a layer name is kept. The script prints ezdxf's own counts as JSON, keyed by file
    // name.
    const char* script = R"PY(
import sys, json, ezdxf
out = {}
for version in ('R12', 'R2007'):
    doc = ezdxf.new(version)
    msp = doc.modelspace()
    for n, layer in enumerate(['Cut', 'Pocket', 'V Carve']):
        doc.layers.add(layer)
        a = {'layer': layer}
        for i in range(n + 1):
            msp.add_line((i, 0), (i, 5), dxfattribs=a)
            msp.add_circle((i, i), 2 + i, dxfattribs=a)
            msp.add_arc((0, i), 3, 10 * i, 200, dxfattribs=a)
            if version == 'R12':
                msp.add_polyline2d([(0, 0), (4, 0), (4, 4)], close=True, dxfattribs=a)
            else:
                msp.add_lwpolyline([(0, 0, 0, 0, 0.5), (4, 0), (4, 4)], format='xyseb', close=True, dxfattribs=a)
                msp.add_ellipse((0, 0), (3, 0), 0.5, 0, 3, dxfattribs=a)
                msp.add_open_spline([(0, 0), (1, 2), (3, 2), (4, 0)], dxfattribs=a)
            msp.add_text('label', dxfattribs=a)
    name = sys.argv[1] + '/' + version + '.dxf'
    doc.saveas(name)
    kinds = 'LINE CIRCLE ARC ELLIPSE LWPOLYLINE POLYLINE SPLINE'
    out[name] = {l: len(msp.query(kinds + '[layer=="%s"]' % l)) for l in ['Cut', 'Pocket', 'V Carve']}
print(json.dumps(out))
)PY";
    const auto made = tsupport::RunPython(script, {dir.path()});
    REQUIRE_MESSAGE(made.exitCode == 0, made.err);
    for (const char* version : {"R12", "R2007"}) {
        CAPTURE(version);
        tsupport::CapturedLog log;
        DxfReader reader;
        REQUIRE(reader.read(vx::ToWide(dir.file(std::string(version) + ".dxf"))));
        // The labels alone are left out, and named.
        REQUIRE(reader.errors.size() == 1);
        CHECK(vx::ToUTF8(reader.errors[0]).find(": Skipping unsupported DXF entity: TEXT (6 entities)") !=
              std::string::npos);
        for (const char* layer : {"Cut", "Pocket", "V Carve"}) {
            CAPTURE(layer);
            // Stays 0 if the layer has no record, which then fails against the positive count from
            // the script.
            std::size_t ours = 0;
            for (const auto& l : reader.layers)
                if (l.layer == layer)
                    ours = l.polylines.size();
            // The JSON is searched as text, so the key must be spelled exactly as json.dumps
            // writes it, with one blank after the colon, and the path must match the one the
            // script put together. If either changes, the REQUIRE below stops the test.
            const std::string key = "\"" + dir.file(std::string(version) + ".dxf") + "\": {";
            const std::size_t at = made.out.find(key);
            REQUIRE(at != std::string::npos);
            const std::string counts = made.out.substr(at + key.size());
            const std::string field = "\"" + std::string(layer) + "\": ";
            // The search starts behind the file's own key, so the first match for the layer
            // belongs to this version and not to an earlier one.
            const std::size_t f = counts.find(field);
            REQUIRE(f != std::string::npos);
            // atoi stops at the comma or brace after the number, so the rest of the JSON does no
            // harm.
            CHECK(ours == static_cast<std::size_t>(std::atoi(counts.c_str() + f + field.size())));
        }
    }
}
