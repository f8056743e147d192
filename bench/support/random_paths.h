/*
 * Builds each path as a random walk from the origin, where every segment starts at the end of the
 * one before. One seeded generator feeds all the draws, so changing how many are taken for one
 * segment alters everything after it.
 */
#pragma once
// Imported-looking curve paths for the benchmarks: 10 to 1,000 nodes (log-uniform), about 30 %
// lines and the rest cubics, every other one closed.

#include "cad2d/path.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace bench {

inline std::vector<path> RandomPaths(int count, std::uint64_t seed, bool closeOdd)
{
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> logCount(std::log(10.0), std::log(1000.0));
    std::uniform_real_distribution<double> step(-5.0, 5.0), unit(0.0, 1.0);
    std::vector<path> out;
    out.reserve(std::size_t(count));
    for (int e = 0; e < count; ++e) {
        // Drawing the logarithm evenly puts the median near 100 nodes, with as many paths below it
        // as above.
        const int nodes = int(std::exp(logCount(rng)));
        path p;
        double x = 0, y = 0;
        p.moveTo(x, y);
        for (int i = 1; i < nodes; ++i) {
            const double nx = x + step(rng), ny = y + step(rng);
            if (unit(rng) < 0.3)
                p.lineTo(nx, ny);
            else
                p.cubicTo(nx, ny, x + step(rng), y + step(rng), nx + step(rng), ny + step(rng));
            x = nx;
            y = ny;
        }
        // With closeOdd true, paths 1, 3, 5 are closed; with false, 0, 2, 4.
        if ((e % 2 == 1) == closeOdd)
            p.close();
        out.push_back(p);
    }
    return out;
}

} // namespace bench
