// svgelements' Path judges the path data reader on generated path strings.
#include "import/PathData.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace importlib;

namespace {

// One path per input line; per path one output line of segments: a letter and its numbers, with
// an arc as rx ry rotation(degrees) large sweep x y. svgelements reflects the last control point of
// any curve for S and T; SVG reflects only a cubic's for S and only a quadratic's for T, and takes
// the current point otherwise. The script applies SVG's rule to the segments svgelements read.
const char* const kPathScript = R"PY(
import sys, math
from svgelements import Path, Move, Line, CubicBezier, QuadraticBezier, Arc, Close, Point
for line in sys.stdin:
    out = []
    try:
        previous = None
        for s in Path(line.strip()):
            if getattr(s, 'smooth', False) and isinstance(s, CubicBezier):
                if isinstance(previous, CubicBezier):
                    s.control1 = Point(2 * s.start.x - previous.control2.x, 2 * s.start.y - previous.control2.y)
                else:
                    s.control1 = Point(s.start)
            if getattr(s, 'smooth', False) and isinstance(s, QuadraticBezier):
                if isinstance(previous, QuadraticBezier):
                    s.control = Point(2 * s.start.x - previous.control.x, 2 * s.start.y - previous.control.y)
                else:
                    s.control = Point(s.start)
            previous = s
            if isinstance(s, Move):
                out += ['M', s.end.x, s.end.y]
            elif isinstance(s, Close):
                out += ['Z']
            elif isinstance(s, Line):
                out += ['L', s.end.x, s.end.y]
            elif isinstance(s, CubicBezier):
                out += ['C', s.control1.x, s.control1.y, s.control2.x, s.control2.y, s.end.x, s.end.y]
            elif isinstance(s, QuadraticBezier):
                out += ['Q', s.control.x, s.control.y, s.end.x, s.end.y]
            elif isinstance(s, Arc):
                out += ['A', s.rx, s.ry, math.degrees(float(s.get_rotation())),
                        1 if abs(s.sweep) > math.pi else 0, 1 if s.sweep > 0 else 0, s.end.x, s.end.y]
        print(' '.join(str(v) for v in out))
    except Exception as e:
        print('refused')
)PY";

// Flattens the subpaths into the token order the script prints, so the two lists can be compared
// index by index. Subpath borders get no token of their own; the next "M" shows them. Nine
// significant digits are enough to tell any two float32 values apart.
std::vector<std::string> ourTokens(const std::vector<ImportSubpath>& subpaths)
{
    std::vector<std::string> out;
    const auto add = [&](std::initializer_list<double> values) {
        for (double v : values) {
            char text[40];
            std::snprintf(text, sizeof text, "%.9g", v);
            out.push_back(text);
        }
    };
    for (const ImportSubpath& subpath : subpaths) {
        for (const PathSegment& segment : subpath.segments) {
            if (const auto* s = std::get_if<MoveTo>(&segment)) {
                out.push_back("M");
                add({s->x, s->y});
            } else if (const auto* s = std::get_if<LineTo>(&segment)) {
                out.push_back("L");
                add({s->x, s->y});
            } else if (const auto* s = std::get_if<CubicTo>(&segment)) {
                out.push_back("C");
                add({s->x1, s->y1, s->x2, s->y2, s->x, s->y});
            } else if (const auto* s = std::get_if<QuadTo>(&segment)) {
                out.push_back("Q");
                add({s->x1, s->y1, s->x, s->y});
            } else if (const auto* s = std::get_if<ArcTo>(&segment)) {
                out.push_back("A");
                // The flags become the numbers 1 and 0. After an "A" the tokens are therefore rx,
                // ry, rotation, large, sweep, x and y, and the tests below find the rotation and
                // the radii by these positions.
                add({s->rx, s->ry, s->rotation, s->largeArc ? 1.0 : 0.0, s->sweep ? 1.0 : 0.0, s->x, s->y});
            } else {
                out.push_back("Z");
            }
        }
    }
    return out;
}

std::vector<std::string> split(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string token; in >> token;)
        out.push_back(token);
    return out;
}

// Numbers written the many ways path data allows.
class Writer
{
public:
    // Keeps a reference, so the generator must outlive the writer, and every draw advances the
    // test's own sequence.
    explicit Writer(std::mt19937_64& rng) : m_rng(rng) {}

    // Returns the number with any separator already in front of it, so calls can simply be joined.
    // Most formats round the value, which is harmless because both readers get the same text.
    std::string number(double v)
    {
        char text[40];
        switch (pick(5)) {
        case 0:
            std::snprintf(text, sizeof text, "%.3f", v);
            break;
        case 1:
            std::snprintf(text, sizeof text, "%g", v);
            break;
        case 2:
            std::snprintf(text, sizeof text, "%.4e", v);
            break;
        // 0.5 is first printed as "0.500" and becomes ".500"; -0.25 becomes "-.250". rfind with
        // position 0 tests for a prefix only.
        case 3: { // without a leading zero: ".5", "-.5"
            std::snprintf(text, sizeof text, "%.3f", v);
            std::string s = text;
            if (s.rfind("0.", 0) == 0)
                s.erase(0, 1);
            else if (s.rfind("-0.", 0) == 0)
                s.erase(1, 1);
            return separated(s);
        }
        default:
            std::snprintf(text, sizeof text, "%.2f", v);
            break;
        }
        return separated(text);
    }

    // Gives 0 to n - 1, so n must be at least 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(m_rng); }

private:
    // A number after another needs a separator unless its sign or point splits them.
    std::string separated(const std::string& s)
    {
        // Only choice 0 glues, and only before a sign or a point: "10" and "-5" become "10-5",
        // while "1.25" and ".500" become "1.25.500". For any other number choice 0 falls through
        // to a space.
        const int choice = pick(4);
        if ((s[0] == '-' || s[0] == '.') && choice == 0)
            return s;
        return (choice == 1 ? "," : choice == 2 ? " , " : " ") + s;
    }

    std::mt19937_64& m_rng;
};

// Builds one valid path: a move, then two to eleven commands drawn from all the letters in both
// cases. Only well-formed text is produced, since the test expects no warnings.
std::string generatePath(Writer& w)
{
    std::string d;
    // A braced list is evaluated from left to right, so the values are drawn in the order they are
    // written.
    const auto nums = [&](std::initializer_list<double> values) {
        std::string out;
        for (double v : values)
            out += w.number(v);
        return out;
    };
    const char* const letters = "LlHhVvCcSsQqTtAa";
    d += (w.pick(2) ? "M" : "m") + nums({w.uniform(-50, 50), w.uniform(-50, 50)});
    for (int i = 0, count = 2 + w.pick(10); i < count; ++i) {
        char command = letters[w.pick(16)];
        // About one command in twelve becomes a close, which is not among the sixteen letters
        // above.
        if (w.pick(12) == 0)
            command = "Zz"[w.pick(2)];
        if (command == 'Z' || command == 'z') {
            d += std::string(" ") + command;
            // A move follows each close except the last command. Without it the reader would add
            // an "M" of its own for the new subpath, and the two token lists might no longer line
            // up.
            if (i + 1 < count)
                d += std::string(" ") + (w.pick(2) ? "M" : "m") +
                     nums({w.uniform(-50, 50), w.uniform(-50, 50)});
            continue;
        }
        // An arc's end must stay within reach of its radii, which needs the current point:
        // arcs are written relative.
        if (command == 'A')
            command = 'a';
        // In ASCII the small letters come after the capitals, so this one comparison tells
        // relative from absolute. Relative steps get a smaller range because they add up along the
        // path.
        const bool relative = command >= 'a';
        const double lo = relative ? -20 : -80, hi = relative ? 20 : 80;
        d += std::string(" ") + command;
        // One command in three may carry up to two further sets of numbers without repeating its
        // letter, which exercises implicit repetition.
        for (int repeat = 0, repeats = 1 + (w.pick(3) == 0 ? w.pick(3) : 0); repeat < repeats; ++repeat) {
            // Setting this bit turns an ASCII capital into its small letter, so each case serves
            // both forms.
            switch (command | 0x20) {
            case 'l':
            case 't':
                d += nums({w.uniform(lo, hi), w.uniform(lo, hi)});
                break;
            case 'h':
            case 'v':
                d += nums({w.uniform(lo, hi)});
                break;
            case 'c':
                d += nums({w.uniform(lo, hi), w.uniform(lo, hi), w.uniform(lo, hi), w.uniform(lo, hi),
                           w.uniform(lo, hi), w.uniform(lo, hi)});
                break;
            case 's':
            case 'q':
                d += nums({w.uniform(lo, hi), w.uniform(lo, hi), w.uniform(lo, hi), w.uniform(lo, hi)});
                break;
            default: { // arcs with radii that span their chord, unequal so the rotation shows
                // The chord is at most rx, the smaller radius, so it never passes half the
                // ellipse's shortest diameter. The radii then never need to grow, and the arc
                // stays clear of a half turn, where the large-arc flag would be ambiguous.
                const double rx = w.uniform(10, 40), ry = rx * w.uniform(1.3, 2.0);
                const double angle = w.uniform(0, 6.283), chord = w.uniform(0.5, rx);
                const double dx = chord * std::cos(angle), dy = chord * std::sin(angle);
                d += nums({rx, ry, w.uniform(-170, 170)});
                // Flags written apart here; the compact form has cases of its own.
                d += std::string(" ") + (w.pick(2) ? "1" : "0") + " " + (w.pick(2) ? "1" : "0");
                // The first number may follow the flag without a separator, as in "1-5", which
                // reads correctly only if a flag is a single character.
                d += nums({dx, dy});
                break;
            }
            }
        }
    }
    return d;
}

} // namespace

// All the paths go to one Python process, a line each, and the answers come back in the same
// order. That order is the only link between a path and its answer, so the script has to print one
// line even for a path it refuses.
TEST_CASE("path data agrees with svgelements' Path on generated strings")
{
    auto rng = tsupport::MakeRng();
    Writer writer(rng);
    std::vector<std::string> paths;
    std::string input;
    for (int i = 0; i < 2000; ++i) {
        paths.push_back(generatePath(writer));
        input += paths.back() + "\n";
    }
    const tsupport::ProcessResult run = tsupport::RunPython(kPathScript, {}, input);
    REQUIRE_MESSAGE(run.exitCode == 0, run.err);
    std::istringstream lines(run.out);
    int agreed = 0;
    for (const std::string& d : paths) {
        std::string line;
        REQUIRE(std::getline(lines, line));
        std::vector<std::string> warnings;
        const std::vector<std::string> mine = ourTokens(SvgImport::parsePathData(d, warnings));
        const std::vector<std::string> theirs = split(line);
        CAPTURE(d);
        CHECK(warnings.empty());
        // Stops before indexing lists of different length. A refused path is caught here too,
        // since its answer is a single token.
        REQUIRE(mine.size() == theirs.size());
        bool same = true;
        // Grows to the largest reference number met so far in this path, because rounding error in
        // the running point scales with the values already added up.
        double magnitude = 1.0;
        for (std::size_t k = 0; k < mine.size(); ++k) {
            const bool letter = std::isalpha(static_cast<unsigned char>(mine[k][0])) != 0;
            if (letter) {
                // A wrong letter only clears the flag and reports nothing itself; the count after
                // the loop is what fails.
                same = same && mine[k] == theirs[k];
                continue;
            }
            const double a = std::stod(mine[k]), b = std::stod(theirs[k]);
            magnitude = std::max(magnitude, std::fabs(b));
            // Relative coordinates add up in float32; an arc's rotation is compared modulo 360.
            double difference = std::fabs(a - b);
            // Three tokens after an "A" comes the rotation. -170 and 190 differ by 360, which
            // remainder() reduces to 0.
            if (k >= 3 && mine[k - 3] == "A")
                difference = std::fabs(std::remainder(a - b, 360.0));
            // Allows a few float32 rounding steps, more for later tokens since more additions lie
            // behind them. At magnitude 80 and token 40 it is 8 * 1.2e-7 * 80 * 11 + 1e-5, about
            // 8.5e-4.
            const double tolerance = 8 * 1.2e-7 * magnitude * static_cast<double>(1 + k / 4) + 1e-5;
            if (difference > tolerance) {
                same = false;
                CHECK_MESSAGE(false, "token " << k << ": ours " << a << ", svgelements " << b);
            }
        }
        agreed += same ? 1 : 0;
    }
    CHECK(agreed == 2000);
}

// Each case is held to a fixed text first. svgelements is then either compared number by number or
// expected to refuse the path.
TEST_CASE("arc flags are single characters: the compact form agrees, other flag characters are ours")
{
    struct Case
    {
        const char* d;
        const char* ours;
        bool svgelementsAgrees;
    };
    const Case cases[] = {
        {"M0 0 a 10 10 0 1150 50", "M 0 0 A 10 10 0 1 1 50 50", true},
        {"M0 0 a 50 40 0 1150 50", "M 0 0 A 50 40 0 1 1 50 50", true},
        {"M0 0 a 10 10 0 0,1-5-5", "M 0 0 A 10 10 0 0 1 -5 -5", true},
        // Any character but "1" reads as false and is consumed; svgelements refuses the path.
        {"M0 0 a 10 10 0 2 1 50 50", "M 0 0 A 10 10 0 0 1 50 50", false},
        {"M0 0 a 10 10 0 x1 50 50", "M 0 0 A 10 10 0 0 1 50 50", false},
    };
    std::string input;
    for (const Case& c : cases)
        input += std::string(c.d) + "\n";
    const tsupport::ProcessResult run = tsupport::RunPython(kPathScript, {}, input);
    REQUIRE_MESSAGE(run.exitCode == 0, run.err);
    std::istringstream lines(run.out);
    for (const Case& c : cases) {
        CAPTURE(c.d);
        std::string line;
        REQUIRE(std::getline(lines, line));
        std::vector<std::string> warnings;
        const std::vector<std::string> mine = ourTokens(SvgImport::parsePathData(c.d, warnings));
        std::string joined;
        for (const std::string& token : mine)
            joined += (joined.empty() ? "" : " ") + token;
        CHECK(joined == c.ours);
        if (c.svgelementsAgrees) {
            const std::vector<std::string> theirs = split(line);
            REQUIRE(theirs.size() == mine.size());
            // All agreeing cases have the form M x y A and seven numbers. The radii are therefore
            // tokens 4 and 5, the large-arc flag is 7, the sweep 8, and the end point 9 and 10.
            for (std::size_t k = 0; k < mine.size(); ++k) {
                if (std::isalpha(static_cast<unsigned char>(mine[k][0]))) {
                    CHECK(mine[k] == theirs[k]);
                    continue;
                }
                // svgelements reports radii grown to span the chord, ours stay as written; the
                // grown arc is a half turn, where its large-arc reading is a coin toss.
                if (k == 4 || k == 5 || (k == 7 && std::string(c.d).find("10 10") != std::string::npos))
                    continue;
                // The scale of 1 keeps a usable margin near zero, where a purely relative one
                // would vanish: about 1e-6 at 0 and 5.1e-5 at 50.
                CHECK(std::stod(mine[k]) == doctest::Approx(std::stod(theirs[k])).epsilon(1e-6).scale(1.0));
            }
        } else {
            // Pins the difference down: if svgelements began to accept such flags, this would fail
            // and the case would need a new look.
            CHECK(line == "refused");
        }
    }
}
