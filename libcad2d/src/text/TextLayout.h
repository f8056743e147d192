#pragma once
// Placement of glyph runs along a baseline or around a circle, shared by the polygon layout of a text
// geometry and its outline with curves.

#include "cad2d/text/GlyphOutline.h"

#include <QTransform>

#include <vector>

// Largest minus smallest x of the glyph's points; 0 without points.
double glyphOutlineWidth(const GlyphOutline& glyph);
double glyphOutlineWidth(const GlyphPath& glyph);

// Advances times spacing of all glyphs but the last, plus the last glyph's outline width.
double textRunWidth(const std::vector<GlyphOutline>& run, double spacing);
double textRunWidth(const std::vector<GlyphPath>& run, double spacing);

// Appends each polygon mapped through t.
void appendPlacedGlyph(const QTransform& t, const QVector<QPolygonF>& glyph, QVector<QPolygonF>& out);

// The circle a text runs along, in text space, and the cap height that is centred on it.
struct ArcFrame
{
    double cx = 0.0;
    double cy = 0.0;
    double radius = 0.0;     // distance from the centre to the text origin
    double startAngle = 0.0; // direction from the centre to the text origin
    double capHeight = 0.0;
    double direction = 1.0; // -1 when the text runs under the circle
};

// Where along the circle the first glyph's origin lies, from the text origin.
double arcStartPosition(int alignment, double runWidth, double firstGlyphWidth, double direction);
// Maps a glyph of outline width w at arc position s onto the circle, in text space.
QTransform arcGlyphTransform(const ArcFrame& frame, double s, double w);
// The pen position of the first glyph on a straight baseline.
double lineStartPosition(int alignment, double runWidth);
