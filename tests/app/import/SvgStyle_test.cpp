/*
 * Checks how SVG colour texts, style attributes and transform lists are read, mostly through
 * tables that pair a text with the result it must give. The style cases parse a small XML document
 * and read the first child of its root over a parent style, while the colour, helper and transform
 * cases call the parsers directly. Malformed input gets as much attention as good input: it has a
 * fixed result, such as opaque black or an unchanged point, which these tables pin down.
 */
#include "import/SvgStyle.h"

#include <doctest/doctest.h>

#include <tinyxml2.h>

#include <string>
#include <thread>
#include <vector>

using namespace importlib;
using namespace importlib::SvgImport;

namespace importlib {
// Lets doctest print the four channels when a colour comparison fails. It is found through the
// namespace of its argument, so it must stay in this one. doctest::String copies the characters,
// so the temporary std::string may die at the end of the return.
doctest::String toString(const RgbaColor& c)
{
    return (std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
            std::to_string(c.a))
        .c_str();
}
} // namespace importlib

TEST_CASE("colours: hex, rgb() and the names of the table")
{
    struct Case
    {
        const char* text;
        RgbaColor color;
    };
    // A three-digit form doubles each digit, so A becomes 0xAA, or 170. In rgb(), 50% of 255 is
    // 127.5 and is cut to 127, while 300 and -5 are clamped to 255 and 0. Unknown text falls back
    // to opaque black; only the empty text, "none" and "transparent" give alpha 0.
    const Case cases[] = {
        {"#F0A", {255, 0, 170, 255}},
        {"#ff8000", {255, 128, 0, 255}},
        {"#ff800", {0, 0, 0, 255}},    // five digits: no hex form, no name
        {"#ff800000", {0, 0, 0, 255}}, // eight digits likewise
        {"#1z3", {17, 0, 51, 255}},    // a character that is no digit reads as an empty number
        {"#1z3456", {1, 52, 86, 255}}, // and ends a two-digit number early
        {" Red ", {255, 0, 0, 255}},
        {"\tBLUE\r\n", {0, 0, 255, 255}},
        {"rgb(255, 0, 0)", {255, 0, 0, 255}},
        {"rgb(100%,0%,0%)", {255, 0, 0, 255}},
        {"rgb(50%, 300, -5)", {127, 255, 0, 255}},
        {"rgb(150%,0,0)", {255, 0, 0, 255}},
        {"RGB(1 2 3)", {1, 2, 3, 255}},
        {"rgb(7)", {7, 0, 0, 255}},                          // missing channels are 0
        {"rgb(99999999999999999999,1,2)", {255, 1, 2, 255}}, // saturates, no overflow
        {"rgb(10,20,30", {0, 0, 0, 255}},                    // no ")": a name, and not a known one
        {"rgba(0,0,0,0.5)", {0, 0, 0, 255}},
        {"currentColor", {0, 0, 0, 255}},
        {"chartreuse", {0, 0, 0, 255}}, // a CSS name outside the table
        {"", {0, 0, 0, 0}},
        {"none", {0, 0, 0, 0}},
        {"None", {0, 0, 0, 0}}, // the colour reader lower-cases
        {"transparent", {0, 0, 0, 0}},
        {"green", {0, 128, 0, 255}},
        {"lime", {0, 255, 0, 255}},
        {"orange", {255, 165, 0, 255}},
        {"grey", {128, 128, 128, 255}},
        {"lightgrey", {211, 211, 211, 255}},
        {"darkgray", {169, 169, 169, 255}},
        {"aqua", {0, 255, 255, 255}},
        {"fuchsia", {255, 0, 255, 255}},
    };
    for (const Case& c : cases) {
        // Puts the text of the failing row in the report, since the rows share one CHECK.
        CAPTURE(c.text);
        CHECK(parseColor(c.text) == c.color);
    }
    // Adding or removing a name in the table means changing this count too.
    CHECK(namedColors().size() == 44);
}

TEST_CASE("the colour table is built once even when several threads ask first")
{
    std::vector<std::thread> threads;
    // One counter per thread, so no two threads write the same element. The vector has its full
    // size before the first thread starts and never reallocates under them.
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t) {
        // The index is captured by value because the loop goes on changing it while the thread
        // runs.
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 200; ++i)
                wrong[static_cast<std::size_t>(t)] +=
                    parseColor("teal") == RgbaColor{0, 128, 128, 255} ? 0 : 1;
        });
    }
    // Joining comes before the counters are read, which makes the threads' writes visible here.
    // Destroying a thread that is still joinable would end the program.
    for (std::thread& thread : threads)
        thread.join();
    for (int w : wrong)
        CHECK(w == 0);
}

TEST_CASE("trim and hexComponent")
{
    CHECK(trim(" \t\r\nx y\n") == "x y");
    CHECK(trim("\vx\f") == "\vx\f"); // vertical tab and form feed stay
    // The arguments are the text, the start index and the number of digits. A single digit is
    // doubled: f is 15, and 15 * 17 = 255.
    CHECK(hexComponent("#f", 1, 1) == 255);
    CHECK(hexComponent("#a5", 1, 2) == 0xa5);
    CHECK(hexComponent("#g5", 1, 2) == 0);
    // Reading stops at the first character that is no digit and keeps what came before it, so "5g"
    // gives 5 and "g5" gives 0.
    CHECK(hexComponent("#5g", 1, 2) == 5);
    CHECK(hexComponent("#", 1, 2) == 0); // past the end
}

namespace {

// The style of the first child of the root of XML, read over PARENT.
ImportStyle styleOf(const char* xml, const ImportStyle& parent = {})
{
    // The document owns its elements, so it has to outlive the parseStyle call below; the style
    // itself is returned by value.
    tinyxml2::XMLDocument document;
    REQUIRE(document.Parse(xml) == tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* element = document.RootElement()->FirstChildElement();
    // REQUIRE ends the test case here, before a null element could be dereferenced.
    REQUIRE(element);
    return parseStyle(*element, parent);
}

} // namespace

TEST_CASE("styles: declarations over presentation attributes, keywords as written")
{
    // Property names match in any case and with spaces around them, and stroke:none in the style
    // beats the stroke attribute.
    ImportStyle s = styleOf(R"x(<g><path style="FILL : Blue ; stroke:none" stroke="red"/></g>)x");
    CHECK(s.hasFill);
    CHECK(s.fill == RgbaColor{0, 0, 255, 255});
    CHECK_FALSE(s.hasStroke);

    s = styleOf(R"x(<g><path style="fill:red" fill="none"/></g>)x");
    CHECK(s.hasFill);
    CHECK(s.fill == RgbaColor{255, 0, 0, 255});

    s = styleOf(R"x(<g><path style="fill:red;fill:lime"/></g>)x");
    CHECK(s.fill == RgbaColor{0, 255, 0, 255}); // the later declaration wins

    // A url() paint is not resolved and counts as no paint. The raw strings need the x delimiter
    // because this text contains a bracket followed by a quote, which would end a plain one.
    s = styleOf(R"x(<g><path fill="url(#grad)" stroke="url(#g2)"/></g>)x");
    CHECK_FALSE(s.hasFill);
    CHECK_FALSE(s.hasStroke);

    // "None" is no keyword: it is a colour, transparent black.
    s = styleOf(R"x(<g><path fill="None"/></g>)x");
    CHECK(s.hasFill);
    CHECK(s.fill == RgbaColor{0, 0, 0, 0});

    s = styleOf(
        R"x(<g><path stroke="#00f" stroke-width="2px" opacity="0.5" fill-opacity=".25" )x"
        R"x(stroke-opacity="3" stroke-linejoin="miter-clip" stroke-linecap="square" fill-rule="evenodd"/></g>)x");
    CHECK(s.hasStroke);
    CHECK(s.stroke == RgbaColor{0, 0, 255, 255});
    // The unit after the number is ignored. Exact comparison works here because 2, 0.5, 0.25 and 3
    // are all exact in float.
    CHECK(s.strokeWidth == 2.0f);
    CHECK(s.opacity == 0.5f);
    CHECK(s.fillOpacity == 0.25f);
    CHECK(s.strokeOpacity == 3.0f); // kept as read
    // "miter-clip" gives join 0, the same code as an unrecognised word such as "Round" below.
    CHECK(s.lineJoin == 0);
    CHECK(s.lineCap == 2);
    CHECK(s.fillRule == 1);

    s = styleOf(R"x(<g><path style="stroke-linejoin:bevel;stroke-linecap:round;stroke-width:abc"/></g>)x");
    CHECK(s.lineJoin == 2);
    CHECK(s.lineCap == 1);
    CHECK(s.strokeWidth == 0.0f); // no leading number

    s = styleOf(R"x(<g><path style="stroke-linejoin:Round"/></g>)x");
    CHECK(s.lineJoin == 0); // case-sensitive keywords
}

TEST_CASE("styles inherit everything, and visibility follows its own rules")
{
    ImportStyle parent;
    parent.opacity = 0.5f;
    parent.hasStroke = true;
    parent.strokeWidth = 4.0f;
    ImportStyle s = styleOf(R"x(<g><path fill="red"/></g>)x", parent);
    CHECK(s.opacity == 0.5f); // inherited, not multiplied: the flattening multiplies
    CHECK(s.hasStroke);
    CHECK(s.strokeWidth == 4.0f);

    struct Case
    {
        const char* xml;
        bool parentVisible;
        bool visible;
    };
    // display="none" hides the element whatever visibility says and in whichever order the two are
    // written, but no other display value makes it visible again. Without a recognised visibility
    // keyword the parent's value stays.
    const Case cases[] = {
        {R"x(<g><path visibility="inherit"/></g>)x", true, true},
        {R"x(<g><path visibility="hidden"/></g>)x", true, false},
        {R"x(<g><path visibility="collapse"/></g>)x", true, false},
        {R"x(<g><path visibility="Hidden"/></g>)x", true, true}, // not the keyword
        {R"x(<g><path display="none"/></g>)x", true, false},
        {R"x(<g><path display="inline"/></g>)x", false, false}, // display leaves it unchanged
        {R"x(<g><path visibility="visible" display="none"/></g>)x", true, false},
        {R"x(<g><path style="display:none;visibility:visible"/></g>)x", true, false},
        {R"x(<g><path visibility="visible"/></g>)x", false, true}, // visible inside a hidden parent
        {R"x(<g><path/></g>)x", false, false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.xml);
        ImportStyle p;
        p.visible = c.parentVisible;
        CHECK(styleOf(c.xml, p).visible == c.visible);
    }
}

TEST_CASE("transform lists")
{
    struct Case
    {
        const char* text;
        Vec2 in;
        Vec2 out;
    };
    // In the first row scale(2) takes (1,1) to (2,2), then the translation gives (12,22). The
    // matrix row computes x = 1 + 3 + 5 = 9 and y = 2 + 4 + 6 = 12. Function names are
    // case-sensitive, so "Rotate(30)" has no effect. In "1e1-5" the minus starts a second number,
    // and since 1e99 is dropped, the 2 after it becomes the x offset.
    const Case cases[] = {
        {"translate(10,20) scale(2)", {1, 1}, {12, 22}},
        {"rotate(90)", {1, 0}, {0, 1}},
        {"rotate(90 10 10)", {20, 10}, {10, 20}},
        {"rotate(90, 10)", {1, 0}, {0, 1}},    // a second number alone is ignored
        {"matrix(1 0 0 1 5)", {3, 4}, {3, 4}}, // five numbers: identity
        {"matrix(1,2,3,4,5,6)", {1, 1}, {9, 12}},
        {"matrix(1 2 3 4 5 6 7)", {1, 1}, {9, 12}}, // the seventh is ignored
        {"scale(2", {3, 4}, {6, 8}},
        {"scale(2,3)", {1, 1}, {2, 3}},
        {"scale()", {3, 4}, {3, 4}},
        {"translate(5) Rotate(30)", {1, 1}, {6, 1}},
        {"translate(5)", {0, 0}, {5, 0}},
        {"5 translate(5)", {1, 1}, {1, 1}}, // starts with a digit
        {"", {1, 1}, {1, 1}},
        {"rotate(45deg)", {1, 0}, {0.70710677f, 0.70710677f}},
        {"translate(10px, 5px)", {0, 0}, {10, 5}},
        {"translate(1e1-5)", {0, 0}, {10, -5}},
        {"translate(1e99 2)", {0, 0}, {2, 0}}, // beyond float's range: not a number
        {"skewX(45)", {0, 1}, {1, 1}},
        {"skewY(45)", {1, 0}, {1, 1}},
        {"foo(1 2) translate(3 4)", {0, 0}, {3, 4}},
        {"translate 7 translate(1)", {0, 0}, {0, 0}}, // no "(": no arguments, then a digit ends the list
        {",, translate(1,1),scale(2)", {1, 1}, {3, 3}},
        {"translate(1 1) rotate(90) translate(1 0)", {0, 0}, {1, 2}}, // last applies first
    };
    for (const Case& c : cases) {
        CAPTURE(c.text);
        const Vec2 p = parseTransform(c.text).apply(c.in);
        // doctest multiplies epsilon by scale plus the larger magnitude, so the scale of 1 leaves
        // a tolerance of about 1e-5 where the expected value is 0 and a rotation leaves a tiny
        // remainder.
        CHECK(p.x == doctest::Approx(c.out.x).epsilon(1e-5).scale(1.0));
        CHECK(p.y == doctest::Approx(c.out.y).epsilon(1e-5).scale(1.0));
    }
}

TEST_CASE("every transform text ends, whatever it holds")
{
    std::string text;
    const char alphabet[] = "rotate(scale)matrix 0123456789.,-+eE()\t x#%";
    for (int i = 0; i < 20000; ++i) {
        // The index arithmetic mixes the characters but gives the same text on every run, so a
        // failure can be repeated. Subtracting 1 leaves out the terminating zero of the array.
        text.push_back(alphabet[(i * 7919 + i / 13) % (sizeof alphabet - 1)]);
        // Parses 40 growing prefixes, of 1, 501, 1001 characters and so on, so the text is cut off
        // at many different points. A parser that stopped advancing would hang here.
        if (i % 500 == 0)
            parseTransform(text);
    }
    CHECK_NOTHROW(parseTransform(text));
}
