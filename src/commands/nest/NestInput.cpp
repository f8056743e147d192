/*
 * Turns the selected elements into nest items: closed outlines with the holes and other vectors
 * that travel with them. Each usable element becomes a NestData with a polyline and an integer
 * path; closed paths are then sorted by area, given a parent each where one contains them, and
 * split by nesting depth into items and inner vectors. Open paths are attached last, as they are
 * tested against the finished items and their holes. computeBoxAreas is a separate step that a
 * caller runs before it sizes the bin.
 */
#include "commands/nest/NestInput.h"

#include "elements/DocElementEx.h"

#include "base/threads/progress.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

using namespace micronest;

namespace {

struct Box
{
    // An empty box starts inside out, so the first point sets all four sides.
    std::int64_t x0 = std::numeric_limits<std::int64_t>::max();
    std::int64_t y0 = std::numeric_limits<std::int64_t>::max();
    std::int64_t x1 = std::numeric_limits<std::int64_t>::lowest();
    std::int64_t y1 = std::numeric_limits<std::int64_t>::lowest();

    bool within(const Box& o) const { return x0 >= o.x0 && y0 >= o.y0 && x1 <= o.x1 && y1 <= o.y1; }
};

Box boxOf(const Path64& path)
{
    Box b;
    for (const Point64& p : path) {
        b.x0 = std::min<std::int64_t>(b.x0, p.X);
        b.y0 = std::min<std::int64_t>(b.y0, p.Y);
        b.x1 = std::max<std::int64_t>(b.x1, p.X);
        b.y1 = std::max<std::int64_t>(b.y1, p.Y);
    }
    return b;
}

Path64 scaledPath(const CPolyline2d& polyline)
{
    // Integer units are thousandths of a millimetre: x = 12.5 becomes 12500.
    Path64 out;
    out.reserve(polyline.Size());
    for (const Point2d& p : polyline.GetPoints())
        out.push_back({roundAway(1000.0 * p.x), roundAway(1000.0 * p.y), 0});
    return out;
}

// Points on the outer path's border are accepted, so an inner path that touches its container
// still counts as contained.
bool noPointOutside(const Path64& inner, const Path64& outer)
{
    return std::none_of(inner.begin(), inner.end(), [&outer](const Point64& p) {
        return pointInPolygon(p, outer) == PointInPolygonResult::IsOutside;
    });
}

// Stricter than noPointOutside: a single point on the border makes it false.
bool strictlyInside(const Path64& inner, const Path64& outer)
{
    return std::all_of(inner.begin(), inner.end(), [&outer](const Point64& p) {
        return pointInPolygon(p, outer) == PointInPolygonResult::IsInside;
    });
}

std::shared_ptr<NestData> makeData(const std::shared_ptr<DocElementEx>& element, double tolerance)
{
    if (!element)
        return nullptr;
    const ElementGeometryPtr geometry = element->geometry();
    // Only a geometry of exactly one path can be used; others give null and are skipped by the
    // caller.
    if (!geometry || geometry->pathCount() != 1)
        return nullptr;
    auto data = std::make_shared<NestData>();
    data->element = element;
    data->polyline = geometry->polyline(0, data->closed);
    data->polyline.Simplify(tolerance);
    data->intPath = scaledPath(data->polyline);
    if (data->closed) {
        // Closed paths get one orientation before the union. If the union comes back empty, the
        // path stays as it was.
        makePositive(data->intPath);
        Paths64 cleaned = unite({data->intPath});
        if (!cleaned.empty())
            data->intPath = std::move(cleaned.front());
    }
    return data;
}

NestItem itemFrom(const NestData& data)
{
    NestItem item;
    // Copies just the base part; the item's own lists start empty and are filled later.
    static_cast<NestData&>(item) = data;
    return item;
}

} // namespace

bool prepareNestInput(const QVector<std::shared_ptr<DocElementEx>>& elements, NestItems& items,
                      bool treatInnerAsHoles, const std::shared_ptr<vx::progress>& progress, double tolerance,
                      const std::function<bool()>& expired)
{
    const auto stopped = [&] { return (progress && progress->IsKilled()) || (expired && expired()); };
    items.clear();
    std::vector<std::shared_ptr<NestData>> open;
    std::vector<std::shared_ptr<NestData>> closed;
    for (const auto& element : elements) {
        auto data = makeData(element, tolerance);
        if (!data)
            continue;
        (data->closed ? closed : open).push_back(std::move(data));
    }
    // The items were cleared above, so a false return leaves them empty, here as well as after a
    // stop.
    if (closed.empty())
        return false;

    const std::size_t n = closed.size();
    std::vector<double> area(n);
    std::vector<Box> boxes(n);
    for (std::size_t j = 0; j < n; ++j) {
        area[j] = std::fabs(signedArea(closed[j]->intPath));
        boxes[j] = boxOf(closed[j]->intPath);
    }
    // Ascending area, list order among equals: the first container met going up is the parent.
    std::vector<std::size_t> byArea(n);
    std::iota(byArea.begin(), byArea.end(), std::size_t(0));
    std::stable_sort(byArea.begin(), byArea.end(),
                     [&area](std::size_t a, std::size_t b) { return area[a] < area[b]; });
    std::vector<std::ptrdiff_t> parent(n, -1);
    for (std::size_t r = 0; r < n; ++r) {
        const std::size_t j = byArea[r];
        // Starts behind all paths of equal area, so two identical outlines don't become each
        // other's parent and both stay items. A parent thus has a strictly larger area than its
        // child.
        auto first = std::upper_bound(byArea.begin() + std::ptrdiff_t(r), byArea.end(), area[j],
                                      [&area](double a, std::size_t k) { return a < area[k]; });
        for (auto it = first; it != byArea.end(); ++it) {
            const std::size_t k = *it;
            // A point outside the box is outside the path: the box test rules most out cheaply.
            if (boxes[j].within(boxes[k]) && noPointOutside(closed[j]->intPath, closed[k]->intPath)) {
                parent[j] = std::ptrdiff_t(k);
                break;
            }
        }
        if (stopped()) {
            items.clear();
            return false;
        }
    }

    std::vector<int> depth(n, -1);
    std::vector<std::size_t> top(n);
    for (std::size_t j = 0; j < n; ++j) {
        int d = 0;
        std::size_t k = j;
        // Ends because the area grows with each step up, which rules out a cycle. An island in a
        // hole of a plate gets depth 2 and the plate as its top.
        while (parent[k] >= 0) {
            k = std::size_t(parent[k]);
            ++d;
        }
        depth[j] = d;
        top[j] = k;
    }

    std::vector<std::ptrdiff_t> itemOf(n, -1);
    for (std::size_t j = 0; j < n; ++j) {
        // With inner vectors as holes, depths 0, 1, 2 give item, hole, item, so the island is
        // nested on its own; otherwise only the plate is an item.
        const bool isItem = treatInnerAsHoles ? depth[j] % 2 == 0 : depth[j] == 0;
        if (!isItem)
            continue;
        itemOf[j] = std::ptrdiff_t(items.size());
        items.push_back(itemFrom(*closed[j]));
    }
    // A second pass, since a container may come later in the list than what it contains. The
    // parent of an odd depth has an even one, so it is an item.
    for (std::size_t j = 0; j < n; ++j) {
        if (itemOf[j] >= 0)
            continue;
        if (treatInnerAsHoles)
            items[std::size_t(itemOf[std::size_t(parent[j])])].holes.push_back(closed[j]);
        else
            items[std::size_t(itemOf[top[j]])].attached.push_back(closed[j]);
    }

    for (const auto& o : open) {
        if (stopped()) {
            items.clear();
            return false;
        }
        for (NestItem& item : items) {
            if (clipOpenPaths({o->intPath}, {item.intPath}).empty())
                continue;
            // An open path strictly inside a hole belongs to whatever lies there, not to this
            // item.
            const bool inHole = std::any_of(item.holes.begin(), item.holes.end(), [&o](const auto& hole) {
                return strictlyInside(o->intPath, hole->intPath);
            });
            if (!inHole)
                item.attached.push_back(o);
        }
    }
    return true;
}

// Keeps the largest bounding box over all orientations: a 100 x 10 strip has 1000 upright but 6050
// at 45°, so with 8 rotations it counts as 6050.
void computeBoxAreas(NestItems& items, int rotations)
{
    for (NestItem& item : items) {
        item.boxArea = 0.0;
        for (int i = 0; i < rotations; ++i) {
            const double theta = double(i) * 2.0 * M_PI / double(rotations);
            const double c = std::cos(theta), s = std::sin(theta);
            double x0 = std::numeric_limits<double>::max(), y0 = x0;
            double x1 = std::numeric_limits<double>::lowest(), y1 = x1;
            for (const Point2d& p : item.polyline.GetPoints()) {
                const double x = p.x * c - p.y * s, y = p.x * s + p.y * c;
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
            // Without points the limits are still at their extremes, and the area stays 0.
            if (!item.polyline.GetPoints().empty())
                item.boxArea = std::max(item.boxArea, (x1 - x0) * (y1 - y0));
        }
    }
}
