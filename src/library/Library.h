#pragma once
// The catalogue of ready-made SVG drawings: rows of the read-only library database and the SVG
// files of the user's folder, each with a PNG thumbnail cached under a hash of the drawing, so
// that a drawing is rasterised once across runs. Lives on the GUI thread; a mutex guards the
// element list.

#include "library/LibraryObject.h"

#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace db {
class Sqlite;
}

class Library : public QObject
{
    Q_OBJECT
public:
    // Called with the index of the item about to be processed (from 0) and the total.
    using Progress = std::function<void(int index, int total)>;

    // Thumbnail edge, margin and outline width in pixels.
    static constexpr int kThumbnailSize = 250;
    static constexpr int kThumbnailMargin = 16;
    static constexpr double kThumbnailStroke = 1.0;
    // Hash seeds: the thumbnail key follows the thumbnail's size, the content key only the bytes.
    static constexpr int kThumbnailSeed = kThumbnailSize;
    static constexpr int kContentSeed = 0;

    explicit Library(const QString& cacheFolder, QObject* parent = nullptr);

    // Rows of the table "elements" whose name has exactly one folder level. The list is not
    // sorted here; the folder pass that follows sorts it. A closed database adds nothing.
    void indexDatabase(std::shared_ptr<db::Sqlite> database, const Progress& progress);
    // Every SVG file below the folder, which becomes the user folder; sorts the list at the end.
    void indexFolder(const QString& userFolder, const Progress& progress);
    void addFile(const QString& path);
    // Stores a downloaded drawing in the user folder under category/name. True when it was
    // stored or the category already holds the same drawing; false when it could not be written
    // or the category or name cannot be a single plain folder or file name.
    bool importSvg(const QString& svgText, const QString& category, const QString& fileName);

    // By category, then name, both case-sensitive.
    void sort();

    int count() const;
    QString nameAt(int row) const;
    QString categoryAt(int row) const;
    QString sourceAt(int row) const;
    QString thumbnailKeyAt(int row) const;
    // The SVG text; empty when it cannot be read.
    QString dataAt(int row) const;

    // The cached thumbnail; null when there is none.
    QImage thumbnail(const QString& key) const;
    // Non-empty categories, ordered ignoring case.
    QStringList categories() const;

    QString cacheFolder() const { return m_cacheFolder; }
    QString userFolder() const { return m_userFolder; }

    // Lower-case hex SHA-256 over the seed as 4 little-endian bytes followed by the drawing's bytes:
    // the UTF-8 of the text, or the file's content (empty key when the file cannot be read).
    static QString textHash(const QString& text, int seed);
    static QString fileHash(const QString& path, int seed);

    // Fills name, category and source of an SVG path below root; false when the path is not an
    // SVG file name or is shorter than root.
    static bool parseEntryPath(const QString& root, const QString& path, LibraryObject& entry);

public slots:
    void addObject(const LibraryObject& object);

signals:
    void changed();

private:
    const LibraryObject& at(int row) const;
    bool hasThumbnail(const QString& key) const;
    void storeThumbnail(const QString& key, const QImage& image) const;

    QString m_cacheFolder;
    QString m_userFolder;
    std::vector<LibraryObject> m_objects;
    QSet<QString> m_categories;
    std::shared_ptr<db::Sqlite> m_database;
    mutable std::mutex m_mutex;
};
