#include "relief/ModelArchive.h"

#include "base/logging.h"
#include "base/serial/BinaryfileCompressed.h"
#include "relief/qvArtDoc.h"
#include "relief/shapes/ModelShape.h"
#include "relief/shapes/ShapeArchive.h"

#include <fmt/format.h>

#include <utility>

namespace {

constexpr const char* kCheckpointTag = "COMPONENT_CHECKPOINT";

} // namespace

bool qvArtDoc::save(vx::binary_file_writer& out) const
{
    // A copy, because the save may run on a worker thread while the list changes.
    const std::vector<ComponentPtr> list = componentsCopy();
    std::vector<std::shared_ptr<const ModelShape>> shapes;
    shapes.reserve(list.size());
    bool ok = true;
    for (const ComponentPtr& c : list) {
        if (auto shape = std::dynamic_pointer_cast<const ModelShape>(c))
            shapes.push_back(std::move(shape));
        else
            // Such an entry could not be read back, and a tag alone would end the reading of
            // every component after it; it is left out and the save says it is incomplete.
            ok = false;
    }

    const art::GridFrame& f = m_doc->frame();
    ok = out.WriteInt32(kModelBlockVersion) && ok;
    ok = out.WriteInt32(m_resolution) && ok;
    ok = out.WriteDouble(f.cellSize) && ok;
    ok = out.WriteDouble(f.secondScale) && ok;
    ok = out.WriteDouble(f.originX) && ok;
    ok = out.WriteDouble(f.originY) && ok;
    ok = out.WriteInt32(f.columns) && ok;
    ok = out.WriteInt32(f.rows) && ok;
    ok = out.WriteInt32(static_cast<int>(shapes.size())) && ok;
    for (const auto& shape : shapes) {
        ok = out.WriteTag(kCheckpointTag) && ok;
        ok = out.WriteInt32(shape->shapeType()) && ok;
        ok = shape->write(out) && ok;
    }
    return ok && out.good();
}

bool qvArtDoc::load(vx::binary_file_reader& in)
{
    // Starts at the current version so that a failed read only makes the result false.
    int version = kModelBlockVersion;
    bool ok = in.ReadInt32(version);
    if (version != kModelBlockVersion)
        return false;

    int resolution = 0;
    if (in.ReadInt32(resolution))
        m_resolution = resolution;
    else
        ok = false;

    art::GridFrame frame;
    ok = in.ReadDouble(frame.cellSize) && ok;
    ok = in.ReadDouble(frame.secondScale) && ok;
    ok = in.ReadDouble(frame.originX) && ok;
    ok = in.ReadDouble(frame.originY) && ok;
    ok = in.ReadInt32(frame.columns) && ok;
    ok = in.ReadInt32(frame.rows) && ok;
    int count = 0;
    if (!in.ReadInt32(count)) {
        count = 0;
        ok = false;
    }

    // Never reserved from the count: a damaged count must not size an allocation.
    std::vector<ComponentPtr> loaded;
    for (int i = 0; ok && i < count; ++i) {
        int type = 0;
        if (!in.ExpectTag(kCheckpointTag) || !in.ReadInt32(type)) {
            ok = false;
            break;
        }
        ComponentPtr c = shapeFromArchive(type, in);
        if (!c) {
            vx::LogError(fmt::format("qvArtDoc::load: component {} of type {} could not be read", i, type));
            return false;
        }
        loaded.push_back(std::move(c));
    }
    // Bytes after the last component mean a damaged count, not a shorter model.
    char extra = 0;
    if (ok && in.Read(1, &extra) != 0) {
        vx::LogError(fmt::format("qvArtDoc::load: data follows the {} components the model names", count));
        ok = false;
    }

    // A frame the relief document refuses is damage too; the components read stay.
    if (ok && !m_doc->setGrid(frame))
        ok = false;
    installLoaded(loaded);
    if (!ok)
        vx::LogError(fmt::format("qvArtDoc::load: the model ended early; {} components kept", loaded.size()));
    return ok;
}

void qvArtDoc::installLoaded(const std::vector<ComponentPtr>& list)
{
    setList(list);
    m_doc->setForceRebuild(true);
    m_components->refresh();
    rebuildCompositeModel();
    emit compositeModelChanged();
    emit componentsChanged();
}

bool saveModelBlock(const qvArtDoc& model, std::string& block)
{
    vx::binary_file_writer_compressed out;
    const bool written = model.save(out);
    std::string& data = out.GetData();
    // good() after GetData also covers the compressor's finish.
    if (!written || !out.good())
        return false;
    block = std::move(data);
    return true;
}

bool loadModelBlock(qvArtDoc& model, const std::string& block, std::uint64_t limit)
{
    vx::binary_file_reader_compressed in(block);
    in.SetOutputLimit(limit);
    const bool read = model.load(in);
    // The load read to the stream's end, so the reader has checked its checksum by now.
    return read && in.good();
}
