/*
 * Computes the polygons that tell where a part fits in the bin, beside another part or in a hole,
 * and shares them between threads. init draws each outline at every turn, gives parts drawn alike
 * one shape number and cuts the shapes into convex pieces. The getters build keys from shape
 * numbers and turns and go through lookup, which returns a stored polygon or computes it while
 * other threads wanting that key wait. computeNfp and computeHoleIfp may call lookup again for a
 * simpler key and turn its result. init has to finish before the getters are used.
 */
#include "nesting/NfpCache.h"

#include "nesting/FitPolygons.h"

#include "base/threads/progress.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <optional>
#include <type_traits>
#include <unordered_map>

namespace micronest {

namespace {

const Paths64 kEmpty;
const FitPolygon kEmptyFit;

// The fit polygons computed on this thread beyond the cache's limit, kept until it releases them.
std::deque<FitPolygon>& overflow()
{
    // A deque, because adding at its end leaves references to earlier elements valid; callers hold
    // such references.
    thread_local std::deque<FitPolygon> kept;
    return kept;
}

// The points must match in order too. The same outline started at another corner counts as
// different, which costs a second computation but gives no wrong polygon.
bool samePath(const Path64& p, const Path64& q)
{
    return p.size() == q.size() &&
           std::equal(p.begin(), p.end(), q.begin(),
                      [](const Point64& u, const Point64& v) { return u.X == v.X && u.Y == v.Y; });
}

// Holes are read up to holeCounts, which is 0 for a part without an entry in holes, so that list
// may be shorter than parts.
bool drawnAlike(const std::vector<Path64>& parts, const std::vector<std::vector<Path64>>& holes,
                const std::vector<std::int32_t>& holeCounts, std::size_t a, std::size_t b)
{
    if (!samePath(parts[a], parts[b]) || holeCounts[a] != holeCounts[b])
        return false;
    for (std::int32_t h = 0; h < holeCounts[a]; ++h)
        if (!samePath(holes[a][std::size_t(h)], holes[b][std::size_t(h)]))
            return false;
    return true;
}

// A pair of turns whose first is past an exact step, as the turns that many steps back and the
// quarter turns that bring their polygon to this pair's.
struct StepBack
{
    std::int32_t placed = 0, part = 0, quarters = 0;
};

// With 8 rotations and a step of 2, placed turn 5 and part turn 1 go back 2 steps: placed 5 % 2 =
// 1, part 1 - 4 = -3, brought to 5 by the double remainder, and 2 quarters. The placed turn that
// comes out is below the step, so stepping back does not repeat.
std::optional<StepBack> stepBack(std::int32_t placedRotation, std::int32_t rotation, std::int32_t rotations)
{
    const std::int32_t step = exactTurnStep(rotations);
    if (step == 0 || placedRotation < step)
        return std::nullopt;
    const std::int32_t steps = placedRotation / step;
    return StepBack{placedRotation % step, ((rotation - steps * step) % rotations + rotations) % rotations,
                    steps * (4 * step / rotations)};
}

// Takes a copy, so the cached polygon it starts from stays as it is.
Paths64 turned(Paths64 paths, std::int32_t quarters)
{
    for (Path64& path : paths)
        turnQuarters(path, quarters);
    return paths;
}

} // namespace

// boxes, locators and isBox run parallel to paths. A short path gets an empty locator rather than
// none, to keep the indices in line.
FitPolygon::FitPolygon(Paths64 p) : paths(std::move(p))
{
    boxes.reserve(paths.size());
    locators.reserve(paths.size());
    for (const Path64& path : paths) {
        boxes.push_back(PathBox::of(path));
        if (path.size() > kLocatedFrom)
            locators.emplace_back(std::in_place, path);
        else
            locators.emplace_back();
        isBox.push_back(isBoxPath(path, boxes.back()));
    }
}

// The mutex and the condition variable cannot be moved, so they sit behind pointers to let the
// cache itself be moved. A cache that was moved from has no lock and must not be used.
NfpCache::NfpCache()
    : m_lock(std::make_unique<std::mutex>()), m_ready(std::make_unique<std::condition_variable>())
{}

NfpCache::NfpCache(const Path64& bin, const std::vector<Path64>& parts,
                   const std::vector<std::vector<Path64>>& holes, std::int32_t rotations, bool allowHoles,
                   const std::shared_ptr<vx::progress>& progress)
    : NfpCache()
{
    init(bin, parts, holes, rotations, allowHoles);
    if (progress)
        progress->MarkComplete();
}

NfpCache::NfpCache(NfpCache&&) noexcept = default;
NfpCache& NfpCache::operator=(NfpCache&&) noexcept = default;
NfpCache::~NfpCache() = default;

// Must not run beside a lookup: the maps are cleared without the lock, and references into them
// end here.
void NfpCache::init(const Path64& bin, const std::vector<Path64>& parts,
                    const std::vector<std::vector<Path64>>& holes, std::int32_t rotations, bool allowHoles)
{
    m_bin = bin;
    // At least 1, as stepBack takes remainders by it.
    m_rotations = std::max(1, rotations);
    m_allowHoles = allowHoles;
    m_holeCounts.assign(parts.size(), 0);
    for (std::size_t i = 0; i < parts.size() && i < holes.size(); ++i)
        m_holeCounts[i] = std::int32_t(holes[i].size());
    m_rotatedOutlines.assign(parts.size(), {});
    for (std::size_t i = 0; i < parts.size(); ++i) {
        m_rotatedOutlines[i].push_back(parts[i]);
        // Each turn is drawn from the original outline, not from the turn before, so rounding does
        // not add up.
        for (std::int32_t r = 1; r < m_rotations; ++r)
            m_rotatedOutlines[i].push_back(turnPath(parts[i], r, m_rotations));
    }
    m_rotatedHoles.assign(parts.size(), {});
    if (allowHoles)
        for (std::size_t i = 0; i < parts.size(); ++i) {
            m_rotatedHoles[i].assign(std::size_t(m_rotations), {});
            for (std::int32_t h = 0; h < m_holeCounts[i]; ++h) {
                const Path64& hole = holes[i][std::size_t(h)];
                m_rotatedHoles[i][0].push_back(hole);
                for (std::int32_t r = 1; r < m_rotations; ++r)
                    m_rotatedHoles[i][std::size_t(r)].push_back(turnPath(hole, r, m_rotations));
            }
        }
    // A part's shape is the first part drawn like it: if 0 and 2 are alike and 1 differs, the
    // shapes are 0, 1, 0. The hash merely narrows the candidates; drawnAlike decides, so colliding
    // hashes do no harm.
    m_shape.assign(parts.size(), 0);
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> byPrint;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::uint64_t print = 1469598103934665603ull ^ parts[i].size();
        for (const Point64& p : parts[i])
            print = (print ^ std::uint64_t(p.X) ^ (std::uint64_t(p.Y) << 21)) * 1099511628211ull;
        std::vector<std::size_t>& alike = byPrint[print];
        m_shape[i] = std::int32_t(i);
        for (const std::size_t k : alike)
            if (drawnAlike(parts, holes, m_holeCounts, i, k)) {
                m_shape[i] = std::int32_t(k);
                break;
            }
        if (m_shape[i] == std::int32_t(i))
            alike.push_back(i);
    }
    // Cut once per outline: a turn keeps the indices of the corners, so each turn only draws the
    // pieces again from its own points.
    m_pieces.assign(parts.size(), {});
    m_reflectedPieces.assign(parts.size(), {});
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (m_shape[i] != std::int32_t(i))
            continue;
        // Without a cut both piece lists stay empty, and computeNfp works from the whole outlines
        // instead.
        const ConvexCut cut = convexCut(parts[i]);
        if (cut.empty())
            continue;
        for (std::int32_t r = 0; r < m_rotations; ++r) {
            m_pieces[i].push_back(convexPieces(m_rotatedOutlines[i][std::size_t(r)], cut, false));
            m_reflectedPieces[i].push_back(convexPieces(m_rotatedOutlines[i][std::size_t(r)], cut, true));
        }
    }
    m_ifp.clear();
    m_nfp.clear();
    m_holeIfp.clear();
    // Takes the lock itself, so it has to come before the guard below; a std::mutex must not be
    // locked twice by one thread.
    resetUsage();
    std::lock_guard<std::mutex> guard(*m_lock);
    m_lookups = 0;
    m_computed = 0;
}

// The lock is held to search and to store but not to compute, so different keys are computed side
// by side and compute may call lookup itself. It must not come back to its own key, or the thread
// would wait for itself. Nested calls pass asked as false, which keeps their keys out of the usage
// figures.
template <std::size_t N, class Value, class Compute>
const Value& NfpCache::lookup(KeyMap<N, Value>& cache, KeySet<N>& used, KeySet<N>& pending,
                              const std::array<std::int32_t, N>& key, Compute compute, bool asked)
{
    std::unique_lock<std::mutex> guard(*m_lock);
    if (asked)
        used.insert(key);
    ++m_lookups;
    // A wake-up may concern another key, so both sets are checked again. If the key is neither
    // stored nor pending, because its computation threw or went to the overflow, this thread
    // computes it.
    for (;;) {
        const auto found = cache.find(key);
        if (found != cache.end())
            return found->second;
        if (pending.count(key) == 0)
            break;
        m_ready->wait(guard);
    }
    pending.insert(key);
    guard.unlock();
    Value made;
    try {
        made = Value(compute());
    } catch (...) {
        // Without this the key would stay pending and its waiters would sleep for good; now one of
        // them tries again.
        guard.lock();
        pending.erase(key);
        m_ready->notify_all();
        throw;
    }
    guard.lock();
    ++m_computed;
    pending.erase(key);
    if constexpr (std::is_same_v<Value, FitPolygon>) {
        // A full map stores no more fit polygons. This one stays on the thread that made it, valid
        // until releaseOverflow, and other threads compute their own.
        if (cache.size() >= m_storedLimit) {
            m_ready->notify_all();
            guard.unlock();
            std::deque<FitPolygon>& kept = overflow();
            kept.push_back(std::move(made));
            return kept.back();
        }
    }
    // The reference is used after the lock is gone, so the map must keep its elements in place
    // while others are added.
    const Value& stored = cache.emplace(key, std::move(made)).first->second;
    m_ready->notify_all();
    return stored;
}

// Clears the calling thread's list, whichever cache filled it; references the thread got from it
// end here.
void NfpCache::releaseOverflow()
{
    overflow().clear();
}

const Paths64& NfpCache::getIfp(std::int32_t part, std::int32_t rotation)
{
    return lookup(m_ifp, m_ifpUsed, m_ifpPending, {shape(part), rotation},
                  [&] { return innerFitPolygon(m_bin, rotatedOutline(part, rotation)); });
}

const FitPolygon& NfpCache::getNfp(std::int32_t placed, std::int32_t placedRotation, std::int32_t part,
                                   std::int32_t rotation)
{
    // Compares part numbers, not shapes: two copies drawn alike still need a polygon between them.
    if (placed == part)
        return kEmptyFit;
    return lookup(m_nfp, m_nfpUsed, m_nfpPending, {shape(placed), placedRotation, shape(part), rotation},
                  [&] { return computeNfp(placed, placedRotation, part, rotation); });
}

Paths64 NfpCache::computeNfp(std::int32_t placed, std::int32_t placedRotation, std::int32_t part,
                             std::int32_t rotation)
{
    // Turned together by an exact step, two parts' polygon turns with them: a placed turn past
    // the step is the polygon of the turns one step back, turned.
    if (const auto back = stepBack(placedRotation, rotation, m_rotations)) {
        const FitPolygon& base = lookup(
            m_nfp, m_nfpUsed, m_nfpPending, {shape(placed), back->placed, shape(part), back->part},
            [&] { return computeNfp(placed, back->placed, part, back->part); }, false);
        return turned(base.paths, back->quarters);
    }
    // A (+) -B is the reflection through the origin of B (+) -A: of the two, the one whose
    // placed shape comes first is computed.
    if (shape(placed) > shape(part)) {
        // Equal shapes do not come here. The swapped key may step back once more, but its first
        // shape is then the smaller one, so the chain ends.
        const FitPolygon& other = lookup(
            m_nfp, m_nfpUsed, m_nfpPending, {shape(part), rotation, shape(placed), placedRotation},
            [&] { return computeNfp(part, rotation, placed, placedRotation); }, false);
        // Two quarter turns are the reflection through the origin.
        return turned(other.paths, 2);
    }
    // The emptiness tests come before the indexing, as a shape without a cut has no entry per
    // turn. The sweep along the outlines is tried first, then the sum of the pieces, and the plain
    // outlines serve when pieces are missing.
    const auto& a = m_pieces[std::size_t(shape(placed))];
    const auto& b = m_reflectedPieces[std::size_t(shape(part))];
    if (!a.empty() && !b.empty() && !a[std::size_t(placedRotation)].empty() &&
        !b[std::size_t(rotation)].empty()) {
        Path64 reflected = rotatedOutline(part, rotation);
        for (Point64& p : reflected) {
            p.X = -p.X;
            p.Y = -p.Y;
        }
        Paths64 swept = noFitPolygon(rotatedOutline(placed, placedRotation), a[std::size_t(placedRotation)],
                                     reflected, b[std::size_t(rotation)]);
        if (!swept.empty())
            return swept;
        return noFitPolygon(a[std::size_t(placedRotation)], b[std::size_t(rotation)]);
    }
    return noFitPolygon(rotatedOutline(placed, placedRotation), rotatedOutline(part, rotation));
}

const Paths64& NfpCache::getHoleIfp(std::int32_t placed, std::int32_t placedRotation, std::int32_t hole,
                                    std::int32_t part, std::int32_t rotation)
{
    // Without holes allowed, m_rotatedHoles has no turns to index. The hole number can go with the
    // shape in the key because parts drawn alike have the same holes in the same order.
    if (placed == part || !m_allowHoles)
        return kEmpty;
    return lookup(m_holeIfp, m_holeIfpUsed, m_holeIfpPending,
                  {shape(placed), placedRotation, hole, shape(part), rotation},
                  [&] { return computeHoleIfp(placed, placedRotation, hole, part, rotation); });
}

Paths64 NfpCache::computeHoleIfp(std::int32_t placed, std::int32_t placedRotation, std::int32_t hole,
                                 std::int32_t part, std::int32_t rotation)
{
    // As the no-fit polygons: a hole and a part turned together by an exact step.
    if (const auto back = stepBack(placedRotation, rotation, m_rotations)) {
        const Paths64& base = lookup(
            m_holeIfp, m_holeIfpUsed, m_holeIfpPending,
            {shape(placed), back->placed, hole, shape(part), back->part},
            [&] { return computeHoleIfp(placed, back->placed, hole, part, back->part); }, false);
        return turned(base, back->quarters);
    }
    return innerFitPolygon(
        m_rotatedHoles[std::size_t(placed)][std::size_t(placedRotation)][std::size_t(hole)],
        rotatedOutline(part, rotation));
}

std::int32_t NfpCache::holeCount(std::int32_t part) const
{
    return part >= 0 && std::size_t(part) < m_holeCounts.size() ? m_holeCounts[std::size_t(part)] : 0;
}

void NfpCache::resetUsage()
{
    std::lock_guard<std::mutex> guard(*m_lock);
    m_ifpUsed.clear();
    m_nfpUsed.clear();
    m_holeIfpUsed.clear();
}

std::pair<std::int64_t, std::int64_t> NfpCache::lookupCounts() const
{
    std::lock_guard<std::mutex> guard(*m_lock);
    return {m_lookups, m_computed};
}

std::pair<std::int32_t, std::int32_t> NfpCache::usage() const
{
    std::lock_guard<std::mutex> guard(*m_lock);
    const auto used = std::int64_t(m_ifpUsed.size() + m_nfpUsed.size() + m_holeIfpUsed.size());
    // Over the shapes, as the keys are: a shape pairs with every other one, and with itself
    // when two parts are drawn alike.
    std::vector<std::int64_t> copies(m_shape.size(), 0);
    // Counted under the shape number, so a part that is not the first of its shape leaves a 0 at
    // its own place.
    for (const std::int32_t s : m_shape)
        ++copies[std::size_t(s)];
    std::int64_t shapes = 0, repeated = 0;
    for (const std::int64_t c : copies) {
        shapes += c > 0 ? 1 : 0;
        repeated += c > 1 ? 1 : 0;
    }
    const std::int64_t r = m_rotations;
    // With shapes 0, 1, 0 and 4 rotations there are 2 shapes, 1 of them repeated: 2 * 4 bin keys
    // and 16 * (2 * 1 + 1) pair keys, 56 in all. One hole in shape 0 adds 16 * 1 * 2 = 32.
    std::int64_t possible = shapes * r + r * r * (shapes * (shapes - 1) + repeated);
    if (m_allowHoles)
        for (std::size_t s = 0; s < copies.size(); ++s)
            if (copies[s] > 0)
                possible += r * r * m_holeCounts[s] * (shapes - 1 + (copies[s] > 1 ? 1 : 0));
    // The sums are kept in 64 bits and cut to the 32-bit maximum instead of wrapping.
    const auto clamp = [](std::int64_t v) {
        return std::int32_t(std::min<std::int64_t>(v, std::numeric_limits<std::int32_t>::max()));
    };
    return {clamp(used), clamp(possible)};
}

} // namespace micronest
