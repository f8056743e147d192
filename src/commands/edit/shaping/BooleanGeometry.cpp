#include "commands/edit/shaping/BooleanGeometry.h"

#include "elements/DocElementEx.h"

#include "cad2d/PathGeometry.h"
#include "cad2d/path.h"

#include "geom/Bounds.h"
#include "geom/polyline/Polyline2d.h"
#include "poly/clipper_poly.h"
#include "poly/clipper_poly2.h"

#include <algorithm>
#include <utility>

using vx::clip::ClipType;
using vx::clip::FillType;
using vx::clip::Paths;

namespace booleangeometry {
namespace {

// Results are oriented by their nesting, so that every outer runs counter-clockwise and every
// hole clockwise, even where ClipperLib hands back a contour that runs over itself.
Paths run(ClipType type, const Paths& subject, const Paths& clip, FillType fill = FillType::EvenOdd)
{
    return vx::clip::BooleanNested(type, subject, clip, fill);
}

void append(Paths& to, const Paths& from)
{
    to.insert(to.end(), from.begin(), from.end());
}

Paths closedPathsOf(const OperandGroup& group)
{
    Paths out;
    for (const BooleanOperand& operand : group)
        append(out, operand.closedPaths);
    return out;
}

void append(GeometryList& to, GeometryList from)
{
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// Every path counter-clockwise, so that a positive fill covers the inside of each.
Paths counterClockwise(Paths paths)
{
    for (vx::clip::Path& path : paths)
        if (!vx::clip::Orientation(path))
            vx::clip::ReversePath(path);
    return paths;
}

// One closed outline that smart weld may merge.
struct SmartWeldItem
{
    path nodes;
    vx::clipper_poly polygon;
    vx::Bounds bounds;
    bool merge = false;
};

} // namespace

BooleanOperand buildOperand(const std::shared_ptr<DocElementEx>& element)
{
    BooleanOperand operand;
    operand.element = element;
    const ElementGeometryPtr g = element ? element->geometry() : nullptr;
    if (!g)
        return operand;
    const int n = g->pathCount();
    if (n == 1) {
        bool closed = true;
        const CPolyline2d polyline = g->polyline(0, closed);
        (closed ? operand.closedPaths : operand.openPaths).push_back(clipper_poly2::ToPath(polyline));
        return operand;
    }
    // Outlines that nest (a letter and its counter) fill even-odd: the first against the rest.
    Paths first, rest;
    for (int i = 0; i < n; ++i) {
        bool closed = true;
        const CPolyline2d polyline = g->polyline(i, closed);
        vx::clip::Path p = clipper_poly2::ToPath(polyline);
        if (!closed)
            operand.openPaths.push_back(std::move(p));
        else
            (i == 0 ? first : rest).push_back(std::move(p));
    }
    operand.closedPaths = run(ClipType::Xor, rest, first);
    return operand;
}

OperandGroup buildOperandGroup(const std::vector<std::shared_ptr<DocElementEx>>& elements)
{
    OperandGroup group;
    group.reserve(elements.size());
    for (const auto& element : elements)
        group.push_back(buildOperand(element));
    return group;
}

GeometryList pathsToGeometries(const Paths& paths)
{
    GeometryList out;
    out.reserve(paths.size());
    for (const vx::clip::Path& p : paths) {
        const CPolyline2d polyline = clipper_poly2::ToPolyline2d(p, true);
        out.push_back(PathGeometry::fromPoints(polyline.GetPoints()));
    }
    return out;
}

GeometryList booleanUnion(const OperandGroups& groups)
{
    if (groups.size() < 2)
        return {};
    Paths others;
    for (std::size_t i = 1; i < groups.size(); ++i)
        append(others, closedPathsOf(groups[i]));
    return pathsToGeometries(run(ClipType::Union, others, closedPathsOf(groups[0])));
}

GeometryList booleanIntersect(const OperandGroups& groups)
{
    if (groups.size() < 2)
        return {};
    const Paths base = closedPathsOf(groups[0]);
    GeometryList out;
    for (std::size_t i = 1; i < groups.size(); ++i)
        append(out, pathsToGeometries(run(ClipType::Intersection, closedPathsOf(groups[i]), base)));
    return out;
}

GeometryList booleanSubtract(const OperandGroups& groups)
{
    if (groups.size() < 2)
        return {};
    const Paths cutter = closedPathsOf(groups[0]);
    GeometryList out;
    for (std::size_t i = 1; i < groups.size(); ++i)
        append(out, pathsToGeometries(run(ClipType::Difference, closedPathsOf(groups[i]), cutter)));
    return out;
}

GeometryList booleanSubtractReversed(const OperandGroups& groups)
{
    return booleanSubtract(OperandGroups(groups.rbegin(), groups.rend()));
}

GeometryList booleanWeld(const OperandGroups& groups)
{
    if (groups.size() < 2)
        return {};
    Paths others;
    for (std::size_t i = 1; i < groups.size(); ++i)
        for (const BooleanOperand& operand : groups[i])
            append(others, counterClockwise(operand.closedPaths));
    return pathsToGeometries(
        run(ClipType::Union, others, counterClockwise(closedPathsOf(groups[0])), FillType::Positive));
}

GeometryList booleanSmartWeld(const OperandGroups& groups)
{
    GeometryList out;
    std::vector<SmartWeldItem> items;
    std::vector<Tab> tabs;
    for (const OperandGroup& group : groups) {
        for (const BooleanOperand& operand : group) {
            const ElementGeometryPtr g = operand.element ? operand.element->geometry() : nullptr;
            if (!g)
                continue;
            const std::vector<path> paths = g->paths();
            for (const path& p : paths) {
                if (!p.isClosed()) {
                    // A lone open path passes through whole; an open piece of a larger shape goes.
                    if (paths.size() == 1)
                        out.push_back(g);
                    continue;
                }
                SmartWeldItem item;
                item.nodes = p;
                item.polygon.AddContour(p.toPolyline(kSmartWeldFlatten), false);
                item.bounds = p.controlBounds();
                items.push_back(std::move(item));
            }
            tabs.insert(tabs.end(), g->tabs().begin(), g->tabs().end());
        }
    }
    // Only outlines that cross merge: nested ones (islands, counters) and touching ones stay apart.
    // The boxes go first, so the clips run only for outlines that may meet.
    for (std::size_t i = 0; i < items.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            SmartWeldItem &a = items[i], &b = items[j];
            if (a.bounds.Intersects(b.bounds) && a.polygon.Intersects(b.polygon) &&
                !a.polygon.Contains(b.polygon) && !b.polygon.Contains(a.polygon)) {
                a.merge = true;
                b.merge = true;
            }
        }
    }
    std::vector<vx::clipper_poly> parts;
    for (const SmartWeldItem& item : items) {
        if (item.merge)
            parts.push_back(item.polygon);
        else
            out.push_back(PathGeometry::create(item.nodes, tabs));
    }
    // United pairwise, level by level: the same region as adding one outline after another, but
    // a large merged outline is not run through the engine again for every small one.
    while (parts.size() > 1) {
        std::vector<vx::clipper_poly> next;
        next.reserve((parts.size() + 1) / 2);
        for (std::size_t k = 0; k < parts.size(); k += 2)
            next.push_back(k + 1 < parts.size() ? vx::clipper_poly::Union(parts[k], parts[k + 1]) : parts[k]);
        parts.swap(next);
    }
    const vx::clipper_poly merged = parts.empty() ? vx::clipper_poly() : parts.front();
    for (int i = 0; i < merged.NumContours(); ++i) {
        CPolyline2d contour;
        if (!merged.GetContour(i, contour))
            continue;
        contour.Close();
        out.push_back(PathGeometry::create(path::fromPoints(contour.GetPoints()), tabs));
    }
    return out;
}

} // namespace booleangeometry
