#include "cad2d/text/GlyphOutline.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QRawFont>
#include <QRegularExpression>
#include <QTransform>

#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

// Outlines are taken at a large size so that Qt's curve flattening and any integer rounding of the
// font engine stay far below a document unit once scaled down.
constexpr int kOutlinePointSize = 2000;

// What Qt gives for one glyph at the outline size, in font pixels with y down. Loading a glyph runs
// the font's hinting program and flattening it makes thousands of points; a text is rebuilt on every
// move of a drag, so each glyph is read once per font and kept.
struct CachedGlyph
{
    QPainterPath curves;
    QList<QPolygonF> polygons;
    double advance = 0.0; // measured for the glyph alone (layout flags 0): no kerning
};

using GlyphTable = std::unordered_map<quint32, std::shared_ptr<const CachedGlyph>>;

class GlyphCache
{
public:
    std::shared_ptr<GlyphTable> tableFor(const QRawFont& raw)
    {
        // The head table tells font files apart that share their names; the size and style tell the
        // instances of one file apart.
        const QString key = raw.familyName() + QLatin1Char('\n') + raw.styleName() + QLatin1Char('\n') +
                            QString::number(raw.pixelSize(), 'g', 17) + QLatin1Char('\n') +
                            QString::number(raw.weight()) + QLatin1Char('\n') + QString::number(raw.style()) +
                            QLatin1Char('\n') + QString::fromLatin1(raw.fontTable("head").toHex());
        std::lock_guard<std::mutex> lock(m_mutex);
        std::shared_ptr<GlyphTable>& table = m_tables[key];
        if (!table) {
            if (m_tables.size() > kMaxFonts) {
                m_tables.clear(); // a run holds its own table, so dropping them all is safe
                return m_tables[key] = std::make_shared<GlyphTable>();
            }
            table = std::make_shared<GlyphTable>();
        }
        return table;
    }

    std::mutex& mutex() { return m_mutex; }

private:
    static constexpr std::size_t kMaxFonts = 64;
    std::mutex m_mutex;
    std::unordered_map<QString, std::shared_ptr<GlyphTable>> m_tables;
};

GlyphCache& glyphCache()
{
    static GlyphCache cache;
    return cache;
}

struct RawRun
{
    QRawFont raw;
    std::shared_ptr<GlyphTable> table;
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
    run.table = glyphCache().tableFor(run.raw);
    run.glyphs = run.raw.glyphIndexesForString(text);
    run.scale = height / ascent;
    run.toTextSpace = QTransform::fromScale(run.scale, -run.scale);
    return true;
}

std::shared_ptr<const CachedGlyph> cachedGlyph(const RawRun& run, quint32 glyph)
{
    {
        std::lock_guard<std::mutex> lock(glyphCache().mutex());
        const auto it = run.table->find(glyph);
        if (it != run.table->end())
            return it->second;
    }
    auto g = std::make_shared<CachedGlyph>();
    g->curves = run.raw.pathForGlyph(glyph);
    g->polygons = g->curves.toSubpathPolygons();
    const QVector<QPointF> advances =
        run.raw.advancesForGlyphIndexes(QVector<quint32>{glyph}, QRawFont::LayoutFlags());
    g->advance = advances.isEmpty() ? 0.0 : advances.front().x();
    std::lock_guard<std::mutex> lock(glyphCache().mutex());
    return run.table->emplace(glyph, std::move(g)).first->second;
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
        const std::shared_ptr<const CachedGlyph> cached = cachedGlyph(run, glyph);
        GlyphOutline g;
        g.polygons.reserve(cached->polygons.size());
        for (const QPolygonF& p : cached->polygons)
            g.polygons.append(run.toTextSpace.map(p));
        g.advance = cached->advance * run.scale;
        return g;
    });
}

std::vector<GlyphPath> glyphPaths(const QString& text, QFont font, double height)
{
    return makeRun<GlyphPath>(text, font, height, [](const RawRun& run, quint32 glyph) {
        const std::shared_ptr<const CachedGlyph> cached = cachedGlyph(run, glyph);
        return GlyphPath{run.toTextSpace.map(cached->curves), cached->advance * run.scale};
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
