// The model block saved and loaded with one mesh component of 2, 20 and 200 MB of raw relief:
// MB/s of relief. BM_SaveModelBlock leaves the raw cells in the system temp folder, where
// bench/model_block_reference.py times Python's zlib.compress(level=9) and zlib.decompress.
#include "relief/ArtDocOwner.h"
#include "relief/ModelArchive.h"
#include "relief/qvArtDoc.h"
#include "relief/shapes/StlShape.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cmath>
#include <memory>

namespace {

// Times saveModelBlock and loadModelBlock on a document holding one rendered mesh component.
// MakeModel builds the document on a grid as large as the mesh and returns null when a step fails,
// which both benchmarks turn into a skipped run. The documents report to an owner that ignores
// every call, so no undo or save handling enters the timing.
class QuietOwner : public ArtDocOwner
{
public:
    void pushUndo(UndoActionPtr) override {}
    void markNeedsSave() override {}
    void onCompositeModelChanged() override {}
};

constexpr std::int32_t kColumns = 2048;

struct Model
{
    // Declared before doc, which is given its address: members are destroyed in reverse order, so
    // the owner outlives the document.
    QuietOwner owner;
    std::unique_ptr<qvArtDoc> doc;
    std::shared_ptr<art::relief> mesh;
};

// A wavy mesh of `megabytes` of cells on a grid of its size.
std::unique_ptr<Model> MakeModel(int megabytes)
{
    // Shapes draw their thumbnails with Qt's painter.
    static int argc = 1;
    // Static because QGuiApplication keeps references to argc and argv for its whole life; the
    // platform variable must be set before it is constructed.
    static char name[] = "bench_model_block";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
    auto m = std::make_unique<Model>();
    // Four bytes per float cell, rounded down to whole rows: 2 MB gives 2000000 / 4 / 2048 = 244
    // rows.
    const auto rows = std::int32_t(std::int64_t(megabytes) * 1000000 / 4 / kColumns);
    m->doc.reset(qvArtDoc::create(nullptr, &m->owner));
    if (!m->doc->reliefDoc()->setGrid(art::GridFrame{1.0, 1.0, 0.0, 0.0, kColumns, rows}))
        return nullptr;
    m->mesh = std::make_shared<art::relief>();
    if (!m->mesh->allocate(kColumns, rows))
        return nullptr;
    // Heights stay between 1 and 5, as the wave adds at most 2 either way to 3.
    for (std::int64_t y = 0; y < rows; ++y)
        for (std::int64_t x = 0; x < kColumns; ++x)
            m->mesh->Setf(x, y, float(3.0 + 2.0 * std::sin(x * 0.013) * std::cos(y * 0.021)));
    auto shape = std::make_shared<StlShape>();
    shape->setMesh(m->mesh, 1.0);
    StlShape::Placement centred;
    centred.x = kColumns / 2.0;
    centred.y = rows / 2.0;
    shape->setPlacement(centred);
    if (!shape->renderRelief(*m->doc, nullptr))
        return nullptr;
    m->doc->addComponent(shape, false);
    return m;
}

void BM_SaveModelBlock(benchmark::State& state)
{
    const auto model = MakeModel(int(state.range(0)));
    if (!model) {
        state.SkipWithError("cannot build the model");
        return;
    }
    std::string block;
    for (auto _ : state) {
        block.clear();
        if (!saveModelBlock(*model->doc, block))
            state.SkipWithError("save failed");
        benchmark::DoNotOptimize(block.data());
    }
    // Counts the relief's nominal megabytes, not the block's size: two passes at 20 MB count as 40
    // MB.
    state.counters["relief MB/s"] =
        benchmark::Counter(double(state.range(0)) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["block MB"] = double(block.size()) / 1e6;
    // Written after the timing loop, so the file output does not count.
    QFile raw(QDir::temp().filePath(QString("quarvel_relief_%1.raw").arg(state.range(0))));
    if (raw.open(QIODevice::WriteOnly))
        raw.write(reinterpret_cast<const char*>(model->mesh->data()),
                  qint64(model->mesh->width()) * model->mesh->height() * 4);
}
BENCHMARK(BM_SaveModelBlock)->Arg(2)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_LoadModelBlock(benchmark::State& state)
{
    const auto model = MakeModel(int(state.range(0)));
    std::string block;
    // The model is tested first, so a null one is never dereferenced; the save that makes the
    // input stays untimed.
    if (!model || !saveModelBlock(*model->doc, block)) {
        state.SkipWithError("cannot build the model");
        return;
    }
    // One document takes every load, so the second pass loads into a document that has already
    // been loaded once.
    QuietOwner owner;
    std::unique_ptr<qvArtDoc> loaded(qvArtDoc::create(nullptr, &owner));
    for (auto _ : state) {
        if (!loadModelBlock(*loaded, block))
            state.SkipWithError("load failed");
    }
    state.counters["relief MB/s"] =
        benchmark::Counter(double(state.range(0)) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadModelBlock)->Arg(2)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
