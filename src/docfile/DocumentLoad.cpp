#include "docfile/DocumentLoad.h"

#include "actions/InsertDocument.h"
#include "docfile/ApplicationFile.h"
#include "docfile/ElementRecord.h"
#include "docfile/NumberText.h"
#include "docfile/RecordBudget.h"
#include "docfile/RecordJson.h"
#include "document/CADDoc.h"
#include "document/JobLimits.h"
#include "elements/DocElementEx.h"
#include "elements/Layer.h"
#include "relief/ModelArchive.h"
#include "relief/qvArtDoc.h"
#include "toolpaths/ToolpathGroup.h"
#include "toolpaths/ToolpathLimits.h"
#include "toolpaths/ToolpathManager.h"
#include "toolpaths/kinds/AdvancedVCarveToolpath.h"
#include "toolpaths/kinds/ContourToolpath.h"
#include "toolpaths/kinds/DrillingToolpath.h"
#include "toolpaths/kinds/EngraveToolpath.h"
#include "toolpaths/kinds/FacingToolpath.h"
#include "toolpaths/kinds/Finish3DToolpath.h"
#include "toolpaths/kinds/KeyholeToolpath.h"
#include "toolpaths/kinds/PocketToolpath.h"
#include "toolpaths/kinds/Rough3DToolpath.h"
#include "toolpaths/kinds/TextureToolpath.h"

#include "cad2d/GeometryReaders.h"

#include "base/threads/ThreadPool.h"

#include <QImage>
#include <QJsonDocument>
#include <QScopeGuard>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <utility>
#include <vector>

const char* const kNewerVersionMessage =
    "This file is from a newer version of Quarvel.  Some features may not load correctly.";

namespace {

using Maker = std::shared_ptr<IToolpath> (*)(ToolpathDocument*, const QString&);

struct KindEntry
{
    const char* key;
    Maker make;
};

// "vcarve_toolpath" is what older files call the advanced V-carve.
// The element kind whose outline is built on this thread.
const char* const kTextKind = "text";
const char* const kPathKind = "path";

const KindEntry kKinds[] = {
    {"texture_toolpath", &TextureToolpath::create},
    {"finish_3d_toolpath", &Finish3DToolpath::create},
    {"rough_3d_toolpath", &Rough3DToolpath::create},
    {"advanced_vcarve_toolpath", &AdvancedVCarveToolpath::create},
    {"vcarve_toolpath", &AdvancedVCarveToolpath::create},
    {"pocket_toolpath", &PocketToolpath::create},
    {"drilling_toolpath", &DrillingToolpath::create},
    {"engrave", &EngraveToolpath::create},
    {"contour", &ContourToolpath::create},
    {"keyhole_toolpath", &KeyholeToolpath::create},
    {"facing_toolpath", &FacingToolpath::create},
};

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// Notes are typed text; past this they are not notes but damage, and as text they would take
// twice their size again.
constexpr std::int64_t kNotesLimit = std::int64_t(64) << 20;

// Reads one record through body once the gate lets its size in; false when body does, or when
// memory ran out on the way, which fails that record and not the load. Workers each holding a
// large record at once is what ran a load out of memory.
template <typename Body> bool readOneRecord(std::int64_t size, InflateGate& gate, Body body)
{
    gate.enter(size);
    const auto out = qScopeGuard([&gate, size] { gate.leave(size); });
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// JSON holds no NaN or infinity, and a number past a double's range fails the whole text in Qt's
// reader; a damaged record gets such numbers as its writer printed them. Each, outside strings,
// becomes the mark of NaN or of an infinity (one too large for a double is that), so that the
// record still reads and the value is replaced and named; one too small for a double becomes 0.
// False when there was none.
bool markNonFiniteNumbers(const std::string& text, std::string& marked)
{
    static const char* const kNotANumber = "\"\\u0000not a number\"";
    static const char* const kInfinite = "\"\\u0000infinite\"";
    bool changed = false;
    marked.clear();
    marked.reserve(text.size());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = text[i];
        if (c == '"') {
            std::size_t j = i + 1;
            while (j < n && text[j] != '"')
                j += text[j] == '\\' ? 2 : 1;
            j = std::min(n, j + 1);
            marked.append(text, i, j - i);
            i = j;
            continue;
        }
        const bool starts =
            c == '-' || c == '+' || (c >= '0' && c <= '9') || c == 'N' || c == 'I' || c == 'n' || c == 'i';
        if (!starts) {
            marked.push_back(c);
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < n && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '-' ||
                         text[j] == '+' || text[j] == '.'))
            ++j;
        const char* first = text.data() + i;
        const char* last = text.data() + j;
        if (first != last && *first == '+')
            ++first;
        double value = 0.0;
        const auto read = std::from_chars(first, last, value);
        const bool whole = first != last && read.ptr == last &&
                           (read.ec == std::errc() || read.ec == std::errc::result_out_of_range);
        const NumberText kind =
            whole ? readNumberText(std::string_view(first, std::size_t(last - first)), value)
                  : NumberText::Finite;
        if (!whole || (read.ec == std::errc() && kind == NumberText::Finite)) {
            marked.append(text, i, j - i);
        } else {
            marked += kind == NumberText::Infinite ? kInfinite
                                                   : (kind == NumberText::NotNumber ? kNotANumber : "0");
            changed = true;
        }
        i = j;
    }
    return changed;
}

// The text as a JSON object; false for anything else.
bool parseObject(const std::string& text, QJsonObject& json)
{
    const std::size_t end = std::min(text.size(), std::strlen(text.c_str()));
    // Parsed in place: the text outlives the call, and a copy of every record costs a load dearly.
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(text.data(), static_cast<int>(end)));
    if (!document.isObject())
        return false;
    json = document.object();
    return true;
}

QString measuredText(double value, NumberUnit unit)
{
    QString text = QString::number(value, 'g', 7);
    if (unit == NumberUnit::Length)
        text += QStringLiteral(" mm");
    else if (unit == NumberUnit::Angle)
        text += QStringLiteral(" degrees");
    return text;
}

// "The job's retract height in the file is infinite; 6.35 mm is used."
QString replacedSentence(const QString& subject, const ReplacedNumber& r)
{
    const QString now = r.nowKnown ? measuredText(r.now, r.unit) : QStringLiteral("its default");
    if (r.notNumber)
        return QStringLiteral("The %1 in the file is %2; %3 is used.")
            .arg(subject, QLatin1String(r.infinite ? "infinite" : "not a number"), now);
    return QStringLiteral("The %1 in the file, %2, is outside %3 to %4; %5 is used.")
        .arg(subject, measuredText(r.was, r.unit), measuredText(r.range.low, NumberUnit::Plain),
             measuredText(r.range.high, r.unit), now);
}

// The job's numbers as the file gives them, each held to the range its form allows: one that
// fails takes what the form would use and is named.
class JobNumbers
{
public:
    explicit JobNumbers(db::ApplicationFile& file) : m_file(file) {}

    // False when the file lacks the key; value is then left as it was.
    bool read(const char* key, const char* name, const vx::NumberRange& range, NumberUnit unit, double& value)
    {
        double found = 0.0;
        const db::ApplicationFile::Number number = m_file.getNumberParam(key, found);
        if (number == db::ApplicationFile::Number::Missing)
            return false;
        if (number == db::ApplicationFile::Number::Found && range.holds(found)) {
            value = found;
            return true;
        }
        ReplacedNumber r;
        r.name = QLatin1String(name);
        r.notNumber = number == db::ApplicationFile::Number::NotNumber;
        r.infinite = r.notNumber && std::isinf(found);
        r.was = found;
        r.now = r.notNumber ? range.fallback : range.nearest(found);
        r.range = range;
        r.unit = unit;
        value = r.now;
        sentences << replacedSentence(QStringLiteral("job's ") + r.name, r);
        return true;
    }
    bool read(const char* key, const char* name, const vx::NumberRange& range, double& value)
    {
        return read(key, name, range, NumberUnit::Length, value);
    }
    // A whole number; a fraction is held to the whole number below it.
    bool read(const char* key, const char* name, const vx::NumberRange& range, int& value)
    {
        double number = value;
        if (!read(key, name, range, NumberUnit::Plain, number))
            return false;
        if (number != std::floor(number)) {
            sentences << QStringLiteral("The job's %1 in the file, %2, is not a whole number; %3 is used.")
                             .arg(QLatin1String(name), measuredText(number, NumberUnit::Plain),
                                  measuredText(std::floor(number), NumberUnit::Plain));
            number = std::floor(number);
        }
        value = int(number);
        return true;
    }

    QStringList sentences;

private:
    db::ApplicationFile& m_file;
};

// The 14 values an open cannot do without.
struct Required
{
    JobSetup job;
    std::string activeLayer;
    bool complete = false;
};

Required readRequired(db::ApplicationFile& file, JobNumbers& numbers)
{
    Required r;
    JobSetup& job = r.job;
    std::string material, machine, machineType;
    bool all = true;
    // The stock first: the program zero is held to it.
    all = numbers.read("width", "stock width", joblimits::kWidthInFile, job.width) && all;
    all = numbers.read("height", "stock height", joblimits::kHeightInFile, job.height) && all;
    all = numbers.read("thickness", "stock thickness", joblimits::kThicknessInFile, job.thickness) && all;
    all = file.getParam("display_mm", job.displayMM) && all;
    all = file.getParam("grid_enabled", job.gridEnabled) && all;
    all = numbers.read("grid_spacing", "grid spacing", joblimits::kGridSpacingInFile, job.gridSpacing) && all;
    all = numbers.read("zero_z", "program zero Z", joblimits::zeroZ(job.thickness), NumberUnit::Length,
                       job.zeroZ) &&
          all;
    all = numbers.read("zero_x", "program zero X", joblimits::zeroX(job.width), NumberUnit::Length,
                       job.zeroX) &&
          all;
    all = numbers.read("zero_y", "program zero Y", joblimits::zeroY(job.height), NumberUnit::Length,
                       job.zeroY) &&
          all;
    all = file.getParam("material", material) && all;
    all = file.getParam("machine", machine) && all;
    all = file.getParam("machine_type", machineType) && all;
    all = numbers.read("retract", "retract height", joblimits::kRetractInFile, job.retract) && all;
    all = file.getParam("active_layer", r.activeLayer) && all;
    job.material = fromUtf8(material);
    job.machine = fromUtf8(machine);
    job.machineType = fromUtf8(machineType);
    job.tolerance = 0.025;
    job.tabWidth = 12.7;
    job.tabHeight = 12.7;
    r.complete = all;
    return r;
}

// What an open or import found in the file but could not make anything of.
struct Unread
{
    std::int64_t layers = 0;
    std::int64_t elements = 0;
    std::int64_t groups = 0;
    // Toolpaths of the groups above, and others.
    std::int64_t groupToolpaths = 0;
    std::int64_t toolpaths = 0;
    bool model = false;
    bool background = false;
    bool notes = false;

    bool any() const
    {
        return layers || elements || groups || groupToolpaths || toolpaths || model || background || notes;
    }
};

QString counted(std::int64_t n, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

// One sentence naming everything left out, e.g. "2 elements, 1 group with 14 toolpaths and the 3D
// model could not be read; saving will leave them out".
QString unreadMessage(const Unread& u)
{
    QStringList parts;
    if (u.layers)
        parts << counted(u.layers, "layer", "layers");
    if (u.elements)
        parts << counted(u.elements, "element", "elements");
    if (u.groups) {
        QString groups = counted(u.groups, "group", "groups");
        if (u.groupToolpaths)
            groups += QStringLiteral(" with ") + counted(u.groupToolpaths, "toolpath", "toolpaths");
        parts << groups;
    }
    if (u.toolpaths)
        parts << counted(u.toolpaths, "toolpath", "toolpaths");
    if (u.model)
        parts << QStringLiteral("the 3D model");
    if (u.background)
        parts << QStringLiteral("the background picture");
    if (u.notes)
        parts << QStringLiteral("the notes");
    if (parts.isEmpty())
        return QString();
    const bool one = parts.size() == 1 && !u.notes && u.groupToolpaths == 0 &&
                     u.layers + u.elements + u.groups + u.toolpaths <= 1;
    QString list = parts.takeLast();
    if (!parts.isEmpty())
        list = parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + list;
    return list + QStringLiteral(" could not be read; saving will leave ") +
           QLatin1String(one ? "it out" : "them out");
}

// How many records of a type went unread: those the file holds less those made into something.
// A count the file cannot give falls back to the records that were seen.
std::int64_t unreadCount(db::ApplicationFile& file, const char* type, std::size_t seen, std::size_t made)
{
    const std::int64_t held = std::max<std::int64_t>(file.itemCount(type), std::int64_t(seen));
    return std::max<std::int64_t>(0, held - std::int64_t(made));
}

// Tiling of a stock of the height.
TileSettings readTiles(db::ApplicationFile& file, JobNumbers& numbers, double stockHeight)
{
    TileSettings tiles;
    tiles.enabled = false;
    tiles.marginX = 25.4;
    tiles.overlapY = 12.7;
    tiles.tileHeight = 508.0;
    tiles.currentIndex = 0;
    file.getParam("tiling_enabled", tiles.enabled);
    numbers.read("tile_margin_x", "tile margin", joblimits::kTileMarginInFile, tiles.marginX);
    numbers.read("tile_overlap_y", "tile overlap", joblimits::kTileOverlapInFile, tiles.overlapY);
    numbers.read("tile_height", "tile height", joblimits::kTileHeightInFile, tiles.tileHeight);
    // Without tiling there is one strip, and a design never saves another.
    numbers.read("tile_current_index", "current tile",
                 joblimits::tileIndex(joblimits::tileCount(stockHeight, tiles)), tiles.currentIndex);
    return tiles;
}

BackgroundSettings readBackground(db::ApplicationFile& file, JobNumbers& numbers, RecordBudget& budget,
                                  bool& unread)
{
    BackgroundSettings background;
    background.visible = false;
    background.rotation = 0.0;
    background.scale = 1.0;
    background.opacity = 0.5;
    double x = 0.0, y = 0.0;
    file.getParam("background_visible", background.visible);
    numbers.read("background_rotation", "background rotation", joblimits::kBackgroundRotation,
                 NumberUnit::Angle, background.rotation);
    numbers.read("background_scale", "background scale", joblimits::kBackgroundScaleInFile, NumberUnit::Plain,
                 background.scale);
    numbers.read("background_position_x", "background position X", joblimits::kBackgroundPosition,
                 NumberUnit::Length, x);
    numbers.read("background_position_y", "background position Y", joblimits::kBackgroundPosition,
                 NumberUnit::Length, y);
    numbers.read("background_opacity", "background opacity", joblimits::kBackgroundOpacityInFile,
                 NumberUnit::Plain, background.opacity);
    background.position = QPointF(x, y);
    std::string png;
    const db::ApplicationFile::Read read =
        file.readFile("background.png", png, std::int64_t(1) << 30, budget.admit(RecordKind::Picture));
    unread = read == db::ApplicationFile::Read::Damaged;
    if (read == db::ApplicationFile::Read::Found && !png.empty()) {
        QImage image;
        try {
            if (image.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()),
                                   "PNG"))
                background.image = image;
        } catch (const std::bad_alloc&) {
            image = QImage();
        }
        unread = background.image.isNull();
    }
    return background;
}

// Older advanced V-carves kept their pocket inside themselves; today it is a linked toolpath of
// its own, placed before or after the V-carve as its "pocket_first" says.
void addLegacyLinkedPockets(const QVector<ToolpathGroup::Ptr>& groups)
{
    for (const ToolpathGroup::Ptr& group : groups) {
        std::vector<std::pair<int, IToolpath::Ptr>> noted;
        const QVector<IToolpath::Ptr> toolpaths = group->toolpaths();
        for (int i = 0; i < toolpaths.size(); ++i) {
            auto* vcarve = dynamic_cast<AdvancedVCarveToolpath*>(toolpaths[i].get());
            if (!vcarve || !vcarve->legacyLink() || !vcarve->pocketEnabled())
                continue;
            const int index = vcarve->pocketFirst() ? i : i + 1;
            if (IToolpath::Ptr pocket = vcarve->ensureLinked())
                noted.emplace_back(index, pocket);
        }
        // Last noted first, so that the earlier indices still hold.
        for (auto it = noted.rbegin(); it != noted.rend(); ++it)
            group->insertToolpath(it->second, it->first);
    }
}

// The records of one type, inflated and parsed on worker threads, in the file's order. A record
// that does not inflate or hold a JSON object stays in the list, not read, so that it is counted.
struct JsonRecord
{
    std::string uuid;
    std::string name;
    std::string text;
    std::int64_t size = 0;
    QJsonObject json;
    bool read = false;
};

// A size no record has: one the budget refused reads as damaged, and is not inflated.
constexpr std::int64_t kRefused = -1;

// The stated size of a record, or kRefused when the budget will not have it; its stored bytes
// then go at once.
std::int64_t admitted(RecordBudget& budget, std::string& stored, std::int64_t size)
{
    if (budget.take(RecordKind::Json, std::int64_t(stored.size()), size))
        return size;
    std::string().swap(stored);
    return kRefused;
}

// Toolpath records may hold numbers JSON cannot; they are marked and read.
bool parseRecord(const std::string& text, QJsonObject& json, bool markNumbers)
{
    if (parseObject(text, json))
        return true;
    std::string marked;
    return markNumbers && markNonFiniteNumbers(text, marked) && parseObject(marked, json);
}

std::vector<JsonRecord> readJsonRecords(db::ApplicationFile& file, const char* type, vx::ThreadPool& pool,
                                        InflateGate& gate, RecordBudget& budget)
{
    std::vector<JsonRecord> records;
    file.forEachStoredItem(type, [&records, &budget](const std::string& uuid, const std::string& name,
                                                     const std::string&, const std::string&,
                                                     std::string&& stored, std::int64_t size) {
        const std::int64_t claim = admitted(budget, stored, size);
        records.push_back(JsonRecord{uuid, name, std::move(stored), claim, {}, false});
    });
    const bool markNumbers = std::strcmp(type, "toolpath") == 0;
    vx::parallel_for(
        pool, static_cast<int>(records.size()), [&records, &gate, markNumbers](int begin, int end) {
            for (int i = begin; i < end; ++i) {
                JsonRecord& record = records[std::size_t(i)];
                record.read = readOneRecord(record.size, gate, [&record, markNumbers] {
                    const bool read = db::ApplicationFile::unpackItem(record.text, record.size) &&
                                      parseRecord(record.text, record.json, markNumbers);
                    std::string().swap(record.text);
                    return read;
                });
                if (!record.read) {
                    std::string().swap(record.text);
                    record.json = QJsonObject();
                }
            }
        });
    return records;
}

// An element record on its way to an element.
struct ElementSource
{
    std::string kind;
    std::string text;
    std::int64_t size = 0;
    QJsonObject json;
    ElementGeometryPtr geometry;
    bool direct = false;
    bool unpacked = false;
    ElementRecord parts;
};

const GeometryReader* readerOf(const ElementSource& record)
{
    if (record.json.value(QLatin1String("id")).toString().isEmpty())
        return nullptr;
    const auto& readers = geometryReaders();
    const auto reader = readers.find(record.kind);
    return reader == readers.end() ? nullptr : &reader->second;
}

// Element records through the reader registry, by the kind the item is named after: inflated,
// parsed and their outlines built on the workers, which is most of a load's time. Text outlines
// need the font database and are left to makeElements. Path records, nearly all of a design, are
// read straight from their text; the rest, and any path record that reader declines, through
// Qt's JSON.
std::vector<ElementSource> readElementSources(db::ApplicationFile& file, vx::ThreadPool& pool,
                                              InflateGate& gate, RecordBudget& budget)
{
    std::vector<ElementSource> records;
    file.forEachStoredItem("element", [&records, &budget](const std::string&, const std::string& name,
                                                          const std::string&, const std::string&,
                                                          std::string&& stored, std::int64_t size) {
        const std::int64_t claim = admitted(budget, stored, size);
        records.push_back(ElementSource{name, std::move(stored), claim, {}, {}, false, false, {}});
    });
    vx::parallel_for(pool, static_cast<int>(records.size()), [&records, &gate](int begin, int end) {
        RecordJson scratch;
        for (int i = begin; i < end; ++i) {
            ElementSource& record = records[std::size_t(i)];
            record.unpacked = readOneRecord(record.size, gate, [&record, &scratch] {
                if (!db::ApplicationFile::unpackItem(record.text, record.size))
                    return false;
                if (record.kind == kPathKind)
                    record.direct = readPathRecord(scratch, record.text, record.parts) == RecordRead::Read;
                if (!record.direct)
                    record.json = jsonObjectFromString(record.text);
                std::string().swap(record.text);
                if (!record.direct && record.kind != kTextKind)
                    if (const GeometryReader* reader = readerOf(record))
                        record.geometry = (*reader)(record.json);
                return true;
            });
            if (!record.unpacked) {
                std::string().swap(record.text);
                record.direct = false;
                record.parts = ElementRecord();
                record.json = QJsonObject();
                record.geometry.reset();
            }
        }
    });
    return records;
}

// The elements (objects of this thread), in the file's order.
CADDoc::ElementList makeElements(std::vector<ElementSource>& records)
{
    CADDoc::ElementList elements;
    elements.reserve(static_cast<int>(records.size()));
    for (ElementSource& record : records) {
        if (!record.unpacked)
            continue;
        if (record.direct) {
            ElementRecord& parts = record.parts;
            if (parts.geometry)
                if (auto element =
                        DocElementEx::create(parts.id, std::move(parts.geometry), parts.layer, parts.groups))
                    elements.append(element);
            continue;
        }
        if (record.kind == kTextKind)
            if (const GeometryReader* reader = readerOf(record))
                record.geometry = (*reader)(record.json);
        if (!record.geometry)
            continue;
        if (auto element = DocElementEx::fromJson(record.json, record.geometry))
            elements.append(element);
    }
    return elements;
}

// Toolpath records held to their forms' ranges before they are read; a value that is no number
// takes what a new toolpath of the kind holds.
class ToolpathNumbers
{
public:
    explicit ToolpathNumbers(CADDoc* document) : m_document(document) {}

    void hold(const std::string& typeKey, QJsonObject& record)
    {
        const std::vector<ReplacedNumber> replaced =
            toolpathlimits::holdToolpathNumbers(typeKey, record, defaultsOf(typeKey));
        const QString name = record.value(QLatin1String("name")).toString();
        for (const ReplacedNumber& r : replaced)
            sentences << replacedSentence(QStringLiteral("%1 of the toolpath \"%2\"").arg(r.name, name), r);
    }

    QStringList sentences;

private:
    const QJsonObject& defaultsOf(const std::string& typeKey)
    {
        auto known = m_defaults.find(typeKey);
        if (known != m_defaults.end())
            return known->second;
        QJsonObject defaults;
        for (const KindEntry& kind : kKinds)
            if (typeKey == kind.key)
                if (const IToolpath::Ptr fresh = kind.make(m_document, QString()))
                    defaults = fresh->toJson();
        return m_defaults.emplace(typeKey, defaults).first->second;
    }

    CADDoc* m_document;
    std::map<std::string, QJsonObject> m_defaults;
};

// Every record a load makes something of, read without touching the design.
struct FileRecords
{
    std::vector<JsonRecord> layers;
    std::vector<ElementSource> elements;
    std::vector<JsonRecord> groups;
    std::vector<JsonRecord> toolpaths;
};

FileRecords readRecords(db::ApplicationFile& file, vx::ThreadPool& pool, RecordBudget& budget)
{
    InflateGate gate;
    FileRecords records;
    records.layers = readJsonRecords(file, "layer", pool, gate, budget);
    records.elements = readElementSources(file, pool, gate, budget);
    records.groups = readJsonRecords(file, "toolpath_group", pool, gate, budget);
    records.toolpaths = readJsonRecords(file, "toolpath", pool, gate, budget);
    return records;
}

} // namespace

QJsonObject jsonObjectFromString(const std::string& text)
{
    QJsonObject json;
    parseObject(text, json);
    return json;
}

IToolpath* toolpathFromTypeKey(CADDoc* document, QString uuid, QString typeKey, QJsonObject json,
                               std::shared_ptr<ToolpathGroup> group)
{
    if (!document || !group)
        return nullptr;
    for (const KindEntry& kind : kKinds) {
        if (typeKey != QLatin1String(kind.key))
            continue;
        const IToolpath::Ptr toolpath = kind.make(document, uuid);
        if (!toolpath)
            return nullptr;
        document->toolpathManager().attachToolpath(toolpath, group);
        toolpath->fromJson(json);
        return toolpath.get();
    }
    return nullptr;
}

bool QVD_LoadFile(CADDoc* document, QString path, bool importing, QStringList& messages)
{
    db::ApplicationFile file;
    if (!file.open(path.toUtf8().toStdString()))
        return false;
    const bool loaded = QVD_LoadV2(document, file, importing, messages);
    if (loaded && !importing)
        document->setLoadedFileName(path);
    file.close();
    return loaded;
}

bool QVD_LoadV2(CADDoc* document, db::ApplicationFile& file, bool importing, QStringList& messages)
{
    messages.clear();

    // One read transaction for the whole load: the file is locked and checked once, not once per
    // record, and every record comes from the same state of the file.
    const bool ownRead = !file.inTransaction() && file.beginTransaction();
    const auto endRead = qScopeGuard([&file, ownRead] {
        if (ownRead)
            file.commitTransaction();
    });

    // An open that cannot succeed stops before anything is made, so the design sees nothing.
    JobNumbers numbers(file);
    const Required required = importing ? Required() : readRequired(file, numbers);
    if (!importing && !required.complete)
        return false;

    RecordBudget budget(file.storedBytes());
    Unread unread;
    std::string activeLayer;
    file.getParam("active_layer", activeLayer);
    const TileSettings tiles = importing ? TileSettings() : readTiles(file, numbers, required.job.height);
    const BackgroundSettings background =
        importing ? BackgroundSettings() : readBackground(file, numbers, budget, unread.background);

    // One set of workers for every type's records: a set started per type cost more than a
    // small type's whole read. An open reads the records on a thread of its own while the design
    // they replace is taken down here; this thread does not touch the file meanwhile.
    vx::ThreadPool pool;
    FileRecords records;
    if (importing) {
        records = readRecords(file, pool, budget);
    } else {
        auto reading = std::async(std::launch::async,
                                  [&file, &pool, &budget] { return readRecords(file, pool, budget); });
        document->clear();
        records = reading.get();
    }

    std::vector<Layer> layers;
    for (const JsonRecord& record : records.layers) {
        if (!record.read)
            continue;
        Layer layer{QString()};
        layerFromJson(record.json, layer);
        layers.push_back(layer);
    }
    unread.layers = unreadCount(file, "layer", records.layers.size(), layers.size());

    const CADDoc::ElementList elements = makeElements(records.elements);
    unread.elements =
        unreadCount(file, "element", records.elements.size(), static_cast<std::size_t>(elements.size()));

    QVector<ToolpathGroup::Ptr> groups;
    std::set<QString> unreadGroups;
    for (const JsonRecord& record : records.groups) {
        if (!record.read) {
            unreadGroups.insert(fromUtf8(record.uuid));
            continue;
        }
        ToolpathGroup::Ptr group = ToolpathGroup::create(document);
        group->fromJson(record.json);
        groups.append(group);
    }
    unread.groups =
        unreadCount(file, "toolpath_group", records.groups.size(), static_cast<std::size_t>(groups.size()));

    std::size_t toolpathsMade = 0;
    ToolpathNumbers toolpathNumbers(document);
    for (JsonRecord& record : records.toolpaths) {
        const QString groupId = record.json.value(QLatin1String("toolpath_group")).toString();
        bool made = false;
        if (record.read) {
            bool held = false;
            for (const ToolpathGroup::Ptr& group : groups) {
                if (group->uuid() != groupId)
                    continue;
                // Once per record, even when it is made in two groups.
                if (!held)
                    toolpathNumbers.hold(record.name, record.json);
                held = true;
                made = toolpathFromTypeKey(document, fromUtf8(record.uuid), fromUtf8(record.name),
                                           record.json, group) != nullptr ||
                       made;
            }
        }
        if (made)
            ++toolpathsMade;
        else if (record.read && unreadGroups.count(groupId))
            ++unread.groupToolpaths;
    }
    unread.toolpaths = std::max<std::int64_t>(
        0, unreadCount(file, "toolpath", records.toolpaths.size(), toolpathsMade) - unread.groupToolpaths);
    addLegacyLinkedPockets(groups);

    if (importing) {
        document->pushUndo(
            DocActions::addToDocument(document, layers, fromUtf8(activeLayer), elements, groups));
        if (!toolpathNumbers.sentences.isEmpty())
            messages << toolpathNumbers.sentences.join(QLatin1Char('\n'));
        if (unread.any())
            messages << unreadMessage(unread);
        return true;
    }

    document->setJobSetup(required.job, document->artDoc()->resolution());
    document->setBackgroundSettings(background);
    document->setTileSettings(tiles);
    document->setLayers(layers);
    // A file without layers still gives a design one can draw in.
    if (layers.empty())
        document->ensureDefaultLayer();
    document->setActiveLayer(fromUtf8(required.activeLayer));
    document->addElements(elements);

    const std::shared_ptr<qvArtDoc> model = document->artDoc();
    model->clear();
    std::string modelName, modelType, modelVersion, modelBlock;
    const db::ApplicationFile::Read modelItem = file.readItem("MODEL", modelName, modelType, modelVersion,
                                                              modelBlock, budget.admit(RecordKind::Model));
    unread.model = modelItem == db::ApplicationFile::Read::Damaged;
    if (modelItem == db::ApplicationFile::Read::Found && modelVersion == "model_2" && !modelBlock.empty()) {
        bool modelRead = false;
        try {
            // What the block inflates to counts too: a flat grid may compress a thousand times, a
            // stream made to can give gigabytes.
            modelRead = loadModelBlock(*model, modelBlock,
                                       std::uint64_t(std::max<std::int64_t>(0, budget.remaining())));
        } catch (const std::bad_alloc&) {
            modelRead = false;
        }
        // Half a model is worse than none.
        if (!modelRead) {
            model->clear();
            unread.model = true;
        }
    }
    std::string().swap(modelBlock);
    // No rebuild here: emptying the model and installing a read one each rebuild its mesh already.

    ToolpathManager& manager = document->toolpathManager();
    manager.clear();
    for (const ToolpathGroup::Ptr& group : groups)
        manager.addGroup(group);

    // "version" and "minimum_build_num" are only read for the warning: a file without them is
    // still read whole.
    int minimumBuild = 0;
    const bool hasMinimumBuild = file.getParam("minimum_build_num", minimumBuild);
    if (hasMinimumBuild && minimumBuild > kReadableBuildNumber)
        messages << QString::fromLatin1(kNewerVersionMessage);

    std::string notes;
    unread.notes = file.readFile("notes.txt", notes, kNotesLimit, budget.admit(RecordKind::Notes)) ==
                   db::ApplicationFile::Read::Damaged;
    bool showNotes = true;
    file.getParam("show_notes", showNotes);
    document->setNotes(qMakePair(fromUtf8(notes), showNotes));

    manager.start();
    // What could not be read is named once, and the design stays unsaved, so that nothing the file
    // held is lost by a save the user did not know would lose it. A value replaced is named the
    // same way, and a save then keeps what the design uses.
    const QStringList replaced = numbers.sentences + toolpathNumbers.sentences;
    if (!replaced.isEmpty())
        messages << replaced.join(QLatin1Char('\n'));
    if (unread.any())
        messages << unreadMessage(unread);
    if (unread.any() || !replaced.isEmpty()) {
        document->markNeedsSave();
    } else {
        document->markSaved();
    }
    emit document->fileLoaded();
    return true;
}
