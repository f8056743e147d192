/*
 * Shows the document's layers as list rows and turns buttons, single keys and row signals into
 * layer actions. Most handlers take the same path: getSelectedLayer fetches the layer under the
 * selected row, an action is pushed on the undo stack, and refreshList rebuilds the rows from the
 * document. The document is the source of truth; the rows hold copies that are valid until the
 * next refresh. Dragging is the exception: it moves rows in the view first, and onTimer then
 * carries the new order back into the document.
 */
#include "dialogs/layers/LayerDialog.h"

#include "dialogs/layers/ColorPickerDialog.h"

#include "actions/LayerActions.h"
#include "document/CADDoc.h"
#include "layerui/LayerWidget.h"
#include "widgets/DialogRunner.h"
#include "widgets/ShortcutFilter.h"
#include "widgets/ShortcutPopup.h"

#include "base/logging.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Milliseconds between two looks at the row order, so a dropped row reaches the document up to
// about a quarter of a second later.
constexpr int kDragCheckMs = 250;

// The object name is what connectSlotsByName goes by: "add_" pairs with on_add__clicked, where the
// first of the two underscores belongs to the name. Renaming a button here leaves its slot
// unconnected.
QPushButton* makeButton(QWidget* parent, const char* name, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

} // namespace

LayerDialog::LayerDialog(QWidget* window, CADDoc* doc) : QDialog(window), m_doc(doc)
{
    setWindowTitle(tr("Layers"));
    resize(549, 431);
    auto* column = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    top->setObjectName(QStringLiteral("horizontalLayout_2"));
    top->setContentsMargins(0, 0, 0, 12);
    m_add = makeButton(this, "add_", QStringLiteral("+"));
    m_up = makeButton(this, "up_", tr("UP"));
    m_down = makeButton(this, "down_", tr("DOWN"));
    top->addWidget(m_add);
    top->addStretch(1);
    top->addWidget(m_up);
    top->addWidget(m_down);
    column->addLayout(top);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("list_"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setMovement(QListView::Static);
    column->addWidget(m_list);

    auto* bottom = new QHBoxLayout;
    bottom->setObjectName(QStringLiteral("horizontalLayout"));
    m_shortcuts = makeButton(this, "pushButton", tr("Shortcuts"));
    m_ok = makeButton(this, "ok_", tr("Ok"));
    bottom->addWidget(m_shortcuts);
    bottom->addStretch(1);
    bottom->addWidget(m_ok);
    column->addLayout(bottom);

    setTabOrder(m_add, m_up);
    setTabOrder(m_up, m_down);
    setTabOrder(m_down, m_ok);
    setTabOrder(m_ok, m_list);
    // Connects the on_..._ slots to children that exist at this moment, so it has to follow the
    // creation of the list and the buttons.
    QMetaObject::connectSlotsByName(this);

    setFocusPolicy(Qt::StrongFocus);
    // These two calls come after setMovement(Static), which switches dragging off in the view; in
    // the other order the rows could not be dragged.
    m_list->setDragDropMode(QAbstractItemView::InternalMove);
    m_list->setDragEnabled(true);
    refreshList();
    on_list__itemSelectionChanged();

    m_timer = new QTimer(this);
    m_timer->setInterval(kDragCheckMs);
    connect(m_timer, &QTimer::timeout, this, &LayerDialog::onTimer);
    m_timer->start();

    m_keys = new ShortcutFilter(this);
    m_keys->setActive(true, true);
    for (int digit = 0; digit <= 9; ++digit) {
        // 1 to 9 pick the first nine rows, 0 the tenth.
        const int row = digit == 0 ? 9 : digit - 1;
        // The row count is tested when the key is pressed, since layers come and go while the
        // dialog is open. With four layers, 1 to 4 select a row and the other digits do nothing.
        m_keys->addShortcut(static_cast<char>('0' + digit), [this, row] {
            if (row < m_list->count())
                selectRow(row);
        });
    }
    m_keys->addShortcut('d', [this] { deleteSelected(); });
    m_keys->addShortcut(' ', [this] { activate(); });
    m_keys->addShortcut('v', [this] { toggleVisible(); });
    m_keys->addShortcut('l', [this] { toggleLock(); });
    m_keys->addShortcut('m', [this] { moveElementsToLayer(); });
    m_keys->addShortcut('s', [this] { selectAllOnLayer(); });
    m_keys->addShortcut('r', [this] { rename(); });
    m_keys->addShortcut('c', [this] { setColor(); });
    m_keys->addShortcutFunctionKey(1, [this] { on_pushButton_clicked(); });

    // This only logs the move. The document learns of the new order from onTimer, not from this
    // signal.
    connect(m_list->model(), &QAbstractItemModel::rowsMoved, this,
            [](const QModelIndex&, int start, int end, const QModelIndex&, int row) {
                qDebug() << "Rows moved from" << start << "to" << end << "to destination row" << row;
            });
}

// Goes by the selection, not by the current row, because a list can have a current row that is not
// selected. Gives -1 when nothing is selected, which the callers treat as nothing to do.
int LayerDialog::selectedRow() const
{
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    return selected.isEmpty() ? -1 : m_list->row(selected.front());
}

// In single-selection mode making a row current also selects it, so the UP and DOWN buttons follow
// through on_list__itemSelectionChanged.
void LayerDialog::selectRow(int row)
{
    m_list->setCurrentRow(row);
}

// Throws away all rows and builds new ones from the document, so a row widget obtained earlier
// must not be used after this call. The current row is restored by number, not by layer: after the
// layer in row 2 of five is deleted, the one that moved up into row 2 becomes current.
void LayerDialog::refreshList()
{
    const int current = m_list->currentRow();
    m_list->clear();
    if (m_doc) {
        const std::vector<Layer> layers = m_doc->layers();
        const QString activeId = m_doc->activeLayerId();
        // Both totals are taken once, before the loop, so that all rows are built from the same
        // figures.
        const int visible = LayerActions::countVisibleLayers(m_doc);
        const int selected = m_doc->selectionCount();
        for (int i = 0; i < static_cast<int>(layers.size()); ++i) {
            const Layer& layer = layers[static_cast<std::size_t>(i)];
            auto* item = new QListWidgetItem(m_list);
            auto* row = new LayerWidget(m_list, layer, layer.uuid == activeId, visible, selected, m_doc);
            // Remembers the layer's index at build time. onTimer compares it with the row's
            // position in the view, and a difference means that a row was dragged.
            row->rowIndex = i;
            item->setSizeHint(row->minimumSizeHint());
            m_list->setItemWidget(item, row);

            connect(row, &LayerWidget::selectLayer, this, [this, i] { selectRow(i); });
            connect(row, &LayerWidget::colorClicked, this, [this] { setColor(); });
            connect(row, &LayerWidget::deleteLayer, this, [this] { deleteSelected(); });
            // A double-click on another row than the selected one activates the row clicked.
            connect(row, &LayerWidget::activateLayer, this, [this, i] {
                selectRow(i);
                activate();
            });
            connect(row, &LayerWidget::moveSelectedToLayer, this, [this] { moveElementsToLayer(); });
            connect(row, &LayerWidget::renameLayer, this, [this] { rename(); });
            connect(row, &LayerWidget::selectAllOnLayer, this, [this] { selectAllOnLayer(); });
            // The two toggles carry a copy of their own layer and so act on the row clicked,
            // whatever is selected, while the handlers for colour, delete, move, rename and select
            // work on the selected row.
            connect(row, &LayerWidget::toggleVisible, this, [this, layer] { toggleRowLayer(layer, true); });
            connect(row, &LayerWidget::toggleLock, this, [this, layer] { toggleRowLayer(layer, false); });
        }
    }
    // The old row can be gone: if row 4 was current and four rows remain, the last is row 3 and
    // none is made current.
    if (current >= 0 && current < m_list->count())
        m_list->setCurrentRow(current);
    // Called directly because the row count may have changed without any selection signal, and the
    // DOWN button depends on it.
    on_list__itemSelectionChanged();
}

// Hides without accepting or rejecting, so no result is set; the dialog object stays and can be
// shown again.
void LayerDialog::on_ok__clicked()
{
    hide();
}

void LayerDialog::on_add__clicked()
{
    QString name;
    if (!m_doc)
        return;
    if (!dialogrunner::promptText(this, tr("Enter new layer name"), QString(), name) || name.isEmpty())
        return;
    m_doc->pushUndo(LayerActions::CreateLayer(m_doc, name));
    refreshList();
}

// Going up needs a row above and going down a row below: with three layers, row 0 cannot go up and
// row 2 cannot go down. Without a document count is 0, so both tests return before m_doc is used.
void LayerDialog::moveSelected(bool up)
{
    const int r = selectedRow();
    const int count = m_doc ? static_cast<int>(m_doc->layers().size()) : 0;
    if (up ? !(r > 0 && r < count) : !(r >= 0 && r < count - 1))
        return;
    const QString id = m_doc->layers()[static_cast<std::size_t>(r)].uuid;
    LayerActions::moveLayer(m_doc, id, up);
    refreshList();
    // refreshList has restored the old row number, which now belongs to the neighbour. Selecting
    // one row further lets the selection follow the layer, so repeated presses keep moving the
    // same one.
    selectRow(up ? r - 1 : r + 1);
}

void LayerDialog::on_up__clicked()
{
    moveSelected(true);
}

void LayerDialog::on_down__clicked()
{
    moveSelected(false);
}

// Applies the same limits as moveSelected: with three rows, row 0 enables only DOWN, row 1 both
// and row 2 only UP. No selection, or a single row, disables both.
void LayerDialog::on_list__itemSelectionChanged()
{
    const int r = selectedRow();
    const int rows = m_list->count();
    const bool movable = r >= 0 && rows >= 2;
    m_up->setEnabled(movable && r > 0);
    m_down->setEnabled(movable && r < rows - 1);
}

// Finds a completed drag by comparing rowIndex with the position of each row. If C is dragged to
// the top of A, B, C, the rows carry 2, 0, 1, and picking the document's layers in that order
// gives C, A, B. If all rows are in place, nothing is written.
void LayerDialog::onTimer()
{
    if (!m_doc)
        return;
    for (int position = 0; position < m_list->count(); ++position) {
        auto* row = qobject_cast<LayerWidget*>(m_list->itemWidget(m_list->item(position)));
        if (!row || row->rowIndex == position)
            continue;
        // The first row out of place: rebuild the order from where every row came from.
        const std::vector<Layer> layers = m_doc->layers();
        std::vector<Layer> reordered;
        for (int i = 0; i < m_list->count(); ++i) {
            auto* w = qobject_cast<LayerWidget*>(m_list->itemWidget(m_list->item(i)));
            if (w && w->rowIndex >= 0 && w->rowIndex < static_cast<int>(layers.size()))
                reordered.push_back(layers[static_cast<std::size_t>(w->rowIndex)]);
        }
        // The order is stored only when it is complete. A row without its widget, or a layer added
        // since the last refresh, makes the new list shorter than the document's, and storing it
        // would drop layers.
        if (reordered.size() == layers.size()) {
            m_doc->setLayers(reordered);
            refreshList();
            vx::LogInfo("ROW CHANGED");
        }
        // One pass settles the whole order, and refreshList may just have replaced the rows this
        // loop was walking.
        return;
    }
}

// Takes the id from the copy held by the row widget, while getSelectedLayer looks the row number
// up in the document. On false, id is left as it was.
bool LayerDialog::getSelectedUUID(QString& id)
{
    const int r = selectedRow();
    if (r < 0)
        return false;
    auto* row = qobject_cast<LayerWidget*>(m_list->itemWidget(m_list->item(r)));
    if (!row)
        return false;
    id = row->layer().uuid;
    return true;
}

// Reads the layer afresh, so its name, visibility and lock are the document's present ones. True
// also means that m_doc is not null, which the callers rely on when they use it without a test of
// their own.
bool LayerDialog::getSelectedLayer(Layer& layer)
{
    const int r = selectedRow();
    if (r < 0 || !m_doc)
        return false;
    const std::vector<Layer> layers = m_doc->layers();
    if (r >= static_cast<int>(layers.size()))
        return false;
    layer = layers[static_cast<std::size_t>(r)];
    return true;
}

void LayerDialog::deleteSelected()
{
    Layer layer;
    if (!getSelectedLayer(layer))
        return;
    m_doc->pushUndo(LayerActions::DeleteLayer(m_doc, layer.uuid));
    refreshList();
}

void LayerDialog::moveElementsToLayer()
{
    Layer layer;
    if (!getSelectedLayer(layer))
        return;
    m_doc->pushUndo(LayerActions::MoveSelectedToLayer(m_doc, layer.uuid));
    refreshList();
}

void LayerDialog::rename()
{
    Layer layer;
    if (!getSelectedLayer(layer))
        return;
    QString name;
    if (!dialogrunner::promptText(this, tr("Enter new layer name"), layer.name, name) || name.isEmpty())
        return;
    m_doc->pushUndo(LayerActions::SetLayerName(m_doc, layer.uuid, name));
    refreshList();
}

// Activating the layer that is already active would change nothing, so no undo entry is pushed for
// it.
void LayerDialog::activate()
{
    Layer layer;
    if (!getSelectedLayer(layer) || layer.uuid == m_doc->activeLayerId())
        return;
    m_doc->pushUndo(LayerActions::SetActivelayer(m_doc, layer.uuid));
    refreshList();
}

void LayerDialog::selectAllOnLayer()
{
    Layer layer;
    if (!getSelectedLayer(layer))
        return;
    LayerActions::selectAllOnLayer(m_doc, layer.uuid);
}

void LayerDialog::toggleVisible()
{
    Layer layer;
    // The active layer stays visible and unlocked: new shapes go there.
    if (!getSelectedLayer(layer) || layer.uuid == m_doc->activeLayerId())
        return;
    m_doc->pushUndo(LayerActions::ShowLayer(m_doc, layer.uuid, !layer.visible));
    refreshList();
}

void LayerDialog::toggleLock()
{
    Layer layer;
    if (!getSelectedLayer(layer) || layer.uuid == m_doc->activeLayerId())
        return;
    m_doc->pushUndo(LayerActions::LockLayer(m_doc, layer.uuid, !layer.locked));
    refreshList();
}

// Serves the marks on a row and needs no selection. The new state is the opposite of the one in
// the row's copy; refreshList then builds rows with new copies, so the next click switches back.
void LayerDialog::toggleRowLayer(const Layer& layer, bool visibility)
{
    if (!m_doc)
        return;
    m_doc->pushUndo(visibility ? LayerActions::ShowLayer(m_doc, layer.uuid, !layer.visible)
                               : LayerActions::LockLayer(m_doc, layer.uuid, !layer.locked));
    refreshList();
}

void LayerDialog::setColor()
{
    Layer layer;
    if (!getSelectedLayer(layer))
        return;
    auto* picker = new ColorPickerDialog(this);
    if (dialogrunner::runModal(picker) == QDialog::Accepted) {
        // The packed value is split for the action: 0xFF8000 becomes 255, 128, 0.
        const int color = picker->color;
        m_doc->pushUndo(LayerActions::SetLayerColor(m_doc, layer.uuid, (color >> 16) & 0xFF,
                                                    (color >> 8) & 0xFF, color & 0xFF));
        refreshList();
    }
    // Runs for a rejected picker too, and only after its colour has been read.
    picker->deleteLater();
}

// The table is plain text, separate from the keys registered in the constructor, so a changed key
// has to be changed in both places.
void LayerDialog::on_pushButton_clicked()
{
    auto* popup = new ShortcutPopup(this, tr("Shortcuts"));
    popup->addShortcut(QStringLiteral("1-9"), tr("Pick Layer"));
    popup->addShortcut(QStringLiteral("c"), tr("Select Color"));
    popup->addShortcut(QStringLiteral("d"), tr("Delete Layer"));
    popup->addShortcut(QStringLiteral("l"), tr("Toggle Lock"));
    popup->addShortcut(QStringLiteral("m"), tr("Move Selection to Layer"));
    popup->addShortcut(QStringLiteral("r"), tr("Rename Layer"));
    popup->addShortcut(QStringLiteral("Space"), tr("Activate Layer"));
    popup->addShortcut(QStringLiteral("s"), tr("Select Contents of Layer"));
    popup->addShortcut(QStringLiteral("v"), tr("Toggle Visibility"));
    dialogrunner::runModal(popup);
    popup->deleteLater();
}
