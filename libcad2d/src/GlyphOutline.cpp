#include "GlyphOutline.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QRawFont>
#include <QRegularExpression>
#include <QTransform>

namespace {

// Outlines are taken at a large size so that Qt's curve flattening and any integer rounding of the
// font engine stay far below a document unit once scaled down.
constexpr int kOutlinePointSize = 2000;

struct RawRun
{
    QRawFont raw;
    QVector<quint32> glyphs;
    double scale = 0.0;
    QTransform toTextSpace; // font pixels, y down, to text space, y up
};

bool prepareRun(const QString& text, QFont& font, double height, RawRun& run)
{
    if (text.isEmpty())
        return false;
    font.setPointSize(kOutlinePointSize);
    const double ascent = QFontMetricsF(font).ascent();
    run.raw = QRawFont::fromFont(font, QFontDatabase::Any);
    if (!run.raw.isValid() || !(ascent > 0.0))
        return false;
    run.glyphs = run.raw.glyphIndexesForString(text);
    run.scale = height / ascent;
    run.toTextSpace = QTransform::fromScale(run.scale, -run.scale);
    return true;
}

// Measured for the glyph alone (layout flags 0): neighbours never change the distance.
double glyphAdvance(const RawRun& run, quint32 glyph)
{
    const QVector<QPointF> advances =
        run.raw.advancesForGlyphIndexes(QVector<quint32>{glyph}, QRawFont::LayoutFlags());
    return advances.isEmpty() ? 0.0 : advances.front().x() * run.scale;
}

// One entry per glyph of the text, made by make(run, glyph index).
template <typename Glyph, typename Make>
std::vector<Glyph> makeRun(const QString& text, QFont& font, double height, Make make)
{
    std::vector<Glyph> out;
    RawRun run;
    if (!prepareRun(text, font, height, run))
        return out;
    out.reserve(run.glyphs.size());
    for (quint32 glyph : run.glyphs)
        out.push_back(make(run, glyph));
    return out;
}

} // namespace

std::vector<GlyphOutline> glyphOutlines(const QString& text, QFont font, double height)
{
    return makeRun<GlyphOutline>(text, font, height, [](const RawRun& run, quint32 glyph) {
        GlyphOutline g;
        const QList<QPolygonF> polygons = run.raw.pathForGlyph(glyph).toSubpathPolygons();
        g.polygons.reserve(polygons.size());
        for (const QPolygonF& p : polygons)
            g.polygons.append(run.toTextSpace.map(p));
        g.advance = glyphAdvance(run, glyph);
        return g;
    });
}

std::vector<GlyphPath> glyphPaths(const QString& text, QFont font, double height)
{
    return makeRun<GlyphPath>(text, font, height, [](const RawRun& run, quint32 glyph) {
        return GlyphPath{run.toTextSpace.map(run.raw.pathForGlyph(glyph)), glyphAdvance(run, glyph)};
    });
}

QFont fontFromLegacyString(const QString& description)
{
    const bool bold = description.contains(QLatin1String("bold"), Qt::CaseInsensitive);
    const bool italic = description.contains(QLatin1String("italic"), Qt::CaseInsensitive);
    QString family = description;
    family.remove(QRegularExpression(QStringLiteral("-.*$")));
    QFont font;
    if (!font.fromString(family))
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (bold)
        font.setWeight(QFont::Bold);
    if (italic)
        font.setStyle(QFont::StyleItalic);
    return font;
}
