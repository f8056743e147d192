#include "canvas/DocScene.h"

#include "canvas/CADView.h"
#include "canvas/items/BackgroundImage.h"
#include "canvas/items/CompositeModel.h"
#include "canvas/items/Table.h"
#include "canvas/items/ToolpathSceneItem.h"
#include "canvas/items/Zero.h"
#include "elements/DocElementEx.h"
#include "relief/qvArtDoc.h"
#include "toolpaths/IToolpath.h"

#include "base/logging.h"

#include <QPixmap>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <vector>

DocScene::DocScene(double x, double y, double width, double height, QObject* parent)
    : QGraphicsScene(x, y, width, height, parent)
{
    m_table = new Table;
    m_zeroMarker = new Zero;
    m_compositeItem = new CompositeModel;
    addItem(m_compositeItem);
    addItem(m_table);
    addItem(m_zeroMarker);

    m_pixelSizeTimer = new QTimer(this);
    m_pixelSizeTimer->setSingleShot(true);
    m_pixelSizeTimer->setInterval(kDeferMilliseconds);
    connect(m_pixelSizeTimer, &QTimer::timeout, this, [this] { updateSelectionRadius(m_pixelSize, false); });

    m_table->setWidth(width);
    m_table->setHeight(height);
    m_compositeItem->setDocumentSize(width, height);
    // Before any view there is no pixel size; a marker of size 0 would vanish, so it keeps its own.
    if (pixelSize() > 0)
        m_zeroMarker->setPixelSize(pixelSize());

    m_backgroundItem = new BackgroundImage;
    m_backgroundItem->setVisible(m_background.visible);
    addItem(m_backgroundItem);
    m_table->setAcceptDrops(true);
}

DocScene::~DocScene()
{
    // The base class deletes the items after this part is gone: they must not reach the index.
    for (ElementItem* item : std::as_const(m_itemsById))
        item->m_index = nullptr;
}

void DocScene::attachDocument(SceneDocument* document)
{
    if (m_document) {
        // Its selection signals go too.
        m_document->disconnect(this);
        if (m_followedSelection == m_document)
            m_followedSelection = nullptr;
    }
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
    connect(document, &SceneDocument::toolpathAdded, this, &DocScene::onToolpathAdded);
    connect(document, &SceneDocument::toolpathRemoved, this, &DocScene::onToolpathRemoved);
}

ElementItem* DocScene::addElementItem(SceneDocument* document, const std::shared_ptr<DocElementEx>& element,
                                      bool followElement)
{
    if (!element)
        return nullptr;
    auto* item = new ElementItem(document, element);
    item->setPixelSize(pixelSize() > 0 ? pixelSize() : NeedsPixelSize::defaultPixelSize());
    addItem(item);
    m_itemsById.insert(item->elementId(), item);
    item->m_index = this;
    if (followElement) {
        connect(element.get(), &DocElementEx::geometryChanged, item, &ElementItem::onGeometryChanged);
        connect(element.get(), &DocElementEx::layerChanged, item, &ElementItem::onLayerChanged);
        // An item that has already left the scene is deleted with the others that left with it.
        connect(element.get(), &QObject::destroyed, item, [item] {
            if (!item->parent())
                item->deleteLater();
        });
    }
    followSelectionOf(document);
    return item;
}

void DocScene::followSelectionOf(SceneDocument* document)
{
    // One connection per document, not per item: adding and signalling a large design stays cheap.
    if (!document || document == m_followedSelection)
        return;
    connect(document, &SceneDocument::selectionChanged, this, &DocScene::onDocumentSelectionChanged,
            Qt::UniqueConnection);
    connect(document, &SceneDocument::selectedElementsChanged, this, &DocScene::onDocumentSelectionChanged,
            Qt::UniqueConnection);
    m_followedSelection = document;
}

void DocScene::forgetItem(ElementItem* item)
{
    m_itemsById.remove(item->elementId(), item);
}

void DocScene::onDocumentSelectionChanged()
{
    followSelection(sender());
}

void DocScene::followSelection(const QObject* source)
{
    // Read before the items are asked: a change they cause makes the next signal ask again.
    const auto* document = qobject_cast<const SceneDocument*>(source);
    const quint64 revision = document ? document->selectionRevision() : 0;
    if (revision != 0 && m_syncedSelection.value(source) == revision)
        return;
    // A copy: an item's selection change may reach the document, whose listeners may add or
    // remove items.
    const QList<ElementItem*> items = m_itemsById.values();
    for (ElementItem* item : items)
        if (item->document() == source)
            item->onDocSelectionChanged();
    if (revision != 0)
        m_syncedSelection.insert(source, revision);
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
QVector<ElementItem*> elementItemsIn(const QList<QGraphicsItem*>& items)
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
        elementItemsIn(items(QPointF(x, y), Qt::IntersectsItemShape, Qt::DescendingOrder, QTransform()));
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
        return elementItemsIn(items(rect.adjusted(-margin, -margin, margin, margin), Qt::ContainsItemShape,
                                    Qt::DescendingOrder));
    return elementItemsIn(items(rect, Qt::IntersectsItemShape, Qt::DescendingOrder));
}

QVector<ElementItem*> DocScene::allElementItems() const
{
    return elementItemsIn(items(Qt::DescendingOrder));
}

ElementItem* DocScene::findElementItem(const QString& elementId) const
{
    // The latest item made for that id, which is also the topmost of them.
    return m_itemsById.value(elementId);
}

void DocScene::removeElementItem(const std::shared_ptr<DocElementEx>& element)
{
    if (!element)
        return;
    const QString id = element->id();
    for (ElementItem* item : m_itemsById.values(id)) {
        m_itemsById.remove(id, item);
        takeOutElementItem(item);
    }
}

void DocScene::clearElementItems(const QVector<std::shared_ptr<DocElementEx>>& order)
{
    // The scene searches its own lists from the front: items leaving in the order they came cost
    // half of what any other order (the hash's) costs. An identifier two elements share is met
    // twice; its items left the first time (an item out of the index has left).
    int left = 0;
    for (const auto& element : order) {
        if (!element)
            continue;
        const QString& id = element->id();
        for (auto it = m_itemsById.constFind(id); it != m_itemsById.constEnd() && it.key() == id; ++it)
            if (it.value()->m_index) {
                takeOutElementItem(it.value());
                ++left;
            }
    }
    if (left < m_itemsById.size())
        for (ElementItem* item : std::as_const(m_itemsById))
            if (item->m_index)
                takeOutElementItem(item);
    m_itemsById.clear();
}

void DocScene::takeOutElementItem(ElementItem* item)
{
    item->m_index = nullptr;
    removeItem(item);
    deleteItemLater(item);
}

// One posted deletion for all the items that leave together: a posted event per item woke the
// event loop once for each of them, which made opening a large design over another a quarter
// slower.
void DocScene::deleteItemLater(QObject* item)
{
    if (!m_leavingItems) {
        m_leavingItems = new QObject(this);
        m_leavingItems->deleteLater();
    }
    item->setParent(m_leavingItems);
}

ElementItem* DocScene::findElementItem(const std::shared_ptr<DocElementEx>& element) const
{
    return element ? findElementItem(element->id()) : nullptr;
}

QVector<ElementItem*> DocScene::elementItemsOf(const QVector<DocElementEx*>& elements) const
{
    QVector<ElementItem*> out;
    for (ElementItem* item : allElementItems())
        if (elements.contains(item->element().get()))
            out.append(item);
    return out;
}

void DocScene::forEachElementItem(const std::function<void(ElementItem*)>& visit) const
{
    for (ElementItem* item : allElementItems())
        visit(item);
}

QRectF DocScene::tableRect() const
{
    return m_table->tableRect();
}

QPointF DocScene::programZero() const
{
    return m_zeroMarker->pos();
}

double DocScene::gridSpacing() const
{
    return m_table->gridSpacing();
}

bool DocScene::gridVisible() const
{
    return m_table->gridVisible();
}

double DocScene::pixelSize() const
{
    if (m_pixelSize > 0)
        return m_pixelSize;
    double found = 0.0;
    for (QGraphicsView* view : views())
        if (auto* cad = qobject_cast<CADView*>(view))
            found = cad->viewportTransform().inverted().mapRect(QRectF(0, 0, 1, 1)).width();
    m_pixelSize = found;
    return found;
}

bool DocScene::pixelSizeUpdatePending() const
{
    return m_pixelSizeTimer->isActive();
}

void DocScene::updateSelectionRadius(double pixelSize, bool deferItemUpdate)
{
    m_pixelSize = pixelSize;
    QVector<NeedsPixelSize*> collected;
    collected.reserve(8000);
    for (QGraphicsItem* item : items(Qt::DescendingOrder)) {
        // Element items are cheap and what the user works on: always at once.
        if (auto* element = dynamic_cast<ElementItem*>(item))
            element->setPixelSize(pixelSize);
        else if (auto* sized = dynamic_cast<NeedsPixelSize*>(item))
            collected.append(sized);
    }
    if (deferItemUpdate && collected.size() > kDeferredItemCount) {
        m_pixelSizeTimer->start();
        return;
    }
    for (NeedsPixelSize* sized : std::as_const(collected))
        sized->setPixelSize(pixelSize);
}

void DocScene::onGridSpacingChanged(double spacing, bool visible)
{
    m_table->setGridSpacing(spacing);
    m_table->setGridVisible(visible);
}

void DocScene::onDocumentSizeChanged(double width, double height)
{
    m_table->setWidth(width);
    m_table->setHeight(height);
    m_compositeItem->setDocumentSize(width, height);
}

void DocScene::onProgramZeroChanged(double x, double y)
{
    m_zeroMarker->setPos(x, y);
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
    m_backgroundItem->setImage(image);
}

void DocScene::onCompositeModelChanged(QImage image)
{
    if (!m_compositeItem)
        return;
    // An empty relief comes back as the same shared blank picture on every change; converting it
    // again would only copy megabytes.
    if (!image.isNull() && image.cacheKey() == m_compositeKey)
        return;
    m_compositeKey = image.cacheKey();
    m_compositeItem->setPixmap(compositePixmap(image));
}

QPixmap DocScene::compositePixmap(const QImage& image)
{
    if (image.isNull())
        return {};
    if (!isBlankCompositeImage(image.cacheKey()))
        return QPixmap::fromImage(image, Qt::ColorOnly);
    // Every new design's scene gets the shared blank picture of its empty relief: converting it for
    // each one cost more than the rest of making the document. Kept while the relief keeps that
    // picture; never freed, as pixmaps must not outlive the application object.
    static auto* blanks = new std::vector<std::pair<qint64, QPixmap>>;
    blanks->erase(std::remove_if(blanks->begin(), blanks->end(),
                                 [](const auto& entry) { return !isBlankCompositeImage(entry.first); }),
                  blanks->end());
    for (const auto& entry : *blanks)
        if (entry.first == image.cacheKey())
            return entry.second;
    blanks->emplace_back(image.cacheKey(), QPixmap::fromImage(image, Qt::ColorOnly));
    return blanks->back().second;
}

QVector<ToolpathSceneItem*> DocScene::toolpathItems() const
{
    QVector<ToolpathSceneItem*> out;
    out.reserve(m_toolpathItems.size());
    for (ToolpathSceneItem* item : std::as_const(m_toolpathItems))
        out.append(item);
    return out;
}

void DocScene::onToolpathAdded(IToolpath* toolpath)
{
    if (!toolpath)
        return;
    auto* item = new ToolpathSceneItem(toolpath->uuid());
    connect(toolpath, &IToolpath::toolpathStrokeChnaged, item, &ToolpathSceneItem::onRenderContoursChanged);
    connect(toolpath, &IToolpath::tabLocationsChanged, item, &ToolpathSceneItem::onTabLocationsChanged);
    connect(toolpath, &IToolpath::enableChanged, item, &ToolpathSceneItem::onEnabledChanged);
    connect(toolpath, &IToolpath::hoverStateChanged, item, &ToolpathSceneItem::onHoverChanged);
    // Before any view the size is not known; the item then keeps its own until the first zoom.
    if (pixelSize() > 0)
        item->setPixelSize(pixelSize());
    item->setParent(this);
    addItem(item);
    m_toolpathItems.insert(toolpath->uuid(), item);
    connect(item, &QObject::destroyed, this,
            [this, item, id = toolpath->uuid()] { m_toolpathItems.remove(id, item); });
    item->onRenderContoursChanged(toolpath->stroke());
    // No toolpath kind places tabs yet: every list of tab locations starts empty.
    item->onTabLocationsChanged(QVector<QPointF>());
    item->onEnabledChanged(toolpath->isEnabled());
    item->onHoverChanged(toolpath->isHovered());
    item->setVisible(m_renderToolpath && toolpath->isEnabled());
    item->setTabsVisible(m_showToolpathTabs);
    item->update();
    vx::LogInfo("void DocScene::onToolpathAdded(IToolpath * tp), " + toolpath->typeName());
}

void DocScene::onToolpathRemoved(IToolpath* toolpath)
{
    if (!toolpath)
        return;
    const QString id = toolpath->uuid();
    for (ToolpathSceneItem* item : m_toolpathItems.values(id)) {
        m_toolpathItems.remove(id, item);
        removeItem(item);
        deleteItemLater(item);
    }
    vx::LogInfo("void DocScene::onToolpathRemoved(IToolpath * tp), " + toolpath->typeName());
}

void DocScene::setRenderToolpath(bool render)
{
    m_renderToolpath = render;
    for (ToolpathSceneItem* item : toolpathItems())
        item->setVisible(render && item->isToolpathEnabled());
}

void DocScene::setDisplayMode(bool toolpaths)
{
    m_showToolpathTabs = toolpaths;
    for (ToolpathSceneItem* item : toolpathItems())
        item->setTabsVisible(toolpaths);
}
