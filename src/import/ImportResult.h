#pragma once
// What both readers of the import library deliver: a tree of groups, shapes and images, each with
// its own style and local transform (nothing composed), the drawing's size and units, and the
// warnings. Plain values: a copy owns everything below it.

#include "import/ImportStyle.h"
#include "import/Transform2D.h"

#include <array>
#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace importlib {

// Path segments start where the previous one ended; all values in the shape's own coordinates.
struct MoveTo
{
    double x = 0.0;
    double y = 0.0;
};
struct LineTo
{
    double x = 0.0;
    double y = 0.0;
};
struct CubicTo
{
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
    double x = 0.0;
    double y = 0.0;
};
struct QuadTo
{
    double x1 = 0.0;
    double y1 = 0.0;
    double x = 0.0;
    double y = 0.0;
};
// The endpoint form of SVG path data; rotation in degrees.
struct ArcTo
{
    double rx = 0.0;
    double ry = 0.0;
    double rotation = 0.0;
    bool largeArc = false;
    bool sweep = false;
    double x = 0.0;
    double y = 0.0;
};
struct ClosePath
{};

using PathSegment = std::variant<MoveTo, LineTo, CubicTo, QuadTo, ArcTo, ClosePath>;

struct ImportSubpath
{
    std::vector<PathSegment> segments;
    bool closed = false;
};

struct ImportElement;

struct ImportGroup
{
    std::string id;
    Transform2D transform; // the group's coordinates to its parent's
    // Only opacity and visible act on the contents when the tree is flattened.
    ImportStyle style;
    std::vector<ImportElement> children; // in file order
};

struct ImportShape
{
    std::string id;
    std::string layer;
    std::int32_t line = 0; // source line in the file
    std::vector<ImportSubpath> subpaths;
    ImportStyle style;
    Transform2D transform;
};

struct ImportImage
{
    std::string id;
    std::string layer;
    std::int32_t line = 0;
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    std::string href; // as written; the picture is not loaded
    Transform2D transform;
};

struct ImportElement
{
    using Node = std::variant<ImportGroup, ImportShape, ImportImage>;

    ImportElement(ImportGroup group) : node(std::move(group)) {}
    ImportElement(ImportShape shape) : node(std::move(shape)) {}
    ImportElement(ImportImage image) : node(std::move(image)) {}

    Node node;
};

// Children vectors grow by moving, never by copying whole subtrees.
static_assert(std::is_nothrow_move_constructible_v<ImportElement>);

struct ImportResult
{
    double width = 0.0;              // as declared (SVG)
    double height = 0.0;             // as declared (SVG)
    double unitScale = 1.0;          // millimetres per drawing unit
    bool hasUnits = false;           // the file declared its units
    std::array<double, 4> viewBox{}; // min-x, min-y, width, height
    bool hasViewBox = false;
    ImportGroup root;
    std::vector<std::string> warnings; // in the order they arose
};

} // namespace importlib
