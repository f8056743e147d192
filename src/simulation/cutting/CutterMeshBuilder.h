#pragma once
// The display mesh of a cutter in its own frame: tip at the origin, axis along +Z, built from
// discs, bands between two circles and a sphere resting on z = 0.

#include "relief/RenderMesh.h"
#include "simulation/cutting/CutterShape.h"

#include <vector>

namespace sim {

class CutterMeshBuilder
{
public:
    // Shanks of tapered tools: at most this wide when the cone top is narrower than the cut-off.
    static constexpr double kShankRadius = 3.175;
    static constexpr double kShankCutoff = 3.1;
    // The mesh is drawn at least this tall, whatever the flute length.
    static constexpr double kMinHeight = 45.0;

    explicit CutterMeshBuilder(const CutterShape& shape, int segments = 100);

    tri_vec_ptr build() const;

    // A fan of `segments` triangles about (0, 0, z).
    void disc(std::vector<tri>& out, double z, double radius) const;
    // Two triangles per step between the circle (z1, r1) and the circle (z2, r2).
    void band(std::vector<tri>& out, double z1, double r1, double z2, double r2) const;
    // A sphere of radius r touching z = 0 at the origin.
    void sphere(std::vector<tri>& out, double r) const;

private:
    Pointf rim(double z, double radius, int step) const;
    void cylinder(std::vector<tri>& out, double r, double height) const;

    CutterShape m_shape;
    int m_segments;
};

} // namespace sim
