#include "mops/Hole.h"

#include "base/serial/json_value.h"
#include "geom/CircleFit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Fewest points a three-point fit accepts: indices 1, n / 2 and n - 2 must be well apart.
constexpr std::size_t kThreePointMinimum = 10;
// A profile is round when the spread of its point distances is below this share of the diameter.
constexpr double kRoundness = 0.02;
// The box fit refuses bounds whose width and height differ by more than this many tolerances.
constexpr double kBoxSquareness = 20.0;
// An edge this much longer than the side of the regular m-gon is a gap in the circle.
constexpr double kGapFactor = 1.25;
// Close to 2π; the value circle detection has always been checked against.
constexpr double kFullTurn = 6.28318;
// Below this sine of the angle between the chords the three points count as collinear.
constexpr double kCollinear = 1e-9;

struct Radii
{
    double dmin = std::numeric_limits<double>::infinity();
    double dmax = 0.0;
};

Radii RadiiAbout(const CPolylinef& profile, double cx, double cy)
{
    Radii r;
    for (const Pointf& q : profile.GetPoints()) {
        const double dx = double(q.x) - cx, dy = double(q.y) - cy;
        const double d = std::sqrt(dx * dx + dy * dy);
        r.dmin = std::min(r.dmin, d);
        r.dmax = std::max(r.dmax, d);
    }
    return r;
}

bool IsRound(const Radii& r, double tolerance)
{
    const double span = std::fabs(r.dmax - r.dmin);
    return span <= tolerance || span / (r.dmax + r.dmin) < kRoundness;
}

void TakeFit(hole& h, const CPolylinef& profile, double cx, double cy, const Radii& r)
{
    float zlo = profile[0].z, zhi = zlo;
    for (const Pointf& q : profile.GetPoints()) {
        zlo = std::min(zlo, q.z);
        zhi = std::max(zhi, q.z);
    }
    h.p = Point2d(cx, cy);
    h.diameter = r.dmax + r.dmin;
    h.zmin = zlo;
    h.zmax = zhi;
    h.profiles.push_back(profile);
}

bool TooFew(std::size_t n, int minPoints)
{
    return minPoints > 0 && n < std::size_t(minPoints);
}

// A coordinate from JSON must fit a float: a larger value has no single-precision form.
bool ReadFloat(const vx::json_value& v, float& out)
{
    double d = 0.0;
    if (!v.GetDouble(d, true) || !std::isfinite(d) ||
        std::fabs(d) > double(std::numeric_limits<float>::max()))
        return false;
    out = float(d);
    return true;
}

bool ReadProfile(const vx::json_value& v, CPolylinef& profile)
{
    if (!v.IsArray())
        return false;
    for (std::size_t i = 0; i < v.Size(); ++i) {
        const vx::json_value& point = v.At(i);
        if (!point.IsObject())
            return false;
        Pointf q;
        if (!ReadFloat(point.Get("x"), q.x) || !ReadFloat(point.Get("y"), q.y) ||
            !ReadFloat(point.Get("z"), q.z))
            return false;
        profile.Add(q);
    }
    return true;
}

void WritePoint(vx::json_value& v, const Pointf& q)
{
    v["x"].SetDouble(q.x);
    v["y"].SetDouble(q.y);
    v["z"].SetDouble(q.z);
}

} // namespace

bool hole::FitThreePoint(const CPolylinef& profile, int minPoints, double tolerance)
{
    const std::size_t n = profile.Size();
    if (n < kThreePointMinimum || TooFew(n, minPoints))
        return false;
    Pointf centre;
    double radius = 0.0;
    if (!CircleFromThreePoints(profile[1], profile[n / 2], profile[n - 2], centre, radius))
        return false;
    const Radii r = RadiiAbout(profile, centre.x, centre.y);
    if (!IsRound(r, tolerance))
        return false;
    TakeFit(*this, profile, centre.x, centre.y, r);
    return true;
}

bool hole::FitBox(const CPolylinef& profile, int minPoints, double tolerance)
{
    const std::size_t n = profile.Size();
    if (n == 0 || TooFew(n, minPoints))
        return false;
    double minX = profile[0].x, maxX = minX, minY = profile[0].y, maxY = minY;
    for (const Pointf& q : profile.GetPoints()) {
        minX = std::min(minX, double(q.x));
        maxX = std::max(maxX, double(q.x));
        minY = std::min(minY, double(q.y));
        maxY = std::max(maxY, double(q.y));
    }
    if (std::fabs((maxX - minX) - (maxY - minY)) > kBoxSquareness * tolerance)
        return false;
    const double cx = (minX + maxX) / 2.0, cy = (minY + maxY) / 2.0;
    const Radii r = RadiiAbout(profile, cx, cy);
    if (!IsRound(r, tolerance))
        return false;
    TakeFit(*this, profile, cx, cy, r);
    return true;
}

void hole::Merge(const hole& other)
{
    zmin = std::min({zmin, other.zmin, other.zmax});
    zmax = std::max({zmax, other.zmin, other.zmax});
    profiles.insert(profiles.end(), other.profiles.begin(), other.profiles.end());
}

std::size_t hole::SizeBytes() const
{
    std::size_t bytes = 72;
    for (const CPolylinef& profile : profiles)
        bytes += profile.GetMemorySize();
    return bytes;
}

std::shared_ptr<HoleList> MakeHoleList()
{
    return std::make_shared<HoleList>();
}

void MergeNearHoles(HoleList& holes, double distance)
{
    for (std::size_t i = 0; i < holes.size(); ++i) {
        bool merged = true;
        while (merged) {
            merged = false;
            for (std::size_t j = 0; j < holes.size(); ++j) {
                if (j == i)
                    continue;
                if (holes[i].p.Distance(holes[j].p) <= distance &&
                    std::fabs(holes[i].diameter - holes[j].diameter) <= distance) {
                    holes[i].Merge(holes[j]);
                    holes.erase(holes.begin() + std::ptrdiff_t(j));
                    // Keep merging into the same hole when an earlier one went.
                    if (j < i)
                        --i;
                    merged = true;
                    break;
                }
            }
        }
    }
}

bool MergeNearHoles(const std::shared_ptr<HoleList>& holes, double distance)
{
    if (holes)
        MergeNearHoles(*holes, distance);
    return true;
}

bool CircleFromThreePoints(const Pointf& a, const Pointf& b, const Pointf& c, Pointf& centre, double& radius)
{
    // The circumcentre from the determinant of the two chords from a, solved relative to a: unlike
    // the slope form it has no special case for a horizontal or vertical chord, so a round profile
    // fits wherever its points start.
    const double ux = double(b.x) - a.x, uy = double(b.y) - a.y;
    const double vx = double(c.x) - a.x, vy = double(c.y) - a.y;
    const double uu = ux * ux + uy * uy, vv = vx * vx + vy * vy;
    const double cross = ux * vy - uy * vx;
    const double wx = vx - ux, wy = vy - uy;
    // |u x w| = |u| |w| sin(angle) between the chords a-b and b-c.
    const double chords = std::sqrt(uu) * std::sqrt(wx * wx + wy * wy);
    if (!(chords > 0.0) || !(std::fabs(cross) > kCollinear * chords))
        return false;
    const double d = 2.0 * cross;
    const double cx = a.x + (vy * uu - uy * vv) / d;
    const double cy = a.y + (ux * vv - vx * uu) / d;
    // Nearly collinear points put the centre beyond what a float holds.
    constexpr double kFloatLimit = double(std::numeric_limits<float>::max());
    if (!(std::fabs(cx) <= kFloatLimit && std::fabs(cy) <= kFloatLimit))
        return false;
    centre = Pointf(float(cx), float(cy), 0.0f);
    radius = std::hypot(cx - a.x, cy - a.y);
    return true;
}

double MeanDeviation(const std::vector<Point2d>& points, const Point2d& centre)
{
    double mean = 0.0;
    for (const Point2d& p : points)
        mean += p.Distance(centre);
    mean /= double(points.size());
    double deviation = 0.0;
    for (const Point2d& p : points)
        deviation += std::fabs(p.Distance(centre) - mean);
    return deviation / double(points.size());
}

bool IsCircle(IsCircleResult& result, const CPolyline& polyline, double tolerance)
{
    const std::vector<Point>& points = polyline.GetPoints();
    if (points.empty() || points.size() < std::size_t(std::max(result.minPoints, 0)))
        return false;
    std::vector<Point2d> flat;
    flat.reserve(points.size());
    for (const Point& q : points)
        flat.emplace_back(q.x, q.y);
    vx::CircleFitRules rules;
    rules.error = MeanDeviation;
    rules.minPoints = std::size_t(std::max(result.minPoints, 1));
    // The gap rule here counts the sides of a closed run and measures against the chord of the
    // m-gon, so the shared search only fits.
    rules.gapFactor = std::numeric_limits<double>::infinity();
    const vx::CircleFitResult fit = vx::FitCircleOnGrid(flat, tolerance, rules);
    if (!fit.fitted)
        return false;
    result.centre = fit.centre;
    result.radius = fit.radius;

    const std::size_t count = points.size();
    const std::size_t m = points.front() == points.back() ? count - 1 : count;
    if (m == 0)
        return false;
    const double longest = kGapFactor * 2.0 * fit.radius * std::sin(kFullTurn / double(m) * 0.5);
    for (std::size_t k = 0; k < m; ++k)
        if (flat[k].Distance(flat[(k + 1) % count]) > longest)
            return false;
    return true;
}

bool ArchiveHole(vx::json_value& value, int direction, hole& h)
{
    if (direction != 1) {
        value.SetObject();
        vx::json_value& p = value["p"];
        p["x"].SetDouble(h.p.x);
        p["y"].SetDouble(h.p.y);
        value["zmin"].SetDouble(h.zmin);
        value["zmax"].SetDouble(h.zmax);
        value["diameter"].SetDouble(h.diameter);
        value["emabled"].SetBool(h.emabled);
        value["type"].SetInt(h.type);
        vx::json_value& profiles = value["profiles"];
        profiles.SetArray();
        for (const CPolylinef& profile : h.profiles) {
            vx::json_value line = vx::json_value::MakeArray();
            for (const Pointf& q : profile.GetPoints()) {
                vx::json_value point;
                WritePoint(point, q);
                line.Append(point);
            }
            profiles.Append(line);
        }
        return true;
    }

    // Get never inserts: a read leaves the caller's object as it was.
    bool all = true;
    const vx::json_value& p = value.Get("p");
    all = p.Get("x").GetDouble(h.p.x, true) && all;
    all = p.Get("y").GetDouble(h.p.y, true) && all;
    all = value.Get("zmin").GetDouble(h.zmin, true) && all;
    all = value.Get("zmax").GetDouble(h.zmax, true) && all;
    all = value.Get("diameter").GetDouble(h.diameter, true) && all;
    all = value.Get("emabled").GetBool(h.emabled) && all;
    int type = h.type;
    if (value.Get("type").GetInt(type, true))
        h.type = type;
    else
        all = false;

    h.profiles.clear();
    const vx::json_value& profiles = value.Get("profiles");
    if (!profiles.IsArray())
        return false;
    for (std::size_t i = 0; i < profiles.Size(); ++i) {
        CPolylinef profile;
        if (!ReadProfile(profiles.At(i), profile))
            return false;
        h.profiles.push_back(std::move(profile));
    }
    return all;
}
