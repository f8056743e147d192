#pragma once
// One line of text as an element geometry: a text in a font scaled to a height, laid out on a
// straight baseline or around a circle, and placed in the document by a transform. Like every
// element geometry it is immutable once made; each change builds a new one.

#include "cad2d/ElementGeometry.h"
#include "cad2d/text/GlyphOutline.h"

#include <QFont>
#include <QJsonObject>

struct TextParams
{
    QFont font;
    QString text;
    double fontHeight = 20.0;
    double spacing = 1.0;
    int alignment = 0; // 0 start, 1 centre, 2 end; on an arc any other value starts at the origin
};

// Text on a circle. The centre is in text space; the layout takes the radius as the centre's
// distance from the text origin, so radius and angleOffset are only carried for the arc editor.
struct ArcParams
{
    double centerX = 0.0;
    double centerY = -25.4;
    double radius = 25.4;
    double angleOffset = 0.0;
    bool enabled = false;
    bool textOnBottom = false;
};

class TextGeometry final : public ElementGeometry
{
    struct Key
    {
        explicit Key() = default;
    };

public:
    using ConstPtr = std::shared_ptr<TextGeometry const>;

    // Public only for std::make_shared; build through the factories below.
    explicit TextGeometry(Key);
    TextGeometry(Key, const QTransform& transform, const TextParams& params);
    // Tabs are fitted onto the new outline after the layout.
    TextGeometry(Key, const QTransform& transform, const TextParams& params, const std::vector<Tab>& tabs,
                 const ArcParams& arc);
    // Copies the text settings and the transform; the arc takes its defaults and no tab is kept.
    TextGeometry(const TextGeometry& other);

    static ConstPtr create(const QTransform& transform, const QString& text, const QFont& font,
                           double fontHeight, double spacing);
    static ConstPtr createFull(const QTransform& transform, const TextParams& params,
                               const std::vector<Tab>& tabs, const ArcParams& arc);
    static ConstPtr createFromParams(const QTransform& transform, const TextParams& params);
    // Never empty: missing or unreadable values take their defaults.
    static ConstPtr fromJson(const QJsonObject& o);

    ConstPtr withArc(const ArcParams& arc) const;        // drops the tabs
    ConstPtr withParams(const TextParams& params) const; // drops the tabs
    ConstPtr withArcCenter(double x, double y) const;    // x, y in document space
    ConstPtr translatedTo(double x, double y) const;     // the arc centre stays put
    QPointF position() const { return m_transform.map(QPointF(0.0, 0.0)); }
    QPointF mappedArcCenter() const { return m_transform.map(QPointF(m_arc.centerX, m_arc.centerY)); }
    // The placed glyphs with their curves, one painter path per glyph, in document space.
    QVector<QPainterPath> buildOutlines() const;

    // For a geometry still being built; shared geometries are constant.
    void applyTransform(const QTransform& t);
    void setText(const QString& text);
    void setHeight(double fontHeight); // lays out again without new glyphs

    TextParams params() const;
    const QFont& font() const { return m_font; }
    const QString& text() const { return m_text; }
    double fontHeight() const { return m_fontHeight; }
    double spacing() const { return m_spacing; }
    int alignment() const { return m_alignment; }
    const ArcParams& arc() const { return m_arc; }
    const QTransform& transform() const { return m_transform; }
    const std::vector<GlyphOutline>& glyphRun() const { return m_glyphRun; }
    const QVector<QPolygonF>& placedPolygons() const { return m_placedPolygons; }
    QString fontFamily() const { return m_font.family(); }
    QString fontStyleName() const { return m_font.styleName(); }
    QString fontDisplayName() const { return fontFamily() + QLatin1String(" - ") + fontStyleName(); }

    const char* typeName() const override { return "text"; }
    QJsonObject toJson() const override;
    Ptr transformed(const QTransform& t) const override;
    // Always empty: text turns into curves through buildOutlines.
    std::shared_ptr<PathGeometry const> toPathGeometry() const override { return nullptr; }
    const std::vector<Tab>& tabs() const override { return m_tabList; }
    Ptr withoutTabs() const override;
    Ptr withTabs(const std::vector<Tab>& tabs) const override;
    QRectF boundingRect() const override { return m_outlinePath.boundingRect(); }
    // -1 for a text without outline.
    double distanceTo(double x, double y) const override;
    int pathCount() const override { return m_placedPolygons.size(); }
    CPolyline2d polyline(int i, bool& closed) const override;
    std::vector<path> paths() const override;
    bool isOpen() const override { return false; }
    QPainterPath painterPath() const override { return m_outlinePath; }
    const QPainterPath& painterPathRef() const override { return m_outlinePath; }
    SnapPoint nearestSnapPoint(double x, double y) const override;
    void appendSnapPoints(QVector<SnapPoint>& points) const override { points += m_snapList; }
    QString toSvg(const QTransform& t) const override;

private:
    // New glyphs for the text, then layout().
    void rebuild();
    // Places the current glyph run and derives the outline path and the snap points.
    void layout();
    void layoutOnLine();
    void layoutOnArc();
    void fitTabs();

    QFont m_font;
    QString m_text;
    double m_fontHeight = 20.0;
    double m_spacing = 1.0;
    int m_alignment = 0;
    ArcParams m_arc;
    std::vector<Tab> m_tabList;
    std::vector<GlyphOutline> m_glyphRun;
    QVector<QPolygonF> m_placedPolygons;
    QTransform m_transform;
    QPainterPath m_outlinePath;
    QVector<SnapPoint> m_snapList;
};
