// The transform frame of a relief component on the main window's view: a scale drag becomes one
// "Replace Model Component Transform" entry that the window's undo takes back exactly.
#include "../app/windowfixture.h"

#include "canvas/CADView.h"
#include "canvas/DocScene.h"
#include "canvas/DragNode.h"
#include "canvas/DragRect.h"
#include "canvas/TransformRect2.h"
#include "document/CADDoc.h"
#include "relief/qvArtDoc.h"

#include <doctest/doctest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

namespace {

// Puts a transform frame around a component of known size and makes it the view's event handler,
// so that mouse events sent to the viewport reach the frame.
struct FrameWindow : windowtests::WindowFixture
{
    FrameWindow()
    {
        window.resize(900, 700);
        window.show();
        QCoreApplication::processEvents();
        view = window.view();
        doc = window.document();
        // 100 × 60 cells of 0.5 mm: a 50 × 30 mm component at the origin.
        auto grid = std::make_shared<art::relief>();
        REQUIRE(grid->allocate(100, 60));
        grid->fill(1.0f);
        component = std::make_shared<art::Component>("Part");
        // The cell size of 0.5 ends up as the scale in the component's transform, which is why the
        // drag test expects 0.5 × 1.5 there.
        component->setRelief(grid, 0.5);
        doc->artDoc()->addComponent(component, false);
        view->setTransform(QTransform::fromScale(2, -2));
        view->centerOn(25, 15);
        view->updatePixelSize(false);
        // With snapping on, the dragged corner could leave the pixel positions from which the
        // tests work out their numbers.
        view->setSnapOptions(SnapOptions{false, false, false});
        frame = new TransformRectModel(doc->artDoc().get(), component);
        doc->scene()->addItem(frame);
        view->setEventHandler(frame);
    }
    // This body runs before the base class destroys the window, so the frame is removed from a
    // scene that still exists.
    ~FrameWindow() { delete frame; }
    QPoint px(QPointF scene) const { return view->mapFromScene(scene); }
    // A move has no button as its cause but reports the left one as held, which is what makes it
    // part of a drag.
    void move(QPoint pixel)
    {
        QMouseEvent e(QEvent::MouseMove, pixel, view->viewport()->mapToGlobal(pixel), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &e);
    }
    int entries() const { return doc->undoStack().undoList().size(); }

    CADView* view = nullptr;
    CADDoc* doc = nullptr;
    std::shared_ptr<art::Component> component;
    TransformRectModel* frame = nullptr;
};

} // namespace

TEST_CASE("main window: a corner drag of the model frame in Scale mode is one undoable entry")
{
    FrameWindow f;
    f.frame->setMode(TransformRect2::Scale);
    const mat3 before = f.component->transform();
    // 100 cells × 0.5 mm and 60 cells × 0.5 mm put this corner at (50, 30); the drag below starts
    // from it.
    REQUIRE(f.frame->handle(2)->scenePos() == QPointF(50, 30));
    const int start = f.entries();

    const QPoint corner = f.px(QPointF(50, 30));
    QTest::mousePress(f.view->viewport(), Qt::LeftButton, Qt::NoModifier, corner);
    // Each step keeps the 50:30 ratio of the box, so the corner stays on its diagonal. The end, 50
    // pixels right and 30 up, is 25 mm and 15 mm at two pixels per millimetre: the box grows from
    // 50 × 30 to 75 × 45, a factor of 1.5.
    for (int step = 1; step <= 5; ++step)
        f.move(corner + QPoint(10 * step, -6 * step));
    QTest::mouseRelease(f.view->viewport(), Qt::LeftButton, Qt::NoModifier, corner + QPoint(50, -30));

    // Five moves must still give one entry. REQUIRE stops here otherwise, before last() is called
    // on a list that may be empty.
    REQUIRE(f.entries() == start + 1);
    CHECK(f.doc->undoStack().undoList().last()->name == "Replace Model Component Transform");
    const mat3 scaled = f.component->transform();
    CHECK(scaled.m[0] == doctest::Approx(0.5 * 1.5));
    CHECK(scaled.m[4] == doctest::Approx(0.5 * 1.5));

    f.window.undo();
    CHECK(f.entries() == start);
    // Compared exactly, without Approx: undo has to put back the old matrix itself, not one scaled
    // back by division.
    for (int i = 0; i < 9; ++i) {
        CAPTURE(i);
        CHECK(f.component->transform().m[i] == before.m[i]);
    }
}

TEST_CASE("main window: a click on a handle pushes nothing, a click away says so")
{
    FrameWindow f;
    f.frame->setMode(TransformRect2::Scale);
    const int start = f.entries();
    QSignalSpy ends(f.frame, &TransformRect2::endTransform);
    QSignalSpy away(f.frame, &TransformRectModel::clickedAway);
    // Press and release fall on the same pixel: the transform ends once, but nothing has changed
    // that an undo entry could hold.
    QTest::mouseClick(f.view->viewport(), Qt::LeftButton, Qt::NoModifier, f.px(QPointF(50, 30)));
    CHECK(ends.count() == 1);
    CHECK(f.entries() == start);
    CHECK(away.isEmpty());

    QTest::mouseClick(f.view->viewport(), Qt::LeftButton, Qt::NoModifier, f.px(QPointF(80, 60)));
    CHECK(away.count() == 1);
    CHECK(f.entries() == start);
}

TEST_CASE("main window: both handle sets over the relief picture")
{
    FrameWindow f;
    f.frame->setMode(TransformRect2::Rotate);
    f.doc->artDoc()->rebuildCompositeModel();
    DragRect rect(nullptr, f.view);
    rect.setTransform(QTransform::fromTranslate(60, 5), QRectF(0, 0, 20, 15));
    QCoreApplication::processEvents();
    // Rendered through the scene: the viewport may be an OpenGL surface that grab leaves blank.
    QImage image(f.view->viewport()->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // image is saved and read.
        QPainter painter(&image);
        f.view->render(&painter, QRectF(), f.view->viewport()->rect());
    }
    // QUARVEL_CANVAS_SHOTS=<folder> keeps the picture for a human look.
    const QByteArray folder = qgetenv("QUARVEL_CANVAS_SHOTS");
    if (!folder.isEmpty())
        image.save(QString::fromLocal8Bit(folder) + "/transform-handles.png");
    int red = 0;
    // Each comparison adds 0 or 1, and just pure red counts; a pixel blended with its surroundings
    // does not.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            red += image.pixelColor(x, y) == QColor(255, 0, 0);
    CHECK(red > 50);
}
