/*
 * Checks SvgImport::parsePathData by turning the subpaths it returns into short text and comparing
 * that with expected text. A table covers the grammar case by case, including malformed input and
 * the warning it should give. A second test pins down how warnings pile up in the caller's vector.
 * The last one feeds in thousands of damaged strings and checks only the structure of whatever
 * comes back.
 */
#include "import/PathData.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <cstdio>
#include <random>
#include <string>

using namespace importlib;

namespace {

// The subpaths as text: one letter per segment with its values, "|" between subpaths, "!" after
// a closed one.
std::string describe(const std::vector<ImportSubpath>& subpaths)
{
    std::string out;
    char buffer[64];
    const auto values = [&](std::initializer_list<double> list) {
        for (double v : list) {
            // %g keeps six significant digits, which hides float rounding: a stored 0.1f still
            // prints as 0.1. The longest such text is far shorter than the buffer.
            std::snprintf(buffer, sizeof buffer, " %g", static_cast<double>(v));
            out += buffer;
        }
    };
    for (std::size_t i = 0; i < subpaths.size(); ++i) {
        if (i)
            out += " | ";
        bool first = true;
        for (const PathSegment& segment : subpaths[i].segments) {
            if (!first)
                out += " ";
            first = false;
            if (const auto* s = std::get_if<MoveTo>(&segment)) {
                out += "M";
                values({s->x, s->y});
            } else if (const auto* s = std::get_if<LineTo>(&segment)) {
                out += "L";
                values({s->x, s->y});
            } else if (const auto* s = std::get_if<CubicTo>(&segment)) {
                out += "C";
                values({s->x1, s->y1, s->x2, s->y2, s->x, s->y});
            } else if (const auto* s = std::get_if<QuadTo>(&segment)) {
                out += "Q";
                values({s->x1, s->y1, s->x, s->y});
            } else if (const auto* s = std::get_if<ArcTo>(&segment)) {
                out += "A";
                values({s->rx, s->ry, s->rotation});
                out += s->largeArc ? " 1" : " 0";
                out += s->sweep ? " 1" : " 0";
                values({s->x, s->y});
            } else {
                // What is left is the closing segment. Its "Z" comes from the segment list and the
                // "!" from the closed flag, so a disagreement between the two shows in the text.
                out += "Z";
            }
        }
        if (subpaths[i].closed)
            out += " !";
    }
    return out;
}

} // namespace

TEST_CASE("path data keeps its own vocabulary, made absolute")
{
    struct Case
    {
        const char* data;
        const char* subpaths;
        const char* warning; // the one warning expected, or null
    };
    // Smooth commands reflect the last control point through the current point. After C 1 1 2 2 3
    // 3 that is 2 * 3 - 2 = 4, hence "C 4 4". After Q 1 2 2 0 the T gets (3, -2), and the next T
    // gets (5, 2). In "1150" the first two characters are the arc's flags and 50 is its x. Drawing
    // after a Z opens a new subpath at the closed one's start.
    const Case cases[] = {
        {"", "", nullptr},
        {"   ,, ", "", nullptr},
        {"10 10 L 5 5", "", nullptr}, // a number before any command
        {"M 10 10 20 20 30 30", "M 10 10 L 20 20 L 30 30", nullptr},
        {"m 10 10 5 5", "M 10 10 L 15 15", nullptr},
        {"M0 0 L10 0 10 10 Z L 5 5", "M 0 0 L 10 0 L 10 10 Z ! | M 0 0 L 5 5", nullptr},
        {"M0 0 M5 5 L6 6", "M 0 0 | M 5 5 L 6 6", nullptr},
        {"L 3 4", "M 0 0 L 3 4", nullptr},
        {"M0 0 C 1 1 2 2 3 3 S 5 5 6 6", "M 0 0 C 1 1 2 2 3 3 C 4 4 5 5 6 6", nullptr},
        {"M0 0 c 1 1 2 2 3 3 s 2 2 3 3", "M 0 0 C 1 1 2 2 3 3 C 4 4 5 5 6 6", nullptr},
        {"M0 0 Q 1 1 3 3 S 5 5 6 6", "M 0 0 Q 1 1 3 3 C 3 3 5 5 6 6",
         nullptr},                                                      // after a quadratic: the point
        {"M0 0 L 3 3 S 5 5 6 6", "M 0 0 L 3 3 C 3 3 5 5 6 6", nullptr}, // after a line likewise
        {"M0 0 Q 1 2 2 0 T 4 0 T 6 0", "M 0 0 Q 1 2 2 0 Q 3 -2 4 0 Q 5 2 6 0", nullptr},
        {"M0 0 q 1 2 2 0 t 2 0", "M 0 0 Q 1 2 2 0 Q 3 -2 4 0", nullptr},
        {"M0 0 C 1 1 2 2 3 3 T 5 5", "M 0 0 C 1 1 2 2 3 3 Q 3 3 5 5", nullptr}, // T after a cubic: the point
        {"M0 0 h 5 v 5 H 0", "M 0 0 L 5 0 L 5 5 L 0 5", nullptr},
        {"M1 1 V 4 h -1 v -1", "M 1 1 L 1 4 L 0 4 L 0 3", nullptr},
        {"M0 0 a 10 10 0 1150 50", "M 0 0 A 10 10 0 1 1 50 50", nullptr},
        {"M0 0 A -3 -4 30 0 1 1 1", "M 0 0 A 3 4 30 0 1 1 1", nullptr},
        {"M5 5 a 1 1 0 0 0 1 1 1 1 0 0 0 1 1", "M 5 5 A 1 1 0 0 0 6 6 A 1 1 0 0 0 7 7", nullptr},
        {"M0 0 A 1 1 0 2 1 3 3", "M 0 0 A 1 1 0 0 1 3 3", nullptr}, // a flag other than 1 is false
        {"M 0 0 X L 1 1", "M 0 0 L 1 1", "Unknown path command: X"},
        {"M 0 0 X 5 5 L 1 1", "M 0 0 L 1 1", "Unknown path command: X"}, // numbers after it skipped
        {"M10", "M 10 0", nullptr},
        {"M 10 10 L Z", "M 10 10 L 0 0", nullptr}, // L reads the Z in place of its first number
        {"M0 0 L1 1 Z 5 5 L 2 2", "M 0 0 L 1 1 Z ! | M 0 0 L 2 2", nullptr}, // numbers after Z skipped
        {"M0 0 L1 1 z", "M 0 0 L 1 1 Z !", nullptr},
        {"Z Z", "", nullptr},
        {"M 1 1 z m 2 2 l 1 0", "M 1 1 Z ! | M 3 3 L 4 3", nullptr}, // m after z is relative to the start
        {"M10-5L.5.5", "M 10 -5 L 0.5 0.5", nullptr},
        {"M1e1 2E1 L 1 1 e 5", "M 10 20 L 1 1", nullptr}, // "e" as a command ends the reading
        {"M 1 1 L 2 2 # L 3 3", "M 1 1 L 2 2", nullptr},
        {"M 1 1 L 2 x 3 3", "M 1 1 L 2 0 L 3 3", nullptr}, // a failed number eats one character
        {"M 0 0 L 1e40 1", "M 0 0 L 0 1", nullptr},        // beyond float: no number
    };
    for (const Case& c : cases) {
        CAPTURE(c.data);
        std::vector<std::string> warnings;
        CHECK(describe(SvgImport::parsePathData(c.data, warnings)) == c.subpaths);
        if (c.warning) {
            // The count is required before the element is read, since indexing an empty vector is
            // undefined.
            REQUIRE(warnings.size() == 1);
            CHECK(warnings[0] == c.warning);
        } else {
            CHECK(warnings.empty());
        }
    }
}

// The vector starts with an entry of its own to show that the parser appends and does not clear.
// X, Y and X again add three, which makes four, and the number skipped after the first X adds
// none.
TEST_CASE("the unknown-letter warning comes once for each time a letter is met")
{
    std::vector<std::string> warnings{"earlier"};
    const auto subpaths = SvgImport::parsePathData("M0 0 X 1 Y X L 1 1", warnings);
    CHECK(describe(subpaths) == "M 0 0 L 1 1");
    REQUIRE(warnings.size() == 4);
    CHECK(warnings[1] == "Unknown path command: X");
    CHECK(warnings[2] == "Unknown path command: Y");
    CHECK(warnings[3] == "Unknown path command: X");
}

// Random edits and cuts make text no table would list. A reader that failed to advance on some
// character would hang here, and the checks below hold for any input.
TEST_CASE("every path text ends, with mutated and truncated data")
{
    const std::string seeds[] = {"M0 0 a 10 10 0 1150 50 Z",
                                 "M 10 10 C 1 2 3 4 5 6 s 1 2 3 4 q 1 1 2 2 t 5 5",
                                 "m 1-2.5.5e3 h 4 v -4 H 1 V 2 l 1 1 z", "M 1 1 X 3 3 L 2 2"};
    auto rng = tsupport::MakeRng();
    const char alphabet[] = "MmLlHhVvCcSsQqTtAaZzXe0123456789.,-+ \t";
    std::uniform_int_distribution<int> pick(0, 255);
    for (int i = 0; i < 20000; ++i) {
        std::string text = seeds[static_cast<std::size_t>(i) % 4];
        // Counts down to and including 0, so each text gets one to six edits.
        for (int k = pick(rng) % 6; k >= 0; --k) {
            // The position may equal the length. Inserting there appends, but there is nothing to
            // erase, hence the check in the other branch.
            const std::size_t at = static_cast<std::size_t>(pick(rng)) % (text.size() + 1);
            // The - 1 leaves out the literal's terminating zero, so only the listed characters are
            // inserted.
            if (pick(rng) % 2)
                text.insert(at, 1, alphabet[static_cast<std::size_t>(pick(rng)) % (sizeof alphabet - 1)]);
            else if (at < text.size())
                text.erase(at, 1);
        }
        // Cuts to any length from zero to the full text, so commands lose their numbers midway and
        // the empty string turns up as well.
        text.resize(static_cast<std::size_t>(pick(rng)) % (text.size() + 1));
        std::vector<std::string> warnings;
        const auto subpaths = SvgImport::parsePathData(text, warnings);
        for (const ImportSubpath& subpath : subpaths) {
            // Required, not just checked, because front() and back() are undefined on an empty
            // vector.
            REQUIRE(!subpath.segments.empty());
            CHECK(std::holds_alternative<MoveTo>(subpath.segments.front()));
            // The closed flag and a final closing segment must come together: neither may appear
            // without the other.
            CHECK(subpath.closed == std::holds_alternative<ClosePath>(subpath.segments.back()));
        }
    }
}
