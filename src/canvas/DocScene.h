#pragma once
// The scene of one design: the stock table, the program-zero marker, the background picture, the
// composite model picture, one item per element and one per toolpath. Scene units are millimetres.

#include "canvas/BackgroundSettings.h"
#include "canvas/NeedsPixelSize.h"
#include "canvas/SceneDocument.h"
#include "canvas/items/ElementItem.h"

#include <QGraphicsObject>
#include <QGraphicsScene>
#include <QHash>
#include <QImage>
#include <QMultiHash>
#include <QPainterPath>
#include <QPointer>

#include <functional>
#include <memory>

class BackgroundImage;
class CompositeModel;
class DocElementEx;
class IToolpath;
class QPixmap;
class QTimer;
class Table;
class ToolpathSceneItem;
class Zero;

class DocScene : public QGraphicsScene
{
    Q_OBJECT
public:
    DocScene(double x, double y, double width, double height, QObject* parent = nullptr);
    ~DocScene() override;

    // Follows the document's grid, job, background, model and selection signals.
    void attachDocument(SceneDocument* document);
    SceneDocument* document() const { return m_document; }

    // With followElement the item follows the element's geometry and layer signals and goes when the
    // element does; without, the caller hands it every change (a document that listens anyway and
    // removes the item before the element goes: one connection per element instead of four).
    ElementItem* addElementItem(SceneDocument* document, const std::shared_ptr<DocElementEx>& element,
                                bool followElement = true);
    // Brings the items of the document (a SceneDocument) in line with its selection, as its
    // selection signals do; a later signal of the same selection then finds nothing to do.
    void followSelection(const QObject* source);
    // Element items go later (deleteLater), so that a caller inside an item's handler is safe.
    void removeElementItem(const std::shared_ptr<DocElementEx>& element);
    // Every element item leaves; those of the listed elements first, in the list's order.
    void clearElementItems(const QVector<std::shared_ptr<DocElementEx>>& order = {});
    ElementItem* findElementItem(const QString& elementId) const;
    ElementItem* findElementItem(const std::shared_ptr<DocElementEx>& element) const;
    // The items of exactly these element records, topmost first.
    QVector<ElementItem*> elementItemsOf(const QVector<DocElementEx*>& elements) const;
    // Every element item, topmost first.
    void forEachElementItem(const std::function<void(ElementItem*)>& visit) const;
    QList<ElementItem*> elementItems() const;
    // Element items under a point, nearest outline first when several; locked layers left out on
    // request.
    QVector<ElementItem*> elementsAt(bool skipLocked, double x, double y) const;
    QVector<ElementItem*> selectedElementsAt(double x, double y) const;
    // Contained in the rectangle grown by margin, or crossing the rectangle itself.
    QVector<ElementItem*> elementsInRect(bool containedOnly, double margin, const QRectF& rect) const;
    QVector<ElementItem*> allElementItems() const;

    // The stock table's rectangle in scene coordinates, normalised.
    QRectF tableRect() const;
    Table* tableItem() const { return m_table; }
    Zero* zeroItem() const { return m_zeroMarker; }
    QPointF programZero() const;
    double gridSpacing() const;
    bool gridVisible() const;
    const BackgroundSettings& backgroundSettings() const { return m_background; }
    BackgroundImage* backgroundItem() const { return m_backgroundItem; }
    CompositeModel* compositeModelItem() const { return m_compositeItem; }

    QVector<ToolpathSceneItem*> toolpathItems() const;
    // Off hides every toolpath item; on shows those whose toolpath is enabled.
    void setRenderToolpath(bool render);
    bool renderToolpath() const { return m_renderToolpath; }
    // True while the Toolpaths tab is shown: the toolpath items show their tab handles.
    void setDisplayMode(bool toolpaths);
    bool showToolpathTabs() const { return m_showToolpathTabs; }

    // The pixel size last handed out when known, else that of the design view (then kept); 0
    // without a view.
    double pixelSize() const;
    // Above this many size-dependent items, a deferred update waits for the zoom to settle.
    static constexpr int kDeferredItemCount = 3000;
    static constexpr int kDeferMilliseconds = 100;
    bool pixelSizeUpdatePending() const;

public slots:
    void onGridSpacingChanged(double spacing, bool visible);
    void onDocumentSizeChanged(double width, double height);
    void onProgramZeroChanged(double x, double y);
    void onBackgroundSettingsChanged(BackgroundSettings settings);
    void onBackgroundImageChanged(QImage image);
    void onCompositeModelChanged(QImage image);
    void onToolpathAdded(IToolpath* toolpath);
    void onToolpathRemoved(IToolpath* toolpath);
    // Hands the pixel size to every size-dependent item; while zooming (defer) a large scene waits
    // until the steps stop.
    void updateSelectionRadius(double pixelSize, bool deferItemUpdate);

private slots:
    // Brings the items of the signalling document in line with its selection.
    void onDocumentSelectionChanged();

private:
    // Deletes an item that has left the scene once control is back in the event loop, as
    // deleteLater does (a handler of the item may still be on the stack).
    void deleteItemLater(QObject* item);
    // An element item the caller has taken out of the index: out of the scene, deleted later.
    void takeOutElementItem(ElementItem* item);
    friend class ElementItem;
    // An indexed item being deleted.
    void forgetItem(ElementItem* item);
    void followSelectionOf(SceneDocument* document);
    // The picture of a composite image; the relief's shared blank pictures are converted once for
    // every scene.
    static QPixmap compositePixmap(const QImage& image);

    QPointer<SceneDocument> m_document;
    Table* m_table = nullptr;
    Zero* m_zeroMarker = nullptr;
    BackgroundImage* m_backgroundItem = nullptr;
    CompositeModel* m_compositeItem = nullptr;
    qint64 m_compositeKey = 0;
    QTimer* m_pixelSizeTimer = nullptr;
    mutable double m_pixelSize = 0.0;
    bool m_renderToolpath = true;
    bool m_showToolpathTabs = true;
    BackgroundSettings m_background;
    // The element items by element identifier: removing the items of many elements one by one
    // must not walk the whole scene each time.
    QMultiHash<QString, ElementItem*> m_itemsById;
    // The document whose selection signals the scene follows already, so that adding its items does
    // not ask Qt again for each.
    QPointer<SceneDocument> m_followedSelection;
    // Per document, the selection revision the items last showed.
    QHash<const QObject*, quint64> m_syncedSelection;
    // The same for toolpath items: removing a design's toolpaths must not walk its elements' items.
    QMultiHash<QString, ToolpathSceneItem*> m_toolpathItems;
    // The items waiting for deleteItemLater, as children of one object deleted later.
    QPointer<QObject> m_leavingItems;
};
