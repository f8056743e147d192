// One preview of the cutter check: the closed outline shrunk by the cutter's radius and grown
// back, on a wavy ring of 1k, 10k and 100k vertices (radius 50 mm, 40 waves of 4 mm, Ø 6.35
// cutter, so the troughs stay out of reach). The baseline is shapely's buffer(-r).buffer(r) on the
// same ring in the same run (cutter_check_reference.py, best of three); "vs_shapely" is our time
// over shapely's. Goal: at most 1.
#include "commands/toolpaths/CmdCheckCutter.h"

#include "geom/polyline/Polyline2d.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTextStream>

#include <chrono>
#include <cmath>
#include <map>

namespace {

constexpr double kDiameter = 6.35;

CPolyline2d wavyRing(int vertices)
{
    CPolyline2d ring;
    for (int i = 0; i < vertices; ++i) {
        const double a = 2.0 * M_PI * i / vertices;
        const double radius = 50.0 + 4.0 * std::sin(40.0 * a);
        ring.AddPoint(radius * std::cos(a), radius * std::sin(a));
    }
    ring.AddPoint(ring.GetPoints().front());
    return ring;
}

double shapelySeconds(int vertices)
{
    static std::map<int, double> seconds;
    if (auto it = seconds.find(vertices); it != seconds.end())
        return it->second;
    const QString file =
        QDir::temp().filePath(QStringLiteral("quarvel_bench_cutter_check_%1.txt").arg(vertices));
    {
        QFile f(file);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QTextStream out(&f);
        out << QString::number(kDiameter / 2.0, 'g', 17) << '\n';
        const CPolyline2d ring = wavyRing(vertices);
        for (const Point2d& p : ring.GetPoints())
            out << QString::number(p.x, 'g', 17) << ' ' << QString::number(p.y, 'g', 17) << ' ';
        out << '\n';
    }
    QProcess python;
    python.start("/usr/bin/python3", {QStringLiteral(QUARVEL_BENCH_DIR "/cutter_check_reference.py"), file});
    python.waitForFinished(-1);
    const double s = python.readAllStandardOutput().trimmed().split(' ').value(0).toDouble();
    seconds[vertices] = s;
    return s;
}

void BM_CutterCheckPreview(benchmark::State& state)
{
    const int vertices = static_cast<int>(state.range(0));
    const std::vector<CPolyline2d> input = {wavyRing(vertices)};
    const double reference = shapelySeconds(vertices);
    if (reference <= 0.0) {
        state.SkipWithError("the shapely reference did not run");
        return;
    }
    std::size_t rings = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const std::vector<CPolyline2d> out = CmdCheckCutter::reachableArea(input, kDiameter);
        rings = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    state.counters["rings"] = double(rings);
    state.counters["shapely_ms"] = reference * 1000.0;
    state.counters["vs_shapely"] = elapsed.count() / double(state.iterations()) / reference;
}
BENCHMARK(BM_CutterCheckPreview)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
