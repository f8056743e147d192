// The rulers: tick places, labels in millimetres and inches, the thinning at far zoom-outs and the
// pointer bar.
#include "canvas/items/Ruler.h"
#include "canvas/items/RulerBar.h"

#include <doctest/doctest.h>

#include <QImage>
#include <QPainter>
#include <QStringList>

#include <cmath>

namespace {

QStringList majorLabels(const Ruler& ruler)
{
    QStringList out;
    for (const Ruler::Tick& t : ruler.ticks())
        if (t.major)
            out << Ruler::labelText(t.position, ruler.isMetric());
    return out;
}

} // namespace

TEST_CASE("ruler: labels of the major ticks in inches and millimetres")
{
    SUBCASE("6.35 mm spacing in inches: a major tick every inch, three short ones between")
    {
        Ruler ruler(true, 25);
        ruler.setSpacing(false, 6.35);
        ruler.setGeometry(0.1, QRectF(1, 0, 90, 60));
        CHECK(majorLabels(ruler) == QStringList{"1", "2", "3"});
        const QVector<Ruler::Tick> ticks = ruler.ticks();
        int minors = 0;
        for (const Ruler::Tick& t : ticks) {
            if (t.major)
                break;
            ++minors;
        }
        CHECK(ticks.front().position == doctest::Approx(6.35));
        CHECK(minors == 3);
    }
    SUBCASE("5 mm spacing in millimetres, across the origin")
    {
        Ruler ruler(true, 25);
        ruler.setSpacing(true, 5);
        ruler.setGeometry(0.1, QRectF(-30, 0, 75, 60));
        CHECK(majorLabels(ruler) == QStringList{"-20", "0", "20", "40"});
    }
    SUBCASE("the left ruler measures along y")
    {
        Ruler ruler(false, 25);
        ruler.setSpacing(true, 5);
        ruler.setGeometry(0.1, QRectF(0, -1, 60, 42));
        CHECK(majorLabels(ruler) == QStringList{"0", "20", "40"});
        CHECK(ruler.rulerRect() == QRectF(0, -1, 2.5, 42));
    }
}

TEST_CASE("ruler: label text")
{
    struct Case
    {
        double mm;
        bool metric;
        const char* text;
    };
    const Case cases[] = {
        {12.7, true, "12.7"}, {20, true, "20"},     {0, true, "0"},     {-20, true, "-20"},
        {25.4, false, "1"},   {-1e-9, false, "0"},  {-1e-9, true, "0"}, {6.35, false, "0.25"},
        {100, true, "100"},   {0.05, true, "0.05"}, {254, false, "10"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.mm);
        CHECK(Ruler::labelText(c.mm, c.metric) == QString(c.text));
    }
}

TEST_CASE("ruler: labels only when the major ticks are 22.5 pixels apart, ticks always")
{
    // 4 x 5 mm = 20 mm between labels; 22.5 px of it at px = 20 / 22.5.
    const double edge = 20.0 / 22.5;
    for (double px : {edge * 0.99, edge * 1.01}) {
        CAPTURE(px);
        Ruler ruler(true, 25);
        ruler.setSpacing(true, 5);
        ruler.setGeometry(px, QRectF(0, 0, 800 * px, 600 * px));
        CHECK(ruler.showsLabels() == (px < edge));
        CHECK(ruler.ticks().size() == static_cast<int>(800 * px / 5));
    }
}

TEST_CASE("ruler: at most one tick per two pixels, major ticks kept in place")
{
    struct Case
    {
        double spacing;
        double px;
        long long step;
    };
    const Case cases[] = {
        {5, 2.5, 1},        // exactly 2 px apart
        {5, 2.5 * 1.01, 2}, // a hair closer: every second one
        {5, 500, 256},      // 0.01 px apart: 2.56 px
        {0, 1, 0},          {-5, 1, 0}, {5, 0, 0},
    };
    for (const Case& c : cases) {
        CAPTURE(c.spacing);
        CAPTURE(c.px);
        CHECK(Ruler::tickStep(c.spacing, c.px) == c.step);
    }

    // The grid 0.01 px apart on a ruler 800 px long.
    Ruler ruler(true, 25);
    ruler.setSpacing(true, 5);
    const double px = 500;
    ruler.setGeometry(px, QRectF(-123456, 0, 800 * px, 600 * px));
    const QVector<Ruler::Tick> ticks = ruler.ticks();
    CHECK(ticks.size() > 0);
    CHECK(ticks.size() <= 800 / 2);
    for (int i = 1; i < ticks.size(); ++i)
        CHECK(ticks[i].position - ticks[i - 1].position >= 2 * px);
    for (const Ruler::Tick& t : ticks)
        if (t.major)
            CHECK(std::fmod(std::abs(t.position), 4 * 5 * 256) == doctest::Approx(0));

    // The paint itself finishes and draws on the strip.
    QImage image(800, 100, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QPainter painter(&image);
    painter.setTransform(QTransform::fromScale(1 / px, -1 / px).translate(123456, -600 * px));
    ruler.paint(&painter, nullptr, nullptr);
    painter.end();
    CHECK(image.pixelColor(400, 20) != QColor(Qt::gray));

    Ruler none(true, 25);
    none.setSpacing(true, 0);
    none.setGeometry(1, QRectF(0, 0, 100, 100));
    CHECK(none.ticks().isEmpty());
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
    CHECK(top.rulerRect() == QRectF(-10, 67.5, 200, 12.5));
    CHECK(top.boundingRect() == top.rulerRect());
    CHECK(left.rulerRect() == QRectF(-10, -20, 12.5, 100));
    CHECK(top.bar()->rect() == QRectF(-0.5, 0, 0.5, 12.5));
    CHECK(left.bar()->rect() == QRectF(0, -0.5, 12.5, 0.5));

    struct Case
    {
        double x, y;
        bool topShown, leftShown;
    };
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

TEST_CASE("ruler: labels never overlap, from far out to close in, along both rulers")
{
    // The labels' rectangles in the order drawn; each must end, with the gap, before the next starts.
    auto checkApart = [](const Ruler& ruler) {
        const QVector<Ruler::Label> labels = ruler.labels();
        for (int i = 1; i < labels.size(); ++i) {
            const QRectF& a = labels[i - 1].rect;
            const QRectF& b = labels[i].rect;
            CAPTURE(labels[i - 1].text.toStdString());
            CAPTURE(labels[i].text.toStdString());
            const double end = ruler.isHorizontal() ? a.right() : a.bottom();
            const double start = ruler.isHorizontal() ? b.left() : b.top();
            CHECK(start - end >= 0.99 * Ruler::kLabelGapPixels * ruler.pixelSize());
        }
        return labels.size();
    };
    const struct
    {
        bool metric;
        double spacing;
    } grids[] = {{false, 6.35}, {true, 5}, {true, 6}, {true, 1}, {false, 25.4}};
    for (const auto& grid : grids)
        for (const bool horizontal : {true, false})
            for (const double origin : {0.0, 950.0, -12345.0, 1e5})
                for (double px = 0.01; px < 40; px *= 1.37) {
                    CAPTURE(grid.spacing);
                    CAPTURE(horizontal);
                    CAPTURE(origin);
                    CAPTURE(px);
                    Ruler ruler(horizontal, 25);
                    ruler.setSpacing(grid.metric, grid.spacing);
                    ruler.setGeometry(px, QRectF(origin, origin, 1200 * px, 900 * px));
                    const int shown = checkApart(ruler);
                    // Labels thin out to every fourth major tick at most, never to none.
                    int majors = 0;
                    for (const Ruler::Tick& t : ruler.ticks())
                        majors += t.major;
                    if (ruler.showsLabels() && majors >= 8)
                        CHECK(shown > 0);
                }

    // The case that ran together: 6 mm spacing, one pixel per millimetre, past a metre.
    Ruler ruler(true, 25);
    ruler.setSpacing(true, 6);
    ruler.setGeometry(1.0, QRectF(960, 0, 1200, 800));
    const QVector<Ruler::Label> labels = ruler.labels();
    REQUIRE(labels.size() >= 2);
    CHECK(checkApart(ruler) == labels.size());
    // "1008" is wider than the 24 pixels between major ticks: every second one is labelled.
    for (const Ruler::Label& label : labels)
        CHECK(std::fmod(label.position, 48.0) == doctest::Approx(0.0));
}
