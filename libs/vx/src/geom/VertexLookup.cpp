#include "geom/VertexLookup.h"
#include "base/require.h"

#include "base/str.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace vx {

bool AlmostEqualUlps(double a, double b, std::int64_t maxUlps)
{
    if (a == b)
        return true;
    if (maxUlps < 0)
        return false;
    std::int64_t ia = 0, ib = 0;
    std::memcpy(&ia, &a, sizeof ia);
    std::memcpy(&ib, &b, sizeof ib);
    // The distance of two signed 64-bit values always fits the unsigned type; computing it there
    // avoids the overflow of ia - ib for patterns of opposite sign.
    const std::uint64_t diff =
        ia > ib ? std::uint64_t(ia) - std::uint64_t(ib) : std::uint64_t(ib) - std::uint64_t(ia);
    return diff <= std::uint64_t(maxUlps);
}

} // namespace vx

namespace {

float Coord(const KdTreeNode& n, int axis)
{
    return axis == 0 ? n.x : axis == 1 ? n.y : n.z;
}

int NextAxis(int axis)
{
    return axis == 2 ? 0 : axis + 1;
}

} // namespace

VertexLookup::VertexLookup(float granularityIn)
    : granularity(granularityIn), granularitySquared(granularityIn * granularityIn)
{}

VertexLookup::~VertexLookup() = default;

VertexLookup* VertexLookup::create(float granularity)
{
    return new VertexLookup(granularity);
}

void VertexLookup::release(VertexLookup* lookup)
{
    delete lookup;
}

// Meshes often arrive in sorted order, which makes the tree a long chain: the walks below are
// loops with their own stack, so depth cannot exhaust the call stack.
const KdTreeNode* VertexLookup::FindNearest(float x, float y, float z) const
{
    const float q[3] = {x, y, z};
    const float r = granularity;
    const float r2 = r * r;
    const KdTreeNode* best = nullptr;
    float bestD2 = 0.0f;

    std::vector<std::pair<const KdTreeNode*, int>> pending;
    if (root)
        pending.emplace_back(root, 0);
    while (!pending.empty()) {
        const auto [node, axis] = pending.back();
        pending.pop_back();

        const float diff = q[axis] - Coord(*node, axis);
        const KdTreeNode* nearSide = diff <= 0.0f ? node->left : node->right;
        const KdTreeNode* farSide = diff <= 0.0f ? node->right : node->left;

        const float dx = x - node->x, dy = y - node->y, dz = z - node->z;
        const float d2 = dx * dx + dy * dy + dz * dz;
        // Equal distances keep the earlier result.
        if (r2 > d2 && (!best || d2 < bestD2)) {
            best = node;
            bestD2 = d2;
        }
        // Pushed far first so that the near side is searched first.
        const int next = NextAxis(axis);
        if (farSide && r > std::fabs(diff))
            pending.emplace_back(farSide, next);
        if (nearSide)
            pending.emplace_back(nearSide, next);
    }
    return best;
}

void VertexLookup::Insert(KdTreeNode* node)
{
    if (!root) {
        root = node;
        return;
    }
    KdTreeNode* at = root;
    int axis = 0;
    for (;;) {
        KdTreeNode*& child = Coord(*at, axis) >= Coord(*node, axis) ? at->left : at->right;
        if (!child) {
            child = node;
            return;
        }
        at = child;
        axis = NextAxis(axis);
    }
}

std::uint32_t VertexLookup::getVertex(const float* pos)
{
    if (const KdTreeNode* found = FindNearest(pos[0], pos[1], pos[2]))
        return found->index;

    auto node = std::make_unique<KdTreeNode>();
    node->index = std::uint32_t(nodes.size());
    node->x = pos[0];
    node->y = pos[1];
    node->z = pos[2];
    const std::uint32_t ret = node->index;
    Insert(node.get());
    nodes.push_back(std::move(node));

    VX_REQUIRE(ret == mVertices.size() / 3, "vertex index out of step");
    mVertices.push_back(pos[0]);
    mVertices.push_back(pos[1]);
    mVertices.push_back(pos[2]);
    return ret;
}

const float* VertexLookup::getPos(std::uint32_t index) const
{
    VX_REQUIRE(index < (mVertices.size() / 3), "vertex index out of range"); // unsigned, so never below 0
    return &mVertices[std::size_t(index) * 3];
}

bool VertexLookup::saveObj(const char* path, std::uint32_t triangleCount, const std::uint32_t* indices) const
{
    // A face naming a missing vertex would make the file unreadable for every other program.
    const std::uint32_t vertexCount = getVertexCount();
    for (std::size_t i = 0; i < std::size_t(triangleCount) * 3; ++i)
        if (indices[i] >= vertexCount)
            return false;

    FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    // FormatNumber rather than printf: the user's locale may use a decimal comma, which OBJ
    // readers do not accept.
    std::string line;
    for (std::uint32_t v = 0; v < vertexCount; ++v) {
        const float* p = getPos(v);
        line = "v " + vx::FormatNumber(double(p[0]), 9) + " " + vx::FormatNumber(double(p[1]), 9) + " " +
               vx::FormatNumber(double(p[2]), 9) + "\r\n";
        std::fputs(line.c_str(), f);
    }
    for (std::uint32_t t = 0; t < triangleCount; ++t) {
        const std::uint32_t* tri = indices + std::size_t(t) * 3;
        line = "f " + std::to_string(std::uint64_t(tri[0]) + 1) + " " +
               std::to_string(std::uint64_t(tri[1]) + 1) + " " + std::to_string(std::uint64_t(tri[2]) + 1) +
               "\r\n";
        std::fputs(line.c_str(), f);
    }
    // A full disk shows up here; the file is then incomplete and the caller must know.
    const bool written = !std::ferror(f);
    return std::fclose(f) == 0 && written;
}
