#include "canvas/CADView.h"
#include "canvas/DocScene.h"
#include "canvas/items/BackgroundImage.h"
#include "canvas/items/CompositeModel.h"
#include "canvas/items/Table.h"
#include "canvas/items/Zero.h"
#include "elements/DocElementEx.h"

#include "cad2d/PathGeometry.h"

#include <doctest/doctest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

class TestDocument : public SceneDocument
{
public:
    bool isSelected(const QString& id) const override { return selected.contains(id); }
    bool isHighlighted(const QString& id) const override { return highlighted.contains(id); }
    QSet<QString> selected;
    QSet<QString> highlighted;
};

// Counts the scene's questions; its selection revision moves only when told.
class RevisionDocument : public TestDocument
{
public:
    bool isSelected(const QString& id) const override
    {
        ++asked;
        return TestDocument::isSelected(id);
    }
    quint64 selectionRevision() const override { return revision; }
    void moveRevision() { revision = nextSelectionRevision(); }
    mutable int asked = 0;
    quint64 revision = nextSelectionRevision();
};

std::shared_ptr<DocElementEx> square(const QString& id, double x, double y, double size)
{
    CPolyline2d p;
    p.Add(x, y).Add(x + size, y).Add(x + size, y + size).Add(x, y + size).Add(x, y);
    return DocElementEx::create(id, PathGeometry::fromPolyline(p));
}

// Runs the deferred deletions.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class ProbeItem : public NeedsPixelSize
{
public:
    QVector<double> told;

protected:
    void pixelSizeChanged(double px) override { told.append(px); }
};

} // namespace

TEST_CASE("pixel size: items start with the size last handed to any item")
{
    ProbeItem a;
    a.setPixelSize(0.25);
    CHECK(a.pixelSize() == 0.25);
    CHECK(a.told == QVector<double>{0.25});
    ProbeItem b;
    CHECK(b.pixelSize() == 0.25);
    CHECK(b.told.isEmpty());
    b.setPixelSize(2.0);
    CHECK(a.pixelSize() == 0.25);
    CHECK(NeedsPixelSize::defaultPixelSize() == 2.0);
}

TEST_CASE("design scene: job, background and model follow the document")
{
    TestDocument doc;
    DocScene scene(0, 0, 406.4, 406.4, &doc);
    CHECK(scene.sceneRect() == QRectF(0, 0, 406.4, 406.4));
    CHECK(scene.tableRect() == QRectF(0, 0, 406.4, 406.4));
    scene.attachDocument(&doc);

    emit doc.documentSizeChanged(300, 150);
    CHECK(scene.tableRect() == QRectF(0, 0, 300, 150));
    CHECK(scene.compositeModelItem()->boundingRect() == QRectF(0, 0, 300, 150));
    // A table moved on the scene still reports where it is.
    scene.tableItem()->setPos(-10, 5);
    CHECK(scene.tableRect() == QRectF(-10, 5, 300, 150));
    scene.tableItem()->setPos(0, 0);

    emit doc.programZeroChanged(12.5, -3);
    CHECK(scene.programZero() == QPointF(12.5, -3));

    emit doc.gridChanged(6.35, true);
    CHECK(scene.gridSpacing() == 6.35);
    CHECK(scene.gridVisible());

    BackgroundSettings settings;
    settings.visible = true;
    settings.rotation = 30;
    settings.scale = 2;
    settings.opacity = 0.25;
    settings.position = QPointF(4, 5);
    emit doc.backgroundSettingsChanged(settings);
    BackgroundImage* bg = scene.backgroundItem();
    CHECK(bg->isVisible());
    CHECK(bg->rotation() == 30);
    CHECK(bg->scale() == 2);
    CHECK(bg->opacity() == 0.25);
    CHECK(bg->pos() == QPointF(4, 5));
    CHECK(scene.backgroundSettings() == settings);

    QImage picture(8, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    emit doc.backgroundImageChanged(picture);
    CHECK(bg->pixmapItem()->pixmap().size() == QSize(8, 4));
    CHECK(bg->rect() == QRectF(0, 0, 8, 4));

    // The model picture is as wide as the stock, in proportion, and follows a later resize.
    QImage model(60, 30, QImage::Format_ARGB32);
    model.fill(Qt::gray);
    emit doc.compositeModelChanged(model);
    QGraphicsPixmapItem* m = scene.compositeModelItem()->pixmapItem();
    CHECK(m->mapRectToScene(m->boundingRect()) == QRectF(0, 0, 300, 150));
    scene.onDocumentSizeChanged(90, 60);
    CHECK(m->mapRectToScene(m->boundingRect()) == QRectF(0, 0, 90, 45));
}

TEST_CASE("design scene: the permanent items and their stacking")
{
    TestDocument doc;
    DocScene scene(0, 0, 406.4, 406.4, &doc);
    REQUIRE(scene.tableItem());
    REQUIRE(scene.zeroItem());
    CHECK(scene.tableItem()->zValue() == 0);
    CHECK(scene.backgroundItem()->zValue() == 10);
    CHECK(scene.compositeModelItem()->zValue() == 15);
    CHECK(scene.zeroItem()->zValue() == 305);
    CHECK(scene.tableItem()->acceptDrops());
    CHECK_FALSE(scene.backgroundItem()->isVisible());
    CHECK(scene.compositeModelItem()->boundingRect() == QRectF(0, 0, 406.4, 406.4));
    // Before any view there is no pixel size: the marker keeps its own and stays visible.
    CHECK(scene.pixelSize() == 0);
    CHECK(scene.zeroItem()->boundingRect().width() > 0);
    CHECK(scene.items(Qt::AscendingOrder) ==
          QList<QGraphicsItem*>{scene.tableItem(), scene.backgroundItem(),
                                scene.backgroundItem()->pixmapItem(), scene.compositeModelItem(),
                                scene.compositeModelItem()->pixmapItem(), scene.zeroItem()});
}

TEST_CASE("design scene: one item per element, following the selection, deleted later")
{
    TestDocument doc;
    DocScene scene(0, 0, 406.4, 406.4, &doc);
    scene.attachDocument(&doc);
    auto a = square("a", 0, 0, 10);
    auto b = square("b", 20, 0, 10);
    scene.addElementItem(&doc, a);
    scene.addElementItem(&doc, b);
    scene.addElementItem(&doc, nullptr);
    REQUIRE(scene.elementItems().size() == 2);
    ElementItem* itemA = scene.findElementItem("a");
    REQUIRE(itemA);
    CHECK(itemA->boundingRect().contains(QRectF(0, 0, 10, 10)));
    CHECK_FALSE(itemA->isShownSelected());

    doc.selected = {"a"};
    emit doc.selectionChanged();
    CHECK(itemA->isShownSelected());
    CHECK_FALSE(scene.findElementItem("b")->isShownSelected());
    doc.selected.clear();
    doc.highlighted = {"b"};
    emit doc.selectedElementsChanged();
    CHECK_FALSE(itemA->isShownSelected());
    CHECK(scene.findElementItem("b")->isShownHighlighted());

    // A new outline reaches the item.
    CPolyline2d wide;
    wide.Add(0, 0).Add(50, 0).Add(50, 5).Add(0, 0);
    a->setGeometry(PathGeometry::fromPolyline(wide));
    CHECK(itemA->boundingRect().contains(QRectF(0, 0, 50, 5)));

    QPointer<ElementItem> guard = itemA;
    scene.removeElementItem(square("a", 0, 0, 1)); // another record with the same identifier
    CHECK(scene.elementItems().size() == 1);
    CHECK(guard); // not yet deleted
    flushDeletes();
    CHECK_FALSE(guard);

    QPointer<ElementItem> guardB = scene.findElementItem("b");
    scene.clearElementItems();
    CHECK(scene.elementItems().isEmpty());
    CHECK(scene.items().size() == 6); // table, zero marker, model and background with their pictures stay
    flushDeletes();
    CHECK_FALSE(guardB);
}

TEST_CASE("design scene: clearing in a given order takes every item out once")
{
    TestDocument doc;
    DocScene scene(0, 0, 406.4, 406.4, &doc);
    scene.attachDocument(&doc);
    const int permanent = scene.items().size();
    auto a = square("a", 0, 0, 10);
    auto twin = square("a", 5, 0, 10); // another element with the same identifier
    auto b = square("b", 20, 0, 10);
    auto unlisted = square("c", 40, 0, 10);
    for (const auto& e : {a, twin, b, unlisted})
        scene.addElementItem(&doc, e);
    REQUIRE(scene.elementItems().size() == 4);
    QVector<QPointer<ElementItem>> guards;
    for (ElementItem* item : scene.elementItems())
        guards.append(item);

    // Both "a" records are listed: their items leave with the first, the second finds none. "c"
    // is not listed and leaves all the same.
    scene.clearElementItems({b, a, nullptr, twin});
    CHECK(scene.elementItems().isEmpty());
    CHECK(scene.items().size() == permanent);
    CHECK_FALSE(scene.findElementItem("a"));
    CHECK_FALSE(scene.findElementItem("c"));
    for (const auto& guard : guards) {
        REQUIRE(guard);
        CHECK_FALSE(guard->scene());
    }
    flushDeletes();
    for (const auto& guard : guards)
        CHECK_FALSE(guard);
}

TEST_CASE("design scene: an element that goes takes its item with it")
{
    TestDocument doc;
    DocScene scene(0, 0, 100, 100, &doc);
    auto c = square("c", 0, 0, 10);
    scene.addElementItem(&doc, c);
    QPointer<ElementItem> guard = scene.findElementItem("c");
    REQUIRE(guard);
    c.reset();
    flushDeletes();
    CHECK_FALSE(guard);
}

TEST_CASE(
    "design scene: items removed together are deleted together later, also when their elements go first")
{
    TestDocument doc;
    auto scene = std::make_unique<DocScene>(0, 0, 100, 100, &doc);
    std::vector<std::shared_ptr<DocElementEx>> elements;
    QVector<QPointer<ElementItem>> guards;
    for (int i = 0; i < 50; ++i) {
        elements.push_back(square(QString::number(i), i, 0, 1));
        scene->addElementItem(&doc, elements.back());
        guards.append(scene->findElementItem(elements.back()));
    }
    for (const auto& e : elements)
        scene->removeElementItem(e);
    // What clearing a design does: the elements are gone before the event loop runs again.
    elements.clear();
    CHECK(std::all_of(guards.begin(), guards.end(), [](const auto& g) { return !g.isNull(); }));
    flushDeletes();
    CHECK(std::all_of(guards.begin(), guards.end(), [](const auto& g) { return g.isNull(); }));

    // A later removal is not held back by the batch that went.
    auto late = square("late", 0, 0, 1);
    scene->addElementItem(&doc, late);
    QPointer<ElementItem> lateGuard = scene->findElementItem(late);
    scene->removeElementItem(late);
    CHECK(lateGuard);
    flushDeletes();
    CHECK_FALSE(lateGuard);

    // Items still waiting when the scene goes are deleted with it.
    auto last = square("last", 0, 0, 1);
    scene->addElementItem(&doc, last);
    QPointer<ElementItem> lastGuard = scene->findElementItem(last);
    scene->removeElementItem(last);
    scene.reset();
    CHECK_FALSE(lastGuard);
}

TEST_CASE("design view: the pointer in scene coordinates, only inside the view")
{
    TestDocument doc;
    DocScene scene(0, 0, 100, 100, &doc);
    CADView view(&scene);
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.resize(200, 200);
    view.show();
    view.fitInView(scene.sceneRect());
    const QPoint origin = view.mapToGlobal(QPoint(0, 0));

    struct Case
    {
        QPoint local;
        bool inside;
    };
    const Case cases[] = {{{100, 100}, true},  {{0, 0}, true},    {{199, 199}, true},
                          {{200, 100}, false}, {{-1, 50}, false}, {{100, 200}, false}};
    for (const Case& c : cases) {
        CAPTURE(c.local);
        QPointF out(-7, -7);
        CHECK(view.scenePositionAt(origin + c.local, out) == c.inside);
        if (c.inside)
            CHECK(out == view.mapToScene(c.local));
        else
            CHECK(out == QPointF(-7, -7));
    }
    // The y axis points up: the top of the view is the far side of the stock.
    QPointF top, bottom;
    view.scenePositionAt(origin + QPoint(100, 0), top);
    view.scenePositionAt(origin + QPoint(100, 199), bottom);
    CHECK(top.y() > bottom.y());
    CHECK(scene.pixelSize() > 0);

    QCursor::setPos(origin + QPoint(50, 50));
    if (QCursor::pos() == origin + QPoint(50, 50)) {
        QPointF out;
        CHECK(view.cursorScenePosition(out));
        CHECK(out == view.mapToScene(QPoint(50, 50)));
    } else {
        MESSAGE("this platform does not move the pointer; cursorScenePosition not checked");
    }
}

TEST_CASE("design scene: items are asked about the selection only when its revision moved")
{
    RevisionDocument doc, other;
    DocScene scene(0, 0, 100, 100, &doc);
    scene.attachDocument(&doc);
    for (int i = 0; i < 3; ++i)
        scene.addElementItem(&doc, square(QString::number(i), i * 20.0, 0, 10));
    scene.addElementItem(&other, square("o", 0, 50, 10));
    doc.asked = 0;

    // The first signal always asks; a batch that leaves the selection alone asks nobody again.
    emit doc.selectedElementsChanged();
    CHECK(doc.asked == 3);
    emit doc.selectedElementsChanged();
    emit doc.selectionChanged();
    CHECK(doc.asked == 3);

    doc.selected = {"1"};
    doc.moveRevision();
    emit doc.selectionChanged();
    emit doc.selectedElementsChanged();
    CHECK(doc.asked == 6);
    CHECK(scene.findElementItem("1")->isShownSelected());

    // Each document is counted apart: the other one's signal asks its own items only.
    other.selected = {"o"};
    scene.addElementItem(&other, square("p", 20, 50, 10));
    other.asked = 0;
    other.moveRevision();
    emit other.selectedElementsChanged();
    CHECK(other.asked == 2);
    CHECK(scene.findElementItem("o")->isShownSelected());
    CHECK(doc.asked == 6);

    // A document that does not count (revision 0) is asked every time.
    TestDocument plain;
    scene.addElementItem(&plain, square("q", 0, 80, 10));
    plain.selected = {"q"};
    emit plain.selectedElementsChanged();
    CHECK(scene.findElementItem("q")->isShownSelected());
    plain.selected.clear();
    emit plain.selectedElementsChanged();
    CHECK_FALSE(scene.findElementItem("q")->isShownSelected());
}

TEST_CASE("design scene: a deleted item leaves the index; a document attached again is followed again")
{
    TestDocument doc, other;
    DocScene scene(0, 0, 100, 100, &doc);
    scene.attachDocument(&doc);
    auto a = square("a", 0, 0, 10);
    ElementItem* itemA = scene.addElementItem(&doc, a);
    REQUIRE(itemA == scene.findElementItem("a"));
    delete itemA;
    CHECK(scene.findElementItem("a") == nullptr);
    CHECK(scene.elementItems().isEmpty());

    // Attaching another document drops every connection of the first, its selection's too: its
    // next item must connect them again.
    scene.addElementItem(&doc, square("b", 20, 0, 10));
    scene.attachDocument(&other);
    scene.attachDocument(&doc);
    ElementItem* itemC = scene.addElementItem(&doc, square("c", 40, 0, 10));
    doc.selected = {"b", "c"};
    emit doc.selectionChanged();
    CHECK(itemC->isShownSelected());
    CHECK(scene.findElementItem("b")->isShownSelected());
}

TEST_CASE("design scene: an item its document keeps up to date ignores the element's own signals")
{
    TestDocument doc;
    DocScene scene(0, 0, 100, 100, &doc);
    auto a = square("a", 0, 0, 10);
    ElementItem* item = scene.addElementItem(&doc, a, false);
    const ElementGeometryPtr first = a->geometry();
    a->setGeometry(square("x", 50, 50, 10)->geometry());
    CHECK(item->workingGeometry() == first);
    item->onGeometryChanged(a->geometry(), a->id());
    CHECK(item->workingGeometry() == a->geometry());
}

TEST_CASE("design scene: an item whose bounds shrank with the zoom leaves the index whole")
{
    // The index splits the scene in the middle first. The square's bounds, grown by ten pixels,
    // reach across x = 203.2 at one unit per pixel and no longer do at a hundredth: an item that
    // told the index too late would stay listed right of the split after its removal.
    TestDocument doc;
    DocScene scene(0, 0, 406.4, 406.4, &doc);
    auto s = square("s", 195, 100, 4);
    scene.addElementItem(&doc, s);
    // Before the index is built: the item is listed under these bounds.
    scene.updateSelectionRadius(1.0, false);
    const QRectF beyondSplit(205, 99, 2, 6);
    REQUIRE(scene.elementsInRect(false, 0.0, beyondSplit).contains(scene.findElementItem(s)));

    for (const double px : {0.01, 0.001}) {
        CAPTURE(px);
        scene.updateSelectionRadius(px, false);
        const QRectF bounds = scene.findElementItem(s)->sceneBoundingRect();
        CHECK(bounds.left() == doctest::Approx(195 - 10 * px));
        // The hit band reaches 12.5 pixels beyond the outline.
        CHECK(scene.elementsInRect(false, 0.0, beyondSplit).isEmpty() ==
              (199 + 12.5 * px < beyondSplit.left()));
    }
    scene.removeElementItem(s);
    flushDeletes();
    // A stale entry would be read here after its item was deleted.
    CHECK(scene.elementsInRect(false, 0.0, beyondSplit).isEmpty());
    CHECK(scene.elementsInRect(false, 0.0, QRectF(190, 95, 20, 15)).isEmpty());
}
