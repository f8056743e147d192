// The boolean command's union and smart weld of a sign of 100 DejaVu Sans letters (10 mm high)
// with a rectangle over their lower half, the rectangle as base. The baseline is shapely's
// unary_union in the same run on the same outlines, flattened as each operation flattens them
// (boolean_reference.py, best of five); each benchmark reports its time over shapely's as
// "vs_shapely". Goal: within 3 times.
#include "support/sign_text.h"

#include "commands/edit/shaping/BooleanGeometry.h"
#include "elements/DocElementEx.h"

#include "cad2d/PathGeometry.h"
#include "cad2d/path.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTextStream>

#include <chrono>
#include <map>

using namespace booleangeometry;

namespace {

struct Sign
{
    std::shared_ptr<DocElementEx> text;
    std::shared_ptr<DocElementEx> rect;
    OperandGroups groups;
};

const Sign& sign()
{
    static const Sign s = [] {
        Sign out;
        const ElementGeometryPtr text = benchsupport::signText(100, 10.0, 0.0, 0.0);
        const QRectF box = text->boundingRect();
        path r;
        r.moveTo(box.left() - 5, box.top() - 5);
        r.lineTo(box.right() + 5, box.top() - 5);
        r.lineTo(box.right() + 5, box.center().y());
        r.lineTo(box.left() - 5, box.center().y());
        r.close();
        out.text = DocElementEx::create(DocElementEx::newId(), text);
        out.rect = DocElementEx::create(DocElementEx::newId(), PathGeometry::fromPath(r));
        out.groups = {buildOperandGroup({out.rect}), buildOperandGroup({out.text})};
        return out;
    }();
    return s;
}

void writeRing(QTextStream& out, char tag, const CPolyline2d& ring)
{
    out << tag;
    for (const Point2d& p : ring.GetPoints())
        out << ' ' << QString::number(p.x, 'g', 17) << ' ' << QString::number(p.y, 'g', 17);
    out << '\n';
}

// shapely's best time in seconds on the outlines flattened at the tolerance of the operation:
// the geometry's own for union, smart weld's for smart weld. Measured once per tolerance.
double shapelySeconds(bool smartWeld)
{
    static std::map<bool, double> seconds;
    if (auto it = seconds.find(smartWeld); it != seconds.end())
        return it->second;
    const QString file = QDir::temp().filePath(smartWeld ? "quarvel_bench_boolean_smart.txt"
                                                         : "quarvel_bench_boolean_union.txt");
    {
        QFile f(file);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QTextStream out(&f);
        for (const auto& [tag, element] :
             {std::make_pair('B', sign().rect), std::make_pair('T', sign().text)}) {
            const ElementGeometryPtr g = element->geometry();
            for (int i = 0; i < g->pathCount(); ++i) {
                bool closed = true;
                writeRing(out, tag,
                          smartWeld ? g->paths()[std::size_t(i)].toPolyline(kSmartWeldFlatten)
                                    : g->polyline(i, closed));
            }
        }
    }
    QProcess python;
    python.start("/usr/bin/python3", {QStringLiteral(QUARVEL_BENCH_DIR "/boolean_reference.py"), file});
    python.waitForFinished(-1);
    const double s = python.readAllStandardOutput().trimmed().split(' ').value(0).toDouble();
    seconds[smartWeld] = s;
    return s;
}

template <class Op> void run(benchmark::State& state, Op op, bool smartWeld)
{
    const Sign& s = sign();
    const double reference = shapelySeconds(smartWeld);
    if (reference <= 0.0) {
        state.SkipWithError("the shapely reference did not run");
        return;
    }
    std::size_t pieces = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const GeometryList out = op(s.groups);
        pieces = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    state.counters["outlines"] = double(s.groups[1][0].closedPaths.size());
    state.counters["results"] = double(pieces);
    state.counters["shapely_ms"] = reference * 1000.0;
    state.counters["vs_shapely"] = elapsed.count() / double(state.iterations()) / reference;
}

void BM_BooleanUnion(benchmark::State& state)
{
    run(state, booleanUnion, false);
}
BENCHMARK(BM_BooleanUnion)->Unit(benchmark::kMillisecond);

void BM_SmartWeld(benchmark::State& state)
{
    run(state, booleanSmartWeld, true);
}
BENCHMARK(BM_SmartWeld)->Unit(benchmark::kMillisecond);

// Building the operands, done once per run of the command before its first preview.
void BM_BuildOperands(benchmark::State& state)
{
    const Sign& s = sign();
    for (auto _ : state)
        benchmark::DoNotOptimize(buildOperand(s.text).closedPaths.size());
}
BENCHMARK(BM_BuildOperands)->Unit(benchmark::kMillisecond);

} // namespace
