// The measure read-out: its texts without widgets, checked against Python, and the form that shows
// them.

#include "forms/measure/MeasureForm.h"
#include "forms/measure/MeasureReadout.h"

#include "formwidgets.h"
#include "qtstrings.h"
#include "testsupport.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>

#include <doctest/doctest.h>

#include <random>
#include <sstream>

using formtests::child;

namespace {

// The order of the six texts is shared with shown(), the expected lists and the fields the Python
// script prints, so a change here must be made in all of them.
QStringList texts(const MeasureReadout& r)
{
    return {r.point, r.cursor, r.distance, r.angle, r.distX, r.distY};
}

// Reads the labels by object name in the order of texts(), so a form can be compared with a plain
// list.
QStringList shown(const MeasureForm& form)
{
    QStringList out;
    for (const char* name : {"point", "cursor", "distance", "angle", "distX", "distY"})
        out << child<QLabel>(&form, name)->text();
    return out;
}

} // namespace

TEST_CASE("measure texts: unknowns, axes, signs and units")
{
    // An empty optional stands for a point that is not known yet. Its own texts and all that need
    // both points then read "--".
    const std::optional<QPointF> none;
    const QPointF origin(10.0, 20.0);
    struct Case
    {
        std::optional<QPointF> first, cursor;
        bool metric;
        QStringList expected;
    };
    // In inches the values are divided by 25.4 before rounding: 10 / 25.4 gives 0.394 and 20 /
    // 25.4 gives 0.787. In the last row the offset is 1 and -2 inches, so the distance is the root
    // of 5, 2.2361, and the angle is -63.435. Y grows upwards, so a point straight below reads
    // -90.
    const Case cases[] = {
        {none, none, true, {"--", "--", "--", "--", "--", "--"}},
        {none, QPointF(1.5, -2.25), true, {"--", "1.500, -2.250", "--", "--", "--", "--"}},
        {origin, origin, true, {"10.000, 20.000", "10.000, 20.000", "0.000", "0.000", "0.000", "0.000"}},
        {origin, origin, false, {"0.394, 0.787", "0.394, 0.787", "0.0000", "0.000", "0.0000", "0.0000"}},
        // Straight below, then straight left.
        {origin,
         QPointF(10.0, 5.0),
         true,
         {"10.000, 20.000", "10.000, 5.000", "15.000", "-90.000", "0.000", "-15.000"}},
        {origin,
         QPointF(-5.0, 20.0),
         true,
         {"10.000, 20.000", "-5.000, 20.000", "15.000", "180.000", "-15.000", "0.000"}},
        {QPointF(0, 0),
         QPointF(30, 40),
         true,
         {"0.000, 0.000", "30.000, 40.000", "50.000", "53.130", "30.000", "40.000"}},
        // Points keep 3 decimals in inches; distances have 4.
        {QPointF(0, 0),
         QPointF(25.4, -50.8),
         false,
         {"0.000, 0.000", "1.000, -2.000", "2.2361", "-63.435", "1.0000", "-2.0000"}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.expected.join(" | "));
        CHECK(texts(measureReadout(c.first, c.cursor, c.metric)) == c.expected);
    }
}

TEST_CASE("measure texts agree with Python's hypot and atan2 times 180 / 3.14159")
{
    std::mt19937_64 rng(tsupport::TestSeed());
    std::uniform_real_distribution<double> coord(-800.0, 800.0);
    std::ostringstream input;
    // 17 significant digits carry a double through text unchanged, so Python computes with exactly
    // the same coordinates.
    input.precision(17);
    std::vector<MeasureReadout> ours;
    for (int i = 0; i < 300; ++i) {
        QPointF a(coord(rng), coord(rng)), b(coord(rng), coord(rng));
        // Some second points share an axis with the first, where the half turn is decided.
        if (i % 7 == 0)
            b.setY(a.y());
        // An equal X makes the X offset zero and the angle plus or minus 90; the equal Y above
        // gives 0 or a half turn.
        if (i % 7 == 1)
            b.setX(a.x());
        input << a.x() << ' ' << a.y() << ' ' << b.x() << ' ' << b.y() << '\n';
        // Even rows are metric and odd rows are in inches. The script chooses its scale and
        // decimals by the same parity of the row index, so the two must change together.
        ours.push_back(measureReadout(a, b, i % 2 == 0));
    }
    // fixed() drops the minus sign of a value that rounds to zero, so "-0.000" is expected as
    // "0.000". The divisor 3.14159 is slightly less than pi and makes a half turn about 180.00015.
    // That still prints 180.000, but other angles can differ in the third decimal, so math.pi
    // would not be an equal replacement.
    const char* script = R"(
import math, sys
def fixed(v, d):
    t = '%.*f' % (d, v)
    return t[1:] if t.startswith('-') and float(t) == 0 else t
for i, line in enumerate(sys.stdin):
    ax, ay, bx, by = map(float, line.split())
    scale, dec = (1.0, 3) if i % 2 == 0 else (25.4, 4)
    dx, dy = bx - ax, by - ay
    print('%s, %s' % (fixed(ax / scale, 3), fixed(ay / scale, 3)), '%s, %s' % (fixed(bx / scale, 3), fixed(by / scale, 3)),
          fixed(math.hypot(dx, dy) / scale, dec), fixed(math.atan2(dy, dx) * 180 / 3.14159, 3),
          fixed(dx / scale, dec), fixed(dy / scale, dec), sep='|')
)";
    const tsupport::ProcessResult py = tsupport::RunPython(script, {}, input.str());
    REQUIRE(py.exitCode == 0);
    // The output ends with a newline; skipping empty parts keeps that from counting as one more
    // row.
    const QStringList lines = QString::fromStdString(py.out).split('\n', Qt::SkipEmptyParts);
    REQUIRE(lines.size() == int(ours.size()));
    for (int i = 0; i < lines.size(); ++i) {
        CAPTURE(i);
        // Joined with the separator the script prints between its fields, so one comparison covers
        // all six texts of a row.
        CHECK(texts(ours[size_t(i)]).join('|') == lines[i]);
    }
}

TEST_CASE("the measure form starts blank, and a first point reads zero to itself")
{
    for (const bool metric : {true, false}) {
        CAPTURE(metric);
        MeasureForm form(nullptr, metric);
        CHECK(child<QLabel>(&form, "title")->text() == "Measure");
        CHECK(child<QLabel>(&form, "units")->text() == (metric ? "All units are MM" : "All units are inch"));
        for (const char* name : {"label", "label2", "label3", "label4", "label5", "label6"})
            CHECK(child<QLabel>(&form, name)->styleSheet() == "font-weight: bold;");
        CHECK(shown(form) == QStringList({"--", "--", "--", "--", "--", "--"}));

        // The pointer moving before the first click shows only where it is.
        form.setPoint2(QPointF(2.54, 0.0));
        // The cursor is converted as well: 2.54 mm is 0.100 in. Distance, angle and offsets stay
        // blank until there is a first point.
        CHECK(shown(form) ==
              QStringList({"--", metric ? "2.540, 0.000" : "0.100, 0.000", "--", "--", "--", "--"}));

        form.setPoint1(25.4, 50.8);
        const QString zero = metric ? "0.000" : "0.0000";
        const QString at = metric ? "25.400, 50.800" : "1.000, 2.000";
        // Setting the first point also moves the cursor text onto it, replacing the earlier 2.54,
        // 0. The offsets therefore start from zero instead of from the old pointer position.
        CHECK(shown(form) == QStringList({at, at, zero, "0.000", zero, zero}));

        // The pointer is now 50.8 mm straight below the first point, so the Y offset is -50.800 mm
        // or -2.0000 in.
        form.setPoint2(QPointF(25.4, 0.0));
        CHECK(child<QLabel>(&form, "angle")->text() == "-90.000");
        CHECK(child<QLabel>(&form, "distY")->text() == (metric ? "-50.800" : "-2.0000"));
        form.setPoint2(0.0, 50.8);
        CHECK(child<QLabel>(&form, "angle")->text() == "180.000");
        // Moving the second point leaves the first one where it was set.
        CHECK(child<QLabel>(&form, "point")->text() == at);

        QSignalSpy done(&form, &MeasureForm::done);
        QTest::mouseClick(child<QPushButton>(&form, "pushButton"), Qt::LeftButton);
        CHECK(done.count() == 1);
    }
}
