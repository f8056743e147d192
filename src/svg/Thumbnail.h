#pragma once
// Square previews of SVG drawings for the design-element library: every shape as a thin black
// outline without fill, scaled uniformly to fit with a margin and centred on a transparent ground.

#include <QImage>
#include <QString>

namespace svg {

// Null on an unreadable file or text, or when the image cannot be allocated.
QImage rasterizeSvgFile(const QString& path, int size, int margin, double strokeWidth);
QImage rasterizeSvgText(const QString& text, int size, int margin, double strokeWidth);
QImage rasterizeSvg(bool fromFile, const QString& source, int size, int margin, double strokeWidth);

} // namespace svg
