// The shape command's Apply on a traced outline of 10 000 vertices over a 150 x 150 mm model:
// the render on a thread of its own followed by the component update on the calling thread
// (composite and render mesh rebuilt), against VectorShape::renderRelief alone in the same run;
// BM_UpdateAlone times the second half by itself.
// Each iteration changes the angle, so that every render really runs.
#include "base/threads/progress.h"
#include "commands/model/CmdShapeModel.h"
#include "relief/qvArtDoc.h"
#include "relief/shapes/VectorShape.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr int kVertices = 10000;
constexpr double kSide = 150.0;

// A closed, ragged outline such as tracing a photograph gives: a wobbling circle with noise.
CPolyline2d TracedOutline()
{
    std::mt19937 random(20261215);
    std::uniform_real_distribution<double> noise(-0.2, 0.2);
    CPolyline2d outline;
    const double c = kSide / 2;
    for (int i = 0; i < kVertices; ++i) {
        const double a = 2.0 * M_PI * i / kVertices;
        const double r = 50.0 + 4.0 * std::sin(7.0 * a) + 1.5 * std::cos(23.0 * a) + noise(random);
        outline.AddPoint(c + r * std::cos(a), c + r * std::sin(a));
    }
    outline.AddPoint(outline.GetPoints().front());
    return outline;
}

struct Scene
{
    std::shared_ptr<qvArtDoc> model;
    std::shared_ptr<VectorShape> shape;
};

// The component list draws its icons, which needs a GUI application; no window is shown.
void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "bench_shape_apply";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static QGuiApplication app(argc, argv);
    }
}

Scene MakeScene()
{
    EnsureApplication();
    Scene s;
    s.model.reset(qvArtDoc::create(nullptr, nullptr));
    s.model->initializeDocument(kSide, kSide, 0);
    s.shape = std::make_shared<VectorShape>();
    s.shape->setGeometry({TracedOutline()});
    s.model->addComponent(s.shape, true);
    return s;
}

CmdShapeModel::Values ValuesFor(benchmark::IterationCount i)
{
    CmdShapeModel::Values v;
    v.angle = i % 2 ? 44.0 : 45.0;
    v.name = QStringLiteral("Shape");
    return v;
}

void BM_ShapeApply(benchmark::State& state)
{
    Scene s = MakeScene();
    benchmark::IterationCount i = 0;
    for (auto _ : state) {
        const CmdShapeModel::Values v = ValuesFor(i++);
        std::thread worker([&] { CmdShapeModel::renderShape(*s.shape, *s.model, v); });
        worker.join();
        CmdShapeModel::updateComponent(s.shape, *s.model, v);
    }
}
BENCHMARK(BM_ShapeApply)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderReliefAlone(benchmark::State& state)
{
    Scene s = MakeScene();
    benchmark::IterationCount i = 0;
    for (auto _ : state) {
        const CmdShapeModel::Values v = ValuesFor(i++);
        VectorShape::Settings settings;
        settings.angle = v.angle;
        s.shape->setSettings(settings);
        benchmark::DoNotOptimize(s.shape->renderRelief(*s.model, std::make_shared<vx::progress>()));
    }
}
BENCHMARK(BM_RenderReliefAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

// The GUI thread's half alone: the component put back into the model, composite and mesh rebuilt.
void BM_UpdateAlone(benchmark::State& state)
{
    Scene s = MakeScene();
    const CmdShapeModel::Values v = ValuesFor(0);
    CmdShapeModel::renderShape(*s.shape, *s.model, v);
    for (auto _ : state)
        CmdShapeModel::updateComponent(s.shape, *s.model, v);
}
BENCHMARK(BM_UpdateAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
