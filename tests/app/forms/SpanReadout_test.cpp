// The "Last Span" texts, without widgets: units, decimals, signs, and the program's own degrees.

#include "forms/measure/SpanReadout.h"

#include "qtstrings.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <QStringList>

#include <cmath>
#include <random>
#include <sstream>

TEST_CASE("span read-out texts in both units")
{
    // dx and dy are in millimetres whatever the units shown. The expected values are texts, so the
    // number of decimals and the sign are checked as well.
    struct Case
    {
        double dx, dy;
        bool metric;
        const char *length, *angle, *distX, *distY;
    };
    // For -25.4, -50.8 in inches the parts are -1 and -2, the length is the root of 5, 2.2361, and
    // the angle is -116.565. A span of no length reads an angle of 0, and -0.0001 still reads 180
    // because the angle comes from the unrounded parts.
    const Case cases[] = {
        {0.0, 0.0, true, "0.000", "0.000", "0.000", "0.000"},
        {0.0, 0.0, false, "0.0000", "0.000", "0.0000", "0.0000"},
        {25.4, 0.0, false, "1.0000", "0.000", "1.0000", "0.0000"},
        {25.4, 0.0, true, "25.400", "0.000", "25.400", "0.000"},
        {-10.0, 0.0, true, "10.000", "180.000", "-10.000", "0.000"},
        {0.0, -10.0, true, "10.000", "-90.000", "0.000", "-10.000"},
        {0.0, 7.0, true, "7.000", "90.000", "0.000", "7.000"},
        {5.0, 5.0, true, "7.071", "45.000", "5.000", "5.000"},
        {3.0, 4.0, true, "5.000", "53.130", "3.000", "4.000"},
        // Inches do not convert the angle, which keeps 3 decimals.
        {-25.4, -50.8, false, "2.2361", "-116.565", "-1.0000", "-2.0000"},
        // Rounds to zero: no sign left on the distance.
        {-0.0001, 0.0, true, "0.000", "180.000", "0.000", "0.000"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.dx);
        CAPTURE(c.dy);
        CAPTURE(c.metric);
        const SpanReadout r = spanReadout(c.dx, c.dy, c.metric);
        CHECK(r.length == c.length);
        CHECK(r.angle == c.angle);
        CHECK(r.distX == c.distX);
        CHECK(r.distY == c.distY);
    }
}

TEST_CASE("the factor is 180 / 3.14159, so angles read a little more than true degrees")
{
    CHECK(kSpanDegreesPerRadian == doctest::Approx(180.0 / 3.14159).epsilon(1e-15));
    // A true quarter turn comes out near 90.000076, since 3.14159 is slightly less than pi.
    const double quarter = std::atan2(1.0, 0.0) * kSpanDegreesPerRadian;
    CHECK(quarter > 90.00007);
    CHECK(quarter < 90.00008);
    // 170.0004 true degrees: 180 / pi would show 170.000; the program's factor shows 170.001.
    const double r = 170.0004 * 3.14159265358979323846 / 180.0;
    CHECK(spanReadout(std::cos(r), std::sin(r), true).angle == "170.001");
}

TEST_CASE("span angles agree with Python's atan2 times 180 / 3.14159")
{
    std::mt19937_64 rng(tsupport::TestSeed());
    std::uniform_real_distribution<double> coord(-500.0, 500.0);
    std::ostringstream input;
    // With 17 significant digits Python reads back exactly the double used here, so both sides
    // round the same number.
    input.precision(17);
    std::vector<SpanReadout> ours;
    for (int i = 0; i < 400; ++i) {
        // Every tenth span lies on an axis, where the sign of a zero decides the half turn.
        double dx = coord(rng), dy = coord(rng);
        // Indexes 0, 10, 20 lie along x, with an angle of 0 or 180; indexes 1, 11, 21 lie along y,
        // with 90 or -90. Both coordinates are drawn before one is zeroed, so the random sequence
        // stays the same.
        if (i % 10 == 0)
            dy = 0.0;
        if (i % 10 == 1)
            dx = 0.0;
        input << dx << ' ' << dy << '\n';
        // Even indexes are metric and odd ones inches. The script picks its scale and decimals by
        // the same parity of the line number, so the two must change together.
        ours.push_back(spanReadout(dx, dy, i % 2 == 0));
    }
    // fixed drops the minus sign from a value that rounds to zero, so "-0.000" becomes "0.000" as
    // in the read-out.
    const char* script = R"(
import math, sys
def fixed(v, d):
    t = '%.*f' % (d, v)
    return t[1:] if t.startswith('-') and float(t) == 0 else t
for i, line in enumerate(sys.stdin):
    dx, dy = map(float, line.split())
    scale, dec = (1.0, 3) if i % 2 == 0 else (25.4, 4)
    print(fixed(math.hypot(dx, dy) / scale, dec), fixed(math.atan2(dy, dx) * 180 / 3.14159, 3),
          fixed(dx / scale, dec), fixed(dy / scale, dec))
)";
    const tsupport::ProcessResult py = tsupport::RunPython(script, {}, input.str());
    REQUIRE(py.exitCode == 0);
    const QStringList lines = QString::fromStdString(py.out).split('\n', Qt::SkipEmptyParts);
    REQUIRE(lines.size() == int(ours.size()));
    for (int i = 0; i < lines.size(); ++i) {
        CAPTURE(i);
        const SpanReadout& r = ours[size_t(i)];
        // The texts are joined by single spaces because that is how Python's print separates its
        // values.
        CHECK(QStringList({r.length, r.angle, r.distX, r.distY}).join(' ') == lines[i]);
    }
}
