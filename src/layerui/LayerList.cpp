/*
 * Shows a document's layers as rows and turns what the user does to a row into changes of that
 * document. setDocument routes the document's signals to onDocChanged, which calls rebuild only
 * when rowsMatch finds a difference. rebuild creates the row widgets and wireRow ties their
 * signals to the handlers here. A typical handler finds its layer through selectedLayer, pushes an
 * action and rebuilds. Rows and layers are linked by position and by the layer id kept under
 * Qt::UserRole, so both have to stay in step with the document.
 */
#include "layerui/LayerList.h"

#include "layerui/LayerWidget.h"

#include "actions/LayerActions.h"
#include "document/CADDoc.h"
#include "widgets/DialogRunner.h"

#include <QDebug>

#include <algorithm>
#include <utility>

namespace {

// Gives the list's size, not -1, when no layer has the id, so callers must compare the result with
// the size before indexing. With duplicate ids the first one wins.
int indexOf(const std::vector<Layer>& layers, const QString& id)
{
    const auto found =
        std::find_if(layers.begin(), layers.end(), [&id](const Layer& layer) { return layer.uuid == id; });
    return static_cast<int>(found - layers.begin());
}

} // namespace

LayerList::LayerList(QWidget* parent) : QListWidget(parent)
{
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Dropping a row moves it inside the list's own model before this runs, so onRowsMoved already
    // sees the new row order.
    connect(model(), &QAbstractItemModel::rowsMoved, model(),
            [this](const QModelIndex&, int start, int end, const QModelIndex&, int row) {
                onRowsMoved(start, end, row);
            });
}

void LayerList::setDocument(CADDoc* doc)
{
    // Without this, a document bound earlier would go on triggering this list. On the first call
    // the handles are empty and disconnecting them does nothing.
    disconnect(m_docConnection);
    disconnect(m_undoConnection);
    disconnect(m_destroyedConnection);
    m_doc = doc;
    if (doc) {
        m_docConnection = connect(doc, &CADDoc::fileChanged, this, &LayerList::onDocChanged);
        // An undo step may move only the active layer, which changes nothing in the file.
        m_undoConnection = connect(doc, &CADDoc::undoChanged, this, &LayerList::onDocChanged);
        // The rows hold the document too: they go with it.
        m_destroyedConnection = connect(doc, &QObject::destroyed, this, [this] {
            clear();
            m_activeLayerId.clear();
        });
    }
    rebuild();
}

CADDoc* LayerList::document() const
{
    return m_doc;
}

// Compares by position, so the same layers in another order count as a difference. The row count
// is checked first, which keeps the index into layers within range in the loop.
bool LayerList::rowsMatch(const std::vector<Layer>& layers, const QString& activeId) const
{
    if (static_cast<int>(layers.size()) != count() || activeId != m_activeLayerId)
        return false;
    for (int i = 0; i < count(); ++i) {
        const Layer& layer = layers[static_cast<std::size_t>(i)];
        if (item(i)->data(Qt::UserRole).toString() != layer.uuid)
            return false;
        // A rename, colour, visibility or lock change (undo and redo among them) shows at once.
        const LayerWidget* row = rowWidget(i);
        if (!row || row->layer() != layer)
            return false;
    }
    return true;
}

void LayerList::onDocChanged()
{
    if (!m_doc)
        return;
    if (!rowsMatch(m_doc->layers(), m_doc->activeLayerId()))
        rebuild();
}

void LayerList::rebuild()
{
    // clear() drops the current row, so its number is read beforehand. The position is kept, not
    // the layer: with row 3 current and only three layers left, no row is made current again.
    const int current = currentRow();
    // The rows go with deleteLater, so a row may rebuild the list from inside its own signal.
    clear();
    m_activeLayerId.clear();
    if (!m_doc)
        return;
    const std::vector<Layer> layers = m_doc->layers();
    m_activeLayerId = m_doc->activeLayerId();
    const int usable = LayerActions::countVisibleLayers(m_doc);
    const int selected = m_doc->selectionCount();
    for (int i = 0; i < static_cast<int>(layers.size()); ++i) {
        const Layer& layer = layers[static_cast<std::size_t>(i)];
        auto* item = new QListWidgetItem;
        // The item has to be in the list before setItemWidget, which needs its index to place the
        // widget.
        insertItem(count(), item);
        auto* row = new LayerWidget(this, layer, layer.uuid == m_activeLayerId, usable, selected, m_doc);
        row->rowIndex = i;
        const QSize hint = row->minimumSizeHint();
        item->setSizeHint(hint.isValid() ? hint : QSize());
        setItemWidget(item, row);
        // rowsMatch and onRowsMoved read this id back; it travels with the item when a row is
        // dragged.
        item->setData(Qt::UserRole, layer.uuid);
        wireRow(row, item);
    }
    if (current >= 0 && current < count())
        setCurrentRow(current);
}

// The row signals reach two kinds of handler. The toggles and the moves use the id they are given,
// while colour, delete, activate, move selection, rename and select all ignore it and act on the
// selected row. For those the row must be selected first, which is what selectLayer does.
void LayerList::wireRow(LayerWidget* row, QListWidgetItem* item)
{
    connect(row, &LayerWidget::selectLayer, this, [this, item] { setCurrentItem(item); });
    connect(row, &LayerWidget::colorClicked, this, &LayerList::setColor);
    connect(row, &LayerWidget::deleteLayer, this, &LayerList::deleteSelected);
    connect(row, &LayerWidget::activateLayer, this, &LayerList::activate);
    connect(row, &LayerWidget::moveSelectedToLayer, this, &LayerList::moveElementsToLayer);
    connect(row, &LayerWidget::toggleVisible, this, [this](const QString& id) { toggleRowLayer(id, true); });
    connect(row, &LayerWidget::toggleLock, this, [this](const QString& id) { toggleRowLayer(id, false); });
    connect(row, &LayerWidget::renameLayer, this, &LayerList::rename);
    connect(row, &LayerWidget::selectAllOnLayer, this, &LayerList::selectAllOnLayer);
    connect(row, &LayerWidget::newLayer, this, &LayerList::onNewLayer);
    connect(row, &LayerWidget::moveUp, this, [this](const QString& id) { moveLayer(id, true); });
    connect(row, &LayerWidget::moveDown, this, [this](const QString& id) { moveLayer(id, false); });
}

LayerWidget* LayerList::rowWidget(int row) const
{
    QListWidgetItem* at = item(row);
    return at ? qobject_cast<LayerWidget*>(itemWidget(at)) : nullptr;
}

// Uses the row number as an index into a fresh copy of the document's layers, so it relies on the
// rows having the document's order. When it returns false, the caller's layer is left untouched.
bool LayerList::selectedLayer(Layer& layer) const
{
    const QList<QListWidgetItem*> selected = selectedItems();
    if (selected.isEmpty() || !m_doc)
        return false;
    const int r = row(selected.front());
    const std::vector<Layer> layers = m_doc->layers();
    if (r < 0 || r >= static_cast<int>(layers.size()))
        return false;
    layer = layers[static_cast<std::size_t>(r)];
    return true;
}

void LayerList::deleteSelected()
{
    Layer layer;
    if (!selectedLayer(layer))
        return;
    m_doc->pushUndo(LayerActions::DeleteLayer(m_doc, layer.uuid));
    rebuild();
}

void LayerList::moveElementsToLayer()
{
    Layer layer;
    if (!selectedLayer(layer))
        return;
    m_doc->pushUndo(LayerActions::MoveSelectedToLayer(m_doc, layer.uuid));
    rebuild();
}

void LayerList::rename()
{
    Layer layer;
    if (!selectedLayer(layer))
        return;
    QString name;
    // Cancelling and confirming an empty name both end here, before anything is pushed.
    if (!dialogrunner::promptText(this, tr("Enter new layer name"), layer.name, name) || name.isEmpty())
        return;
    m_doc->pushUndo(LayerActions::SetLayerName(m_doc, layer.uuid, name));
    rebuild();
}

void LayerList::activate()
{
    Layer layer;
    if (!selectedLayer(layer))
        return;
    // Activating the layer that is already active adds no undo entry.
    if (layer.uuid != m_doc->activeLayerId())
        m_doc->pushUndo(LayerActions::SetActivelayer(m_doc, layer.uuid));
    rebuild();
}

void LayerList::selectAllOnLayer()
{
    Layer layer;
    if (selectedLayer(layer))
        LayerActions::selectAllOnLayer(m_doc, layer.uuid);
}

void LayerList::toggleVisible()
{
    Layer layer;
    if (selectedLayer(layer))
        toggleRowLayer(layer.uuid, true);
}

void LayerList::toggleLock()
{
    Layer layer;
    if (selectedLayer(layer))
        toggleRowLayer(layer.uuid, false);
}

// The flag chooses what is flipped: true for visibility, false for the lock. An unknown id changes
// nothing in the document, but the rows are still rebuilt.
void LayerList::toggleRowLayer(const QString& id, bool visibility)
{
    if (!m_doc)
        return;
    const std::vector<Layer> layers = m_doc->layers();
    const int index = indexOf(layers, id);
    // New shapes go onto the active layer: it stays visible and unlocked.
    if (index < static_cast<int>(layers.size()) && id != m_doc->activeLayerId()) {
        const Layer& layer = layers[static_cast<std::size_t>(index)];
        m_doc->pushUndo(visibility ? LayerActions::ShowLayer(m_doc, id, !layer.visible)
                                   : LayerActions::LockLayer(m_doc, id, !layer.locked));
    }
    rebuild();
}

void LayerList::setColor()
{
    Layer layer;
    if (!selectedLayer(layer))
        return;
    int rgb = 0;
    if (!m_colorPicker || !m_colorPicker(this, rgb))
        return;
    m_doc->pushUndo(
        LayerActions::SetLayerColor(m_doc, layer.uuid, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
    rebuild();
}

void LayerList::onNewLayer()
{
    if (!m_doc)
        return;
    QString name;
    if (!dialogrunner::promptText(this, tr("Enter new layer name"), QString(), name) || name.isEmpty())
        return;
    m_doc->pushUndo(LayerActions::CreateLayer(m_doc, name));
    rebuild();
}

void LayerList::moveLayer(const QString& id, bool up)
{
    if (!m_doc)
        return;
    const std::vector<Layer> layers = m_doc->layers();
    const int size = static_cast<int>(layers.size());
    const int index = indexOf(layers, id);
    // An unknown id has index equal to size and fails both tests. With three layers, indexes 1 and
    // 2 can go up, and 0 and 1 can go down.
    if (up ? !(index > 0 && index < size) : !(index < size - 1))
        return;
    LayerActions::moveLayer(m_doc, id, up);
    rebuild();
    // rebuild restored the old row number, where the neighbour now sits. Stepping by one keeps the
    // moved layer current, so repeated moves carry the same layer along.
    setCurrentRow(up ? index - 1 : index + 1);
}

// Works out the order from the ids in the rows; the three positions serve only the log line.
void LayerList::onRowsMoved(int start, int end, int row)
{
    qDebug() << "Rows moved from" << start << "to" << end << "to destination row" << row;
    if (!m_doc)
        return;
    std::vector<Layer> remaining = m_doc->layers();
    // The rows no longer stand for the document's layers, so the drag is dropped and the
    // document's order is shown again.
    if (static_cast<int>(remaining.size()) != count()) {
        rebuild();
        return;
    }
    std::vector<Layer> order;
    order.reserve(remaining.size());
    for (int i = 0; i < count(); ++i) {
        const QString id = item(i)->data(Qt::UserRole).toString();
        const int found = indexOf(remaining, id);
        if (found == static_cast<int>(remaining.size())) {
            rebuild();
            return;
        }
        order.push_back(remaining[static_cast<std::size_t>(found)]);
        // Each layer can be taken only once, so equal counts ensure that none is lost or doubled.
        // For layers a, b, c and rows b, a, c, the finds are at 1, 0 and 0, and remaining ends up
        // empty.
        remaining.erase(remaining.begin() + found);
    }
    // The rows already show the new order; the document's change finds them in step.
    m_doc->pushUndo(LayerActions::SetLayers(m_doc, order));
}
