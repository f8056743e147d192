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
#include "toolpaths/AdvancedVCarveToolpath.h"
#include "toolpaths/ContourToolpath.h"
#include "toolpaths/DrillingToolpath.h"
#include "toolpaths/EngraveToolpath.h"
#include "toolpaths/FacingToolpath.h"
#include "toolpaths/Finish3DToolpath.h"
#include "toolpaths/KeyholeToolpath.h"
#include "toolpaths/PocketToolpath.h"
#include "toolpaths/Rough3DToolpath.h"
#include "toolpaths/TextureToolpath.h"
#include "toolpaths/ToolpathGroup.h"
#include "toolpaths/ToolpathManager.h"

#include "cad2d/GeometryReaders.h"

#include "base/threads/ThreadPool.h"

#include <QImage>
#include <QJsonDocument>
#include <QScopeGuard>

#include <algorithm>
#include <cstring>
#include <future>
#include <utility>
#include <vector>

const char* const kNewerVersionMessage =
    "This file is from a newer version of Quarvel.  Some features may not load correctly.";
const char* const kModelNotReadMessage = "The 3D model could not be read.";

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

BackgroundSettings readBackground(db::ApplicationFile& file)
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
    if (file.getFile("background.png", png) && !png.empty()) {
        QImage image;
        if (image.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()),
                               "PNG"))
            background.image = image;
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

// The records of one type, inflated and parsed on worker threads, in the file's order; a record
// that does not inflate is left out, as the one-by-one read leaves it out.
struct JsonRecord
{
    std::string uuid;
    std::string name;
    std::string text;
    std::int64_t size = 0;
    QJsonObject json;
    bool unpacked = false;
};

std::vector<JsonRecord> readJsonRecords(db::ApplicationFile& file, const char* type, vx::ThreadPool& pool)
{
    std::vector<JsonRecord> records;
    file.forEachStoredItem(type,
                           [&records](const std::string& uuid, const std::string& name, const std::string&,
                                      const std::string&, std::string&& stored, std::int64_t size) {
                               records.push_back(JsonRecord{uuid, name, std::move(stored), size, {}, false});
                           });
    vx::parallel_for(pool, static_cast<int>(records.size()), [&records](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            JsonRecord& record = records[std::size_t(i)];
            record.unpacked = db::ApplicationFile::unpackItem(record.text, record.size);
            if (record.unpacked)
                record.json = jsonObjectFromString(record.text);
            record.text = std::string();
        }
    });
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [](const JsonRecord& record) { return !record.unpacked; }),
                  records.end());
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
std::vector<ElementSource> readElementSources(db::ApplicationFile& file, vx::ThreadPool& pool)
{
    std::vector<ElementSource> records;
    file.forEachStoredItem("element", [&records](const std::string&, const std::string& name,
                                                 const std::string&, const std::string&, std::string&& stored,
                                                 std::int64_t size) {
        records.push_back(ElementSource{name, std::move(stored), size, {}, {}, false, false, {}});
    });
    vx::parallel_for(pool, static_cast<int>(records.size()), [&records](int begin, int end) {
        RecordJson scratch;
        for (int i = begin; i < end; ++i) {
            ElementSource& record = records[std::size_t(i)];
            record.unpacked = db::ApplicationFile::unpackItem(record.text, record.size);
            if (!record.unpacked)
                continue;
            if (record.kind == kPathKind)
                record.direct = readPathRecord(scratch, record.text, record.parts) == RecordRead::Read;
            if (!record.direct)
                record.json = jsonObjectFromString(record.text);
            record.text = std::string();
            if (record.direct || record.kind == kTextKind)
                continue;
            if (const GeometryReader* reader = readerOf(record))
                record.geometry = (*reader)(record.json);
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
    FileRecords records;
    records.layers = readJsonRecords(file, "layer", pool);
    records.elements = readElementSources(file, pool);
    records.groups = readJsonRecords(file, "toolpath_group", pool);
    records.toolpaths = readJsonRecords(file, "toolpath", pool);
    return records;
}

} // namespace

QJsonObject jsonObjectFromString(const std::string& text)
{
    const std::size_t end = std::min(text.size(), std::strlen(text.c_str()));
    // Parsed in place: the text outlives the call, and a copy of every record costs a load dearly.
    const QJsonDocument json =
        QJsonDocument::fromJson(QByteArray::fromRawData(text.data(), static_cast<int>(end)));
    return json.isObject() ? json.object() : QJsonObject();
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

    std::string activeLayer;
    file.getParam("active_layer", activeLayer);
    const TileSettings tiles = importing ? TileSettings() : readTiles(file);
    const BackgroundSettings background = importing ? BackgroundSettings() : readBackground(file);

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
        Layer layer{QString()};
        layerFromJson(record.json, layer);
        layers.push_back(layer);
    }

    const CADDoc::ElementList elements = makeElements(records.elements);

    QVector<ToolpathGroup::Ptr> groups;
    for (const JsonRecord& record : records.groups) {
        ToolpathGroup::Ptr group = ToolpathGroup::create(document);
        group->fromJson(record.json);
        groups.append(group);
    }

    for (const JsonRecord& record : records.toolpaths) {
        const QString groupId = record.json.value(QLatin1String("toolpath_group")).toString();
        for (const ToolpathGroup::Ptr& group : groups)
            if (group->uuid() == groupId)
                toolpathFromTypeKey(document, fromUtf8(record.uuid), fromUtf8(record.name), record.json,
                                    group);
    }
    addLegacyLinkedPockets(groups);

    if (importing) {
        document->pushUndo(
            DocActions::addToDocument(document, layers, fromUtf8(activeLayer), elements, groups));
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
    bool modelRead = true;
    std::string modelName, modelType, modelVersion, modelBlock;
    if (file.getItem("MODEL", modelName, modelType, modelVersion, modelBlock) && modelVersion == "model_2" &&
        !modelBlock.empty()) {
        modelRead = loadModelBlock(*model, modelBlock);
        if (!modelRead) {
            // Half a model is worse than none: the user is told and the file stays unsaved.
            model->clear();
            messages << QString::fromLatin1(kModelNotReadMessage);
        }
    }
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
    file.getFile("notes.txt", notes);
    bool showNotes = true;
    file.getParam("show_notes", showNotes);
    document->setNotes(qMakePair(fromUtf8(notes), showNotes));

    manager.start();
    if (modelRead)
        document->markSaved();
    emit document->fileLoaded();
    return true;
}
