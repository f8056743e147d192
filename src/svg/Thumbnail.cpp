#include "svg/Thumbnail.h"

#include "svg/SvgImage.h"
#include "svg/SvgRasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace svg {

namespace {

// Truncation toward zero that stays defined for any double.
int truncated(double value)
{
    if (std::isnan(value))
        return 0;
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(value, lo, hi));
}

} // namespace

QImage rasterizeSvg(bool fromFile, const QString& source, int size, int margin, double strokeWidth)
{
    ParseResult parsed =
        fromFile ? parseSvgFile(source, Units::Px) : parseSvgText(source.toUtf8(), Units::Px);
    if (!parsed.image) {
        std::printf("Could not open SVG image.\n");
        std::fflush(stdout);
        return QImage();
    }
    Image& image = *parsed.image;

    // The curves' own bounds frame the drawing, so that its outline fills the square and is
    // centred; they stay fractional so that a drawing under one unit wide is framed like its
    // enlargement.
    Box box = image.bounds();
    if (box.isEmpty())
        box = Box{0.0, 0.0, 0.0, 0.0};
    const double width = box.maxX - box.minX;
    const double height = box.maxY - box.minY;
    std::printf("Document Dimensions %d x %d\n", truncated(image.width), truncated(image.height));
    std::printf("Geometry Dimensions %d x %d\n", truncated(width), truncated(height));

    // A zero extent gives an infinite quotient, so the other direction decides.
    const double room = size - margin;
    const double scale = std::min(room / height, room / width);
    std::printf("Scale %f\n", scale);

    for (Shape& shape : image.shapes) {
        shape.stroke = Paint{PaintType::Color, 0xff000000u, {}};
        shape.strokeOpacity = 1.0;
        shape.strokeWidth = strokeWidth / scale;
        shape.fill = Paint();
    }

    QImage result(size, size, QImage::Format_ARGB32_Premultiplied);
    if (result.isNull()) {
        std::printf("Could not alloc image buffer.\n");
        std::fflush(stdout);
        return QImage();
    }
    result.fill(Qt::transparent);
    if (!(scale > 0.0) || !std::isfinite(scale)) {
        std::fflush(stdout);
        result.reinterpretAsFormat(QImage::Format_ARGB32); // nothing to frame: all transparent
        return result;
    }
    std::printf("Rasterizing image %d x %d\n", size, size);
    std::fflush(stdout);

    const double tx = truncated(-box.minX * scale + (size - width * scale) * 0.5);
    const double ty = truncated(-box.minY * scale + (size - height * scale) * 0.5);
    rasterize(image, result, tx, ty, scale);
    // Black ink reads the same premultiplied or not: relabelling spares a converting copy.
    result.reinterpretAsFormat(QImage::Format_ARGB32);
    return result;
}

QImage rasterizeSvgFile(const QString& path, int size, int margin, double strokeWidth)
{
    return rasterizeSvg(true, path, size, margin, strokeWidth);
}

QImage rasterizeSvgText(const QString& text, int size, int margin, double strokeWidth)
{
    return rasterizeSvg(false, text, size, margin, strokeWidth);
}

} // namespace svg
