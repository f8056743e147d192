// The trace dialog's black-and-white conversion of a 12 MP photograph-like picture, against Qt's
// own conversion of the same picture to 8-bit grey (QImage::convertToFormat), from RGB32 (a
// decoded JPEG) and from ARGB32 (a PNG with alpha). The counter ms_per_MP is the time per
// megapixel of wall time: Qt converts on several threads, so the main thread's CPU time would
// flatter it.
//
// A fresh 48 MB result is mapped anew on every call (above glibc's largest mmap threshold) while
// Qt's 12 MB grey result comes back from the heap after the first call; on a virtual machine the
// page faults of the fresh mapping cost more than the conversion. QUARVEL_BENCH_HEAP_REUSE=1 keeps
// both results on the heap, which measures the conversions alone.
#include "dialogs/trace/MonochromeImage.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>

namespace {

const bool kHeapReuse = [] {
    const char* reuse = std::getenv("QUARVEL_BENCH_HEAP_REUSE");
    if (!reuse || std::string(reuse) != "1")
        return false;
    // No mappings at all (the threshold cannot go past 32 MB), and no trimming of what is freed.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    return true;
}();

// Smooth shading with noise over it, so the threshold test does not always answer alike.
QImage Picture(QImage::Format format)
{
    QImage picture(4000, 3000, format);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> noise(-40, 40);
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const int base = (x * 255 / picture.width() + y * 255 / picture.height()) / 2;
            auto channel = [&] { return std::clamp(base + noise(rng), 0, 255); };
            row[x] = qRgba(channel(), channel(), channel(),
                           format == QImage::Format_RGB32 ? 255 : 200 + noise(rng));
        }
    }
    return picture;
}

const QImage& Cached(QImage::Format format)
{
    static const QImage rgb = Picture(QImage::Format_RGB32);
    static const QImage argb = Picture(QImage::Format_ARGB32);
    return format == QImage::Format_RGB32 ? rgb : argb;
}

void PerMegapixel(benchmark::State& state, const QImage& picture)
{
    state.SetLabel(kHeapReuse ? "heap reused" : "fresh mappings");
    const double megapixels = double(picture.width()) * picture.height() / 1e6;
    // Seconds per iteration divided by megapixels, in milliseconds.
    state.counters["ms_per_MP"] = benchmark::Counter(
        megapixels / 1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_MonochromeImage(benchmark::State& state)
{
    const QImage& picture = Cached(QImage::Format(state.range(0)));
    for (auto _ : state) {
        QImage out = monochromeImage(picture, false, 49.0 / 99);
        benchmark::DoNotOptimize(out.constBits());
    }
    PerMegapixel(state, picture);
}
BENCHMARK(BM_MonochromeImage)
    ->Arg(QImage::Format_RGB32)
    ->Arg(QImage::Format_ARGB32)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_QtGrayscale8(benchmark::State& state)
{
    const QImage& picture = Cached(QImage::Format(state.range(0)));
    for (auto _ : state) {
        QImage out = picture.convertToFormat(QImage::Format_Grayscale8);
        benchmark::DoNotOptimize(out.constBits());
    }
    PerMegapixel(state, picture);
}
BENCHMARK(BM_QtGrayscale8)
    ->Arg(QImage::Format_RGB32)
    ->Arg(QImage::Format_ARGB32)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
