/*
 * Checks the tool record on its own: identity, locking, comparison, the text shown for it and the
 * two cutter objects derived from it. Lengths are stored in millimetres and turned into inches for
 * display, so inch cases multiply by 25.4 on the way in. Expected values are literals where a few
 * samples are enough; for the inch sizes and the vee's shaft diameter, a Python process computes
 * them independently.
 */
#include "machining/Tool.h"
#include "tools/qvTool.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {
// Sets neither type nor display unit, so the result keeps the defaults, an end mill described in
// inches.
qvTool inchEndMill(double inches, int number = 1)
{
    qvTool t;
    t.setNumber(number);
    t.setDiameter(inches * 25.4);
    return t;
}
} // namespace

TEST_CASE("a default record and the identity constructors")
{
    qvTool a;
    qvTool b;
    CHECK(a.flutes() == 2);
    CHECK(a.type() == qvTool::EndMill);
    CHECK(a.diameter() == 0);
    CHECK(a.name().isEmpty());
    CHECK_FALSE(a.readOnly());
    CHECK_FALSE(a.displayMm());
    CHECK_FALSE(a.uuid().isNull());
    // Two default records differ in their generated ids alone, and that is enough to make them
    // unequal until b takes over a's id.
    CHECK_FALSE(a.sameCutting(b));
    b.setUuid(a.uuid());
    CHECK(a.sameCutting(b));

    CHECK_FALSE(qvTool(QString()).uuid().isNull());
    // A null string asks for a fresh id, while text that is no id yields a null one rather than a
    // random one.
    CHECK(qvTool(QStringLiteral("abc")).uuid().isNull());
    const QString text = QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}");
    CHECK(qvTool(text).uuid() == QUuid(text));
    // mid(1, 36) cuts off the braces; both spellings must give the same id.
    CHECK(qvTool(text.mid(1, 36)).uuid() == QUuid(text));
}

TEST_CASE("copies carry every field and the lock; the lock stops setters but not assignment")
{
    qvTool a;
    a.setName(QStringLiteral("x"));
    a.setDiameter(6);
    a.setSurfacingRpm(12000);
    a.setReadOnly(true);
    qvTool b(a);
    CHECK(b.readOnly());
    CHECK(b.sameCutting(a));
    // The lock is not part of the comparison, so an unlocked copy still equals its locked source.
    b.setReadOnly(false);
    CHECK(b.sameCutting(a));

    int emitted = 0;
    QObject::connect(&a, &qvTool::changed, [&] { ++emitted; });
    a.setDiameter(9);
    a.setName(QStringLiteral("y"));
    a.setType(qvTool::Vee);
    CHECK(emitted == 0);
    CHECK(a.diameter() == 6);
    CHECK(a.name() == QStringLiteral("x"));

    qvTool c;
    c.setDiameter(12);
    // Assignment replaces the lock along with the data, which is why a accepts setters again
    // afterwards. The signal connection belongs to the object a and survives.
    a = c;
    CHECK(emitted == 1);
    CHECK(a.diameter() == 12);
    CHECK_FALSE(a.readOnly());
    a.setDiameter(12); // same value still signals
    CHECK(emitted == 2);
}

TEST_CASE("sameCutting compares lengths within 0.0005 and everything else exactly")
{
    qvTool a;
    a.setDiameter(6);
    qvTool b(a);
    b.setDiameter(6.0004);
    CHECK(a.sameCutting(b));
    b.setDiameter(6.0006);
    CHECK_FALSE(a.sameCutting(b));
    // Comparisons with NaN are false, so a check written as "differs by more than 0.0005" would
    // wrongly treat NaN as equal.
    b.setDiameter(std::nan(""));
    CHECK_FALSE(a.sameCutting(b));
    qvTool c(a);
    c.setSurfacingRpm(1);
    CHECK_FALSE(a.sameCutting(c));
    qvTool d(a);
    d.setUrl(QStringLiteral("u"));
    CHECK_FALSE(a.sameCutting(d));
}

TEST_CASE("descriptions")
{
    struct Case
    {
        int type;
        double diameterMm;
        double angle;
        bool mm;
        int number;
        const char* expected;
    };
    // 0.2505 is within 0.001 of 1/4 and prints as the fraction; 0.3 is nearest to 10/32 = 0.3125,
    // too far off, and prints as a decimal. A whole inch stays decimal too. Vee shows twice the
    // stored angle, 45 giving 90.0, and the unknown type 7 gives empty text.
    const Case cases[] = {
        {qvTool::EndMill, 0.2505 * 25.4, 0, false, 1, "#1 End Mill (1/4\")"},
        {qvTool::EndMill, 0.3 * 25.4, 0, false, 2, "#2 End Mill (0.300\")"},
        {qvTool::EndMill, 25.4, 0, false, 3, "#3 End Mill (1.000\")"},
        {qvTool::EndMill, 3.175, 0, false, 201, "#201 End Mill (1/8\")"},
        {qvTool::EndMill, 3.175, 0, true, 201, "#201 End Mill (3.18 mm)"},
        {qvTool::BallMill, 6, 0, true, 12, "#12 Ball Mill (6.00 mm)"},
        {qvTool::Vee, 12, 45, false, 301, "#301 Vee (90.0 degrees)"},
        {qvTool::Vee, 12, 30, true, 5, "#5 Vee (60.0 degrees)"},
        {qvTool::Engraver, 3.175, 15, false, 7, "#7 Engraver (0.125 inch)"},
        {qvTool::Engraver, 0.5, 15, true, 8, "#8 Engraver (0.50 mm)"},
        {7, 6, 0, true, 9, ""},
    };
    for (const Case& c : cases) {
        qvTool t;
        t.setType(c.type);
        t.setDiameter(c.diameterMm);
        t.setAngle(c.angle);
        t.setDisplayMm(c.mm);
        t.setNumber(c.number);
        CHECK(t.description().toStdString() == c.expected);
    }
    qvTool named;
    named.setName(QStringLiteral("My cutter"));
    CHECK(named.description() == QStringLiteral("My cutter"));
    qvTool seven;
    seven.setType(7);
    CHECK(seven.typeName() == QStringLiteral("end"));
}

TEST_CASE("inch sizes agree with Python's nearest 32nd under the 0.001 rule")
{
    // Each line: the inch value we used and our size text; Python prints the lines it disagrees on.
    std::string input;
    // The last step is 1100 * 0.000917 = 1.0087 inches, so the sweep also crosses the point where
    // fractions stop.
    for (int k = 1; k <= 1100; ++k) {
        const double inches = k * 0.000917;
        qvTool t = inchEndMill(inches);
        char used[40];
        // Seventeen significant digits reproduce a double exactly. Dividing the stored diameter
        // again hands Python the value after the trip through millimetres.
        std::snprintf(used, sizeof used, "%.17g", t.diameter() / 25.4);
        input += std::string(used) + " ";
        const QString d = t.description();
        // Keeps what lies between the opening parenthesis and the closing inch mark: the 2 drops
        // the mark and the parenthesis.
        const int open = d.indexOf(QLatin1Char('(')) + 1;
        input += d.mid(open, d.size() - open - 2).toStdString() + "\n";
    }
    // Denominators run from coarse to fine and unreduced fractions are skipped, so 0.25 comes out
    // as 1/4 and not 8/32.
    const auto r = tsupport::RunPython(R"(
import sys, math
from fractions import Fraction
for line in sys.stdin:
    text, ours = line.split()
    d = float(text)
    out = None
    for den in (2, 4, 8, 16, 32):
        # The nearest fraction of this denominator; limit_denominator would also offer 1/31 etc.
        f = Fraction(round(d * den), den)
        if f.denominator == den and abs(float(f) - d) < 0.001 and f < 1:
            out = "%d/%d" % (f.numerator, f.denominator)
            break
    want = out if out else "%.3f" % (math.floor(d * 1000 + 0.5) / 1000)
    if want != ours:
        print(text, ours, want)
)",
                                       {}, input);
    REQUIRE(r.exitCode == 0);
    CHECK_MESSAGE(r.out.empty(), r.out);
    CHECK(r.err.empty());
}

TEST_CASE("2D cutter shape codes and the drop cutter")
{
    qvTool ball;
    ball.setType(qvTool::BallMill);
    ball.setDiameter(6);
    ball.setLength(20);
    ball.setNumber(4);
    // No corner radius was set; it follows from the diameter, 6 / 2 = 3.
    CHECK(ball.cornerRadius() == 3);
    CHECK(ball.isFlat());
    CHECK(ball.toCutter().shapeCode == 1);
    // The type decides: a ball mill made in the editor is a ball before it is ever saved.
    CHECK(ball.dropCutterShape() == qvTool::DropShape::Ball);
    auto c = ball.toDropCutter();
    CHECK(c->GetCornerRadius() == doctest::Approx(3));
    CHECK(c->GetDiameter() == doctest::Approx(6));
    CHECK(c->GetOverallLength() == doctest::Approx(40));

    qvTool end;
    end.setDiameter(6);
    // An end mill ignores a corner radius given to it, and both derived cutters treat it as flat.
    end.setCornerRadius(0.5);
    CHECK(end.cornerRadius() == 0);
    CHECK(end.toCutter().shapeCode == 0);
    CHECK(end.dropCutterShape() == qvTool::DropShape::Flat);
    CHECK(end.toDropCutter()->GetCornerRadius() == 0);

    qvTool engraver;
    engraver.setType(qvTool::Engraver);
    CHECK(engraver.toCutter().shapeCode == 2);

    qvTool vee;
    vee.setType(qvTool::Vee);
    vee.setAngle(30);
    vee.setDiameter(12);
    vee.setLength(10);
    // A negative number must reach the drop cutter as 0.
    vee.setNumber(-3);
    CHECK(vee.isVee());
    CHECK(vee.dropCutterShape() == qvTool::DropShape::TaperedTip);
    auto v = vee.toDropCutter();
    // The drop cutter gets a small rounded tip in place of the 12 mm diameter, which toCutter
    // still reports below.
    CHECK(v->GetDiameter() == doctest::Approx(0.1));
    CHECK(v->GetCornerRadius() == doctest::Approx(0.05));
    CHECK(v->GetTaperAngle() == 30);
    CHECK(v->GetToolNumber() == 0);
    // The result is about 2 * (5.7735 + 0.05) = 11.647. The short 3.14159 is deliberate: with a
    // full pi the value would miss the 1e-12 tolerance.
    const auto r = tsupport::RunPython("import math; print(repr(2*(math.tan(30*3.14159/180)*10+0.05)))");
    REQUIRE(r.exitCode == 0);
    CHECK(v->GetShaftDiameter() == doctest::Approx(std::stod(r.out)).epsilon(1e-12));

    const Op2dCutter p = vee.toCutter();
    CHECK(p.taperAngle == 30);
    CHECK(p.diameter == 12);
}
