// One wheel notch of the design view with a finishing toolpath shown: 400 raster passes of 3000
// points over a 300 x 200 mm sign, the size of a 3D finish at a 0.5 mm step-over. The notch (the
// view's wheel handling and the repaint of its viewport) is measured against drawing the same
// polylines with QPainter::drawPolyline into an image of the view's size, and against an item that
// draws every point of every pass as the toolpath item used to.
#include "canvas/CADView.h"
#include "canvas/DocScene.h"
#include "canvas/items/ToolpathSceneItem.h"
#include "document/CADDoc.h"
#include "shell/QuarvelApp.h"
#include "support/document_app.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>
#include <memory>

namespace {

constexpr int kWidth = 1200;
constexpr int kHeight = 800;
constexpr int kPasses = 400;
constexpr int kPointsPerPass = 3000;

QVector<QPolygonF> FinishingPasses()
{
    QVector<QPolygonF> passes;
    passes.reserve(kPasses);
    for (int row = 0; row < kPasses; ++row) {
        QPolygonF pass;
        pass.reserve(kPointsPerPass);
        for (int i = 0; i < kPointsPerPass; ++i) {
            // Back and forth, with the small sideways wander of a path over a carved surface.
            const double x = (row % 2 == 0 ? i : kPointsPerPass - 1 - i) * 0.1;
            pass.append(QPointF(x, row * 0.5 + 0.02 * std::sin(x)));
        }
        passes.append(pass);
    }
    return passes;
}

// The toolpath item as it was: its bounds from every point at each call, and every point drawn.
class EveryPointItem : public QGraphicsItem
{
public:
    explicit EveryPointItem(QVector<QPolygonF> contours) : m_contours(std::move(contours)) {}
    QRectF boundingRect() const override
    {
        QRectF bounds;
        for (const QPolygonF& c : m_contours)
            bounds |= c.boundingRect();
        return bounds;
    }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        QPen pen(Qt::blue, 1);
        pen.setCosmetic(true);
        painter->setPen(pen);
        for (const QPolygonF& c : m_contours)
            painter->drawPolyline(c);
    }

private:
    QVector<QPolygonF> m_contours;
};

struct View
{
    std::unique_ptr<CADDoc> doc;
    std::unique_ptr<CADView> view;
};

// A view of the design with the passes drawn by the toolpath item (or, for the old way, by the
// item that draws every point), fitted as a file opens.
View MakeView(bool everyPoint)
{
    EnsureDocumentApp("quarvel_bench_view_toolpath_zoom");
    View v;
    v.doc = std::make_unique<CADDoc>(QuarvelApp::instance());
    v.doc->setDocumentSize(0, 300, 200);
    DocScene* scene = v.doc->scene();
    if (everyPoint) {
        scene->addItem(new EveryPointItem(FinishingPasses()));
    } else {
        auto* item = new ToolpathSceneItem(QStringLiteral("finish"));
        item->onRenderContoursChanged(FinishingPasses());
        scene->addItem(item);
    }
    v.view = std::make_unique<CADView>(scene);
    v.view->setFrameShape(QFrame::NoFrame);
    v.view->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    v.view->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    v.view->resize(kWidth, kHeight);
    v.view->show();
    QCoreApplication::processEvents();
    v.view->resetView();
    return v;
}

// One notch in, one out, in turn, about a point over the passes; each repainted at once.
void Notches(benchmark::State& state, View& v)
{
    const QPointF at(kWidth * 0.4, kHeight * 0.55);
    int step = 0;
    for (auto _ : state) {
        const int delta = (step++ % 2 == 0) ? 120 : -120;
        QWheelEvent wheel(at, v.view->viewport()->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(v.view->viewport(), &wheel);
        v.view->viewport()->repaint();
    }
}

void BM_WheelNotchFitted(benchmark::State& state)
{
    static View v = MakeView(false);
    Notches(state, v);
}
BENCHMARK(BM_WheelNotchFitted)->Unit(benchmark::kMillisecond);

// Zoomed in tenfold on the middle of the sign: most passes lie outside the view.
void BM_WheelNotchZoomedIn(benchmark::State& state)
{
    static View v = [] {
        View made = MakeView(false);
        made.view->scale(10, 10);
        made.view->centerOn(150, 100);
        made.view->updatePixelSize(false);
        return made;
    }();
    Notches(state, v);
}
BENCHMARK(BM_WheelNotchZoomedIn)->Unit(benchmark::kMillisecond);

void BM_WheelNotchEveryPointItem(benchmark::State& state)
{
    static View v = MakeView(true);
    Notches(state, v);
}
BENCHMARK(BM_WheelNotchEveryPointItem)->Unit(benchmark::kMillisecond);

// The goal's measure: the same polylines drawn into an image of the view's size, at the fitted
// view's transform, with the view's pen and hints.
void BM_DrawPolylinesBaseline(benchmark::State& state)
{
    static View v = MakeView(false);
    const QVector<QPolygonF> passes = FinishingPasses();
    const QTransform transform = v.view->viewportTransform();
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHints(v.view->renderHints());
        painter.setTransform(transform);
        QPen pen(Qt::blue, 1);
        pen.setCosmetic(true);
        painter.setPen(pen);
        for (const QPolygonF& pass : passes)
            painter.drawPolyline(pass);
        painter.end();
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_DrawPolylinesBaseline)->Unit(benchmark::kMillisecond);

} // namespace
