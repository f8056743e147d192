#include "commands/edit/shaping/TrimSplit.h"

#include "commands/base/CadCommandUtils.h"

#include "geom/Bezier.h"
#include "geom/Bounds.h"
#include "poly/poly.h"

#include <algorithm>
#include <utility>

namespace {

// A flattened outline with its box grown by the end tolerance: most "passes near" questions are
// answered by the box alone.
struct Outline
{
    const CPolyline2d* polyline = nullptr;
    vx::Bounds2d box;

    bool passesNear(const Point2d& p, double distance) const
    {
        if (!box.valid || p.x < box.min.x - distance || p.x > box.max.x + distance ||
            p.y < box.min.y - distance || p.y > box.max.y + distance)
            return false;
        return polyline->HasPointNear(p, distance);
    }
};

std::vector<Outline> outlines(const std::vector<CPolyline2d>& polylines)
{
    std::vector<Outline> out;
    out.reserve(polylines.size());
    for (const CPolyline2d& p : polylines) {
        Outline o;
        o.polyline = &p;
        for (const Point2d& v : p.GetPoints())
            o.box.Include(v);
        out.push_back(o);
    }
    return out;
}

// Squared distance from the point to segment a-b, with u the clamped projection parameter.
double segmentDistanceSquared(const Point2d& a, const Point2d& b, const Point2d& p, double& u)
{
    const Point2d ab = b - a, ap = p - a;
    u = (ap.x * ab.x + ap.y * ab.y) / std::max(ab.x * ab.x + ab.y * ab.y, 1e-5);
    u = std::clamp(u, 0.0, 1.0);
    return p.DistanceSquared(a + ab * u);
}

// The segment nearest the point strictly within the tolerance (the first on ties); k ends it.
bool nearestSegment(const TrimPath& tp, const Point2d& p, double tolerance, std::size_t& k, double& u,
                    double& d2)
{
    bool found = false;
    d2 = tolerance * tolerance;
    for (std::size_t i = 1; i < tp.points.size(); ++i) {
        double ui = 0.0;
        const double di = segmentDistanceSquared(tp.points[i - 1], tp.points[i], p, ui);
        if (di < d2) {
            d2 = di;
            k = i;
            u = ui;
            found = true;
        }
    }
    return found;
}

double straightLength(const path& p)
{
    double length = 0.0;
    for (int i = 1; i < p.nodeCount(); ++i)
        length += p.node(i).point.Distance(p.node(i - 1).point);
    return length;
}

path loneNode(const Point2d& q)
{
    path p;
    p.moveTo(q.x, q.y);
    return p;
}

// Cuts an open path at a node put on q: p keeps the part up to q, `rest` gets the part from q on.
// Unlike path::splitAt a cut at either end is allowed and leaves a lone node on that side. With
// atEnd the last node is taken when it lies near q, for a path whose ends meet, where node 0
// would be found first. False when q is not on the path.
bool cutAt(path& p, const Point2d& q, path& rest, bool atEnd = false)
{
    const int n = p.nodeCount();
    int i = -1;
    if (atEnd && n >= 2 &&
        p.node(n - 1).point.DistanceSquared(q) < TrimSplit::kNodeTolerance * TrimSplit::kNodeTolerance) {
        i = n - 1;
        pathNode& last = p.nodeRef(i);
        const Point2d d = q - last.point;
        last.point += d;
        last.cp2 += d;
    } else {
        i = p.insertNodeAt(q.x, q.y, TrimSplit::kNodeTolerance);
    }
    if (i < 0)
        return false;
    if (i == 0) {
        rest = p;
        p = loneNode(q);
    } else if (i == p.nodeCount() - 1) {
        rest = loneNode(q);
    } else {
        rest = p.splitAt(i);
    }
    return true;
}

} // namespace

bool TrimSplit::flatten(const path& p, TrimPath& out)
{
    out.points.clear();
    out.positions.clear();
    out.closed = false;
    Point2d previous(0.0, 0.0);
    for (const pathNode& node : p.data()) {
        switch (node.type) {
        case pathNode::CLOSE:
            out.closed = true;
            continue;
        case pathNode::CUBICTO:
            if (vx::Bezier::IsFlat(previous, node.cp1, node.cp2, node.point, kFlatTolerance)) {
                out.points.push_back(previous);
                out.points.push_back(node.point);
            } else {
                const std::vector<Point2d> curve =
                    vx::Bezier::Flatten(previous, node.cp1, node.cp2, node.point, kCurvePoints);
                out.points.insert(out.points.end(), curve.begin(), curve.end());
            }
            break;
        default:
            out.points.push_back(node.point);
            break;
        }
        previous = node.point;
    }
    if (out.points.empty())
        return false;
    out.positions.resize(out.points.size());
    out.positions[0] = 0.0;
    for (std::size_t k = 1; k < out.points.size(); ++k)
        out.positions[k] = out.positions[k - 1] + out.points[k].Distance(out.points[k - 1]);
    const double total = out.positions.back();
    if (!(total > 0.0))
        return false;
    for (std::size_t k = 1; k < out.positions.size(); ++k)
        out.positions[k] /= total;
    return true;
}

double TrimSplit::parameterAt(const Point2d& point, const TrimPath& path, double tolerance)
{
    if (path.points.size() < 2)
        return -1.0;
    std::size_t k = 0;
    double u = 0.0, d2 = 0.0;
    if (!nearestSegment(path, point, tolerance, k, u, d2))
        return -1.0;
    return path.positions[k - 1] + (path.positions[k] - path.positions[k - 1]) * u;
}

int TrimSplit::pickPath(const std::vector<TrimPath>& paths, const Point2d& point, double tolerance)
{
    int best = -1;
    double bestD2 = tolerance * tolerance;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (paths[i].points.size() < 2)
            continue;
        std::size_t k = 0;
        double u = 0.0, d2 = 0.0;
        if (nearestSegment(paths[i], point, tolerance, k, u, d2) && d2 < bestD2) {
            bestD2 = d2;
            best = int(i);
        }
    }
    return best;
}

bool TrimSplit::isDegenerate(const path& p)
{
    return p.nodeCount() < 2 || straightLength(p) < kDegenerateLength;
}

std::vector<Point2d> TrimSplit::splitPoints(const std::vector<CPolyline2d>& open,
                                            const std::vector<CPolyline2d>& closed)
{
    // Open outlines go to the sweep as open chains: as rings they would add a chord from the last
    // point back to the first and be split where nothing crosses them.
    std::vector<vx::Contour> openContours, closedContours;
    for (const CPolyline2d& p : open)
        if (p.Size() >= 2)
            openContours.emplace_back(p);
    for (const CPolyline2d& p : closed)
        if (p.Size() >= 2)
            closedContours.emplace_back(p);
    std::vector<Point2d> crossings;
    vx::BooleanOp sweep;
    sweep.Compute(openContours, closedContours, crossings);

    const std::vector<Outline> openOutlines = outlines(open);
    const std::vector<Outline> closedOutlines = outlines(closed);
    const double end2 = kEndTolerance * kEndTolerance;
    const auto nearOpenEnd = [&](const Point2d& q) {
        for (const CPolyline2d& p : open)
            if (p.Size() > 0 &&
                (q.DistanceSquared(p.GetFront()) < end2 || q.DistanceSquared(p.GetBack()) < end2))
                return true;
        return false;
    };
    const auto nearClosed = [&](const Point2d& q) {
        return std::any_of(closedOutlines.begin(), closedOutlines.end(),
                           [&](const Outline& o) { return o.passesNear(q, kEndTolerance); });
    };

    vx::PointLookup2d table(kLookupBuckets, kLookupCell);
    for (const Point2d& q : crossings)
        // Open vectors that only meet end to end are not split there.
        if (!nearOpenEnd(q) || nearClosed(q))
            table.Insert(q);

    for (std::size_t a = 0; a < open.size(); ++a) {
        const CPolyline2d& A = open[a];
        if (A.Size() < 2)
            continue;
        const Point2d first = A.GetFront(), last = A.GetBack();
        bool foundFirst = false, foundLast = false;
        for (const Outline& c : closedOutlines) {
            if (foundFirst && foundLast)
                break;
            if (!foundFirst && c.passesNear(first, kEndTolerance)) {
                table.Insert(first);
                foundFirst = true;
            }
            if (!foundLast && c.passesNear(last, kEndTolerance)) {
                table.Insert(last);
                foundLast = true;
            }
        }
        for (std::size_t b = 0; b < open.size() && !(foundFirst && foundLast); ++b) {
            const CPolyline2d& B = open[b];
            if (b == a || B.Size() == 0)
                continue;
            const bool firstIsEnd = first == B.GetFront() || first == B.GetBack();
            const bool lastIsEnd = last == B.GetFront() || last == B.GetBack();
            if (firstIsEnd && lastIsEnd)
                continue;
            if (!firstIsEnd && !foundFirst && openOutlines[b].passesNear(first, kEndTolerance)) {
                table.Insert(first);
                foundFirst = true;
            }
            if (!lastIsEnd && !foundLast && openOutlines[b].passesNear(last, kEndTolerance)) {
                table.Insert(last);
                foundLast = true;
            }
        }
    }
    return table.points;
}

TrimSplit::Search TrimSplit::search(ElementList selection)
{
    Search result;
    CadCommandUtils::removeTextElements(selection);
    std::vector<CPolyline2d> open, closed;
    for (const auto& element : selection) {
        const ElementGeometryPtr geometry = element ? element->geometry() : nullptr;
        if (!geometry)
            continue;
        const std::vector<path> paths = geometry->paths();
        if (paths.size() != 1)
            continue;
        TrimPath tp;
        if (!flatten(paths[0], tp))
            continue;
        tp.element = element;
        bool isClosed = false;
        CPolyline2d outline = geometry->polyline(0, isClosed);
        result.paths.push_back(std::move(tp));
        (isClosed ? closed : open).push_back(std::move(outline));
    }
    if (!result.paths.empty())
        result.points = splitPoints(open, closed);
    return result;
}

TrimSplit::Cut TrimSplit::cut(const TrimPath& picked, const path& current,
                              const std::vector<Point2d>& splitPoints, const Point2d& click, double tolerance)
{
    Cut result;
    std::vector<std::pair<double, Point2d>> along;
    for (const Point2d& q : splitPoints) {
        const double s = parameterAt(q, picked, kSplitTolerance);
        if (s >= 0.0)
            along.emplace_back(s, q);
    }
    if (along.empty())
        return result;
    std::stable_sort(along.begin(), along.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    const double sc = parameterAt(click, picked, tolerance);
    if (sc < 0.0 || current.isEmpty())
        return result;
    const std::size_t n = along.size();
    const Point2d& q1 = along.front().second;
    const Point2d& qn = along.back().second;
    // The first j (1-based, from 2) with s_(j-1) <= sc <= s_j; 0 for none.
    std::size_t j = 0;
    for (std::size_t k = 1; k < n && j == 0; ++k)
        if (along[k - 1].first <= sc && sc <= along[k].first)
            j = k + 1;

    path p = current;
    std::vector<path> kept, removed;
    bool cutFailed = false;
    if (picked.closed) {
        if (n < 2)
            return result;
        if (sc >= along[n - 1].first || sc <= along[0].first) {
            // The stretch runs through the start of the path: keep Q_1 to Q_n.
            p.open();
            path afterLast, fromFirst;
            cutFailed = !cutAt(p, qn, afterLast, true) || !cutAt(p, q1, fromFirst);
            if (!cutFailed) {
                removed = {p, afterLast};
                kept = {fromFirst};
            }
        } else {
            if (j == 0)
                return result;
            const Point2d& from = along[j - 2].second;
            const Point2d& to = along[j - 1].second;
            // Start the path at Q_(j-1): the stretch to Q_j comes first, the kept piece after it.
            const int i = p.insertNodeAt(from.x, from.y, kNodeTolerance);
            if (i < 0) {
                cutFailed = true;
            } else {
                p.openAt(i);
                path rest;
                cutFailed = !cutAt(p, to, rest);
                if (!cutFailed) {
                    removed = {p};
                    kept = {rest};
                }
            }
        }
    } else if (sc <= along[0].first) {
        path rest;
        cutFailed = !cutAt(p, q1, rest);
        if (!cutFailed) {
            removed = {p};
            kept = {rest};
        }
    } else if (sc >= along[n - 1].first) {
        path rest;
        cutFailed = !cutAt(p, qn, rest, true);
        if (!cutFailed) {
            removed = {rest};
            kept = {p};
        }
    } else {
        if (n < 2 || j == 0)
            return result;
        path rest, tail;
        cutFailed = !cutAt(p, along[j - 2].second, rest) || !cutAt(rest, along[j - 1].second, tail);
        if (!cutFailed) {
            removed = {rest};
            if (!isDegenerate(p))
                kept.push_back(p);
            if (!isDegenerate(tail))
                kept.push_back(tail);
        }
    }
    result.used = true;
    // A click on a stretch of no length (past an end that is itself a split point) removes
    // nothing: the vector stays as it is rather than gain an entry that changes nothing.
    double removedLength = 0.0;
    for (const path& r : removed)
        removedLength += r.nodeCount() < 2 ? 0.0 : straightLength(r);
    if (cutFailed || removedLength < kDegenerateLength)
        return result;
    for (path& piece : kept)
        if (!isDegenerate(piece))
            result.pieces.push_back(std::move(piece));
    return result;
}
