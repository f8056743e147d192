// "Convert Text to Curve" from the text form: the paths made are the font's own glyph contours, as
// fontTools draws them from the file the program says the text's family stands for; one group per
// glyph with a hole; and the entry's undo.
#include "app/UndoActions.h"
#include "textcommand.h"

#include "testsupport.h"

#include "cad2d/PathGeometry.h"
#include "cad2d/text/FontCatalog.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <vector>

using namespace cmdtests;
using namespace textcmd;

namespace {

// Per glyph of the text, per contour: [xmin, ymin, xmax, ymax, |area|] in millimetres, placed at
// the origin on the baseline with the font's ascent scaled to the height and no kerning.
const char* kGlyphOracle = R"PY(
import json, sys
from fontTools.ttLib import TTFont
from fontTools.pens.areaPen import AreaPen
from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.recordingPen import RecordingPen
text, height, ox, oy = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
font = TTFont(sys.argv[5], fontNumber=int(sys.argv[6]))
glyphs = font.getGlyphSet()
cmap = font.getBestCmap()
s = height / font['hhea'].ascent
pen_x = 0
out = []
for ch in text:
    name = cmap[ord(ch)]
    rec = RecordingPen()
    glyphs[name].draw(rec)
    contours, current = [], []
    for op, args in rec.value:
        current.append((op, args))
        if op in ('closePath', 'endPath'):
            contours.append(current)
            current = []
    placed = []
    for contour in contours:
        bounds, area = BoundsPen(glyphs), AreaPen(glyphs)
        for op, args in contour:
            getattr(bounds, op)(*args)
            getattr(area, op)(*args)
        x0, y0, x1, y1 = bounds.bounds
        placed.append([ox + (pen_x + x0) * s, oy + y0 * s, ox + (pen_x + x1) * s, oy + y1 * s,
                       abs(area.value) * s * s])
    out.append(placed)
    pen_x += font['hmtx'][name][0]
print(json.dumps(out))
)PY";

struct Contour
{
    double x0, y0, x1, y1, area;
};

// Twice the signed area a cubic segment sweeps about the origin (x dy - y dx over the segment);
// the integrand is a polynomial of degree 5, which three Gauss points integrate exactly.
double sweptTwice(const Point2d& p0, const Point2d& p1, const Point2d& p2, const Point2d& p3)
{
    const double t[3] = {0.5 - std::sqrt(0.15), 0.5, 0.5 + std::sqrt(0.15)};
    const double w[3] = {5.0 / 18.0, 8.0 / 18.0, 5.0 / 18.0};
    double sum = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double u = t[k], v = 1.0 - u;
        const Point2d at = p0 * (v * v * v) + p1 * (3 * v * v * u) + p2 * (3 * v * u * u) + p3 * (u * u * u);
        const Point2d d = (p1 - p0) * (3 * v * v) + (p2 - p1) * (6 * v * u) + (p3 - p2) * (3 * u * u);
        sum += w[k] * (at.x * d.y - at.y * d.x);
    }
    return sum;
}

// Bounds from the flattened outline, the area exact from the curve nodes.
Contour measure(const DocElementEx& element)
{
    auto g = std::dynamic_pointer_cast<const PathGeometry>(element.geometry());
    REQUIRE(bool(g));
    const path& nodes = g->nodes();
    CHECK(nodes.isClosed());
    bool closed = false;
    const CPolyline2d flat = g->polyline(0, closed);
    const auto& p = flat.GetPoints();
    REQUIRE(p.size() > 3);
    Contour c{p[0].x, p[0].y, p[0].x, p[0].y, 0.0};
    for (const Point2d& a : p) {
        c.x0 = std::min(c.x0, a.x);
        c.y0 = std::min(c.y0, a.y);
        c.x1 = std::max(c.x1, a.x);
        c.y1 = std::max(c.y1, a.y);
    }
    double twice = 0.0;
    for (int i = 1; i < nodes.pointCount(); ++i) {
        const pathNode& n = nodes.node(i);
        twice += sweptTwice(nodes.node(i - 1).point, n.cp1, n.cp2, n.point);
    }
    // The closing edge, straight, when the last node does not end on the first.
    const Point2d last = nodes.node(nodes.pointCount() - 1).point, first = nodes.node(0).point;
    twice += last.x * first.y - first.x * last.y;
    c.area = std::fabs(twice) / 2.0;
    return c;
}

std::vector<std::vector<Contour>> oracle(const QString& text, double height, QPointF origin,
                                         const FontEntry& face)
{
    const tsupport::ProcessResult r =
        tsupport::RunPython(kGlyphOracle, {text.toStdString(), std::to_string(height),
                                           std::to_string(origin.x()), std::to_string(origin.y()),
                                           fontFilePath(face).toStdString(), std::to_string(face.faceIndex)});
    INFO(r.err);
    REQUIRE(r.exitCode == 0);
    std::vector<std::vector<Contour>> out;
    for (const QJsonValue& glyph : QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).array()) {
        std::vector<Contour> contours;
        for (const QJsonValue& v : glyph.toArray()) {
            const QJsonArray a = v.toArray();
            contours.push_back(
                {a[0].toDouble(), a[1].toDouble(), a[2].toDouble(), a[3].toDouble(), a[4].toDouble()});
        }
        out.push_back(contours);
    }
    return out;
}

double boundsDistance(const Contour& a, const Contour& b)
{
    return std::max(
        {std::fabs(a.x0 - b.x0), std::fabs(a.y0 - b.y0), std::fabs(a.x1 - b.x1), std::fabs(a.y1 - b.y1)});
}

void convert(CommandDriver& d, bool group)
{
    child<QCheckBox>(d, "doGroup")->setChecked(group);
    child<QPushButton>(d, "convertToCurves")->click();
}

} // namespace

TEST_CASE("converted with group: the font's contours, one path each, grouped per glyph with a hole")
{
    CommandDriver d;
    const QString word = "BoL";
    QPointF origin;
    double height = 0.0;
    FontEntry face;
    d.run("CreateText", [&] {
        typeAndApply(d, "text", word);
        const auto text = textOf(d.doc()->elements().last());
        origin = text->position();
        height = text->fontHeight();
        REQUIRE(resolveFontFamily(text->font().family(), face));
        convert(d, true);
        CHECK_FALSE(d.dockedForm());
    });
    CHECK(d.undoNames() == QStringList{"Convert Text to Curve"});
    const CADDoc::ElementList made = d.doc()->elements();
    CHECK(d.doc()->selectedElements().size() == made.size());

    const auto glyphs = oracle(word, height, origin, face);
    REQUIRE(glyphs.size() == 3);
    std::size_t expected = 0;
    for (const auto& g : glyphs)
        expected += g.size();
    REQUIRE(static_cast<std::size_t>(made.size()) == expected);

    int next = 0;
    QStringList groupIds;
    for (std::size_t gi = 0; gi < glyphs.size(); ++gi) {
        CAPTURE(gi);
        const auto& contours = glyphs[gi];
        std::vector<bool> taken(contours.size(), false);
        const QString groupId = made[next]->outerGroupId();
        for (std::size_t k = 0; k < contours.size(); ++k, ++next) {
            const Contour ours = measure(*made[next]);
            // Contours of one glyph never share their bounds: pair each with the nearest.
            std::size_t best = 0;
            double bestDistance = 1e9;
            for (std::size_t j = 0; j < contours.size(); ++j) {
                if (!taken[j] && boundsDistance(ours, contours[j]) < bestDistance) {
                    bestDistance = boundsDistance(ours, contours[j]);
                    best = j;
                }
            }
            taken[best] = true;
            // Qt's ascent at the outline size is a whole number of pixels (of about 2700), so the
            // scale may differ from the font's own by up to 1/2700: a few micrometres per height.
            CHECK(bestDistance < 0.01 + 1e-3 * height);
            CHECK(std::fabs(ours.area / contours[best].area - 1.0) < 1e-3);
            CHECK(made[next]->outerGroupId() == groupId);
            CHECK(made[next]->groups().size() <= 1);
        }
        if (contours.size() > 1) {
            CHECK_FALSE(groupId.isEmpty());
            CHECK_FALSE(groupIds.contains(groupId));
            groupIds << groupId;
        } else {
            CHECK(groupId.isEmpty());
        }
    }
    CHECK(groupIds.size() == 2);

    // A text made in the same run does not come back.
    d.window().undo();
    CHECK(d.doc()->elements().isEmpty());
    CHECK(d.doc()->selectedElements().isEmpty());
    d.window().undoActions().redo();
    CHECK(d.doc()->elements() == made);
}

TEST_CASE("converting an edited text without groups; undo brings the text back; a text of blanks converts "
          "to nothing and ends as Done")
{
    CommandDriver d;
    d.run("CreateText", [&] { pressDone(d); });
    const auto text = d.doc()->elements().last();
    d.run("EditText", {text->id()}, [&] {
        typeAndApply(d, "text", "o");
        convert(d, false);
    });
    CHECK(d.undoNames() == QStringList{"New Element", "Convert Text to Curve"});
    const CADDoc::ElementList made = d.doc()->elements();
    REQUIRE(made.size() == 2);
    CHECK_FALSE(made.contains(text));
    for (const auto& e : made)
        CHECK_FALSE(e->isGrouped());
    d.window().undo();
    CHECK(d.doc()->elements() == CADDoc::ElementList{text});
    CHECK(textOf(text)->text() == "o");

    d.run("EditText", {text->id()}, [&] {
        typeAndApply(d, "text", "   ");
        convert(d, true);
        CHECK_FALSE(d.dockedForm());
    });
    CHECK(d.undoNames() == QStringList{"New Element", "Change Geometry"});
    CHECK(d.doc()->elements() == CADDoc::ElementList{text});
    CHECK(textOf(text)->text() == "   ");
}
