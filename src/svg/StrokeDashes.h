#pragma once
// Cuts a stroke into its dashes, in device pixels, keeping only the dashes that can reach the view.
//
// Qt's own dasher walks a segment by adding dash lengths to a running position. Far from the
// origin a short dash is below half the spacing of doubles there, the position stops moving and
// the walk never ends (a two-unit dash past 5e16 units, as in a line out to 1.9e20 and back);
// within range it still makes one dash per repeat however far out of view. Here the phase is
// carried across the out-of-view part of a segment in one step, and dashes are walked only over
// the part inside the view, whose coordinates are small.

#include <QPainterPath>
#include <QRectF>

#include <cstddef>
#include <vector>

namespace svg {

// Pattern entries walked for one stroke at most: Qt strokes that many dashes in some tens of
// milliseconds, and a 250 x 250 thumbnail has fewer pixels (62500) than that, so a finer pattern
// cannot show as dashes and is drawn as a solid line carrying its share of ink instead.
inline constexpr double kMaxDashSteps = 65536.0;

struct DashedStroke
{
    QPainterPath dashes;   // open subpaths in device pixels, one per dash run
    bool solid = false;    // the pattern cannot show here: stroke the whole path instead
    double inkShare = 1.0; // with `solid`, the part of the pattern that is drawn
};

// PATH is in device pixels; PATTERN holds on and off lengths in pixels, all finite and not
// negative, starting with a dash; OFFSET shifts the pattern's start along each subpath, as in SVG.
// VIEW is the region whose dashes are kept, grown by the reach of the pen.
DashedStroke dashesInView(const QPainterPath& path, const std::vector<double>& pattern, double offset,
                          const QRectF& view, double maxSteps = kMaxDashSteps);

} // namespace svg
