#pragma once
// Two-colour bitmaps and their decomposition into closed outlines along pixel edges.
//
// Coordinates are integer pixel corners with y upward: pixel (x, y) covers the unit square from
// corner (x, y) to corner (x + 1, y + 1), and row 0 is the bottom row of the picture. Every outline
// runs counter-clockwise around what it encloses, ink or hole alike.

#include "geom/Primitives.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class QImage;

namespace RichTrace {

struct IPoint
{
    std::int32_t x = 0;
    std::int32_t y = 0;

    IPoint() = default;
    IPoint(std::int32_t px, std::int32_t py) : x(px), y(py) {}

    bool operator==(const IPoint& b) const { return x == b.x && y == b.y; }
    bool operator!=(const IPoint& b) const { return !(*this == b); }
    IPoint operator-(const IPoint& b) const { return {x - b.x, y - b.y}; }
};

// The corners of one closed boundary, one unit step apart; the first point is not repeated.
using Outline = std::vector<IPoint>;

// One bit per pixel, set = ink. Pixels outside read as blank and writes to them are ignored.
class Image
{
public:
    Image() = default;
    Image(std::int32_t width, std::int32_t height) { Create(width, height); }

    // All pixels blank. Negative dimensions leave an empty 0 × 0 image and return false.
    bool Create(std::int32_t width, std::int32_t height);

    std::int32_t Width() const { return m_width; }
    std::int32_t Height() const { return m_height; }

    bool Get(std::int32_t x, std::int32_t y) const
    {
        if (!Inside(x, y))
            return false;
        const std::uint64_t i = Index(x, y);
        return (m_bits[i >> 6] >> (i & 63)) & 1u;
    }
    void Set(std::int32_t x, std::int32_t y, bool value);
    // Pixel i of row y is blank where text[i] is the background character, ink elsewhere.
    void SetRow(std::int32_t y, char background, const std::string& text);
    void Flip(std::int32_t x, std::int32_t y);
    // Inverts min(count, width) pixels from (x, y) rightward, those inside only.
    void FlipRun(std::int32_t x, std::int32_t y, std::int32_t count);
    void Invert();

    // The first ink pixel in row-major order from bit index `from` on, or -1.
    std::int64_t FindInk(std::uint64_t from) const;

private:
    bool Inside(std::int32_t x, std::int32_t y) const
    {
        return x >= 0 && y >= 0 && x < m_width && y < m_height;
    }
    std::uint64_t Index(std::int32_t x, std::int32_t y) const
    {
        return std::uint64_t(y) * std::uint64_t(m_width) + std::uint64_t(x);
    }

    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    std::vector<std::uint64_t> m_bits; // pixel (x, y) is bit y * width + x
};

// Ink where red + green + blue < 384; alpha is ignored. The picture's top row becomes the image's
// highest row. False, with the image untouched, for a null picture.
bool ImageFromQImage(const QImage& picture, Image& image);

// The first ink pixel scanning rows from y = 0 up, x from 0 up.
bool FindStartPoint(const Image& image, IPoint& point);

// Walks the boundary from the lower-left corner of an ink pixel whose lower neighbour is blank
// (FindStartPoint gives one). A start that breaks this assumption may never close: the walk then
// stops after 4 (w + 1)(h + 1) steps, logs it and returns an empty outline.
Outline TracePath(const Image& image, IPoint start);

// Inverts every pixel enclosed by the outline.
void XorPath(Image& image, const Outline& outline);

// Enclosed area in square pixels; 0 below 4 points.
double Area(const Outline& outline);

// At most 4 * minArea points and no more than minArea enclosed.
bool IsRunt(const Outline& outline, std::int32_t minArea);

// Every outline of the image in the order found: components, then the holes inside them, each
// traced after the ink around it was inverted. Consumes the image: blank afterwards unless
// cancelled. Outlines that are runts for minArea are dropped. `cancel` is read once after each
// walk and once after each fill; a cancel seen after a walk discards that walk.
std::vector<Outline> TraceAll(Image& image, std::int32_t minArea, const std::atomic<bool>& cancel);

std::vector<Point2d> ToPolygon(const Outline& outline);

} // namespace RichTrace
