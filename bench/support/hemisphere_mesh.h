#pragma once
// The radius-20 hemisphere the 3D benchmarks share: 448 segments around by 112 rings (100,352
// triangles before the pole is welded), its rim on z = 0.
#include "geom/Plane.h"
#include "geom/Primitives.h"

#include <cmath>
#include <vector>

namespace benchsupport {

constexpr double kDomeRadius = 20.0;
constexpr int kDomeSegments = 448;

// Appends the hemisphere's vertices to v and its triangles to faces.
inline void AddHemisphere(std::vector<Point>& v, std::vector<CFace>& faces)
{
    const int n = kDomeSegments;
    const int rings = n / 4;
    const int first = int(v.size());
    for (int j = 0; j <= rings; ++j) {
        const double a = 1.5707963267948966 * j / rings;
        for (int i = 0; i < n; ++i) {
            const double b = 6.283185307179586 * i / n;
            v.emplace_back(kDomeRadius * std::cos(a) * std::cos(b), kDomeRadius * std::cos(a) * std::sin(b),
                           kDomeRadius * std::sin(a));
        }
    }
    for (int j = 0; j < rings; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = first + j * n + i, b = first + j * n + (i + 1) % n,
                      c = first + (j + 1) * n + (i + 1) % n, d = first + (j + 1) * n + i;
            faces.emplace_back(a, b, c, v);
            faces.emplace_back(a, c, d, v);
        }
}

} // namespace benchsupport
