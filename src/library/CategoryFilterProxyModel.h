#pragma once
// Keeps the library rows of one category; an empty category keeps every row. It does not sort:
// rows keep the library's order.

#include <QSortFilterProxyModel>

class CategoryFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit CategoryFilterProxyModel(QObject* parent = nullptr);

    void setCategory(const QString& category);
    QString category() const { return m_category; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString m_category;
};
