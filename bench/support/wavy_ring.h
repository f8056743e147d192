#pragma once
// Ring number e of a 100-wide grid of wavy, 100-node rings 12 units apart: the path elements the
// JSON and clipboard benchmarks share.

#include <QPolygonF>

#include <cmath>

namespace bench {

inline QPolygonF WavyRing(int e)
{
    QPolygonF ring;
    for (int k = 0; k < 100; ++k) {
        const double a = 2 * M_PI * k / 100, r = 5 + std::sin(7 * a + e);
        ring << QPointF((e % 100) * 12 + r * std::cos(a), (e / 100) * 12 + r * std::sin(a));
    }
    return ring;
}

} // namespace bench
