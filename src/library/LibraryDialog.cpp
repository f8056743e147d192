/*
 * Builds the picker, then shows a library through a chain of list view, category proxy and
 * LibraryModel. The proxy lasts as long as the dialog, while setLibrary replaces the model behind
 * it and refills the category list. Choosing a category changes only the proxy's filter; choosing
 * a drawing reads its source and SVG text through the same chain.
 */
#include "library/LibraryDialog.h"

#include "library/CategoryFilterProxyModel.h"
#include "library/Library.h"
#include "library/LibraryModel.h"

#include <QHBoxLayout>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

LibraryDialog::LibraryDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LibraryDialog"));
    resize(689, 525);
    setWindowTitle(tr("Design Elements Library"));

    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

    auto* horizontalLayout2 = new QHBoxLayout();
    horizontalLayout2->setObjectName(QStringLiteral("horizontalLayout_2"));
    const QMargins margins = horizontalLayout2->contentsMargins();
    horizontalLayout2->setContentsMargins(margins.left(), 0, margins.right(), margins.bottom());
    m_categoryList = new QListWidget(this);
    m_categoryList->setObjectName(QStringLiteral("categoryList"));
    m_categoryList->setMinimumWidth(125);
    m_listView = new QListView(this);
    m_listView->setObjectName(QStringLiteral("listView"));
    m_listView->setProperty("showDropIndicator", false);
    // Stretch 0 against 4 gives extra width to the thumbnails rather than to the categories.
    horizontalLayout2->addWidget(m_categoryList, 0);
    horizontalLayout2->addWidget(m_listView, 4);
    verticalLayout->addLayout(horizontalLayout2);

    auto* horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setContentsMargins(margins.left(), 0, margins.right(), margins.bottom());
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_cancelButton = new QPushButton(tr("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_selectButton = new QPushButton(tr("Select"), this);
    m_selectButton->setObjectName(QStringLiteral("selectButton"));
    horizontalLayout->addWidget(m_cancelButton, 0, Qt::AlignRight);
    horizontalLayout->addWidget(m_selectButton, 0, Qt::AlignRight);
    verticalLayout->addLayout(horizontalLayout);

    m_listView->setViewMode(QListView::IconMode);
    m_listView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_listView->setResizeMode(QListView::Adjust);
    m_listView->setSpacing(20);
    m_listView->setFlow(QListView::TopToBottom);
    m_proxy = new CategoryFilterProxyModel(this);
    m_listView->setModel(m_proxy);
    m_selectButton->hide();

    // Connects the on_ slots by looking up child widgets by object name, so it must run after they
    // are created and named. Renaming "listView", for example, would leave
    // on_listView_doubleClicked unconnected.
    QMetaObject::connectSlotsByName(this);
}

void LibraryDialog::setLibrary(std::shared_ptr<Library> library)
{
    m_library = std::move(library);
    auto* previous = m_model;
    m_model = new LibraryModel(m_library, this);
    m_proxy->setSourceModel(m_model);
    // The old model goes only once the proxy has let go of it; on the first call it is null and
    // the delete does nothing.
    delete previous;

    QStringList categories = m_library ? m_library->categories() : QStringList();
    // This entry must stay at row 0, because the row handler takes that position, not the
    // translated text, to mean no filter. Real categories start at row 1.
    categories.prepend(tr("All Categories"));
    m_categoryList->clear();
    m_categoryList->addItems(categories);
    m_listView->setFlow(QListView::TopToBottom);
}

void LibraryDialog::on_categoryList_currentRowChanged(int row)
{
    // No current row shows everything, as "All Categories" does.
    const QListWidgetItem* item = m_categoryList->currentItem();
    m_proxy->setCategory(row <= 0 || !item ? QString() : item->text());
    const QModelIndex first = m_proxy->index(0, 0);
    // An empty result has no first row to scroll to.
    if (first.isValid())
        m_listView->scrollTo(first);
}

void LibraryDialog::on_listView_doubleClicked(const QModelIndex& index)
{
    choose(index);
}

void LibraryDialog::on_selectButton_clicked()
{
    choose(m_listView->currentIndex());
}

void LibraryDialog::on_cancelButton_clicked()
{
    reject();
}

void LibraryDialog::choose(const QModelIndex& index)
{
    accept();
    if (m_model) {
        // The index belongs to the proxy, which passes these roles on to LibraryModel. An invalid
        // index, as when no thumbnail is current, leaves both strings empty.
        m_selectedSource = index.data(LibraryModel::SourceRole).toString();
        m_selectedSvg = index.data(LibraryModel::SvgRole).toString();
    }
}
