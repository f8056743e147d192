/*
 * Builds text elements from known settings and checks what follows from them: placed polygons,
 * tabs, JSON, SVG, paths for machining and distances. The usual pattern takes the placed polygons
 * of one text as reference, applies a single operation and compares the result with those polygons
 * mapped by a plain QTransform; shapely and svgelements serve as outside references for distance
 * and SVG. Tabs need two steps, because createFull drops a tab that is not near the outline: first
 * a text without tabs is built, then a point of its outline is used to place the tab on a second
 * one.
 */
#include "cad2d/text/TextGeometry.h"

#include "cad2d/JsonForms.h"
#include "cad2d/PathGeometry.h"
#include "cad2d/text/TextLayout.h"
#include "testsupport.h"
#include "textfont.h"

#include <doctest/doctest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <random>
#include <sstream>

using namespace texttest;

namespace {

using Text = TextGeometry::ConstPtr;

// Operations that return the general element pointer pass through here. A null result or another
// kind of element ends the test at once instead of failing later on a null access.
Text asText(const ElementGeometry::Ptr& g)
{
    auto t = std::dynamic_pointer_cast<TextGeometry const>(g);
    REQUIRE(bool(t));
    return t;
}

// Only the position has to match the outline. The cases pass values of u and index that need not
// describe the spot, and such tabs are still kept.
Tab tabAt(double x, double y, double u = 0.0, int index = 0)
{
    Tab t;
    t.u = u;
    t.index = index;
    t.pos = Point2d(x, y);
    return t;
}

// Through text, as a file or the clipboard carries it.
Text throughJson(const QJsonObject& o)
{
    // Going through bytes matters: the numbers are printed and parsed again, which handing the
    // object straight to the reader would skip.
    const QByteArray bytes = QJsonDocument(o).toJson();
    return TextGeometry::fromJson(QJsonDocument::fromJson(bytes).object());
}

// Text that does not parse gives an empty object, not an error, so the literal passed in has to be
// valid JSON for a case to test what it says.
QJsonObject objectOf(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// The point is on the outline only if the shape reaches its left edge at half height. The upright
// bar of "I" does; many letters do not.
QPointF leftEdgeMiddle(const TextGeometry& g)
{
    const QRectF box = g.boundingRect();
    return QPointF(box.left(), box.center().y());
}

// Compares the six entries of an affine transform with an absolute tolerance; the projective
// entries are not looked at.
void checkTransform(const QTransform& a, const QTransform& b, double eps = 1e-9)
{
    CHECK(std::abs(a.m11() - b.m11()) < eps);
    CHECK(std::abs(a.m12() - b.m12()) < eps);
    CHECK(std::abs(a.m21() - b.m21()) < eps);
    CHECK(std::abs(a.m22() - b.m22()) < eps);
    CHECK(std::abs(a.dx() - b.dx()) < eps);
    CHECK(std::abs(a.dy() - b.dy()) < eps);
}

} // namespace

TEST_CASE("A text's JSON form keeps its settings, tabs, arc and transform")
{
    // QTransform puts later steps in front, so the text is first turned about its own origin and
    // then moved. The origin therefore still lands on (30, -12).
    QTransform t = QTransform::fromTranslate(30.0, -12.0);
    t.rotate(25.0);
    ArcParams arc = arcAround(4.0, 35.0, true);
    arc.radius = 17.0; // carried for the arc editor, not laid out
    arc.angleOffset = 12.5;
    const Text plain =
        TextGeometry::createFull(t, textParams(QStringLiteral("Ünï 7"), 12.5, 1.25, 2), {}, arc);
    // Placed polygons are in document coordinates, with transform and arc applied, and so are tab
    // positions. Taking a point from them puts the tab exactly on the outline of the second,
    // otherwise equal text.
    const QPointF onOutline = plain->placedPolygons()[0][0];
    const Text g =
        TextGeometry::createFull(t, plain->params(), {tabAt(onOutline.x(), onOutline.y(), 0.5, 3)}, arc);
    REQUIRE(g->tabs().size() == 1);

    const QJsonObject o = g->toJson();
    // The transform already carries the move to (30, -12). A position read back is added on top,
    // as the next case shows, so anything but zero here would move the text twice.
    CHECK(o.value("position").toArray() == QJsonArray({0, 0}));
    CHECK(o.value("font").toString() == QStringLiteral("DejaVu Sans-Book"));
    const Text back = throughJson(o);
    CHECK(back->text() == g->text());
    CHECK(back->fontHeight() == g->fontHeight());
    CHECK(back->spacing() == g->spacing());
    CHECK(back->alignment() == 2);
    CHECK(back->font() == g->font());
    checkTransform(back->transform(), t);
    CHECK(back->arc().centerX == arc.centerX);
    CHECK(back->arc().centerY == arc.centerY);
    CHECK(back->arc().radius == 17.0);
    CHECK(back->arc().angleOffset == 12.5);
    CHECK(back->arc().enabled);
    CHECK(back->arc().textOnBottom);
    REQUIRE(back->tabs().size() == 1);
    CHECK(back->tabs()[0].u == 0.5);
    CHECK(back->tabs()[0].index == 3);
    CHECK(back->tabs()[0].pos.Distance(g->tabs()[0].pos) < 1e-9);
    CHECK(polygonsDeviation(back->placedPolygons(), g->placedPolygons()) < 1e-9);

    // "rendered" holds the placed polygons relative to the text origin.
    const QJsonArray rendered = o.value("rendered").toArray();
    REQUIRE(rendered.size() == g->pathCount());
    // With the origin at (30, -12), a placed point at x = 31 is stored as x = 1. Adding the origin
    // back must give the placed polygon.
    const QPointF origin = g->position();
    const QPolygonF first = polygonFromJson(rendered[0].toArray());
    REQUIRE(first.size() == g->placedPolygons()[0].size());
    for (int i = 0; i < first.size(); ++i) {
        CHECK(first[i].x() + origin.x() == doctest::Approx(g->placedPolygons()[0][i].x()));
        CHECK(first[i].y() + origin.y() == doctest::Approx(g->placedPolygons()[0][i].y()));
    }
}

TEST_CASE("Reading older and partial text objects")
{
    const Text base =
        TextGeometry::createFull(QTransform(), textParams(QStringLiteral("Ab")), {}, ArcParams());
    QJsonObject o = base->toJson();

    SUBCASE("a stored position moves the text")
    {
        o.insert("position", jsonFromPoint(10.0, 5.0));
        const Text g = throughJson(o);
        CHECK(g->position() == QPointF(10.0, 5.0));
        QVector<QPolygonF> moved;
        for (const QPolygonF& p : base->placedPolygons())
            moved.append(p.translated(10.0, 5.0));
        CHECK(polygonsDeviation(g->placedPolygons(), moved) < 1e-9);
    }
    SUBCASE("without a readable Qt font, the older description and 1.7 times the height")
    {
        o.insert("font", "DejaVu Sans-Bold");
        o.insert("font_height", 10.0);
        // Three ways to have no usable Qt font: the key absent, a value of the wrong type and an
        // empty string. Each must fall back to the older description, and the height becomes 10 *
        // 1.7 = 17.
        for (const QJsonValue& qtfont : {QJsonValue(QJsonValue::Undefined), QJsonValue(7), QJsonValue("")}) {
            if (qtfont.isUndefined())
                o.remove("qtfont");
            else
                o.insert("qtfont", qtfont);
            const Text g = throughJson(o);
            CHECK(g->fontHeight() == doctest::Approx(17.0));
            CHECK(g->font().family() == QStringLiteral("DejaVu Sans"));
            CHECK(g->font().weight() == QFont::Bold);
        }
    }
    SUBCASE("without arc settings the alignment and the tabs stay")
    {
        const QPointF p = base->placedPolygons()[0][0];
        o.insert("alignment", 2);
        QJsonObject withTab;
        // Alignment 2 shifts the run to the left, so the tab is placed where this outline point
        // ends up. The box width only approximates that shift, which is the run width used below,
        // but it is close enough for the tab to find the outline.
        tabsToJson(withTab, {tabAt(p.x() - base->boundingRect().width(), p.y())});
        o.insert("tabs", withTab.value("tabs"));
        for (const char* key :
             {"arc_enabled", "arc_center", "arc_radius", "arc_angle_offset", "arc_text_on_bottom"})
            o.remove(key);
        const Text g = throughJson(o);
        CHECK(g->alignment() == 2);
        CHECK(g->tabs().size() == 1);
        CHECK_FALSE(g->arc().enabled);
        // The run now ends at the origin.
        const double width = textRunWidth(base->glyphRun(), 1.0);
        CHECK(g->boundingRect().left() == doctest::Approx(base->boundingRect().left() - width));
    }
    SUBCASE("missing values take their defaults and never fail")
    {
        const Text g = TextGeometry::fromJson(objectOf(R"({"text": "x"})"));
        REQUIRE(g);
        CHECK(g->fontHeight() == doctest::Approx(1.7)); // no Qt font: the default 1.0, scaled as old text
        CHECK(g->spacing() == 1.0);
        CHECK(g->alignment() == 0);
        CHECK(g->transform().isIdentity()); // not the zero matrix of an absent array
        // Even an object without any text gives a geometry, not null.
        CHECK(TextGeometry::fromJson(QJsonObject()));
    }
}

TEST_CASE("Transforms of a text compose onto its transform and keep the arc in text space")
{
    const ArcParams arc = arcAround(0.0, -30.0);
    QTransform start = QTransform::fromTranslate(3.0, 4.0);
    start.rotate(10.0);
    const Text g = TextGeometry::createFull(start, textParams(QStringLiteral("Tx")), {}, arc);

    // The result of one operation together with the matrix that should describe the same step in
    // document coordinates.
    struct Case
    {
        const char* name;
        ElementGeometry::Ptr result;
        QTransform step;
    };
    const Case cases[] = {
        {"translated", g->translated(5.0, -2.0), QTransform::fromTranslate(5.0, -2.0)},
        {"rotated", g->rotated(40.0, 1.0, 2.0), rotationTransform(40.0, 1.0, 2.0)},
        {"scaled", g->scaled(2.5, -1.0, 3.0), scaleTransform(2.5, -1.0, 3.0)},
        {"scaledXY", g->scaledXY(2.0, 0.5, 0.0, 1.0), scaleXYTransform(2.0, 0.5, 0.0, 1.0)},
        {"transformed", g->transformed(QTransform(1.0, 0.3, 0.2, 1.0, 7.0, 8.0)),
         QTransform(1.0, 0.3, 0.2, 1.0, 7.0, 8.0)},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        const Text r = asText(c.result);
        // Qt maps row vectors, so start * c.step applies the text's own transform first and the
        // new step after it. The reverse product would scale or turn the text within its own
        // space, before it is placed.
        checkTransform(r->transform(), start * c.step);
        // The centre is stored before the transform is applied, so it must not change. Moving it
        // as well would apply the step to the arc twice.
        CHECK(r->arc().centerX == arc.centerX);
        CHECK(r->arc().centerY == arc.centerY);
        QVector<QPolygonF> expected;
        for (const QPolygonF& p : g->placedPolygons())
            expected.append(c.step.map(p));
        CHECK(polygonsDeviation(r->placedPolygons(), expected) < 1e-6);
    }

    for (bool horizontal : {true, false}) {
        CAPTURE(horizontal);
        const ElementGeometry::Ptr once = g->mirrored(horizontal);
        // A mirror image about the middle of the text's own box keeps that middle in place, and a
        // second one must restore the first outline.
        const QRectF a = once->boundingRect(), b = g->boundingRect();
        CHECK(std::abs(a.center().x() - b.center().x()) < 1e-6);
        CHECK(std::abs(a.center().y() - b.center().y()) < 1e-6);
        CHECK(polygonsDeviation(asText(once->mirrored(horizontal))->placedPolygons(), g->placedPolygons()) <
              1e-6);
    }
}

TEST_CASE("Moving a text or its arc centre")
{
    QTransform start = QTransform::fromTranslate(3.0, 4.0);
    start.rotate(30.0);
    const Text g =
        TextGeometry::createFull(start, textParams(QStringLiteral("Move")), {}, arcAround(2.0, -20.0));

    // Unlike translated, which carries the arc centre along, this moves the text while the centre
    // stays put in the document. The centre in text space therefore has to be worked out anew.
    const Text moved = g->translatedTo(50.0, 60.0);
    CHECK(moved->position().x() == doctest::Approx(50.0));
    CHECK(moved->position().y() == doctest::Approx(60.0));
    CHECK(moved->mappedArcCenter().x() == doctest::Approx(g->mappedArcCenter().x()));
    CHECK(moved->mappedArcCenter().y() == doctest::Approx(g->mappedArcCenter().y()));

    // Moving a text to where it already stands must change nothing, so mapping the centre to the
    // document and back has to cancel out.
    const Text still = g->translatedTo(g->position().x(), g->position().y());
    checkTransform(still->transform(), g->transform());
    CHECK(still->arc().centerX == doctest::Approx(g->arc().centerX));
    CHECK(still->arc().centerY == doctest::Approx(g->arc().centerY));

    // The new centre is given in document coordinates and converted into text space; transform and
    // radius stay as they were. For scale, with this start a centre of (2, -20) in text space lies
    // at about (14.73, -12.32) in the document.
    const Text recentred = g->withArcCenter(-5.0, 9.0);
    CHECK(recentred->mappedArcCenter().x() == doctest::Approx(-5.0));
    CHECK(recentred->mappedArcCenter().y() == doctest::Approx(9.0));
    checkTransform(recentred->transform(), g->transform());
    CHECK(recentred->arc().radius == g->arc().radius);
}

TEST_CASE("Tabs follow the outline within 0.25 and are dropped beyond")
{
    // "I" is one upright bar: moving it sideways moves its left edge by exactly the distance.
    const Text bar = TextGeometry::createFull(QTransform(), textParams(QStringLiteral("I")), {}, ArcParams());
    const QPointF edge = leftEdgeMiddle(*bar);
    // More than a unit wide, so the right edge is out of reach for a tab placed on the left one.
    REQUIRE(bar->boundingRect().width() > 1.0);
    const Text g =
        TextGeometry::createFull(QTransform(), bar->params(), {tabAt(edge.x(), edge.y())}, ArcParams());
    REQUIRE(g->tabs().size() == 1);

    struct Case
    {
        double shift;
        std::size_t kept;
    };
    // The tab does not travel with translatedTo: it stays where it was and looks for the outline.
    // After a shift of 0.2 the left edge is within 0.25 and the tab settles on it at edge + 0.2;
    // after 0.3 the nearest outline is too far and the tab goes.
    for (const Case& c : {Case{0.2, 1}, Case{0.3, 0}}) {
        CAPTURE(c.shift);
        const Text moved = g->translatedTo(c.shift, 0.0);
        REQUIRE(moved->tabs().size() == c.kept);
        if (c.kept)
            CHECK(moved->tabs()[0].pos.x == doctest::Approx(edge.x() + c.shift).epsilon(1e-3));
    }
    // A tab nowhere near the outline is dropped when the text is built.
    CHECK(TextGeometry::createFull(QTransform(), bar->params(), {tabAt(50.0, 50.0)}, ArcParams())
              ->tabs()
              .empty());

    // Bending the run takes the bar out of reach of a tab placed on the straight text, so the arc
    // cases below need a tab taken from the bent outline.
    CHECK(g->withArc(arcAround(0.0, -25.4))->tabs().empty());
    const Text onArc = g->withArc(arcAround(0.0, -25.4));
    const QPointF corner = onArc->placedPolygons()[0][0];
    const Text tabbedArc = asText(onArc->withTabs({tabAt(corner.x(), corner.y())}));
    // The transform is the identity, so document and text coordinates agree and this sets the
    // centre the arc was built with: the outline stays and so does the tab.
    CHECK(tabbedArc->withArcCenter(0.0, -25.4)->tabs().size() == 1);
    CHECK(tabbedArc->withArcCenter(40.0, 0.0)->tabs().empty()); // the bar swings away from the tab
    // In contrast to translatedTo, translated moves the tabs with the text, so even 100 units lose
    // nothing.
    const Text transformed = asText(g->translated(100.0, 0.0));
    REQUIRE(transformed->tabs().size() == 1);
    CHECK(transformed->tabs()[0].pos.x == doctest::Approx(edge.x() + 100.0));

    // These compare pointers: with nothing to remove or add the same object comes back, while
    // taking away a real tab must give a new one.
    CHECK(bar->withoutTabs() == bar);
    CHECK(bar->withTabs({}) == bar);
    CHECK(g->withoutTabs() != g);
    CHECK(g->withoutTabs()->tabs().empty());
}

TEST_CASE("Outlines for machining, curves and queries")
{
    const Text g = TextGeometry::createFull(QTransform::fromTranslate(2.0, 3.0),
                                            textParams(QStringLiteral("Bo x")), {}, ArcParams());
    CHECK(g->toPathGeometry() == nullptr);
    CHECK_FALSE(g->isOpen());
    CHECK(std::string(g->typeName()) == "text");
    REQUIRE(g->pathCount() == g->placedPolygons().size());
    std::vector<CPolyline2d> cam;
    g->addToCAMGeometry(cam);
    // One closed polyline per contour, not per letter: with three contours for "B", two for "o",
    // one for "x" and none for the space, that makes six.
    REQUIRE(cam.size() == static_cast<std::size_t>(g->pathCount()));
    for (const CPolyline2d& pl : cam)
        CHECK(pl.GetFront() == pl.GetBack());
    // Starts as false, so a call that leaves the flag untouched fails the check.
    bool closed = false;
    g->polyline(0, closed);
    CHECK(closed);

    // One curve path per glyph contour; all of them together span the outline.
    const std::vector<path> curves = g->paths();
    CHECK(curves.size() == static_cast<std::size_t>(g->pathCount()));

    const Text empty = TextGeometry::createFull(QTransform(), textParams(QString()), {}, ArcParams());
    // A distance cannot be negative, so -1 marks a text without any outline, whereas 0 would mean
    // that the point lies on it. Code that looks for the smallest distance has to sort this value
    // out first. A text of spaces only, which has advances but no contours, gives the same answer.
    CHECK(empty->distanceTo(1.0, 1.0) == -1.0);
    CHECK(empty->pathCount() == 0);
    CHECK(empty->paths().empty());
    CHECK(empty->toSvg(QTransform()).isEmpty());
    CHECK(TextGeometry::createFull(QTransform(), textParams(QStringLiteral("   ")), {}, ArcParams())
              ->distanceTo(0.0, 0.0) == -1.0);
}

TEST_CASE("Distance to a text agrees with shapely")
{
    auto rng = tsupport::MakeRng();
    QTransform t = QTransform::fromTranslate(-4.0, 6.0);
    t.rotate(15.0);
    const Text g = TextGeometry::createFull(t, textParams(QStringLiteral("R&d")), {}, arcAround(0.0, -30.0));
    // Five units of margin on each side let probes fall outside the text as well as in and between
    // its letters.
    const QRectF box = g->boundingRect().adjusted(-5.0, -5.0, 5.0, 5.0);
    std::uniform_real_distribution<double> ux(box.left(), box.right()), uy(box.top(), box.bottom());

    std::ostringstream input;
    // Seventeen significant digits carry a double through text unchanged; with fewer, shapely
    // would measure a slightly different outline.
    input.precision(17);
    // The outlines go in before the probes, because the script answers each "Q" line from the
    // rings it has read so far.
    for (const QPolygonF& p : g->placedPolygons()) {
        input << "P";
        for (const QPointF& q : p)
            input << ' ' << q.x() << ' ' << q.y();
        input << '\n';
    }
    std::vector<QPointF> probes;
    for (int i = 0; i < 40; ++i) {
        probes.emplace_back(ux(rng), uy(rng));
        input << "Q " << probes.back().x() << ' ' << probes.back().y() << '\n';
    }
    // The rings are measured as lines, not as filled areas, so a probe inside a stroke has its
    // distance to the nearest edge and not zero. LinearRing closes a ring whose last point does
    // not repeat the first.
    const char* script = R"py(
import sys
from shapely.geometry import LinearRing, MultiLineString, Point
rings = []
for line in sys.stdin:
    f = line.split()
    v = list(map(float, f[1:]))
    if f[0] == 'P':
        rings.append(LinearRing(list(zip(v[0::2], v[1::2]))))
    else:
        print(repr(MultiLineString([list(r.coords) for r in rings]).distance(Point(v[0], v[1]))))
)py";
    const tsupport::ProcessResult r = tsupport::RunPython(script, {}, input.str());
    REQUIRE_MESSAGE(r.exitCode == 0, r.err);
    std::istringstream out(r.out);
    // Answers come back in the order of the probes, one per line; a missing one fails the read.
    for (const QPointF& p : probes) {
        double expected = -1.0;
        REQUIRE(bool(out >> expected));
        CAPTURE(p);
        CHECK(g->distanceTo(p.x(), p.y()) == doctest::Approx(expected).epsilon(1e-9));
    }
}

TEST_CASE("The SVG form draws every glyph contour where the text lies")
{
    // Doubles the size and turns y downwards as SVG has it: x becomes 2x + 10 and y becomes 300 -
    // 2y, so (5, 5) goes to (20, 290).
    const QTransform view(2.0, 0.0, 0.0, -2.0, 10.0, 300.0);
    const Text g = TextGeometry::createFull(QTransform::fromTranslate(5.0, 5.0),
                                            textParams(QStringLiteral("Svg")), {}, arcAround(0.0, -40.0));
    const QString svg = g->toSvg(view);
    // Reads each path's d attribute with an SVG parser of its own and prints the number of paths
    // and the box around them all, smallest corner first.
    const char* script = R"py(
import sys
from svgelements import Path
import re
boxes = [Path(d).bbox() for d in re.findall(r'd="([^"]*)"', sys.stdin.read())]
print(len(boxes), min(b[0] for b in boxes), min(b[1] for b in boxes), max(b[2] for b in boxes), max(b[3] for b in boxes))
)py";
    const tsupport::ProcessResult r = tsupport::RunPython(script, {}, svg.toStdString());
    REQUIRE_MESSAGE(r.exitCode == 0, r.err);
    std::istringstream out(r.out);
    std::size_t count = 0;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    REQUIRE(bool(out >> count >> x0 >> y0 >> x1 >> y1));
    CHECK(count == g->paths().size());
    // Each path stands on its own line, the last one ended by a newline too.
    CHECK(svg.count(QLatin1Char('\n')) == static_cast<int>(count));
    // mapRect returns an upright rectangle even though the view flips y, so its top is the
    // smallest SVG y, reached by the highest point of the text, and can be compared with y0.
    const QRectF expected = view.mapRect(g->boundingRect());
    // Six significant digits in the text and polygon flattening against exact curves.
    CHECK(std::abs(x0 - expected.left()) < 0.05);
    CHECK(std::abs(y0 - expected.top()) < 0.05);
    CHECK(std::abs(x1 - expected.right()) < 0.05);
    CHECK(std::abs(y1 - expected.bottom()) < 0.05);
}
