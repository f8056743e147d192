#include "operations/SimpleLinker.h"

#include "base/logging.h"
#include "base/require.h"
#include "base/threads/progress.h"
#include "geom/polyline/Polyline.h"
#include "geom/polyline/Polyline2d.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

namespace cam {

namespace {

using Element = SimpleLinker::Element;

// The pool of a tour: positions of the order not yet taken, kept in order in a linked list so
// that the scan that breaks ties by pool order stays O(remaining).
class Pool
{
public:
    explicit Pool(std::size_t n) : m_next(n + 1), m_prev(n + 1), m_taken(n, 0), m_head(n)
    {
        for (std::size_t i = 0; i <= n; ++i) {
            m_next[i] = (i + 1) % (n + 1);
            m_prev[i] = (i + n) % (n + 1);
        }
    }
    void Take(std::size_t p)
    {
        m_next[m_prev[p]] = m_next[p];
        m_prev[m_next[p]] = m_prev[p];
        m_taken[p] = 1;
    }
    bool Taken(std::size_t p) const { return m_taken[p] != 0; }
    std::size_t First() const { return m_next[m_head]; }
    std::size_t Next(std::size_t p) const { return m_next[p]; }
    std::size_t End() const { return m_head; }

private:
    std::vector<std::size_t> m_next, m_prev;
    std::vector<char> m_taken;
    std::size_t m_head;
};

struct Choice
{
    double cost = 0.0;
    std::size_t pos = 0;
    bool reversed = false;
};

// (cost, pool position, forward first): the order in which the scan below prefers candidates.
bool Before(const Choice& a, const Choice& b)
{
    if (a.cost != b.cost)
        return a.cost < b.cost;
    if (a.pos != b.pos)
        return a.pos < b.pos;
    return !a.reversed && b.reversed;
}

// The nearest candidate from p by scanning the pool: strictly lower replaces, so earlier wins
// ties, and a reversal must beat its own forward cost too.
Choice ScanPool(const SimpleLinker& linker, const std::vector<Element>& order, const Pool& pool,
                const Point2d& p)
{
    Choice best;
    bool have = false;
    for (std::size_t q = pool.First(); q != pool.End(); q = pool.Next(q)) {
        const double forward = linker.LinkCost(p, order[q].start);
        if (!have || forward < best.cost) {
            best = {forward, q, false};
            have = true;
        }
        if (linker.allowReverse) {
            const double backward = linker.LinkCost(p, order[q].end);
            if (backward < best.cost && backward < forward)
                best = {backward, q, true};
        }
    }
    return best;
}

// For every exit point of an element, its nearest candidates in the scan's preference order.
// The first one still in the pool is the scan's choice, since every candidate left out of the
// list comes after all that are in it; when all are taken the pool is scanned.
class NeighbourLists
{
public:
    static constexpr std::size_t kKeep = 24;

    NeighbourLists(const SimpleLinker& linker, const std::vector<Element>& order)
        : m_ways(linker.allowReverse ? 2 : 1)
    {
        const std::size_t n = order.size();
        std::vector<Choice> all;
        all.reserve(n * m_ways);
        m_lists.resize(n * m_ways);
        for (std::size_t p = 0; p < n; ++p) {
            for (std::size_t way = 0; way < m_ways; ++way) {
                const Point2d exit = way == 0 ? order[p].end : order[p].start;
                all.clear();
                for (std::size_t q = 0; q < n; ++q) {
                    if (q == p)
                        continue;
                    all.push_back({linker.LinkCost(exit, order[q].start), q, false});
                    if (m_ways == 2)
                        all.push_back({linker.LinkCost(exit, order[q].end), q, true});
                }
                const std::size_t keep = std::min(kKeep, all.size());
                std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(keep), all.end(),
                                  Before);
                m_lists[p * m_ways + way].assign(all.begin(),
                                                 all.begin() + static_cast<std::ptrdiff_t>(keep));
            }
        }
    }

    Choice Next(const SimpleLinker& linker, const std::vector<Element>& order, const Pool& pool,
                std::size_t last, bool lastReversed) const
    {
        for (const Choice& c : m_lists[last * m_ways + (lastReversed ? 1 : 0)])
            if (!pool.Taken(c.pos))
                return c;
        return ScanPool(linker, order, pool, lastReversed ? order[last].start : order[last].end);
    }

private:
    std::size_t m_ways;
    std::vector<std::vector<Choice>> m_lists;
};

// Builds the tour from position s into `tour`; gives up (false) as soon as its running cost
// reaches `bound`, since a tour only counts when strictly cheaper. Costs are added front to
// back like SimpleLinker::Cost, so the finished sum is the same number.
bool BuildTour(const SimpleLinker& linker, const std::vector<Element>& order, std::size_t s,
               const NeighbourLists* lists, double bound, std::vector<Element>& tour, double& cost)
{
    const std::size_t n = order.size();
    Pool pool(n);
    tour.clear();
    tour.push_back(order[s]);
    tour.back().reversed = false;
    pool.Take(s);
    std::size_t last = s;
    cost = 0.0;
    for (std::size_t k = 1; k < n; ++k) {
        const Choice c = lists ? lists->Next(linker, order, pool, last, tour.back().reversed)
                               : ScanPool(linker, order, pool, tour.back().Exit());
        cost += c.cost;
        if (cost >= bound)
            return false;
        pool.Take(c.pos);
        tour.push_back(order[c.pos]);
        tour.back().reversed = c.reversed;
        last = c.pos;
    }
    return true;
}

struct Gene
{
    std::uint32_t id; // position in the order the genetic step started from
    bool reversed;
};

struct Individual
{
    std::vector<Gene> genes;
    double cost = 0.0;
};

// The C library's rand() sequence on a state of the linker's own: the same draws as rand() after
// srand(seed), whatever other threads draw meanwhile, so a design always links the same way.
class Draws
{
public:
    explicit Draws(unsigned seed)
    {
        m_data.state = nullptr;
        initstate_r(seed, m_state, sizeof m_state, &m_data);
    }
    Draws(const Draws&) = delete;
    Draws& operator=(const Draws&) = delete;

    int next()
    {
        std::int32_t value = 0;
        random_r(&m_data, &value);
        return value;
    }
    std::size_t mod(std::size_t m) { return static_cast<std::size_t>(next()) % m; }

private:
    // The size of glibc's default state, which srand() reseeds.
    char m_state[128] = {};
    random_data m_data{};
};

} // namespace

void SimpleLinker::Add(const Point2d& start, const Point2d& end, std::uint64_t index)
{
    elements.push_back({start, end, index, false});
}

void SimpleLinker::Add(const Point& start, const Point& end, std::uint64_t index)
{
    Add(Point2d(start), Point2d(end), index);
}

std::uint64_t SimpleLinker::GetIndex(std::size_t i) const
{
    VX_REQUIRE(i < elements.size(), "linker position in range");
    return elements[i].index;
}

bool SimpleLinker::IsReversed(std::size_t i) const
{
    VX_REQUIRE(i < elements.size(), "linker position in range");
    return elements[i].reversed;
}

double SimpleLinker::Cost(const std::vector<Element>& order) const
{
    double sum = 0.0;
    for (std::size_t k = 1; k < order.size(); ++k)
        sum += LinkCost(order[k - 1].Exit(), order[k].Entry());
    return sum;
}

double SimpleLinker::Travel(const std::vector<Element>& order)
{
    double sum = 0.0;
    for (std::size_t k = 1; k < order.size(); ++k) {
        const Point2d a = order[k - 1].Exit(), b = order[k].Entry();
        sum += std::hypot(b.x - a.x, b.y - a.y);
    }
    return sum;
}

std::vector<Element> SimpleLinker::NearestTour(std::size_t s) const
{
    std::vector<Element> tour;
    if (elements.empty())
        return tour;
    VX_REQUIRE(s < elements.size(), "tour start in range");
    double cost = 0.0;
    BuildTour(*this, elements, s, nullptr, HUGE_VAL, tour, cost);
    return tour;
}

bool SimpleLinker::Killed() const
{
    if (!kill)
        return false;
    // A look counts as activity: the progress watcher sees a long ordering as alive.
    kill->active.store(true, std::memory_order_relaxed);
    return kill->killed.load(std::memory_order_relaxed);
}

void SimpleLinker::NearestNeighbour()
{
    const std::size_t n = elements.size();
    if (n == 0)
        return;
    for (Element& e : elements)
        e.reversed = false;
    if (n > kMaxAllStarts) {
        elements = NearestTour(0);
        return;
    }
    // One tour per start is cubic when done directly; the neighbour lists make each step
    // nearly constant and tours that can no longer win stop early. Same choices, same order.
    const NeighbourLists lists(*this, elements);
    std::vector<Element> best = elements;
    double bestCost = Cost(elements);
    std::vector<Element> tour;
    tour.reserve(n);
    for (std::size_t s = 1; s < n && !Killed(); ++s) {
        double cost = 0.0;
        if (BuildTour(*this, elements, s, &lists, bestCost, tour, cost) && cost < bestCost) {
            best.swap(tour);
            bestCost = cost;
        }
    }
    elements.swap(best);
}

void SimpleLinker::Genetic()
{
    const std::size_t n = elements.size();
    if (n < 2)
        return;
    Draws draws(seed);
    const std::vector<Element> base = elements;
    auto costOf = [&](const std::vector<Gene>& genes) {
        double sum = 0.0;
        for (std::size_t k = 1; k < genes.size(); ++k) {
            const Element& a = base[genes[k - 1].id];
            const Element& b = base[genes[k].id];
            sum += LinkCost(genes[k - 1].reversed ? a.start : a.end, genes[k].reversed ? b.end : b.start);
        }
        return sum;
    };

    std::vector<Individual> population;
    population.reserve(kPopulation);
    Individual identity;
    identity.genes.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        identity.genes[i] = {static_cast<std::uint32_t>(i), base[i].reversed};
    identity.cost = costOf(identity.genes);
    population.push_back(identity);

    // Nearest-neighbour tours, tracked by position: run them on a copy that carries positions
    // in its index field.
    SimpleLinker positions(allowReverse);
    positions.factor = factor;
    positions.elements = base;
    for (std::size_t i = 0; i < n; ++i)
        positions.elements[i].index = i;
    const std::size_t m = std::min<std::size_t>(n, 10);
    for (std::size_t i = 1; i <= m; ++i) {
        Individual ind;
        for (const Element& e : positions.NearestTour(i == n ? 0 : i))
            ind.genes.push_back({static_cast<std::uint32_t>(e.index), e.reversed});
        ind.cost = costOf(ind.genes);
        population.push_back(std::move(ind));
    }
    while (population.size() < static_cast<std::size_t>(kPopulation)) {
        Individual ind = identity;
        for (std::size_t i = 0; i < n; ++i)
            std::swap(ind.genes[i], ind.genes[draws.mod(n)]);
        if (allowReverse)
            for (Gene& g : ind.genes)
                g.reversed = draws.next() % 2 == 0;
        ind.cost = costOf(ind.genes);
        population.push_back(std::move(ind));
    }

    const int generations = static_cast<int>(std::min<std::size_t>(10 * n, kMaxGenerations));
    std::vector<char> copied(n, 0);
    std::vector<Individual> next;
    next.reserve(kPopulation);
    auto tournament = [&]() -> const Individual& {
        std::size_t best = draws.mod(kPopulation);
        for (int k = 0; k < 2; ++k) {
            const std::size_t other = draws.mod(kPopulation);
            if (population[other].cost < population[best].cost)
                best = other;
        }
        return population[best];
    };
    for (int g = 0; g < generations && !Killed(); ++g) {
        std::stable_sort(population.begin(), population.end(),
                         [](const Individual& a, const Individual& b) { return a.cost < b.cost; });
        next.clear();
        next.push_back(population[0]);
        next.push_back(population[1]);
        while (next.size() < static_cast<std::size_t>(kPopulation)) {
            const Individual& p1 = tournament();
            const Individual& p2 = tournament();
            const std::size_t a = draws.mod(n), b = draws.mod(n);
            const std::size_t lo = std::min(a, b), hi = std::max(a, b);
            Individual child;
            child.genes.resize(n);
            std::fill(copied.begin(), copied.end(), 0);
            for (std::size_t k = lo; k <= hi; ++k) {
                child.genes[k] = p1.genes[k];
                copied[p1.genes[k].id] = 1;
            }
            std::size_t write = (hi + 1) % n;
            for (std::size_t r = 1; r <= n; ++r) {
                const Gene& gene = p2.genes[(hi + r) % n];
                if (copied[gene.id])
                    continue;
                child.genes[write] = gene;
                write = (write + 1) % n;
            }
            if (draws.mod(100) <= 29) {
                const std::size_t kind = draws.mod(3);
                const std::size_t i = draws.mod(n), j = draws.mod(n);
                const std::size_t mlo = std::min(i, j), mhi = std::max(i, j);
                auto first = child.genes.begin();
                if (kind == 0)
                    std::swap(child.genes[mlo], child.genes[mhi]);
                else if (kind == 1 && mhi > mlo + 1)
                    std::reverse(first + static_cast<std::ptrdiff_t>(mlo),
                                 first + static_cast<std::ptrdiff_t>(mhi));
                else if (kind == 2 && mhi > 0)
                    std::rotate(first, first + static_cast<std::ptrdiff_t>(mhi), child.genes.end());
            }
            if (allowReverse && draws.mod(100) <= 19) {
                Gene& flip = child.genes[draws.mod(n)];
                flip.reversed = !flip.reversed;
            }
            child.cost = costOf(child.genes);
            next.push_back(std::move(child));
        }
        population.swap(next);
    }

    std::size_t best = 0;
    for (std::size_t i = 1; i < population.size(); ++i)
        if (population[i].cost < population[best].cost)
            best = i;
    for (std::size_t k = 0; k < n; ++k) {
        elements[k] = base[population[best].genes[k].id];
        elements[k].reversed = population[best].genes[k].reversed;
    }
}

void SimpleLinker::calculate()
{
    const std::size_t n = elements.size();
    if (n < 2)
        return;
    const double before = Travel(elements);
    NearestNeighbour();
    if (n < 4)
        return;
    const double afterNearest = Travel(elements);
    Genetic();
    const double afterGenetic = Travel(elements);
    // Inputs without travel (all cuts chained end to start) would log NaN.
    const double scale = before > 0.0 ? 100.0 / before : 0.0;
    const double simple = before > 0.0 ? afterNearest * scale : 100.0;
    const double genetic = before > 0.0 ? afterGenetic * scale : 100.0;
    vx::LogInfo(
        fmt::format("cam::SimpleLinker::calculate({}) - {:.1f}% (Simple) {:.1f}%(GA)", n, simple, genetic));
}

bool SimpleLinker::OrderExhaustive()
{
    const std::size_t n = elements.size();
    if (n >= 8)
        return false;
    if (n < 2)
        return true;
    const std::vector<Element> start = elements;
    std::vector<std::size_t> perm(n);
    std::iota(perm.begin(), perm.end(), std::size_t{0});
    std::vector<Element> best = start, candidate(n);
    double bestCost = Cost(start);
    while (std::next_permutation(perm.begin(), perm.end())) {
        for (std::size_t k = 0; k < n; ++k)
            candidate[k] = start[perm[k]];
        const double cost = Cost(candidate);
        if (cost < bestCost) {
            best = candidate;
            bestCost = cost;
        }
    }
    elements.swap(best);
    return true;
}

namespace {

// Links the items that have points, then lays them out in the linker's order followed by the
// pointless ones in their own order. ends(item, start, end) tells the points of an item and
// answers false for an item without any.
template <class Item, class Ends, class Reverse>
void Order(std::vector<Item>& items, bool reversible, Ends ends, Reverse reverse,
           const std::shared_ptr<vx::kill_flag_t>& kill = nullptr)
{
    SimpleLinker linker(reversible);
    linker.kill = kill;
    std::vector<std::size_t> pointless;
    for (std::size_t i = 0; i < items.size(); ++i) {
        Point2d a, b;
        if (ends(items[i], a, b))
            linker.Add(a, b, i);
        else
            pointless.push_back(i);
    }
    linker.calculate();
    std::vector<Item> out;
    out.reserve(items.size());
    for (std::size_t k = 0; k < linker.GetCount(); ++k) {
        out.push_back(std::move(items[linker.GetIndex(k)]));
        if (linker.IsReversed(k))
            reverse(out.back());
    }
    for (std::size_t i : pointless)
        out.push_back(std::move(items[i]));
    items.swap(out);
}

template <class Path> bool PathEnds(const Path& path, Point2d& a, Point2d& b)
{
    if (path.Size() == 0)
        return false;
    a = Point2d(path[0].x, path[0].y);
    b = Point2d(path[path.Size() - 1].x, path[path.Size() - 1].y);
    return true;
}

// First point of the first path that has one, last point of the last such path.
template <class Path> bool GroupEnds(const std::vector<Path>& group, Point2d& a, Point2d& b)
{
    auto first = std::find_if(group.begin(), group.end(), [](const Path& p) { return p.Size() > 0; });
    if (first == group.end())
        return false;
    auto last = std::find_if(group.rbegin(), group.rend(), [](const Path& p) { return p.Size() > 0; });
    Point2d unused;
    PathEnds(*first, a, unused);
    PathEnds(*last, unused, b);
    return true;
}

template <class T> void DropEmpty(std::vector<T>& items)
{
    items.erase(std::remove_if(items.begin(), items.end(), [](const T& t) { return t.empty(); }),
                items.end());
}

auto kNoReverse = [](auto&) {};

} // namespace

void SimpleLinker::OrderOpenPaths(std::vector<CPolyline>& paths)
{
    if (paths.size() < 2)
        return;
    paths.erase(std::remove_if(paths.begin(), paths.end(), [](const CPolyline& p) { return p.Size() == 0; }),
                paths.end());
    Order(paths, false, PathEnds<CPolyline>, kNoReverse);
}

void SimpleLinker::OrderOpenPathsReversible(std::vector<CPolyline>& paths,
                                            const std::shared_ptr<vx::kill_flag_t>& kill)
{
    Order(
        paths, true, PathEnds<CPolyline>, [](CPolyline& p) { p.Reverse(); }, kill);
}

void SimpleLinker::OrderClosedPaths(std::vector<std::vector<CPolyline>>& groups)
{
    DropEmpty(groups);
    Order(groups, false, GroupEnds<CPolyline>, kNoReverse);
}

void SimpleLinker::OrderPoints(std::vector<CPolyline2d>& paths, const std::shared_ptr<vx::kill_flag_t>& kill)
{
    Order(paths, false, PathEnds<CPolyline2d>, kNoReverse, kill);
}

void SimpleLinker::OrderPointsReversible(std::vector<CPolyline2d>& paths)
{
    Order(paths, true, PathEnds<CPolyline2d>, [](CPolyline2d& p) { p.Reverse(); });
}

void SimpleLinker::OrderRegions(std::vector<std::vector<CPolyline2d>>& regions)
{
    DropEmpty(regions);
    Order(regions, false, GroupEnds<CPolyline2d>, kNoReverse);
}

} // namespace cam
