#pragma once
// An import result flattened into styled paths and image boxes in the root's coordinates, with
// the transforms along the tree applied and the opacities multiplied.

#include "import/ImportResult.h"

#include <string>
#include <vector>

namespace importlib {

struct StyledPath
{
    std::string id;
    std::string layer;
    std::int32_t line = 0;
    std::vector<ImportSubpath> subpaths; // in root coordinates
    ImportStyle style;
};

// The axis-aligned box of the transformed image rectangle, in root coordinates.
struct StyledImage
{
    std::string id;
    std::string layer;
    std::int32_t line = 0;
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    std::string href;
};

struct StyledPaths
{
    std::vector<StyledPath> paths;
    std::vector<StyledImage> images;
};

namespace DxfImport {

// Both readers fill the same record.
using Result = ImportResult;

// The root with the identity and the default style.
StyledPaths pathsFromResult(const ImportResult& result);
// GROUP's contents under BASE (the group's own transform applies first) and BASESTYLE's opacity
// and visibility. Paths and images come in depth-first order. A shape's stroke width is its own:
// the transforms do not scale it. Arcs stay arcs under translations and uniform scales and become
// cubic Béziers otherwise.
StyledPaths pathsFromGroup(const ImportGroup& group, const Transform2D& base, const ImportStyle& baseStyle);

} // namespace DxfImport

} // namespace importlib
