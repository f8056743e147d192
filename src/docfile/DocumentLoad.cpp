#include "docfile/DocumentLoad.h"

#include "actions/InsertDocument.h"
#include "docfile/ApplicationFile.h"
#include "docfile/ElementRecord.h"
#include "docfile/RecordJson.h"
#include "document/CADDoc.h"
#include "elements/DocElementEx.h"
#include "elements/Layer.h"
#include "relief/ModelArchive.h"
#include "relief/qvArtDoc.h"
#include "toolpaths/ToolpathGroup.h"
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
#include <cstring>
#include <future>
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

// A record that may inflate past this is read while no other such record is: a worker each
// holding one at once is what ran a load out of memory.
constexpr std::int64_t kLargeRecord = std::int64_t(64) << 20;

// Reads one record through body; false when body does, or when memory ran out on the way, which
// fails that record and not the load.
template <typename Body> bool readOneRecord(std::int64_t size, std::mutex& largeTurn, Body body)
{
    std::unique_lock<std::mutex> turn(largeTurn, std::defer_lock);
    if (size > kLargeRecord)
        turn.lock();
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return false;
    }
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

// The 14 values an open cannot do without.
struct Required
{
    JobSetup job;
    std::string activeLayer;
    bool complete = false;
};

Required readRequired(db::ApplicationFile& file)
{
    Required r;
    JobSetup& job = r.job;
    std::string material, machine, machineType;
    bool all = true;
    all = file.getParam("width", job.width) && all;
    all = file.getParam("height", job.height) && all;
    all = file.getParam("thickness", job.thickness) && all;
    all = file.getParam("display_mm", job.displayMM) && all;
    all = file.getParam("grid_enabled", job.gridEnabled) && all;
    all = file.getParam("grid_spacing", job.gridSpacing) && all;
    all = file.getParam("zero_z", job.zeroZ) && all;
    all = file.getParam("zero_x", job.zeroX) && all;
    all = file.getParam("zero_y", job.zeroY) && all;
    all = file.getParam("material", material) && all;
    all = file.getParam("machine", machine) && all;
    all = file.getParam("machine_type", machineType) && all;
    all = file.getParam("retract", job.retract) && all;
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

TileSettings readTiles(db::ApplicationFile& file)
{
    TileSettings tiles;
    tiles.enabled = false;
    tiles.marginX = 25.4;
    tiles.overlapY = 12.7;
    tiles.tileHeight = 508.0;
    tiles.currentIndex = 0;
    file.getParam("tiling_enabled", tiles.enabled);
    file.getParam("tile_margin_x", tiles.marginX);
    file.getParam("tile_overlap_y", tiles.overlapY);
    file.getParam("tile_height", tiles.tileHeight);
    file.getParam("tile_current_index", tiles.currentIndex);
    return tiles;
}

BackgroundSettings readBackground(db::ApplicationFile& file, bool& unread)
{
    BackgroundSettings background;
    background.visible = false;
    background.rotation = 0.0;
    background.scale = 1.0;
    background.opacity = 0.5;
    double x = 0.0, y = 0.0;
    file.getParam("background_visible", background.visible);
    file.getParam("background_rotation", background.rotation);
    file.getParam("background_scale", background.scale);
    file.getParam("background_position_x", x);
    file.getParam("background_position_y", y);
    file.getParam("background_opacity", background.opacity);
    background.position = QPointF(x, y);
    std::string png;
    const db::ApplicationFile::Read read = file.readFile("background.png", png);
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

std::vector<JsonRecord> readJsonRecords(db::ApplicationFile& file, const char* type, vx::ThreadPool& pool,
                                        std::mutex& largeTurn)
{
    std::vector<JsonRecord> records;
    file.forEachStoredItem(type,
                           [&records](const std::string& uuid, const std::string& name, const std::string&,
                                      const std::string&, std::string&& stored, std::int64_t size) {
                               records.push_back(JsonRecord{uuid, name, std::move(stored), size, {}, false});
                           });
    vx::parallel_for(pool, static_cast<int>(records.size()), [&records, &largeTurn](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            JsonRecord& record = records[std::size_t(i)];
            record.read = readOneRecord(record.size, largeTurn, [&record] {
                const bool read = db::ApplicationFile::unpackItem(record.text, record.size) &&
                                  parseObject(record.text, record.json);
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
                                              std::mutex& largeTurn)
{
    std::vector<ElementSource> records;
    file.forEachStoredItem("element", [&records](const std::string&, const std::string& name,
                                                 const std::string&, const std::string&, std::string&& stored,
                                                 std::int64_t size) {
        records.push_back(ElementSource{name, std::move(stored), size, {}, {}, false, false, {}});
    });
    vx::parallel_for(pool, static_cast<int>(records.size()), [&records, &largeTurn](int begin, int end) {
        RecordJson scratch;
        for (int i = begin; i < end; ++i) {
            ElementSource& record = records[std::size_t(i)];
            record.unpacked = readOneRecord(record.size, largeTurn, [&record, &scratch] {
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

// Every record a load makes something of, read without touching the design.
struct FileRecords
{
    std::vector<JsonRecord> layers;
    std::vector<ElementSource> elements;
    std::vector<JsonRecord> groups;
    std::vector<JsonRecord> toolpaths;
};

FileRecords readRecords(db::ApplicationFile& file, vx::ThreadPool& pool)
{
    std::mutex largeTurn;
    FileRecords records;
    records.layers = readJsonRecords(file, "layer", pool, largeTurn);
    records.elements = readElementSources(file, pool, largeTurn);
    records.groups = readJsonRecords(file, "toolpath_group", pool, largeTurn);
    records.toolpaths = readJsonRecords(file, "toolpath", pool, largeTurn);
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
    const Required required = importing ? Required() : readRequired(file);
    if (!importing && !required.complete)
        return false;

    Unread unread;
    std::string activeLayer;
    file.getParam("active_layer", activeLayer);
    const TileSettings tiles = importing ? TileSettings() : readTiles(file);
    const BackgroundSettings background =
        importing ? BackgroundSettings() : readBackground(file, unread.background);

    // One set of workers for every type's records: a set started per type cost more than a
    // small type's whole read. An open reads the records on a thread of its own while the design
    // they replace is taken down here; this thread does not touch the file meanwhile.
    vx::ThreadPool pool;
    FileRecords records;
    if (importing) {
        records = readRecords(file, pool);
    } else {
        auto reading = std::async(std::launch::async, [&file, &pool] { return readRecords(file, pool); });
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
    for (const JsonRecord& record : records.toolpaths) {
        const QString groupId = record.json.value(QLatin1String("toolpath_group")).toString();
        bool made = false;
        if (record.read)
            for (const ToolpathGroup::Ptr& group : groups)
                if (group->uuid() == groupId)
                    made = toolpathFromTypeKey(document, fromUtf8(record.uuid), fromUtf8(record.name),
                                               record.json, group) != nullptr ||
                           made;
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
    const db::ApplicationFile::Read modelItem =
        file.readItem("MODEL", modelName, modelType, modelVersion, modelBlock);
    unread.model = modelItem == db::ApplicationFile::Read::Damaged;
    if (modelItem == db::ApplicationFile::Read::Found && modelVersion == "model_2" && !modelBlock.empty()) {
        bool modelRead = false;
        try {
            modelRead = loadModelBlock(*model, modelBlock);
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
    unread.notes = file.readFile("notes.txt", notes, kNotesLimit) == db::ApplicationFile::Read::Damaged;
    bool showNotes = true;
    file.getParam("show_notes", showNotes);
    document->setNotes(qMakePair(fromUtf8(notes), showNotes));

    manager.start();
    // What could not be read is named once, and the design stays unsaved, so that nothing the file
    // held is lost by a save the user did not know would lose it.
    if (unread.any()) {
        messages << unreadMessage(unread);
        document->markNeedsSave();
    } else {
        document->markSaved();
    }
    emit document->fileLoaded();
    return true;
}
