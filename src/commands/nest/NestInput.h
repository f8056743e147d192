#pragma once
// The selection as nesting items: every closed outer vector becomes one item that the engine
// places, and the vectors inside it or crossing it travel along, either as holes the engine sees
// or as passengers it ignores. The records keep their document elements, so a placement can move
// or copy exactly the elements of each item.

#include "nesting/Clipper2Adapter.h"

#include "geom/polyline/Polyline2d.h"

#include <QVector>

#include <functional>
#include <memory>
#include <vector>

class DocElementEx;
namespace vx {
class progress;
}

// One considered element: its single path simplified, in mm and in thousandths of a mm.
struct NestData
{
    std::shared_ptr<DocElementEx> element;
    CPolyline2d polyline;
    // A closed path is counter-clockwise and cleaned by a union.
    micronest::Path64 intPath;
    double boxArea = 0.0; // mm^2, set for items by computeBoxAreas
    bool closed = false;
};

struct NestItem : NestData
{
    // Travel with the item without taking part: inner vectors not treated as holes, open vectors
    // over it.
    std::vector<std::shared_ptr<NestData>> attached;
    std::vector<std::shared_ptr<NestData>> holes;
};

using NestItems = std::vector<NestItem>;

// Items in selection order, attached vectors and holes in selection order too. Elements of other
// than exactly one path are skipped. False, with no items, when no closed vector was found, or the
// progress was killed or `expired` answered true during the containment search or the matching
// of open vectors (both asked once per vector).
bool prepareNestInput(const QVector<std::shared_ptr<DocElementEx>>& elements, NestItems& items,
                      bool treatInnerAsHoles, const std::shared_ptr<vx::progress>& progress, double tolerance,
                      const std::function<bool()>& expired = {});

// Each item's largest bounding-box area over the turns i * 360 / rotations about the origin; 0 for
// rotations below 1.
void computeBoxAreas(NestItems& items, int rotations);
