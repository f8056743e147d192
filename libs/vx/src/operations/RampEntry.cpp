#include "operations/RampEntry.h"

#include <algorithm>
#include <cmath>

namespace cam {

namespace {

constexpr double kPi = 3.14159;
constexpr double kMinAngle = 0.25;
// Helix chords deviate this far from the circle.
constexpr double kHelixChordError = 0.075;
// Below this 2D length a path has no extent to ramp along: copies of it would never add length.
constexpr double kNoLength = 1e-9;

double Radians(double degrees)
{
    return degrees * kPi / 180.0;
}

// z = max(start + sign * s * slope, own z, floor), s the 2D distance walked from the first point.
void AssignRampHeights(CPolyline& ramp, double start, double sign, double slope, double floor)
{
    double s = 0.0;
    for (std::size_t i = 0; i < ramp.Size(); ++i) {
        if (i > 0)
            s += ramp[i].Distance2D(ramp[i - 1]);
        ramp[i].z = std::max({start + sign * s * slope, ramp[i].z, floor});
    }
}

// `path` laid end to end until it covers `length`, every second copy reversed when `alternate`
// is set; the last copy is cut to the remainder. `length` is taken as the remainder.
CPolyline Repeated(const CPolyline& path, double pathLength, double& length, bool alternate)
{
    CPolyline out;
    if (pathLength > length) {
        out = path.TrimmedToLength(length);
        return out;
    }
    const auto copies = static_cast<std::int64_t>(std::floor(length / pathLength));
    CPolyline reversed = path;
    reversed.Reverse();
    for (std::int64_t k = 1; k <= copies; ++k)
        out.Append(alternate && k % 2 == 0 ? reversed : path);
    const bool lastReversed = alternate && copies % 2 == 1;
    length -= static_cast<double>(copies) * pathLength;
    out.Append((lastReversed ? reversed : path).TrimmedToLength(length));
    return out;
}

} // namespace

RampEntry::RampEntry(const std::vector<Point>& points)
{
    path.GetPoints() = points;
}

bool RampEntry::Calculate(double top, double bottom)
{
    ramp.Clear();
    pass.Clear();
    if (path.Size() < 2)
        return false;
    if (angle < kMinAngle)
        angle = kMinAngle;
    else if (angle >= 90.0) {
        pass = path;
        pass.SetMinZ(bottom);
        open_path = !path.IsClosed();
        return true;
    }
    const double tanTheta = std::tan(Radians(angle));
    open_path = !path.IsClosed();
    if (open_path)
        OpenRamp(top, bottom, tanTheta);
    else
        ClosedRamp(top, bottom, tanTheta);
    ramp.Simplify(0.001);
    pass.Simplify(0.001);
    return true;
}

void RampEntry::OpenRamp(double top, double bottom, double tanTheta)
{
    double height = std::fabs(bottom - top);
    if (zigzag)
        height *= 0.5;
    double length = height / tanTheta;
    const double pathLength = path.Length2D();
    if (pathLength < kNoLength)
        ramp = path; // every point coincides: a plunge at the start
    else
        ramp = Repeated(path, pathLength, length, true);
    if (zigzag && ramp.Size() > 0) {
        CPolyline back = ramp;
        back.Reverse();
        ramp.RemoveLast();
        ramp.Append(back);
    }
    AssignRampHeights(ramp, bottom, 1.0, tanTheta, bottom);
    ramp.Reverse();
    pass = path;
    pass.SetMinZ(bottom);
}

void RampEntry::ClosedRamp(double top, double bottom, double tanTheta)
{
    double length = std::fabs(bottom - top) / tanTheta;
    const double pathLength = path.Length2D();
    if (pathLength < kNoLength) {
        // Nowhere to go: a plunge at the start.
        ramp = path;
        ramp.SetMinZ(bottom);
        pass = path;
        pass.SetMinZ(bottom);
        return;
    }
    if (zigzag) {
        const double m = std::floor(length / leg_length);
        auto legs = m >= 2.0 ? static_cast<std::int64_t>(m) : 1;
        if (legs % 2 == 1)
            ++legs;
        double legLength = length / static_cast<double>(legs);
        const CPolyline leg = Repeated(path, pathLength, legLength, false);
        CPolyline back = leg;
        back.Reverse();
        for (std::int64_t k = 0; k < legs; ++k)
            ramp.Append(k % 2 == 0 ? leg : back);
    } else {
        ramp = Repeated(path, pathLength, length, false);
        RotatePathTo(length);
    }
    AssignRampHeights(ramp, top, -1.0, tanTheta, bottom);
    pass = path;
    pass.SetMinZ(bottom);
}

void RampEntry::RotatePathTo(double length)
{
    if (length <= 0.0 || length >= path.Length2D())
        return;
    auto& pts = path.GetPoints();
    double walked = 0.0;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        const double seg = pts[i].Distance2D(pts[i + 1]);
        if (walked + seg < length) {
            walked += seg;
            continue;
        }
        const double t = seg > 0.0 ? (length - walked) / seg : 0.0;
        const Point cut = pts[i] + (pts[i + 1] - pts[i]) * t;
        pts.insert(pts.begin() + static_cast<std::ptrdiff_t>(i + 1), cut);
        pts.pop_back(); // the repeated closing point
        path.SetStart(i + 1);
        path.AddPoint(path.Front());
        return;
    }
}

void HelixEntry(CPolyline& out, const Point& centre, bool reverse, double top, double diameter, double angle)
{
    out.Clear();
    if (!(top - centre.z > 0.0))
        return;
    const double r = diameter * 0.5;
    // Beyond these the climb per step or the angular step is undefined and the loop would not end.
    if (!(angle < 90.0) || !(diameter > kHelixChordError)) {
        out.AddPoint(Point(centre.x, centre.y, top));
        out.AddPoint(centre);
        return;
    }
    const double slope = std::tan(Radians(angle < kMinAngle ? kMinAngle : angle));
    double step = std::acos((r - kHelixChordError) / r);
    if (reverse)
        step = -step;
    out.AddPoint(centre);
    double phi = 0.0;
    while (top > out.Back().z) {
        const Point last = out.Back();
        Point next(centre.x + r * std::cos(phi), centre.y + r * std::sin(phi), 0.0);
        next.z = last.z + next.Distance2D(last) * slope;
        phi += step;
        out.AddPoint(next);
    }
    out.Reverse();
}

} // namespace cam
