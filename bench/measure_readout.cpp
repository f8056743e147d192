// The measure read-out, which the canvas refreshes on every pointer move once the first point is
// set: setPoint2 on a shown form, against a bare fmt "{:.3f}" of the same six values.
// Goal: setPoint2 under 100 us per call.
#include "forms/measure/MeasureForm.h"
#include "forms/measure/MeasureReadout.h"
#include "forms/measure/SpanReadout.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <QApplication>
#include <QPointF>

#include <cmath>
#include <string>

namespace {

QApplication* App()
{
    static int argc = 1;
    static char name[] = "bench_measure_readout";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return app;
}

// A pointer sweeping round a 40 mm circle, a new position every call so no text repeats.
struct Sweep
{
    double x = 0.0, y = 0.0;
    int step = 0;
    void next()
    {
        const double a = 0.001 * ++step;
        x = 40.0 * std::cos(a);
        y = 40.0 * std::sin(a);
    }
};

void BM_SetPoint2(benchmark::State& state)
{
    App();
    MeasureForm form(nullptr, state.range(0) != 0);
    form.show();
    form.setPoint1(1.0, 2.0);
    Sweep s;
    for (auto _ : state) {
        s.next();
        form.setPoint2(s.x, s.y);
    }
    QApplication::processEvents();
}
BENCHMARK(BM_SetPoint2)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_MeasureTexts(benchmark::State& state)
{
    Sweep s;
    const QPointF first(1.0, 2.0);
    for (auto _ : state) {
        s.next();
        MeasureReadout r = measureReadout(first, QPointF(s.x, s.y), true);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_MeasureTexts)->Unit(benchmark::kMicrosecond);

void BM_BareFmt(benchmark::State& state)
{
    Sweep s;
    for (auto _ : state) {
        s.next();
        const double dx = s.x - 1.0, dy = s.y - 2.0;
        std::string cursor = fmt::format("{:.3f}, {:.3f}", s.x, s.y);
        std::string distance = fmt::format("{:.3f}", std::sqrt(dx * dx + dy * dy));
        std::string angle = fmt::format("{:.3f}", std::atan2(dy, dx) * kSpanDegreesPerRadian);
        std::string distX = fmt::format("{:.3f}", dx);
        std::string distY = fmt::format("{:.3f}", dy);
        benchmark::DoNotOptimize(cursor);
        benchmark::DoNotOptimize(distance);
        benchmark::DoNotOptimize(angle);
        benchmark::DoNotOptimize(distX);
        benchmark::DoNotOptimize(distY);
    }
}
BENCHMARK(BM_BareFmt)->Unit(benchmark::kMicrosecond);

} // namespace
