#pragma once
// An SVG drawing reduced to what the thumbnails and the document import draw from: the drawing's
// size and its shapes in document order, every path as a run of cubic segments in final units
// (viewBox and every transform applied), each shape with its stroke and fill style.

#include <QByteArray>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace svg {

enum class Units
{
    Px,
    Mm
};

enum class PaintType
{
    None,
    Color,
    Gradient
};

struct Paint
{
    PaintType type = PaintType::None;
    std::uint32_t argb = 0xff000000u; // with PaintType::Color
    std::string reference;            // the referenced id of a gradient or pattern
};

enum class LineJoin
{
    Miter,
    Round,
    Bevel
};
enum class LineCap
{
    Butt,
    Round,
    Square
};
enum class FillRule
{
    NonZero,
    EvenOdd
};

struct Box
{
    double minX = std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();

    bool isEmpty() const { return minX > maxX; }
    void add(const QPointF& p);
    void add(const Box& other);
};

// A start point, then three points per cubic segment: first control point, second control point,
// end point. Lines, quadratics and arcs are stored as cubics; the bounds are the curves' own,
// not those of their control points.
struct Path
{
    std::vector<QPointF> points;
    bool closed = false;
    Box bounds;

    std::size_t segmentCount() const { return points.empty() ? 0 : (points.size() - 1) / 3; }
};

struct Shape
{
    std::string id;
    Paint fill;
    Paint stroke;
    double opacity = 1.0; // of the whole shape, the product over its ancestors
    double fillOpacity = 1.0;
    double strokeOpacity = 1.0;
    double strokeWidth = 1.0; // in final units, scaled by the transforms
    double miterLimit = 4.0;
    LineJoin join = LineJoin::Miter;
    LineCap cap = LineCap::Butt;
    FillRule fillRule = FillRule::NonZero;
    std::vector<double> dashes; // lengths in final units; empty for a solid line
    double dashOffset = 0.0;
    Box bounds;
    std::vector<Path> paths;
};

struct Image
{
    double width = 0.0; // the document's size in final units
    double height = 0.0;
    std::vector<Shape> shapes;

    Box bounds() const;
};

// Drawings come from downloads, the clipboard and drops: these caps keep a hostile one from
// exhausting memory or the stack. Exceeding one fails the parse. Every element drawn through a
// <use> spends 16 points of the budget besides its own, so uses of uses that multiply end there
// too, after at most half a million copies.
struct ParseLimits
{
    std::size_t maxBytes = 64u * 1024u * 1024u;
    int maxDepth = 100;
    std::size_t maxPoints = 8u * 1024u * 1024u;
    // <use> inside <use>: deeper chains are skipped with a warning, not failed.
    int maxUseDepth = 32;
};

struct ParseResult
{
    std::optional<Image> image; // empty when the text is not a readable SVG
    QString error;
    // What a readable drawing left out (references that could not be followed).
    QStringList warnings;
};

// Parses SVG text (UTF-8). Units::Mm converts user units at DPI dots per inch.
ParseResult parseSvgText(const QByteArray& utf8, Units units = Units::Px, double dpi = 96.0,
                         const ParseLimits& limits = {});
ParseResult parseSvgFile(const QString& path, Units units = Units::Px, double dpi = 96.0,
                         const ParseLimits& limits = {});

} // namespace svg
