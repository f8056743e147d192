#pragma once
// The values the job's numbers may take. The Job Setup, Tile Setup, grid and background forms test
// what is typed against these ranges and start from their fallbacks, and a design file's numbers
// are held to the same ranges when it is opened, so that the two never drift apart. A fallback is
// what stands in for a value that is no number at all. Lengths are millimetres; a length field in
// inches has bounds of its own, not the millimetre ones converted.

#include "base/numeric.h"
#include "document/TileSettings.h"

#include <cmath>
#include <limits>

struct LengthLimit
{
    vx::NumberRange mm;
    double lowInch = 0.0;
    double highInch = 0.0;
};

namespace joblimits {

inline constexpr LengthLimit kWidth{{1.0, 5000.0, 203.2}, 0.1, 200.0};
inline constexpr LengthLimit kHeight{{1.0, 5000.0, 203.2}, 0.1, 200.0};
inline constexpr LengthLimit kThickness{{0.1, 500.0, 19.05}, 0.005, 20.0};
inline constexpr LengthLimit kRetract{{0.25, 50.0, 6.35}, 0.01, 20.0};
inline constexpr LengthLimit kGridSpacing{{0.1, 5000.0, 12.7}, 0.005, 20.0};

inline constexpr LengthLimit kTileHeight{{1.0, 3000.0, 508.0}, 0.1, 1000.0};
inline constexpr LengthLimit kTileOverlap{{1.0, 300.0, 12.7}, 0.1, 10.0};
inline constexpr LengthLimit kTileMargin{{0.0, 3000.0, 25.4}, 0.0, 300.0};

inline constexpr vx::NumberRange kBackgroundScale{0.05, 1000.0, 1.0};
inline constexpr vx::NumberRange kBackgroundOpacity{0.05, 1.0, 0.5};
// Neither has a field: the picture is turned and dragged. A turn is one of at most a whole circle
// either way, and a picture 100 m away from the stock is damage, not a place.
inline constexpr vx::NumberRange kBackgroundRotation{-360.0, 360.0, 0.0};
inline constexpr vx::NumberRange kBackgroundPosition{-100000.0, 100000.0, 0.0};

// The program zero lies where the Job Setup can put it: on the stock, its Z from the top face (0)
// down to the bottom (-thickness).
inline vx::NumberRange zeroX(double width)
{
    return {0.0, width, 0.0};
}
inline vx::NumberRange zeroY(double height)
{
    return {0.0, height, 0.0};
}
inline vx::NumberRange zeroZ(double thickness)
{
    return {-thickness, 0.0, 0.0};
}

// The strips that cover a stock of the height: one without tiling; saturates instead of
// overflowing for a tiny strip.
inline int tileCount(double stockHeight, const TileSettings& tiles)
{
    if (!tiles.enabled || !(tiles.tileHeight > 0.0))
        return 1;
    const double n = std::ceil(stockHeight / tiles.tileHeight);
    if (!(n < double(std::numeric_limits<int>::max())))
        return std::numeric_limits<int>::max();
    return n < 1.0 ? 1 : int(n);
}

// The strip being cut is one of them.
inline vx::NumberRange tileIndex(int tileCount)
{
    return {0.0, double(tileCount > 1 ? tileCount - 1 : 0), 0.0};
}

} // namespace joblimits
