// The design view's zoom: fits with their margins, the pixel size, resizing about the middle and
// the interaction modes.
#include "../document/docfixture.h"
#include "../toolpaths/mark_toolpath.h"

#include "app/QuarvelWindow.h"
#include "canvas/CADView.h"
#include "canvas/DocScene.h"
#include "canvas/items/Ruler.h"
#include "canvas/items/ToolpathSceneItem.h"
#include "toolpaths/kinds/ContourToolpath.h"

#include <doctest/doctest.h>

#include <QCoreApplication>
#include <QGraphicsRectItem>

#include <cmath>

namespace {

// Screen margins of the stock (0, 0, w, h) after a fit: above its top edge and below its bottom.
struct Margins
{
    // All in viewport pixels; multiply by the view's pixel size to get scene units.
    double top, bottom, left;
};

Margins stockMargins(const CADView& view, double w, double h)
{
    // Scene y points up, so the stock's top left corner on screen is (0, h) and its bottom right
    // is (w, 0). mapFromScene rounds to whole pixels, which is why the callers allow some slack.
    const QPointF topLeft = view.mapFromScene(QPointF(0, h));
    const QPointF bottom = view.mapFromScene(QPointF(w, 0));
    return {topLeft.y(), view.viewport()->height() - bottom.y(), topLeft.x()};
}

void showView(CADView& view, int w, int h)
{
    // Without a frame the viewport is as large as the widget, which lets the tests use the
    // widget's size as viewport coordinates. Processing events delivers the show and resize before
    // anything is measured.
    view.setFrameShape(QFrame::NoFrame);
    view.resize(w, h);
    view.show();
    QCoreApplication::processEvents();
}

} // namespace

TEST_CASE("design view: fits keep the stock clear of the rulers")
{
    struct Case
    {
        const char* what;
        bool ruler;
        double zoomBefore;
        // The left margin is the same, as the expected rectangle below shows.
        double topUnits; // margin above the stock in scene units
    };
    // With the ruler, 30 is its 25 pixels taken at one pixel per unit plus the plain margin of 5;
    // without it only the 5 remain.
    const Case cases[] = {
        {"reset with the ruler", true, 3.0, 30},
        {"reset without the ruler", false, 3.0, 5},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        doctests::DocFixture f;
        CADView view(f.doc->scene());
        showView(view, 800, 600);
        REQUIRE(view.ruler(0));
        view.ruler(0)->setVisible(c.ruler);
        // The zoom before the reset must not leak into the result: at a scale of 3 the ruler's 25
        // pixels would be 8.3 units instead of 25. The negative y factor keeps y pointing up.
        view.setTransform(QTransform::fromScale(c.zoomBefore, -c.zoomBefore));
        view.updatePixelSize(false);
        view.resetView();
        const double px = view.pixelSize();
        // The height limits the square stock: exact margins there (fitInView adds 2 pixels).
        const QRectF stock = f.doc->scene()->tableRect();
        const Margins m = stockMargins(view, stock.width(), stock.height());
        // In QRectF terms bottom() is the larger y, which is the top on screen, so the wide margin
        // goes last. A 100 by 100 stock with the ruler gives (-30, -5) to (105, 130).
        const QRectF wanted = stock.adjusted(-c.topUnits, -5, 5, c.topUnits);
        // The fit keeps the aspect ratio, so just one direction is filled and has exact margins;
        // the other has room to spare. A square in an 800 by 600 view is limited by its height, as
        // 1 < 1.33.
        const bool byHeight =
            wanted.width() / wanted.height() < double(view.viewport()->width()) / view.viewport()->height();
        if (byHeight) {
            // Pixels times px gives scene units. The slack of 1.5 pixels covers the rounding in
            // mapFromScene.
            CHECK(std::abs(m.top * px - (c.topUnits + 2 * px)) <= 1.5 * px);
            CHECK(std::abs(m.bottom * px - (5 + 2 * px)) <= 1.5 * px);
        } else {
            CHECK(std::abs(m.left * px - (c.topUnits + 2 * px)) <= 1.5 * px);
        }
        CHECK(view.transform().m22() < 0); // still y up
    }

    SUBCASE("after zooming far in, the ruler's 25 pixels are converted at that zoom")
    {
        doctests::DocFixture f;
        CADView view(f.doc->scene());
        showView(view, 800, 600);
        view.setTransform(QTransform::fromScale(100, -100));
        view.updatePixelSize(false);
        // At a scale of 100 a pixel is 0.01 units, so the ruler takes 25 * 0.01 = 0.25. With the
        // margin of 5 that makes 5.25 on the left and at the screen's top, where 10 + 5.25 =
        // 15.25.
        const QRectF r = view.fitRect(QRectF(0, 0, 10, 10));
        CHECK(r.left() == doctest::Approx(-5.25));
        CHECK(r.bottom() == doctest::Approx(15.25));
        CHECK(r.top() == doctest::Approx(-5));
        CHECK(r.right() == doctest::Approx(15));
    }
}

TEST_CASE("design view: selection fits, the pixel size and resizing about the middle")
{
    doctests::DocFixture f;
    CADView view(f.doc->scene());
    showView(view, 640, 480);
    view.resetView();

    // Nothing selected: the view stays.
    const QTransform before = view.transform();
    const QPointF centre = view.getCenterOfView();
    view.fitToSelection();
    view.centerOnSelection();
    CHECK(view.transform() == before);
    CHECK(view.getCenterOfView() == centre);

    auto element = doctests::square(100, 100, 20);
    f.doc->addElement(element);
    f.doc->selectElements({element});
    // The view centres on the widened rectangle, not on the square, because the ruler sides have
    // larger margins. It is worked out before the fit since the ruler's share depends on the
    // current pixel size.
    const QPointF target = view.fitRect(QRectF(100, 100, 20, 20)).center();
    const double pxBefore = view.pixelSize();
    view.fitToSelection();
    const QPointF mid = view.getCenterOfView();
    CHECK(std::abs(mid.x() - target.x()) <= view.pixelSize());
    CHECK(std::abs(mid.y() - target.y()) <= view.pixelSize());
    CHECK(view.pixelSize() < pxBefore); // zoomed in onto the square

    for (double zoom : {0.01, 1.0, 7.5}) {
        CAPTURE(zoom);
        view.setTransform(QTransform::fromScale(zoom, -zoom));
        view.updatePixelSize(false);
        // The expected value is the scene distance between neighbouring pixels, not 1 / zoom, so
        // that it can be compared exactly.
        const double expected = view.mapToScene(QPoint(1, 1)).x() - view.mapToScene(QPoint(0, 0)).x();
        CHECK(view.pixelSize() == expected);
        CHECK(f.doc->scene()->pixelSize() == expected);
    }

    view.setTransform(QTransform::fromScale(2, -2));
    view.centerOn(QPointF(77, 33));
    // Read back instead of using (77, 33), since scrolling moves in whole pixels and the centre
    // may be slightly off.
    const QPointF held = view.getCenterOfView();
    view.resize(500, 300);
    QCoreApplication::processEvents();
    const QPointF after = view.getCenterOfView();
    // One unit is two pixels at this scale.
    CHECK(std::abs(after.x() - held.x()) <= 1.0);
    CHECK(std::abs(after.y() - held.y()) <= 1.0);
    CHECK(view.pixelSize() == doctest::Approx(0.5));

    // The rulers follow the visible area.
    REQUIRE(view.ruler(0));
    // The two corners come out with y reversed, so the rectangle is normalised; its bottom() is
    // then the largest y, the top on screen.
    const QRectF visible =
        QRectF(view.mapToScene(QPoint(0, 0)), view.mapToScene(QPoint(500, 300))).normalized();
    // 25 pixels of ruler at 0.5 units each are 12.5 units, hanging down from the top of the
    // visible area.
    CHECK(view.ruler(0)->rulerRect().top() == doctest::Approx(visible.bottom() - 12.5));
    CHECK(view.ruler(1)->rulerRect().left() == doctest::Approx(visible.left()));
}

// guiNormal gives mode 1 while the display mode is on and mode 0 while it is off; guiSelectOnly
// gives mode 1 even with it off.
TEST_CASE("design view: interaction modes follow the displayed tab")
{
    doctests::DocFixture f;
    CADView view(f.doc->scene());
    CHECK(view.interactionMode() == 0);
    view.setDisplayMode(true);
    view.guiNormal();
    CHECK(view.interactionMode() == 1);
    view.setDisplayMode(false);
    view.guiNormal();
    CHECK(view.interactionMode() == 0);
    view.guiSelectOnly();
    CHECK(view.interactionMode() == 1);
    view.setRenderToolpath(false);
    CHECK_FALSE(f.doc->scene()->renderToolpath());
    // The scene rectangle reaches far beyond the scene.
    CHECK(view.sceneRect() == f.doc->scene()->sceneRect().adjusted(-100000, -100000, 100000, 100000));
    REQUIRE(view.rubberBand());
    CHECK_FALSE(view.rubberBand()->isVisible());
    CHECK(view.ruler(0)->isHorizontal());
    CHECK_FALSE(view.ruler(1)->isHorizontal());
}

TEST_CASE("main window: toolpaths appear in the view's scene, and a reset fits the stock")
{
    doctests::DocFixture f;
    QuarvelWindow window;
    if (!window.document())
        window.setDocument(f.doc.get());
    // The window may have come with a document of its own, so from here on the test uses the
    // window's, not the fixture's.
    CADDoc* doc = window.document();
    REQUIRE(doc);
    window.resize(900, 700);
    window.show();
    QCoreApplication::processEvents();
    CADView* view = window.view();
    REQUIRE(view);
    auto* scene = qobject_cast<DocScene*>(view->scene());
    REQUIRE(scene);

    auto contour = ContourToolpath::create(doc, "contour-1");
    doc->toolpathManager().addToolpath(contour, nullptr);
    // No events are processed in between: the item has to be in the scene as soon as the manager
    // has the toolpath, and gone as soon as it is removed.
    QVector<ToolpathSceneItem*> items = scene->toolpathItems();
    REQUIRE(items.size() == 1);
    CHECK(items[0]->toolpathId() == contour->uuid());
    doc->toolpathManager().removeToolpath(contour);
    CHECK(scene->toolpathItems().isEmpty());

    doc->setDocumentSize(0, 300, 200);
    view->resetView();
    const double px = view->pixelSize();
    const QRectF shown =
        QRectF(view->mapToScene(QPoint(0, 0)), view->mapToScene(view->viewport()->rect().bottomRight()))
            .normalized();
    // The last two values are width and height: from x = -30 the width 335 reaches 305, and from y
    // = -5 the height 235 reaches 230.
    const QRectF wanted(-5 - 25.0, -5, 300 + 5 + 30, 200 + 5 + 30); // margins at one pixel per unit first
    CHECK(shown.contains(wanted.adjusted(px, px, -px, -px)));
    // The limiting side is met within fitInView's 2 pixels.
    const bool byWidth = shown.width() - wanted.width() < shown.height() - wanted.height();
    // The side with less room to spare is the one that limited the fit, so only that one is
    // compared closely.
    if (byWidth)
        CHECK(std::abs(shown.width() - wanted.width()) <= 6 * px);
    else
        CHECK(std::abs(shown.height() - wanted.height()) <= 6 * px);
}

TEST_CASE("design view: a design at three zooms, with its rulers")
{
    doctests::DocFixture f;
    CADDoc* doc = f.doc.get();
    doc->setDocumentSize(0, 200, 120);
    doc->setGridSpacing(5);
    for (int i = 0; i < 6; ++i)
        doc->addElement(doctests::square(10 + 30 * i, 20 + 12 * i, 25));
    CADView view(doc->scene());
    showView(view, 800, 560);
    // When the variable is unset nothing is written. Otherwise it names an existing folder that
    // gets one picture per zoom, such as design-fit.png.
    const QByteArray folder = qgetenv("QUARVEL_CANVAS_SHOTS");
    struct Zoom
    {
        const char* name;
        double factor; // applied after the reset
    };
    const Zoom zooms[] = {{"fit", 1.0}, {"near", 4.0}, {"far", 0.02}};
    for (const Zoom& z : zooms) {
        CAPTURE(z.name);
        // Starts each round from the fit again, so that the factors do not multiply up from zoom
        // to zoom.
        view.resetView();
        view.scale(z.factor, z.factor);
        view.updatePixelSize(false);
        QCoreApplication::processEvents();
        const QImage image = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (!folder.isEmpty())
            image.save(QString::fromLocal8Bit(folder) + "/design-" + z.name + ".png");
        // The corner square is white, the rulers' outer edges carry no design.
        CHECK(image.pixelColor(10, 10) == QColor(Qt::white));
        CHECK(image.pixelColor(400, 3) == QColor(Qt::white));
        CHECK(image.pixelColor(3, 300) == QColor(Qt::white));
        // Ticks: some black-ish pixels along the top strip.
        int dark = 0;
        // Starts at 30 to stay clear of the corner square, and reads row 22, near the inner edge
        // of the 25 pixel ruler.
        for (int x = 30; x < 800; ++x)
            if (image.pixelColor(x, 22).lightness() < 128)
                ++dark;
        CHECK(dark > 0);
    }
}
