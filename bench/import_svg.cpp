// The import library's SVG reader on a large traced photo, against tinyxml2 parsing the same text
// bare: the reader's own work (styles, transforms, path data) should stay within a few parses.
#include "import/SvgReader.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <tinyxml2.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// A photo-like bitmap: a sum of waves of many frequencies, thresholded into blobs with holes,
// traced by potrace into SVG (about 10 MB; potrace writes each outline as one path of
// relative curves inside a group that flips and scales it).
const std::string& TracedPhoto()
{
    static const std::string text = [] {
        const int w = 4600, h = 4600, terms = 24;
        std::mt19937_64 rng(77);
        std::uniform_real_distribution<double> phase(0.0, 6.283), freq(0.002, 0.6);
        // Separable terms sin(fx x + p) cos(fy y + q): one table per axis.
        std::vector<double> across(static_cast<std::size_t>(terms) * w),
            down(static_cast<std::size_t>(terms) * h);
        for (int k = 0; k < terms; ++k) {
            const double fx = freq(rng), fy = freq(rng), px = phase(rng), py = phase(rng);
            for (int x = 0; x < w; ++x)
                across[static_cast<std::size_t>(k) * w + x] = std::sin(fx * x + px);
            for (int y = 0; y < h; ++y)
                down[static_cast<std::size_t>(k) * h + y] = std::cos(fy * y + py);
        }
        std::string pbm = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
        const int rowBytes = (w + 7) / 8;
        std::string bits(static_cast<std::size_t>(rowBytes) * h, '\0');
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                double v = 0.0;
                for (int k = 0; k < terms; ++k)
                    v += across[static_cast<std::size_t>(k) * w + x] *
                         down[static_cast<std::size_t>(k) * h + y];
                if (v > 0.3)
                    bits[static_cast<std::size_t>(y) * rowBytes + x / 8] |=
                        static_cast<char>(0x80 >> (x % 8));
            }
        }
        pbm += bits;
        QTemporaryDir dir;
        QFile in(dir.filePath("photo.pbm"));
        if (!in.open(QIODevice::WriteOnly) || in.write(pbm.data(), static_cast<qint64>(pbm.size())) < 0)
            return std::string();
        in.close();
        QProcess potrace;
        potrace.start("potrace", {"-s", "-o", dir.filePath("photo.svg"), dir.filePath("photo.pbm")});
        potrace.waitForFinished(-1);
        QFile out(dir.filePath("photo.svg"));
        if (!out.open(QIODevice::ReadOnly))
            return std::string();
        return out.readAll().toStdString();
    }();
    return text;
}

void BM_ImportSvgTracedPhoto(benchmark::State& state)
{
    const std::string& text = TracedPhoto();
    std::size_t shapes = 0;
    for (auto _ : state) {
        const importlib::ImportResult result = importlib::SvgImport::parseString(text);
        shapes = result.root.children.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
    state.counters["children"] = static_cast<double>(shapes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ImportSvgTracedPhoto)->Unit(benchmark::kMillisecond);

// Baseline: tinyxml2 alone, as the reader constructs it.
void BM_TinyXml2ParseTracedPhoto(benchmark::State& state)
{
    const std::string& text = TracedPhoto();
    for (auto _ : state) {
        tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
        benchmark::DoNotOptimize(document.Parse(text.data(), text.size()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TinyXml2ParseTracedPhoto)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// Ten uses per level over eight levels: the reader must stop at its cap of a million expanded
// elements, and quickly.
void BM_ImportSvgUseBomb(benchmark::State& state)
{
    std::string text = "<svg xmlns='http://www.w3.org/2000/svg'><defs><rect id='l8' width='1' height='1'/>";
    for (int level = 7; level >= 0; --level) {
        text += "<g id='l" + std::to_string(level) + "'>";
        for (int i = 0; i < 10; ++i)
            text += "<use href='#l" + std::to_string(level + 1) + "'/>";
        text += "</g>";
    }
    text += "</defs><use href='#l0'/></svg>";
    std::size_t warnings = 0;
    for (auto _ : state) {
        importlib::ImportResult result = importlib::SvgImport::parseString(text);
        warnings = result.warnings.size();
        // The reading is timed; freeing its million elements is not.
        state.PauseTiming();
        result = importlib::ImportResult();
        state.ResumeTiming();
    }
    state.counters["warnings"] = static_cast<double>(warnings);
}
BENCHMARK(BM_ImportSvgUseBomb)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
