/*
 * Orders elements in two stages: greedy tours from different starting elements, then, from four
 * elements up, a genetic search seeded with the best of them. Both stages judge an order by the
 * sum of squared gaps between neighbours, and an element may be run backwards when reversing is
 * allowed. The genetic stage draws from std::rand, so its result depends on the seed and on the
 * exact number and order of draws; adding, dropping or moving one changes all that follow.
 */
#pragma once
// The linker's ordering written out as plainly as possible: every tour scans its whole pool, a
// vector that elements are erased from, and every start is built to its end. Slow (cubic) and
// obviously right; the tests and the benchmark hold the real linker to it.

#include "operations/SimpleLinker.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <vector>

namespace linkref {

using Element = cam::SimpleLinker::Element;

// A reversed element is entered at its end and left at its start. The gap in x is shortened before
// squaring, so 10 across costs 81 while 10 along y costs 100.
inline double Link(const Element& a, const Element& b)
{
    const Point2d p = a.reversed ? a.start : a.end;
    const Point2d q = b.reversed ? b.end : b.start;
    const double dx = 0.9 * (q.x - p.x), dy = q.y - p.y;
    return dx * dx + dy * dy;
}

inline double Cost(const std::vector<Element>& order)
{
    double sum = 0.0;
    // The path is open: no link leads from the last element back to the first, and a list of one
    // or none costs 0.
    for (std::size_t k = 1; k < order.size(); ++k)
        sum += Link(order[k - 1], order[k]);
    return sum;
}

// Builds a greedy tour that begins with element s run forwards; s must be a valid index, so the
// list cannot be empty.
inline std::vector<Element> Tour(std::vector<Element> order, std::size_t s, bool allowReverse)
{
    for (Element& e : order)
        e.reversed = false;
    std::vector<Element> tour{order[s]};
    std::vector<Element> pool;
    for (std::size_t i = 0; i < order.size(); ++i)
        if (i != s)
            pool.push_back(order[i]);
    while (!pool.empty()) {
        // This reference stays valid only until the push_back below, which may move the tour's
        // storage.
        const Element& last = tour.back();
        std::size_t best = 0;
        bool bestReversed = false, have = false;
        double bestCost = 0.0;
        for (std::size_t q = 0; q < pool.size(); ++q) {
            Element forward = pool[q];
            forward.reversed = false;
            const double f = Link(last, forward);
            // The strict comparison leaves a tie with the element that comes first in the pool.
            if (!have || f < bestCost) {
                best = q, bestReversed = false, bestCost = f, have = true;
            }
            if (allowReverse) {
                Element backward = pool[q];
                backward.reversed = true;
                const double r = Link(last, backward);
                // On a tie the forward direction stays.
                if (r < bestCost && r < f)
                    best = q, bestReversed = true, bestCost = r;
            }
        }
        Element chosen = pool[best];
        chosen.reversed = bestReversed;
        tour.push_back(chosen);
        // Erasing keeps the rest in order, which the tie rule relies on; swapping in the last
        // element would change the tours.
        pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(best));
    }
    return tour;
}

inline std::vector<Element> NearestNeighbour(std::vector<Element> order, bool allowReverse)
{
    if (order.empty())
        return order;
    for (Element& e : order)
        e.reversed = false;
    if (order.size() > 2000)
        return Tour(order, 0, allowReverse);
    // The given order, run forwards, is the baseline in place of a tour from element 0, and a tour
    // replaces it only when strictly cheaper.
    std::vector<Element> best = order;
    double bestCost = Cost(order);
    for (std::size_t s = 1; s < order.size(); ++s) {
        std::vector<Element> tour = Tour(order, s, allowReverse);
        const double c = Cost(tour);
        if (c < bestCost)
            best = tour, bestCost = c;
    }
    return best;
}

struct Individual
{
    std::vector<Element> order;
    double cost;
};

inline std::vector<Element> Genetic(const std::vector<Element>& order, bool allowReverse)
{
    const std::size_t n = order.size();
    std::vector<Individual> pop;
    pop.push_back({order, Cost(order)});
    const std::size_t m = std::min<std::size_t>(n, 10);
    for (std::size_t i = 1; i <= m; ++i) {
        // Starts run from 1 and wrap at the end: four elements give 1, 2, 3, 0.
        std::vector<Element> t = Tour(order, i == n ? 0 : i, allowReverse);
        pop.push_back({t, Cost(t)});
    }
    while (pop.size() < 50) {
        std::vector<Element> t = order;
        for (std::size_t i = 0; i < n; ++i)
            std::swap(t[i], t[static_cast<std::size_t>(std::rand()) % n]);
        if (allowReverse)
            for (Element& e : t)
                e.reversed = std::rand() % 2 == 0;
        pop.push_back({t, Cost(t)});
    }
    const std::size_t generations = std::min<std::size_t>(10 * n, 500);
    for (std::size_t g = 0; g < generations; ++g) {
        std::stable_sort(pop.begin(), pop.end(),
                         [](const Individual& a, const Individual& b) { return a.cost < b.cost; });
        // The two cheapest pass on unchanged, so the lowest cost cannot rise between generations.
        std::vector<Individual> next{pop[0], pop[1]};
        auto pick = [&]() {
            std::size_t best = static_cast<std::size_t>(std::rand()) % 50;
            for (int k = 0; k < 2; ++k) {
                const std::size_t o = static_cast<std::size_t>(std::rand()) % 50;
                if (pop[o].cost < pop[best].cost)
                    best = o;
            }
            return pop[best].order;
        };
        while (next.size() < 50) {
            const std::vector<Element> p1 = pick();
            const std::vector<Element> p2 = pick();
            const std::size_t a = static_cast<std::size_t>(std::rand()) % n;
            const std::size_t b = static_cast<std::size_t>(std::rand()) % n;
            const std::size_t lo = std::min(a, b), hi = std::max(a, b);
            std::vector<Element> child(n);
            // Elements are told apart by index, so indices must be unique; with duplicates the
            // second parent could leave slots unfilled.
            std::set<std::uint64_t> taken;
            for (std::size_t k = lo; k <= hi; ++k) {
                child[k] = p1[k];
                taken.insert(p1[k].index);
            }
            std::size_t w = hi + 1;
            std::vector<std::size_t> reading;
            for (std::size_t k = hi + 1; k < n; ++k)
                reading.push_back(k);
            for (std::size_t k = 0; k <= hi; ++k)
                reading.push_back(k);
            // With p1 = 0 1 2 3 4, p2 = 4 3 2 1 0, lo 1 and hi 2, the second parent is read as 1 0
            // 4 3 2 and the child becomes 3 1 2 0 4.
            for (std::size_t k : reading) {
                if (taken.count(p2[k].index))
                    continue;
                if (w >= n)
                    w = 0;
                child[w++] = p2[k];
            }
            if (std::rand() % 100 <= 29) {
                const int kind = std::rand() % 3;
                const std::size_t i = static_cast<std::size_t>(std::rand()) % n;
                const std::size_t j = static_cast<std::size_t>(std::rand()) % n;
                const std::size_t l = std::min(i, j), h = std::max(i, j);
                if (kind == 0) {
                    std::swap(child[l], child[h]);
                } else if (kind == 1) {
                    // The reversed range leaves out h, so it needs h at least l + 2 to change
                    // anything.
                    if (h > l + 1)
                        std::reverse(child.begin() + static_cast<std::ptrdiff_t>(l),
                                     child.begin() + static_cast<std::ptrdiff_t>(h));
                } else if (h != 0) {
                    std::vector<Element> r(child.begin() + static_cast<std::ptrdiff_t>(h), child.end());
                    r.insert(r.end(), child.begin(), child.begin() + static_cast<std::ptrdiff_t>(h));
                    child = r;
                }
            }
            if (allowReverse && std::rand() % 100 <= 19) {
                Element& e = child[static_cast<std::size_t>(std::rand()) % n];
                e.reversed = !e.reversed;
            }
            next.push_back({child, Cost(child)});
        }
        pop = next;
    }
    // The last generation has not been sorted, so the cheapest must be searched for.
    std::size_t best = 0;
    for (std::size_t i = 1; i < pop.size(); ++i)
        if (pop[i].cost < pop[best].cost)
            best = i;
    return pop[best].order;
}

// calculate() without its log line.
inline std::vector<Element> Calculate(std::vector<Element> order, bool allowReverse)
{
    if (order.size() < 2)
        return order;
    order = NearestNeighbour(order, allowReverse);
    if (order.size() < 4)
        return order;
    return Genetic(order, allowReverse);
}

} // namespace linkref
