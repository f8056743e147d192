#pragma once
// The font every text test uses: DejaVu Sans from Debian's fonts-dejavu-core, registered with Qt by
// file so that no other installed font can stand in for it.

#include <doctest/doctest.h>

#include <QFont>
#include <QFontDatabase>
#include <QString>

#include <string>

namespace texttest {

inline const char* dejaVuSansFile()
{
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

inline QFont dejaVuSans()
{
    static const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(dejaVuSansFile()));
    REQUIRE_MESSAGE(id >= 0, "DejaVu Sans could not be loaded");
    QFont f(QFontDatabase::applicationFontFamilies(id).value(0));
    f.setStyleName(QStringLiteral("Book"));
    return f;
}

} // namespace texttest

#include "cad2d/text/TextGeometry.h"

#include <QRectF>

#include <algorithm>
#include <cmath>
#include <limits>

#include <vector>

namespace texttest {

inline QRectF boxOf(const QVector<QPolygonF>& polygons)
{
    QRectF box;
    for (const QPolygonF& p : polygons)
        box = box.isNull() ? p.boundingRect() : box.united(p.boundingRect());
    return box;
}

// The placed polygons of a text, split per glyph of its run.
inline std::vector<QVector<QPolygonF>> placedGlyphs(const TextGeometry& g)
{
    std::vector<QVector<QPolygonF>> out;
    int next = 0;
    for (const GlyphOutline& glyph : g.glyphRun()) {
        out.push_back(g.placedPolygons().mid(next, glyph.polygons.size()));
        next += glyph.polygons.size();
    }
    REQUIRE(next == g.placedPolygons().size());
    return out;
}

inline TextParams textParams(const QString& text, double height = 20.0, double spacing = 1.0,
                             int alignment = 0)
{
    TextParams p;
    p.font = dejaVuSans();
    p.text = text;
    p.fontHeight = height;
    p.spacing = spacing;
    p.alignment = alignment;
    return p;
}

inline ArcParams arcAround(double cx, double cy, bool bottom = false)
{
    ArcParams a;
    a.centerX = cx;
    a.centerY = cy;
    a.radius = std::hypot(cx, cy);
    a.enabled = true;
    a.textOnBottom = bottom;
    return a;
}

// The largest distance between corresponding points; infinite when the shapes differ in layout.
inline double polygonsDeviation(const QVector<QPolygonF>& a, const QVector<QPolygonF>& b)
{
    if (a.size() != b.size())
        return std::numeric_limits<double>::infinity();
    double worst = 0.0;
    for (int i = 0; i < a.size(); ++i) {
        if (a[i].size() != b[i].size())
            return std::numeric_limits<double>::infinity();
        for (int j = 0; j < a[i].size(); ++j)
            worst = std::max(worst, std::hypot(a[i][j].x() - b[i][j].x(), a[i][j].y() - b[i][j].y()));
    }
    return worst;
}

} // namespace texttest
