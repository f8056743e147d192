#include "simulation/render/LineSimplifier.h"

#include <QVector4D>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace sim {

namespace {

// A chain this long is cut: the simplification's cost grows with the square of a chain in the
// worst case, and a cut only keeps one more vertex.
constexpr std::size_t kMaxChain = 1024;

float distanceSquared(const float* a, const float* b)
{
    const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    return dx * dx + dy * dy + dz * dz;
}

// Squared distance of P from the segment A-B.
float segmentDistanceSquared(const float* p, const float* a, const float* b)
{
    const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    const float px = p[0] - a[0], py = p[1] - a[1], pz = p[2] - a[2];
    const float length2 = dx * dx + dy * dy + dz * dz;
    float t = length2 > 0 ? (px * dx + py * dy + pz * dz) / length2 : 0.0f;
    t = std::min(1.0f, std::max(0.0f, t));
    const float qx = px - t * dx, qy = py - t * dy, qz = pz - t * dz;
    return qx * qx + qy * qy + qz * qz;
}

void emitChain(const float* vertices, const std::vector<std::uint32_t>& chain, float tolerance2,
               std::vector<char>& keep, std::vector<std::pair<std::size_t, std::size_t>>& stack,
               std::vector<std::uint32_t>& segments)
{
    if (chain.size() < 2)
        return;
    keep.assign(chain.size(), 0);
    keep.front() = 1;
    keep.back() = 1;
    stack.clear();
    stack.emplace_back(0, chain.size() - 1);
    while (!stack.empty()) {
        const auto [first, last] = stack.back();
        stack.pop_back();
        if (last - first < 2)
            continue;
        const float* a = vertices + 3 * static_cast<std::size_t>(chain[first]);
        const float* b = vertices + 3 * static_cast<std::size_t>(chain[last]);
        float worst = -1;
        std::size_t at = first;
        for (std::size_t i = first + 1; i < last; ++i) {
            const float d = segmentDistanceSquared(vertices + 3 * static_cast<std::size_t>(chain[i]), a, b);
            if (d > worst) {
                worst = d;
                at = i;
            }
        }
        if (worst > tolerance2) {
            keep[at] = 1;
            stack.emplace_back(first, at);
            stack.emplace_back(at, last);
        }
    }
    std::uint32_t previous = chain.front();
    for (std::size_t i = 1; i < chain.size(); ++i)
        if (keep[i]) {
            segments.push_back(previous);
            segments.push_back(chain[i]);
            previous = chain[i];
        }
}

} // namespace

void simplifyLineStrips(const float* vertices, const std::vector<int>& stripEnds, float tolerance,
                        std::vector<std::uint32_t>& segments)
{
    const float tolerance2 = tolerance * tolerance;
    std::vector<std::uint32_t> chain;
    std::vector<char> keep;
    std::vector<std::pair<std::size_t, std::size_t>> stack;
    int start = 0;
    for (const int end : stripEnds) {
        if (end - start >= 2) {
            // A strip that starts within the tolerance of the chain's end runs on from it.
            const bool joins = !chain.empty() &&
                               distanceSquared(vertices + 3 * static_cast<std::size_t>(chain.back()),
                                               vertices + 3 * static_cast<std::size_t>(start)) <= tolerance2;
            if (!joins) {
                emitChain(vertices, chain, tolerance2, keep, stack, segments);
                chain.clear();
            }
            for (int v = start; v < end; ++v) {
                if (chain.size() == kMaxChain) {
                    // The next chain goes on from this one's last vertex.
                    const std::uint32_t last = chain.back();
                    emitChain(vertices, chain, tolerance2, keep, stack, segments);
                    chain.assign(1, last);
                }
                chain.push_back(static_cast<std::uint32_t>(v));
            }
            start = end;
        }
    }
    emitChain(vertices, chain, tolerance2, keep, stack, segments);
}

float pixelsPerUnit(const QMatrix4x4& projection, const QMatrix4x4& modelView, const QSizeF& viewport,
                    const vx::Bounds& box)
{
    constexpr float kUnbounded = std::numeric_limits<float>::infinity();
    if (!box.IsValid())
        return kUnbounded;
    // A step of one scene unit is at most s units in the eye's space (s the model-view's largest
    // scale). At clip depth w it moves |P00| * s * width / 2 / w pixels across, |P11| * s * height
    // / 2 / w down, and, for a perspective, a point at the screen's edge by up to |P32| * s * size / 2
    // / w more as its depth changes; w is smallest at the box's nearest corner.
    const QMatrix4x4 toClip = projection * modelView;
    const Point lo = box.GetMin();
    const Point hi = box.GetMax();
    float nearest = kUnbounded;
    for (int corner = 0; corner < 8; ++corner) {
        const QVector4D p(static_cast<float>(corner & 1 ? hi.x : lo.x),
                          static_cast<float>(corner & 2 ? hi.y : lo.y),
                          static_cast<float>(corner & 4 ? hi.z : lo.z), 1.0f);
        nearest = std::min(nearest, QVector4D::dotProduct(toClip.row(3), p));
    }
    if (!(nearest > 0))
        return kUnbounded;
    float scale = 0;
    for (int column = 0; column < 3; ++column)
        scale = std::max(scale, modelView.column(column).toVector3D().length());
    const float width = static_cast<float>(viewport.width());
    const float height = static_cast<float>(viewport.height());
    const float lateral = std::max(std::fabs(projection(0, 0)) * width, std::fabs(projection(1, 1)) * height);
    const float depth = std::fabs(projection(3, 2)) * std::max(width, height);
    return scale * (lateral + depth) / 2 / nearest;
}

} // namespace sim
