#pragma once
// The values the job's numbers may take, twice over. The Job Setup, Tile Setup, grid and background
// forms test what is typed against the first ranges and start from their fallbacks. A design file
// is held to the second, wider ones when it is opened: they take in every value the program itself
// writes (a form in either unit, a drag, the stock a drawing gives when it is opened, the settings
// a new design starts from, what the document keeps by itself), so that such a design opens as it
// was saved; only a number that is not finite, or one that no design can mean, lies outside them.
// A fallback is what stands in for a value that is no number at all. Lengths are millimetres; a
// length field in inches has bounds of its own, not the millimetre ones converted.

#include "base/numeric.h"
#include "document/TileSettings.h"
#include "toolpaths/LengthLimit.h"

#include <cmath>
#include <limits>

namespace joblimits {

// What the document keeps by itself, whatever it is given.
inline constexpr double kLeastStockSide = 25.0;
inline constexpr double kLeastThickness = 0.1;
inline constexpr double kLeastGridSpacing = 0.1;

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

// ---- What an opened design may hold.

// No design means a stock, a strip or a step longer than 100 m, nor a program zero more than 10 m
// away from its stock.
inline constexpr double kFarLength = 100000.0;
inline constexpr double kFarFromStock = 10000.0;

inline constexpr vx::NumberRange kWidthInFile{kLeastStockSide, kFarLength, kWidth.mm.fallback};
inline constexpr vx::NumberRange kHeightInFile{kLeastStockSide, kFarLength, kHeight.mm.fallback};
inline constexpr vx::NumberRange kThicknessInFile{kLeastThickness, kFarLength, kThickness.mm.fallback};
// Traverses at the top face or below it cut the stock; under a thousandth of a millimetre the
// program's Z prints as the top face.
inline constexpr vx::NumberRange kRetractInFile{0.001, kFarLength, kRetract.mm.fallback};
inline constexpr vx::NumberRange kGridSpacingInFile{kLeastGridSpacing, kFarLength, kGridSpacing.mm.fallback};

inline constexpr vx::NumberRange kTileHeightInFile{kTileHeight.mm.low, kFarLength, kTileHeight.mm.fallback};
// Strips that meet without overlapping are a design; strips with a gap between them are not.
inline constexpr vx::NumberRange kTileOverlapInFile{0.0, kFarLength, kTileOverlap.mm.fallback};
inline constexpr vx::NumberRange kTileMarginInFile{0.0, kFarLength, kTileMargin.mm.fallback};

// Only the Background form writes scale and opacity, but any picture that shows is a design: a
// scale of at least a thousandth, an opacity above none and up to full.
inline constexpr vx::NumberRange kBackgroundScaleInFile{0.001, kFarLength, kBackgroundScale.fallback};
inline constexpr vx::NumberRange kBackgroundOpacityInFile{0.001, 1.0, kBackgroundOpacity.fallback};
// Neither has a field: the picture is dragged, and nothing turns it. A turn is one of at most a
// whole circle either way, and a picture 100 m away from the stock is damage, not a place.
inline constexpr vx::NumberRange kBackgroundRotation{-360.0, 360.0, 0.0};
inline constexpr vx::NumberRange kBackgroundPosition{-kFarLength, kFarLength, 0.0};

// The Job Setup puts the program zero on a corner or the centre of the stock and its Z on the top
// or the bottom face, but a zero of the user's own stays where it is when the stock changes, and a
// zero on a fence or a jig beside the stock is common: it may lie up to 10 m from the stock, in Z
// above the top face (Z 0 there) or below the bottom (-thickness).
inline vx::NumberRange zeroX(double width)
{
    return {-kFarFromStock, width + kFarFromStock, 0.0};
}
inline vx::NumberRange zeroY(double height)
{
    return {-kFarFromStock, height + kFarFromStock, 0.0};
}
inline vx::NumberRange zeroZ(double thickness)
{
    return {-(thickness + kFarFromStock), kFarFromStock, 0.0};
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
