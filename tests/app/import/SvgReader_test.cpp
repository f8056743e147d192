/*
 * Parses SVG texts with parseString and checks the resulting tree, the size data and the list of
 * warnings. Bad input is expected to show up as warnings beside whatever could be read, so most
 * cases compare the exact wording and line number as well as the tree. The later cases cover the
 * expansion of use elements with its limits, and end with randomly damaged texts. Some results are
 * also flattened with pathsFromResult, which ties the reader to the next stage of the import.
 */
#include "import/StyledPaths.h"
#include "import/SvgReader.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <string>

using namespace importlib;
using SvgImport::parseString;

namespace {

// Returns a reference into the tree, so the ImportResult must stay alive while it is used. A
// missing child or one of another kind ends the test at a REQUIRE instead of reading a wrong
// variant.
const ImportGroup& groupAt(const ImportGroup& group, std::size_t i)
{
    REQUIRE(group.children.size() > i);
    const auto* child = std::get_if<ImportGroup>(&group.children[i].node);
    REQUIRE(child);
    return *child;
}

const ImportShape& shapeAt(const ImportGroup& group, std::size_t i)
{
    REQUIRE(group.children.size() > i);
    const auto* child = std::get_if<ImportShape>(&group.children[i].node);
    REQUIRE(child);
    return *child;
}

std::string svg(const std::string& body, const std::string& rootAttributes = "")
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"" +
           rootAttributes + ">" + body + "</svg>";
}

// Counts groups, shapes and images at all depths, but not the group passed in.
std::size_t countElements(const ImportGroup& group)
{
    std::size_t n = 0;
    for (const ImportElement& child : group.children) {
        ++n;
        if (const auto* inner = std::get_if<ImportGroup>(&child.node))
            n += countElements(*inner);
    }
    return n;
}

} // namespace

TEST_CASE("documents that yield nothing but one warning")
{
    struct Case
    {
        std::string text;
        std::string warningStart;
    };
    // The root has to be written as plain svg: neither a prefix bound to the SVG namespace nor an
    // svg element inside another root is accepted.
    const Case cases[] = {
        {"<svg:svg xmlns:svg=\"http://www.w3.org/2000/svg\"><svg:rect width=\"1\" height=\"1\"/></svg:svg>",
         "No <svg> root element found"},
        {"<html><svg/></html>", "No <svg> root element found"},
        {"<svg><g></svg>", "XML parse error: "},
        {"", "XML parse error: "},
        {std::string(200, '<'), "XML parse error: "},
    };
    for (const Case& c : cases) {
        CAPTURE(c.text);
        const ImportResult result = parseString(c.text);
        REQUIRE(result.warnings.size() == 1);
        // rfind with position 0 looks only at the start of the text, so this is a prefix test. The
        // parser's own message after the colon is left open.
        CHECK(result.warnings[0].rfind(c.warningStart, 0) == 0);
        // A failed parse leaves the result at its defaults, so callers can go on with an empty
        // drawing.
        CHECK(result.root.children.empty());
        CHECK(result.width == 0.0f);
        CHECK_FALSE(result.hasViewBox);
    }
    const ImportResult missing = SvgImport::parseFile("/nonexistent/drawing.svg");
    REQUIRE(missing.warnings.size() == 1);
    CHECK(missing.warnings[0] == "Could not open file: /nonexistent/drawing.svg");
}

TEST_CASE(
    "the XML is loaded through the shared loader: nesting is capped and declared entities stay unexpanded")
{
    std::string deep;
    for (int i = 0; i < 150; ++i)
        deep += "<g>";
    for (int i = 0; i < 150; ++i)
        deep += "</g>";
    // 150 nested groups are over the cap, while the 90 nested defs in the next test still load.
    // The limit lies between the two.
    ImportResult result = parseString(svg(deep));
    REQUIRE(result.warnings.size() == 1);
    CHECK(result.warnings[0].rfind("XML parse error: ", 0) == 0);

    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY lol \"lol\">";
    for (int i = 1; i < 10; ++i)
        laughs += "<!ENTITY lol" + std::to_string(i) + " \"" + std::string(10, '&') + "\">";
    laughs += "]><svg width=\"5\"><g id=\"a&amp;b\"><text>&lol9;</text></g></svg>";
    // Entities are not expanded: the document costs what one of its length without them costs.
    const std::string plain = "<?xml version=\"1.0\"?><!--" + std::string(laughs.size() - 85, 'x') +
                              "--><svg width=\"5\"><g id=\"a&amp;b\"><text>lol</text></g></svg>";
    // The fixed text of the plain document has 85 characters, 25 before the padding and 60 after
    // it, so both inputs are equally long. The ratio then compares the cost of the entities with
    // that of a comment of the same size.
    const double laughRatio =
        tsupport::CpuRatio([&] { parseString(laughs); }, [&] { parseString(plain); }, 5);
    MESSAGE("the entities took " << laughRatio << " times the CPU of a plain document");
    CHECK(laughRatio < 10.0);
    result = parseString(laughs);
    // The width and the group's id show that reading went on past the declarations.
    CHECK(result.width == 5.0f);
    CHECK(groupAt(result.root, 0).id == "a&b"); // the predefined entities are still replaced
}

TEST_CASE("texts beyond the size cap are refused before parsing; nested defs are indexed in linear time")
{
    // The data is 65 MiB of spaces. The exact message below is that of the size check, so the text
    // did not reach the XML parser.
    const std::string huge = svg("<path d=\"" + std::string(65u << 20, ' ') + "\"/>");
    ImportResult result = parseString(huge);
    REQUIRE(result.warnings.size() == 1);
    CHECK(result.warnings[0] == "XML parse error: The drawing is too large.");

    // 90 nested defs, each holding a referable element: visited twice per level this would take
    // 2^90 steps.
    std::string nested;
    for (int i = 0; i < 90; ++i)
        nested += "<defs><circle id=\"c" + std::to_string(i) + "\" r=\"1\"/>";
    for (int i = 0; i < 90; ++i)
        nested += "</defs>";
    // c89 sits in the innermost defs and c0 in the outermost. Both must be found, and each use
    // adds one child while the defs themselves add none.
    result = parseString(svg(nested + "<use href=\"#c89\"/><use href=\"#c0\"/>"));
    CHECK(result.warnings.empty());
    CHECK(result.root.children.size() == 2);
    // The same defs side by side cost about as much.
    std::string flat;
    // Holds the same 90 circles without nesting, so a difference in time can only come from the
    // depth.
    for (int i = 0; i < 90; ++i)
        flat += "<defs><circle id=\"c" + std::to_string(i) + "\" r=\"1\"/></defs>";
    const std::string uses = "<use href=\"#c89\"/><use href=\"#c0\"/>";
    const double ratio = tsupport::CpuRatio([&] { parseString(svg(nested + uses)); },
                                            [&] { parseString(svg(flat + uses)); }, 5);
    MESSAGE("nested defs took " << ratio << " times the CPU of the same defs side by side");
    CHECK(ratio < 10.0);
}

TEST_CASE("size and viewBox of the root element")
{
    struct Case
    {
        const char* attributes;
        double width, height;
        bool hasViewBox;
        std::array<double, 4> viewBox;
    };
    // Only the leading number of a length counts: 210mm is 210 and 50% is 50. A length that is
    // missing, zero or unreadable is taken from the viewBox, and stays 0 without one. A broken
    // viewBox keeps the numbers read before the bad one and still sets hasViewBox, so the fourth
    // but last case has width 7 from the attribute and height 0.
    const Case cases[] = {
        {" width=\"210mm\" height=\"297mm\"", 210, 297, false, {0, 0, 0, 0}},
        {" viewBox=\"0,0,100,50\"", 100, 50, true, {0, 0, 100, 50}},
        {" width=\"0\" viewBox=\"0 0 100 50\"", 100, 50, true, {0, 0, 100, 50}},
        {" width=\"50%\" height=\"abc\" viewBox=\"1 2 30 40\"", 50, 40, true, {1, 2, 30, 40}},
        {" width=\"7\" viewBox=\"1 2 x 40\"", 7, 0, true, {1, 2, 0, 0}}, // reading stops at x
        {" height=\"3\"", 0, 3, false, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.attributes);
        const ImportResult result = parseString(svg("", c.attributes));
        CHECK(result.warnings.empty());
        CHECK(result.width == c.width);
        CHECK(result.height == c.height);
        CHECK(result.hasViewBox == c.hasViewBox);
        CHECK(result.viewBox == c.viewBox);
        // The unit in 210mm is not reported: the scale stays 1 and hasUnits stays false.
        CHECK(result.unitScale == 1.0f);
        CHECK_FALSE(result.hasUnits);
    }
}

TEST_CASE("groups, shapes and images keep their own style, transform, id and line")
{
    const std::string text =
        "<svg id=\"top\" fill=\"red\" opacity=\"0.5\">\n"
        "<g id=\"g1\" transform=\"translate(1 2)\" stroke=\"blue\">\n"
        "  <line x1=\"1\" y1=\"2\" x2=\"3\" y2=\"4\" opacity=\"0.5\"/>\n"
        "  <svg x=\"100\" width=\"5\"><path id=\"p\" d=\"M0 0 L1 1\"/></svg>\n"
        "</g>\n"
        "<image id=\"i\" x=\"1\" y=\"2\" width=\"3\" height=\"4\" xlink:href=\"pic.png\" "
        "transform=\"scale(2)\" opacity=\"0.1\"/>\n"
        "<text>hello</text><a><rect width=\"1\" height=\"1\"/></a><foreignObject/>\n"
        "<defs><rect id=\"r\" width=\"1\" height=\"1\"/></defs><font/>\n"
        "</svg>";
    const ImportResult result = parseString(text);
    // The a and foreignObject elements are dropped without a warning, together with the rectangle
    // inside a. Only text and font are reported, each with the line it stands on.
    REQUIRE(result.warnings.size() == 2);
    CHECK(result.warnings[0] == "Unsupported element <text> at line 7");
    CHECK(result.warnings[1] == "Unsupported element <font> at line 8");
    CHECK(result.root.id == "top");
    CHECK(result.root.style.opacity == 0.5f);
    // Just g1 and the image remain, since defs adds nothing to the tree by itself.
    REQUIRE(result.root.children.size() == 2);
    const ImportGroup& g1 = groupAt(result.root, 0);
    CHECK(g1.id == "g1");
    CHECK(g1.transform.e == 1.0f);
    CHECK(g1.transform.f == 2.0f);
    const ImportShape& line = shapeAt(g1, 0);
    CHECK(line.line == 3);
    CHECK(line.style.hasFill);
    // The red fill comes from the root and the stroke from g1. Both are resolved while reading, so
    // a shape's style is complete without looking at its parents.
    CHECK(line.style.fill == RgbaColor{255, 0, 0, 255});
    CHECK(line.style.hasStroke);
    CHECK(line.style.opacity == 0.5f); // its own, read over the inherited one
    REQUIRE(line.subpaths.size() == 1);
    CHECK_FALSE(line.subpaths[0].closed);
    const ImportGroup& nested = groupAt(g1, 1); // a nested svg is a plain group
    // The x of the nested svg is not turned into a translation.
    CHECK(nested.transform.isIdentity());
    CHECK(shapeAt(nested, 0).id == "p");
    const auto* image = std::get_if<ImportImage>(&result.root.children[1].node);
    REQUIRE(image);
    CHECK(image->id == "i");
    CHECK(image->line == 6);
    CHECK(image->href == "pic.png");
    CHECK(image->x == 1.0f);
    CHECK(image->height == 4.0f);
    CHECK(image->transform.a == 2.0f);
    CHECK(image->layer.empty());

    // Opacity 0.5 (root) × 0.5 (the line's own, as read) through the flattening.
    const StyledPaths paths = DxfImport::pathsFromResult(result);
    // The two paths are the line and the path in the nested svg. The value below is 0.5 three
    // times: the root's opacity, the same value that g1 took over while reading, and the line's
    // own.
    REQUIRE(paths.paths.size() == 2);
    CHECK(paths.paths[0].style.opacity == doctest::Approx(0.125));
}

TEST_CASE("shapes: rectangles, circles, ellipses, lines, polylines, polygons and paths")
{
    struct Case
    {
        const char* element;
        std::size_t segments; // of the one subpath, or 0 for no subpath
        bool closed;
    };
    // The counts include MoveTo and ClosePath. A rounded rectangle has one MoveTo, four lines,
    // four arcs and one ClosePath, which makes 10; a circle has a MoveTo, two half arcs and a
    // ClosePath. An explicit rx of 0 gives square corners even with ry 2. A polygon ignores an odd
    // last number, and a single number leaves no point to start from.
    const Case cases[] = {
        {"<rect x=\"1\" y=\"2\" width=\"10\" height=\"4\"/>", 5, true},
        {"<rect width=\"10\" height=\"4\" rx=\"0\" ry=\"2\"/>", 5, true},
        {"<rect width=\"10\" height=\"4\" rx=\"3\"/>", 10, true},
        {"<circle cx=\"1\" cy=\"1\" r=\"2\"/>", 4, true},
        {"<ellipse rx=\"2\" ry=\"1\"/>", 4, true},
        {"<line x2=\"1\"/>", 2, false},
        {"<polyline points=\"0,0 1,1 2,0\"/>", 3, false},
        {"<polygon points=\"0 0 1 1 2\"/>", 3, true},
        {"<polygon points=\"5\"/>", 0, false},
        {"<polygon/>", 0, false},
        {"<path d=\"\"/>", 0, false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.element);
        const ImportResult result = parseString(svg(c.element));
        const ImportShape& shape = shapeAt(result.root, 0);
        if (c.segments == 0) {
            // The shape itself is still in the tree, as shapeAt has just shown; it merely has
            // nothing to draw.
            CHECK(shape.subpaths.empty());
            continue;
        }
        REQUIRE(shape.subpaths.size() == 1);
        CHECK(shape.subpaths[0].segments.size() == c.segments);
        CHECK(shape.subpaths[0].closed == c.closed);
    }

    // A path without "d" is no shape at all.
    CHECK(parseString(svg("<path/>")).root.children.empty());

    // rx 3 on height 4: ry follows rx and is clamped to 2.
    ImportResult result = parseString(svg("<rect x=\"0\" y=\"0\" width=\"10\" height=\"4\" rx=\"3\"/>"));
    const auto& rounded = shapeAt(result.root, 0).subpaths[0].segments;
    // The outline starts at (3, 0), right of the first corner, and runs along the top to (7, 0).
    // Index 2 is therefore the arc round the top right corner, ending at (10, 2).
    const ArcTo& corner = std::get<ArcTo>(rounded[2]);
    CHECK(corner.rx == 3.0f);
    CHECK(corner.ry == 2.0f);
    CHECK_FALSE(corner.largeArc);
    CHECK(corner.sweep);
    CHECK(corner.x == 10.0f);
    CHECK(corner.y == 2.0f);
    CHECK(std::get<MoveTo>(rounded[0]).x == 3.0f);
    CHECK(std::holds_alternative<ClosePath>(rounded[9]));

    // The plain rectangle: MoveTo, three LineTo, ClosePath.
    result = parseString(svg("<rect x=\"1\" y=\"2\" width=\"10\" height=\"4\" rx=\"0\" ry=\"2\"/>"));
    const auto& plain = shapeAt(result.root, 0).subpaths[0].segments;
    // Index 2 is the corner opposite the start: x is 1 + 10 and y is 2 + 4.
    CHECK(std::get<LineTo>(plain[2]).x == 11.0f);
    CHECK(std::get<LineTo>(plain[2]).y == 6.0f);

    // Circles carry both arc flags.
    result = parseString(svg("<circle cx=\"1\" cy=\"1\" r=\"2\"/>"));
    const auto& circle = shapeAt(result.root, 0).subpaths[0].segments;
    // The circle starts at its rightmost point, 1 + 2 = 3, and the first half ends at the
    // leftmost, 1 - 2 = -1.
    CHECK(std::get<MoveTo>(circle[0]).x == 3.0f);
    const ArcTo& half = std::get<ArcTo>(circle[1]);
    CHECK(half.largeArc);
    CHECK(half.sweep);
    CHECK(half.x == -1.0f);

    // Five numbers: the fifth is dropped.
    result = parseString(svg("<polygon points=\"0,0 1,1 2\"/>"));
    const auto& polygon = shapeAt(result.root, 0).subpaths[0].segments;
    CHECK(std::get<LineTo>(polygon[1]).x == 1.0f);
    CHECK(std::holds_alternative<ClosePath>(polygon[2]));

    // Path data warnings arrive in the reader's list.
    result = parseString(svg("<path d=\"M0 0 X\"/>"));
    REQUIRE(result.warnings.size() == 1);
    CHECK(result.warnings[0] == "Unknown path command: X");
}

TEST_CASE("use: symbols and defs children are referable, with the use's place and style")
{
    const std::string text =
        "<svg>\n"
        "<defs><symbol id=\"s\" transform=\"scale(2)\"><rect width=\"1\" height=\"1\"/></symbol>\n"
        "<g id=\"deep\"><g id=\"inner\"/></g><circle id=\"c\" r=\"1\"/>"
        "<image id=\"im\" width=\"1\" height=\"1\"/></defs>\n"
        "<g id=\"plain\"/>\n"
        "<use xlink:href=\"#s\" x=\"10\" y=\"5\" fill=\"blue\"/>\n"
        "<use href=\"#plain\"/>\n"
        "<use href=\"#inner\"/>\n"
        "<use/>\n"
        "<use id=\"u\" href=\"#c\" transform=\"rotate(90)\" x=\"1\"/>\n"
        "<use href=\"#im\" id=\"ui\"/>\n"
        "</svg>";
    const ImportResult result = parseString(text);
    REQUIRE(result.warnings.size() == 3);
    // Only symbols and direct children of defs can be referred to. #plain stands outside defs, and
    // #inner is one level too deep inside another group.
    CHECK(result.warnings[0] == "Unresolved <use> element at line 6: #plain not found");
    CHECK(result.warnings[1] == "Unresolved <use> element at line 7: #inner not found");
    CHECK(result.warnings[2] == "Unresolved <use> element at line 8: no href");
    // The defs are skipped; the plain group is appended, then the three uses that resolve.
    REQUIRE(result.root.children.size() == 4);
    const ImportGroup& symbol = groupAt(result.root, 1);
    CHECK(symbol.id == "s");
    // translation (10, 5) times the symbol's own scale: (1, 1) lands on (12, 7).
    const Vec2 p = symbol.transform.apply({1, 1});
    // The scale is applied first and gives (2, 2); the use's x and y are then added, giving (12,
    // 7).
    CHECK(p.x == 12.0f);
    CHECK(p.y == 7.0f);
    REQUIRE(symbol.children.size() == 1);
    // The rectangle and the symbol set no fill, so the blue of the use is inherited as if the use
    // were their parent.
    CHECK(shapeAt(symbol, 0).style.fill == RgbaColor{0, 0, 255, 255});
    const ImportShape& circle = shapeAt(result.root, 2);
    CHECK(circle.id == "c"); // its own id stays
    // The use's x is applied before its own transform: the centre moves to (1, 0), and the quarter
    // turn takes it to (0, 1).
    const Vec2 q = circle.transform.apply({0, 0});
    CHECK(q.x == doctest::Approx(0.0).scale(1.0));
    CHECK(q.y == doctest::Approx(1.0));
    const auto* image = std::get_if<ImportImage>(&result.root.children[3].node);
    REQUIRE(image);
    CHECK(image->id == "im");
}

TEST_CASE("a use back into its own expansion is reported at the inner use")
{
    const std::string text = "<svg>\n"
                             "<defs>\n"
                             "<g id=\"loop\"><rect width=\"1\" height=\"1\"/>\n"
                             "<use href=\"#loop\"/></g>\n"
                             "<use id=\"other\" href=\"#self\"/>\n"
                             "</defs>\n"
                             "<use href=\"#loop\"/>\n"
                             "</svg>";
    const ImportResult result = parseString(text);
    // The use with the id other points at an id that does not exist, yet there is no warning for
    // it. A use inside defs is looked at only when something refers to it.
    REQUIRE(result.warnings.size() == 1);
    CHECK(result.warnings[0] == "Circular <use> reference at line 4: #loop");
    REQUIRE(result.root.children.size() == 1);
    const ImportGroup& loop = groupAt(result.root, 0);
    CHECK(loop.id == "loop");
    // The rectangle stays and the circular use adds nothing, so one bad reference does not cost
    // the rest of the group.
    CHECK(loop.children.size() == 1);

    // A use that references another use gets a shape without subpaths.
    const ImportResult chained = parseString(svg("<defs><use id=\"a\" href=\"#b\"/><rect id=\"b\" "
                                                 "width=\"1\" height=\"1\"/></defs><use href=\"#a\"/>"));
    CHECK(chained.warnings.empty());
    REQUIRE(chained.root.children.size() == 1);
    CHECK(shapeAt(chained.root, 0).subpaths.empty());
}

TEST_CASE("use expansion is capped in depth and in size, with one warning")
{
    // Ten uses per level over eight levels would be 10^8 rectangles.
    std::string defs = "<defs><rect id=\"l8\" width=\"1\" height=\"1\"/>";
    // Each group holds ten uses of the next level, and l8 is the rectangle. Starting at level n
    // yields 10^(8 - n) rectangles, so the same defs serve for small and huge expansions.
    for (int level = 7; level >= 0; --level) {
        defs += "\n<g id=\"l" + std::to_string(level) + "\">";
        for (int i = 0; i < 10; ++i)
            defs += "<use href=\"#l" + std::to_string(level + 1) + "\"/>";
        defs += "</g>";
    }
    defs += "</defs>\n";
    const ImportResult bomb = parseString(svg(defs + "<use href=\"#l0\"/>"));
    // Expansion stops altogether at the cap. If each use that was cut reported itself, there would
    // be a great many warnings here.
    REQUIRE(bomb.warnings.size() == 1);
    CHECK(bomb.warnings[0].rfind("use expansion limit reached at line ", 0) == 0);
    // The upper bound shows that the cap holds, the lower one that the elements made before it are
    // kept.
    CHECK(countElements(bomb.root) <= 1000001);
    CHECK(countElements(bomb.root) > 900000);

    // Below the caps nothing is cut: 10^4 copies.
    SvgImport::UseLimits limits;
    const ImportResult small = parseString(svg(defs + "<use href=\"#l4\"/>"), limits);
    CHECK(small.warnings.empty());
    // Starting at l4 gives one group, then 10, 100 and 1000 groups, then 10000 rectangles: 11111
    // elements. The use itself leaves no element of its own.
    CHECK(countElements(small.root) == 1 + 10 + 100 + 1000 + 10000);

    // Capped at the size of a document that fits (10^5 copies), the bomb costs what reading that
    // document costs: an expansion that went on past the cap would cost a thousand times more.
    // The reader's benchmark times the bomb itself.
    SvgImport::UseLimits fits;
    // #l3 expands to 1 + 10 + 100 + 1000 + 10000 + 100000 = 111111 elements, so this document fits
    // exactly and the bomb is cut at the same size.
    fits.maxElements = 111111;
    const std::string bombText = svg(defs + "<use href=\"#l0\"/>");
    const std::string fitsText = svg(defs + "<use href=\"#l3\"/>");
    REQUIRE(parseString(fitsText, fits).warnings.empty());
    CHECK(parseString(bombText, fits).warnings.size() == 1);
    const double ratio =
        tsupport::CpuRatio([&] { parseString(bombText, fits); }, [&] { parseString(fitsText, fits); });
    MESSAGE("the capped bomb took " << ratio << " times the CPU of a document of its size");
    CHECK(ratio < 3.0);

    // The caps on both sides: exactly at the element cap is still whole.
    limits.maxElements = 11111;
    CHECK(parseString(svg(defs + "<use href=\"#l4\"/>"), limits).warnings.empty());
    // One less than the 11111 elements that #l4 needs, so the warning has to appear.
    limits.maxElements = 11110;
    CHECK(parseString(svg(defs + "<use href=\"#l4\"/>"), limits).warnings.size() == 1);

    // Depth: a chain of symbols, each using the next.
    std::string chain = "<defs>";
    // c0 to c39 are symbols and c40 is the rectangle, so reaching the rectangle takes 41 nested
    // expansions. Depth 41 is therefore enough and depth 40 is not.
    for (int i = 0; i < 40; ++i)
        chain += "<symbol id=\"c" + std::to_string(i) + "\"><use href=\"#c" + std::to_string(i + 1) +
                 "\"/></symbol>";
    chain += "<rect id=\"c40\" width=\"1\" height=\"1\"/></defs><use href=\"#c0\"/>";
    // Starts again from the defaults, because maxElements was lowered above. The default depth has
    // to be below 41 for the warning that follows.
    limits = SvgImport::UseLimits();
    const ImportResult deep = parseString(svg(chain), limits);
    REQUIRE(deep.warnings.size() == 1);
    CHECK(deep.warnings[0] == "use expansion limit reached at line 1");
    limits.maxDepth = 41;
    CHECK(parseString(svg(chain), limits).warnings.empty());
    limits.maxDepth = 40;
    CHECK(parseString(svg(chain), limits).warnings.size() == 1);

    // Segments copied by expansion count too: a long path used many times.
    std::string longPath = "<defs><path id=\"p\" d=\"M0 0";
    // One MoveTo and 1000 lines make 1001 segments per copy.
    for (int i = 0; i < 1000; ++i)
        longPath += " L" + std::to_string(i) + " 1";
    longPath += "\"/></defs>";
    for (int i = 0; i < 20; ++i)
        longPath += "<use href=\"#p\"/>";
    limits = SvgImport::UseLimits();
    // Room for exactly ten copies of 1001 segments. The eleventh use goes over the limit, so ten
    // children remain and the other uses add no further warnings.
    limits.maxSegments = 10010;
    const ImportResult heavy = parseString(svg(longPath), limits);
    REQUIRE(heavy.warnings.size() == 1);
    CHECK(heavy.root.children.size() == 10);
}

// Applies one to five random edits to a valid text and sometimes cuts it short, then reads and
// flattens it. Nothing is checked about the content: the test passes as long as no call crashes,
// throws or hangs.
TEST_CASE("mutated and truncated documents never break the reader" * doctest::test_suite("slow"))
{
    // The seeds together use most element kinds. The first has an arc whose flags run into the
    // next number, where 1150 50 reads as flags 1 and 1 and the end point (50, 50). The second has
    // two groups in defs that refer to each other, so circular references are mutated as well.
    const std::string seeds[] = {
        svg("<g transform=\"rotate(30 1 1)\" style=\"fill:#f00;opacity:.5\"><rect x=\"1\" width=\"5\" "
            "height=\"2\" "
            "rx=\"1\"/><circle r=\"3\"/></g><defs><symbol id=\"s\"><path d=\"M0 0 a 1 1 0 1150 50 "
            "Z\"/></symbol>"
            "</defs><use xlink:href=\"#s\" x=\"2\"/><polygon points=\"1,2 3,4 5\"/><image href=\"a.png\" "
            "width=\"2\"/>",
            " width=\"10mm\" viewBox=\"0 0 10 10\""),
        svg("<defs><g id=\"a\"><use href=\"#b\"/><line x2=\"1\"/></g><g id=\"b\"><use "
            "href=\"#a\"/></g></defs>"
            "<use href=\"#a\"/><ellipse rx=\"1\" ry=\"2\" transform=\"matrix(1 0 0 1 5 5)\"/><text>x</text>"),
    };
    auto rng = tsupport::MakeRng();
    std::uniform_int_distribution<int> pick(0, 1 << 20);
    // Characters that mean something in XML, in styles or in path data are inserted, as they break
    // the syntax in more interesting places than random letters.
    const char alphabet[] = "<>/=\"' #:;,.-0123456789aAgMZuse";
    std::size_t readable = 0;
    for (int i = 0; i < 100000; ++i) {
        std::string text = seeds[static_cast<std::size_t>(i) % 2];
        for (int k = pick(rng) % 5; k >= 0; --k) {
            // The position may equal the length, which insert accepts as an append. Erasing and
            // overwriting need an existing character and do nothing there.
            const std::size_t at = static_cast<std::size_t>(pick(rng)) % (text.size() + 1);
            switch (pick(rng) % 3) {
            case 0:
                // sizeof counts the terminating zero of the array, so one is taken off to keep it
                // from being drawn.
                text.insert(at, 1, alphabet[static_cast<std::size_t>(pick(rng)) % (sizeof alphabet - 1)]);
                break;
            case 1:
                if (at < text.size())
                    text.erase(at, 1);
                break;
            default:
                if (at < text.size())
                    text[at] = static_cast<char>(pick(rng) % 256);
                break;
            }
        }
        // About a quarter of the texts are cut at a random length. Adding 1 to the size allows the
        // full length and keeps the divisor above zero if the text is empty.
        if (pick(rng) % 4 == 0)
            text.resize(static_cast<std::size_t>(pick(rng)) % (text.size() + 1));
        const ImportResult result = parseString(text);
        if (result.warnings.empty() || result.warnings[0].rfind("XML parse error", 0) != 0)
            ++readable;
        // The result is thrown away; the point is that flattening also copes with the odd numbers
        // and empty shapes left by damaged input.
        DxfImport::pathsFromResult(result);
    }
    MESSAGE(readable << " of 100000 mutated texts were readable XML");
    // If nearly all texts failed in the XML parser, the code behind it would hardly run. This
    // floor shows that enough of them got through.
    CHECK(readable > 1000);
}
