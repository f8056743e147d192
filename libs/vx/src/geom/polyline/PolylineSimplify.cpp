// Point reduction, subdivision, smoothing and duplicate removal of CPolyline.

#include "geom/polyline/Polyline.h"

#include "base/threads/progress.h"
#include "geom/polyline/PolylineRules.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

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

// Looks at the node, when there is one, between pieces of work and moves its step count along.
class Poll
{
public:
    Poll(vx::progress* node, int64_t base) : node_(node), base_(base) {}

    bool Killed() { return node_ && node_->IsKilled(); }
    // Points settled so far; the node hears of it every kPollEvery of them.
    void Settled(size_t count)
    {
        settled_ += count;
        if (node_ && settled_ - reported_ >= kPollEvery) {
            reported_ = settled_;
            node_->SetStep(base_ + int64_t(settled_));
        }
    }

private:
    vx::progress* node_;
    int64_t base_;
    size_t settled_ = 0, reported_ = 0;
};

// Squared distances of count points from the chord p1 + t d (dd = d.d > 0), each computed as
// Chord::SquaredDistanceOf computes it, operation for operation (no fused multiply-add), so bit
// for bit the same. Several points at a time where the processor has the instructions: the
// division dominates. Returns how many were done; the caller does the rest one by one.
#if defined(__x86_64__) && defined(__GNUC__)
#define QUARVEL_CHORD_AVX 1
__attribute__((target("avx"))) size_t ChordDistancesWide(const Point* p, size_t count, const Point& p1,
                                                         const Point& d, double dd, double* out, double& most)
{
    // max gives its second operand when the first is a NaN: a NaN is never the largest.
    __m256d largest = _mm256_set1_pd(most);
    const __m256d x1 = _mm256_set1_pd(p1.x), y1 = _mm256_set1_pd(p1.y), z1 = _mm256_set1_pd(p1.z);
    const __m256d dx = _mm256_set1_pd(d.x), dy = _mm256_set1_pd(d.y), dz = _mm256_set1_pd(d.z);
    const __m256d ddv = _mm256_set1_pd(dd), zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
    size_t i = 0;
    for (; i + 3 < count; i += 4) {
        const __m256d px = _mm256_set_pd(p[i + 3].x, p[i + 2].x, p[i + 1].x, p[i].x);
        const __m256d py = _mm256_set_pd(p[i + 3].y, p[i + 2].y, p[i + 1].y, p[i].y);
        const __m256d pz = _mm256_set_pd(p[i + 3].z, p[i + 2].z, p[i + 1].z, p[i].z);
        const __m256d ex = _mm256_sub_pd(px, x1), ey = _mm256_sub_pd(py, y1), ez = _mm256_sub_pd(pz, z1);
        const __m256d dot =
            _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(ex, dx), _mm256_mul_pd(ey, dy)), _mm256_mul_pd(ez, dz));
        // max and min give their second operand on a tie or a NaN, as std::max(0.0, q) and
        // std::min(1.0, q) do.
        const __m256d t = _mm256_min_pd(_mm256_max_pd(_mm256_div_pd(dot, ddv), zero), one);
        const __m256d fx = _mm256_sub_pd(px, _mm256_add_pd(x1, _mm256_mul_pd(dx, t)));
        const __m256d fy = _mm256_sub_pd(py, _mm256_add_pd(y1, _mm256_mul_pd(dy, t)));
        const __m256d fz = _mm256_sub_pd(pz, _mm256_add_pd(z1, _mm256_mul_pd(dz, t)));
        const __m256d d2 =
            _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(fx, fx), _mm256_mul_pd(fy, fy)), _mm256_mul_pd(fz, fz));
        _mm256_storeu_pd(out + i, d2);
        largest = _mm256_max_pd(d2, largest);
    }
    double lanes[4];
    _mm256_storeu_pd(lanes, largest);
    for (const double lane : lanes)
        most = lane > most ? lane : most;
    return i;
}

bool HasAvx()
{
    static const bool has = __builtin_cpu_supports("avx");
    return has;
}
#endif

// Also the largest of them, at least 0; a NaN is never the largest.
double ChordDistances(const Point* p, size_t count, const Point& p1, const Point& d, double dd, double* out)
{
    size_t i = 0;
    double most = 0.0;
#if defined(QUARVEL_CHORD_AVX)
    if (HasAvx())
        i = ChordDistancesWide(p, count, p1, d, dd, out, most);
#endif
    for (; i < count; ++i) {
        const double t = std::min(1.0, std::max(0.0, Dot(p[i] - p1, d) / dd));
        out[i] = p[i].DistanceSquared(p1 + d * t);
        most = out[i] > most ? out[i] : most;
    }
    return most;
}

// The farthest of points[a+1..b-1] from the chord that beats the tolerance, 0 when none does;
// `killed` is set when the node was killed on the way. The point is the one that offering every
// squared distance in order to Farthest would choose: the first whose root is the largest. The
// squares are worked out a block at a time in room on the stack, so a split costs no allocation
// and touches no memory beyond its points; a block is searched for its point only when its
// largest square beats those before it with a larger root. Roots are monotone in the square, so
// a larger square with the root of the best so far keeps the earlier point.
size_t FarthestOf(const std::vector<Point>& points, size_t a, size_t b, double tolerance, Poll& poll,
                  bool& killed)
{
    const Chord chord(points[a], points[b]);
    const bool open = !(chord.closed || chord.dd == 0.0);
    const size_t count = b - a - 1;
    const Point* p = &points[a + 1];
    double block[kPollEvery];
    double top = 0.0, topRoot = 0.0;
    size_t at = 0;
    for (size_t from = 0; from < count; from += kPollEvery) {
        if (from != 0 && poll.Killed()) {
            killed = true;
            return 0;
        }
        const size_t n = std::min(count - from, kPollEvery);
        double most = 0.0;
        if (open) {
            most = ChordDistances(p + from, n, chord.p1, chord.d, chord.dd, block);
        } else {
            for (size_t k = 0; k < n; ++k) {
                block[k] = p[from + k].DistanceSquared(chord.p1);
                most = block[k] > most ? block[k] : most; // a NaN is never the farthest
            }
        }
        if (!(most > top))
            continue;
        const double root = std::sqrt(most);
        if (at == 0 || root != topRoot) {
            // No earlier block has a point at this root: the first one here is the first of all.
            // Squares whose roots round alike lie within a few units of the last place.
            const double near = most * (1 - 1e-12);
            size_t k = 0;
            while (!(block[k] >= near && std::sqrt(block[k]) == root))
                ++k;
            at = a + 1 + from + k;
            topRoot = root;
        }
        top = most;
    }
    if (at == 0 || !Farthest(tolerance).Offer(top))
        return 0;
    return at;
}

// Douglas–Peucker on points[first..last] with an explicit stack: appends to `kept`, in no
// particular order, every inside point that is kept; every other inside point lies within
// tolerance of the chord that finally spans it. `spans` is scratch. Returns false when killed.
bool DouglasPeucker(const std::vector<Point>& points, size_t first, size_t last, double tolerance,
                    std::vector<size_t>& kept, std::vector<std::pair<size_t, size_t>>& spans, Poll& poll)
{
    spans.clear();
    spans.emplace_back(first, last);
    while (!spans.empty()) {
        if (poll.Killed())
            return false;
        const auto [a, b] = spans.back();
        spans.pop_back();
        if (b - a < 2)
            continue;
        bool killed = false;
        const size_t candidate = FarthestOf(points, a, b, tolerance, poll, killed);
        if (killed)
            return false;
        if (candidate != 0) {
            kept.push_back(candidate);
            if (candidate - a > 1)
                spans.emplace_back(a, candidate);
            if (b - candidate > 1)
                spans.emplace_back(candidate, b);
            poll.Settled(1);
        } else {
            poll.Settled(b - a - 1);
        }
    }
    return true;
}

// Scratch of the reduction, kept per thread: most polylines are small and many.
struct ReduceScratch
{
    std::vector<size_t> kept;
    std::vector<std::pair<size_t, size_t>> spans;
};

ReduceScratch& Scratch()
{
    thread_local ReduceScratch scratch;
    return scratch;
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

// Keeps in order the points from `from` on that drop(i, kept) refuses, `kept` counting the points
// kept so far (those before `from` all are); `origin`, when given, follows the same selection.
template <typename Drop>
void Compact(std::vector<Point>& points, std::vector<size_t>* origin, size_t from, Drop drop)
{
    size_t out = from;
    for (size_t i = from; i < points.size(); ++i) {
        if (drop(i, out))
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
    size_t i = 1;
    while (i < points.size() && !points[i].IsIdentical(points[i - 1]))
        ++i;
    if (i >= points.size())
        return;
    // Equality is exact, so comparing with the last point kept is comparing with the previous one.
    Compact(points, origin, i,
            [&points](size_t k, size_t kept) { return points[k].IsIdentical(points[kept - 1]); });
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
    std::vector<size_t> inside;
    std::vector<std::pair<size_t, size_t>> spans;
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
        inside.clear();
        if (!DouglasPeucker(original, a, b, tolerance, inside, spans, poll))
            return false;
        std::sort(inside.begin(), inside.end());
        for (const size_t i : inside)
            out.push_back(original[i]);
    }
    out.push_back(original[kept.back()]);
    return true;
}

// Douglas–Peucker over points[0..m-1]: the indices kept, ascending, in `kept`. False when killed.
bool KeptIndices(const std::vector<Point>& points, double tolerance, Poll& poll, std::vector<size_t>& kept)
{
    ReduceScratch& scratch = Scratch();
    const size_t m = points.size();
    kept.clear();
    kept.push_back(0);
    if (!DouglasPeucker(points, 0, m - 1, tolerance, kept, scratch.spans, poll))
        return false;
    if (m > 1) {
        kept.push_back(m - 1);
        std::sort(kept.begin() + 1, kept.end() - 1);
    }
    return true;
}

// Collapse of repeats and Douglas–Peucker on the points themselves; the count leaves out the
// repeats. 0 when killed, with the repeats already gone. `node` may be null.
int ReduceInPlace(std::vector<Point>& points, double tolerance, vx::progress* node)
{
    const size_t n = points.size();
    CollapseIdentical(points, nullptr);
    const size_t m = points.size();
    Poll poll(node, int64_t(n - m));
    std::vector<size_t>& kept = Scratch().kept;
    if (!KeptIndices(points, tolerance, poll, kept))
        return 0;
    // Ascending indices, each at or past its new place: the move never overwrites a point still
    // to come.
    for (size_t k = 0; k < kept.size(); ++k)
        points[k] = points[kept[k]];
    points.resize(kept.size());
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
    Compact(m_points, nullptr, 0, [&remove](size_t k, size_t) { return bool(remove[k]); });
    return int(removed);
}

int CPolyline::Simplify(double tolerance, std::shared_ptr<vx::progress> node)
{
    const size_t n = m_points.size();
    if (n < 3)
        return 0;
    // A short polyline without a node needs none: nobody watches it or can stop it.
    if (!node && n <= kPrePassAbove)
        return ReduceInPlace(m_points, tolerance, nullptr);
    if (!node)
        node = std::make_shared<vx::progress>();

    if (vx::ResetKeepingKill(*node, int64_t(n)))
        return 0;

    if (n <= kPrePassAbove)
        return ReduceInPlace(m_points, tolerance, node.get());

    // Long polylines: the points stay in place as the reference for the tolerance check at the
    // end while the reduction works on a copy of the survivors of the near-point pass.
    std::vector<bool> near;
    size_t prePass = 0;
    if (!MarkNearPoints(m_points, node->GetKillFlag().get(), 0.5 * tolerance, near, prePass))
        return 0;
    if (prePass == 0) // nothing to check against afterwards: no copy needed
        return node->IsKilled() ? 0 : ReduceInPlace(m_points, tolerance, node.get());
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
    Poll poll(node.get(), int64_t(n - m));
    std::vector<size_t> kept;
    if (KeptIndices(reduced, tolerance, poll, kept)) {
        for (size_t& k : kept)
            k = origin[k];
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
    return Simplify(tolerance, nullptr);
}

// A missing node stands for a private one.
int CPolyline::SimplifyAndComplete(double tolerance, std::shared_ptr<vx::progress> node)
{
    const int removed = Simplify(tolerance, node);
    if (node)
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
