#include "library/Library.h"

#include "base/db/sha256.h"
#include "base/db/sqlite.h"
#include "base/fileutil.h"
#include "base/require.h"
#include "svg/Thumbnail.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

const QString kDbPrefix = QStringLiteral("DB:");
const QString kSvgEnding = QStringLiteral(".svg");

bool hasSvgEnding(const QString& path)
{
    return path.endsWith(kSvgEnding, Qt::CaseInsensitive);
}

// The bytes up to the first NUL, as the database's texts are read.
std::string upToNul(std::string bytes)
{
    const auto nul = bytes.find('\0');
    if (nul != std::string::npos)
        bytes.resize(nul);
    return bytes;
}

QString hashWithSeed(QByteArray& seedAndBytes, int seed)
{
    const qint32 le = qToLittleEndian<qint32>(seed);
    std::memcpy(seedAndBytes.data(), &le, sizeof le);
    return QString::fromStdString(vx::Sha256Hex(seedAndBytes.constData(), std::size_t(seedAndBytes.size())));
}

// Category and file names come from downloaded URL lists: each must be one plain path part.
// Separators and control characters become "_"; "." and ".." are refused.
bool reduceToPlainPart(QString& part)
{
    part = part.trimmed();
    for (QChar& c : part) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    return part != QLatin1String(".") && part != QLatin1String("..");
}

// True when path lies strictly inside folder, judged both on the cleaned paths and, for what
// already exists, on the paths with links resolved.
bool liesInside(const QString& folder, const QString& path)
{
    const QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) + QLatin1Char('/');
    if (!QDir::cleanPath(QFileInfo(path).absoluteFilePath()).startsWith(root))
        return false;
    const QString realRoot = QFileInfo(folder).canonicalFilePath();
    const QString realPath = QFileInfo(path).canonicalFilePath();
    return realRoot.isEmpty() || realPath.isEmpty() || realPath.startsWith(realRoot + QLatin1Char('/'));
}

// Only regular files are read: a FIFO named like a drawing would hold the scan until a writer
// came, a device might never end. Opening does not wait, so a file swapped after the walk
// cannot hold it either.
bool readDrawingFile(const QString& path, std::string& content)
{
    // Room for the seed in front of the bytes, within the largest QByteArray.
    constexpr std::size_t kMaxBytes = std::size_t(std::numeric_limits<int>::max()) - 8;
    return vx::ReadRegularFile(QFile::encodeName(path).toStdString(), kMaxBytes, content) ==
           vx::ReadStatus::Read;
}

} // namespace

Library::Library(const QString& cacheFolder, QObject* parent) : QObject(parent), m_cacheFolder(cacheFolder)
{
    qRegisterMetaType<LibraryObject>();
}

QString Library::textHash(const QString& text, int seed)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray bytes(int(sizeof(qint32)) + utf8.size(), Qt::Uninitialized);
    std::memcpy(bytes.data() + sizeof(qint32), utf8.constData(), std::size_t(utf8.size()));
    return hashWithSeed(bytes, seed);
}

QString Library::fileHash(const QString& path, int seed)
{
    std::string content;
    if (!readDrawingFile(path, content))
        return QString();
    QByteArray bytes(int(sizeof(qint32) + content.size()), Qt::Uninitialized);
    std::memcpy(bytes.data() + sizeof(qint32), content.data(), content.size());
    return hashWithSeed(bytes, seed);
}

bool Library::parseEntryPath(const QString& root, const QString& path, LibraryObject& entry)
{
    if (!hasSvgEnding(path) || path.size() < root.size())
        return false;
    // Only the leading root goes: the same text deeper in the path is part of a name.
    QString rel = path.startsWith(root, Qt::CaseSensitive) ? path.mid(root.size()) : path;
    if (hasSvgEnding(rel))
        rel.chop(kSvgEnding.size());
    const QStringList parts = rel.split(QRegularExpression(QStringLiteral("[/\\\\]")));
    entry.name = parts.last();
    entry.category = parts.size() >= 2 ? parts.at(parts.size() - 2) : QString();
    entry.source = path;
    return true;
}

bool Library::hasThumbnail(const QString& key) const
{
    return !key.isEmpty() && QFileInfo::exists(QDir(m_cacheFolder).filePath(key + QStringLiteral(".png")));
}

void Library::storeThumbnail(const QString& key, const QImage& image) const
{
    if (key.isEmpty() || image.isNull())
        return;
    QDir().mkpath(m_cacheFolder);
    image.save(QDir(m_cacheFolder).filePath(key + QStringLiteral(".png")), "PNG");
}

void Library::indexDatabase(std::shared_ptr<db::Sqlite> database, const Progress& progress)
{
    m_database = std::move(database);
    if (!m_database || !m_database->isOpen())
        return;

    int total = 0;
    {
        auto countRows = m_database->prepare("SELECT COUNT(*) FROM elements;");
        if (countRows->step())
            total = countRows->columnInt(0);
    }

    auto rows = m_database->prepare("SELECT name, data FROM elements;");
    for (int index = 0; rows->step(); ++index) {
        if (progress)
            progress(index, total);
        const QString stored = QString::fromStdString(rows->columnText(0));
        QString name = stored;
        if (name.startsWith(QLatin1String("./")))
            name.remove(0, 2);
        if (name.split(QLatin1Char('/'), Qt::KeepEmptyParts).size() != 2)
            continue;

        LibraryObject object;
        if (!parseEntryPath(QString(), name, object))
            continue;
        const QString text = QString::fromStdString(upToNul(rows->columnBlobString(1)));
        object.thumbnailKey = textHash(text, kThumbnailSeed);
        object.contentKey = textHash(text, kContentSeed);
        object.source = kDbPrefix + stored;
        if (!hasThumbnail(object.thumbnailKey))
            storeThumbnail(object.thumbnailKey,
                           svg::rasterizeSvgText(text, kThumbnailSize, kThumbnailMargin, kThumbnailStroke));
        addObject(object);
    }
}

void Library::indexFolder(const QString& userFolder, const Progress& progress)
{
    m_userFolder = userFolder;
    // Every entry the walk yields, "." and ".." included: addFile passes over what is no drawing.
    QStringList paths;
    QDirIterator walk(userFolder, QDir::AllEntries | QDir::Hidden | QDir::System,
                      QDirIterator::Subdirectories);
    while (walk.hasNext())
        paths.append(walk.next());

    const int total = paths.size();
    for (int n = 0; n < total; ++n) {
        if (progress)
            progress(n, total);
        addFile(paths.at(n));
    }
    sort();
}

void Library::addFile(const QString& path)
{
    LibraryObject object;
    if (!parseEntryPath(m_userFolder, path, object))
        return;
    // A folder, FIFO, socket or device named like a drawing is no drawing, and neither is a link
    // that leads nowhere or in a circle.
    if (!QFileInfo(path).isFile())
        return;
    object.thumbnailKey = fileHash(path, kThumbnailSeed);
    object.contentKey = fileHash(path, kContentSeed);
    if (!hasThumbnail(object.thumbnailKey))
        storeThumbnail(object.thumbnailKey,
                       svg::rasterizeSvgFile(path, kThumbnailSize, kThumbnailMargin, kThumbnailStroke));
    addObject(object);
}

bool Library::importSvg(const QString& svgText, const QString& category, const QString& fileName)
{
    const QString contentKey = textHash(svgText, kContentSeed);

    QString folderName = category;
    QString name = fileName;
    if (m_userFolder.isEmpty() || !reduceToPlainPart(folderName) || !reduceToPlainPart(name) ||
        name.isEmpty())
        return false;

    QString folder = m_userFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    if (!folderName.isEmpty()) {
        folder += folderName + QLatin1Char('/');
        if (!liesInside(m_userFolder, folder))
            return false;
        // Made even for a known category, which may come from the database alone. The category
        // itself is listed once a drawing is stored in it, so a failed write lists no empty one.
        QDir().mkpath(folder);
        if (!liesInside(m_userFolder, folder))
            return false;
    }

    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const LibraryObject& object : m_objects) {
            if (object.category == folderName && object.contentKey == contentKey)
                return true;
        }
    }

    if (!hasSvgEnding(name))
        name += kSvgEnding;
    // A taken name gets the date, then a counter: an existing drawing is never overwritten.
    const QString stem = name.left(name.size() - kSvgEnding.size());
    if (stem.isEmpty())
        return false; // ".svg" alone would list a drawing without a name
    const QString dated = stem + QLatin1Char('_') + QDate::currentDate().toString(QStringLiteral("MMdd"));
    const QByteArray bytes = svgText.toUtf8();
    for (int attempt = 0; attempt < 10000; ++attempt) {
        QString candidate = name;
        if (attempt == 1)
            candidate = dated + kSvgEnding;
        else if (attempt > 1)
            candidate = dated + QLatin1Char('_') + QString::number(attempt) + kSvgEnding;
        const QString path = folder + candidate;
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            continue;
        if (!liesInside(m_userFolder, path))
            return false;

        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Text)) {
            if (QFileInfo::exists(path))
                continue; // taken in the meantime
            return false;
        }
        const bool written = file.write(bytes) == bytes.size() && file.flush();
        file.close();
        if (!written || file.error() != QFileDevice::NoError) {
            file.remove();
            return false;
        }
        addFile(path);
        return true;
    }
    return false;
}

void Library::addObject(const LibraryObject& object)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_objects.push_back(object);
        if (!object.category.isEmpty())
            m_categories.insert(object.category);
    }
    emit changed();
}

void Library::sort()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::stable_sort(m_objects.begin(), m_objects.end(),
                         [](const LibraryObject& a, const LibraryObject& b) {
                             if (a.category != b.category)
                                 return a.category < b.category;
                             return a.name < b.name;
                         });
    }
    emit changed();
}

int Library::count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_objects.size());
}

const LibraryObject& Library::at(int row) const
{
    VX_REQUIRE(row >= 0 && std::size_t(row) < m_objects.size(), "library row out of range");
    return m_objects[std::size_t(row)];
}

QString Library::nameAt(int row) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return at(row).name;
}

QString Library::categoryAt(int row) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return at(row).category;
}

QString Library::sourceAt(int row) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return at(row).source;
}

QString Library::thumbnailKeyAt(int row) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return at(row).thumbnailKey;
}

QString Library::dataAt(int row) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const QString source = at(row).source;
    if (source.startsWith(kDbPrefix) && m_database) {
        // Only the prefix goes: a stored name may hold "DB:" itself.
        auto query = m_database->prepare("SELECT data FROM elements WHERE name=? ;");
        query->bindText(1, source.mid(kDbPrefix.size()).toUtf8().toStdString());
        if (!query->step())
            return QString();
        return QString::fromStdString(upToNul(query->columnBlobString(0)));
    }
    std::string content;
    if (!readDrawingFile(source, content))
        return QString();
    return QString::fromUtf8(content.data(), int(content.size()));
}

QImage Library::thumbnail(const QString& key) const
{
    if (!hasThumbnail(key))
        return QImage();
    return QImage(QDir(m_cacheFolder).filePath(key + QStringLiteral(".png")), "PNG");
}

QStringList Library::categories() const
{
    QStringList list;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        list = m_categories.values();
    }
    std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) {
        const int c = QString::compare(a, b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return list;
}
