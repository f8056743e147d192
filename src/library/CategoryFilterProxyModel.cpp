/*
 * Narrows the library's rows to a single category by exact, case-sensitive comparison, rejudging
 * the rows whenever the category is set.
 */
#include "library/CategoryFilterProxyModel.h"

#include "library/LibraryModel.h"

CategoryFilterProxyModel::CategoryFilterProxyModel(QObject* parent) : QSortFilterProxyModel(parent) {}

void CategoryFilterProxyModel::setCategory(const QString& category)
{
    m_category = category;
    // The proxy remembers which rows it accepted, so the new category must be in place before that
    // result is dropped.
    invalidateFilter();
}

bool CategoryFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (m_category.isEmpty())
        return true;
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    const QRegExp pattern = filterRegExp();
    if (!pattern.isEmpty() && !index.data(Qt::DisplayRole).toString().contains(pattern))
        return false;
    return index.data(LibraryModel::CategoryRole).toString() == m_category;
}
