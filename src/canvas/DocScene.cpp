#include "canvas/DocScene.h"

#include "canvas/CADView.h"
#include "elements/DocElementEx.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QPainter>
#include <QPen>
#include <QPixmap>

#include <algorithm>
#include <utility>

namespace {
// Stacking: background under the table under the model picture under the elements.
constexpr double kBackgroundZ = -30;
constexpr double kTableZ = -20;
constexpr double kModelZ = -10;
constexpr double kZeroZ = 10;
constexpr double kZeroMarkerMm = 5.0;
} // namespace

DocScene::DocScene(double x, double y, double width, double height, QObject* parent)
    : QGraphicsScene(x, y, width, height, parent)
{
    m_compositeItem = new QGraphicsPixmapItem;
    m_compositeItem->setZValue(kModelZ);
    addItem(m_compositeItem);
    m_table = new QGraphicsRectItem;
    m_table->setZValue(kTableZ);
    m_table->setBrush(Qt::white);
    addItem(m_table);
    m_zeroMarker =
        new QGraphicsRectItem(-kZeroMarkerMm / 2, -kZeroMarkerMm / 2, kZeroMarkerMm, kZeroMarkerMm);
    m_zeroMarker->setZValue(kZeroZ);
    addItem(m_zeroMarker);
    m_backgroundItem = new QGraphicsPixmapItem;
    m_backgroundItem->setZValue(kBackgroundZ);
    m_backgroundItem->setVisible(false);
    addItem(m_backgroundItem);
    onDocumentSizeChanged(width, height);
}

DocScene::~DocScene()
{
    // The base class deletes the items after this part is gone: they must not reach the index.
    for (ElementItem* item : std::as_const(m_itemsById))
        disconnect(item, &QObject::destroyed, this, nullptr);
}

void DocScene::attachDocument(SceneDocument* document)
{
    if (m_document)
        m_document->disconnect(this);
    m_document = document;
    if (!document)
        return;
    connect(document, &SceneDocument::gridChanged, this, &DocScene::onGridSpacingChanged);
    connect(document, &SceneDocument::documentSizeChanged, this, &DocScene::onDocumentSizeChanged);
    connect(document, &SceneDocument::programZeroChanged, this, &DocScene::onProgramZeroChanged);
    connect(document, &SceneDocument::backgroundSettingsChanged, this,
            &DocScene::onBackgroundSettingsChanged);
    connect(document, &SceneDocument::backgroundImageChanged, this, &DocScene::onBackgroundImageChanged);
    connect(document, &SceneDocument::compositeModelChanged, this, &DocScene::onCompositeModelChanged);
}

void DocScene::addElementItem(SceneDocument* document, const std::shared_ptr<DocElementEx>& element)
{
    if (!element)
        return;
    auto* item = new ElementItem(document, element);
    item->setPixelSize(pixelSize() > 0 ? pixelSize() : NeedsPixelSize::defaultPixelSize());
    addItem(item);
    m_itemsById.insert(item->elementId(), item);
    connect(item, &QObject::destroyed, this,
            [this, item, id = item->elementId()] { m_itemsById.remove(id, item); });
    connect(element.get(), &DocElementEx::geometryChanged, item, &ElementItem::onGeometryChanged);
    connect(element.get(), &DocElementEx::layerChanged, item, &ElementItem::onLayerChanged);
    connect(element.get(), &QObject::destroyed, item, &QObject::deleteLater);
    if (document) {
        connect(document, &SceneDocument::selectionChanged, item, &ElementItem::onDocSelectionChanged);
        connect(document, &SceneDocument::selectedElementsChanged, item, &ElementItem::onDocSelectionChanged);
    }
}

QList<ElementItem*> DocScene::elementItems() const
{
    QList<ElementItem*> out;
    for (QGraphicsItem* item : items())
        if (auto* element = dynamic_cast<ElementItem*>(item))
            out.append(element);
    return out;
}

namespace {
QVector<ElementItem*> elementItemsOf(const QList<QGraphicsItem*>& items)
{
    QVector<ElementItem*> out;
    for (QGraphicsItem* item : items)
        if (auto* element = dynamic_cast<ElementItem*>(item))
            out.append(element);
    return out;
}
} // namespace

QVector<ElementItem*> DocScene::elementsAt(bool skipLocked, double x, double y) const
{
    QVector<ElementItem*> out =
        elementItemsOf(items(QPointF(x, y), Qt::IntersectsItemShape, Qt::DescendingOrder, QTransform()));
    if (skipLocked)
        out.erase(std::remove_if(out.begin(), out.end(), [](ElementItem* e) { return e->layer().locked; }),
                  out.end());
    if (out.size() > 1) {
        QVector<std::pair<double, ElementItem*>> keyed;
        keyed.reserve(out.size());
        for (ElementItem* e : std::as_const(out))
            keyed.append({e->distanceTo(x, y), e});
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (int i = 0; i < keyed.size(); ++i)
            out[i] = keyed[i].second;
    }
    return out;
}

QVector<ElementItem*> DocScene::selectedElementsAt(double x, double y) const
{
    QVector<ElementItem*> out;
    for (ElementItem* e : elementsAt(true, x, y))
        if (e->isSelected())
            out.append(e);
    return out;
}

QVector<ElementItem*> DocScene::elementsInRect(bool containedOnly, double margin, const QRectF& rect) const
{
    if (containedOnly)
        return elementItemsOf(items(rect.adjusted(-margin, -margin, margin, margin), Qt::ContainsItemShape,
                                    Qt::DescendingOrder));
    return elementItemsOf(items(rect, Qt::IntersectsItemShape, Qt::DescendingOrder));
}

QVector<ElementItem*> DocScene::allElementItems() const
{
    return elementItemsOf(items(Qt::DescendingOrder));
}

ElementItem* DocScene::findElementItem(const QString& elementId) const
{
    // The latest item made for that id, which is also the topmost of them.
    return m_itemsById.value(elementId);
}

void DocScene::removeItemsOf(const std::shared_ptr<DocElementEx>& element)
{
    if (!element)
        return;
    const QString id = element->id();
    for (ElementItem* item : m_itemsById.values(id)) {
        m_itemsById.remove(id, item);
        removeItem(item);
        item->deleteLater();
    }
}

void DocScene::clearItems()
{
    for (ElementItem* item : std::as_const(m_itemsById)) {
        removeItem(item);
        item->deleteLater();
    }
    m_itemsById.clear();
}

QRectF DocScene::tableRect() const
{
    return m_table->mapRectToScene(m_table->rect()).normalized();
}

double DocScene::pixelSize() const
{
    for (QGraphicsView* view : views()) {
        if (auto* cad = qobject_cast<CADView*>(view)) {
            const QRectF unit = cad->viewportTransform().inverted().mapRect(QRectF(0, 0, 1, 1));
            return unit.width();
        }
    }
    return 0.0;
}

void DocScene::onGridSpacingChanged(double spacing, bool visible)
{
    m_gridSpacing = spacing;
    m_gridVisible = visible;
    m_table->update();
}

void DocScene::onDocumentSizeChanged(double width, double height)
{
    m_table->setRect(QRectF(0, 0, width, height).normalized());
    m_compositeRect = QRectF(0, 0, width, height).normalized();
    placeCompositeModel();
}

void DocScene::placeCompositeModel()
{
    const QPixmap pixmap = m_compositeItem->pixmap();
    m_compositeItem->setPos(m_compositeRect.topLeft());
    if (pixmap.isNull() || pixmap.width() == 0 || pixmap.height() == 0) {
        m_compositeItem->setTransform(QTransform());
        return;
    }
    m_compositeItem->setTransform(QTransform::fromScale(m_compositeRect.width() / pixmap.width(),
                                                        m_compositeRect.height() / pixmap.height()));
}

void DocScene::onProgramZeroChanged(double x, double y)
{
    m_zero = QPointF(x, y);
    m_zeroMarker->setPos(m_zero);
}

void DocScene::onBackgroundSettingsChanged(BackgroundSettings settings)
{
    m_background = settings;
    m_backgroundItem->setVisible(settings.visible);
    m_backgroundItem->setRotation(settings.rotation);
    m_backgroundItem->setScale(settings.scale);
    m_backgroundItem->setOpacity(settings.opacity);
    m_backgroundItem->setPos(settings.position);
}

void DocScene::onBackgroundImageChanged(QImage image)
{
    m_background.image = image;
    m_backgroundItem->setPixmap(QPixmap::fromImage(image));
}

void DocScene::onCompositeModelChanged(QImage image)
{
    if (!m_compositeItem)
        return;
    m_compositeItem->setPixmap(QPixmap::fromImage(image, Qt::ColorOnly));
    placeCompositeModel();
}
