/*
 * Guards a height field, the cutter and its position with one mutex so that cutting and meshing
 * can run on different threads. A cut copies the cutter under the lock, builds its stamps unlocked
 * and locks again to apply each one, then raises m_changed if the field reports a cut. Successful
 * meshing clears that flag, and the calls with a force argument refuse to work while it is clear
 * unless forced. The mutex is not recursive, so a method that locks must not be called with it
 * held.
 */
#include "simulation/cutting/Cutsim.h"

#include "base/logging.h"

#include <fmt/format.h>

#include <exception>

namespace sim {

bool Cutsim::create(int width, int height, Point2d origin, double pixelSize, double top, double bottom)
{
    // Built before the lock is taken, so other threads are not held up by the allocation, and if
    // it throws the previous field and its heights stay in place.
    auto field = std::make_unique<CutsimField>(width, height, origin, pixelSize, top, bottom);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_field = std::move(field);
    m_top = top;
    m_bottom = bottom;
    // A new field needs a setTool call before cutSegment or cutPoint will cut.
    m_noTool = true;
    return true;
}

// Under the lock too: the publisher reads the shape from another thread.
void Cutsim::setTool(const CutterShape& shape)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_shape = shape;
    m_noTool = false;
}

void Cutsim::clearPixel(int x, int y, int toolpathIndex)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_field)
        m_field->clearPixel(x, y, toolpathIndex);
}

// Takes the lock itself, so the caller must have let go of it. Returns false when there is no
// field.
bool Cutsim::apply(const cut_tool_pixel& stamp, int toolpathIndex)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_field ? m_field->applyStamp(stamp, toolpathIndex) : false;
}

bool Cutsim::cutSegment(const Point& from, const Point& to, int toolpathIndex)
{
    // Both stamps of a move use this copy, so a setTool from another thread cannot mix two cutters
    // in it.
    CutterShape s;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_noTool)
            return false;
        // The position advances even if the move then cuts nothing, but not while there is no
        // tool.
        m_position = to;
        s = m_shape;
    }
    bool cut = false;
    switch (s.kindCode()) {
    case 3:
        cut = apply(bullmill_segment(from, to, s.radius, s.cornerRadius), toolpathIndex);
        break;
    case 2:
        cut = apply(ballmill_segment(from, to, s.radius), toolpathIndex);
        break;
    default:
        cut = apply(endmill_segment(from, to, s.radius), toolpathIndex);
        break;
    }
    // The cone of a tapered cutter is a second stamp. Its result can only turn cut to true, so a
    // cut made by the tip is not lost when the cone meets nothing.
    if (s.taperAngle != 0) {
        if (apply(taper_segment(from, to, s.coneBaseRadius, s.coneTopRadius, s.coneBaseHeight, s.coneHeight),
                  toolpathIndex))
            cut = true;
    }
    // Raised after the last stamp: a mesher that got in between the two has cleared the flag, and
    // this asks for another mesh. If it got in after both, the cost is one needless meshing.
    if (cut)
        m_changed.store(1);
    return cut;
}

bool Cutsim::cutPoint(const Point& p, int toolpathIndex)
{
    CutterShape s;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_noTool)
            return false;
        m_position = p;
        s = m_shape;
    }
    bool cut = false;
    switch (s.kindCode()) {
    case 3:
        // The bull nose is stamped as a segment of zero length, while the other two shapes use
        // point stamps.
        cut = apply(bullmill_segment(p, p, s.radius, s.cornerRadius), toolpathIndex);
        break;
    case 2:
        cut = apply(ballmill(p, s.radius), toolpathIndex);
        break;
    default:
        cut = apply(endmill(p, s.radius), toolpathIndex);
        break;
    }
    if (cut)
        m_changed.store(1);
    return cut;
}

// Takes a ready-made stamp, so it needs no tool and leaves the position alone.
bool Cutsim::applyStamp(const cut_tool_pixel& stamp, int toolpathIndex)
{
    const bool cut = apply(stamp, toolpathIndex);
    if (cut)
        m_changed.store(1);
    return cut;
}

bool Cutsim::meshDirtyTiles(std::vector<tri_vec_ptr>& out, double tolerance)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_field)
        return false;
    try {
        m_field->tileMeshes(out, tolerance);
    } catch (const std::exception&) {
        out.clear();
        return false;
    }
    // Cleared only on success; after an exception the flag keeps its value, so a pending change is
    // still reported.
    m_changed.store(0);
    return true;
}

bool Cutsim::releaseTileMesh(const tri_vec_ptr& mesh)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_field && m_field->releaseTileMesh(mesh);
}

void Cutsim::markAllDirty()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_field) {
        m_field->markAllDirty();
        // Without this, the unforced meshing calls could still refuse to run although the tiles
        // are marked.
        m_changed.store(1);
    }
}

bool Cutsim::mergedMesh(std::vector<tri>& out, bool force, double tolerance)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_field || (!force && m_changed.load() == 0))
        return false;
    try {
        m_field->mergedMesh(out, tolerance);
    } catch (const std::exception&) {
        out.clear();
        return false;
    }
    m_changed.store(0);
    return true;
}

bool Cutsim::meshWhole(std::vector<tri>& out, bool force, double tolerance)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_field || (!force && m_changed.load() == 0))
        return false;
    try {
        out.clear();
        m_field->meshWhole(out, tolerance);
    } catch (const std::exception&) {
        out.clear();
        return false;
    }
    m_changed.store(0);
    return true;
}

bool Cutsim::renderAll(std::vector<tri>& out, bool force)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_field || (!force && m_changed.load() == 0))
        return false;
    // The list may already hold the caller's triangles. If it had 100 and meshing throws at 130,
    // the 30 new ones are erased and the first 100 stay.
    const std::size_t before = out.size();
    try {
        m_field->reduceMesh(out);
    } catch (const std::exception&) {
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(before), out.end());
        return false;
    }
    vx::LogInfo(fmt::format("Render {} triangles", out.size() - before));
    m_changed.store(0);
    return true;
}

int Cutsim::width()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_field ? m_field->width() : 0;
}

int Cutsim::height()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_field ? m_field->height() : 0;
}

double Cutsim::pixelSize()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The fallback is above zero, so dividing by the pixel size stays finite without a field.
    return m_field ? m_field->pixelSize() : 0.001;
}

// Calls fn row by row with the mutex held. Cuts and meshing wait until the whole field is done,
// and fn must not call a locking method of this object.
void Cutsim::forEachPixel(const std::function<void(int, int, double)>& fn)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_field)
        return;
    for (int y = 0; y < m_field->height(); ++y)
        for (int x = 0; x < m_field->width(); ++x)
            fn(x, y, m_field->height(x, y));
}

void Cutsim::forEachPixelWithToolpath(const std::function<void(int, int, double, int)>& fn)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_field)
        return;
    for (int y = 0; y < m_field->height(); ++y)
        for (int x = 0; x < m_field->width(); ++x)
            fn(x, y, m_field->height(x, y), m_field->toolpathAt(x, y));
}

std::vector<double> Cutsim::removedVolumes()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_field ? m_field->removedVolumes() : std::vector<double>();
}

double Cutsim::memoryMiB()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Reckons 5 bytes for each pixel as if the grid were dense: 1024 x 1024 pixels give 5 MiB,
    // whereas gridBytes asks the field itself. Widening to double first keeps the product from
    // overflowing an int.
    return m_field ? static_cast<double>(m_field->width()) * m_field->height() * 5 / 1048576.0 : 0.0;
}

bool Cutsim::hasTool()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_noTool;
}

CutterShape Cutsim::shape()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_shape;
}

Point Cutsim::position()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_position;
}

std::size_t Cutsim::gridBytes()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_field ? m_field->gridBytes() : 0;
}

std::size_t Cutsim::meshBytes()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_field ? m_field->meshBytes() : 0;
}

} // namespace sim
