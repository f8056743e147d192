#pragma once
// The black-and-white picture the tracer sees: what the trace dialog previews and traces.

#include <QImage>

// An ARGB32 picture of the source's size: pixels with alpha below 128 turn transparent white;
// the others opaque black where (brightness < threshold) differs from invert, else opaque white.
// Brightness is (red + green + blue) / 765; the threshold is at least 0.01.
QImage monochromeImage(const QImage& source, bool invert, double threshold);
