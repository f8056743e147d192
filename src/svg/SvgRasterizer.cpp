#include "svg/SvgRasterizer.h"

#include "svg/StrokeDashes.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <vector>

namespace svg {

namespace {

QColor colorOf(const Paint& paint, double opacity)
{
    QColor color = QColor::fromRgba(paint.argb);
    if (paint.type == PaintType::Gradient)
        color = QColor(128, 128, 128); // gradients are not resolved: a neutral tone shows the area
    color.setAlphaF(std::clamp(color.alphaF() * opacity, 0.0, 1.0));
    return color;
}

QPainterPath painterPath(const Shape& shape)
{
    QPainterPath result;
    result.setFillRule(shape.fillRule == FillRule::EvenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    for (const Path& path : shape.paths) {
        if (path.points.empty())
            continue;
        result.moveTo(path.points[0]);
        for (std::size_t i = 1; i + 2 < path.points.size(); i += 3)
            result.cubicTo(path.points[i], path.points[i + 1], path.points[i + 2]);
        if (path.closed)
            result.closeSubpath();
    }
    return result;
}

QPen penOf(const Shape& shape)
{
    // Qt takes width 0 for a cosmetic one-pixel pen; SVG draws nothing.
    if (shape.stroke.type == PaintType::None || !(shape.strokeWidth > 0.0) ||
        !std::isfinite(shape.strokeWidth))
        return QPen(Qt::NoPen);
    QPen pen(QBrush(colorOf(shape.stroke, shape.strokeOpacity)), shape.strokeWidth);
    pen.setCapStyle(shape.cap == LineCap::Round    ? Qt::RoundCap
                    : shape.cap == LineCap::Square ? Qt::SquareCap
                                                   : Qt::FlatCap);
    pen.setJoinStyle(shape.join == LineJoin::Round   ? Qt::RoundJoin
                     : shape.join == LineJoin::Bevel ? Qt::BevelJoin
                                                     : Qt::SvgMiterJoin);
    pen.setMiterLimit(shape.miterLimit);
    return pen;
}

// Dashes are cut here rather than by Qt, in pixels and only where they can be seen (see
// StrokeDashes.h): Qt's dasher never ends on a long line far from the origin.
void strokeDashed(QPainter& painter, const QPainterPath& path, const Shape& shape, const QPen& pen,
                  const QRect& target)
{
    const QTransform toDevice = painter.worldTransform();
    const double scale = std::sqrt(std::abs(toDevice.determinant()));
    const double width = pen.widthF() * scale;
    std::vector<double> pattern;
    for (double dash : shape.dashes)
        pattern.push_back(dash * scale);
    // A miter reaches miter limit / 2 widths from the line, a square cap 0.71 widths.
    const double reach = width * std::max(shape.miterLimit, 1.5) * 0.5 + 2.0;
    const QRectF view = QRectF(target).adjusted(-reach, -reach, reach, reach);
    const QPainterPath devicePath = toDevice.map(path);
    const DashedStroke dashed = dashesInView(devicePath, pattern, shape.dashOffset * scale, view);

    QPen solid = pen;
    solid.setWidthF(width);
    QColor ink = pen.color();
    if (dashed.solid)
        ink.setAlphaF(std::clamp(ink.alphaF() * dashed.inkShare, 0.0, 1.0));
    painter.save();
    painter.resetTransform();
    QPainterPathStroker stroker(solid);
    painter.fillPath(stroker.createStroke(dashed.solid ? devicePath : dashed.dashes), ink);
    painter.restore();
}

} // namespace

void rasterize(const Image& image, QImage& target, double tx, double ty, double scale)
{
    if (target.isNull() || !(scale > 0.0) || !std::isfinite(scale) || !std::isfinite(tx) ||
        !std::isfinite(ty))
        return;
    QPainter painter(&target);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(tx + 0.5, ty + 0.5);
    painter.scale(scale, scale);
    for (const Shape& shape : image.shapes) {
        const QPainterPath path = painterPath(shape);
        painter.setOpacity(std::clamp(shape.opacity, 0.0, 1.0));
        if (shape.fill.type != PaintType::None)
            painter.fillPath(path, colorOf(shape.fill, shape.fillOpacity));
        const QPen pen = penOf(shape);
        if (pen.style() != Qt::NoPen) {
            // Qt's own thin strokes come out about a tenth lighter than their area; filling the
            // stroke's outline gives the exact coverage.
            if (!shape.dashes.empty()) {
                strokeDashed(painter, path, shape, pen, target.rect());
            } else {
                QPainterPathStroker stroker(pen);
                painter.fillPath(stroker.createStroke(path), pen.brush());
            }
        }
    }
}

} // namespace svg
