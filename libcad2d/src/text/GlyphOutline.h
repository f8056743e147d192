#pragma once
// Glyph runs of a text in a font, through Qt's raw fonts. Coordinates are in text space: the glyph's
// origin on the baseline at (0, 0), x to the right, y up, in document units; the run is scaled so
// that the font's ascent ends at the requested height.

#include <QFont>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>
#include <QVector>

#include <vector>

struct GlyphOutline
{
    QVector<QPolygonF> polygons; // one per contour; empty for a glyph without contours
    double advance = 0.0;        // to the next glyph's origin, without kerning
};

struct GlyphPath
{
    QPainterPath curves;
    double advance = 0.0;
};

// One entry per glyph the font gives for the text, in text order. Empty for an empty text and for a
// font the platform cannot turn into a raw font. The font is a copy because its size is changed.
std::vector<GlyphOutline> glyphOutlines(const QString& text, QFont font, double height);
std::vector<GlyphPath> glyphPaths(const QString& text, QFont font, double height);

// Reads the older "family-style" description: the family before the first dash, with the words
// bold and italic honoured wherever they stand. Falls back to the system font when nothing reads.
QFont fontFromLegacyString(const QString& description);
