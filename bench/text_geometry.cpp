// Transforms of a text rebuild its glyph run and layout; dragging a text does this on every mouse
// move. Measured against Qt laying out the same string as a painter path.
#include "cad2d/text/TextGeometry.h"
#include "support/sign_text.h"

#include <benchmark/benchmark.h>

#include <QPainterPath>

namespace {

QFont benchFont()
{
    return benchsupport::dejaVuSans();
}

QString benchText(int n)
{
    const QString pattern = QStringLiteral("Quarvel Signs ");
    QString s;
    while (s.size() < n)
        s += pattern;
    return s.left(n);
}

TextGeometry::ConstPtr benchGeometry(int n, bool arc)
{
    TextParams p;
    p.font = benchFont();
    p.text = benchText(n);
    p.fontHeight = 20.0;
    ArcParams a;
    a.enabled = arc;
    a.centerY = -200.0;
    return TextGeometry::createFull(QTransform(), p, {}, a);
}

void BM_TextTransformed(benchmark::State& state)
{
    const auto g = benchGeometry(static_cast<int>(state.range(0)), state.range(1) != 0);
    const QTransform t(1.0, 0.1, -0.1, 1.0, 3.0, 4.0);
    for (auto _ : state)
        benchmark::DoNotOptimize(g->transformed(t));
}

void BM_TextRotated(benchmark::State& state)
{
    const auto g = benchGeometry(static_cast<int>(state.range(0)), state.range(1) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(g->rotated(5.0, 10.0, 10.0));
}

void BM_TextTranslatedTo(benchmark::State& state)
{
    const auto g = benchGeometry(static_cast<int>(state.range(0)), state.range(1) != 0);
    double x = 0.0;
    for (auto _ : state) {
        x += 0.5;
        benchmark::DoNotOptimize(g->translatedTo(x, 1.0));
    }
}

// The baseline: Qt shapes and outlines the same string at the same size.
void BM_QPainterPathAddText(benchmark::State& state)
{
    QFont font = benchFont();
    font.setPixelSize(23); // DejaVu's ascent at this size is about 20 pixels
    const QString text = benchText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QPainterPath p;
        p.addText(0.0, 0.0, font, text);
        benchmark::DoNotOptimize(p);
    }
}

void textArgs(benchmark::internal::Benchmark* b)
{
    for (int arc : {0, 1})
        for (int n : {10, 100, 200})
            b->Args({n, arc});
    b->ArgNames({"chars", "arc"});
}

} // namespace

BENCHMARK(BM_TextTransformed)->Apply(textArgs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextRotated)->Apply(textArgs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextTranslatedTo)->Apply(textArgs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QPainterPathAddText)->Arg(10)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);
