// The Nest command's input preparation on 100, 1,000 and 5,000 closed vectors: 16-sided outlines
// on a 10 mm grid, every second one with a smaller one inside (a hole). The same shapes go through
// shapely's STRtree containment (the smallest larger polygon that covers each one) in the same run,
// timed by Python itself (best of five) and reported as manual time under ShapelyContainment.

#include "commands/nest/NestInput.h"
#include "document/ElementHelpers.h"
#include "elements/DocElementEx.h"

#include "base/threads/progress.h"

#include <benchmark/benchmark.h>

#include <QPolygonF>

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

namespace {

// Gives 17 points, the last a repeat of the first, so the outline is explicitly closed.
QPolygonF circle(double cx, double cy, double r)
{
    QPolygonF p;
    for (int k = 0; k <= 16; ++k) {
        // k % 16 brings the last point back to angle 0, an exact copy of the first; the sine of a
        // computed 2 pi is not quite 0 and would leave a tiny gap.
        const double a = 2 * M_PI * (k % 16) / 16;
        p << QPointF(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    return p;
}

std::vector<QPolygonF> shapes(int count)
{
    std::vector<QPolygonF> out;
    // Two grid cells hold three shapes, so count shapes need about two thirds as many cells: 100
    // shapes give sqrt(66.7) = 8.2, a side of 9.
    const int side = int(std::ceil(std::sqrt(count * 2.0 / 3.0)));
    for (int i = 0; int(out.size()) < count; ++i) {
        const double x = 10.0 * (i % side), y = 10.0 * (i / side);
        out.push_back(circle(x, y, 4.0));
        // The second size test stops an inner outline from going over count. For 100 shapes, cell
        // 66 adds the hundredth as its outer outline and goes without a hole: 67 outer, 33 inner.
        if (i % 2 == 0 && int(out.size()) < count)
            out.push_back(circle(x, y, 2.0));
    }
    return out;
}

void PrepareNestInput(benchmark::State& state)
{
    QVector<std::shared_ptr<DocElementEx>> elements;
    for (const QPolygonF& p : shapes(int(state.range(0))))
        elements.append(createPolygonElement(p));
    NestItems items;
    for (auto _ : state)
        prepareNestInput(elements, items, true, std::make_shared<vx::progress>(), 0.1);
    // Counted after the timing, from what the last pass left in items.
    std::size_t holes = 0;
    for (const NestItem& item : items)
        holes += item.holes.size();
    state.counters["items"] = double(items.size());
    state.counters["holes"] = double(holes);
}

// Reads one ring per line, x and y in turn. Polygons are built before the clock starts; the tree,
// the areas and the parent search are timed. The strictly larger area keeps a polygon from being
// its own parent. Prints the best time and the number of polygons with a parent, 33 for 100
// shapes.
const char* const kShapely = R"(
import sys, time, warnings
warnings.filterwarnings('ignore')
from shapely.geometry import Polygon
from shapely.strtree import STRtree
rings = [l.split() for l in sys.stdin.read().split('\n') if l.strip()]
polys = [Polygon(list(zip(map(float, r[0::2]), map(float, r[1::2])))) for r in rings]
best = None
for _ in range(5):
    t = time.perf_counter()
    tree = STRtree(polys)
    area = [p.area for p in polys]
    parent = [-1] * len(polys)
    for a, p in enumerate(polys):
        for b in tree.query_items(p):
            if area[b] > area[a] and (parent[a] < 0 or area[b] < area[parent[a]]) and polys[b].covers(p):
                parent[a] = b
    t = time.perf_counter() - t
    best = t if best is None else min(best, t)
print(best, sum(1 for p in parent if p >= 0))
)";

void ShapelyContainment(benchmark::State& state)
{
    std::ostringstream text;
    // 17 significant digits carry a double through text unchanged, so Python gets the same
    // coordinates.
    text.precision(17);
    for (const QPolygonF& p : shapes(int(state.range(0)))) {
        for (const QPointF& q : p)
            text << q.x() << ' ' << q.y() << ' ';
        text << '\n';
    }
    // A writable array, because mkstemp puts the real name over the X's.
    char path[] = "/tmp/nest_input_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    const std::string data = text.str();
    FILE* file = fdopen(fd, "w");
    std::fwrite(data.data(), 1, data.size(), file);
    // Closing flushes the rings to disk before the command reads them, and closes fd too, which
    // the stream took over.
    std::fclose(file);
    const std::string scriptPath = std::string(path) + ".py";
    if (FILE* script = std::fopen(scriptPath.c_str(), "w")) {
        std::fputs(kShapely, script);
        std::fclose(script);
    }
    const std::string command = "/usr/bin/python3 " + scriptPath + " < " + path;
    for (auto _ : state) {
        double seconds = 0;
        int contained = 0;
        FILE* pipe = popen(command.c_str(), "r");
        // Both numbers must arrive; a failed import or script prints neither. The break, unlike a
        // return, still reaches the removal of the two files.
        if (!pipe || std::fscanf(pipe, "%lf %d", &seconds, &contained) != 2) {
            if (pipe)
                pclose(pipe);
            state.SkipWithError("shapely did not answer");
            break;
        }
        pclose(pipe);
        // Only the script's own measurement counts, so starting Python and parsing the rings stay
        // out of the result.
        state.SetIterationTime(seconds);
        state.counters["contained"] = contained;
    }
    std::remove(path);
    std::remove(scriptPath.c_str());
}

} // namespace

BENCHMARK(PrepareNestInput)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
// One iteration is enough, as the script repeats its work five times itself.
BENCHMARK(ShapelyContainment)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(5000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
