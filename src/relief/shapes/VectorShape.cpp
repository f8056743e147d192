/*
 * Raises stored outlines into a relief and saves them with their settings. renderRelief compares a
 * key of the settings with the last render, and only when that is out of date does it build the
 * relief and pass it to finishRender. The outlines are not part of the key, so setGeometry and
 * read clear m_renderKey themselves.
 */
#include "relief/shapes/VectorShape.h"

#include "base/serial/binaryfile.h"
#include "base/serial/crc32.h"
#include "relief/ReliefOperations.h"
#include "relief/qvArtDoc.h"
#include "relief/shapes/ShapeArchive.h"

VectorShape::VectorShape() : ModelShape("Shape") {}

VectorShape::VectorShape(const VectorShape& other)
    : ModelShape(other), m_settings(other.m_settings), m_outlines(other.m_outlines)
{}

std::shared_ptr<VectorShape> VectorShape::clone() const
{
    return std::make_shared<VectorShape>(*this);
}

void VectorShape::setGeometry(const std::vector<CPolyline2d>& outlines)
{
    // A caller may pass back the list it got from geometry(); the copy is then skipped, but the
    // key is still cleared.
    if (&outlines != &m_outlines)
        m_outlines = outlines;
    m_renderKey = 0;
}

// All four settings go in, which is why setSettings can leave m_renderKey alone.
std::uint64_t VectorShape::settingsKey() const
{
    std::uint32_t crc = 0;
    vx::UpdateCRC32(crc, std::uint32_t(m_settings.shapeType));
    vx::UpdateCRC32(crc, std::uint32_t(m_settings.heightLimit));
    vx::UpdateCRC32(crc, m_settings.angle);
    vx::UpdateCRC32(crc, m_settings.height);
    return keyOf(crc);
}

bool VectorShape::renderRelief(qvArtDoc& model, const std::shared_ptr<vx::progress>& node)
{
    const std::uint64_t key = settingsKey();
    if (renderIsCurrent(key, node.get()))
        return true;
    const art::Doc& doc = *model.reliefDoc();
    const std::shared_ptr<art::relief> out =
        art::operations::shape(doc, m_settings.shapeType, m_outlines,
                               art::HeightLimit(m_settings.heightLimit), m_settings.angle, m_settings.height);
    finishRender(out, doc.frame().cellSize, key, node.get());
    return true;
}

bool VectorShape::write(vx::binary_file_writer& out) const
{
    bool ok = out.WriteInt32(1);
    ok = Component::write(out) && ok;
    ok = out.WriteInt32(static_cast<int>(m_settings.shapeType)) && ok;
    ok = out.WriteInt32(static_cast<int>(m_settings.heightLimit)) && ok;
    ok = out.WriteDouble(m_settings.angle) && ok;
    ok = out.WriteDouble(m_settings.height) && ok;
    // The outlines come last, after the fixed fields, and read expects them there.
    return writePolylines(out, m_outlines) && ok;
}

// Members are overwritten as the values arrive, so a failed read leaves a mixture behind;
// shapeFromArchive drops the shape in that case.
bool VectorShape::read(vx::binary_file_reader& in)
{
    int version = 0;
    bool ok = in.ReadInt32(version);
    ok = Component::read(in) && ok;
    int type = 0;
    int limit = 0;
    ok = in.ReadInt32(type) && ok;
    ok = in.ReadInt32(limit) && ok;
    m_settings.shapeType = type;
    m_settings.heightLimit = limit;
    ok = in.ReadDouble(m_settings.angle) && ok;
    ok = in.ReadDouble(m_settings.height) && ok;
    ok = readPolylines(in, m_outlines) && ok;
    m_renderKey = 0;
    return ok;
}
