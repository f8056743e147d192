#pragma once
// Owns one stock height field, the current cutter and its position, behind one mutex: the
// simulation cuts on its worker threads while the view's publisher meshes.

#include "simulation/cutting/CutsimField.h"
#include "simulation/cutting/CutterShape.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace sim {

class Cutsim
{
public:
    Cutsim() = default;
    Cutsim(const Cutsim&) = delete;
    Cutsim& operator=(const Cutsim&) = delete;

    bool create(int width, int height, Point2d origin, double pixelSize, double top, double bottom);
    void setTool(const CutterShape& shape);
    void clearPixel(int x, int y, int toolpathIndex);
    bool cutSegment(const Point& from, const Point& to, int toolpathIndex);
    bool cutPoint(const Point& p, int toolpathIndex);
    bool applyStamp(const cut_tool_pixel& stamp, int toolpathIndex);

    bool meshDirtyTiles(std::vector<tri_vec_ptr>& out, double tolerance);
    // See CutsimField::releaseTileMesh and markAllDirty; nothing without a field.
    bool releaseTileMesh(const tri_vec_ptr& mesh);
    void markAllDirty();
    bool mergedMesh(std::vector<tri>& out, bool force, double tolerance);
    bool meshWhole(std::vector<tri>& out, bool force, double tolerance);
    // Appends one reduced mesh of the whole field, when changed or forced; false without a field,
    // when unchanged and not forced, or when meshing failed (out then as it was).
    bool renderAll(std::vector<tri>& out, bool force);

    int width();
    int height();
    double pixelSize();
    double top() const { return m_top; }
    double bottom() const { return m_bottom; }
    void forEachPixel(const std::function<void(int, int, double)>& fn);
    void forEachPixelWithToolpath(const std::function<void(int, int, double, int)>& fn);
    std::vector<double> removedVolumes();
    double memoryMiB();

    bool changed() const { return m_changed.load() != 0; }
    bool hasTool();
    CutterShape shape();
    Point position();
    // Bytes of heights and marks, and of the tile meshes (0 without a field).
    std::size_t gridBytes();
    std::size_t meshBytes();

private:
    bool apply(const cut_tool_pixel& stamp, int toolpathIndex);

    std::atomic<int> m_changed{1};
    std::unique_ptr<CutsimField> m_field;
    std::mutex m_mutex;
    double m_top = 0;
    double m_bottom = 0;
    bool m_noTool = true;
    CutterShape m_shape;
    Point m_position;
};

} // namespace sim
