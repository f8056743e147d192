#pragma once
// A list model over the shared library for the library dialog. It reads the library whenever the
// view asks and does not follow Library::changed: the dialog is made after indexing.

#include <QAbstractListModel>
#include <QMap>
#include <QPixmap>

#include <memory>

class Library;

class LibraryModel : public QAbstractListModel
{
    Q_OBJECT
public:
    static constexpr int CategoryRole = Qt::UserRole + 1;
    static constexpr int SourceRole = Qt::UserRole + 2;
    static constexpr int SvgRole = Qt::UserRole + 3;

    LibraryModel(std::shared_ptr<Library> library, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QPixmap thumbnailAt(int row) const;

    std::shared_ptr<Library> m_library;
    // Thumbnail key to pixmap, kept for the dialog's life; a missing thumbnail is kept empty.
    mutable QMap<QString, QPixmap> m_pixmaps;
};
