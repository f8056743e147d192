// Opening a DXF drawing of 35,000 lines as the design (the loaders: read, join the open polylines,
// elements), against the import command reading and inserting the same file, and against the same
// open with the open polylines joined by the pairwise scan, every one against every other in every
// pass. The drawing: 30,000 short lines that join into 300 closed outlines of 100 sides, their
// joints moved within the joining tolerance, and 5,000 loose lines, all shuffled. Goal: the open
// within 1.5 times the import command's time. CPU time is the whole process's: the document hands
// work to other threads, and a loaded machine stretches the wall clock.
#include "support/document_app.h"

#include "commands/files/import/DxfImportSet.h"
#include "docfile/DocLoaders.h"
#include "document/CADDoc.h"
#include "import/DxfImport.h"
#include "import/dxfreader/DxfReader.h"
#include "shell/QuarvelApp.h"

#include "cad2d/GeometryUtils.h"

#include "pairwisecheckvectors.h"

#include <benchmark/benchmark.h>

#include <QDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

const char* kDataFolder = "quarvel_bench_dxf_open";

const QString& drawing()
{
    static const QString path = [] {
        const QString dir = QDir::temp().filePath(kDataFolder);
        QDir().mkpath(dir);
        const QString file = dir + "/outlines.dxf";
        std::mt19937 rng(17);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::vector<std::string> lines;
        char buffer[256];
        const auto add = [&](double x1, double y1, double x2, double y2) {
            std::snprintf(buffer, sizeof buffer, "0\nLINE\n8\nCut\n10\n%.6f\n20\n%.6f\n11\n%.6f\n21\n%.6f\n",
                          x1, y1, x2, y2);
            lines.emplace_back(buffer);
        };
        for (int k = 0; k < 300; ++k) {
            const double cx = 60.0 * (k % 20), cy = 60.0 * (k / 20), r = 10.0 + 15.0 * unit(rng);
            std::vector<std::pair<double, double>> ring;
            for (int i = 0; i < 100; ++i) {
                const double a = 2.0 * M_PI * i / 100.0;
                ring.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
            }
            for (int i = 0; i < 100; ++i) {
                const auto& p = ring[std::size_t(i)];
                const auto& q = ring[std::size_t((i + 1) % 100)];
                add(p.first + (unit(rng) - 0.5) * 0.0005, p.second, q.first, q.second);
            }
        }
        for (int i = 0; i < 5000; ++i) {
            const double x = 1300.0 + 400.0 * unit(rng), y = 1000.0 * unit(rng);
            add(x, y, x + 2.0 * unit(rng), y + 2.0 * unit(rng));
        }
        std::shuffle(lines.begin(), lines.end(), rng);
        std::FILE* f = std::fopen(file.toUtf8().constData(), "wb");
        std::fputs("0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n4\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n", f);
        for (const std::string& line : lines)
            std::fputs(line.c_str(), f);
        std::fputs("0\nENDSEC\n0\nEOF\n", f);
        std::fclose(f);
        return file;
    }();
    return path;
}

// LOAD timed into a fresh document each time, which is made and dropped off the clock.
template <class Load> void onFreshDocuments(benchmark::State& state, Load load)
{
    EnsureDocumentApp(kDataFolder);
    const QString& file = drawing();
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<CADDoc>(QuarvelApp::instance());
        doc->ensureDefaultLayer();
        state.ResumeTiming();
        load(doc.get(), file);
        state.counters["elements"] = doc->elements().size();
        state.counters["open"] = doc->openVectorCount();
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
}

void BM_OpenDxf(benchmark::State& state)
{
    onFreshDocuments(state, [](CADDoc* doc, const QString& file) {
        QStringList errors;
        DocLoaders::readDxf(doc, file, errors, false);
    });
}
BENCHMARK(BM_OpenDxf)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();

// The open as it was: the same reading, with each layer's open polylines joined pairwise (the
// drawing is in millimetres, so no scale).
void BM_OpenDxfPairwise(benchmark::State& state)
{
    onFreshDocuments(state, [](CADDoc* doc, const QString& file) {
        DxfReader reader;
        reader.setTolerance(DocLoaders::kDxfReadTolerance);
        reader.read(file.toStdWString());
        QVector<QPolygonF> closed, open;
        for (DxfReader::Layer& layer : reader.layers) {
            QVector<QPolygonF> layerClosed, layerOpen;
            for (CPolyline& polyline : layer.polylines) {
                if (polyline.Size() < 2)
                    continue;
                polyline.Simplify(DocLoaders::kDxfSimplifyTolerance);
                const bool isClosed = polyline.Front().Distance(polyline.Back()) <= 1e-5;
                (isClosed ? layerClosed : layerOpen).append(polygonFromPolyline(polyline));
            }
            pairwisecheckvectors::checkVectors(layerOpen, layerClosed, DocLoaders::kDxfJoinTolerance);
            pairwisecheckvectors::checkVectors(layerOpen, layerClosed, DocLoaders::kDxfSecondJoinTolerance);
            closed += layerClosed;
            open += layerOpen;
        }
        DocLoaders::loadIntoDocument(doc, closed, open);
    });
}
BENCHMARK(BM_OpenDxfPairwise)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime();

void BM_ImportDxfCommand(benchmark::State& state)
{
    onFreshDocuments(state, [](CADDoc* doc, const QString& file) {
        DxfImportSet set = DxfImportSet::convert(importlib::DxfImport::readFile(file.toStdString()));
        set.apply(doc, DxfImportOptions{});
    });
}
BENCHMARK(BM_ImportDxfCommand)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();

} // namespace
