#pragma once
// An item model that shows one row per element of a vector, in the same order, and lets the user
// reorder the rows by dragging them within the view. What a row shows comes from three functions,
// so the model knows nothing of the elements themselves. GUI thread only.

#include <QDataStream>
#include <QFont>
#include <QIcon>
#include <QList>
#include <QMimeData>
#include <QStandardItemModel>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <vector>

constexpr const char* kSyncedRowsMimeType = "application/x-syncedmodelvector-rows";
// The role under which a row keeps the string of its dataFn.
constexpr int kSyncedDataRole = Qt::UserRole + 1;

template <class T> class SyncedModelVector : public QStandardItemModel
{
public:
    using TextFn = std::function<QString(const T&, bool& struckOut)>;
    using IconFn = std::function<QIcon(const T&)>;
    using DataFn = std::function<QString(const T&)>;
    // Takes over a drop: receives the whole list in its new order and answers whether it applied
    // it. Without one, a drop moves the rows here.
    using ReorderFn = std::function<bool(const std::vector<T>&)>;

    SyncedModelVector(TextFn text, IconFn icon, DataFn data, QObject* parent = nullptr)
        : QStandardItemModel(parent), textFn(std::move(text)), iconFn(std::move(icon)),
          dataFn(std::move(data))
    {}
    ~SyncedModelVector() override = default;

    void setReorderFn(ReorderFn fn) { m_reorderFn = std::move(fn); }

    void append(const T& e)
    {
        // rowsInserted goes out while items is one short, so a refresh started then does nothing.
        appendRow(makeItem(e));
        items.push_back(e);
    }

    void insertAt(int i, const T& e)
    {
        items.insert(items.begin() + i, e);
        insertRow(i, makeItem(e));
    }

    void removeAt(int i)
    {
        if (i < 0 || i >= rowCount())
            return;
        removeRows(i, 1);
        items.erase(items.begin() + i);
    }

    void replaceAt(int i, const T& e)
    {
        if (i < 0 || i >= rowCount())
            return;
        bool struckOut = false;
        const QString text = textFn(e, struckOut);
        const QIcon icon = iconFn(e);
        const QString data = dataFn(e);
        // Stored first: each item change below may reach a listener whose refresh reads items.
        items[static_cast<std::size_t>(i)] = e;
        QStandardItem* row = item(i);
        row->setIcon(icon);
        row->setText(text);
        row->setData(data, kSyncedDataRole);
        if (struckOut) {
            QFont font = row->font();
            font.setStrikeOut(true);
            row->setFont(font);
        }
        emit dataChanged(index(i, 0), index(i, 0));
    }

    void refresh()
    {
        if (items.size() != static_cast<std::size_t>(rowCount()))
            return;
        if (refreshing.exchange(true))
            return;
        const bool wasBlocked = blockSignals(true);
        std::vector<int> changed;
        for (int i = 0; i < rowCount(); ++i) {
            const T& e = items[static_cast<std::size_t>(i)];
            bool struckOut = false;
            const QString text = textFn(e, struckOut);
            const QIcon icon = iconFn(e);
            const QString data = dataFn(e);
            QStandardItem* row = item(i);
            bool rowChanged = false;
            if (row->text() != text) {
                row->setText(text);
                rowChanged = true;
            }
            if (row->font().strikeOut() != struckOut) {
                QFont font = row->font();
                font.setStrikeOut(struckOut);
                row->setFont(font);
            }
            if (row->icon().cacheKey() != icon.cacheKey()) {
                row->setIcon(icon);
                rowChanged = true;
            }
            if (row->data(kSyncedDataRole).toString() != data) {
                row->setData(data, kSyncedDataRole);
                rowChanged = true;
            }
            if (rowChanged)
                changed.push_back(i);
        }
        refreshing = false;
        blockSignals(wasBlocked);
        for (int i : changed)
            emit dataChanged(index(i, 0), index(i, columnCount() - 1));
    }

    QStandardItem* makeItem(const T& e) const
    {
        bool struckOut = false;
        const QString text = textFn(e, struckOut);
        auto* row = new QStandardItem(iconFn(e), text);
        row->setData(dataFn(e), kSyncedDataRole);
        row->setEditable(false);
        if (struckOut) {
            QFont font = row->font();
            font.setStrikeOut(true);
            row->setFont(font);
        }
        return row;
    }

    const T& at(int i) const
    {
        if (static_cast<std::size_t>(static_cast<unsigned>(i)) >= items.size())
            throw std::out_of_range("Index out of range");
        return items[static_cast<std::size_t>(i)];
    }

    QStringList mimeTypes() const override
    {
        QStringList types = QStandardItemModel::mimeTypes();
        types << QString::fromLatin1(kSyncedRowsMimeType);
        return types;
    }

    QMimeData* mimeData(const QModelIndexList& indexes) const override
    {
        QMimeData* data = QStandardItemModel::mimeData(indexes);
        if (!data)
            return nullptr;
        QList<int> rows;
        for (const QModelIndex& index : indexes) {
            if (index.isValid())
                rows << index.row();
        }
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream << rows;
        data->setData(QString::fromLatin1(kSyncedRowsMimeType), bytes);
        // The model's address, so that a drop can tell its own drag from another model's.
        data->setData(ownerFormat(), addressTag());
        return data;
    }

    // Only rows of this model's own drag are taken: a payload from another model, rows outside the
    // list and repeated rows are dropped, and a drop with no row left is refused.
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override
    {
        const bool ok = data && data->hasFormat(QString::fromLatin1(kSyncedRowsMimeType));
        if (action == Qt::IgnoreAction || !ok)
            return ok;
        if (!ownsDrag(data))
            return false;

        int target = row;
        if (row == -1)
            target = parent.isValid() ? parent.row() : rowCount();
        target = std::max(0, std::min(target, rowCount()));

        QList<int> listed;
        QDataStream stream(data->data(QString::fromLatin1(kSyncedRowsMimeType)));
        stream >> listed;
        if (stream.status() != QDataStream::Ok)
            return false;
        std::vector<int> rows;
        for (int r : listed) {
            if (r >= 0 && r < rowCount())
                rows.push_back(r);
        }
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        if (rows.empty())
            return false;

        std::vector<T> moved;
        for (int r : rows)
            moved.push_back(items[static_cast<std::size_t>(r)]);
        const int before =
            static_cast<int>(std::count_if(rows.begin(), rows.end(), [&](int r) { return r < target; }));

        if (m_reorderFn) {
            std::vector<T> order;
            for (int i = 0; i < rowCount(); ++i) {
                if (!std::binary_search(rows.begin(), rows.end(), i))
                    order.push_back(items[static_cast<std::size_t>(i)]);
            }
            order.insert(order.begin() + (target - before), moved.begin(), moved.end());
            return m_reorderFn(order);
        }
        for (auto r = rows.rbegin(); r != rows.rend(); ++r)
            removeAt(*r);
        for (std::size_t k = 0; k < moved.size(); ++k)
            insertAt(target - before + static_cast<int>(k), moved[k]);
        return true;
    }

    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }

    std::vector<T> items;
    TextFn textFn;
    IconFn iconFn;
    DataFn dataFn;
    std::atomic<bool> refreshing{false};

private:
    // A drag started by this model carries its address; any other payload is foreign.
    static QString ownerFormat() { return QStringLiteral("application/x-syncedmodelvector-owner"); }
    bool ownsDrag(const QMimeData* data) const
    {
        const QByteArray tag = data->data(ownerFormat());
        return tag == addressTag();
    }
    QByteArray addressTag() const
    {
        return QByteArray::number(static_cast<qulonglong>(reinterpret_cast<quintptr>(this)));
    }

    ReorderFn m_reorderFn;
};
