// The design library makes a thumbnail of every drawing it indexes, on the GUI thread.
#include "svg/Thumbnail.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// Seeded drawings of the kinds a design library holds: curves, arcs, rounded rectangles,
// circles and polygons under nested transforms and a viewBox.
std::vector<QString> Drawings(int count)
{
    // The fixed seed repeats the drawings from run to run of one build. The order in which a chain
    // of + operands draws its numbers is left to the compiler, so another one may place them
    // differently.
    std::mt19937_64 rng(4242);
    std::uniform_real_distribution<double> u(0.0, 100.0), angle(0.0, 360.0), small(-20.0, 20.0);
    auto n = [&](double v) { return std::to_string(v); };
    std::vector<QString> out;
    for (int i = 0; i < count; ++i) {
        std::string s =
            "<svg xmlns='http://www.w3.org/2000/svg' width='100mm' height='100mm' viewBox='0 0 100 100'>";
        s += "<g transform='rotate(" + n(angle(rng)) + " 50 50)'>";
        for (int k = 0; k < 6; ++k) {
            // Only this first point is absolute. The curves and arcs after it use relative
            // commands, so a path can wander out of the viewBox.
            s += "<path fill='#c00' stroke='#000' d='M" + n(u(rng)) + " " + n(u(rng));
            for (int j = 0; j < 8; ++j)
                s += " c" + n(small(rng)) + " " + n(small(rng)) + " " + n(small(rng)) + " " + n(small(rng)) +
                     " " + n(small(rng)) + " " + n(small(rng)) + " q" + n(small(rng)) + " " + n(small(rng)) +
                     " " + n(small(rng)) + " " + n(small(rng)) + " a 8 5 30 0 1 " + n(small(rng)) + " " +
                     n(small(rng));
            s += " z'/>";
        }
        // The translation acts first, then the scale: (10, 10) becomes (20, 15) and then (16, 12),
        // before the outer rotation.
        s += "<g transform='scale(0.8) translate(10 5)'><rect x='" + n(u(rng)) + "' y='" + n(u(rng)) +
             "' width='30' height='20' rx='5'/><circle cx='" + n(u(rng)) + "' cy='" + n(u(rng)) +
             "' r='12'/><polygon points='10,10 40,15 30,45 5,30'/></g></g></svg>";
        out.push_back(QString::fromStdString(s));
    }
    return out;
}

// The drawings are generated, and written out if asked, before the loop, so only rasterizing is
// timed.
void BM_Thumbnails1000(benchmark::State& state)
{
    const std::vector<QString> drawings = Drawings(1000);
    if (const char* dir = std::getenv("QUARVEL_BENCH_SVG_DIR")) {
        // The same drawings for the librsvg baseline.
        for (std::size_t i = 0; i < drawings.size(); ++i) {
            // Names run from d0.svg to d999.svg. The folder must already exist, as opening a file
            // does not create it; a file that cannot be opened is skipped.
            QFile file(QString("%1/d%2.svg").arg(dir).arg(i));
            if (file.open(QIODevice::WriteOnly))
                file.write(drawings[i].toUtf8());
        }
    }
    for (auto _ : state) {
        for (const QString& drawing : drawings)
            benchmark::DoNotOptimize(svg::rasterizeSvgText(drawing, 250, 16, 1.0));
    }
    // Keep the factor equal to the number of drawings above, so the rate reads as thumbnails per
    // second.
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Thumbnails1000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
