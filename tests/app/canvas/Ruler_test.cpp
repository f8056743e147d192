// The rulers: the 1-2-5 series of millimetres and of inches with their fractions, the numbers'
// texts, where ticks and numbers go at a zoom, and the pointer bar.
#include "canvas/items/Ruler.h"
#include "canvas/items/RulerBar.h"
#include "canvas/items/RulerScale.h"

#include <doctest/doctest.h>

#include <QImage>
#include <QPainter>
#include <QStringList>

#include <cmath>

namespace {

// Six pixels a character: a font that does not depend on the machine.
double fixedWidth(const QString& text)
{
    return 6.0 * text.size();
}

QStringList texts(const RulerScale::Layout& layout)
{
    QStringList out;
    for (const RulerScale::Label& label : layout.labels)
        out << label.text;
    return out;
}

} // namespace

TEST_CASE("ruler scale: the steps run 1-2-5 in millimetres, in inches through the fractions")
{
    struct Case
    {
        double at; // the least step wanted, in the unit
        bool metric;
        double step; // what comes, in the unit
        int fraction;
        int decimals;
    };
    // The step is the first of the series not below the one wanted, and a value of the series
    // gives itself: 1 stays 1, 1.0001 becomes 2. Inches go decimal up to 0.01, then by fractions:
    // 0.02 is above 1/64 (0.0156), so 1/32 (0.03125) comes.
    const Case cases[] = {
        {0.7, true, 1, 0, 0},           {1, true, 1, 0, 0},         {1.0001, true, 2, 0, 0},
        {2.2, true, 5, 0, 0},           {6, true, 10, 0, 0},        {49, true, 50, 0, 0},
        {120, true, 200, 0, 0},         {0.003, true, 0.005, 0, 3}, {0.3, true, 0.5, 0, 1},
        {0.003, false, 0.005, 0, 3},    {0.01, false, 0.01, 0, 2},  {0.0101, false, 1.0 / 64, 64, 0},
        {0.02, false, 1.0 / 32, 32, 0}, {0.3, false, 0.5, 2, 0},    {0.6, false, 1, 0, 0},
        {1.5, false, 2, 0, 0},          {3, false, 5, 0, 0},        {7, false, 10, 0, 0},
    };
    for (const Case& c : cases) {
        CAPTURE(c.at);
        CAPTURE(c.metric);
        // The table is in the ruler's unit, while the scale takes and returns millimetres.
        const double unit = c.metric ? 1.0 : 25.4;
        const RulerScale::Step step = RulerScale::stepAtLeast(c.at * unit, c.metric);
        CHECK(step.mm == doctest::Approx(c.step * unit));
        CHECK(step.fraction == c.fraction);
        CHECK(step.decimals == c.decimals);
    }
    // A step of 0 mm is the answer for a wish that is not a positive number, NaN included.
    CHECK(RulerScale::stepAtLeast(0, true).mm == 0);
    CHECK(RulerScale::stepAtLeast(-1, false).mm == 0);
    CHECK(RulerScale::stepAtLeast(std::nan(""), true).mm == 0);

    // Each step leads to the next one of its series.
    auto chain = [](double from, bool metric, int count) {
        QStringList out;
        RulerScale::Step step = RulerScale::stepAtLeast(from, metric);
        for (int i = 0; i < count; ++i, step = RulerScale::stepAfter(step, metric))
            out << (step.fraction ? QString("1/%1").arg(step.fraction)
                                  : QString::number(step.mm / (metric ? 1.0 : 25.4), 'g', 6));
        return out;
    };
    CHECK(chain(0.01, true, 10) ==
          QStringList{"0.01", "0.02", "0.05", "0.1", "0.2", "0.5", "1", "2", "5", "10"});
    CHECK(chain(0.001 * 25.4, false, 17) == QStringList{"0.001", "0.002", "0.005", "0.01", "1/64", "1/32",
                                                        "1/16", "1/8", "1/4", "1/2", "1", "2", "5", "10",
                                                        "20", "50", "100"});
}

TEST_CASE("ruler scale: numbers in millimetres, decimal inches and fractions of an inch")
{
    struct Case
    {
        double stepIn; // the step in the unit
        bool metric;
        long long k;
        const char* text;
    };
    // The number shown is k times the step. For fractions the whole inches are split off and the
    // rest reduced: 12 eighths are "1 1/2", and 197 sixty-fourths are 3 * 64 + 5, so "3 5/64". A
    // minus sign stands once, in front.
    const Case cases[] = {
        {0.5, true, 3, "1.5"},
        {0.5, true, 2, "1"},
        {0.05, true, 7, "0.35"},
        {100, true, -2, "-200"},
        {1, true, 0, "0"},
        {0.001, true, -1, "-0.001"},
        {0.001, false, 123, "0.123"},
        {2, false, 3, "6"},
        {0.01, false, -10, "-0.1"},
        {1.0 / 8, false, 3, "3/8"},
        {1.0 / 8, false, 12, "1 1/2"},
        {1.0 / 8, false, -12, "-1 1/2"},
        {1.0 / 8, false, 0, "0"},
        {1.0 / 16, false, 16, "1"},
        {1.0 / 64, false, -1, "-1/64"},
        {1.0 / 64, false, 197, "3 5/64"},
        {1.0 / 2, false, 7, "3 1/2"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.stepIn);
        CAPTURE(c.k);
        // Works because a length of the series comes back as its own step, here with the fraction
        // and decimals filled in that labelText() needs.
        const RulerScale::Step step = RulerScale::stepAtLeast(c.stepIn * (c.metric ? 1.0 : 25.4), c.metric);
        CHECK(RulerScale::labelText(c.k, step, c.metric) == QString(c.text));
    }
}

TEST_CASE("ruler scale: numbers at least 50 pixels apart and as wide as they need")
{
    using RulerScale::layout;
    SUBCASE("the pitch: 10 mm at exactly 50 pixels, 20 mm a hair beyond")
    {
        // The zoom, in millimetres a pixel, at which 10 mm takes up exactly the least pitch. A
        // thousandth more makes 50 pixels 10.01 mm, and the next step of the series is 20.
        const double edge = 10.0 / RulerScale::kMinLabelPixels;
        for (const double px : {edge, edge * 1.001}) {
            CAPTURE(px);
            const RulerScale::Layout l = layout(0, 900 * px, 0, 900 * px, px, true, fixedWidth);
            CHECK(l.step.mm == doctest::Approx(px == edge ? 10.0 : 20.0));
        }
    }
    SUBCASE("wide numbers push the step on: a 46 px number fits 50 px with the gap, 46.5 px does not")
    {
        for (const double w : {46.0, 46.5}) {
            CAPTURE(w);
            // At 1 mm a pixel, 46.5 px with the gap needs a little more than 50 mm, and after 50
            // the series goes to 100.
            const RulerScale::Layout l = layout(0, 900, 0, 900, 1.0, true, [w](const QString&) { return w; });
            CHECK(l.step.mm == doctest::Approx(w == 46.0 ? 50.0 : 100.0));
        }
    }
    SUBCASE("a whole inch in the middle of a quarter-inch run; fractions in between")
    {
        // 1/4 in is 6.35 mm; 50 px of it.
        const double px = 6.35 / 50;
        // 42 mm holds six quarters of 6.35 mm (38.1 mm), so the last number is 1 1/2.
        const RulerScale::Layout l = layout(-1, 42, -1, 42, px, false, fixedWidth);
        CHECK(l.step.fraction == 4);
        CHECK(texts(l) == QStringList{"0", "1/4", "1/2", "3/4", "1", "1 1/4", "1 1/2"});
        // The minor ticks: 1/32 in is 6.25 px, so every eighth of a quarter.
        CHECK(l.divisions == 8);
    }
    SUBCASE("a whole inch in sixteenths while they are 5 pixels apart, in eighths a hair closer")
    {
        // A sixteenth of an inch is then exactly the least tick distance. A hair closer it falls
        // below that, and the next coarser division, eighths, is taken.
        const double edge = 25.4 / 16 / RulerScale::kMinTickPixels;
        for (const double px : {edge, edge * 1.001}) {
            CAPTURE(px);
            const RulerScale::Layout l = layout(0, 600 * px, 0, 600 * px, px, false, fixedWidth);
            REQUIRE(l.step.mm == doctest::Approx(25.4));
            CHECK(l.divisions == (px == edge ? 16 : 8));
        }
    }
    SUBCASE("numbers that would reach under the corner or past the end are left out")
    {
        // The first two lengths are the strip, the next two the part of it that numbers may cover.
        // Here they are the same, so nothing is clipped.
        const RulerScale::Layout all = layout(-5, 105, -5, 105, 0.2, true, fixedWidth);
        CHECK(texts(all) == QStringList{"0", "10", "20", "30", "40", "50", "60", "70", "80", "90", "100"});
        // "0" is 6 px, 1.2 mm wide: it needs room to -0.6.
        const RulerScale::Layout clipped = layout(-5, 105, -0.5, 100.5, 0.2, true, fixedWidth);
        CHECK(texts(clipped) == QStringList{"10", "20", "30", "40", "50", "60", "70", "80", "90"});
        // "100" is 18 px, 3.6 mm: it reaches to 101.8.
        const RulerScale::Layout kept = layout(-5, 105, -0.61, 101.81, 0.2, true, fixedWidth);
        CHECK(texts(kept) == texts(all));
    }
    SUBCASE("nothing for a length or a zoom that is no number")
    {
        CHECK(layout(0, 100, 0, 100, 0, true, fixedWidth).ticks.isEmpty());
        CHECK(layout(0, 100, 0, 100, -1, true, fixedWidth).labels.isEmpty());
        // The end lies before the start, which gives an empty layout just like a zoom of 0 or an
        // infinite end.
        CHECK(layout(100, 0, 0, 100, 1, true, fixedWidth).ticks.isEmpty());
        CHECK(layout(0, INFINITY, 0, 100, 1, true, fixedWidth).ticks.isEmpty());
    }
}

TEST_CASE("ruler scale: from the finest zoom to the coarsest, three numbers or more, none overlapping")
{
    // Two units, four origins and 68 zooms, each 1.37 times the last, make 544 layouts. The large
    // and negative origins put the strip far from zero, where rounding is most likely to show.
    for (const bool metric : {true, false})
        for (const double origin : {0.0, 950.0, -12345.0, 1e5})
            for (double px = 1e-5; px < 1.5e4; px *= 1.37) {
                CAPTURE(metric);
                CAPTURE(origin);
                CAPTURE(px);
                // A 600 px strip, with the corner's 25 px at its start.
                const double start = origin, end = origin + 600 * px;
                const RulerScale::Layout l =
                    RulerScale::layout(start, end, start + 25 * px, end, px, metric, fixedWidth);
                CHECK(l.labels.size() >= 3);
                // The factor just below 1 forgives rounding when a distance is exactly at its
                // limit; the same is done for gaps and ticks below.
                CHECK(l.step.mm >= RulerScale::kMinLabelPixels * px * (1 - 1e-9));
                // The step is one of the series, not something near it.
                CHECK(RulerScale::stepAtLeast(l.step.mm, metric).mm == doctest::Approx(l.step.mm));
                for (int i = 0; i < l.labels.size(); ++i) {
                    const RulerScale::Label& label = l.labels[i];
                    CHECK(label.start >= start + 25 * px);
                    CHECK(label.end <= end);
                    // remainder() measures to the nearest multiple, so a position a hair below one
                    // gives a tiny value and not almost a whole step, as fmod() would.
                    CHECK(std::abs(std::remainder(label.position, l.step.mm)) < 1e-6 * l.step.mm);
                    if (i > 0)
                        CHECK(label.start - l.labels[i - 1].end >=
                              RulerScale::kLabelGapPixels * px * (1 - 1e-9));
                }
                // One more tick than there are gaps, as both ends of the strip may carry one.
                CHECK(l.ticks.size() <= 600 / RulerScale::kMinTickPixels + 1);
                for (int i = 1; i < l.ticks.size(); ++i)
                    CHECK(l.ticks[i].position - l.ticks[i - 1].position >=
                          RulerScale::kMinTickPixels * px * (1 - 1e-9));
                // Every number stands on a major tick.
                int majors = 0;
                for (const RulerScale::Tick& t : l.ticks)
                    majors += t.major;
                // Not equal, because a number left out at the corner or the end still leaves its
                // major tick.
                CHECK(majors >= l.labels.size());
            }
}

TEST_CASE("ruler: the numbers follow the zoom and the unit, clear of the corner square")
{
    SUBCASE("the top ruler in millimetres at 0.2 mm a pixel: every 10 mm")
    {
        Ruler ruler(true, 25);
        ruler.setSpacing(true, 5);
        ruler.setGeometry(0.2, QRectF(-30, 0, 200, 120));
        const QVector<Ruler::Label> labels = ruler.labels();
        REQUIRE(labels.size() >= 3);
        CHECK(ruler.layout().step.mm == doctest::Approx(10));
        // The corner square covers the first 5 mm of the strip.
        CHECK(labels.front().rect.left() >= -25);
        for (const Ruler::Label& label : labels) {
            CHECK(std::fmod(std::abs(label.position), 10.0) == doctest::Approx(0));
            CHECK(ruler.rulerRect().contains(label.rect));
        }
    }
    SUBCASE("the left ruler in inches measures along y and keeps clear of the top corner")
    {
        Ruler ruler(false, 25);
        ruler.setSpacing(false, 6.35);
        ruler.setGeometry(6.35 / 50, QRectF(0, -1, 60, 42));
        CHECK(ruler.rulerRect() == QRectF(0, -1, 25 * 6.35 / 50, 42));
        const QVector<Ruler::Label> labels = ruler.labels();
        QStringList shown;
        for (const Ruler::Label& label : labels) {
            shown << label.text;
            // The scene's y axis points up, so the corner square is at the large y values: the
            // strip ends at 41 and the corner takes 3.175 mm of it. That leaves out 1 1/2, which
            // would stand at 38.1.
            CHECK(label.rect.bottom() <= 41 - 25 * 6.35 / 50);
            CHECK(label.rect.top() >= -1);
        }
        CHECK(shown == QStringList{"0", "1/4", "1/2", "3/4", "1", "1 1/4"});
    }
    SUBCASE("a change of unit alone lays the numbers out again")
    {
        Ruler ruler(true, 25);
        ruler.setGeometry(0.5, QRectF(0, 0, 400, 300));
        ruler.setSpacing(true, 5);
        CHECK(ruler.layout().step.mm == doctest::Approx(50));
        // No setGeometry() follows, so setSpacing() has to renew the layout itself. 50 pixels are
        // 25 mm here: the metric series goes from 20 to 50, while one inch, 25.4 mm, just
        // suffices.
        ruler.setSpacing(false, 5);
        CHECK(ruler.layout().step.mm == doctest::Approx(25.4));
        CHECK(ruler.layout().step.fraction == 0);
    }
    SUBCASE("the paint finishes at the finest zoom and draws on the strip")
    {
        Ruler ruler(true, 25);
        ruler.setSpacing(true, 5);
        const double px = 1e-5;
        ruler.setGeometry(px, QRectF(123.456, 0, 800 * px, 600 * px));
        CHECK(ruler.labels().size() >= 3);
        QImage image(800, 100, QImage::Format_RGB32);
        image.fill(Qt::gray);
        QPainter painter(&image);
        // Puts the visible rectangle's upper left corner at the image's origin and turns y over,
        // as a view with y up does. The strip then covers rows 0 to 25, so row 20 below lies in
        // it.
        painter.setTransform(QTransform::fromScale(1 / px, -1 / px).translate(-123.456, -600 * px));
        ruler.paint(&painter, nullptr, nullptr);
        painter.end();
        CHECK(image.pixelColor(400, 20) != QColor(Qt::gray));
    }
}

TEST_CASE("ruler: the strip and the pointer bar")
{
    Ruler top(true, 25);
    Ruler left(false, 25);
    CHECK(top.zValue() == 325);
    CHECK(top.bar()->zValue() == 326);
    CHECK(top.bar()->parentItem() == &top);
    const QRectF visible(-10, -20, 200, 100);
    top.setGeometry(0.5, visible);
    left.setGeometry(0.5, visible);
    // The visible rectangle ends at y = 80, and 25 pixels at 0.5 are 12.5, so the top strip begins
    // at 67.5.
    CHECK(top.rulerRect() == QRectF(-10, 67.5, 200, 12.5));
    CHECK(top.boundingRect() == top.rulerRect());
    CHECK(left.rulerRect() == QRectF(-10, -20, 12.5, 100));
    // The bar is one pixel, 0.5 units, wide and as deep as the strip. Its rectangle ends at its
    // own origin, so setting x or y is enough to move it.
    CHECK(top.bar()->rect() == QRectF(-0.5, 0, 0.5, 12.5));
    CHECK(left.bar()->rect() == QRectF(0, -0.5, 12.5, 0.5));

    struct Case
    {
        double x, y;
        bool topShown, leftShown;
    };
    // The corner ends at x = 2.5 and begins at y = 67.5. The top bar needs x from there to 190,
    // the left bar y from -20 to 67.5; the points lie just to either side of these limits.
    const Case cases[] = {
        {50, 30, true, true},     {-5, 75, false, false}, // over the corner square
        {2.4, 30, false, true},                           // left of the top ruler's free part
        {2.6, 67.4, true, true},                          // just clear of the corner
        {191, -21, false, false},                         // outside both
    };
    for (const Case& c : cases) {
        CAPTURE(c.x);
        CAPTURE(c.y);
        top.setCursorPos(c.x, c.y);
        left.setCursorPos(c.x, c.y);
        CHECK(top.bar()->isVisible() == c.topShown);
        CHECK(left.bar()->isVisible() == c.leftShown);
        if (c.topShown)
            CHECK(top.bar()->x() == c.x);
        if (c.leftShown)
            CHECK(left.bar()->y() == c.y);
    }
}
