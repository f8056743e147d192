#include "nesting/Placement.h"

#include "nesting/FitPolygons.h"

#include "base/threads/progress.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <unordered_map>

namespace micronest {

namespace {

using Box = PathBox;

Box boxOf(const Path64& path)
{
    return PathBox::of(path);
}

// Fit polygon paths with their boxes: a point outside a path's box is outside the path.
struct BoxedPaths
{
    Paths64 paths;
    std::vector<Box> boxes;
    std::vector<bool> ownIsBox; // per path: it is its box (the fit polygon's own when moved from one)
    // A cached polygon moved by `at`: points are located against its own indexed paths.
    const FitPolygon* fit = nullptr;
    Point64 at{0, 0, 0};

    explicit BoxedPaths(Paths64 p) : paths(std::move(p))
    {
        boxes.reserve(paths.size());
        for (const Path64& path : paths) {
            boxes.push_back(boxOf(path));
            ownIsBox.push_back(isBoxPath(path, boxes.back()));
        }
    }
    BoxedPaths(const FitPolygon& f, const Point64& by) : paths(translatePaths(f.paths, by)), fit(&f), at(by)
    {
        boxes = f.boxes;
        for (Box& b : boxes) {
            b.x0 += by.X;
            b.x1 += by.X;
            b.y0 += by.Y;
            b.y1 += by.Y;
        }
    }
    bool isBox(std::size_t i) const { return fit ? fit->isBox[i] : ownIsBox[i]; }
    PointInPolygonResult locate(std::size_t i, const Point64& c) const
    {
        if (!boxes[i].holds(c))
            return PointInPolygonResult::IsOutside;
        if (isBox(i))
            return locateInBox(c, boxes[i]);
        if (!fit || !fit->locators[i])
            return pointInPolygon(c, paths[i]);
        const int where = fit->locators[i]->Locate({c.X - at.X, c.Y - at.Y, 0});
        return where > 0 ? PointInPolygonResult::IsInside
                         : (where == 0 ? PointInPolygonResult::IsOn : PointInPolygonResult::IsOutside);
    }
    bool insideOrOn(const Point64& c) const
    {
        for (std::size_t i = 0; i < paths.size(); ++i)
            if (locate(i, c) != PointInPolygonResult::IsOutside)
                return true;
        return false;
    }
    bool strictlyInside(const Point64& c) const
    {
        for (std::size_t i = 0; i < paths.size(); ++i)
            if (locate(i, c) == PointInPolygonResult::IsInside)
                return true;
        return false;
    }
};

// Crossings of path a of p with path b of q; from their boxes alone when both are boxes.
void crossings(const BoxedPaths& p, std::size_t a, const BoxedPaths& q, std::size_t b,
               std::vector<Point64>& out)
{
    if (p.isBox(a) && q.isBox(b))
        boxCrossings(p.boxes[a], q.boxes[b], out);
    else
        edgeIntersections(p.paths[a], q.paths[b], out);
}

// The no-fit polygons by the cells of a grid their boxes cover, so that a candidate is tested
// only against those whose box may hold it rather than against every placed part.
class NfpGrid
{
public:
    explicit NfpGrid(const std::vector<PathBox>& boxes)
    {
        for (const PathBox& b : boxes)
            if (b.x0 <= b.x1) {
                m_area.add({b.x0, b.y0, 0});
                m_area.add({b.x1, b.y1, 0});
            }
        if (m_area.x0 > m_area.x1)
            return;
        double side = 0;
        for (const PathBox& b : boxes)
            side += double(std::max(b.x1 - b.x0, b.y1 - b.y0));
        side = std::max(1.0, side / double(boxes.size()));
        const double w = double(m_area.x1 - m_area.x0) + 1, h = double(m_area.y1 - m_area.y0) + 1;
        // Cells about the size of one polygon, and not many more than polygons.
        m_cell = std::max({side, std::sqrt(w * h / double(4 * boxes.size() + 64))});
        m_nx = std::int64_t(w / m_cell) + 1;
        m_ny = std::int64_t(h / m_cell) + 1;
        // The cells' lists one after another in one array, each cell's start in m_starts: counted
        // first, then filled, so that a grid costs two allocations rather than one per cell.
        m_starts.assign(std::size_t(m_nx * m_ny) + 1, 0);
        const auto eachCell = [&](const PathBox& b, auto visit) {
            for (std::int64_t y = row(b.y0); y <= row(b.y1); ++y)
                for (std::int64_t x = column(b.x0); x <= column(b.x1); ++x)
                    visit(std::size_t(y * m_nx + x));
        };
        for (const PathBox& b : boxes)
            if (b.x0 <= b.x1)
                eachCell(b, [this](std::size_t cell) { ++m_starts[cell + 1]; });
        std::partial_sum(m_starts.begin(), m_starts.end(), m_starts.begin());
        m_entries.resize(m_starts.back());
        std::vector<std::uint32_t> filled(m_starts.begin(), m_starts.end() - 1);
        for (std::size_t j = 0; j < boxes.size(); ++j)
            if (boxes[j].x0 <= boxes[j].x1)
                eachCell(boxes[j], [&](std::size_t cell) { m_entries[filled[cell]++] = std::uint32_t(j); });
    }
    // The polygons whose boxes may hold c, in the order of their index.
    std::pair<const std::uint32_t*, const std::uint32_t*> near(const Point64& c) const
    {
        if (m_entries.empty() || !m_area.holds(c))
            return {nullptr, nullptr};
        const std::size_t cell = std::size_t(row(c.Y) * m_nx + column(c.X));
        return {m_entries.data() + m_starts[cell], m_entries.data() + m_starts[cell + 1]};
    }

private:
    std::int64_t column(std::int64_t x) const
    {
        return std::clamp<std::int64_t>(std::int64_t(double(x - m_area.x0) / m_cell), 0, m_nx - 1);
    }
    std::int64_t row(std::int64_t y) const
    {
        return std::clamp<std::int64_t>(std::int64_t(double(y - m_area.y0) / m_cell), 0, m_ny - 1);
    }

    PathBox m_area;
    double m_cell = 1;
    std::int64_t m_nx = 0, m_ny = 0;
    std::vector<std::uint32_t> m_starts, m_entries;
};

struct Placed
{
    std::int32_t part = 0;
    std::int32_t rotation = 0;
    Point64 position;
    Box box;            // of the placed grown outline
    bool isBox = false; // the outline is its box
};

using Verdict = CandidateClass;

// Slack on the reach of a fit polygon: its corners come from turns rounded apart from the placed
// outline's, so its top may stand a few units above the sum of the two.
constexpr std::int64_t kTopMargin = 16;

// Beyond this many parts placed since a shape and turn's last choice, the parts that may reach
// above it are found in one query.
constexpr std::size_t kManyPlacedSince = 64;

// From this many parts placed on, a shape and turn not placed yet looks near the last part placed
// first (PartPlacer::guessFrom).
constexpr std::size_t kGuessFrom = 512;

// Where the reference point of a part whose outline has the box `own` may meet a placed box: that
// box grown by the part's size, with the slack.
Box reachOf(const Box& placed, const Box& own)
{
    Box reach = placed;
    reach.x0 -= own.x1 - own.x0 + kTopMargin;
    reach.x1 += own.x1 - own.x0 + kTopMargin;
    reach.y0 -= own.y1 - own.y0 + kTopMargin;
    reach.y1 += own.y1 - own.y0 + kTopMargin;
    return reach;
}

// The placed parts ordered by the top of their boxes.
class PlacedByTop
{
public:
    void add(std::int64_t top, std::uint32_t index)
    {
        const Entry e{top, index};
        m_entries.insert(std::upper_bound(m_entries.begin(), m_entries.end(), e), e);
    }
    // The parts whose top is at y or above, in the order they were placed.
    void from(std::int64_t y, std::vector<std::uint32_t>& out) const
    {
        out.clear();
        for (auto it = std::lower_bound(m_entries.begin(), m_entries.end(), Entry{y, 0});
             it != m_entries.end(); ++it)
            out.push_back(it->second);
        std::sort(out.begin(), out.end());
    }

private:
    using Entry = std::pair<std::int64_t, std::uint32_t>;
    std::vector<Entry> m_entries;
};

// The place chosen for the last part of one shape in one turn, the lowest, then leftmost, of the
// candidates then; beyond every point when none was free.
struct LowestFree
{
    bool known = false;
    Point64 at;
    std::size_t placedBefore = 0; // parts placed before that choice
};

// Lower, or as low and further left: the order candidates are judged in.
bool below(const Point64& c, const Point64& at)
{
    return c.Y != at.Y ? c.Y < at.Y : c.X < at.X;
}

// The same order as an object, so that sorts inline it rather than call through a pointer.
constexpr auto lower = [](const Point64& c, const Point64& at) { return below(c, at); };

// Only the polygons the grid names near the candidate can hold it. hint: the one that rejected
// the last candidate, tried first since neighbouring candidates mostly fall in the same one. The
// verdict does not depend on the order of the tests.
Verdict judge(const Point64& c, const BoxedPaths& ifp, const std::vector<BoxedPaths>& nfps,
              const std::vector<std::vector<BoxedPaths>>& holes, bool allowHoles, const NfpGrid& grid,
              std::size_t& hint)
{
    if (!ifp.insideOrOn(c))
        return Verdict::Rejected;
    // 1: rejects, 2: inside but in one of its holes, 0: clear of it.
    const auto test = [&](std::size_t j) {
        if (!nfps[j].strictlyInside(c))
            return 0;
        if (allowHoles)
            for (const BoxedPaths& h : holes[j])
                if (h.insideOrOn(c))
                    return 2;
        return 1;
    };
    bool inHole = false;
    const std::size_t first = hint < nfps.size() ? hint : nfps.size();
    if (first < nfps.size()) {
        const int t = test(first);
        if (t == 1)
            return Verdict::Rejected;
        inHole = t == 2;
    }
    const auto [nearFirst, nearEnd] = grid.near(c);
    for (const std::uint32_t* it = nearFirst; it != nearEnd; ++it) {
        const std::uint32_t j = *it;
        if (j == first)
            continue;
        const int t = test(j);
        if (t == 1) {
            hint = j;
            return Verdict::Rejected;
        }
        inHole = inHole || t == 2;
    }
    return inHole ? Verdict::InHole : Verdict::Normal;
}

} // namespace

std::array<double, 9> partTransform(std::int32_t rotation, std::int32_t rotations, const Point64& position,
                                    const Point2d& centre)
{
    const double theta = double(rotation) * 2.0 * M_PI / double(std::max(1, rotations));
    const double c = std::cos(theta), s = std::sin(theta);
    const double px = double(position.X) / 1000.0, py = double(position.Y) / 1000.0;
    return {c, -s, px - centre.x * c + centre.y * s, s, c, py - centre.x * s - centre.y * c, 0, 0, 1};
}

std::optional<Point64> chooseCandidate(const std::vector<Point64>& candidates,
                                       const std::function<CandidateClass(const Point64&)>& judgeOne,
                                       bool allowHoles)
{
    // A stable sort keeps the list order among equal places, as a scan that lets only strictly
    // better candidates replace the best would.
    // Placements hand over their candidates sorted already: those are judged in the list order.
    const bool sorted = std::is_sorted(candidates.begin(), candidates.end(), lower);
    std::vector<std::size_t> byPlace;
    if (!sorted) {
        byPlace.resize(candidates.size());
        std::iota(byPlace.begin(), byPlace.end(), std::size_t(0));
        std::stable_sort(byPlace.begin(), byPlace.end(),
                         [&](std::size_t a, std::size_t b) { return below(candidates[a], candidates[b]); });
    }
    std::optional<Point64> normal;
    for (std::size_t n = 0; n < candidates.size(); ++n) {
        const std::size_t k = sorted ? n : byPlace[n];
        const CandidateClass v = judgeOne(candidates[k]);
        if (v == CandidateClass::InHole)
            return candidates[k];
        if (v == CandidateClass::Normal && !normal) {
            normal = candidates[k];
            if (!allowHoles)
                break;
        }
    }
    return normal;
}

Path64 placePath(const Path64& path, std::int32_t rotation, std::int32_t rotations, std::int64_t x,
                 std::int64_t y)
{
    Path64 out = turnPath(path, rotation, rotations);
    for (Point64& p : out) {
        p.X += x;
        p.Y += y;
    }
    return out;
}

Paths64 translatePaths(const Paths64& paths, const Point64& by)
{
    Paths64 out = paths;
    for (Path64& path : out)
        for (Point64& p : path) {
            p.X += by.X;
            p.Y += by.Y;
        }
    return out;
}

void edgeIntersections(const Path64& p, const Path64& q, std::vector<Point64>& out)
{
    // Edges whose boxes share no point cannot cross; most pairs of two polygons are such.
    const Box qBox = boxOf(q);
    const auto edgeBox = [](const Point64& a, const Point64& b) {
        Box e;
        e.add(a);
        e.add(b);
        return e;
    };
    // Only edges within the boxes' overlap can cross: of two fit polygons that meet, most edges
    // of each lie away from the other. Kept per thread: a placement asks for crossings of
    // thousands of pairs.
    Box overlap = boxOf(p);
    overlap = {std::max(overlap.x0, qBox.x0), std::max(overlap.y0, qBox.y0), std::min(overlap.x1, qBox.x1),
               std::min(overlap.y1, qBox.y1)};
    if (overlap.x0 > overlap.x1 || overlap.y0 > overlap.y1)
        return;
    thread_local std::vector<Box> qEdges;
    thread_local std::vector<std::uint32_t> qNear;
    qEdges.clear();
    qNear.clear();
    for (std::size_t k = 0; k < q.size(); ++k) {
        const Box e = edgeBox(q[k], q[(k + 1) % q.size()]);
        if (e.meets(overlap)) {
            qEdges.push_back(e);
            qNear.push_back(std::uint32_t(k));
        }
    }
    for (std::size_t i = 0; i < p.size(); ++i) {
        const Point64& a = p[i];
        const Point64& b = p[(i + 1) % p.size()];
        const Box pEdge = edgeBox(a, b);
        if (!pEdge.meets(overlap))
            continue;
        const double rx = double(b.X - a.X), ry = double(b.Y - a.Y);
        for (std::size_t n = 0; n < qNear.size(); ++n) {
            if (!pEdge.meets(qEdges[n]))
                continue;
            const std::size_t k = qNear[n];
            const Point64& c = q[k];
            const Point64& d = q[(k + 1) % q.size()];
            const double sx = double(d.X - c.X), sy = double(d.Y - c.Y);
            const double den = rx * sy - ry * sx;
            if (std::fabs(den) < 1e-10)
                continue;
            // A level edge and an upright one whose boxes meet cross where their lines do, at
            // whole units: as the rounding below would give, without it.
            if (rx == 0 && sy == 0) {
                out.push_back({a.X, c.Y, 0});
                continue;
            }
            if (ry == 0 && sx == 0) {
                out.push_back({c.X, a.Y, 0});
                continue;
            }
            const double cx = double(c.X - a.X), cy = double(c.Y - a.Y);
            const double t = (cx * sy - cy * sx) / den;
            const double u = (cx * ry - cy * rx) / den;
            if (t >= 0 && t <= 1 && u >= 0 && u <= 1)
                out.push_back({roundAway(double(a.X) + t * rx), roundAway(double(a.Y) + t * ry), 0});
        }
    }
}

void boxCrossings(const PathBox& p, const PathBox& q, std::vector<Point64>& out)
{
    const auto upright = [&out](const PathBox& u, const PathBox& l) {
        for (const std::int64_t x : {u.x0, u.x1})
            if (x >= l.x0 && x <= l.x1)
                for (const std::int64_t y : {l.y0, l.y1})
                    if (y >= u.y0 && y <= u.y1)
                        out.push_back({x, y, 0});
    };
    upright(p, q);
    upright(q, p);
}

void edgeQuarterPoints(const Path64& path, std::vector<Point64>& out)
{
    for (std::size_t i = 0; i < path.size(); ++i) {
        const Point64& a = path[i];
        const Point64& b = path[(i + 1) % path.size()];
        for (const double t : {0.25, 0.5, 0.75})
            out.push_back({roundAway(double(a.X) + double(b.X - a.X) * t),
                           roundAway(double(a.Y) + double(b.Y - a.Y) * t), 0});
    }
}

namespace {

// One candidate placed part after part. It holds what the placement has built so far (the placed
// parts, their index by height, the lowest free place of each shape and turn, the box and the
// area for the score) and, while a part is placed, that part's fit polygons and candidates.
class PartPlacer
{
public:
    PartPlacer(const std::vector<std::int32_t>& rotations, const std::vector<Path64>& partPaths,
               const std::vector<std::vector<Path64>>& holePaths, NfpCache& cache, std::int32_t rotationCount,
               bool edgeCandidates, bool allowHoles, const PlacementWatch& watch)
        : m_rotations(rotations), m_partPaths(partPaths), m_holePaths(holePaths), m_cache(cache),
          m_rotationCount(rotationCount), m_edgeCandidates(edgeCandidates), m_allowHoles(allowHoles),
          m_watch(watch), m_stats(watch.stats)
    {
        m_solution.placements.assign(partPaths.size(), {});
    }

    PlacementSolution run(const std::vector<std::int32_t>& order)
    {
        for (const std::int32_t part : order) {
            if (cancelled()) {
                m_solution.stopped = true;
                break;
            }
            if (m_watch.expired && m_watch.expired()) {
                m_solution.timeUp = true;
                break;
            }
            if (place(part) == Outcome::Stopped) {
                m_solution.stopped = true;
                break;
            }
        }
        score();
        m_now = Current{};
        NfpCache::releaseOverflow();
        return std::move(m_solution);
    }

private:
    enum class Outcome
    {
        Placed,
        Unplaced,
        Stopped
    };

    // The part being placed: its fit polygons against the placed parts looked at, and its
    // candidate positions.
    struct Current
    {
        std::int32_t part = 0, rotation = 0;
        LowestFree* low = nullptr; // this shape and turn's, remembered after the choice
        LowestFree bound;          // the place from which candidates are looked at
        bool guessed = false;      // bound taken from the last part placed, not from this shape's
        bool windowed = false;     // only candidates in the window are looked at
        Box window;
        std::optional<BoxedPaths> ifp;
        Box fits; // around the inner-fit polygon's paths
        // Places in holes of placed parts, by owner (an index into the placed parts).
        std::vector<std::vector<BoxedPaths>> holeFits;
        std::vector<std::uint32_t> holeOwners;
        bool fromLowest = false;
        std::vector<std::uint32_t> active; // the placed parts looked at, in placement order
        std::vector<BoxedPaths> nfps;      // by position in active
        std::vector<std::vector<BoxedPaths>> holes;
        std::vector<Box> whole; // around each no-fit polygon
    };

    bool cancelled() const { return m_watch.stop && m_watch.stop->killed.load(std::memory_order_relaxed); }

    std::int64_t turnKey(std::int32_t part, std::int32_t rotation) const
    {
        return std::int64_t(m_cache.shape(part)) * std::max(1, m_rotationCount) + rotation;
    }

    Outcome place(std::int32_t part)
    {
        m_now = Current{};
        NfpCache::releaseOverflow();
        m_now.part = part;
        m_now.rotation = m_rotations[std::size_t(part)];
        m_now.low = &m_lowest[turnKey(part, m_now.rotation)];
        m_now.bound = *m_now.low;
        m_now.ifp.emplace(m_cache.getIfp(part, m_now.rotation));
        if (m_now.ifp->paths.empty())
            return Outcome::Unplaced;
        gatherHoleFits();
        chooseActive();
        if (!moveFitPolygons())
            return Outcome::Stopped;
        gatherCandidates();
        bool halted = false;
        const std::optional<Point64> chosen = choose(halted);
        if (m_stats)
            m_stats->candidates += std::int64_t(m_candidates.size());
        if (halted || cancelled())
            return Outcome::Stopped;
        if (!chosen && m_now.guessed) {
            // Nothing free in the window: the part looks wider, and at everything before it is
            // given up.
            const Guess before = m_guess;
            m_guess = Guess(int(m_guess) + 1);
            const Outcome again = place(part);
            m_guess = before;
            return again;
        }
        rememberLowest(chosen);
        if (!chosen)
            return Outcome::Unplaced;
        const Path64 placedPath =
            placePath(m_partPaths[std::size_t(part)], m_now.rotation, m_rotationCount, chosen->X, chosen->Y);
        const Box placedBox = boxOf(placedPath);
        const bool placedIsBox = isBoxPath(placedPath, placedBox);
        if (overlapsPlaced(placedPath, placedBox, placedIsBox))
            return Outcome::Unplaced;
        accept(*chosen, placedPath, placedBox, placedIsBox);
        return Outcome::Placed;
    }

    // Places in the holes of parts already placed come first, whatever their height: with any of
    // them about, every placed part is looked at and nothing is ruled out.
    void gatherHoleFits()
    {
        if (!m_allowHoles)
            return;
        for (const std::uint32_t j : m_withHoles) {
            const Placed& p = m_placed[j];
            std::vector<BoxedPaths> list;
            for (std::int32_t h = 0; h < m_cache.holeCount(p.part); ++h) {
                const Paths64& hole = m_cache.getHoleIfp(p.part, p.rotation, h, m_now.part, m_now.rotation);
                if (!hole.empty())
                    list.emplace_back(translatePaths(hole, p.position));
            }
            if (!list.empty()) {
                m_now.holeFits.push_back(std::move(list));
                m_now.holeOwners.push_back(j);
            }
        }
    }

    // A place free now was free when the last part of this shape and turn was placed, so a
    // candidate of that time below its choice was taken already. Only the candidates the parts
    // placed since bring may lie below it: their fit polygons and those meeting them are looked
    // at, and above it those that reach that high.
    void chooseActive()
    {
        LowestFree& low = m_now.bound;
        if (m_watch.bounded && !low.known && m_now.holeFits.empty() && guessFrom())
            m_now.guessed = true;
        m_now.fromLowest = m_watch.bounded && low.known && m_now.holeFits.empty();
        std::vector<std::uint32_t>& active = m_now.active;
        if (!m_now.fromLowest) {
            active.resize(m_placed.size());
            std::iota(active.begin(), active.end(), 0u);
            return;
        }
        const Path64& outline = m_cache.rotatedOutline(m_now.part, m_now.rotation);
        const Box own = outline.empty() ? Box::of({{0, 0, 0}}) : boxOf(outline);
        // A fit polygon spans the placed part's box less this part's box.
        const std::int64_t lowTop = low.at.Y < std::numeric_limits<std::int64_t>::max()
                                        ? low.at.Y + own.y0 - kTopMargin
                                        : std::numeric_limits<std::int64_t>::max();
        if (m_placed.size() - low.placedBefore > kManyPlacedSince) {
            // Many placed since (thousands of shapes and turns take turns): every part as high as
            // the lowest reach of theirs, one query rather than one per part. Those that meet no
            // reach lie below the last choice and bring nothing above it, so the choice is the same.
            std::int64_t from = lowTop;
            for (std::size_t n = low.placedBefore; n < m_placed.size(); ++n)
                from = std::min(from, m_placed[n].box.y0 - (own.y1 - own.y0) - kTopMargin);
            m_byTop.from(from, active);
        } else {
            if (lowTop < std::numeric_limits<std::int64_t>::max())
                m_byTop.from(lowTop, active);
            addReached(own);
        }
        std::sort(active.begin(), active.end());
        active.erase(std::unique(active.begin(), active.end()), active.end());
        if (!m_now.windowed)
            return;
        // Only fit polygons that reach into the window can bring or reject a candidate in it.
        active.erase(std::remove_if(
                         active.begin(), active.end(),
                         [&](std::uint32_t j) { return !reachOf(m_placed[j].box, own).meets(m_now.window); }),
                     active.end());
    }

    // The parts placed since this shape and turn's last choice, and those whose fit polygons can
    // cross theirs.
    void addReached(const Box& own)
    {
        std::vector<std::uint32_t> meeting;
        for (std::size_t n = m_now.bound.placedBefore; n < m_placed.size(); ++n) {
            m_now.active.push_back(std::uint32_t(n));
            const Box reach = reachOf(m_placed[n].box, own);
            m_byTop.from(reach.y0, meeting);
            for (const std::uint32_t j : meeting)
                if (m_placed[j].box.meets(reach))
                    m_now.active.push_back(j);
        }
    }

    // Once hundreds of parts are down, a shape and turn not placed yet looks for its place near
    // the last part placed, as later parts of a shape look from where its last one went:
    // bottom-left filling leaves little free below the row it is filling, and looking at every
    // placed part for each new shape made thousands of shapes cost the square of their number.
    // First in a window a few of its sizes about that place, then from its own height below it
    // up; only when nothing is free there either is every placed part looked at.
    bool guessFrom()
    {
        if (m_guess == Guess::Nowhere || m_placed.size() < kGuessFrom)
            return false;
        const Path64& outline = m_cache.rotatedOutline(m_now.part, m_now.rotation);
        const Box own = outline.empty() ? Box::of({{0, 0, 0}}) : boxOf(outline);
        const std::int64_t w = own.x1 - own.x0, h = own.y1 - own.y0;
        m_now.bound.known = true;
        m_now.bound.at = {std::numeric_limits<std::int64_t>::min(), m_last.Y - h, 0};
        m_now.bound.placedBefore = m_placed.size();
        m_now.windowed = m_guess == Guess::Window;
        m_now.window = {m_last.X - 4 * w, m_last.Y - h, m_last.X + 4 * w, m_last.Y + 2 * h};
        return true;
    }

    // The no-fit polygon of every placed part looked at, moved to where it lies, and the places
    // in its holes. False when stopped on the way.
    bool moveFitPolygons()
    {
        const std::vector<std::uint32_t>& active = m_now.active;
        m_now.holes.resize(active.size());
        m_now.nfps.reserve(active.size());
        // Placed parts drawn alike and turned alike share one fit polygon: asked of the cache
        // once, not under its lock for every copy.
        std::unordered_map<std::int64_t, const FitPolygon*> fitOf;
        for (std::size_t k = 0, h = 0; k < active.size() && !cancelled(); ++k) {
            const Placed& p = m_placed[active[k]];
            const FitPolygon*& nfp = fitOf[turnKey(p.part, p.rotation)];
            if (!nfp)
                nfp = &m_cache.getNfp(p.part, p.rotation, m_now.part, m_now.rotation);
            m_now.nfps.emplace_back(*nfp, p.position);
            if (h < m_now.holeOwners.size() && m_now.holeOwners[h] == active[k])
                m_now.holes[k] = std::move(m_now.holeFits[h++]);
        }
        return m_now.nfps.size() == active.size();
    }

    // Candidates only the parts placed since bring, kept below the last choice too.
    bool isNew(std::size_t k) const
    {
        return m_now.fromLowest && m_now.active[k] >= m_now.bound.placedBefore;
    }

    // A box whose every point lies below the last choice brings only candidates dropped below,
    // unless new.
    bool allBelow(const Box& b) const
    {
        const Point64& at = m_now.bound.at;
        return m_now.fromLowest && (b.y1 < at.Y || (b.y1 == at.Y && b.x1 < at.X));
    }

    std::vector<Point64>& sink(bool brought) { return brought ? m_fresh : m_candidates; }

    // Every vertex and crossing of the fit polygons (and, when asked, their edges' quarter
    // points) that may be the part's place, lowest first, each place once.
    void gatherCandidates()
    {
        // Kept per thread and only cleared: a run places thousands of parts, each gathering
        // thousands of candidates. A thread keeps no more than a few megabytes between placements.
        constexpr std::size_t kKept = std::size_t(1) << 18;
        for (std::vector<Point64>* list : {&m_candidates, &m_fresh}) {
            if (list->capacity() > kKept)
                *list = {};
            list->clear();
        }
        const BoxedPaths& ifp = *m_now.ifp;
        const std::vector<BoxedPaths>& nfps = m_now.nfps;
        for (const Path64& path : ifp.paths)
            m_candidates.insert(m_candidates.end(), path.begin(), path.end());
        for (std::size_t k = 0; k < nfps.size(); ++k)
            for (const Path64& path : nfps[k].paths)
                sink(isNew(k)).insert(sink(isNew(k)).end(), path.begin(), path.end());
        // Paths whose boxes are apart have no crossings: skipping them keeps the list as it was.
        for (std::size_t k = 0; k < nfps.size(); ++k) {
            const BoxedPaths& n = nfps[k];
            for (std::size_t a = 0; a < n.paths.size(); ++a)
                for (std::size_t i = 0; i < ifp.paths.size(); ++i)
                    if (n.boxes[a].meets(ifp.boxes[i]))
                        crossings(ifp, i, n, a, sink(isNew(k)));
        }
        gatherPairCrossings();
        // The inner-fit polygon rejects first whatever lies outside its boxes: such points are
        // not gathered, or dropped before the sort.
        for (const Box& b : ifp.boxes) {
            m_now.fits.add({b.x0, b.y0, 0});
            m_now.fits.add({b.x1, b.y1, 0});
        }
        if (m_edgeCandidates) {
            for (const Path64& path : ifp.paths)
                edgeQuarterPoints(path, m_candidates);
            for (std::size_t k = 0; k < nfps.size(); ++k)
                for (std::size_t a = 0; a < nfps[k].paths.size(); ++a)
                    if ((isNew(k) || !allBelow(nfps[k].boxes[a])) && nfps[k].boxes[a].meets(m_now.fits))
                        edgeQuarterPoints(nfps[k].paths[a], sink(isNew(k)));
        }
        if (m_allowHoles)
            for (const auto& list : m_now.holes)
                for (const BoxedPaths& h : list)
                    for (const Path64& path : h.paths)
                        m_candidates.insert(m_candidates.end(), path.begin(), path.end());
        if (m_now.fromLowest)
            m_candidates.erase(
                std::remove_if(m_candidates.begin(), m_candidates.end(),
                               [at = m_now.bound.at](const Point64& c) { return below(c, at); }),
                m_candidates.end());
        m_candidates.insert(m_candidates.end(), m_fresh.begin(), m_fresh.end());
        if (m_now.windowed)
            m_candidates.erase(std::remove_if(m_candidates.begin(), m_candidates.end(),
                                              [&w = m_now.window](const Point64& c) { return !w.holds(c); }),
                               m_candidates.end());
        m_candidates.erase(std::remove_if(m_candidates.begin(), m_candidates.end(),
                                          [&ifp](const Point64& c) {
                                              return std::none_of(ifp.boxes.begin(), ifp.boxes.end(),
                                                                  [&c](const Box& b) { return b.holds(c); });
                                          }),
                           m_candidates.end());
        // Equal places are one place with one verdict: each is judged once, lowest first.
        std::sort(m_candidates.begin(), m_candidates.end(), lower);
        m_candidates.erase(
            std::unique(m_candidates.begin(), m_candidates.end(),
                        [](const Point64& p, const Point64& q) { return p.X == q.X && p.Y == q.Y; }),
            m_candidates.end());
    }

    // Crossings of pairs of no-fit polygons, in a sweep along x over their boxes so that the many
    // pairs far apart cost nothing. The order of the crossings does not matter: equal places are
    // the same point.
    void gatherPairCrossings()
    {
        const std::vector<BoxedPaths>& nfps = m_now.nfps;
        std::vector<Box>& whole = m_now.whole;
        whole.assign(nfps.size(), Box{});
        std::vector<std::size_t> byLeft(nfps.size());
        for (std::size_t j = 0; j < nfps.size(); ++j) {
            for (const Box& b : nfps[j].boxes) {
                whole[j].add({b.x0, b.y0, 0});
                whole[j].add({b.x1, b.y1, 0});
            }
            byLeft[j] = j;
        }
        std::sort(byLeft.begin(), byLeft.end(),
                  [&](std::size_t a, std::size_t b) { return whole[a].x0 < whole[b].x0; });
        for (std::size_t i = 0; i < byLeft.size() && !cancelled(); ++i) {
            const std::size_t left = byLeft[i];
            for (std::size_t k = i + 1; k < byLeft.size() && whole[byLeft[k]].x0 <= whole[left].x1; ++k) {
                if (!whole[left].meets(whole[byLeft[k]]))
                    continue;
                // The earlier placed first, as the crossing's rounding follows the first path.
                const std::size_t j1 = std::min(left, byLeft[k]), j2 = std::max(left, byLeft[k]);
                const bool brought = isNew(j1) || isNew(j2);
                if (!brought &&
                    allBelow({std::max(whole[j1].x0, whole[j2].x0), std::max(whole[j1].y0, whole[j2].y0),
                              std::min(whole[j1].x1, whole[j2].x1), std::min(whole[j1].y1, whole[j2].y1)}))
                    continue;
                for (std::size_t a = 0; a < nfps[j1].paths.size(); ++a)
                    for (std::size_t b = 0; b < nfps[j2].paths.size(); ++b)
                        if (nfps[j1].boxes[a].meets(nfps[j2].boxes[b]))
                            crossings(nfps[j1], a, nfps[j2], b, sink(brought));
            }
        }
    }

    // The lowest free candidate, in a hole first. halted: stopped on the way.
    std::optional<Point64> choose(bool& halted)
    {
        // Once the lowest normal place is known only a place in a hole can still win, and a
        // candidate outside every hole polygon's box cannot be one.
        std::vector<Box> holeBoxes;
        for (const auto& list : m_now.holes)
            for (const BoxedPaths& h : list)
                holeBoxes.insert(holeBoxes.end(), h.boxes.begin(), h.boxes.end());
        const auto mayBeInHole = [&holeBoxes](const Point64& c) {
            return std::any_of(holeBoxes.begin(), holeBoxes.end(), [&c](const Box& b) { return b.holds(c); });
        };
        const NfpGrid grid(m_now.whole);
        std::size_t judged = 0, hint = 0;
        bool normalSeen = false;
        return chooseCandidate(
            m_candidates,
            [&](const Point64& c) {
                if (m_stats)
                    ++m_stats->judged;
                if (halted || (++judged % 1024 == 0 && cancelled())) {
                    halted = true;
                    return Verdict::Rejected;
                }
                if (normalSeen && !mayBeInHole(c))
                    return Verdict::Rejected;
                const Verdict v = judge(c, *m_now.ifp, m_now.nfps, m_now.holes, m_allowHoles, grid, hint);
                normalSeen = normalSeen || v == Verdict::Normal;
                return v;
            },
            m_allowHoles && !holeBoxes.empty());
    }

    void rememberLowest(const std::optional<Point64>& chosen)
    {
        if (!m_now.holeFits.empty())
            return;
        // Without holes to prefer, the choice is the lowest candidate judged free.
        LowestFree& low = *m_now.low;
        low.known = true;
        low.at = chosen ? *chosen
                        : Point64{std::numeric_limits<std::int64_t>::max(),
                                  std::numeric_limits<std::int64_t>::max(), 0};
        low.placedBefore = m_placed.size();
    }

    // Whether the part at its chosen place shares more than a square unit with a placed part
    // (less the holes of that part).
    bool overlapsPlaced(const Path64& placedPath, const Box& placedBox, bool placedIsBox) const
    {
        std::vector<std::uint32_t> near;
        m_byTop.from(placedBox.y0, near);
        for (const std::uint32_t j : near) {
            const Placed& p = m_placed[j];
            // Apart boxes share no area; the check below only counts shared area.
            if (!placedBox.meets(p.box))
                continue;
            const bool hasHoles = m_allowHoles && std::size_t(p.part) < m_holePaths.size() &&
                                  !m_holePaths[std::size_t(p.part)].empty();
            if (placedIsBox && p.isBox && !hasHoles) {
                // Two boxes share the area of their overlap.
                const double w = double(std::min(placedBox.x1, p.box.x1) - std::max(placedBox.x0, p.box.x0));
                const double h = double(std::min(placedBox.y1, p.box.y1) - std::max(placedBox.y0, p.box.y0));
                if (w * h > 1.0)
                    return true;
                continue;
            }
            const Paths64 outline{placePath(m_partPaths[std::size_t(p.part)], p.rotation, m_rotationCount,
                                            p.position.X, p.position.Y)};
            Paths64 shared = intersection(Paths64{placedPath}, outline);
            // What the outline does not share, its holes cannot give back; only holes that reach
            // the new part's box can take any of the shared area away.
            if (!(areaOf(shared) > 1.0))
                continue;
            Paths64 cut;
            if (m_allowHoles && std::size_t(p.part) < m_holePaths.size())
                for (const Path64& hole : m_holePaths[std::size_t(p.part)]) {
                    Path64 moved = placePath(hole, p.rotation, m_rotationCount, p.position.X, p.position.Y);
                    if (!moved.empty() && boxOf(moved).meets(placedBox))
                        cut.push_back(std::move(moved));
                }
            if (!cut.empty())
                shared = difference(shared, cut);
            if (areaOf(shared) > 1.0)
                return true;
        }
        return false;
    }

    void accept(const Point64& position, const Path64& placedPath, const Box& placedBox, bool placedIsBox)
    {
        m_last = position;
        m_solution.placements[std::size_t(m_now.part)] = {true, position};
        m_byTop.add(placedBox.y1, std::uint32_t(m_placed.size()));
        if (m_allowHoles && m_cache.holeCount(m_now.part) > 0)
            m_withHoles.push_back(std::uint32_t(m_placed.size()));
        m_placed.push_back({m_now.part, m_now.rotation, position, placedBox, placedIsBox});
        ++m_solution.placedCount;
        for (const Point64& p : placedPath)
            m_box.add(p);
        m_areaSum += std::fabs(signedArea(placedPath));
    }

    void score()
    {
        if (m_solution.placedCount == 0)
            return;
        const double boxArea = (double(m_box.x1) - double(m_box.x0)) * (double(m_box.y1) - double(m_box.y0));
        m_solution.fitness =
            m_solution.placedCount * 1000.0 + (boxArea > 0 ? m_areaSum / boxArea * 500.0 : 0.0);
    }

    const std::vector<std::int32_t>& m_rotations;
    const std::vector<Path64>& m_partPaths;
    const std::vector<std::vector<Path64>>& m_holePaths;
    NfpCache& m_cache;
    const std::int32_t m_rotationCount;
    const bool m_edgeCandidates, m_allowHoles;
    const PlacementWatch& m_watch;
    PlacementStats* const m_stats;

    // The placement so far.
    PlacementSolution m_solution;
    std::vector<Placed> m_placed;
    PlacedByTop m_byTop;
    std::vector<std::uint32_t> m_withHoles; // placed parts that have holes
    std::unordered_map<std::int64_t, LowestFree> m_lowest;
    Box m_box;
    double m_areaSum = 0.0;

    Current m_now;
    Point64 m_last; // where the last part placed went
    // How far a shape and turn not placed yet looks.
    enum class Guess
    {
        Window,
        Above,
        Nowhere // every placed part
    };
    Guess m_guess = Guess::Window;
    // Kept per thread and only cleared between parts.
    static thread_local std::vector<Point64> m_candidates, m_fresh;
};

thread_local std::vector<Point64> PartPlacer::m_candidates, PartPlacer::m_fresh;

} // namespace

PlacementSolution placeParts(const std::vector<std::int32_t>& order,
                             const std::vector<std::int32_t>& rotations, const std::vector<Path64>& partPaths,
                             const std::vector<std::vector<Path64>>& holePaths, const Path64& /*binPath*/,
                             NfpCache& cache, std::int32_t rotationCount, bool edgeCandidates,
                             bool allowHoles, const PlacementWatch& watch)
{
    return PartPlacer(rotations, partPaths, holePaths, cache, rotationCount, edgeCandidates, allowHoles,
                      watch)
        .run(order);
}

namespace {

double shoelace(const CPolyline2d& polyline)
{
    const auto& pts = polyline.GetPoints();
    if (pts.size() < 3)
        return 0.0;
    double sum = 0.0;
    for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++)
        sum += pts[j].x * pts[i].y - pts[i].x * pts[j].y;
    return std::fabs(sum / 2.0);
}

} // namespace

double netArea(const NestPart& part)
{
    double area = shoelace(part.outline);
    for (const CPolyline2d& hole : part.holes)
        area -= shoelace(hole);
    return area;
}

CPolyline2d transformPolyline(const CPolyline2d& polyline, const std::array<double, 9>& m)
{
    CPolyline2d out;
    for (const Point2d& p : polyline.GetPoints())
        out.AddPoint(Point2d(m[0] * p.x + m[1] * p.y + m[2], m[3] * p.x + m[4] * p.y + m[5]));
    return out;
}

std::pair<std::int32_t, float> utilization(const std::vector<NestPart>& records)
{
    double x0 = std::numeric_limits<double>::max(), y0 = x0;
    double x1 = std::numeric_limits<double>::lowest(), y1 = x1;
    double sum = 0.0;
    std::int32_t count = 0;
    for (const NestPart& r : records) {
        if (!r.placed)
            continue;
        ++count;
        sum += netArea(r);
        const CPolyline2d mapped = transformPolyline(r.outline, r.transform);
        for (const Point2d& p : mapped.GetPoints()) {
            x0 = std::min(x0, p.x);
            y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x);
            y1 = std::max(y1, p.y);
        }
    }
    const double boxArea = count > 0 ? (x1 - x0) * (y1 - y0) : 0.0;
    return {count, boxArea > 0 && count > 0 ? float(sum / boxArea) : 0.0f};
}

} // namespace micronest
