// The entity readers of DxfReader: each consumes exactly its entity's pairs and flattens it into
// one polyline (or one point) in drawing units.

#include "import/dxfreader/DxfReader.h"

#include "base/logging.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double kPi = 3.14159265358979323846;
// The marker of an unset coordinate or bulge in polylines: a value of exactly this reads as absent.
constexpr double kUnset = 123456.0;
// POLYLINE flags (group 70) of the meshes, and the VERTEX flag of a polyface mesh's records.
constexpr long kPolygonMesh = 16;
constexpr long kPolyfaceMesh = 64;
constexpr long kFaceRecord = 128;
constexpr int kCirclePoints = 200;
constexpr int kEllipsePoints = 200;
// Bulges of a smaller included angle, or of a larger radius, stay straight segments.
constexpr double kMinBulgeAngle = 0.0031415926535897933;
constexpr double kMaxBulgeRadius = 10000.0;

using GroupPair = DxfReader::GroupPair;

// How many rotated points may follow one computed exactly: the rounding of each rotation adds up,
// and after this many it is still far below a micrometre on any radius a drawing holds.
constexpr int kExactEvery = 64;

// Calls emit(i, cos, sin) for the angles angleOf(i), i = first..last, which must be evenly spaced
// by step. A sine and cosine per point cost most of the flattening: between exact points each one
// is the previous turned by the step. The first, the last and every kExactEvery-th point are
// computed from their own angle, so the ends of an arc, where outlines join, stay exact.
template <typename AngleOf, typename Emit>
void forEvenTurns(int first, int last, double step, const AngleOf& angleOf, const Emit& emit)
{
    const double stepCos = std::cos(step), stepSin = std::sin(step);
    double c = 1.0, s = 0.0;
    for (int i = first; i <= last; ++i) {
        if (i == first || i == last || i % kExactEvery == 0) {
            const double angle = angleOf(i);
            c = std::cos(angle);
            s = std::sin(angle);
        } else {
            const double turned = c * stepCos - s * stepSin;
            s = s * stepCos + c * stepSin;
            c = turned;
        }
        emit(i, c, s);
    }
}

// The first occurrence of each group code of an entity's pairs.
class EntityGroups
{
public:
    explicit EntityGroups(DxfReader::PairRange pairs) : m_pairs(pairs) {}

    const GroupPair* find(int code) const
    {
        for (const GroupPair& p : m_pairs)
            if (p.code == code)
                return &p;
        return nullptr;
    }
    bool has(int code) const { return find(code) != nullptr; }
    double number(int code) const
    {
        const GroupPair* p = find(code);
        return p ? p->number() : 0.0;
    }
    void takeLayer(DxfReader::Layer& shapes) const
    {
        const GroupPair* p = find(8);
        if (p && !p->text.empty())
            shapes.layer = p->text;
    }

private:
    DxfReader::PairRange m_pairs;
};

// The object coordinate system of an extrusion direction, by the DXF arbitrary axis rule.
struct OcsAxes
{
    Point x{1.0, 0.0, 0.0};
    Point y{0.0, 1.0, 0.0};
    Point n{0.0, 0.0, 1.0};

    Point map(double px, double py) const { return x * px + y * py; }
};

OcsAxes ocsAxes(const Point& normal)
{
    OcsAxes axes;
    axes.n = normal;
    const double limit = 1.0 / 64.0;
    if (std::fabs(normal.x) < limit && std::fabs(normal.y) < limit)
        axes.x = Point(0.0, 1.0, 0.0).Cross(normal);
    else
        axes.x = Point(0.0, 0.0, 1.0).Cross(normal);
    axes.x.Normalize();
    axes.y = normal.Cross(axes.x);
    axes.y.Normalize();
    axes.n.Normalize();
    return axes;
}

// The extrusion of an entity, when all three of its groups are present.
bool extrusionOf(const EntityGroups& groups, Point& normal)
{
    if (!groups.has(210) || !groups.has(220) || !groups.has(230))
        return false;
    normal = Point(groups.number(210), groups.number(220), groups.number(230));
    return true;
}

} // namespace

bool DxfReader::readLineEntity(PairQueue& queue, Layer& shapes)
{
    const PairRange pairs = collectEntity(queue);
    const EntityGroups g(pairs);
    g.takeLayer(shapes);
    if (!g.has(10) || !g.has(20) || !g.has(11) || !g.has(21)) {
        addError(L"Line error", lineAfter(queue));
        return false;
    }
    CPolyline line;
    line.Add(g.number(10), g.number(20), g.number(30));
    line.Add(g.number(11), g.number(21), g.number(31));
    keepPolyline(shapes, std::move(line));
    return true;
}

bool DxfReader::readCircle(PairQueue& queue, Layer& shapes)
{
    const PairRange pairs = collectEntity(queue);
    const EntityGroups g(pairs);
    g.takeLayer(shapes);
    // Group 30 may be left out: 2D drafting programs write no z for a circle that lies at 0.
    if (!g.has(10) || !g.has(20) || !g.has(40)) {
        addError(L"Circle error", lineAfter(queue));
        return false;
    }
    const double cx = g.number(10), cy = g.number(20), cz = g.number(30), r = g.number(40);
    // The centre is in the circle's object coordinates: a mirrored circle (extrusion 0, 0, -1)
    // must land where the arcs of the same part do.
    Point normal;
    const bool extruded = extrusionOf(g, normal);
    const OcsAxes axes = extruded ? ocsAxes(normal) : OcsAxes();
    CPolyline circle;
    circle.Reserve(kCirclePoints);
    const auto angleOf = [](int i) { return i * 2.0 * kPi / (kCirclePoints - 1); };
    forEvenTurns(0, kCirclePoints - 1, 2.0 * kPi / (kCirclePoints - 1), angleOf,
                 [&](int, double cs, double sn) {
                     const double px = cx + r * cs, py = cy + r * sn;
                     if (extruded)
                         circle.AddPoint(axes.map(px, py));
                     else
                         circle.Add(px, py, cz);
                 });
    keepPolyline(shapes, std::move(circle));
    return true;
}

bool DxfReader::readArc(PairQueue& queue, Layer& shapes)
{
    const PairRange pairs = collectEntity(queue);
    const EntityGroups g(pairs);
    g.takeLayer(shapes);
    // Like a circle's, an arc's z may be left out and is then 0.
    if (!g.has(10) || !g.has(20) || !g.has(40) || !g.has(50) || !g.has(51)) {
        addError(L"Arc error", lineAfter(queue));
        return false;
    }
    const double cx = g.number(10), cy = g.number(20), r = g.number(40);
    double s = g.number(50), e = g.number(51);
    Point normal;
    const OcsAxes axes = extrusionOf(g, normal) ? ocsAxes(normal) : OcsAxes();
    // Dropped by the caller, which counts it; flattening it would ask for the most points.
    if (m_invalidNumber)
        return true;
    if (tolerance > r)
        return true;
    const double step = std::acos(1.0 - tolerance / r);
    // Angles are taken modulo a turn, so an end angle written below the start by more than a
    // turn still sweeps counter-clockwise.
    if (e < s)
        e += 360.0 * std::ceil((s - e) / 360.0);
    s = s * 2.0 * kPi / 360.0;
    e = e * 2.0 * kPi / 360.0;
    const double sweep = e - s;
    // Rounded up so that the last point lies on the end angle and LINE+ARC outlines close.
    double n = std::max(200.0, step > 0.0 ? std::ceil(std::fabs(sweep) / step) : kMaxArcPoints);
    n = std::min(n, kMaxArcPoints);
    const int count = static_cast<int>(n);
    CPolyline arc;
    arc.Reserve(static_cast<std::size_t>(count));
    const auto angleOf = [s, sweep, count](int i) { return s + i * sweep / (count - 1); };
    forEvenTurns(0, count - 1, sweep / (count - 1), angleOf,
                 [&](int, double cs, double sn) { arc.AddPoint(axes.map(cx + r * cs, cy + r * sn)); });
    keepPolyline(shapes, std::move(arc));
    return true;
}

bool DxfReader::readEllipse(PairQueue& queue, Layer& shapes)
{
    const PairRange pairs = collectEntity(queue);
    const EntityGroups g(pairs);
    g.takeLayer(shapes);
    if (!g.has(10) || !g.has(20) || !g.has(30) || !g.has(11) || !g.has(21) || !g.has(40) || !g.has(41) ||
        !g.has(42)) {
        addError(L"Ellipse error", lineAfter(queue));
        return false;
    }
    const double cx = g.number(10), cy = g.number(20);
    const double mx = g.number(11), my = g.number(21), k = g.number(40);
    const double p0 = g.number(41), p1 = g.number(42);
    const double a = std::sqrt(mx * mx + my * my);
    const double b = k * a;
    // The parameter always runs counter-clockwise about the extrusion, from start to end; a
    // full turn stays a full turn.
    double sweep = p1 - p0;
    if (std::isfinite(sweep) && sweep <= 0.0)
        sweep += 2.0 * kPi * std::max(1.0, std::ceil(-sweep / (2.0 * kPi)));
    // Centre and major axis are world coordinates; the minor axis is extrusion x major, so a
    // mirrored ellipse (extrusion 0, 0, -1) turns the other way in the plane.
    Point major(a > 0.0 ? mx / a : 1.0, a > 0.0 ? my / a : 0.0, 0.0);
    Point minor(-major.y, major.x, 0.0);
    Point normal;
    if (extrusionOf(g, normal) && normal.Normalize()) {
        minor = normal.Cross(major);
        minor.Normalize();
    }
    CPolyline ellipse;
    ellipse.Reserve(kEllipsePoints);
    const auto angleOf = [p0, sweep](int i) { return p0 + i * sweep / (kEllipsePoints - 1); };
    forEvenTurns(0, kEllipsePoints - 1, sweep / (kEllipsePoints - 1), angleOf,
                 [&](int, double cs, double sn) {
                     const double u = a * cs, v = b * sn;
                     ellipse.Add(cx + u * major.x + v * minor.x, cy + u * major.y + v * minor.y, 0.0);
                 });
    keepPolyline(shapes, std::move(ellipse));
    return true;
}

bool DxfReader::readPoint(PairQueue& queue, Layer& shapes)
{
    const PairRange pairs = collectEntity(queue);
    const EntityGroups g(pairs);
    g.takeLayer(shapes);
    if (!g.has(10) || !g.has(20) || !g.has(30)) {
        addError(L"Point error", lineAfter(queue));
        return false;
    }
    shapes.points.emplace_back(g.number(10), g.number(20), g.number(30));
    return true;
}

bool DxfReader::readInsert(PairQueue& queue)
{
    const int line = lineAfter(queue);
    const PairRange pairs = collectEntity(queue);
    const EntityGroups g(pairs);
    if (!g.has(10) || !g.has(20) || !g.has(30) || !g.has(2)) {
        addError(L"Insert Block Error", lineAfter(queue));
        return false;
    }
    addError(L"INSERT BLOCK NOT IMPLEMENTED", lineAfter(queue));
    const GroupPair* handle = g.find(5);
    vx::LogInfo(fmt::format("INSERT BLOCK NOT IMPLEMENTED LINE:{} for HANDLE: {}, ", line,
                            handle ? handle->text : std::string_view()));
    return true;
}

void DxfReader::splineBasis(const std::vector<double>& knots, int degree, std::size_t controlCount, double t,
                            std::vector<double>& basis)
{
    // Cox-de Boor, level by level. Only the functions of the span holding t can be non-zero, so
    // the levels are built over that span alone; the rest of `basis` stays 0.
    basis.assign(controlCount, 0.0);
    const std::size_t last = controlCount + static_cast<std::size_t>(degree); // knots used: 0..last
    std::size_t span = last;
    for (std::size_t i = 0; i < last; ++i)
        if (knots[i] <= t && t < knots[i + 1])
            span = i;
    if (span == last)
        return;
    // level[j - first] holds B(j, d) for the span's functions at the current degree d.
    const std::size_t first = span >= static_cast<std::size_t>(degree) ? span - degree : 0;
    std::vector<double> level(span - first + 1, 0.0);
    level[span - first] = 1.0;
    const auto fraction = [](double numerator, double denominator) {
        return numerator == 0.0 || denominator == 0.0 ? 0.0 : numerator / denominator;
    };
    for (int d = 1; d <= degree; ++d) {
        for (std::size_t j = first; j <= span; ++j) {
            const double left = level[j - first];
            const double right = j + 1 <= span ? level[j + 1 - first] : 0.0;
            const double alpha = fraction(t - knots[j], knots[j + d] - knots[j]);
            const double beta = fraction(knots[j + d + 1] - t, knots[j + d + 1] - knots[j + 1]);
            level[j - first] = alpha * left + beta * right;
        }
    }
    for (std::size_t j = first; j <= span && j < controlCount; ++j)
        basis[j] = level[j - first];
}

bool DxfReader::splinePoint(const std::vector<double>& knots, int degree, const std::vector<double>& xs,
                            const std::vector<double>& ys, const std::vector<double>& weights, double t,
                            std::vector<double>& basis, Point& out)
{
    splineBasis(knots, degree, xs.size(), t, basis);
    double sum = 0.0, x = 0.0, y = 0.0;
    for (std::size_t j = 0; j < xs.size(); ++j) {
        const double wb = weights[j] * basis[j];
        sum += wb;
        x += wb * xs[j];
        y += wb * ys[j];
    }
    // A sample where no basis function carries weight has no position.
    if (sum == 0.0 || !std::isfinite(sum))
        return false;
    out = Point(x / sum, y / sum, 0.0);
    return true;
}

bool DxfReader::readSpline(PairQueue& queue, Layer& shapes)
{
    if (queue.empty())
        return false;
    bool data = false;
    while (!data) {
        if (queue.empty())
            return false;
        if (queue.front().code == 0)
            break;
        const GroupPair p = popPair(queue);
        if (p.code == 8)
            shapes.layer = p.text;
        else if (p.code == 100 && p.text == "AcDbSpline")
            data = true;
    }
    std::vector<double> xs, ys, fitX, fitY, fitZ, knots, weights;
    int flags = 0, degree = 0;
    long knotCount = 0, controlCount = 0, fitCount = 0;
    const auto whole = [](const GroupPair& p) {
        const double v = p.number();
        return std::fabs(v) < 1e9 ? static_cast<long>(v) : -1;
    };
    if (data) {
        for (;;) {
            if (queue.empty())
                return false;
            if (queue.front().code == 0)
                break;
            const GroupPair p = popPair(queue);
            const double v = p.number();
            switch (p.code) {
            case 10:
                xs.push_back(v);
                break;
            case 20:
                ys.push_back(v);
                break;
            case 11:
                fitX.push_back(v);
                break;
            case 21:
                fitY.push_back(v);
                break;
            case 31:
                fitZ.push_back(v);
                break;
            case 40:
                knots.push_back(v);
                break;
            case 41:
                weights.push_back(v);
                break;
            case 70:
                flags = static_cast<int>(whole(p));
                break;
            case 71:
                degree = static_cast<int>(whole(p));
                break;
            case 72:
                knotCount = whole(p);
                break;
            case 73:
                controlCount = whole(p);
                break;
            case 74:
                fitCount = whole(p);
                break;
            default:
                break;
            }
        }
    }
    // Dropped by the caller, which counts it; knots that are not finite would send the basis
    // search past the knot vector.
    if (m_invalidNumber)
        return true;
    const int line = lineAfter(queue);
    if (xs.size() != ys.size()) {
        addError(L"Number of X and Y values differ", line);
        return false;
    }
    if (fitCount != static_cast<long>(fitX.size()) || fitCount != static_cast<long>(fitY.size())) {
        addError(L"Incorrect number of fit points", line);
        return false;
    }
    const std::size_t m = xs.size();
    if (knotCount != static_cast<long>(knots.size()) || knots.empty()) {
        addError(L"Incorrect number of knot points", line);
        return false;
    }
    if (controlCount != static_cast<long>(m) || m == 0) {
        addError(L"Incorrect number of control points", line);
        return false;
    }
    // Sampling reaches knots up to count + degree: a spline with fewer cannot be drawn.
    if (degree < 0 || knots.size() < m + static_cast<std::size_t>(degree) + 1) {
        addError(L"Incorrect number of knot points", line);
        return false;
    }
    if (weights.size() != m)
        weights.assign(m, 1.0);

    const std::size_t n = 20 * m >= 351 ? 20 * m : 350;
    const double t0 = knots.front(), t1 = knots.back();
    std::vector<double> basis;
    CPolyline curve;
    curve.Reserve(n + 2);
    Point sample;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = t0 + static_cast<double>(i) * (t1 - t0) / static_cast<double>(n);
        if (splinePoint(knots, degree, xs, ys, weights, t, basis, sample))
            curve.AddPoint(sample);
    }
    // The end: the last control point unless the knots leave the curve open at that end.
    bool lastKnotsEqual = true;
    for (int k = 1; k < degree && knots.size() >= 2 && static_cast<std::size_t>(k) < knots.size(); ++k)
        if (knots[knots.size() - 1 - k] != knots.back())
            lastKnotsEqual = false;
    const bool keepSample =
        degree >= 2 && static_cast<std::size_t>(degree) + 1 < knots.size() && !lastKnotsEqual;
    if (keepSample) {
        if (splinePoint(knots, degree, xs, ys, weights, t1, basis, sample))
            curve.AddPoint(sample);
    } else {
        curve.Add(xs.back(), ys.back(), 0.0);
    }
    if ((flags & 1) && curve.Size() > 0 && curve.Front().Distance(curve.Back()) > 1e-5)
        curve.AddPoint(curve.Front());
    keepPolyline(shapes, std::move(curve));
    return true;
}

void DxfReader::keepPolyline(Layer& shapes, CPolyline&& polyline) const
{
    if (m_polylineStep) {
        m_polylineStep(polyline);
        // What the step removed would otherwise stay reserved until the reader is dropped.
        std::vector<Point>& points = polyline.GetPoints();
        if (points.capacity() - points.size() > points.size() / 4)
            points.shrink_to_fit();
    }
    shapes.polylines.push_back(std::move(polyline));
}

void DxfReader::addBulgeArc(CPolyline& polyline, double x1, double y1, double x2, double y2, double z,
                            double bulge, std::size_t after) const
{
    if (bulge == 0.0)
        return;
    const double h = 4.0 * std::atan(bulge);
    if (std::fabs(h) < kMinBulgeAngle)
        return;
    const double c = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    const double radius = (c / 2.0) / std::sin(h / 2.0);
    if (!(std::fabs(radius) <= kMaxBulgeRadius) || c == 0.0)
        return;
    const double d = std::sqrt(std::max(0.0, radius * radius - c * c / 4.0));
    double offset;
    if (std::fabs(bulge) <= 1.0)
        offset = h >= 0.0 ? d : -d;
    else
        offset = h >= 0.0 ? -d : d;
    const double cx = (x1 + x2) / 2.0 - ((y2 - y1) / c) * offset;
    const double cy = (y1 + y2) / 2.0 + ((x2 - x1) / c) * offset;
    const double r = std::fabs(radius);
    int n;
    if (tolerance >= r)
        n = 20;
    else
        n = static_cast<int>(std::floor(std::fabs(h) / std::acos(1.0 - tolerance / r) + 0.5));
    if (n <= 0)
        return;
    // Room for this arc, the end vertex the caller adds and the points it says follow, growing by
    // at least half again: a polyline of many bulges would otherwise be copied at each.
    std::vector<Point>& points = polyline.GetPoints();
    const std::size_t needed = points.size() + static_cast<std::size_t>(n) + after;
    if (points.capacity() < needed)
        points.reserve(std::max(needed, points.capacity() + points.capacity() / 2));
    // Even steps of h / n from the start vertex, which the polyline already holds; the caller
    // appends the end vertex, so the last chord is one step like the others.
    const double sx = x1 - cx, sy = y1 - cy;
    if (n < 2)
        return;
    const auto angleOf = [h, n](int i) { return i * h / n; };
    forEvenTurns(1, n - 1, h / n, angleOf, [&](int, double cs, double sn) {
        polyline.Add(cx + sx * cs - sy * sn, cy + sx * sn + sy * cs, z);
    });
}

bool DxfReader::readPolyline(PairQueue& queue, Layer& shapes)
{
    if (queue.empty())
        return false;
    vx::LogInfo(fmt::format("DXF ReadPolyline on line {}", queue.front().line));

    // The line of the entity's "0 POLYLINE" pair, the last one taken.
    const int entityLine = m_lastLine;
    CPolyline polyline;
    bool closed = false;
    // The polyline's own flags (group 70): 16 a polygon mesh, 64 a polyface mesh.
    long flags = 0;
    Point previous;
    double previousBulge = kUnset;
    // The extrusion of the polyline, from its own groups (not its vertices').
    double normal[3] = {kUnset, kUnset, kUnset};
    const auto takeClosed = [&closed, &flags](const GroupPair& p) {
        if (p.value >= 0.0 && std::fmod(std::trunc(p.value), 2.0) == 1.0)
            closed = true;
        if (p.value >= 0.0 && p.value < 65536.0)
            flags |= static_cast<long>(p.value);
    };
    const auto takeNormal = [&normal](const GroupPair& p) {
        if (p.code == 210 || p.code == 220 || p.code == 230) {
            normal[(p.code - 210) / 10] = p.number();
            return true;
        }
        return false;
    };
    // The vertex count a light polyline states, when it states one: what is still to come after an
    // arc (the vertices left and a closing point) is reserved with it.
    std::size_t stated = 0, added = 0;
    const auto takeCount = [&stated](const GroupPair& p) {
        const double v = p.number();
        stated = v > 0.0 && v < 1e7 ? static_cast<std::size_t>(v) : 0;
    };
    const auto addVertex = [&](double x, double y, double z, double bulge) {
        if (previousBulge != kUnset)
            addBulgeArc(polyline, previous.x, previous.y, x, y, previous.z, previousBulge,
                        (stated > added + 1 ? stated - added - 1 : 0) + 1);
        ++added;
        polyline.Add(x, y, z);
        previous = Point(x, y, z);
        previousBulge = bulge;
    };

    enum class Mode
    {
        Header,
        Inline,
        Vertices,
        Finish
    };
    Mode mode = Mode::Header;
    while (mode == Mode::Header) {
        if (queue.empty())
            return false;
        if (queue.front().code == 0) {
            mode = Mode::Finish;
            break;
        }
        const GroupPair p = popPair(queue);
        if (p.code == 8) {
            shapes.layer = p.text;
        } else if (p.code == 70) {
            takeClosed(p);
            mode = Mode::Inline;
        } else if (p.code == 90 || (p.code == 100 && p.text == "AcDbPolyline")) {
            if (p.code == 90)
                takeCount(p);
            mode = Mode::Inline;
        } else if ((p.code == 100 && p.text == "AcDb2dPolyline") || p.code == 66) {
            mode = Mode::Vertices;
        } else if (p.code == 100 && (p.text == "AcDbPolyFaceMesh" || p.text == "AcDbPolygonMesh")) {
            flags |= p.text == "AcDbPolyFaceMesh" ? kPolyfaceMesh : kPolygonMesh;
            mode = Mode::Vertices;
        } else if (p.code == 100 && p.text == "AcDb3dPolyline") {
            vx::LogInfo("UNIMPLEMENTED: AcDb3dPolyline");
        } else {
            takeNormal(p);
        }
    }

    if (mode == Mode::Inline) {
        // A vertex is complete when the next one starts (group 10) or the entity ends, so
        // groups between its y and its bulge (widths 40, 41) never move the bulge to the next.
        double x = kUnset, y = kUnset, bulge = kUnset;
        const auto flush = [&] {
            if (x != kUnset && y != kUnset)
                addVertex(x, y, 0.0, bulge);
            x = y = bulge = kUnset;
        };
        for (;;) {
            if (queue.empty())
                return false;
            if (queue.front().code == 0) {
                flush();
                break;
            }
            const GroupPair p = popPair(queue);
            switch (p.code) {
            case 10:
                flush();
                x = p.value;
                break;
            case 20:
                y = p.value;
                break;
            case 42:
                bulge = p.value;
                break;
            case 70:
                takeClosed(p);
                break;
            case 90:
                takeCount(p);
                break;
            default:
                takeNormal(p);
                break;
            }
        }
    } else if (mode == Mode::Vertices) {
        for (;;) {
            if (queue.empty())
                return false;
            if (queue.front().code == 0 && queue.front().text == "SEQEND")
                break;
            const GroupPair p = popPair(queue);
            if (p.code == 8) {
                shapes.layer = p.text;
            } else if (p.code == 70) {
                takeClosed(p);
            } else if ((p.code == 0 && p.text == "VERTEX") || (p.code == 100 && p.text == "AcDb2dVertex")) {
                const PairRange pairs = collectEntity(queue);
                const EntityGroups g(pairs);
                // A face record of a polyface mesh names vertices by index and has no position.
                const GroupPair* vertexFlags = g.find(70);
                const long vf = vertexFlags && vertexFlags->value >= 0.0 && vertexFlags->value < 65536.0
                                    ? static_cast<long>(vertexFlags->value)
                                    : 0;
                if ((vf & kFaceRecord) && !(vf & kPolyfaceMesh)) {
                    flags |= kPolyfaceMesh;
                    continue;
                }
                const GroupPair* layer = g.find(8);
                if (layer)
                    shapes.layer = layer->text;
                const GroupPair* px = g.find(10);
                const GroupPair* py = g.find(20);
                const GroupPair* pz = g.find(30);
                const GroupPair* pb = g.find(42);
                const double x = px && px->value != kUnset ? px->value : previous.x;
                const double y = py && py->value != kUnset ? py->value : previous.y;
                const double z = pz && pz->value != kUnset ? pz->value : previous.z;
                addVertex(x, y, z, pb ? pb->value : kUnset);
            } else {
                takeNormal(p);
            }
        }
    }

    // A mesh is a surface: its vertices in order are no outline, and it is not read.
    if (flags & (kPolyfaceMesh | kPolygonMesh)) {
        skipEntity((flags & kPolyfaceMesh) ? "POLYLINE (polyface mesh)" : "POLYLINE (polygon mesh)",
                   entityLine);
        return true;
    }
    if (closed && polyline.Size() >= 2) {
        const Point first = polyline.Front();
        if (previousBulge != kUnset)
            addBulgeArc(polyline, previous.x, previous.y, first.x, first.y, previous.z, previousBulge, 0);
        if (polyline.Back().Distance(first) > 1e-5)
            polyline.AddPoint(first);
    }
    // Vertices are object coordinates: a mirrored polyline (extrusion 0, 0, -1) lands where its
    // arcs and circles do.
    if (normal[0] != kUnset && normal[1] != kUnset && normal[2] != kUnset) {
        const OcsAxes axes = ocsAxes(Point(normal[0], normal[1], normal[2]));
        for (Point& p : polyline.GetPoints())
            p = axes.map(p.x, p.y);
    }
    keepPolyline(shapes, std::move(polyline));
    return true;
}
