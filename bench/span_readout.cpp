// The polyline's "Last Span" read-out, which the canvas refreshes on every pointer move: showSpan
// on a shown form, and the texts alone, against four bare QString::number calls of the same values.
// Goal: showSpan under 100 us per call.
#include "forms/draw/CreateCurveForm.h"
#include "forms/measure/SpanReadout.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QString>

#include <cmath>

namespace {

QApplication* App()
{
    static int argc = 1;
    static char name[] = "bench_span_readout";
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

void BM_ShowSpan(benchmark::State& state)
{
    App();
    CreateCurveForm form(nullptr, state.range(0) != 0);
    form.show();
    Sweep s;
    for (auto _ : state) {
        s.next();
        form.showSpan(1.0, 2.0, s.x, s.y);
    }
    QApplication::processEvents();
}
BENCHMARK(BM_ShowSpan)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_SpanTexts(benchmark::State& state)
{
    Sweep s;
    for (auto _ : state) {
        s.next();
        SpanReadout r = spanReadout(s.x - 1.0, s.y - 2.0, true);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_SpanTexts)->Unit(benchmark::kMicrosecond);

void BM_BareNumbers(benchmark::State& state)
{
    Sweep s;
    for (auto _ : state) {
        s.next();
        const double dx = s.x - 1.0, dy = s.y - 2.0;
        QString length = QString::number(std::sqrt(dx * dx + dy * dy), 'f', 3);
        QString angle = QString::number(std::atan2(dy, dx) * kSpanDegreesPerRadian, 'f', 3);
        QString distX = QString::number(dx, 'f', 3);
        QString distY = QString::number(dy, 'f', 3);
        benchmark::DoNotOptimize(length);
        benchmark::DoNotOptimize(angle);
        benchmark::DoNotOptimize(distX);
        benchmark::DoNotOptimize(distY);
    }
}
BENCHMARK(BM_BareNumbers)->Unit(benchmark::kMicrosecond);

} // namespace
