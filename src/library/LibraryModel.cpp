/*
 * Answers the view's requests by asking the library for the row's current values, holding nothing
 * itself except the pixmaps already loaded.
 */
#include "library/LibraryModel.h"

#include "library/Library.h"

LibraryModel::LibraryModel(std::shared_ptr<Library> library, QObject* parent)
    : QAbstractListModel(parent), m_library(std::move(library))
{}

int LibraryModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a row of this flat list, and rows have no children.
    if (parent.isValid() || !m_library)
        return 0;
    return m_library->count();
}

QVariant LibraryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_library || index.row() >= m_library->count())
        return QVariant();
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
        return m_library->nameAt(row);
    case Qt::DecorationRole:
        return thumbnailAt(row);
    case CategoryRole:
        return m_library->categoryAt(row);
    case SourceRole:
        return m_library->sourceAt(row);
    case SvgRole:
        // Fetched from the database or file on each request, unlike the thumbnails.
        return m_library->dataAt(row);
    default:
        return QVariant();
    }
}

QPixmap LibraryModel::thumbnailAt(int row) const
{
    // Keyed by hash rather than row, so equal drawings share one pixmap and resorting cannot
    // mismatch them.
    const QString key = m_library->thumbnailKeyAt(row);
    auto found = m_pixmaps.constFind(key);
    if (found != m_pixmaps.constEnd())
        return *found;
    // Thumbnails are twice the size they show at: sharp on high-density screens.
    QPixmap pixmap = QPixmap::fromImage(m_library->thumbnail(key));
    // A 250-pixel thumbnail thus takes up 125 logical pixels.
    pixmap.setDevicePixelRatio(2.0);
    m_pixmaps.insert(key, pixmap);
    return pixmap;
}
