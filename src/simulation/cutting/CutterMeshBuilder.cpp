/*
 * Builds a cutter's display mesh by appending simple surfaces to one triangle list. build picks
 * the parts by cutter kind and taper, and disc, band and sphere all take their points from rim, so
 * parts that meet at the same height and radius share the same corners. The parts are laid over
 * one another and not joined into one closed surface.
 */
#include "simulation/cutting/CutterMeshBuilder.h"

#include <algorithm>
#include <cmath>

namespace sim {

// Fewer than three segments would enclose no area.
CutterMeshBuilder::CutterMeshBuilder(const CutterShape& shape, int segments)
    : m_shape(shape), m_segments(std::max(3, segments))
{}

// Step m_segments comes round to the angle of step 0, which closes each ring. With 100 segments,
// step 25 is a quarter turn.
Pointf CutterMeshBuilder::rim(double z, double radius, int step) const
{
    const double a = 2.0 * M_PI * step / m_segments;
    return Pointf(static_cast<float>(radius * std::cos(a)), static_cast<float>(radius * std::sin(a)),
                  static_cast<float>(z));
}

void CutterMeshBuilder::disc(std::vector<tri>& out, double z, double radius) const
{
    const Pointf centre(0.0f, 0.0f, static_cast<float>(z));
    for (int i = 0; i < m_segments; ++i)
        out.push_back({centre, rim(z, radius, i), rim(z, radius, i + 1)});
}

void CutterMeshBuilder::band(std::vector<tri>& out, double z1, double r1, double z2, double r2) const
{
    // With the lower circle first, the triangles turn the same way whatever the argument order.
    // build does pass them reversed when a cone is taller than the drawn height.
    if (z2 < z1) {
        std::swap(z1, z2);
        std::swap(r1, r2);
    }
    for (int i = 0; i < m_segments; ++i) {
        const Pointf lo0 = rim(z1, r1, i), lo1 = rim(z1, r1, i + 1);
        const Pointf up0 = rim(z2, r2, i), up1 = rim(z2, r2, i + 1);
        out.push_back({lo0, lo1, up0});
        out.push_back({lo1, up1, up0});
    }
}

void CutterMeshBuilder::sphere(std::vector<tri>& out, double r) const
{
    // Rings at polar steps from the tip; the centre sits at z = r.
    auto ring = [&](int k, double& z, double& radius) {
        // With 100 segments, ring 50 is the equator at z = r, and ring 100 shrinks to a point at z
        // = 2r, so the last band closes the sphere. Ring 0 would be the tip, which gets a fan
        // instead.
        const double polar = M_PI * k / m_segments;
        z = r - r * std::cos(polar);
        radius = r * std::sin(polar);
    };
    double z1 = 0, r1 = 0;
    ring(1, z1, r1);
    const Pointf tip(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < m_segments; ++i)
        out.push_back({tip, rim(z1, r1, i), rim(z1, r1, i + 1)});
    for (int k = 1; k < m_segments; ++k) {
        double za = 0, ra = 0, zb = 0, rb = 0;
        ring(k, za, ra);
        ring(k + 1, zb, rb);
        band(out, za, ra, zb, rb);
    }
}

void CutterMeshBuilder::cylinder(std::vector<tri>& out, double r, double height) const
{
    disc(out, 0.0, r);
    disc(out, height, r);
    band(out, 0.0, r, height, r);
}

tri_vec_ptr CutterMeshBuilder::build() const
{
    auto mesh = std::make_shared<std::vector<tri>>();
    std::vector<tri>& out = *mesh;
    const CutterShape& s = m_shape;
    const double height = std::max(kMinHeight, s.fluteLength);
    const double r = s.radius;
    const double e = s.coneBaseRadius;
    const double b = s.coneTopRadius;
    const double cH = s.coneHeight;
    const double d = s.coneBaseHeight;
    const bool tapered = s.taperAngle > 0;
    // A cone top of 6 gets a shank of 3.175, while a top of 2 keeps its own radius.
    const double shank = b > kShankCutoff ? kShankRadius : b;

    switch (s.kindCode()) {
    case 0:
        if (!tapered) {
            cylinder(out, r, height);
            break;
        }
        disc(out, 0.0, e);
        disc(out, cH, b);
        band(out, 0.0, e, cH, b);
        band(out, cH, shank, height, shank);
        disc(out, height, shank);
        break;
    case 2:
        if (tapered) {
            disc(out, d + cH, b);
            band(out, d, e, d + cH, b);
            band(out, d + cH, shank, height, shank);
            disc(out, height, shank);
        }
        sphere(out, r);
        disc(out, height, r);
        band(out, r, r, height, r);
        break;
    case 3:
        if (tapered) {
            const double bullShank = std::min(b, kShankCutoff);
            disc(out, 0.0, e);
            disc(out, cH, b);
            band(out, 0.0, e, cH, b);
            band(out, cH, bullShank, height, bullShank);
            disc(out, height, bullShank);
        }
        cylinder(out, r, height);
        break;
    default:
        cylinder(out, r, height);
        break;
    }
    return mesh;
}

} // namespace sim
