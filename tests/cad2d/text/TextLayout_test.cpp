/*
 * Checks how TextGeometry lays out text along a straight baseline and along an arc, with one font
 * and a text height of 20 units. Two builders make the geometry, and other helpers recover a
 * glyph's placement by comparing its placed polygons with its own ones from glyphRun(), which
 * relies on both keeping the same order. Expected values come from HarfBuzz's hb-view, from
 * advances and outline widths, or from an untransformed copy of the same text. The arc cases check
 * directions and distances from the centre instead of exact positions.
 */
#include "cad2d/text/TextLayout.h"

#include "cad2d/text/TextGeometry.h"
#include "testsupport.h"
#include "textfont.h"

#include <doctest/doctest.h>

#include <QRegularExpression>

#include <cmath>
#include <vector>

using namespace texttest;

namespace {

using Text = TextGeometry::ConstPtr;

Text lineText(const QString& s, double spacing = 1.0, int alignment = 0, const QTransform& t = QTransform())
{
    return TextGeometry::createFull(t, textParams(s, 20.0, spacing, alignment), {}, ArcParams());
}

Text arcText(const QString& s, const ArcParams& arc, int alignment = 0, const QTransform& t = QTransform())
{
    return TextGeometry::createFull(t, textParams(s, 20.0, 1.0, alignment), {}, arc);
}

// Pen positions of the text in font units as HarfBuzz shapes it without kerning.
std::vector<double> harfBuzzPenPositions(const std::string& text)
{
    // Kerning is switched off so that the positions are plain sums of advances. The size of 2048
    // makes the x values come out in font units, and a zero margin keeps an offset out of them.
    const tsupport::ProcessResult r =
        tsupport::RunProgram("/usr/bin/hb-view", {"--features=-kern", "--font-size=2048", "--margin=0",
                                                  "--output-format=svg", dejaVuSansFile(), text});
    REQUIRE_MESSAGE(r.exitCode == 0, r.err);
    std::vector<double> xs;
    // The SVG draws each glyph with a use element, so the x attributes, read in document order,
    // give one pen position per drawn glyph.
    const QRegularExpression use(QStringLiteral("<use [^>]*x=\"([-0-9.]+)\""));
    auto it = use.globalMatch(QString::fromStdString(r.out));
    while (it.hasNext())
        xs.push_back(it.next().captured(1).toDouble());
    return xs;
}

double minX(const QVector<QPolygonF>& polygons)
{
    return boxOf(polygons).left();
}

// Where glyph i's origin went on a straight baseline: its placed box against its own box.
std::vector<double> placedOrigins(const TextGeometry& g)
{
    const std::vector<QVector<QPolygonF>> placed = placedGlyphs(g);
    std::vector<double> out;
    for (std::size_t i = 0; i < placed.size(); ++i)
        out.push_back(placed[i].isEmpty() ? NAN : minX(placed[i]) - minX(g.glyphRun()[i].polygons));
    return out;
}

QPointF centreOf(const QVector<QPolygonF>& polygons)
{
    return boxOf(polygons).center();
}

} // namespace

TEST_CASE("Glyphs along a line stand where HarfBuzz puts them, for every alignment and spacing")
{
    const std::string text = "Quarvel";
    const std::vector<double> hb = harfBuzzPenPositions(text);
    REQUIRE(hb.size() == text.size());

    struct Case
    {
        int alignment;
        double spacing;
    };
    const Case cases[] = {{0, 1.0}, {1, 1.0}, {2, 1.0}, {3, 1.0}, {0, 1.5}, {1, 0.8}, {2, 1.5}};
    for (const Case& c : cases) {
        CAPTURE(c.alignment);
        CAPTURE(c.spacing);
        const Text g = lineText(QString::fromStdString(text), c.spacing, c.alignment);
        const std::vector<GlyphOutline>& run = g->glyphRun();
        // The text is ASCII, so its byte count equals its glyph count as long as no ligature
        // forms. The loop below needs this to use one index for both hb and the run.
        REQUIRE(run.size() == text.size());
        // The second pen position is the first glyph's advance in font units, so dividing the two
        // advances gives the scale without relying on the font's metrics.
        const double k = run[0].advance / hb[1]; // font units to document units
        // Spacing multiplies the advances before the last glyph but not that glyph's outline. With
        // a width of 80, alignment 1 starts at -40 and the snap points below fall at -40, 0 and
        // 40.
        const double width = c.spacing * hb.back() * k + glyphOutlineWidth(run.back());
        const double x0 = c.alignment == 1 ? -width / 2.0 : c.alignment == 2 ? -width : 0.0;
        const std::vector<double> origins = placedOrigins(*g);
        for (std::size_t i = 0; i < origins.size(); ++i) {
            CAPTURE(i);
            CHECK(std::abs(origins[i] - (x0 + c.spacing * hb[i] * k)) < 1e-3);
        }
        // The baseline runs over the run's width, whatever the alignment.
        QVector<SnapPoint> snaps;
        g->appendSnapPoints(snaps);
        REQUIRE(snaps.size() == 3);
        CHECK(snaps[0].x == doctest::Approx(x0));
        CHECK(snaps[1].x == doctest::Approx(x0 + width / 2.0));
        CHECK(snaps[2].x == doctest::Approx(x0 + width));
        for (const SnapPoint& s : snaps) {
            CHECK(s.kind == SnapPoint::Baseline);
            CHECK(s.y == 0.0);
        }
    }
}

TEST_CASE("Run width: the last glyph counts with its outline, every other one with its advance")
{
    const QFont font = dejaVuSans();
    const std::vector<GlyphOutline> l = glyphOutlines(QStringLiteral("l"), font, 20.0);
    const std::vector<GlyphOutline> space = glyphOutlines(QStringLiteral(" "), font, 20.0);
    const std::vector<GlyphOutline> w = glyphOutlines(QStringLiteral("W"), font, 20.0);
    const double al = l[0].advance, as = space[0].advance, wl = glyphOutlineWidth(l[0]),
                 ww = glyphOutlineWidth(w[0]);
    REQUIRE(wl > 0.0);
    REQUIRE(wl < al); // else the cases below could not tell advance from outline

    struct Case
    {
        const char* text;
        double spacing;
        double width;
    };
    const Case cases[] = {
        {"", 1.0, 0.0},
        {" ", 1.0, 0.0},                        // a lone space has no outline
        {"l", 2.0, wl},                         // spacing plays no part for a single glyph
        {"l ", 1.5, 1.5 * al},                  // trailing space: the letter counts with its advance
        {"l l", 1.5, 1.5 * al + 1.5 * as + wl}, // inner space: with its advance
        {"lW", 0.0, ww},                        // spacing 0 stacks: only the last outline is left
    };
    // The outline and path overloads must agree on the width. For "l " at spacing 1.5 the sum is
    // 1.5 * al for the letter plus 0 for the space, which comes last and has no outline.
    for (const Case& c : cases) {
        CAPTURE(c.text);
        const std::vector<GlyphOutline> run = glyphOutlines(QString::fromLatin1(c.text), font, 20.0);
        CHECK(textRunWidth(run, c.spacing) == doctest::Approx(c.width));
        const std::vector<GlyphPath> paths = glyphPaths(QString::fromLatin1(c.text), font, 20.0);
        CHECK(std::abs(textRunWidth(paths, c.spacing) - c.width) < 1e-3);
    }
}

TEST_CASE("A single centred glyph stands at minus half its outline width; spacing 0 stacks the glyphs")
{
    // The spacing of 3 must have no effect, since no advance enters the width of a single glyph.
    // It is the glyph's origin that lands at minus half the width, not its left edge.
    const Text one = lineText(QStringLiteral("W"), 3.0, 1);
    CHECK(placedOrigins(*one)[0] == doctest::Approx(-glyphOutlineWidth(one->glyphRun()[0]) / 2.0));

    const Text stacked = lineText(QStringLiteral("AWl"), 0.0, 0);
    for (double x : placedOrigins(*stacked))
        CHECK(std::abs(x) < 1e-9);
}

TEST_CASE("The transform places the laid-out line, its outline path and its snap points")
{
    // QTransform applies the last call first: a point is scaled, then rotated, then moved. For
    // example (2, 2) becomes (3, 1), then about (2.10, 2.37), then about (42.10, -4.63). The
    // unequal scale factors make a wrong order show up.
    QTransform t;
    t.translate(40.0, -7.0);
    t.rotate(30.0);
    t.scale(1.5, 0.5);
    const Text flat = lineText(QStringLiteral("Ag"), 1.2, 1);
    const Text placed = lineText(QStringLiteral("Ag"), 1.2, 1, t);
    QVector<QPolygonF> expected;
    for (const QPolygonF& p : flat->placedPolygons())
        expected.append(t.map(p));
    // The deviation is infinite when the polygon or point counts differ, so this also requires the
    // same structure and not just nearby points.
    CHECK(polygonsDeviation(placed->placedPolygons(), expected) < 1e-9);

    QVector<SnapPoint> a, b;
    flat->appendSnapPoints(a);
    placed->appendSnapPoints(b);
    REQUIRE(b.size() == 3);
    for (int i = 0; i < 3; ++i) {
        const QPointF m = t.map(QPointF(a[i].x, a[i].y));
        CHECK(b[i].x == doctest::Approx(m.x()));
        CHECK(b[i].y == doctest::Approx(m.y()));
    }
    // One closed subpath per polygon, through the same points.
    const QList<QPolygonF> subpaths = placed->painterPathRef().toSubpathPolygons();
    REQUIRE(subpaths.size() == placed->placedPolygons().size());
    for (int i = 0; i < subpaths.size(); ++i) {
        CHECK(subpaths[i].front() == subpaths[i].back());
        // Closing a subpath can append its first point again, so it may hold one point more than
        // the polygon it came from.
        CHECK(subpaths[i].size() >= placed->placedPolygons()[i].size());
    }
}

TEST_CASE("Empty texts keep only their snap points")
{
    // A transform that moves the origin is needed to tell the two behaviours apart: the empty
    // line's snap points ignore it, while those of the empty arc follow it.
    QTransform t = QTransform::fromTranslate(5.0, 6.0);
    t.rotate(45.0);
    const Text line = lineText(QString(), 1.0, 1, t);
    CHECK(line->placedPolygons().isEmpty());
    CHECK(line->painterPathRef().isEmpty());
    QVector<SnapPoint> snaps;
    line->appendSnapPoints(snaps);
    REQUIRE(snaps.size() == 3);
    for (const SnapPoint& s : snaps) // at the origin of the document, not the text's
        CHECK((s.x == 0.0 && s.y == 0.0 && s.kind == SnapPoint::Baseline));

    const Text arc = arcText(QString(), arcAround(0.0, -25.4), 0, t);
    CHECK(arc->placedPolygons().isEmpty());
    // appendSnapPoints adds to the vector, so the line's three points would otherwise be counted
    // with the arc's two.
    snaps.clear();
    arc->appendSnapPoints(snaps);
    REQUIRE(snaps.size() == 2);
    // The origin maps to (5, 6). The centre is turned by 45 degrees first and then moved, which
    // gives about (22.96, -11.96).
    const QPointF o = t.map(QPointF(0.0, 0.0)), c = t.map(QPointF(0.0, -25.4));
    CHECK(snaps[0].kind == SnapPoint::Baseline);
    CHECK(snaps[0].x == doctest::Approx(o.x()));
    CHECK(snaps[0].y == doctest::Approx(o.y()));
    CHECK(snaps[1].kind == SnapPoint::Center);
    CHECK(snaps[1].x == doctest::Approx(c.x()));
    CHECK(snaps[1].y == doctest::Approx(c.y()));
}

TEST_CASE("Started at the origin of an arc, the first glyph's middle of the cap height lies on the origin")
{
    // Cap height of DejaVu Sans: the top of "T", 1493 font units; 20 units of height are its ascent,
    // 1901 font units.
    const double h = 1493.0 * 20.0 / 1901.0;
    // With h at about 15.71, the anchor is the point (0, 7.85) in the glyph's own coordinates.
    // Distances from it are compared with distances from the origin after placement, so the test
    // fixes the position without needing the angle of the turn.
    const Text g = arcText(QStringLiteral("Hello"), arcAround(0.0, -25.4), 3);
    const std::vector<QVector<QPolygonF>> placed = placedGlyphs(*g);
    const QVector<QPolygonF>& before = g->glyphRun()[0].polygons;
    // The glyph only turns, so every point keeps its distance from the anchor, which went to (0, 0).
    double worst = 0.0;
    for (int i = 0; i < before.size(); ++i)
        for (int j = 0; j < before[i].size(); ++j) {
            const QPointF p = before[i][j], q = placed[0][i][j];
            worst = std::max(worst, std::abs(std::hypot(q.x(), q.y()) - std::hypot(p.x(), p.y() - h / 2.0)));
        }
    CHECK(worst < 2e-3);
}

TEST_CASE("Text on an arc reads left to right, upright over the top and under the bottom")
{
    struct Case
    {
        const char* name;
        ArcParams arc;
    };
    // The y axis points up here: a centre at y = -40 lies below the origin, so the text runs over
    // the top of the circle, and one at y = 40 puts it under the bottom.
    const Case cases[] = {{"top", arcAround(0.0, -40.0)}, {"bottom", arcAround(0.0, 40.0, true)}};
    for (int alignment : {0, 1, 2, 3})
        for (const Case& c : cases) {
            CAPTURE(c.name);
            CAPTURE(alignment);
            const Text g = arcText(QStringLiteral("HIHIH"), c.arc, alignment);
            const std::vector<QVector<QPolygonF>> placed = placedGlyphs(*g);
            const QPointF centre(c.arc.centerX, c.arc.centerY);
            for (std::size_t i = 0; i < placed.size(); ++i) {
                CAPTURE(i);
                // Increasing x means reading order only while the text stays within the upper or
                // lower half of the circle, which is why the string is short.
                if (i > 0)
                    CHECK(centreOf(placed[i]).x() > centreOf(placed[i - 1]).x());
                // The glyph's top points away from the centre over the top, towards it under the
                // bottom: compare the placed images of the glyph's highest and lowest points.
                const QVector<QPolygonF>& own = g->glyphRun()[i].polygons;
                QPointF top, bottom;
                // The start values lie far outside a glyph 20 units high, so the first point
                // replaces both. Equal heights keep the first point found.
                double yTop = -1e9, yBottom = 1e9;
                for (int p = 0; p < own.size(); ++p)
                    for (int j = 0; j < own[p].size(); ++j) {
                        if (own[p][j].y() > yTop)
                            yTop = own[p][j].y(), top = placed[i][p][j];
                        if (own[p][j].y() < yBottom)
                            yBottom = own[p][j].y(), bottom = placed[i][p][j];
                    }
                // Distance from the centre is compared instead of y, because glyphs away from the
                // middle of the arc are turned.
                const double dTop = std::hypot(top.x() - centre.x(), top.y() - centre.y());
                const double dBottom = std::hypot(bottom.x() - centre.x(), bottom.y() - centre.y());
                if (c.arc.textOnBottom)
                    CHECK(dTop < dBottom);
                else
                    CHECK(dTop > dBottom);
            }
        }
}

TEST_CASE("Only the arc centre moves the glyphs; a centre on the origin keeps the text on its line")
{
    ArcParams arc = arcAround(10.0, -30.0);
    const Text base = arcText(QStringLiteral("Arc"), arc, 1);
    ArcParams other = arc;
    other.radius = 99.0;
    other.angleOffset = 45.0;
    CHECK(polygonsDeviation(arcText(QStringLiteral("Arc"), other, 1)->placedPolygons(),
                            base->placedPolygons()) == 0.0);
    // Starts again from arc so that the centre is the only difference from base.
    other = arc;
    other.centerX = 11.0;
    CHECK(polygonsDeviation(arcText(QStringLiteral("Arc"), other, 1)->placedPolygons(),
                            base->placedPolygons()) > 0.1);

    // arcAround leaves enabled set and computes a radius of 0, so the straight result must come
    // from the centre coinciding with the origin and not from a disabled arc.
    const Text onOrigin = arcText(QStringLiteral("Arc"), arcAround(0.0, 0.0), 1);
    CHECK(polygonsDeviation(onOrigin->placedPolygons(),
                            lineText(QStringLiteral("Arc"), 1.0, 1)->placedPolygons()) == 0.0);
    // polygonsDeviation cannot reveal NaN, because std::max keeps its first argument when the
    // second is NaN. The coordinates are therefore tested separately.
    for (const QPolygonF& p : onOrigin->placedPolygons())
        for (const QPointF& q : p)
            CHECK(std::isfinite(q.x()));
    // Just off the origin the text bends again.
    const Text near = arcText(QStringLiteral("Arc"), arcAround(0.0, -1e-3), 1);
    CHECK(polygonsDeviation(near->placedPolygons(), onOrigin->placedPolygons()) > 1.0);
}

TEST_CASE("The outline with curves lies where the polygons lie")
{
    QTransform t = QTransform::fromTranslate(-3.0, 8.0);
    t.rotate(-20.0);
    const Text texts[] = {lineText(QStringLiteral("Sig ma"), 1.3, 2, t),
                          arcText(QStringLiteral("Sig ma"), arcAround(5.0, -30.0), 1, t),
                          arcText(QStringLiteral("Sig ma"), arcAround(0.0, 30.0, true), 0, t)};
    for (const Text& g : texts) {
        const QVector<QPainterPath> curves = g->buildOutlines();
        const std::vector<QVector<QPolygonF>> placed = placedGlyphs(*g);
        // The space has to keep an empty entry of its own, or the paths after it would be compared
        // with the wrong glyphs.
        REQUIRE(curves.size() == static_cast<int>(placed.size()));
        for (int i = 0; i < curves.size(); ++i) {
            CAPTURE(i);
            CHECK(curves[i].isEmpty() == placed[i].isEmpty());
            if (placed[i].isEmpty())
                continue;
            // QPainterPath::boundingRect encloses the curve itself and not its control points, so
            // it differs from the polygon's box only by the flattening error that the tolerance of
            // 0.01 allows.
            const QRectF a = curves[i].boundingRect(), b = boxOf(placed[i]);
            CHECK(std::abs(a.left() - b.left()) < 0.01);
            CHECK(std::abs(a.right() - b.right()) < 0.01);
            CHECK(std::abs(a.top() - b.top()) < 0.01);
            CHECK(std::abs(a.bottom() - b.bottom()) < 0.01);
        }
    }
}
