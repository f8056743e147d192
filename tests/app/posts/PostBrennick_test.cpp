/*
 * Pins the text that CPostBrennick writes, mostly by comparing whole lines of G-code. A test
 * brings a post through Reset, its settings and Begin, plays tools and moves into it and reads
 * GetOutputText. Most move and tool tests start with openWithTool, which returns the text length
 * so far, and pass that to linesFrom to see just the lines written afterwards. The number format
 * is tested apart from any post through the static Number, first with a table of chosen values and
 * then against snprintf.
 */
#include "posts/PostBrennick.h"

#include "machining/Tool.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Splits at newlines and drops them, so a missing newline at the very end goes unnoticed. The
// metric job test compares the raw text and does cover it.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

std::shared_ptr<CTool> makeTool(int number, double diameter, int rpm)
{
    auto tool = CTool::MakeFlatMM(number, 2, diameter, 19.05, 6, 50);
    tool->SetRpm(rpm);
    return tool;
}

// Open, header written, one tool changed to; returns the text length so far.
size_t openWithTool(CPostBrennick& post, bool metric, std::shared_ptr<const CTool> tool)
{
    // The input unit is left alone, so a test can choose inches before calling this, and the
    // height and rates below are then read as inches. A null tool skips the tool change and leaves
    // the post open without a tool.
    post.setOutputMetric(metric ? 1 : 0);
    post.Reset();
    post.SetRetractHeight(5);
    post.SetFeedrate(1000);
    post.SetPlungeRate(500);
    post.Begin();
    if (tool)
        post.SetTool(tool);
    return post.GetOutputText().size();
}

std::vector<std::string> linesFrom(const CPostBrennick& post, size_t from)
{
    return lines(post.GetOutputText().substr(from));
}

} // namespace

TEST_CASE("a metric job comes out line for line")
{
    CPostBrennick post;
    post.Reset();
    post.setStockBox({0, 0, -10}, {100, 50, 0});
    post.setSourceFilename("part.qvd");
    post.setInputUnits(1);
    post.SetHome({0, 0, 0});
    post.SetRetractHeight(5);
    post.SetFeedrate(100);
    CHECK(post.Begin());
    auto tool = makeTool(1, 6.35, 18000);
    CHECK(post.SetTool(tool));
    post.SetPlungeRate(500);
    post.Rapid({10, 10, 5});
    post.Plunge(-1);
    post.SetFeedrate(1000);
    post.Linear({20, 10, -1});
    post.Retract();
    CHECK(post.Close());
    // Words that do not change are left out. After G1Z-1.000 the linear move to 20, 10, -1 writes
    // just X and its new feed, and the retract writes just Z, still under G1. Begin has already
    // gone to safe Z, so the first tool change does not go there again. The STOCK/BLOCK line
    // starts with the size, maximum minus minimum.
    CHECK(post.GetOutputText() == "(Design File: part.qvd)\n"
                                  "(stockMin:0.00mm, 0.00mm, -10.00mm)\n"
                                  "(stockMax:100.00mm, 50.00mm, 0.00mm)\n"
                                  "(STOCK/BLOCK,100.00, 50.00, 10.00,0.00, 0.00, 10.00)\n"
                                  "G90\n"
                                  "G21\n"
                                  "(Move to safe Z to avoid workholding)\n"
                                  "G53G0Z-5.000\n"
                                  "M05\n"
                                  "(TOOL/MILL,6.35, 0.00, 19.05, 0.00)\n"
                                  "M6T1\n"
                                  "M03S18000\n"
                                  "(PREPOSITION BEFORE RAPID PLUNGE)\n"
                                  "G0X10.000Y10.000\n"
                                  "Z5.000\n"
                                  "G1Z-1.000F500.0\n"
                                  "X20.000F1000.0\n"
                                  "Z5.000\n"
                                  "M05\n"
                                  "M02\n");
    CHECK(post.GetErrorText().empty());
}

TEST_CASE("an inch job: G20, inch header, safe Z and tool comment")
{
    CPostBrennick post;
    post.setOutputMetric(0);
    post.setInputUnits(0); // the stock box arrives in inches
    post.Reset();
    post.setStockBox({0, 0, -0.5}, {10, 5, 0});
    // The slash and each byte outside ASCII become a dot. The accented letter has two bytes, so
    // with the dot of the extension three dots stand before qvd.
    post.setSourceFilename("sign/v2 caf\xC3\xA9.qvd");
    post.Begin();
    auto tool = CTool::MakeFlatInch(4, 2, 0.25, 1, 0.25, 2);
    tool->SetTaperAngle(90);
    tool->SetRpm(12000);
    post.SetTool(tool);
    post.SetFeedrate(40); // inches per minute
    post.Rapid({1, 1, 0.25});
    post.Linear({2, 1, 0.25});
    post.Close();
    // The inch header has three decimals where the metric one has two, and coordinates have four
    // instead of three. The safe height is -5 mm, and -5 / 25.4 gives -0.197. The feed was given
    // in inches and passes through unconverted.
    const std::vector<std::string> expected = {
        "(Design File: sign.v2 caf...qvd)",
        "(stockMin:0.000in, 0.000in, -0.500in)",
        "(stockMax:10.000in, 5.000in, 0.000in)",
        "(STOCK/BLOCK,10.000, 5.000, 0.500,0.000, 0.000, 0.500)",
        "G90",
        "G20",
        "(Move to safe Z to avoid workholding)",
        "G53G0Z-0.197",
        "M05",
        "(TOOL/MILL,0.250, 0.000, 1.000, 90.00)",
        "M6T4",
        "M03S12000",
        "(PREPOSITION BEFORE RAPID PLUNGE)",
        "G0X1.0000Y1.0000",
        "Z0.2500",
        "G1X2.0000F40.0",
        "M05",
        "M02",
    };
    CHECK(lines(post.GetOutputText()) == expected);
}

TEST_CASE("number text: fixed decimals, ties to even, never a signed zero")
{
    struct Case
    {
        double value;
        int decimals;
        const char* text;
    };
    // Exact ties go to the even digit: 0.0625 becomes 0.062 but 0.1875 becomes 0.188. The sign
    // goes when the rounded text is zero, so -0.0004 gives 0.000 while -0.0006 keeps its minus. A
    // decimal count of -3 still gives three decimals.
    const Case cases[] = {
        {-0.0004, 3, "0.000"},
        {-0.0006, 3, "-0.001"},
        {0.0004, 3, "0.000"},
        {-0.0, 3, "0.000"},
        {0.0625, 3, "0.062"},
        {-0.0625, 3, "-0.062"},
        {0.1875, 3, "0.188"},
        {0.125, 2, "0.12"},
        {0.375, 2, "0.38"},
        {2.5, 0, "2"},
        {3.5, 0, "4"},
        {-5.0 / 25.4, 3, "-0.197"},
        {1000.25, 1, "1000.2"},
        {-0.04, 1, "0.0"},
        {-0.06, 1, "-0.1"},
        {12.3456, -3, "12.346"},
        // 0.0005 is just above its decimal in binary, so it is no tie and rounds up.
        {0.0005, 3, "0.001"},
        {-0.0005, 3, "-0.001"},
        {123456.789, 4, "123456.7890"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.value);
        CAPTURE(c.decimals);
        CHECK(CPostBrennick::Number(c.value, c.decimals) == c.text);
    }
}

TEST_CASE("coordinates near zero are written unsigned in both units")
{
    struct Case
    {
        bool metric;
        double x;
        const char* word;
    };
    // Input is in millimetres in both units. For inches, -0.001 / 25.4 is about -0.00004 and
    // vanishes at four decimals, while -0.003 gives about -0.00012 and stays as -0.0001.
    const Case cases[] = {
        {true, -0.0004, "X0.000"},   {true, -0.0006, "X-0.001"}, {false, -0.001, "X0.0000"},
        {false, -0.003, "X-0.0001"}, {true, 0.0625, "X0.062"},   {true, -0.0625, "X-0.062"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.x);
        CPostBrennick post;
        const size_t from = openWithTool(post, c.metric, makeTool(1, 6, 10000));
        post.Rapid({c.x, 7, 1});
        const auto out = linesFrom(post, from);
        // The first rapid after a tool change gives the preposition comment, the XY line and the
        // height, so the X word is in the second line.
        REQUIRE(out.size() == 3);
        CHECK(out[1] == std::string("G0") + c.word + (c.metric ? "Y7.000" : "Y0.2756"));
    }
}

TEST_CASE("moves: prepositions after a tool change, modal words, repeated points")
{
    SUBCASE("a linear move first after the tool change")
    {
        CPostBrennick post;
        const size_t from = openWithTool(post, true, makeTool(1, 6, 10000));
        post.Linear({3, 4, -1});
        post.Linear({3, 4, -1}); // same point: nothing
        post.Linear({5, 4, -1});
        post.RapidXY({6, 4, 99}); // Z of an XY rapid is not a destination
        post.Rapid({6, 4, -1});   // same height, but written again after the XY rapid
        // The tool change leaves the post at safe Z, so the linear move first crosses there with
        // G0 and then feeds down with G1. The next one writes X alone.
        CHECK(linesFrom(post, from) == std::vector<std::string>{"(PREPOSITION FOR LINEAR MOVE)",
                                                                "G0X3.000Y4.000", "G1Z-1.000F1000.0",
                                                                "X5.000", "G0X6.000", "Z-1.000"});
    }

    SUBCASE("a plunge first after the tool change prepositions with G1")
    {
        CPostBrennick post;
        const size_t from = openWithTool(post, true, makeTool(1, 6, 10000));
        post.RapidXY({3, 4, 0}); // does not leave safe Z
        post.Plunge(-2);
        post.Plunge(-2);
        post.Retract();
        post.RapidZ(7);
        // XY is already in place, so the plunge adds its comment but no XY line, and the second
        // plunge adds nothing. The retract stays under G1 and takes the feed of 1000, not the
        // plunge rate.
        CHECK(linesFrom(post, from) == std::vector<std::string>{"G0X3.000Y4.000", "(PREPOSITION FOR PLUNGE)",
                                                                "G1Z-2.000F500.0", "Z5.000F1000.0",
                                                                "G0Z7.000"});
    }

    SUBCASE("a rapid at safe Z that is already in place writes only its height")
    {
        CPostBrennick post;
        const size_t from = openWithTool(post, true, makeTool(1, 6, 10000));
        post.RapidXY({3, 4, 0});
        post.Rapid({3, 4, 2});
        // Z2.000 has no G0 in front because the XY rapid has already set it.
        CHECK(linesFrom(post, from) ==
              std::vector<std::string>{"G0X3.000Y4.000", "(PREPOSITION BEFORE RAPID PLUNGE)", "Z2.000"});
    }

    SUBCASE("input in inches is converted once")
    {
        CPostBrennick post;
        post.setInputUnits(0);
        const size_t from = openWithTool(post, true, makeTool(1, 6, 10000));
        post.SetFeedrate(10);
        post.Rapid({1, 2, 0.5});
        post.Linear({1, 2, -0.1});
        post.Retract();
        // The helper's height of 5 inches is 127 mm; a second conversion would give 3225.8. The
        // feed of 10 likewise comes out as F254.0.
        CHECK(post.GetRetractHeight() == doctest::Approx(127));
        CHECK(linesFrom(post, from) == std::vector<std::string>{"(PREPOSITION BEFORE RAPID PLUNGE)",
                                                                "G0X25.400Y50.800", "Z12.700",
                                                                "G1Z-2.540F254.0", "Z127.000"});
    }
}

// A tool change is decided by number and diameter, not by object. A tool equal in both gets its
// speed written again and nothing else.
TEST_CASE("tool changes and the spindle")
{
    auto first = makeTool(3, 6, 18000);
    auto twin = CTool::Clone(*first);
    auto wider = CTool::Clone(*first);
    wider->SetDiameterMM(6.01);
    auto renumbered = CTool::Clone(*first);
    renumbered->SetToolNumber(4);
    auto stopped = makeTool(5, 3, 0);

    struct Case
    {
        const char* name;
        std::shared_ptr<const CTool> tool;
        std::vector<std::string> expected;
    };
    const std::vector<std::string> change3 = {"M05",          "(Move to safe Z to avoid workholding)",
                                              "G53G0Z-5.000", "(TOOL/MILL,6.00, 0.00, 19.05, 0.00)",
                                              "M6T3",         "M03S18000"};
    // A real change stops the spindle first, then lifts to safe Z, then names the tool. With speed
    // 0 the last line is M05 in place of M03.
    const Case cases[] = {
        {"same object", first, {"M03S18000"}},
        {"another object, same number and diameter", twin, {"M03S18000"}},
        {"same number, diameter 0.01 mm larger",
         wider,
         {"M05", "(Move to safe Z to avoid workholding)", "G53G0Z-5.000",
          "(TOOL/MILL,6.01, 0.00, 19.05, 0.00)", "M6T3", "M03S18000"}},
        {"another number, same diameter",
         renumbered,
         {"M05", "(Move to safe Z to avoid workholding)", "G53G0Z-5.000",
          "(TOOL/MILL,6.00, 0.00, 19.05, 0.00)", "M6T4", "M03S18000"}},
        {"speed 0",
         stopped,
         {"M05", "(Move to safe Z to avoid workholding)", "G53G0Z-5.000",
          "(TOOL/MILL,3.00, 0.00, 19.05, 0.00)", "M6T5", "M05"}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CPostBrennick post;
        openWithTool(post, true, first);
        post.Rapid({1, 1, 1}); // away from safe Z, so that a change moves up again
        const size_t from = post.GetOutputText().size();
        CHECK(post.SetTool(c.tool));
        CHECK(linesFrom(post, from) == c.expected);
        // The spindle is stopped at the end only when it runs.
        const size_t end = post.GetOutputText().size();
        post.Close();
        CHECK(linesFrom(post, end) == (c.tool->GetRpm() > 0 ? std::vector<std::string>{"M05", "M02"}
                                                            : std::vector<std::string>{"M02"}));
    }

    CPostBrennick post;
    openWithTool(post, true, nullptr);
    CHECK_FALSE(post.SetTool(nullptr));
}

TEST_CASE("comments, unsupported operations and the closed state")
{
    CPostBrennick post;
    // Before Reset nothing is written, but Begin still starts the word state.
    post.Begin();
    post.Rapid({1, 2, 3});
    // On a closed post a comment still reports success though it is dropped, whereas SetTool
    // reports failure.
    CHECK(post.Comment("early"));
    CHECK_FALSE(post.SetTool(makeTool(1, 6, 1000)));
    post.appendLog("early");
    CHECK(post.GetOutputText().empty());
    CHECK(post.GetLogText().empty());

    const size_t from = openWithTool(post, true, nullptr);
    CHECK(post.Comment("Tile: 1 of 4"));
    // The text is split because a hex escape takes in every hex digit that follows: written in one
    // piece, the 6 would join \x98. Slash, parentheses and both bytes of the letter each become a
    // dot.
    CHECK(post.Comment(std::string("Pocket 1/2 (\xC3\x98") + "6)"));
    CHECK(post.Comment(""));
    // None of these three calls writes a line, as the comparison below shows.
    post.ArcXY({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, true);
    post.RotateFullTurn();
    post.SetSpindleSpeed(1000);
    CHECK_FALSE(post.QueryFlag());
    CHECK(post.IsPostProcessor());
    // An empty entry and a bare newline add nothing to the log, while note gets its newline added.
    post.appendLog("");
    post.appendLog("\n");
    post.appendLog("note");
    post.SetBounds({0, 0, -1}, {1, 2, 0});
    CHECK(post.GetBoundsMax().y == 2);
    CHECK(linesFrom(post, from) == std::vector<std::string>{"(Tile: 1 of 4)", "(Pocket 1.2 ...6.)"});
    CHECK(post.GetLogText() == "note\n");

    CHECK(post.Close());
    const std::string closed = post.GetOutputText();
    CHECK(closed.substr(closed.size() - 4) == "M02\n");
    // After Close moves and comments are dropped, and a second Close succeeds without writing
    // another M02.
    post.Linear({1, 1, 1});
    post.Comment("late");
    CHECK(post.Close());
    CHECK(post.GetOutputText() == closed);
    CHECK(post.GetErrorText().empty());

    // Reset starts over with an empty text.
    post.Reset();
    CHECK(post.GetOutputText().empty());
    // The emptied text keeps room for a million characters, so appending up to that size needs no
    // reallocation.
    CHECK(post.GetOutputText().capacity() >= 1000000);
}

TEST_CASE("number text equals the C library's exact rounding over many values")
{
    auto rng = tsupport::MakeRng();
    std::uniform_real_distribution<double> wide(-5000, 5000), small(-0.01, 0.01);
    std::uniform_int_distribution<int> grid(-80000, 80000), decimals(0, 4);
    for (int i = 0; i < 200000; ++i) {
        // Free values, values on a 1/16 grid (exact ties) and values next to them.
        double value = i % 3 == 0 ? wide(rng) : i % 3 == 1 ? grid(rng) / 16.0 : small(rng);
        // Moves one value in seven to the neighbouring double, up for odd i and down for even.
        // Just beside a tie the result must follow the nearer side, not the even digit.
        if (i % 7 == 0)
            value = std::nextafter(value, i % 2 ? 1e9 : -1e9);
        const int n = decimals(rng);
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.*f", n, value);
        std::string want = expected;
        // printf keeps the sign of a value that rounds to zero; the post drops it.
        if (n > 0 && want[0] == '-' && want.find_first_not_of("-0.") == std::string::npos)
            want.erase(0, 1);
        // With n of 0 the sign is expected to stay, so -0.25 gives -0 on both sides.
        const std::string got = CPostBrennick::Number(value, n);
        // Compared by hand so that equal values make no assertion; the loop stops at the first
        // mismatch.
        if (got != want) {
            CAPTURE(value);
            CAPTURE(n);
            CHECK(got == want);
            break;
        }
    }
}
