#pragma once
// Colour and style records of imported shapes, as both readers of the import library fill them.

#include <cstdint>

namespace importlib {

struct RgbaColor
{
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255; // 255 is opaque

    friend bool operator==(const RgbaColor& x, const RgbaColor& y)
    {
        return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
    }
    friend bool operator!=(const RgbaColor& x, const RgbaColor& y) { return !(x == y); }
};

// The defaults are the style a document's root element is read over. Opacities and the stroke
// width are kept as read, never clamped: they describe the file, not what is drawn.
struct ImportStyle
{
    bool hasFill = true;
    RgbaColor fill;
    bool hasStroke = false;
    RgbaColor stroke;
    float strokeWidth = 1.0f;
    float opacity = 1.0f;
    float fillOpacity = 1.0f;
    float strokeOpacity = 1.0f;
    std::int32_t lineJoin = 0; // 0 miter, 1 round, 2 bevel
    std::int32_t lineCap = 0;  // 0 butt, 1 round, 2 square
    std::int32_t fillRule = 0; // 0 nonzero, 1 evenodd
    bool visible = true;
};

} // namespace importlib
