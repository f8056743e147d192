#pragma once
// The polygon arithmetic behind the boolean command: selected elements turned into integer
// operands, the six operations of the Boolean form, and their results as path geometries. Nothing
// here touches a document.
//
// Operands come in groups: each group is one outermost document group or one ungrouped element,
// and group 0, the base, is the group of the element selected last. Every side of an operation is
// filled even-odd over all its closed outlines, so outlines of one side that overlap cancel there.
// Curves enter flattened and leave as straight segments; only smart weld keeps the curves of the
// outlines it leaves alone.

#include "cad2d/GeometryReaders.h"

#include "poly/ClipperAdapter.h"

#include <memory>
#include <vector>

class DocElementEx;

namespace booleangeometry {

struct BooleanOperand
{
    // Closed outlines, even-odd filled together: outers counter-clockwise, holes clockwise.
    vx::clip::Paths closedPaths;
    // Kept for completeness; no operation reads them.
    vx::clip::Paths openPaths;
    std::shared_ptr<DocElementEx> element;
};

using OperandGroup = std::vector<BooleanOperand>;
// The base group first.
using OperandGroups = std::vector<OperandGroup>;
using GeometryList = std::vector<ElementGeometryPtr>;

// Tolerance at which smart weld flattens the outlines it may merge, in mm.
constexpr double kSmartWeldFlatten = 0.01;

BooleanOperand buildOperand(const std::shared_ptr<DocElementEx>& element);
OperandGroup buildOperandGroup(const std::vector<std::shared_ptr<DocElementEx>>& elements);

// Each gives an empty list for fewer than two groups.
// The base united with every other group (the others filled together as one side).
GeometryList booleanUnion(const OperandGroups& groups);
// The base intersected with each other group in turn, the pieces listed group after group.
GeometryList booleanIntersect(const OperandGroups& groups);
// Each other group minus the base, group after group.
GeometryList booleanSubtract(const OperandGroups& groups);
// The same on the groups in reverse order: the last group is the cutter, the base is cut.
GeometryList booleanSubtractReversed(const OperandGroups& groups);
// Everything inside any outline of any group, holes filled.
GeometryList booleanWeld(const OperandGroups& groups);
// Works with any number of groups: closed outlines that cross another one (neither holding the
// other) are merged into straight-segment outlines; the others come back as their own curves; an
// element of a single open path comes back unchanged. Every result carries the tabs of all
// operands.
GeometryList booleanSmartWeld(const OperandGroups& groups);

// One closed path geometry per path, in order, holes included; no tabs.
GeometryList pathsToGeometries(const vx::clip::Paths& paths);

} // namespace booleangeometry
