// Reading DXF drawings, each reader against libdxflib parsing the same file into an empty receiver:
// - the loaders' reader (flattening included) on 20 MB of about 100k entities as a CAD program
//   writes them (lines, arcs of 200 degrees, circles, bulged polylines; radii 0.5 to 50 mm), first
//   with each polyline simplified as it is read, as the loaders read it, then keeping every point;
// - the import library's reader on one million LINE, ARC and LWPOLYLINE entities (about 50 MB).
// Peak memory of the process is reported beside the times; the process's peak only grows, so the
// reading that keeps every point runs after the one that does not.

#include "docfile/DocLoaders.h"
#include "import/DxfImport.h"
#include "import/dxfreader/DxfReader.h"

#include "base/str.h"

#include <benchmark/benchmark.h>
#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>
#include <spdlog/spdlog.h>

#include <sys/resource.h>

#include <cstdio>
#include <random>
#include <string>

namespace {

// Times DXF parsing on two generated drawings. loaderDrawingPath and millionDrawingPath each write
// their file on first use and then hand out the stored path, so benchmarks that share a drawing
// read the same bytes. The path is fetched before the timing loop starts, which keeps the writing
// out of the times. readLoaderDrawing and dxflibOn hold loops that the thin benchmark functions
// call with a drawing or a mode. The benchmarks also share one process-wide memory peak, so the
// order of registration at the end affects the peak_MB they report.
const std::string& loaderDrawingPath()
{
    static const std::string path = [] {
        const std::string name = "/tmp/quarvel_bench_dxf_reader.dxf";
        std::FILE* f = std::fopen(name.c_str(), "wb");
        // The fixed seed makes repeated runs of one build write the same drawing, so their times
        // can be compared.
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> coord(-500.0, 500.0);
        std::uniform_real_distribution<double> radius(0.5, 50.0);
        std::fputs("0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n4\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n", f);
        std::size_t bytes = 0;
        // The size ends the loop, not a count: the first record that brings the total to 20 MiB
        // (20,971,520 bytes) or more is the last. The header and footer are not counted.
        for (int i = 0; bytes < 20u * 1024 * 1024; ++i) {
            char buffer[1024];
            // snprintf returns the length the whole record needs, which equals the bytes in the
            // buffer only while a record stays below 1024. A longer record added here needs a
            // larger buffer, because fwrite trusts n.
            int n = 0;
            switch (i % 4) {
            case 0:
                n = std::snprintf(buffer, sizeof buffer,
                                  "0\nLINE\n5\n%X\n330\n1F\n100\nAcDbEntity\n8\nCut\n100\nAcDbLine\n10\n%."
                                  "6f\n20\n%.6f\n30\n0.0\n11\n%.6f\n21\n%.6f\n31\n0.0\n",
                                  i, coord(rng), coord(rng), coord(rng), coord(rng));
                break;
            case 1:
                // Arcs run counterclockwise from group 50 to group 51, so 10 to 200 degrees is a
                // sweep of 190.
                n = std::snprintf(buffer, sizeof buffer,
                                  "0\nARC\n5\n%X\n330\n1F\n100\nAcDbEntity\n8\nCut\n100\nAcDbCircle\n10\n%."
                                  "6f\n20\n%.6f\n30\n0.0\n40\n%.6f\n100\nAcDbArc\n50\n%.3f\n51\n%.3f\n",
                                  i, coord(rng), coord(rng), radius(rng), 10.0, 200.0);
                break;
            case 2:
                n = std::snprintf(
                    buffer, sizeof buffer,
                    "0\nCIRCLE\n5\n%X\n330\n1F\n100\nAcDbEntity\n8\nHoles\n100\nAcDbCircle\n10\n%.6f\n20\n%."
                    "6f\n30\n0.0\n40\n%.6f\n",
                    i, coord(rng), coord(rng), radius(rng));
                break;
            default:
                // Group 70 with value 1 closes the polyline. Group 42 follows the second vertex,
                // so the bulge bends the segment from the second to the third; a bulge is the
                // tangent of a quarter of the arc's angle, so 0.4 gives about 87 degrees.
                n = std::snprintf(buffer, sizeof buffer,
                                  "0\nLWPOLYLINE\n5\n%"
                                  "X\n330\n1F\n100\nAcDbEntity\n8\nPocket\n100\nAcDbPolyline\n90\n4\n70\n1\n1"
                                  "0\n%.6f\n20\n%.6f\n"
                                  "10\n%.6f\n20\n%.6f\n42\n0.4\n10\n%.6f\n20\n%.6f\n10\n%.6f\n20\n%.6f\n",
                                  i, coord(rng), coord(rng), coord(rng), coord(rng), coord(rng), coord(rng),
                                  coord(rng), coord(rng));
                break;
            }
            std::fwrite(buffer, 1, static_cast<std::size_t>(n), f);
            bytes += static_cast<std::size_t>(n);
        }
        std::fputs("0\nENDSEC\n0\nEOF\n", f);
        std::fclose(f);
        return name;
    }();
    return path;
}

// One million entities with only the groups a reader needs: a third each of lines, arcs and
// four-vertex polylines with one bulge.
const std::string& millionDrawingPath()
{
    static const std::string path = [] {
        const std::string name = "/tmp/quarvel_bench_dxf_million.dxf";
        std::FILE* f = std::fopen(name.c_str(), "wb");
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> coord(-500.0, 500.0);
        std::uniform_real_distribution<double> radius(0.5, 50.0);
        std::fputs("0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n4\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n", f);
        // The remainder picks the kind, so 1,000,000 entities give 333,334 lines, 333,333 arcs and
        // 333,333 polylines.
        for (int i = 0; i < 1000000; ++i) {
            switch (i % 3) {
            case 0:
                std::fprintf(f, "0\nLINE\n8\nCut\n10\n%.3f\n20\n%.3f\n11\n%.3f\n21\n%.3f\n", coord(rng),
                             coord(rng), coord(rng), coord(rng));
                break;
            case 1:
                std::fprintf(f, "0\nARC\n8\nCut\n10\n%.3f\n20\n%.3f\n40\n%.3f\n50\n10\n51\n200\n", coord(rng),
                             coord(rng), radius(rng));
                break;
            default:
                std::fprintf(
                    f,
                    "0\nLWPOLYLINE\n8\nPocket\n90\n4\n70\n1\n10\n%.3f\n20\n%.3f\n10\n%.3f\n20\n%.3f\n42\n0."
                    "4\n10\n%.3f\n20\n%.3f\n10\n%.3f\n20\n%.3f\n",
                    coord(rng), coord(rng), coord(rng), coord(rng), coord(rng), coord(rng), coord(rng),
                    coord(rng));
                break;
            }
        }
        std::fputs("0\nENDSEC\n0\nEOF\n", f);
        std::fclose(f);
        return name;
    }();
    return path;
}

// Linux gives ru_maxrss in kilobytes, hence the division by 1024 at the callers. It is the highest
// value since the process started, not the current use.
long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The path is resolved before the loop. The log level set here is global to spdlog's registered
// loggers, so it stays in force for benchmarks that run afterwards.
void readLoaderDrawing(benchmark::State& state, bool simplified)
{
    const std::wstring path = vx::ToWide(loaderDrawingPath());
    // The reader logs one line per polyline; the benchmark measures reading, not the console.
    spdlog::set_level(spdlog::level::warn);
    std::size_t points = 0;
    for (auto _ : state) {
        // A new reader for each pass starts with no layers, so points are not carried over;
        // destroying it falls inside the timed pass.
        DxfReader reader;
        reader.setTolerance(DocLoaders::kDxfReadTolerance);
        if (simplified)
            reader.setPolylineStep([](CPolyline& polyline) {
                // Polylines with fewer than two points are left as they were read.
                if (polyline.Size() >= 2)
                    polyline.Simplify(DocLoaders::kDxfSimplifyTolerance);
            });
        reader.read(path);
        // Reset in each pass so that the counter reports one reading, not the sum of them all.
        points = 0;
        for (const auto& layer : reader.layers)
            for (const auto& p : layer.polylines)
                points += p.Size();
        benchmark::DoNotOptimize(points);
    }
    state.counters["points"] = static_cast<double>(points);
    state.counters["peak_MB"] = static_cast<double>(peakKilobytes()) / 1024.0;
}

void BM_DxfReaderAsLoaded(benchmark::State& state)
{
    readLoaderDrawing(state, true);
}

void BM_DxfReader(benchmark::State& state)
{
    readLoaderDrawing(state, false);
}

// DL_CreationAdapter supplies empty bodies for dxflib's callbacks, so parsed entities are dropped
// and the time is dxflib's parsing alone.
class EmptyReceiver : public DL_CreationAdapter
{};

void dxflibOn(benchmark::State& state, const std::string& path)
{
    for (auto _ : state) {
        EmptyReceiver receiver;
        DL_Dxf dxf;
        benchmark::DoNotOptimize(dxf.in(path, &receiver));
    }
    state.counters["peak_MB"] = static_cast<double>(peakKilobytes()) / 1024.0;
}

void BM_Dxflib(benchmark::State& state)
{
    dxflibOn(state, loaderDrawingPath());
}

void BM_DxflibMillion(benchmark::State& state)
{
    dxflibOn(state, millionDrawingPath());
}

void BM_ImportLibraryMillion(benchmark::State& state)
{
    const std::string path = millionDrawingPath();
    std::size_t elements = 0;
    for (auto _ : state) {
        const importlib::ImportResult result = importlib::DxfImport::readFile(path);
        // Counts only the direct children of the root; anything nested deeper is not included.
        elements = result.root.children.size();
        benchmark::DoNotOptimize(elements);
    }
    state.counters["elements"] = static_cast<double>(elements);
    state.counters["peak_MB"] = static_cast<double>(peakKilobytes()) / 1024.0;
}

} // namespace

// Benchmarks run in the order registered here. Keep BM_DxfReaderAsLoaded ahead of BM_DxfReader, or
// its peak_MB would show the larger reading's peak. The million-entity rows come last and can
// likewise show a peak reached earlier; run one alone with a filter to see its own.
BENCHMARK(BM_Dxflib)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DxfReaderAsLoaded)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DxfReader)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DxflibMillion)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportLibraryMillion)->Unit(benchmark::kMillisecond)->Iterations(3);
