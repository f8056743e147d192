#pragma once
// Orders cuts, each known by an entry and an exit point, so that the travel between them stays
// short: a nearest-neighbour construction, then a genetic search. Link cost from A's exit to B's
// entry is (0.9·dx)² + dy². The genetic search draws the C library's rand() sequence from `seed`
// on a state of its own, so the same cuts always link the same way, on any thread.

#include "geom/Primitives.h"

#include <cstdint>
#include <memory>
#include <vector>

class CPolyline;
class CPolyline2d;

namespace vx {
struct kill_flag_t;
}

namespace cam {

class SimpleLinker
{
public:
    struct Element
    {
        Point2d start;
        Point2d end;
        std::uint64_t index = 0;
        bool reversed = false;

        Point2d Entry() const { return reversed ? end : start; }
        Point2d Exit() const { return reversed ? start : end; }
    };

    // Above this count the nearest-neighbour step builds one tour instead of one per start.
    static constexpr std::size_t kMaxAllStarts = 2000;
    static constexpr int kPopulation = 50;
    static constexpr int kMaxGenerations = 500;

    SimpleLinker() = default;
    explicit SimpleLinker(bool allowReverse) : allowReverse(allowReverse) {}

    void Add(const Point2d& start, const Point2d& end, std::uint64_t index);
    void Add(const Point& start, const Point& end, std::uint64_t index);

    void calculate();

    std::size_t GetCount() const { return elements.size(); }
    std::uint64_t GetIndex(std::size_t i) const;
    bool IsReversed(std::size_t i) const;

    // Tries every order of 2 to 7 elements (flags kept); true when the count is below 8.
    bool OrderExhaustive();

    double LinkCost(const Point2d& from, const Point2d& to) const
    {
        const double dx = factor * (to.x - from.x);
        const double dy = to.y - from.y;
        return dx * dx + dy * dy;
    }
    // Sum of the link costs of consecutive elements, added from the front.
    double Cost(const std::vector<Element>& order) const;
    // Plain XY travel between consecutive elements.
    static double Travel(const std::vector<Element>& order);

    // The two steps of calculate(), public for the tests and the benchmark.
    void NearestNeighbour();
    void Genetic();
    // The nearest-neighbour tour from position s of the current order (flags cleared first).
    std::vector<Element> NearestTour(std::size_t s) const;

    // Static orderings: each rewrites the caller's list in place. Items without any point are
    // not linked; the reversible and point orderings keep them, after the ordered items in their
    // own order, and the group orderings do the same with groups whose paths are all empty.
    static void OrderOpenPaths(std::vector<CPolyline>& paths);
    static void OrderOpenPathsReversible(std::vector<CPolyline>& paths,
                                         const std::shared_ptr<vx::kill_flag_t>& kill = nullptr);
    static void OrderClosedPaths(std::vector<std::vector<CPolyline>>& groups);
    // A cancel seen through `kill` stops the ordering early: the points keep the order found so far.
    static void OrderPoints(std::vector<CPolyline2d>& paths,
                            const std::shared_ptr<vx::kill_flag_t>& kill = nullptr);
    static void OrderPointsReversible(std::vector<CPolyline2d>& paths);
    static void OrderRegions(std::vector<std::vector<CPolyline2d>>& regions);

    std::vector<Element> elements;
    double factor = 0.9;
    bool allowReverse = false;
    // The genetic search's draws are those of rand() after srand(seed).
    unsigned seed = 1;
    // When set, both steps look at it between tours and generations and stop once it is killed,
    // keeping the best order found so far (every element still once), so that a cancelled
    // calculation with thousands of cuts ends at once.
    std::shared_ptr<vx::kill_flag_t> kill;

private:
    bool Killed() const;
};

} // namespace cam
