/*
 * Checks svg::dashesInView against dash positions computed here and against Qt's own stroker, and
 * checks whole thumbnails for time and ink. The direct tests pass a path, a pattern in path units,
 * an offset and a view, then read either the dashes cut to that view or the solid flag with its
 * ink share. The thumbnail tests go through thumbnailOf, which silences standard output during the
 * call, and measure CPU time around it. Coordinates run up to 1e300, so the cost must follow what
 * is in view and not the length of the run.
 */
#include "svg/StrokeDashes.h"
#include "svg/Thumbnail.h"

#include "image_checks.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Thumbnails report their framing on standard output; the many drawn here go nowhere.
class QuietStdout
{
public:
    QuietStdout()
    {
        // Text already buffered goes to the real output first; otherwise a later flush would send
        // it to /dev/null.
        std::fflush(stdout);
        m_saved = dup(1);
        const int fd = open("/dev/null", O_WRONLY);
        dup2(fd, 1);
        close(fd);
    }
    ~QuietStdout()
    {
        // What was printed meanwhile is flushed while descriptor 1 still points to /dev/null;
        // after dup2 it would appear on the real output.
        std::fflush(stdout);
        dup2(m_saved, 1);
        close(m_saved);
    }
    // A copy would restore and close the same saved descriptor a second time.
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int m_saved = -1;
};

// Measures CPU time of the process, so waiting and load from other programs do not count against
// the one-second limits.
double cpuSeconds()
{
    return double(std::clock()) / CLOCKS_PER_SEC;
}

QImage thumbnailOf(const std::string& svg)
{
    QuietStdout quiet;
    return svg::rasterizeSvgText(QString::fromStdString(svg), 250, 16, 1.0);
}

// The x extents of the dashes of a horizontal run.
std::vector<std::pair<double, double>> spans(const QPainterPath& dashes)
{
    // Each dash is a sub-path of its own, so its first and last points are its ends; a run drawn
    // left to right puts the smaller x first.
    std::vector<std::pair<double, double>> out;
    for (const QPolygonF& run : dashes.toSubpathPolygons())
        out.emplace_back(run.first().x(), run.last().x());
    return out;
}

} // namespace

TEST_CASE("a dashed line out to 1.9e20 and back makes its thumbnail within a second")
{
    const double start = cpuSeconds();
    const QImage image = thumbnailOf("<svg><path d=\"M0 0 L1.9e20 0 H20\" "
                                     "style=\"stroke:#f00;stroke-dasharray:2 1\"/></svg>");
    CHECK(cpuSeconds() - start < 1.0);
    REQUIRE_FALSE(image.isNull());
    // Dashes of 2.5e-18 pixels cannot show: the line is drawn with two thirds of its ink.
    const int alpha = qAlpha(image.pixel(125, 125));
    // Two thirds of 255 is 170; the two bounds leave room for antialiasing while ruling out a full
    // or a vanished line.
    CHECK(alpha > 255 / 2);
    CHECK(alpha < 255);
}

TEST_CASE("dashes cut in view keep the phase of the whole run")
{
    struct Case
    {
        double from;                 // where the run starts, left of the view
        std::vector<double> pattern; // on, off, ...
        double offset;
    } cases[] = {
        {0.0, {10, 5}, 0.0},
        {-1e6, {10, 5}, 0.0},
        {-12345.25, {3, 1, 0.5, 2}, 0.0},
        {-7777.5, {4, 4}, 2.5},
        {-99.75, {1, 2, 3}, -1.0}, // an odd list repeats: dash 1, gap 2, dash 3,
                                   // gap 1, ...
        {-1e9, {0.75, 0.25}, 0.0},
    };
    const QRectF view(0.0, 0.0, 200.0, 10.0);
    for (const Case& c : cases) {
        CAPTURE(c.from);
        QPainterPath path;
        path.moveTo(c.from, 5.0);
        path.lineTo(300.0, 5.0);
        const svg::DashedStroke dashed = svg::dashesInView(path, c.pattern, c.offset, view);
        REQUIRE_FALSE(dashed.solid);

        // The dashes of the whole run, walked from its start, cut to the view.
        std::vector<double> entries = c.pattern;
        // Doubling an odd list lets the parity of the index tell dash from gap: {1, 2, 3} becomes
        // six entries with a period of 12.
        if (entries.size() % 2 == 1)
            entries.insert(entries.end(), c.pattern.begin(), c.pattern.end());
        double period = 0.0;
        for (double e : entries)
            period += e;
        // fmod keeps the sign of the offset, so -1 gives -1 and adding the period of 12 makes it
        // 11.
        double phase = std::fmod(c.offset, period);
        if (phase < 0.0)
            phase += period;
        // Skips the whole periods left of the view, less one as a margin. For the start -99.75
        // with phase 11, floor(110.75 / 12) - 1 = 8, so the walk begins at -99.75 - 11 + 96 =
        // -14.75 and the first visible dash is 0.25 to 3.25.
        const double steps = std::floor((view.left() - c.from + phase) / period) - 1.0;
        double x = c.from - phase + steps * period;
        std::vector<std::pair<double, double>> expected;
        for (std::size_t i = 0; x < view.right(); i = (i + 1) % entries.size()) {
            const double end = x + entries[i];
            if (i % 2 == 0 && end > view.left() && entries[i] > 0.0)
                expected.emplace_back(std::max(x, view.left()), std::min(end, view.right()));
            x = end;
        }
        const auto got = spans(dashed.dashes);
        REQUIRE(got.size() == expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            CAPTURE(i);
            CHECK(got[i].first == doctest::Approx(expected[i].first).epsilon(1e-9));
            CHECK(got[i].second == doctest::Approx(expected[i].second).epsilon(1e-9));
        }
    }
}

TEST_CASE("a dash runs on through a corner and stops at the view")
{
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(10, 0);
    path.lineTo(10, 10);
    // The dash of 14 covers the 10 units of the first side and 4 of the second. The gap of 20
    // outlasts the remaining 6, so one dash results, with the corner as its middle point.
    const auto dashed = svg::dashesInView(path, {14, 20}, 0.0, QRectF(-1, -1, 20, 20));
    const auto runs = dashed.dashes.toSubpathPolygons();
    REQUIRE(runs.size() == 1);
    CHECK(runs[0] == QPolygonF({QPointF(0, 0), QPointF(10, 0), QPointF(10, 4)}));

    // Far out of view on both sides: only the part inside is walked.
    QPainterPath far;
    far.moveTo(-1e100, 5);
    far.lineTo(1e100, 5);
    const auto cut = svg::dashesInView(far, {1, 1}, 0.0, QRectF(0, 0, 10, 10));
    REQUIRE_FALSE(cut.solid);
    // A view 10 wide holds five periods of 2; a dash split by the left edge can add a sixth.
    CHECK(cut.dashes.toSubpathPolygons().size() <= 6);
    CHECK(cut.dashes.boundingRect().left() >= 0.0);
    CHECK(cut.dashes.boundingRect().right() <= 10.0);
}

TEST_CASE("more pattern steps than the limit draw a solid line with the pattern's share of ink")
{
    // A run of length L in view costs (L / period + 2) entries of the pattern each.
    const auto cut = [](double length) {
        QPainterPath path;
        path.moveTo(0, 5);
        path.lineTo(length, 5);
        return svg::dashesInView(path, {1.5, 0.5}, 0.0, QRectF(-1, 0, 1e6, 10));
    };
    // Solves (L / 2 + 2) * 2 = kMaxDashSteps for L, as the period is 1.5 + 0.5 = 2 with two
    // entries. At this length the dashes are still cut, one per period; 0.01 more tips the run
    // over to solid.
    const double atLimit = (svg::kMaxDashSteps / 2.0 - 2.0) * 2.0;
    const auto under = cut(atLimit);
    CHECK_FALSE(under.solid);
    CHECK(under.dashes.toSubpathPolygons().size() == std::size_t(atLimit / 2.0));
    const auto over = cut(atLimit + 0.01);
    CHECK(over.solid);
    CHECK(over.inkShare == doctest::Approx(0.75));
}

TEST_CASE("dashes cut here draw like Qt's own where Qt's can be trusted")
{
    struct Case
    {
        const char* name;
        QPainterPath path;
        std::vector<qreal> pattern; // in pen widths, as Qt takes them
    };
    QPainterPath corner;
    corner.moveTo(20, 20);
    corner.lineTo(180, 40);
    corner.lineTo(60, 180);
    QPainterPath curve;
    curve.moveTo(30, 100);
    curve.cubicTo(60, -40, 140, 240, 170, 100);
    QPainterPath box;
    box.addRect(40, 40, 120, 90);
    const Case cases[] = {
        {"corner", corner, {6, 3}},
        {"curve", curve, {4, 2, 1, 2}},
        {"closed box", box, {5, 5}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        for (Qt::PenCapStyle cap : {Qt::FlatCap, Qt::SquareCap, Qt::RoundCap}) {
            QPen pen(QBrush(Qt::black), 3.0);
            pen.setCapStyle(cap);
            pen.setJoinStyle(Qt::MiterJoin);
            QImage theirs(200, 200, QImage::Format_ARGB32_Premultiplied);
            theirs.fill(Qt::transparent);
            QImage ours = theirs;
            {
                QPen dashed = pen;
                dashed.setDashPattern(QVector<qreal>(c.pattern.begin(), c.pattern.end()));
                QPainter painter(&theirs);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.fillPath(QPainterPathStroker(dashed).createStroke(c.path), Qt::black);
            }
            {
                std::vector<double> pixels;
                // Qt counts the pattern in pen widths but dashesInView in path units, so {6, 3}
                // with a pen of 3 becomes 18 and 9.
                for (qreal v : c.pattern)
                    pixels.push_back(v * pen.widthF());
                const auto cut = svg::dashesInView(c.path, pixels, 0.0, QRectF(-10, -10, 220, 220));
                REQUIRE_FALSE(cut.solid);
                QPainter painter(&ours);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.fillPath(QPainterPathStroker(pen).createStroke(cut.dashes), Qt::black);
            }
            const Coverage a = coverage(theirs), b = coverage(ours);
            CHECK(std::abs(a.count - b.count) < a.count / 20);
            // Equal ink totals could hide shifted dashes, so pixels whose alpha differs by more
            // than 128 are counted as well and held under 5 percent of the ink.
            int differing = 0;
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 200; ++x)
                    differing += std::abs(qAlpha(theirs.pixel(x, y)) - qAlpha(ours.pixel(x, y))) > 128;
            CHECK(differing < a.count / 20);
        }
    }
}

TEST_CASE("random dash patterns on coordinates up to 1e300 end within a second each" *
          doctest::test_suite("slow"))
{
    auto rng = tsupport::MakeRng();
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Draws the exponent evenly, so small and huge values are equally likely, with either sign.
    // With lo 0 and hi 20, a draw of 0.5 gives 1e10 or -1e10.
    const auto magnitude = [&](double lo, double hi) {
        const double v = std::pow(10.0, lo + (hi - lo) * unit(rng));
        return unit(rng) < 0.5 ? -v : v;
    };
    const char* commands[] = {"L", "H", "V", "C", "l", "Q"};
    double slowest = 0.0;
    for (int n = 0; n < 300; ++n) {
        // Qt drops points past 1e128; the hang began near 5e16.
        const double top = n % 3 == 0 ? 20.0 : n % 3 == 1 ? 127.0 : 300.0;
        // A double in %.17g takes at most 24 characters, so the M, two numbers, the space and the
        // closing zero need 51 of the 64.
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "M%.17g %.17g", magnitude(0, top), magnitude(0, top));
        std::string d = buffer;
        for (int k = 1 + int(rng() % 5); k > 0; --k) {
            const std::string command = commands[rng() % std::size(commands)];
            const int numbers = command == "C"                     ? 6
                                : command == "Q"                   ? 4
                                : command == "H" || command == "V" ? 1
                                                                   : 2;
            d += " " + command;
            for (int i = 0; i < numbers; ++i) {
                std::snprintf(buffer, sizeof buffer, " %.17g", magnitude(0, top));
                d += buffer;
            }
        }
        std::string pattern;
        for (int k = 1 + int(rng() % 5); k > 0; --k) {
            std::snprintf(buffer, sizeof buffer, "%.6g ", rng() % 8 == 0 ? 0.0 : std::abs(magnitude(-6, 4)));
            pattern += buffer;
        }
        // The offset has to be the last thing written to buffer, as the text built next reads it
        // from there.
        std::snprintf(buffer, sizeof buffer, "%.6g", magnitude(-3, 20));
        const std::string svg = "<svg><path d=\"" + d +
                                "\" style=\"fill:none;stroke:#000;stroke-dasharray:" + pattern +
                                ";stroke-dashoffset:" + buffer + "\"/></svg>";
        CAPTURE(svg);
        const double start = cpuSeconds();
        const QImage image = thumbnailOf(svg);
        const double spent = cpuSeconds() - start;
        slowest = std::max(slowest, spent);
        CHECK(spent < 1.0);
    }
    MESSAGE("slowest thumbnail: " << slowest << " s of CPU");
}
