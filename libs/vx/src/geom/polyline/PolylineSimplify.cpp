// Point reduction, subdivision, smoothing and duplicate removal of CPolyline.

#include "geom/polyline/Polyline.h"

#include "base/threads/progress.h"
#include "geom/polyline/PolylineRules.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

constexpr size_t kPrePassAbove = 100000; // longer polylines get the cheap near-point pass first
constexpr size_t kPollEvery = 1000;      // inside points between two looks at the kill flag

double Dot(const Point& a, const Point& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The measure of the point reduction: to the start point when the span closes on itself, otherwise
// to the segment between the span's ends.
struct Chord
{
    Chord(const Point& a, const Point& b) : p1(a), d(b - a), dd(Dot(d, d)), closed(a == b) {}

    // Its root is the distance, bit for bit as Point::Distance gives it.
    double SquaredDistanceOf(const Point& p) const
    {
        if (closed || dd == 0.0)
            return p.DistanceSquared(p1);
        const double t = std::min(1.0, std::max(0.0, Dot(p - p1, d) / dd));
        return p.DistanceSquared(p1 + d * t);
    }

    Point p1, d;
    double dd;
    bool closed;
};

// "Farther than the tolerance and than the best so far", judged on the root of the squared
// distance as the rule says, but with the root taken only for points whose square already beats
// both: the square is monotone in the distance, so the result is the same and the loop mostly
// compares squares.
class Farthest
{
public:
    explicit Farthest(double tolerance)
        : tolerance_(tolerance), floor_(tolerance > 0 ? tolerance * tolerance * (1 - 1e-12) : 0.0)
    {}

    // True when the point at squared distance d2 becomes the new farthest.
    bool Offer(double d2)
    {
        if (!(d2 > floor_ && d2 > best2_))
            return false;
        const double u = std::sqrt(d2);
        if (!(u > best_ && u > tolerance_)) // ties keep the earlier point
            return false;
        best_ = u;
        best2_ = d2;
        return true;
    }

private:
    double tolerance_, floor_;
    double best_ = 0.0, best2_ = 0.0;
};

// Looks at the node between pieces of work and moves its step count along.
class Poll
{
public:
    Poll(vx::progress& node, int64_t base) : node_(node), base_(base) {}

    bool Killed() { return node_.IsKilled(); }
    // Points settled so far; the node hears of it every kPollEvery of them.
    void Settled(size_t count)
    {
        settled_ += count;
        if (settled_ - reported_ >= kPollEvery) {
            reported_ = settled_;
            node_.SetStep(base_ + int64_t(settled_));
        }
    }

private:
    vx::progress& node_;
    int64_t base_;
    size_t settled_ = 0, reported_ = 0;
};

// Douglas–Peucker on points[first..last] with an explicit stack: sets remove[i] for every inside
// point that lies within tolerance of the chord that finally spans it. Returns false when killed.
bool DouglasPeucker(const std::vector<Point>& points, size_t first, size_t last, double tolerance,
                    std::vector<bool>& remove, Poll& poll)
{
    std::vector<std::pair<size_t, size_t>> spans{{first, last}};
    while (!spans.empty()) {
        if (poll.Killed())
            return false;
        const auto [a, b] = spans.back();
        spans.pop_back();
        if (b - a < 2)
            continue;
        const Chord chord(points[a], points[b]);
        Farthest farthest(tolerance);
        size_t candidate = 0;
        size_t counted = 0;
        for (size_t i = a + 1; i < b; ++i) {
            if (++counted == kPollEvery) {
                counted = 0;
                if (poll.Killed())
                    return false;
            }
            if (farthest.Offer(chord.SquaredDistanceOf(points[i])))
                candidate = i;
        }
        if (candidate != 0) {
            if (candidate - a > 1)
                spans.emplace_back(a, candidate);
            if (b - candidate > 1)
                spans.emplace_back(candidate, b);
            poll.Settled(1);
        } else {
            for (size_t i = a + 1; i < b; ++i)
                remove[i] = true;
            poll.Settled(b - a - 1);
        }
    }
    return true;
}

// The near-point rule: from each anchor A (followed by B), the run of following points that lie
// within r of the segment AB goes, except its last point. Returns false when killed; `removed`
// counts the marks.
bool MarkNearPoints(const std::vector<Point>& points, vx::kill_flag_t* kill, double r,
                    std::vector<bool>& remove, size_t& removed)
{
    const size_t n = points.size();
    const double r2 = r * r;
    removed = 0;
    remove.assign(n, false);
    for (size_t b = 0; b == 0 || b + 3 < n;) {
        if (kill) {
            kill->active.store(true, std::memory_order_relaxed);
            if (kill->killed.load(std::memory_order_relaxed))
                return false;
        }
        const Point& A = points[b];
        const Point d = points[b + 1] - A;
        const double len2 = std::max(vx::kPointTolerance, Dot(d, d));
        size_t k = 0;
        for (size_t i = b + 2; i < n; ++i) {
            const double t = std::min(1.0, std::max(0.0, Dot(d, points[i] - A) / len2));
            if ((A + d * t).DistanceSquared(points[i]) >= r2)
                break;
            ++k;
        }
        if (k >= 1) {
            for (size_t i = b + 1; i <= b + k; ++i)
                remove[i] = true;
            removed += k;
            b += k + 2;
        } else {
            b += 1;
        }
    }
    return true;
}

// Keeps the unmarked points in order; `origin`, when given, follows the same selection.
void Compact(std::vector<Point>& points, const std::vector<bool>& remove, std::vector<size_t>* origin)
{
    size_t out = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        if (remove[i])
            continue;
        points[out] = points[i];
        if (origin)
            (*origin)[out] = (*origin)[i];
        ++out;
    }
    points.resize(out);
    if (origin)
        origin->resize(out);
}

// The unmarked points and their indices, copied with a look at the node every so often: the copy
// of a long polyline is the one stretch of the near-point pass that touches fresh memory.
bool CopyUnmarked(const std::vector<Point>& points, const std::vector<bool>& remove, size_t count,
                  std::vector<Point>& out, std::vector<size_t>& origin, vx::progress& node)
{
    out.clear();
    origin.clear();
    out.reserve(count);
    origin.reserve(count);
    for (size_t i = 0; i < points.size(); ++i) {
        if (i % 65536 == 0 && node.IsKilled())
            return false;
        if (!remove[i]) {
            out.push_back(points[i]);
            origin.push_back(i);
        }
    }
    return true;
}

// Runs of exactly equal consecutive points become one point.
void CollapseIdentical(std::vector<Point>& points, std::vector<size_t>* origin)
{
    std::vector<bool> remove(points.size(), false);
    bool any = false;
    for (size_t i = 1; i < points.size(); ++i)
        if (points[i].IsIdentical(points[i - 1]))
            remove[i] = any = true;
    if (any)
        Compact(points, remove, origin);
}

// The near-point pass keeps a point within r of the segment from its anchor, not of the segment
// that replaces them, and the reduction after it measures only the surviving points: between two
// kept points an original point can end up farther than the tolerance (a point that doubles back,
// or noise that adds to the chord's own error). Every stretch between two kept points that lets
// such a point through is simplified again from the original points. `kept` holds indices into
// `original`; the result goes to `out`.
bool RestoreTolerance(const std::vector<size_t>& kept, const std::vector<Point>& original, double tolerance,
                      Poll& poll, std::vector<Point>& out)
{
    std::vector<bool> remove;
    out.clear();
    out.reserve(kept.size());
    size_t looked = 0;
    for (size_t k = 0; k + 1 < kept.size(); ++k) {
        const size_t a = kept[k], b = kept[k + 1];
        out.push_back(original[a]);
        const Chord chord(original[a], original[b]);
        bool stray = false;
        for (size_t i = a + 1; i < b && !stray; ++i) {
            if (++looked % kPollEvery == 0 && poll.Killed())
                return false;
            stray = Farthest(tolerance).Offer(chord.SquaredDistanceOf(original[i]));
        }
        if (!stray)
            continue;
        if (remove.empty())
            remove.assign(original.size(), false);
        if (!DouglasPeucker(original, a, b, tolerance, remove, poll))
            return false;
        for (size_t i = a + 1; i < b; ++i)
            if (!remove[i])
                out.push_back(original[i]);
    }
    out.push_back(original[kept.back()]);
    return true;
}

// Collapse of repeats and Douglas–Peucker on the points themselves; the count leaves out the
// repeats. 0 when killed, with the repeats already gone.
int ReduceInPlace(std::vector<Point>& points, double tolerance, vx::progress& node)
{
    const size_t n = points.size();
    CollapseIdentical(points, nullptr);
    const size_t m = points.size();
    std::vector<bool> remove(m, false);
    Poll poll(node, int64_t(n - m));
    if (!DouglasPeucker(points, 0, m - 1, tolerance, remove, poll))
        return 0;
    Compact(points, remove, nullptr);
    return int(m) - int(points.size());
}

} // namespace

int CPolyline::ReduceNearPoints(std::shared_ptr<vx::kill_flag_t> kill, double tolerance)
{
    if (m_points.size() <= 3)
        return 0;
    std::vector<bool> remove;
    size_t removed = 0;
    if (!MarkNearPoints(m_points, kill.get(), tolerance, remove, removed) || removed == 0)
        return 0;
    Compact(m_points, remove, nullptr);
    return int(removed);
}

int CPolyline::Simplify(double tolerance, std::shared_ptr<vx::progress> node)
{
    const size_t n = m_points.size();
    if (n < 3)
        return 0;
    if (!node)
        node = std::make_shared<vx::progress>();

    if (vx::ResetKeepingKill(*node, int64_t(n)))
        return 0;

    if (n <= kPrePassAbove)
        return ReduceInPlace(m_points, tolerance, *node);

    // Long polylines: the points stay in place as the reference for the tolerance check at the
    // end while the reduction works on a copy of the survivors of the near-point pass.
    std::vector<bool> near;
    size_t prePass = 0;
    if (!MarkNearPoints(m_points, node->GetKillFlag().get(), 0.5 * tolerance, near, prePass))
        return 0;
    if (prePass == 0) // nothing to check against afterwards: no copy needed
        return node->IsKilled() ? 0 : ReduceInPlace(m_points, tolerance, *node);
    std::vector<Point> reduced;
    std::vector<size_t> origin;
    if (!CopyUnmarked(m_points, near, n - prePass, reduced, origin, *node))
        return 0;
    near = std::vector<bool>();
    if (node->IsKilled()) {
        m_points.swap(reduced);
        return int(prePass);
    }
    CollapseIdentical(reduced, &origin);

    const size_t m = reduced.size();
    std::vector<bool> remove(m, false);
    Poll poll(*node, int64_t(n - m));
    if (DouglasPeucker(reduced, 0, m - 1, tolerance, remove, poll)) {
        std::vector<size_t> kept;
        for (size_t i = 0; i < m; ++i)
            if (!remove[i])
                kept.push_back(origin[i]);
        std::vector<Point> result;
        if (RestoreTolerance(kept, m_points, tolerance, poll, result)) {
            m_points.swap(result);
            return int(prePass) + int(m) - int(m_points.size());
        }
    }
    m_points.swap(reduced); // cancelled: the state after the near-point pass
    return 0;
}

int CPolyline::Simplify(double tolerance)
{
    return SimplifyAndComplete(tolerance, nullptr);
}

// A missing node stands for a private one.
int CPolyline::SimplifyAndComplete(double tolerance, std::shared_ptr<vx::progress> node)
{
    if (!node)
        node = std::make_shared<vx::progress>();
    const int removed = Simplify(tolerance, node);
    node->MarkComplete();
    return removed;
}

int CPolyline::SimplifyInChunks(std::shared_ptr<vx::progress> node, int chunkSize, double tolerance)
{
    if (!node)
        node = std::make_shared<vx::progress>();
    const size_t n = m_points.size();
    const size_t c = chunkSize > 0 ? size_t(chunkSize) : std::max<size_t>(n, 1);
    size_t chunks = (n + c - 1) / c;
    if (c * chunks < n)
        ++chunks;
    node->SetChildCount(int64_t(chunks));

    std::vector<Point> result;
    result.reserve(n);
    for (size_t i = 0; !node->IsKilled() && i * c < n; ++i) {
        CPolyline piece;
        piece.m_points.assign(m_points.begin() + i * c, m_points.begin() + std::min(n, (i + 1) * c));
        const std::shared_ptr<vx::progress> child = node->GetChild(int64_t(i));
        piece.Simplify(tolerance, child);
        result.insert(result.end(), piece.m_points.begin(), piece.m_points.end());
        child->MarkComplete();
    }
    const bool killed = node->IsKilled();
    if (!killed)
        m_points.swap(result);
    node->MarkComplete();
    return killed ? 0 : int(n) - int(m_points.size());
}

int SimplifyPolylines(CPolyline& polyline, std::shared_ptr<vx::progress> progress, int chunkSize,
                      double tolerance)
{
    return polyline.SimplifyInChunks(std::move(progress), chunkSize, tolerance);
}

void CPolyline::Subdivide(bool closed, double maxLength)
{
    vx::detail::SubdividePoints(m_points, closed, maxLength);
}

// Each pass moves only the points where the path bends most sharply (the local peaks of the ratio
// between the kink and its chord) towards their chord, so a smooth run stays put while a jag is
// taken out; no point strays farther than maxDrift from where it started.
bool CPolyline::Smooth(int64_t iterations, double tolerance, double maxDrift, double keep)
{
    const size_t n = m_points.size();
    if (n < 3)
        return true;
    const std::vector<Point> start = m_points;
    std::vector<double> ratio(n, 0.0);
    std::vector<Point> moved(n);
    for (int64_t it = 0; it < iterations; ++it) {
        moved[0] = m_points[0];
        moved[n - 1] = m_points[n - 1];
        for (size_t i = 1; i + 1 < n; ++i) {
            const Point& p = m_points[i];
            const Point a(m_points[i - 1].x, m_points[i - 1].y, 0.0);
            const Point b(m_points[i + 1].x, m_points[i + 1].y, 0.0);
            const Point flat(p.x, p.y, 0.0);
            const double dA = flat.Distance(a), dB = flat.Distance(b), mean = (dA + dB) / 2;
            if (mean == 0.0) {
                moved[i] = p;
                ratio[i] = 0.0;
                continue;
            }
            // The point of the chord AB that divides it as P divides the path A-P-B.
            const Point m = (b * (dA / mean) + a * (dB / mean)) / 2.0;
            // Written as a blend so that a keep factor of 1 gives P exactly.
            Point target = flat * keep + m * (1.0 - keep);
            target.z = p.z;
            moved[i] = p.Distance(target) < tolerance ? p : target;
            const double chord = a.Distance(b), shift = target.Distance2D(p);
            ratio[i] =
                chord > 0.0 ? shift / chord : (shift > 0.0 ? std::numeric_limits<double>::infinity() : 0.0);
        }
        double total = 0.0;
        for (size_t i = 1; i + 1 < n; ++i) {
            if (!(ratio[i] > ratio[i - 1] && ratio[i] > ratio[i + 1]))
                continue;
            if (!(moved[i].Distance2D(start[i]) < maxDrift))
                continue;
            total += moved[i].Distance(m_points[i]);
            m_points[i] = moved[i];
        }
        if (total < tolerance / 10000)
            break;
    }
    return true;
}

namespace {

double PolylineDistance(const CPolyline& b, const CPolyline& j, bool xy, double limit)
{
    return xy ? b.Distance2D(j, limit) : b.Distance(j, limit);
}

} // namespace

void RemoveDuplicatePolylines(std::vector<CPolyline>& list, bool xy, double tolerance)
{
    vx::detail::RemoveDuplicates(list, xy, tolerance, PolylineDistance);
}

void RemoveDuplicatePolylines(std::vector<CPolyline>& list, double tolerance)
{
    RemoveDuplicatePolylines(list, true, tolerance);
}
