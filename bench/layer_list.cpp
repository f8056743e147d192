// The layers panel rebuilding every row of a 200-layer design (a row widget with its swatch, marks,
// name, gear and a dozen connections per layer, the old rows deleted as well), against a plain
// QListWidget refilled with 200 text items. Goal: a rebuild under 50 ms.
#include "document/CADDoc.h"
#include "layerui/LayerList.h"
#include "shell/AppFonts.h"
#include "shell/QuarvelApp.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QListWidget>

#include <memory>
#include <vector>

namespace {

constexpr int kLayers = 200;

QApplication* App()
{
    static int argc = 1;
    static char name[] = "bench_layer_list";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QUARVEL_DATA_DIR", QDir::temp().filePath("quarvel_bench_layer_list").toUtf8());
        auto* made = new QApplication(argc, argv);
        loadBuiltinFonts();
        return made;
    }();
    return app;
}

std::vector<Layer> Layers()
{
    std::vector<Layer> layers(kLayers);
    const std::vector<NamedColor> colors = defaultLayerColors();
    for (int i = 0; i < kLayers; ++i) {
        Layer& l = layers[static_cast<std::size_t>(i)];
        l.name = QStringLiteral("Layer %1").arg(i);
        const int rgb = colors[static_cast<std::size_t>(i) % colors.size()].value;
        l.red = (rgb >> 16) & 0xFF;
        l.green = (rgb >> 8) & 0xFF;
        l.blue = rgb & 0xFF;
        l.visible = i % 7 != 3;
        l.locked = i % 11 == 5;
    }
    return layers;
}

// What the event loop does after a rebuild in the program: the rows' posted layout and polish
// events are handled, and the rows of the last pass, which go with deleteLater, are deleted. Both
// are part of the cost; left to pile up, the posted events would make every deletion scan them.
void SettleEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_LayerListRebuild(benchmark::State& state)
{
    App();
    CADDoc doc(QuarvelApp::instance());
    doc.setLayers(Layers());
    LayerList list;
    list.resize(300, 600);
    list.setDocument(&doc);
    for (auto _ : state) {
        list.rebuild();
        SettleEvents();
        benchmark::DoNotOptimize(list.count());
    }
    state.counters["rows"] = list.count();
}

void BM_PlainListWidgetFill(benchmark::State& state)
{
    App();
    const std::vector<Layer> layers = Layers();
    QListWidget list;
    list.resize(300, 600);
    for (auto _ : state) {
        list.clear();
        for (const Layer& l : layers)
            list.addItem(l.name);
        SettleEvents();
        benchmark::DoNotOptimize(list.count());
    }
    state.counters["rows"] = list.count();
}

} // namespace

BENCHMARK(BM_LayerListRebuild)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlainListWidgetFill)->Unit(benchmark::kMillisecond)->MinTime(2.0);
