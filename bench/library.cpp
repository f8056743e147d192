// The design-library command indexes the user's folder on the GUI thread: cold, every drawing is
// hashed and rasterised; warm, the thumbnails are cached and only the hashing remains.
#include "library/Library.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>
#include <random>
#include <string>

namespace {

constexpr int kDrawings = 1000;

// A seeded drawing of about TARGET bytes: closed curve paths, as traced artwork tends to be.
std::string Drawing(std::mt19937_64& rng, std::size_t target)
{
    std::uniform_real_distribution<double> u(0.0, 100.0), step(-3.0, 3.0);
    auto n = [](double v) { return std::to_string(v); };
    std::string s =
        "<svg xmlns='http://www.w3.org/2000/svg' width='100mm' height='100mm' viewBox='0 0 100 100'>\n";
    while (s.size() < target) {
        s += "<path fill='#333' d='M" + n(u(rng)) + " " + n(u(rng));
        for (int j = 0; j < 40; ++j)
            s += " c" + n(step(rng)) + " " + n(step(rng)) + " " + n(step(rng)) + " " + n(step(rng)) + " " +
                 n(step(rng)) + " " + n(step(rng));
        s += " z'/>\n";
    }
    return s + "</svg>\n";
}

// 1,000 drawings of 5 to 200 KB in ten category folders, written once per process.
const QString& UserFolder()
{
    static QTemporaryDir dir;
    static const QString folder = [] {
        const QString root = dir.path() + "/library/";
        std::mt19937_64 rng(5050);
        std::uniform_int_distribution<std::size_t> size(5 * 1024, 200 * 1024);
        for (int i = 0; i < kDrawings; ++i) {
            const QString category = root + QString("Category %1/").arg(i % 10);
            QDir().mkpath(category);
            QFile file(category + QString("drawing %1.svg").arg(i));
            if (file.open(QIODevice::WriteOnly))
                file.write(QByteArray::fromStdString(Drawing(rng, size(rng))));
        }
        return root;
    }();
    return folder;
}

void Index(const QString& cache)
{
    Library library(cache);
    library.indexFolder(UserFolder(), {});
    if (library.count() != kDrawings)
        std::abort();
}

void BM_IndexCold(benchmark::State& state)
{
    const QString& folder = UserFolder();
    (void)folder;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir cache;
        state.ResumeTiming();
        Index(cache.path());
    }
    state.counters["per_drawing"] = benchmark::Counter(
        kDrawings, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_IndexCold)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_IndexWarm(benchmark::State& state)
{
    QTemporaryDir cache;
    Index(cache.path());
    for (auto _ : state)
        Index(cache.path());
}
BENCHMARK(BM_IndexWarm)->Unit(benchmark::kMillisecond);

// The baseline: sha256sum over the same files twice, as the warm pass hashes each file twice.
void BM_Sha256sumTwice(benchmark::State& state)
{
    const std::string command = "sha256sum '" + UserFolder().toStdString() + "'*/*.svg > /dev/null";
    for (auto _ : state) {
        for (int pass = 0; pass < 2; ++pass) {
            if (std::system(command.c_str()) != 0)
                state.SkipWithError("sha256sum failed");
        }
    }
}
BENCHMARK(BM_Sha256sumTwice)->Unit(benchmark::kMillisecond);

} // namespace
