/*
 * Checks the canvas item that stands for a relief component: where it sits, which part of it takes
 * hits, what it signals, and how a transform made on the canvas is carried over into the relief.
 * The item's rectangle follows the component's relief bounds, with the item's position at their
 * centre. While being dragged or scaled the item holds a pending transform; commitTransform
 * applies it to the component, resets the item and takes the new bounds. The last case covers the
 * group list, which is kept from innermost to outermost.
 */
#include "docfixture.h"

#include "canvas/DocScene.h"
#include "document/ComponentElement.h"
#include "relief/Component.h"
#include "relief/qvArtDoc.h"
#include "relief/relief2.h"

#include <QGraphicsScene>
#include <QSignalSpy>

using doctests::DocFixture;

namespace {

// Supplies a component with a uniformly filled 20 x 10 grid. The tests read the resulting size
// from reliefBounds instead of assuming it, so the grid can change without new expected numbers.
std::shared_ptr<art::Component> reliefComponent()
{
    auto grid = std::make_shared<art::relief>();
    REQUIRE(grid->allocate(20, 10));
    grid->fill(2.0f);
    auto c = std::make_shared<art::Component>("Part");
    c->setRelief(grid, 0.5);
    return c;
}

QRectF rectOf(const vx::Bounds2d& b)
{
    return QRectF(b.min.x, b.min.y, b.max.x - b.min.x, b.max.y - b.min.y);
}

} // namespace

TEST_CASE("component outline: placement, z order by layer and the hit band")
{
    DocFixture f;
    auto component = reliefComponent();
    ComponentElement item(f.doc.get(), component);
    const QRectF relief = rectOf(component->reliefBounds());
    REQUIRE(relief.width() > 0);
    CHECK(item.scene() == f.doc->scene());
    CHECK(item.reliefRect() == relief);
    CHECK(item.documentRect() == relief);
    CHECK(item.pos() == relief.center());
    // The local rectangle is centred on the item's own origin. That is why the position equals the
    // relief's centre, and why rotation and scaling on the canvas turn about the middle.
    CHECK(item.boundingRect() ==
          QRectF(-relief.width() / 2, -relief.height() / 2, relief.width(), relief.height()));
    CHECK(item.typeName() == "component");
    CHECK(item.toJson().isEmpty());
    // A uuid printed with braces: 36 characters plus 2.
    CHECK(item.uuid().toString().size() == 38);
    // Before a layer is set, the item stacks like one on an unlocked layer.
    CHECK(item.zValue() == 285);

    const struct
    {
        bool locked, visible;
        double z;
    } layers[] = {{true, true, 280}, {false, true, 285}, {false, false, 285}, {true, false, 280}};
    // The four combinations show that locking alone decides the z value, 280 or 285, and that
    // visibility leaves it untouched.
    for (const auto& l : layers) {
        CAPTURE(l.locked);
        CAPTURE(l.visible);
        Layer layer;
        layer.locked = l.locked;
        layer.visible = l.visible;
        item.setLayer(layer);
        CHECK(item.zValue() == l.z);
        CHECK(item.isVisible() == l.visible);
        CHECK(item.isLocked() == l.locked);
        CHECK(item.layer() == layer);
    }

    // The band along the border takes hits, the inside does not; it widens with the pixel size.
    for (const double pixel : {0.02, 0.1}) {
        CAPTURE(pixel);
        item.setPixelSize(pixel);
        CHECK(item.hitWidth() == doctest::Approx(25 * pixel));
        const double half = relief.width() / 2;
        // Half of the hit width lies inside the border. With a pixel size of 0.1 the width is 2.5
        // and the band reaches 1.25 inwards, so a point 1.125 from the edge hits and one 1.375
        // from it misses.
        const double band = 25 * pixel / 2;
        CHECK(item.shape().contains(QPointF(half - band * 0.9, 0)));
        CHECK(!item.shape().contains(QPointF(half - band * 1.1, 0)));
        CHECK(!item.shape().contains(QPointF(0, 0)));
    }
}

TEST_CASE("component outline: a null component keeps the empty rectangle at the origin")
{
    DocFixture f;
    ComponentElement item(f.doc.get(), nullptr);
    CHECK(item.reliefRect() == QRectF(0, 0, 0, 0));
    CHECK(item.pos() == QPointF(0, 0));
    // Committing must cope with having no component to transform.
    item.commitTransform();
    CHECK(item.pos() == QPointF(0, 0));
}

TEST_CASE("component outline: signals of moves and selection")
{
    DocFixture f;
    ComponentElement item(f.doc.get(), reliefComponent());
    QSignalSpy moved(&item, &ComponentElement::positionChanged);
    QSignalSpy changed(&item, &ComponentElement::changed);
    QSignalSpy unselected(&item, &DocElement::unselected);
    item.setPos(item.pos() + QPointF(3, 4));
    // One setPos that changes both x and y counts as one move.
    CHECK(moved.count() == 1);
    CHECK(changed.count() == 1);
    // Setting x through the Qt property system must be noticed just like a call to setPos.
    item.setProperty("x", 1.5);
    CHECK(item.x() == 1.5);
    CHECK(moved.count() == 2);

    // Qt ignores setSelected on an item without this flag, and the test would then see no signal.
    item.setFlag(QGraphicsItem::ItemIsSelectable, true);
    item.setSelected(true);
    CHECK(unselected.count() == 0);
    item.setSelected(false);
    CHECK(unselected.count() == 1);
}

TEST_CASE("component outline: committing a translation moves the relief and rebuilds the composite")
{
    DocFixture f;
    REQUIRE(f.doc->artDoc().get() != nullptr);
    auto component = reliefComponent();
    // Added before the rebuild counter is connected, so any rebuild caused by adding isn't
    // counted.
    f.doc->artDoc()->addComponent(component, false);
    ComponentElement item(f.doc.get(), component);
    const QRectF before = item.reliefRect();
    int rebuilt = 0;
    // Limits the life of the connection below. It is declared after the counter and so destroyed
    // before it, which keeps the lambda from writing to a dead variable.
    QObject context;
    QObject::connect(f.doc->artDoc().get(), &qvArtDoc::renderDataComplete, &context,
                     [&](tri_vec_ptr) { ++rebuilt; });
    QSignalSpy changed(&item, &ComponentElement::changed);

    item.setTransform(QTransform::fromTranslate(7, -3));
    item.setRotation(30); // dropped on commit
    item.commitTransform();
    const QRectF after = rectOf(component->reliefBounds());
    CHECK(after.x() == doctest::Approx(before.x() + 7));
    CHECK(after.y() == doctest::Approx(before.y() - 3));
    // The unchanged size also shows that the 30 degree rotation never reached the relief.
    CHECK(after.size() == before.size());
    CHECK(item.reliefRect() == after);
    CHECK(item.pos() == after.center());
    // The translation now lives in the relief and the position; if it also stayed in the item, the
    // next commit would apply it twice.
    CHECK(item.transform().isIdentity());
    CHECK(item.rotation() == 0);
    CHECK(rebuilt == 1);
    CHECK(changed.count() >= 1);

    SUBCASE("a scale is applied after the placement")
    {
        // The scale works about the document origin, not the relief's centre, so the left edge
        // doubles along with the width: an edge at 7 would land at 14.
        item.setTransform(QTransform::fromScale(2, 2));
        item.commitTransform();
        const QRectF scaled = rectOf(component->reliefBounds());
        CHECK(scaled.x() == doctest::Approx(after.x() * 2));
        CHECK(scaled.width() == doctest::Approx(after.width() * 2));
    }
}

TEST_CASE("canvas item groups: outermost last, read from and written to JSON")
{
    DocFixture f;
    ComponentElement a(f.doc.get(), nullptr), b(f.doc.get(), nullptr);
    CHECK(!a.isGrouped());
    CHECK(a.outerGroupId().isEmpty());
    // Leaving a group when in none does nothing.
    a.removeFromGroup();
    CHECK(!a.sharesGroupWith(&b));
    a.addToGroup("g1");
    // Adding the group that is already outermost changes nothing.
    a.addToGroup("g1");
    a.addToGroup("g2");
    CHECK(a.groups() == QStringList{"g1", "g2"});
    b.addToGroup("g2");
    CHECK(a.sharesGroupWith(&b));
    // Takes away the outermost group, g2, which was the one shared with the other item; g1 stays.
    a.removeFromGroup();
    CHECK(!a.sharesGroupWith(&b));

    QJsonObject json;
    a.writeGroups(json);
    CHECK(json["group_id"].toArray() == QJsonArray{"g1"});
    QJsonObject mixed;
    // The empty string and the number are skipped, and the valid entries are appended to the
    // groups already present, so g2 stays in front.
    mixed["group_id"] = QJsonArray{"x", "", 3, "y"};
    CHECK(b.readGroups(mixed));
    CHECK(b.groups() == QStringList{"g2", "x", "y"});
    CHECK(a.isSnapping());
    a.setSnapping(false);
    CHECK(!a.isSnapping());
}
