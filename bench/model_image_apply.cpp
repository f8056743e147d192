// One Apply of the image import pane (settings, render, component values, the model's row
// replaced and the composite rebuilt) for pictures of 500, 2000 and 4000 pixels square, against
// HeightmapShape::renderRelief alone on the same picture and model: the Apply's own cost is what
// it adds to the render. The model is the default one million cells of a 406.4 mm job.
#include "commands/model/CmdModelImportImage.h"
#include "relief/ArtDocOwner.h"
#include "relief/qvArtDoc.h"
#include "relief/shapes/HeightmapShape.h"

#include "base/threads/progress.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>

#include <cmath>
#include <memory>

namespace {

class QuietOwner : public ArtDocOwner
{
public:
    void pushUndo(UndoActionPtr) override {}
    void markNeedsSave() override {}
    void onCompositeModelChanged() override {}
};

constexpr double kJob = 406.4;

struct Scene
{
    QuietOwner owner;
    std::unique_ptr<qvArtDoc> model;
    std::shared_ptr<HeightmapShape> shape;
    CmdModelImportImage::Parameters parameters;
};

// Soft hills, so that every pixel has its own height.
QImage Hills(int n)
{
    QImage image(n, n, QImage::Format_RGB32);
    for (int y = 0; y < n; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < n; ++x) {
            const double v = 0.5 + 0.25 * std::sin(x * 12.0 / n) + 0.25 * std::cos(y * 9.0 / n);
            const int g = int(v * 255.0);
            line[x] = qRgb(g, g, g);
        }
    }
    return image;
}

std::unique_ptr<Scene> MakeScene(int pixels)
{
    // The model's list draws icons with Qt's painter.
    static int argc = 1;
    static char name[] = "bench_model_image_apply";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);

    auto s = std::make_unique<Scene>();
    s->model.reset(qvArtDoc::create(nullptr, &s->owner));
    s->model->initializeDocument(kJob, kJob, 0);
    s->shape = std::make_shared<HeightmapShape>();
    s->shape->setImage(Hills(pixels));
    // A boundary over 80 % of the job, as a user's outline would be.
    CPolyline2d square;
    const double a = 0.1 * kJob, b = 0.9 * kJob;
    square.Add(a, a).Add(b, a).Add(b, b).Add(a, b).Add(a, a);
    s->shape->setBoundary({square});
    HeightmapShape::Settings settings = s->shape->settings();
    settings.xyScale = CmdModelImportImage::fittedXyScale(
        QRectF(a, a, b - a, b - a), s->model->reliefDoc()->frame().cellSize, QSize(pixels, pixels));
    s->shape->setSettings(settings);
    s->model->addComponent(s->shape, true);
    s->parameters.settings = settings;
    s->parameters.name = "Heightmap";
    return s;
}

// Two heights taken in turn: the render never finds its last result current.
double NextHeight(int& turn)
{
    return (turn++ % 2) ? 3.0 : 3.5;
}

void BM_ApplyHeightmap(benchmark::State& state)
{
    const auto s = MakeScene(int(state.range(0)));
    int turn = 0;
    for (auto _ : state) {
        s->parameters.settings.height = NextHeight(turn);
        CmdModelImportImage::applyParameters(*s->model, s->shape, s->parameters);
    }
    state.counters["pixels"] = double(state.range(0) * state.range(0));
}

void BM_RenderHeightmapAlone(benchmark::State& state)
{
    const auto s = MakeScene(int(state.range(0)));
    int turn = 0;
    HeightmapShape::Settings settings = s->parameters.settings;
    for (auto _ : state) {
        settings.height = NextHeight(turn);
        s->shape->setSettings(settings);
        benchmark::DoNotOptimize(s->shape->renderRelief(*s->model, std::make_shared<vx::progress>()));
    }
    state.counters["pixels"] = double(state.range(0) * state.range(0));
}

} // namespace

BENCHMARK(BM_ApplyHeightmap)->Arg(500)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderHeightmapAlone)->Arg(500)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);
