/*
 * Lists the document's layers and hands the chosen one's id to whoever is connected to selected.
 * The constructor stores each id in its list item; OK and a double-click read it back from the
 * current item, emit it and then accept.
 */
#include "dialogs/layers/LayerSelectionDialog.h"

#include "dialogs/layers/LayerSelectionWidget.h"

#include "document/CADDoc.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>

LayerSelectionDialog::LayerSelectionDialog(QWidget* parent, CADDoc* doc) : QDialog(parent)
{
    setWindowTitle(tr("Select Layer"));
    resize(400, 300);
    auto* column = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("list_"));
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->setObjectName(QStringLiteral("buttons"));
    column->addWidget(m_list);
    column->addWidget(m_buttons);

    if (doc) {
        for (const Layer& layer : doc->layers()) {
            auto* item = new QListWidgetItem(m_list);
            item->setData(Qt::UserRole, layer.uuid);
            auto* row = new LayerSelectionWidget(m_list, layer);
            item->setSizeHint(row->minimumSizeHint());
            m_list->setItemWidget(item, row);
        }
    }
    // Lets OK work at once. With no document or no layers nothing is current, and
    // on_buttons_accepted returns with the dialog still open.
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);

    QMetaObject::connectSlotsByName(this);
}

void LayerSelectionDialog::on_buttons_accepted()
{
    QListWidgetItem* current = m_list->currentItem();
    if (m_list->selectedItems().isEmpty() || !current)
        return;
    // Emitted before accept(), so listeners connected directly have the id before the dialog
    // closes.
    emit selected(current->data(Qt::UserRole).toString());
    accept();
}

void LayerSelectionDialog::on_buttons_rejected()
{
    reject();
}

void LayerSelectionDialog::on_list__itemDoubleClicked(QListWidgetItem*)
{
    // The press that begins a double-click has already made the clicked row current.
    QListWidgetItem* current = m_list->currentItem();
    if (!current)
        return;
    emit selected(current->data(Qt::UserRole).toString());
    accept();
}
