// The Design tab's refresh on a selection change: every command button asked through the window,
// the boxes, the open count and the size read-out. 1000 selected open paths against the same
// refresh with 1000 closed ones of as many nodes: the open ones make the read-out a link. Goal:
// open within 3 times closed.
#include "canvas/CommandWindow.h"
#include "commands/base/CadCommandEx.h"
#include "document/CADDoc.h"
#include "document/ElementHelpers.h"
#include "panes/DesignPane.h"
#include "shell/QuarvelApp.h"

#include "support/document_app.h"

#include <benchmark/benchmark.h>

#include <QPolygonF>

#include <cmath>
#include <memory>
#include <string>

namespace {

constexpr int kPaths = 1000;
constexpr int kNodes = 12;

// Answers commandAvailable from the registry, as the main window does.
class BenchWindow : public CommandWindow
{
public:
    QWidget* widget() override { return nullptr; }
    CADView* view() const override { return nullptr; }
    CommandInput* currentCommand() const override { return nullptr; }
    CADDoc* document() const override { return doc; }
    bool commandAvailable(const QString& name, const QStringList& parameters) override
    {
        std::string canonical;
        CadCommandEx* command = CadCommandEx::findCommand(name.toStdString(), &canonical);
        return command &&
               command->canRun(this, doc, CadCommandContext{QString::fromStdString(canonical), parameters});
    }
    void enqueueCommand(const QString&, const QStringList&) override {}
    void tryRunCommand(const QString&, const QStringList&) override {}
    void cursorMoved(double, double) override {}
    void cursorExit() override {}
    void commitCanvasEdit(const QVector<std::shared_ptr<DocElementEx>>&,
                          const std::vector<ElementGeometryPtr>&) override
    {}
    void nudgeSelection(double, double) override {}
    void undo() override {}
    void messageBoxError(const QString&, const QString&, QWidget*) override {}
    void messageBox(const QString&, const QString&) override {}
    bool messageBoxQuestion(const QString&, const QString&) override { return false; }

    CADDoc* doc = nullptr;
};

// A zig-zag of kNodes points; closed repeats its first point at the end.
QPolygonF ZigZag(int i, bool closed)
{
    const double x0 = (i % 40) * 12.0;
    const double y0 = (i / 40) * 12.0;
    QPolygonF polygon;
    for (int k = 0; k < kNodes; ++k)
        polygon << QPointF(x0 + k * 0.8, y0 + (k % 2 ? 4.0 : 0.0) + std::sin(k) * 0.5);
    if (closed)
        polygon << polygon.front();
    return polygon;
}

void Refresh(benchmark::State& state, bool closed)
{
    EnsureDocumentApp("quarvel_bench_design_refresh");
    auto doc = std::make_unique<CADDoc>(QuarvelApp::instance());
    doc->toolpathManager().setSuspended();
    CADDoc::ElementList elements;
    for (int i = 0; i < kPaths; ++i)
        elements.append(createPolygonElement(ZigZag(i, closed)));
    doc->addElements(elements);
    doc->onChangeTimer();
    BenchWindow window;
    window.doc = doc.get();
    DesignPane pane(nullptr, &window);
    doc->setSelectedElements(elements);
    if (pane.openCount() != (closed ? 0 : kPaths))
        state.SkipWithError("the selection is not what the case measures");
    for (auto _ : state) {
        pane.onSelectionChanged();
        benchmark::DoNotOptimize(pane.openCount());
    }
    state.SetItemsProcessed(state.iterations() * kPaths);
}

void BM_DesignRefreshOpenPaths(benchmark::State& state)
{
    Refresh(state, false);
}

void BM_DesignRefreshClosedPaths(benchmark::State& state)
{
    Refresh(state, true);
}

} // namespace

BENCHMARK(BM_DesignRefreshOpenPaths)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DesignRefreshClosedPaths)->Unit(benchmark::kMicrosecond);
