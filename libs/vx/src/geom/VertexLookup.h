#pragma once
// Welds single-precision mesh vertices: a position within the welding distance of a stored vertex
// gets that vertex's index, any other position becomes the next vertex. Neighbours are found with
// a 3D k-d tree; the welded vertices can be written with a triangle list as Wavefront OBJ text.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx {

// True when a == b or when the two values' bit patterns, read as signed 64-bit integers, are at
// most maxUlps apart.
bool AlmostEqualUlps(double a, double b, std::int64_t maxUlps);

} // namespace vx

struct KdTreeNode
{
    std::uint32_t index = 0;
    std::uint64_t userData = 0;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float extra = 0.0f;
    KdTreeNode* left = nullptr;
    KdTreeNode* right = nullptr;
};

class VertexLookup
{
public:
    static VertexLookup* create(float granularity);
    // Null is ignored.
    static void release(VertexLookup* lookup);

    // pos holds x, y, z.
    std::uint32_t getIndex(const float* pos) { return getVertex(pos); }
    // The nearest stored vertex closer than the granularity (strictly), else a new one.
    std::uint32_t getVertex(const float* pos);

    std::uint32_t getVertexCount() const { return std::uint32_t(mVertices.size() / 3); }
    // x, y, z of every vertex in a row; null while there is none.
    const float* getVertices() const { return mVertices.empty() ? nullptr : mVertices.data(); }
    // The index must be below getVertexCount().
    const float* getPos(std::uint32_t index) const;

    // "v" lines for every vertex, then "f" lines of the triangles (indices from 0, written from 1),
    // CR LF line ends. False, with no file written, when an index names no vertex or the file cannot
    // be opened.
    bool saveObj(const char* path, std::uint32_t triangleCount, const std::uint32_t* indices) const;
    bool saveObj(const std::string& path, std::uint32_t triangleCount, const std::uint32_t* indices) const
    {
        return saveObj(path.c_str(), triangleCount, indices);
    }

private:
    explicit VertexLookup(float granularityIn);
    VertexLookup(const VertexLookup&) = delete;
    VertexLookup& operator=(const VertexLookup&) = delete;
    ~VertexLookup();

    const KdTreeNode* FindNearest(float x, float y, float z) const;
    void Insert(KdTreeNode* node);

    float granularity;
    float granularitySquared;
    std::vector<float> mVertices;
    KdTreeNode* root = nullptr;
    std::vector<std::unique_ptr<KdTreeNode>> nodes;
};
