#pragma once
// Draws a parsed drawing with QPainter, anti-aliased, over whatever the target holds.

#include "svg/SvgImage.h"

#include <QImage>

namespace svg {

// A drawing point p lands at p * SCALE + (TX, TY) in pixels, where whole numbers name pixel
// centres: a one-pixel outline on a whole coordinate then fills one pixel column instead of
// smearing half-covered over two.
void rasterize(const Image& image, QImage& target, double tx, double ty, double scale);

} // namespace svg
