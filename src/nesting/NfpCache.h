#pragma once
// The fit polygons of one nesting run, made when a placement first asks for them and shared by
// every evaluation thread. Values are returned by reference: entries are never removed or moved
// while the cache lives (node-based maps), and the lock is never held while computing. Each key is
// computed once: a thread that asks for a key another is computing waits for that result.

#include "nesting/Clipper2Adapter.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vx {
class progress;
}

namespace micronest {

// Hashes a key of small integers (FNV-1a over the values).
struct KeyHash
{
    template <std::size_t N> std::size_t operator()(const std::array<std::int32_t, N>& key) const
    {
        std::uint64_t h = 1469598103934665603ull;
        for (const std::int32_t v : key) {
            h ^= std::uint64_t(std::uint32_t(v));
            h *= 1099511628211ull;
        }
        return std::size_t(h ^ (h >> 29));
    }
};
// A no-fit polygon with what locating candidates against it needs, made once with it: each
// path's box and its edges filed by height (a letter's polygon has hundreds of edges, and a
// placement locates thousands of candidates against it).
struct FitPolygon
{
    Paths64 paths;
    std::vector<PathBox> boxes;
    // Only for paths of more than kLocatedFrom points: a few edges are scanned faster than filed,
    // and thousands of small polygons cost their index's memory and the time to free it.
    std::vector<std::optional<vx::clip::PathLocator>> locators;
    static constexpr std::size_t kLocatedFrom = 32;
    std::vector<bool> isBox; // per path: it is its box, located by its coordinates

    FitPolygon() = default;
    explicit FitPolygon(Paths64 p);
};

// Hash tables, not trees: a run with hundreds of parts asks for millions of keys. Their nodes
// never move, so a reference to a value stays valid while others are inserted.
template <std::size_t N, class Value = Paths64>
using KeyMap = std::unordered_map<std::array<std::int32_t, N>, Value, KeyHash>;
template <std::size_t N> using KeySet = std::unordered_set<std::array<std::int32_t, N>, KeyHash>;

class NfpCache
{
public:
    NfpCache();
    NfpCache(const Path64& bin, const std::vector<Path64>& parts,
             const std::vector<std::vector<Path64>>& holes, std::int32_t rotations, bool allowHoles,
             const std::shared_ptr<vx::progress>& progress);
    NfpCache(NfpCache&&) noexcept;
    NfpCache& operator=(NfpCache&&) noexcept;
    ~NfpCache();

    void init(const Path64& bin, const std::vector<Path64>& parts,
              const std::vector<std::vector<Path64>>& holes, std::int32_t rotations, bool allowHoles);

    const Paths64& getIfp(std::int32_t part, std::int32_t rotation);
    const FitPolygon& getNfp(std::int32_t placed, std::int32_t placedRotation, std::int32_t part,
                             std::int32_t rotation);
    const Paths64& getHoleIfp(std::int32_t placed, std::int32_t placedRotation, std::int32_t hole,
                              std::int32_t part, std::int32_t rotation);
    std::int32_t holeCount(std::int32_t part) const;

    // No-fit polygons beyond this many are not kept: each is handed to the thread that asked in
    // a store of its own, valid until that thread's releaseOverflow, and made again when asked
    // again. Random orders of thousands of shapes ask for millions, which took gigabytes and
    // seconds to free.
    void setStoredLimit(std::size_t polygons) { m_storedLimit = polygons; }
    static constexpr std::size_t kStoredLimit = std::size_t(1) << 20;
    // Drops the polygons this thread was handed beyond the limit (of any cache): a placement
    // calls it between parts, when it holds none of them.
    static void releaseOverflow();

    void resetUsage();
    // (keys requested since resetUsage, keys that could be), both over the shapes: parts drawn
    // alike share their keys.
    std::pair<std::int32_t, std::int32_t> usage() const;
    // (lookups, of those the ones that found nothing and computed) since init, for measuring
    // how much the cache saves.
    std::pair<std::int64_t, std::int64_t> lookupCounts() const;

    const Path64& rotatedOutline(std::int32_t part, std::int32_t rotation) const
    {
        return m_rotatedOutlines[std::size_t(part)][std::size_t(rotation)];
    }
    std::int32_t rotations() const { return m_rotations; }
    // The part whose fit polygons this one shares (itself when no earlier part is drawn alike).
    std::int32_t shape(std::int32_t part) const { return m_shape[std::size_t(part)]; }

private:
    // asked: a key a placement asked for, counted in usage; false for the ones the cache asks
    // itself while computing another.
    template <std::size_t N, class Value, class Compute>
    const Value& lookup(KeyMap<N, Value>& cache, KeySet<N>& used, KeySet<N>& pending,
                        const std::array<std::int32_t, N>& key, Compute compute, bool asked = true);
    Paths64 computeNfp(std::int32_t placed, std::int32_t placedRotation, std::int32_t part,
                       std::int32_t rotation);
    Paths64 computeHoleIfp(std::int32_t placed, std::int32_t placedRotation, std::int32_t hole,
                           std::int32_t part, std::int32_t rotation);

    Path64 m_bin;
    std::vector<std::vector<Path64>> m_rotatedOutlines;           // [part][rotation]
    std::vector<std::vector<std::vector<Path64>>> m_rotatedHoles; // [part][rotation][hole]
    std::vector<std::int32_t> m_holeCounts;
    // Per part, the first part of the same outline and holes: parts drawn alike share their fit
    // polygons (a sheet of a hundred equal parts needs one set, not a hundred squared).
    std::vector<std::int32_t> m_shape;
    // Per part drawn first of its kind and turn, the convex pieces of its outline, and of its
    // reflection; empty when the outline could not be cut.
    std::vector<std::vector<std::vector<Path64>>> m_pieces, m_reflectedPieces;
    std::int32_t m_rotations = 1;
    bool m_allowHoles = false;
    KeyMap<2> m_ifp;
    KeyMap<4, FitPolygon> m_nfp;
    KeyMap<5> m_holeIfp;
    KeySet<2> m_ifpUsed;
    KeySet<4> m_nfpUsed;
    KeySet<5> m_holeIfpUsed;
    // Keys some thread is computing: another thread asking for one waits for it rather than
    // computing it again.
    KeySet<2> m_ifpPending;
    KeySet<4> m_nfpPending;
    KeySet<5> m_holeIfpPending;
    std::size_t m_storedLimit = kStoredLimit;
    std::int64_t m_lookups = 0;  // guarded by m_lock
    std::int64_t m_computed = 0; // guarded by m_lock
    std::unique_ptr<std::mutex> m_lock;
    std::unique_ptr<std::condition_variable> m_ready; // an entry was stored or given up
};

} // namespace micronest
