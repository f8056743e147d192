#pragma once
// The scene of one design: the stock table, the program-zero marker, the background picture, the
// composite model picture and one item per element. Scene units are millimetres.

#include "canvas/BackgroundSettings.h"
#include "canvas/ElementItem.h"
#include "canvas/NeedsPixelSize.h"
#include "canvas/SceneDocument.h"

#include <QGraphicsObject>
#include <QGraphicsScene>
#include <QImage>
#include <QMultiHash>
#include <QPainterPath>
#include <QPointer>

#include <memory>

class DocElementEx;
class QGraphicsPixmapItem;
class QGraphicsRectItem;

class DocScene : public QGraphicsScene
{
    Q_OBJECT
public:
    DocScene(double x, double y, double width, double height, QObject* parent = nullptr);
    ~DocScene() override;

    // Follows the document's grid, job, background, model and selection signals.
    void attachDocument(SceneDocument* document);
    SceneDocument* document() const { return m_document; }

    void addElementItem(SceneDocument* document, const std::shared_ptr<DocElementEx>& element);
    // Element items go later (deleteLater), so that a caller inside an item's handler is safe.
    void removeItemsOf(const std::shared_ptr<DocElementEx>& element);
    void clearItems();
    ElementItem* findElementItem(const QString& elementId) const;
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
    QGraphicsRectItem* tableItem() const { return m_table; }
    QPointF programZero() const { return m_zero; }
    double gridSpacing() const { return m_gridSpacing; }
    bool gridVisible() const { return m_gridVisible; }
    const BackgroundSettings& backgroundSettings() const { return m_background; }
    QGraphicsPixmapItem* backgroundItem() const { return m_backgroundItem; }
    QGraphicsPixmapItem* compositeModelItem() const { return m_compositeItem; }
    QRectF compositeModelRect() const { return m_compositeRect; }

    // Scene units per pixel of the first view, or 0 without a view.
    double pixelSize() const;

public slots:
    void onGridSpacingChanged(double spacing, bool visible);
    void onDocumentSizeChanged(double width, double height);
    void onProgramZeroChanged(double x, double y);
    void onBackgroundSettingsChanged(BackgroundSettings settings);
    void onBackgroundImageChanged(QImage image);
    void onCompositeModelChanged(QImage image);

private:
    void placeCompositeModel();

    QPointer<SceneDocument> m_document;
    QGraphicsRectItem* m_table = nullptr;
    QGraphicsRectItem* m_zeroMarker = nullptr;
    QGraphicsPixmapItem* m_backgroundItem = nullptr;
    QGraphicsPixmapItem* m_compositeItem = nullptr;
    QRectF m_compositeRect;
    QPointF m_zero;
    double m_gridSpacing = 0.0;
    bool m_gridVisible = false;
    BackgroundSettings m_background;
    // The element items by element identifier: removing the items of many elements one by one
    // must not walk the whole scene each time.
    QMultiHash<QString, ElementItem*> m_itemsById;
};
