// One wheel step of zoom on a design of 50,000 element items: the view's scale, the pixel-size
// push (deferred for the other items) and the repaint of the viewport, against rendering the same
// scene into an image of the view's size.
#include "canvas/CADView.h"
#include "canvas/DocScene.h"
#include "document/CADDoc.h"
#include "document/ElementHelpers.h"
#include "shell/QuarvelApp.h"
#include "support/document_app.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <memory>

namespace {

constexpr int kElements = 50000;
constexpr int kWidth = 1200;
constexpr int kHeight = 800;

struct Design
{
    std::unique_ptr<CADDoc> doc;
    std::unique_ptr<CADView> view;
};

Design& SharedDesign()
{
    static Design design = [] {
        EnsureDocumentApp("quarvel_bench_view_zoom");
        Design d;
        d.doc = std::make_unique<CADDoc>(QuarvelApp::instance());
        d.doc->setDocumentSize(0, 1000, 1000);
        CADDoc::ElementList list;
        list.reserve(kElements);
        for (int i = 0; i < kElements; ++i) {
            const double x = (i % 250) * 4.0, y = (i / 250) * 5.0;
            list.append(createPolygonElement(
                QPolygonF(QVector<QPointF>{{x, y}, {x + 3, y}, {x + 3, y + 3}, {x, y + 3}, {x, y}})));
        }
        d.doc->addElements(list);
        d.view = std::make_unique<CADView>(d.doc->scene());
        d.view->setFrameShape(QFrame::NoFrame);
        d.view->resize(kWidth, kHeight);
        d.view->show();
        d.view->resetView();
        return d;
    }();
    return design;
}

void BM_WheelStep(benchmark::State& state)
{
    Design& d = SharedDesign();
    CADView& view = *d.view;
    int step = 0;
    for (auto _ : state) {
        // In and out in turn, so the zoom stays put over the run.
        const double factor = (step++ % 2 == 0) ? 1.25 : 0.8;
        view.scale(factor, factor);
        view.updatePixelSize(true);
        view.viewport()->repaint();
    }
}
BENCHMARK(BM_WheelStep)->Unit(benchmark::kMillisecond);

// The push of the pixel size alone, to tell it from the paint.
void BM_PixelSizePushOnly(benchmark::State& state)
{
    Design& d = SharedDesign();
    int step = 0;
    for (auto _ : state)
        d.doc->scene()->updateSelectionRadius((step++ % 2 == 0) ? 0.8 : 1.0, true);
}
BENCHMARK(BM_PixelSizePushOnly)->Unit(benchmark::kMillisecond);

// The same step with the viewport painted into a pixmap, so the paint surely happens.
void BM_WheelStepGrab(benchmark::State& state)
{
    Design& d = SharedDesign();
    CADView& view = *d.view;
    int step = 0;
    for (auto _ : state) {
        const double factor = (step++ % 2 == 0) ? 1.25 : 0.8;
        view.scale(factor, factor);
        view.updatePixelSize(true);
        benchmark::DoNotOptimize(view.viewport()->grab());
    }
}
BENCHMARK(BM_WheelStepGrab)->Unit(benchmark::kMillisecond);

void BM_RenderSceneBaseline(benchmark::State& state)
{
    Design& d = SharedDesign();
    CADView& view = *d.view;
    const QRectF visible =
        QRectF(view.mapToScene(QPoint(0, 0)), view.mapToScene(QPoint(kWidth, kHeight))).normalized();
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHints(view.renderHints());
        d.doc->scene()->render(&painter, QRectF(0, 0, kWidth, kHeight), visible, Qt::KeepAspectRatio);
        painter.end();
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_RenderSceneBaseline)->Unit(benchmark::kMillisecond);

} // namespace
