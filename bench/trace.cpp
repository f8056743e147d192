// Bitmap tracing on three pictures: a 12 MP logo (few large outlines with holes), a scan with 10k
// specks (many tiny outlines), and a 50 MP sheet of rings (thousands of outlines over a big
// bitmap). Times TraceAll, OptimizePolygon and FitCurves apart and the whole chain together.
//
// The baseline is potrace on the same bitmaps: set QUARVEL_BENCH_PBM to a folder and the pictures
// are also written there as PBM files, to be timed with
//   potrace -b geojson --turdsize 1 <file>
// The chain logs one line per optimised outline: send standard output to /dev/null and the
// figures to --benchmark_out.
#include "richtrace/Trace.h"
#include "richtrace/FitCurves.h"
#include "richtrace/OptimizePolygon.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

using namespace RichTrace;

// Writes the picture as a binary PBM when the environment variable names a folder, and otherwise
// returns at once. The folder must exist; a file that cannot be opened is passed over silently.
void WritePbm(const QImage& picture, const char* name)
{
    const char* dir = std::getenv("QUARVEL_BENCH_PBM");
    if (!dir)
        return;
    const std::string path = std::string(dir) + "/" + name + ".pbm";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    std::fprintf(f, "P4\n%d %d\n", picture.width(), picture.height());
    // Rows are padded to whole bytes: a width of 8660 takes 1083 bytes, with 4 bits unused.
    std::vector<unsigned char> row(std::size_t((picture.width() + 7) / 8));
    for (int y = 0; y < picture.height(); ++y) {
        // Pixels only set bits, so the previous row has to be cleared first.
        std::fill(row.begin(), row.end(), 0);
        // The cast needs 32-bit pixels, which Canvas provides.
        const QRgb* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        // A pixel is black when its channels average below 128. The leftmost pixel is the highest
        // bit: x = 10 sets 0x20 in byte 1.
        for (int x = 0; x < picture.width(); ++x)
            if (qRed(line[x]) + qGreen(line[x]) + qBlue(line[x]) < 384)
                row[std::size_t(x / 8)] |= static_cast<unsigned char>(0x80 >> (x % 8));
        std::fwrite(row.data(), 1, row.size(), f);
    }
    std::fclose(f);
}

Image FromPicture(const QImage& picture, const char* name)
{
    WritePbm(picture, name);
    Image img;
    ImageFromQImage(picture, img);
    return img;
}

// The fill is needed because a new QImage holds undefined pixels.
QImage Canvas(int w, int h)
{
    QImage picture(w, h, QImage::Format_RGB32);
    picture.fill(Qt::white);
    return picture;
}

// Drawn on the first call and kept for the rest of the run, so callers that fetch it before their
// loop do not time the drawing.
const Image& Logo()
{
    static const Image img = [] {
        QImage picture = Canvas(4000, 3000);
        QPainter p(&picture);
        // Keeps the edges hard, so the picture holds only pure black and white.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(QPointF(1100, 1500), 900, 900);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(1100, 1500), 600, 600);
        p.setBrush(Qt::black);
        QPainterPath star;
        // Ten corners alternate between radius 520 and 220, 36 degrees apart. The sine is
        // subtracted because y points down, so the first corner is the top one at (1100, 980). The
        // star stays inside the white disc of radius 600 and becomes an outline within a hole.
        for (int i = 0; i < 10; ++i) {
            const double a = M_PI / 2 + i * M_PI / 5, r = i % 2 ? 220 : 520;
            const QPointF q(1100 + r * std::cos(a), 1500 - r * std::sin(a));
            i ? star.lineTo(q) : star.moveTo(q);
        }
        p.drawPath(star);
        p.drawRoundedRect(QRectF(2200, 500, 1500, 900), 150, 150);
        p.setBrush(Qt::white);
        // Centres 280 apart with a half width of 90 leave 100 pixels of black between neighbours,
        // so these are five separate holes.
        for (int i = 0; i < 5; ++i)
            p.drawEllipse(QPointF(2400 + i * 280, 950), 90, 250);
        p.setBrush(Qt::black);
        p.drawPolygon(QPolygonF({QPointF(2200, 2600), QPointF(2950, 1550), QPointF(3700, 2600)}));
        return FromPicture(picture, "logo");
    }();
    return img;
}

const Image& Specks()
{
    static const Image img = [] {
        QImage picture = Canvas(3000, 2000);
        QPainter p(&picture);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> x(0, 3000), y(0, 2000), r(0.8, 4.0);
        // Specks may overlap or cross the border, so the number of outlines traced need not be
        // 10000.
        for (int i = 0; i < 10000; ++i)
            p.drawEllipse(QPointF(x(rng), y(rng)), r(rng), r(rng));
        // These two large shapes swallow the specks they cover and add a few long outlines to the
        // many short ones.
        p.drawRect(QRectF(400, 400, 800, 300));
        p.drawEllipse(QPointF(2000, 1200), 500, 350);
        return FromPicture(picture, "specks");
    }();
    return img;
}

// Draws 60 by 40 rings, 2400 in all, each with an outer edge and a hole.
const Image& Rings()
{
    static const Image img = [] {
        QImage picture = Canvas(8660, 5774);
        QPainter p(&picture);
        p.setPen(Qt::NoPen);
        for (int j = 0; j < 40; ++j)
            for (int i = 0; i < 60; ++i) {
                // The pitch leaves 15.5 pixels between ellipses 128 wide, and the last column ends
                // at 8602.5 of 8660, so no ring touches another or the border.
                const QPointF c(72 + i * 143.5, 72 + j * 143.5);
                p.setBrush(Qt::black);
                p.drawEllipse(c, 64, 58);
                p.setBrush(Qt::white);
                // The hole's radii reach at most 46 and 41 against 64 and 58 outside, so every
                // ring stays closed while the hole sizes vary.
                p.drawEllipse(c, 30 + (i % 5) * 4, 26 + (j % 4) * 5);
            }
        return FromPicture(picture, "rings");
    }();
    return img;
}

// Any number other than 0 or 1 gives the rings. Name must keep the same order or the labels will
// not match the pictures.
const Image& Picture(int which)
{
    return which == 0 ? Logo() : which == 1 ? Specks() : Rings();
}

const char* Name(int which)
{
    return which == 0 ? "logo 12 MP" : which == 1 ? "10k specks" : "rings 50 MP";
}

// Traces a copy, so the shared static picture is left alone. The cancel flag stays false
// throughout; the bitmap copy counts towards the time of whoever calls this in a timed loop.
std::vector<Outline> TraceCopy(const Image& source)
{
    Image img = source;
    const std::atomic<bool> cancel{false};
    return TraceAll(img, 1, cancel);
}

// Traces and optimises a picture on first request and keeps the polygons in a static slot, so the
// returned reference stays valid. The index must be 0 to 2.
const std::vector<std::vector<Point2d>>& Optimised(int which)
{
    static std::vector<std::vector<Point2d>> cache[3];
    if (cache[which].empty())
        for (const Outline& o : TraceCopy(Picture(which))) {
            std::vector<Point2d> poly = ToPolygon(o);
            // Polygons that fail to optimise or end with fewer than three points are dropped.
            // BM_Chain applies the same test and settings; change both together so the stages stay
            // comparable.
            if (OptimizePolygon(poly, {1.0, 0.5, 1}) && poly.size() >= 3)
                cache[which].push_back(std::move(poly));
        }
    return cache[which];
}

void BM_TraceAll(benchmark::State& state)
{
    const int which = int(state.range(0));
    const Image& source = Picture(which);
    std::size_t outlines = 0;
    for (auto _ : state) {
        const std::vector<Outline> all = TraceCopy(source);
        outlines = all.size();
        benchmark::DoNotOptimize(all.data());
    }
    state.SetLabel(Name(which));
    state.counters["outlines"] = double(outlines);
}

// Tracing and conversion to polygons happen before the loop; a timed pass only copies and
// optimises them.
void BM_OptimizePolygon(benchmark::State& state)
{
    const int which = int(state.range(0));
    std::vector<std::vector<Point2d>> polygons;
    for (const Outline& o : TraceCopy(Picture(which)))
        polygons.push_back(ToPolygon(o));
    for (auto _ : state) {
        for (const std::vector<Point2d>& source : polygons) {
            // Optimising works on a copy, so each pass starts again from the traced polygon.
            std::vector<Point2d> poly = source;
            benchmark::DoNotOptimize(OptimizePolygon(poly, {1.0, 0.5, 1}));
        }
    }
    state.SetLabel(Name(which));
    state.counters["outlines"] = double(polygons.size());
}

// Takes its input from Optimised, so only the fitting is timed. The outline counter covers just
// the polygons that passed the filter there, and can be lower than in the other benchmarks.
void BM_FitCurves(benchmark::State& state)
{
    const int which = int(state.range(0));
    const std::vector<std::vector<Point2d>>& polygons = Optimised(which);
    for (auto _ : state)
        for (const std::vector<Point2d>& poly : polygons)
            benchmark::DoNotOptimize(FitCurves(poly, {true, 110, 15, 1.0}).size());
    state.SetLabel(Name(which));
    state.counters["outlines"] = double(polygons.size());
}

// What the trace dialog does, from the bitmap to the painter paths.
void BM_Chain(benchmark::State& state)
{
    const int which = int(state.range(0));
    const Image& source = Picture(which);
    for (auto _ : state) {
        std::size_t elements = 0;
        for (const Outline& o : TraceCopy(source)) {
            std::vector<Point2d> poly = ToPolygon(o);
            if (!OptimizePolygon(poly, {1.0, 0.5, 1}) || poly.size() < 3)
                continue;
            // Summing the element counts gives the loop a result that depends on each path built.
            elements += std::size_t(ToPainterPath(FitCurves(poly, {true, 110, 15, 1.0})).elementCount());
        }
        benchmark::DoNotOptimize(elements);
    }
    state.SetLabel(Name(which));
}

// The range passes 0, 1 and 2 to Picture. A further picture needs this range, Picture, Name and
// the cache in Optimised extended together.
BENCHMARK(BM_TraceAll)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OptimizePolygon)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitCurves)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Chain)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace
