// The design scene inside a real document and the main window: the document's job setup and
// toolpaths reach the scene's items, and the window's view shows them.
#include "../document/docfixture.h"
#include "../toolpaths/mark_toolpath.h"
#include "rendertest.h"

#include "app/QuarvelWindow.h"
#include "canvas/CADView.h"
#include "canvas/DocScene.h"
#include "canvas/items/BackgroundImage.h"
#include "canvas/items/BoundsItem.h"
#include "canvas/items/CompositeModel.h"
#include "canvas/items/RulerBar.h"
#include "canvas/items/TabNode.h"
#include "canvas/items/Table.h"
#include "canvas/items/TempItem.h"
#include "canvas/items/ToolpathSceneItem.h"
#include "canvas/items/Zero.h"

#include <doctest/doctest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>

#include <cmath>

using fixture::MarkToolpath;

namespace {

// These are compared exactly with grabbed pixels, so the grabs are converted to RGB32 and the
// views drawn without antialiasing.
const QColor kRed(Qt::red);
const QColor kWhite(Qt::white);
const QColor kBorderGrey(Qt::darkGray);

// A mark toolpath that has cut paths to show.
class StrokeToolpath : public MarkToolpath
{
public:
    using MarkToolpath::MarkToolpath;
    QVector<QPolygonF> stroke() const override { return contours; }
    // Public, so that a test can compare the item's contours with what the toolpath handed out.
    QVector<QPolygonF> contours{QPolygonF(QVector<QPointF>{{10, 10}, {60, 10}, {60, 40}})};
};

// A size-dependent item that only counts what it is told.
class SizedProbe : public QGraphicsItem, public NeedsPixelSize
{
public:
    QRectF boundingRect() const override { return QRectF(0, 0, 1, 1); }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}
    // Starts at -1, which is no possible pixel size, so a probe that has not been told anything is
    // easy to recognise.
    double told = -1;

protected:
    void pixelSizeChanged(double px) override { told = px; }
};

void flushDeletes()
{
    // deleteLater only posts an event, and no event loop is running in a test to act on it, so the
    // deferred deletes are delivered explicitly here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The red marker's box in the view, or an empty box.
QRect redBox(const QImage& image, const QPoint& around, int reach)
{
    // Starts as a null rectangle and grows by one pixel for each exact match, so it stays empty if
    // nothing matches. Positions outside the image are skipped before their colour is read. A
    // reach of 20 searches 41 x 41 pixels.
    QRect box;
    for (int y = around.y() - reach; y <= around.y() + reach; ++y)
        for (int x = around.x() - reach; x <= around.x() + reach; ++x)
            if (image.rect().contains(x, y) && image.pixelColor(x, y) == kRed)
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

TEST_CASE("design scene: one item per toolpath of the document, following the toolpath")
{
    doctests::DocFixture f;
    DocScene* scene = f.doc->scene();
    auto toolpath = std::make_shared<StrokeToolpath>(f.doc.get(), "tp-1");
    f.doc->toolpathManager().addToolpath(toolpath, nullptr);
    // This is a copy of the list, so later checks ask the scene again instead of reusing it.
    QVector<ToolpathSceneItem*> items = scene->toolpathItems();
    REQUIRE(items.size() == 1);
    ToolpathSceneItem* item = items[0];
    CHECK(item->toolpathId() == "tp-1");
    CHECK(item->parent() == scene);
    CHECK(item->contours() == toolpath->contours);
    CHECK(item->isVisible());
    CHECK(item->tabsVisible() == scene->showToolpathTabs());

    // The toolpath's signals reach the item.
    toolpath->setHovered(true);
    CHECK(item->isHovered());
    const QVector<QPolygonF> fresh{QPolygonF(QVector<QPointF>{{0, 0}, {5, 5}})};
    // The toolpath's own contours stay as they were, so the item can only pass by taking the paths
    // from the signal's argument, not by calling stroke() again.
    emit toolpath->toolpathStrokeChnaged(fresh);
    CHECK(item->contours() == fresh);
    // These tab handles are needed further down, where the display mode is tested on the first of
    // them.
    emit toolpath->tabLocationsChanged({{1, 1}, {2, 2}});
    CHECK(item->tabs().size() == 2);
    toolpath->setEnabled(false);
    CHECK_FALSE(item->isToolpathEnabled());

    // Rendering on shows only the enabled toolpaths; the display mode switches the tab handles.
    scene->setRenderToolpath(false);
    CHECK_FALSE(item->isVisible());
    // The toolpath is still disabled at this point, so switching rendering on must leave its item
    // hidden.
    scene->setRenderToolpath(true);
    CHECK_FALSE(item->isVisible());
    toolpath->setEnabled(true);
    // Called again after enabling the toolpath, so that the scene applies the visibility anew
    // before it is checked.
    scene->setRenderToolpath(true);
    CHECK(item->isVisible());
    scene->setDisplayMode(false);
    CHECK_FALSE(item->tabs()[0]->isVisible());
    scene->setDisplayMode(true);
    CHECK(item->tabs()[0]->isVisible());

    // A toolpath added while rendering is off starts hidden.
    scene->setRenderToolpath(false);
    auto hidden = std::make_shared<StrokeToolpath>(f.doc.get(), "tp-2");
    f.doc->toolpathManager().addToolpath(hidden, nullptr);
    REQUIRE(scene->toolpathItems().size() == 2);
    // The item is found by its id, so the test does not depend on the order of the list.
    for (ToolpathSceneItem* each : scene->toolpathItems())
        if (each->toolpathId() == "tp-2")
            CHECK_FALSE(each->isVisible());
    scene->setRenderToolpath(true);

    // Removing the toolpath takes its item out at once and deletes it later.
    QPointer<ToolpathSceneItem> guard = item;
    // The local shared pointer still holds the toolpath, so it is the removal that takes the item
    // away, not the toolpath's destruction.
    f.doc->toolpathManager().removeToolpath(toolpath);
    CHECK(scene->toolpathItems().size() == 1);
    CHECK(guard);
    flushDeletes();
    CHECK_FALSE(guard);
}

TEST_CASE("design scene: pixel size to every size-dependent item, deferred while zooming a large scene")
{
    struct Case
    {
        int probes; // with the zero marker, one more size-dependent item
        bool defer;
        bool waits;
    };
    // The limit is tested from both sides: 2999 probes plus the zero marker are updated at once,
    // one probe more waits, and the same large scene does not wait when deferring is not asked
    // for.
    const Case cases[] = {
        {2999, true, false}, // 3000 items: at once
        {3000, true, true},  // 3001 items: after the zoom settles
        {3000, false, false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.probes);
        CAPTURE(c.defer);
        doctests::DocFixture f;
        DocScene* scene = f.doc->scene();
        std::vector<SizedProbe*> probes;
        for (int i = 0; i < c.probes; ++i) {
            probes.push_back(new SizedProbe);
            // addItem gives the probe to the scene, which deletes it; the vector only keeps plain
            // pointers for the checks.
            scene->addItem(probes.back());
        }
        auto element = doctests::square(0, 0);
        f.doc->addElement(element);
        ElementItem* elementItem = scene->findElementItem(element->id());
        REQUIRE(elementItem);

        // 0.125 is a power of two, so it and 14 * 0.125 = 1.75 are exact and can be compared with
        // ==.
        scene->updateSelectionRadius(0.125, c.defer);
        CHECK(scene->pixelSize() == 0.125);
        CHECK(elementItem->pixelSize() == 0.125); // elements never wait
        CHECK(scene->pixelSizeUpdatePending() == c.waits);
        // One line covers both outcomes: the probe has the new size if the update ran at once, and
        // must not have it yet if the update waits.
        CHECK((probes.front()->told == 0.125) == !c.waits);
        CHECK((scene->zeroItem()->boundingRect().width() == 14 * 0.125) == !c.waits);
        if (c.waits) {
            QElapsedTimer clock;
            clock.start();
            // The delayed update needs events to be processed. The limit of two minutes turns an
            // update that does not come into a failed check instead of an endless loop.
            while (scene->pixelSizeUpdatePending() && clock.elapsed() < 120000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            CHECK(probes.front()->told == 0.125);
            // The first and the last probe are both checked, so an update that stops partway would
            // be noticed.
            CHECK(probes.back()->told == 0.125);
            CHECK(scene->zeroItem()->boundingRect().width() == 14 * 0.125);
        }
    }
}

TEST_CASE("main window: the stock in white with its grey border, the zero marker 14 pixels wide")
{
    doctests::DocFixture f;
    QuarvelWindow window;
    // The window may already have a document of its own; the fixture's is used only if it has
    // none. From here on the test works with whichever one the window holds.
    if (!window.document())
        window.setDocument(f.doc.get());
    CADDoc* doc = window.document();
    REQUIRE(doc);
    window.resize(900, 700);
    window.show();
    doc->setDocumentSize(0, 300, 200);
    doc->setProgramZero(50, 50);
    CADView* view = window.view();
    REQUIRE(view);
    // Pixel-exact widths: edges without antialiasing.
    view->setRenderHint(QPainter::Antialiasing, false);
    auto* scene = qobject_cast<DocScene*>(view->scene());
    REQUIRE(scene);
    CHECK(scene->tableRect() == QRectF(0, 0, 300, 200));
    CHECK(scene->programZero() == QPointF(50, 50));

    for (double zoom : {1.0, 2.0}) {
        CAPTURE(zoom);
        // The negative y factor makes scene y point up, so the stock's edge at y = 200 is its
        // upper edge on screen.
        view->setTransform(QTransform::fromScale(zoom, -zoom));
        view->centerOn(QPointF(100, 80));
        // Scene units per view pixel: at zoom 2 this is 0.5, and the zero marker of 14 pixels is
        // then 7 units wide.
        const double px = 1.0 / zoom;
        view->setPixelSize(px);
        // The transform was set directly, so the view and the scene are both given the matching
        // pixel size by hand. Passing false makes the scene update its items before the grab.
        scene->updateSelectionRadius(px, false);
        QCoreApplication::processEvents();
        // The viewport is grabbed rather than the whole view, because mapFromScene returns
        // viewport coordinates and these index the image directly.
        const QImage image = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);

        // White inside the stock, the border just outside its left and its top edge.
        const QPoint inside = view->mapFromScene(QPointF(150, 150));
        CHECK(image.pixelColor(inside) == kWhite);
        const QPoint leftEdge = view->mapFromScene(QPointF(0, 150));
        // The pixels on either side of the edge are tested, not the edge pixel itself, which
        // depends on rounding. Image rows count downwards, so for the top edge below, outside is
        // -1.
        CHECK(image.pixelColor(leftEdge + QPoint(-1, 0)) == kBorderGrey);
        CHECK(image.pixelColor(leftEdge + QPoint(1, 0)) == kWhite);
        const QPoint topEdge = view->mapFromScene(QPointF(150, 200));
        CHECK(image.pixelColor(topEdge + QPoint(0, -1)) == kBorderGrey);
        CHECK(image.pixelColor(topEdge + QPoint(0, 1)) == kWhite);

        // The red marker, 14 pixels wide, centred on the view pixel of the program zero.
        const QPoint zero = view->mapFromScene(QPointF(50, 50));
        const QRect box = redBox(image, zero, 20);
        // One extra pixel is allowed, as the marker's ends may round to different sides.
        CHECK(box.width() >= 14);
        CHECK(box.width() <= 15);
        CHECK(box.height() >= 14);
        CHECK(box.height() <= 15);
        CHECK(std::abs(box.center().x() - zero.x()) <= 1);
        CHECK(std::abs(box.center().y() - zero.y()) <= 1);
    }
}

TEST_CASE("design scene: one scene holding every item")
{
    doctests::DocFixture f;
    CADDoc* doc = f.doc.get();
    doc->setDocumentSize(0, 120, 80);
    // The program zero is also the first point of the toolpath's contour, so the red checks below
    // have to look at places well apart.
    doc->setProgramZero(10, 10);
    doc->setGridSpacing(10);
    DocScene* scene = doc->scene();

    QImage background(60, 40, QImage::Format_RGB32);
    // A new QImage is uninitialised, so it is filled before use; the first row gets another colour
    // to make the picture's orientation visible.
    background.fill(QColor(40, 120, 200));
    for (int x = 0; x < 60; ++x)
        background.setPixelColor(x, 0, QColor(200, 40, 40));
    scene->onBackgroundImageChanged(background);
    BackgroundSettings settings;
    settings.visible = true;
    settings.opacity = 1.0;
    settings.position = QPointF(55, 5);
    scene->onBackgroundSettingsChanged(settings);

    // The picture has the same 3 : 2 shape as the stock, so at 120 / 240 = 0.5 it covers the 120 x
    // 80 exactly.
    QImage relief(240, 160, QImage::Format_RGB32);
    relief.fill(QColor(150, 110, 70));
    scene->onCompositeModelChanged(relief);

    auto element = doctests::square(70, 50, 20);
    doc->addElement(element);

    auto toolpath = std::make_shared<StrokeToolpath>(doc, "tp-all");
    doc->toolpathManager().addToolpath(toolpath, nullptr);
    scene->setDisplayMode(true);
    // The tab lies on the contour's first segment, which runs from (10, 10) to (60, 10).
    emit toolpath->tabLocationsChanged({{35, 10}});
    toolpath->setHovered(true);

    std::vector<CPolyline2d> preview(1);
    // The last point repeats the first, closing a triangle that can be filled.
    preview[0].Add(15, 60).Add(45, 60).Add(45, 75).Add(15, 60);
    auto previewItem = TempItem::create(scene, preview, QColor(0, 160, 0));
    previewItem->setFilled(true);
    auto marker = TempMarkerItem::create(scene, 6, QColor(200, 0, 200));
    marker->setPos(100, 20);
    marker->setHighlighted(true);

    auto* bar = new RulerBar;
    // Together with the position below, the bar covers x from 109.5 to 110 and y from 74 to 80.
    bar->setRect(QRectF(-0.5, 0, 0.5, 6));
    bar->setPos(110, 74);
    bar->setZValue(RulerBar::kZValue);
    // The scene takes ownership of the bar here, so the test must not delete it.
    scene->addItem(bar);

    CADView view(scene);
    view.setRenderHint(QPainter::Antialiasing, false);
    // Without frame and scroll bars the viewport gets the full 760 x 520 pixels. At 5 pixels per
    // unit that is 152 x 104 units, more than the whole stock.
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.resize(760, 520);
    view.show();
    view.setTransform(QTransform::fromScale(5, -5));
    view.centerOn(QPointF(65, 42));
    view.setPixelSize(0.2);
    auto* bounds = new BoundsItem(&view);
    bounds->setRect(QRectF(68, 48, 24, 24));
    bounds->setCentre(QPointF(80, 60));
    scene->addItem(bounds);
    // Runs after the last item was added, so that the ruler bar and the bounds get the pixel size
    // of 1 / 5 = 0.2 too.
    scene->updateSelectionRadius(0.2, false);
    QCoreApplication::processEvents();
    const QImage image = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Set this variable to an existing folder to keep the picture for viewing; the checks do not
    // depend on it, and QImage::save does not create folders.
    const QByteArray folder = qgetenv("QUARVEL_CANVAS_SHOTS");
    if (!folder.isEmpty())
        image.save(QString::fromLocal8Bit(folder) + "/every-item.png");

    // A few pixels that only one item paints.
    CHECK(image.pixelColor(view.mapFromScene(QPointF(10, 10))) == kRed);  // the zero marker's centre
    CHECK(image.pixelColor(view.mapFromScene(QPointF(110, 77))) == kRed); // the ruler bar
    // At x = 30 the triangle reaches from y = 60 to 67.5, so y = 63 is well inside the fill and
    // clear of its outline.
    CHECK(image.pixelColor(view.mapFromScene(QPointF(30, 63))) == QColor(0, 160, 0)); // the filled preview
    CHECK(image.pixelColor(view.mapFromScene(QPointF(100, 20))) == QColor(200, 0, 200));
    // The contour is thin, so a 7 x 7 pixel area is searched instead of one pixel. The zero marker
    // cannot supply the red: its centre is 25 units, or 125 pixels, away and it reaches only about
    // 7.
    const QRect hovered = redBox(image, view.mapFromScene(QPointF(35, 10)), 3);
    CHECK_FALSE(hovered.isEmpty()); // the hovered toolpath's red contour
    CHECK(scene->toolpathItems().size() == 1);
}
