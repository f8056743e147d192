#include "relief/shapes/RevolveShape.h"

#include "base/logging.h"
#include "base/serial/binaryfile.h"
#include "base/serial/crc32.h"
#include "base/threads/progress.h"
#include "relief/ReliefDraw.h"
#include "relief/qvArtDoc.h"
#include "relief/shapes/ShapeArchive.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

constexpr double kClosedTolerance = 1e-5;
constexpr double kProfileTolerance = 0.025;

using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

} // namespace

RevolveShape::RevolveShape() : ModelShape("Revolve") {}

RevolveShape::RevolveShape(const RevolveShape& other)
    : ModelShape(other), m_settings(other.m_settings), m_points(other.m_points),
      m_triangles(other.m_triangles), m_pointBounds(other.m_pointBounds), m_bodyPlaced(other.m_bodyPlaced)
{}

std::shared_ptr<RevolveShape> RevolveShape::clone() const
{
    return std::make_shared<RevolveShape>(*this);
}

void RevolveShape::setProfile(const Settings& settings)
{
    if (&settings != &m_settings)
        m_settings = settings;
}

void RevolveShape::setProfileFromPolyline(CPolyline2d& polyline)
{
    std::vector<Point2d>& pts = polyline.GetPoints();
    if (pts.size() < 2)
        return;
    if (pts.back().Distance(pts.front()) <= kClosedTolerance) {
        std::size_t best = 0;
        for (std::size_t i = 1; i < pts.size(); ++i) {
            const Point2d& p = pts[i];
            const Point2d& b = pts[best];
            if (p.x < b.x || (p.x == b.x && p.y <= b.y))
                best = i;
        }
        // The closing point repeats the first: turn the loop without it and close it again at the
        // new start, or the loop would open and carry a doubled point.
        if (best == pts.size() - 1)
            best = 0;
        if (best != 0 && pts.size() > 2) {
            pts.pop_back();
            polyline.SetStart(best);
            pts.push_back(pts.front());
        }
    } else if (pts.front().x > pts.back().x) {
        polyline.Reverse();
    }
    polyline.Simplify(kProfileTolerance);
    m_settings.profile = polyline;
}

std::uint64_t RevolveShape::settingsKey() const
{
    std::uint32_t crc = 0;
    for (const Point2d& p : m_settings.profile.GetPoints()) {
        vx::UpdateCRC32(crc, p.x);
        vx::UpdateCRC32(crc, p.y);
    }
    vx::UpdateCRC32(crc, m_settings.baseHeight);
    const unsigned char flags[2] = {m_settings.spin, m_settings.useBaseHeight};
    vx::UpdateCRC32(crc, flags, 2);
    return keyOf(crc);
}

bool RevolveShape::renderRelief(qvArtDoc&, const std::shared_ptr<vx::progress>& node)
{
    const std::uint64_t key = settingsKey();
    if (renderIsCurrent(key, node.get()))
        return true;
    if (m_settings.profile.Size() == 0)
        return true;

    const std::shared_ptr<vx::progress> work = node ? node : std::make_shared<vx::progress>();
    const auto start = Clock::now();
    const bool built = build(*work);
    const long long ms = msSince(start);
    if (built)
        m_renderKey = key;
    vx::LogInfo(fmt::format("Made triangles arrays {} mS", ms));
    vx::LogInfo(fmt::format("Number of Triangles: {} triangles", m_triangles.size() / 3));
    vx::LogInfo(fmt::format("Total point memory {}kB", (m_triangles.size() + m_points.size()) * 4 / 1024));
    return built;
}

bool RevolveShape::build(vx::progress& node)
{
    const std::vector<Point2d>& profile = m_settings.profile.GetPoints();
    const std::size_t n = profile.size();
    vx::ResetKeepingKill(node, std::int64_t(n));

    std::vector<float> points(n * kSamples * 3, 0.0f);
    std::vector<std::int32_t> triangles;
    triangles.reserve(n * kSamples * 6);

    const Point2d first = profile.front();
    const bool spin = m_settings.spin;
    const double base = double(float(first.y));
    std::size_t f = 0;
    for (; f < n; ++f) {
        if (!node.Step())
            break;
        const Point2d& p = profile[f];
        float* out = points.data() + f * kSamples * 3;
        for (int j = 0; j < kSamples; ++j) {
            Point q;
            if (spin) {
                q = Point(p.x - first.x, 0.0, p.y - first.y).RotatedZ(j * 2.0 * M_PI / (kSamples - 1));
                q.x += first.x;
                q.y += first.y;
            } else {
                q = Point(p.x, p.y - base, 0.0).RotatedX(j * M_PI / kSamples);
                q.y += base;
            }
            out[3 * j] = float(q.x);
            out[3 * j + 1] = float(q.y);
            out[3 * j + 2] = float(q.z);
        }
        if (f == 0)
            continue;
        const std::int32_t row = std::int32_t(f) * kSamples;
        const std::int32_t prev = row - kSamples;
        for (std::int32_t j = 1; j < kSamples; ++j) {
            triangles.insert(triangles.end(), {row + j, prev + j, prev + j - 1});
            triangles.insert(triangles.end(), {row + j, prev + j - 1, row + j - 1});
        }
    }
    if (f < n) {
        // Cancelled: rows never filled would sit at the origin and stretch the bounds, so only
        // the filled ones are kept (the triangles never reach past them). With none filled the
        // previous body stays.
        if (f == 0)
            return false;
        points.resize(f * kSamples * 3);
        setTriangles(std::move(points), std::move(triangles));
        return false;
    }
    setTriangles(std::move(points), std::move(triangles));
    node.MarkComplete();
    return true;
}

void RevolveShape::setTriangles(std::vector<float> points, std::vector<std::int32_t> triangles)
{
    m_points = std::move(points);
    m_triangles = std::move(triangles);
    m_pointBounds.Clear();
    for (std::size_t i = 0; i + 2 < m_points.size(); i += 3)
        m_pointBounds.Include(m_points[i], m_points[i + 1], m_points[i + 2]);
    // The body is drawn from the triangles: the relief becomes a placeholder. A body already
    // placed keeps the user's placement; only the first build drops the placeholder's scale.
    const mat3 placement = transform();
    clearRelief();
    if (m_bodyPlaced)
        setTransform(placement);
    m_bodyPlaced = true;
    markDirty();
}

vx::Bounds2d RevolveShape::localBounds() const
{
    vx::Bounds2d box;
    if (m_pointBounds.IsValid()) {
        box.Include(m_pointBounds.min.x, m_pointBounds.min.y);
        box.Include(m_pointBounds.max.x, m_pointBounds.max.y);
    }
    return box;
}

bool RevolveShape::doMerge(std::shared_ptr<art::relief> composite, double cellSize)
{
    const auto start = Clock::now();
    if (!composite || !composite->hasData() || m_points.empty())
        return true;
    const mat3& m = transform();
    const double offset = this->offset();

    // Points in composite cells, and their box.
    std::vector<Point>& placed = m_placedBuffer;
    placed.resize(m_points.size() / 3);
    double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const double x = m_points[3 * i];
        const double y = m_points[3 * i + 1];
        const double w = m.m[6] * x + m.m[7] * y + m.m[8];
        const Point p((m.m[0] * x + m.m[1] * y + m.m[2]) / w / cellSize,
                      (m.m[3] * x + m.m[4] * y + m.m[5]) / w / cellSize,
                      double(m_points[3 * i + 2]) + offset);
        placed[i] = p;
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }

    // Drawing happens in a window of the composite around the body: the cells outside it would stay
    // empty and be skipped by the merge anyway. A window that starts inside the grid starts at
    // least two cells before the body, so every point keeps a positive coordinate and truncates and
    // rounds to the same cell as it would in the whole grid.
    // Clamped to the grid before the conversion: a bound read from a damaged file may be far
    // outside what an integer holds.
    const auto lowEdge = [](double v, std::int64_t size) {
        return std::isfinite(v) ? std::int64_t(std::clamp(std::floor(v) - 2.0, 0.0, double(size)))
                                : std::int64_t(0);
    };
    const auto highEdge = [](double v, std::int64_t size) {
        return std::isfinite(v) ? std::int64_t(std::clamp(std::ceil(v) + 2.0, 0.0, double(size))) : size;
    };
    const std::int64_t x0 = lowEdge(minX, composite->width());
    const std::int64_t y0 = lowEdge(minY, composite->height());
    const std::int64_t x1 = highEdge(maxX, composite->width());
    const std::int64_t y1 = highEdge(maxY, composite->height());
    if (x1 > x0 && y1 > y0) {
        // Kept between rebuilds: touching fresh pages costs more than the drawing.
        if (!m_drawBuffer || m_drawBuffer->width() != x1 - x0 || m_drawBuffer->height() != y1 - y0) {
            m_drawBuffer = std::make_shared<art::relief>();
            m_drawBuffer->allocate(x1 - x0, y1 - y0);
        }
        m_drawBuffer->fillEmpty();
        const art::reliefView view(m_drawBuffer, 1);
        const Point shift(double(x0), double(y0), 0.0);
        for (std::size_t t = 0; t + 2 < m_triangles.size(); t += 3)
            art::drawTriangle(view, placed[std::size_t(m_triangles[t])] - shift,
                              placed[std::size_t(m_triangles[t + 1])] - shift,
                              placed[std::size_t(m_triangles[t + 2])] - shift, true);
        art::mergeReliefs(*composite, *m_drawBuffer, mode(), x0, y0);
    }
    vx::LogInfo(fmt::format("doMerge - triangles in {} mS", msSince(start)));
    return true;
}

bool RevolveShape::write(vx::binary_file_writer& out) const
{
    bool ok = out.WriteInt32(1);
    ok = Component::write(out) && ok;
    ok = out.WriteBool(m_settings.spin) && ok;
    ok = out.WriteBool(m_settings.useBaseHeight) && ok;
    ok = out.WriteDouble(m_settings.baseHeight) && ok;
    return writePolyline(out, m_settings.profile) && ok;
}

bool RevolveShape::read(vx::binary_file_reader& in)
{
    int version = 0;
    bool ok = in.ReadInt32(version);
    ok = Component::read(in) && ok;
    Settings s;
    ok = in.ReadBool(s.spin) && ok;
    ok = in.ReadBool(s.useBaseHeight) && ok;
    ok = in.ReadDouble(s.baseHeight) && ok;
    ok = readPolyline(in, s.profile) && ok;
    m_settings = s;
    m_renderKey = 0;
    if (!ok)
        return false;
    // The stored placement is where the user put the body; the rebuild keeps it.
    m_bodyPlaced = true;
    if (m_settings.profile.Size() > 0) {
        vx::progress node;
        build(node);
    }
    return true;
}
