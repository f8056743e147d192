/*
 * Cuts moves into a height field as they arrive and collects them as polylines. Straight moves and
 * the full turn go through moveTo, which cuts from the current position, advances it and extends
 * the open path; a change between feed and rapid closes that path into its list. The image, mesh
 * and volumes are read from the field on request.
 */
#include "simulation/cutting/CCutsimOutput.h"

#include "base/logging.h"
#include "simulation/SimulationManager.h"
#include "simulation/cutting/CutsimActionOutput.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <exception>

namespace sim {

namespace {

constexpr double kArcTolerance = 0.001;
constexpr int kTurnSteps = 100;
constexpr double kMergeTolerance = 0.025;

} // namespace

CCutsimOutput::CCutsimOutput(const Point& stockMin, const Point& stockMax, int unit, double pixelBudget)
    : m_retractHeight(2.0 * stockMax.z), m_position(0.0, 0.0, stockMax.z), m_unit(unit), m_stockMax(stockMax)
{
    const FieldSize size = SimulationManager::fieldSizeFor(stockMin, stockMax, unit, pixelBudget);
    if (size.width < 1 || size.height < 1) {
        vx::LogWarning("CCutsimOutput: the stock has no area to cut");
        return;
    }
    try {
        m_cutsim.create(size.width, size.height, Point2d(stockMin.x, stockMin.y), size.pixelSize, stockMax.z,
                        stockMin.z);
    } catch (const std::bad_alloc&) {
        vx::LogWarning(
            fmt::format("CCutsimOutput: no memory for a field of {} x {} pixels", size.width, size.height));
    }
}

CCutsimOutput::~CCutsimOutput()
{
    if (m_pending)
        flush();
}

void CCutsimOutput::flush()
{
    // A path of one point draws no line and is not stored.
    if (m_openPath.Size() >= 2)
        (m_feedPath ? m_feedPaths : m_rapidPaths).push_back(m_openPath);
    if (m_openPath.Size() > 0) {
        // The last point opens the next path, so the polylines join: rapids to A and B, then a
        // feed to C, store A, B and leave B, C open. It is copied because Clear removes the
        // original.
        const Point last = m_openPath.GetPoints().back();
        m_openPath.Clear();
        m_openPath.AddPoint(last);
    }
}

void CCutsimOutput::moveTo(const Point& end, int toolpathIndex, bool feed)
{
    // The initial position is only a placeholder at X0 Y0 on the stock top; cutting from it would
    // carve a track that no toolpath asked for.
    if (m_firstMove)
        m_firstMove = false;
    else
        m_cutsim.cutSegment(m_position, end, toolpathIndex);
    m_position = end;
    if (feed != m_feedPath) {
        // Must come before m_feedPath changes, since flush picks the list by the kind of the path
        // being closed.
        flush();
        m_feedPath = feed;
    }
    m_openPath.AddPoint(end);
}

void CCutsimOutput::Retract()
{
    moveTo(Point(m_position.x, m_position.y, m_stockMax.z + m_retractHeight), -1, false);
}

void CCutsimOutput::Plunge(double z)
{
    moveTo(Point(m_position.x, m_position.y, z), m_toolpathIndex, true);
}

// Rapids pass through the cutter too, but under index -1 instead of the current toolpath.
void CCutsimOutput::Rapid(const Point& target)
{
    moveTo(target, -1, false);
}

void CCutsimOutput::RapidXY(const Point& target)
{
    moveTo(Point(target.x, target.y, m_position.z), -1, false);
}

void CCutsimOutput::RapidZ(double z)
{
    moveTo(Point(m_position.x, m_position.y, z), -1, false);
}

void CCutsimOutput::Linear(const Point& target)
{
    moveTo(target, m_toolpathIndex, true);
}

void CCutsimOutput::ArcXY(const Point& centre, const Point& start, const Point& end, bool counterClockwise)
{
    ArcToLines(centre, start, end, counterClockwise, kArcTolerance);
}

// Each step rotates the starting point, not the previous position, so rounding does not build up
// over the turn. From y 0, z 10, step 25 is a quarter turn and lands at y -10, z 0.
void CCutsimOutput::RotateFullTurn()
{
    const Point start = m_position;
    for (int k = 1; k <= kTurnSteps; ++k) {
        const double a = 2.0 * M_PI * k / kTurnSteps;
        const double c = std::cos(a);
        const double s = std::sin(a);
        moveTo(Point(start.x, start.y * c - start.z * s, start.y * s + start.z * c), m_toolpathIndex, false);
    }
}

bool CCutsimOutput::SetTool(std::shared_ptr<const CTool> tool)
{
    // A null tool keeps the previous cutter; until a first one is set, cutSegment cuts nothing.
    if (tool)
        m_cutsim.setTool(CutsimActionOutput::shapeOf(*tool, m_unit, true));
    return true;
}

void CCutsimOutput::SetToolpathIndex(int index)
{
    m_toolpathIndex = index;
    m_highestIndex = std::max(m_highestIndex, index);
}

QImage CCutsimOutput::GetImage(double& pixelSize, double& depth)
{
    pixelSize = m_cutsim.pixelSize();
    const double bottom = m_cutsim.bottom();
    depth = m_cutsim.top() - bottom;
    const int w = m_cutsim.width();
    const int h = m_cutsim.height();
    if (w < 1 || h < 1)
        return QImage();
    QImage image(w, h, QImage::Format_RGB32);
    // Qt returns a null image when it cannot allocate the pixels, and there are then no scan lines
    // to write to.
    if (image.isNull())
        return image;
    // Uncut pixels hold the top as a float, which may round below it: they are white all the same.
    const double top = static_cast<double>(static_cast<pixel_t>(m_cutsim.top()));
    // The callback runs with the Cutsim mutex held, so the width and height are fetched
    // beforehand; asking for them inside would deadlock. With top 0 and bottom -20, a height of -5
    // gives 15 / 20 = 0.75 and grey 191.
    m_cutsim.forEachPixel([&](int x, int y, double z) {
        const double v = z >= top ? 1.0 : std::min((z - bottom) / depth, 1.0);
        const int g = v > 0 ? static_cast<int>(255.0 * v) : 0;
        reinterpret_cast<QRgb*>(image.scanLine(y))[x] = qRgb(g, g, g);
    });
    return image;
}

void CCutsimOutput::mesh(tri_vec_ptr& out, bool whole, bool& ok)
{
    out = std::make_shared<std::vector<tri>>();
    // Forced, because an earlier meshing clears the changed flag and a second request would
    // otherwise fail.
    ok = whole ? m_cutsim.renderAll(*out, true) : m_cutsim.mergedMesh(*out, true, kMergeTolerance);
    if (!ok)
        out->clear();
}

std::vector<double> CCutsimOutput::removedVolumes()
{
    std::vector<double> volumes = m_cutsim.removedVolumes();
    // Only ever shortens the list: with a highest index of 2, at most 3 volumes remain.
    volumes.resize(std::min(volumes.size(), static_cast<std::size_t>(m_highestIndex) + 1));
    return volumes;
}

} // namespace sim
