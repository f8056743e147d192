// The outlines after Move, Rotate and Scale, typed and dragged, against Shapely's affine
// transforms of the outlines from before: the Hausdorff distance stays under 1e-6 mm plus the
// curves' flattening tolerance, scaled with the shape where the shape is scaled (a turned circle
// starts its four arcs at its own angle 0 again, so only the curve, not the outline, turns).
#include "edittests.h"
#include "forms/transform/MoveForm.h"
#include "forms/transform/ScaleForm.h"
#include "transformtests.h"

#include "document/ElementHelpers.h"
#include "testsupport.h"

#include "cad2d/CircleGeometry.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>

#include <string>

using namespace cmdtests;
using namespace edittests;
using namespace transformtests;

namespace {

// The outlines as flattened for machining, one array of points each.
QJsonArray outlines(const CADDoc::ElementList& elements)
{
    // Holds one array per path, in element order and then path order. The judge pairs the start
    // and end outlines by index, so both calls for a case must get the same elements in the same
    // order.
    QJsonArray out;
    for (const auto& e : elements) {
        const ElementGeometryPtr g = e->geometry();
        for (int i = 0; i < g->pathCount(); ++i) {
            bool closed = false;
            const CPolyline2d p = g->polyline(i, closed);
            QJsonArray points;
            for (const Point2d& q : p.GetPoints())
                points.append(QJsonArray{q.x, q.y});
            out.append(points);
        }
    }
    return out;
}

// Takes the cases as JSON on stdin and the flattening tolerance as its argument, transforms each
// start outline and stops with exit code 1 at the first that is too far from its end outline. The
// tolerance grows with the larger factor but never shrinks: a factor of 1.5 allows 1.5 times the
// tolerance, 0.5 still allows the whole of it. Because zip stops at the shorter list, the outline
// counts are compared separately after the loop.
const char* const kJudge = R"(
import json, sys
from shapely.geometry import LineString
from shapely import affinity
cases = json.load(sys.stdin)
worst = 0.0
for c in cases:
    for a, b in zip(c['start'], c['end']):
        s, e = LineString(a), LineString(b)
        if c['op'] == 'translate':
            x = affinity.translate(s, c['dx'], c['dy'])
        elif c['op'] == 'rotate':
            x = affinity.rotate(s, c['degrees'], origin=(c['cx'], c['cy']))
        else:
            x = affinity.scale(s, c['sx'], c['sy'], origin=(c['cx'], c['cy']))
        d = x.hausdorff_distance(e)
        allowed = 1e-6 + float(sys.argv[1]) * max(1.0, abs(c.get('sx', 1)), abs(c.get('sy', 1)))
        worst = max(worst, d)
        if d > allowed:
            print(c['what'], 'hausdorff', d, 'allowed', allowed)
            sys.exit(1)
    if len(c['start']) != len(c['end']):
        print(c['what'], 'outline count', len(c['start']), len(c['end']))
        sys.exit(1)
print('worst', worst)
)";

// Goes to the view's pixel for the point and back to the scene. Drags are judged by these
// positions, not by the requested millimetres, so that pixel rounding isn't taken for an error of
// the command.
QPointF rawAt(CommandDriver& d, QPointF mm)
{
    return d.view()->mapToScene(d.pixelAt(mm));
}

} // namespace

TEST_CASE("transforms against shapely: typed move, move drag, typed rotation, scale drag, typed scales")
{
    CommandDriver d;
    d.doc()->setDisplayMM(true);
    // With snapping on, a drag could end somewhere other than the position rawAt gives, and the
    // expected shift would be wrong.
    d.setSnap(false, false);
    auto rect = rectangle(-10, -6, 4, 3);
    auto circle = DocElementEx::create(DocElementEx::newId(), CircleGeometry::create(8, 2, 3));
    path curve;
    curve.moveTo(-4, 6);
    curve.cubicTo(6, 9, -1, 12, 3, 4);
    curve.lineTo(10, 10);
    auto open = createPathElement(curve);
    const CADDoc::ElementList all{rect, circle, open};
    d.doc()->addElements(all);
    d.doc()->setSelectedElements(all);

    QJsonArray cases;
    // Reads the end outlines at the moment of the call, so it has to come after the edit, while
    // start has to be taken before it.
    auto record = [&](const char* what, const QJsonArray& start, QJsonObject c,
                      const CADDoc::ElementList& set) {
        c.insert("what", what);
        c.insert("start", start);
        c.insert("end", outlines(set));
        cases.append(c);
    };

    d.run("Move", [&] {
        QWidget* form = d.dockedForm();
        REQUIRE(form);
        QJsonArray start = outlines(all);
        const QRectF before = boundingRectOf(all);
        // The fields take the new position of the bounding box, not a distance. The expected shift
        // is therefore the typed value less the old x() or y(): a box at x = -10 given 12.5 moves
        // by 22.5.
        field(form, "xValue")->setText("12.5");
        type(form, "yValue", "-7.25");
        record("typed move", start,
               QJsonObject{{"op", "translate"}, {"dx", 12.5 - before.x()}, {"dy", -7.25 - before.y()}}, all);

        // The typed move has already changed the shapes, so the drag needs a new baseline; with
        // the old one the judge would see both moves in one case.
        start = outlines(all);
        // Away from the frame, and back towards the middle of the view.
        const QPointF from = rawAt(d, {20, -20}), to = rawAt(d, {-10.3, -14.7});
        userDrag(d, {20, -20}, {-10.3, -14.7});
        record("move drag", start,
               QJsonObject{{"op", "translate"}, {"dx", to.x() - from.x()}, {"dy", to.y() - from.y()}}, all);
        QTest::mouseClick(form->findChild<QPushButton*>("done"), Qt::LeftButton);
    });

    d.doc()->setSelectedElements(all);
    d.run("Rotate", [&] {
        QWidget* form = d.dockedForm();
        REQUIRE(form);
        const QJsonArray start = outlines(all);
        // The centre is taken before typing, because turning the shapes changes their bounding box
        // and could shift its centre.
        const QPointF c = boundingRectOf(all).center();
        type(form, "angle", "37");
        record("typed rotation", start,
               QJsonObject{{"op", "rotate"}, {"degrees", 37}, {"cx", c.x()}, {"cy", c.y()}}, all);
        QTest::mouseClick(form->findChild<QPushButton*>("done"), Qt::LeftButton);
    });

    // A non-uniform scale turns a circle into curves of its own approximation, so it is left out.
    const CADDoc::ElementList two{rect, open};
    d.doc()->setSelectedElements(two);
    d.run("Scale", [&] {
        QWidget* form = d.dockedForm();
        REQUIRE(form);
        // Without the proportional lock the new width must leave the height alone, which is why
        // the case expects sy = 1.
        form->findChild<QCheckBox*>("proportional")->setChecked(false);
        QJsonArray start = outlines(two);
        QRectF b = boundingRectOf(two);
        // The field gets six decimals, and the expected factor is worked out from that text, not
        // from 1.5. A width of 1.2345678 is typed as 1.851852, which makes the factor about
        // 1.50000024.
        const QString width = QString::number(b.width() * 1.5, 'f', 6);
        type(form, "newX", width);
        record("typed width", start,
               QJsonObject{{"op", "scale"},
                           {"sx", width.toDouble() / b.width()},
                           {"sy", 1},
                           {"cx", b.center().x()},
                           {"cy", b.center().y()}},
               two);

        // The right side's middle dragged outwards: about the left side's middle.
        b = boundingRectOf(two);
        start = outlines(two);
        // The grab point lies 0.4 mm inside the right side. The drag also goes 2 mm in y, which a
        // side drag must ignore.
        const QPointF grab(b.right() - 0.4, b.center().y());
        const QPointF from = rawAt(d, grab), to = rawAt(d, grab + QPointF(6.3, 2));
        const QPointF anchor(b.left(), b.center().y());
        userDrag(d, grab, grab + QPointF(6.3, 2));
        // The factor is the ratio of the pointer's distances from the anchor after and before the
        // drag. With the anchor at 0, a drag from 20 to 26.3 gives 1.315.
        const double sx = (anchor.x() - to.x()) / (anchor.x() - from.x());
        record("side drag", start,
               QJsonObject{{"op", "scale"}, {"sx", sx}, {"sy", 1}, {"cx", anchor.x()}, {"cy", anchor.y()}},
               two);
        QTest::mouseClick(form->findChild<QPushButton*>("done"), Qt::LeftButton);
    });

    d.doc()->setSelectedElements(all);
    d.run("Scale", [&] {
        QWidget* form = d.dockedForm();
        REQUIRE(form);
        form->findChild<QCheckBox*>("proportional")->setChecked(true);
        const QJsonArray start = outlines(all);
        // Equal factors in x and y leave a circle a circle, so the whole set can take part again.
        const QPointF c = boundingRectOf(all).center();
        type(form, "scale", "0.5");
        record("typed factor", start,
               QJsonObject{{"op", "scale"}, {"sx", 0.5}, {"sy", 0.5}, {"cx", c.x()}, {"cy", c.y()}}, all);
        QTest::mouseClick(form->findChild<QPushButton*>("done"), Qt::LeftButton);
    });

    // The judge passes whatever list it gets, even an empty one, so a case that was never recorded
    // has to be caught here.
    REQUIRE(cases.size() == 6);
    const auto judged = tsupport::RunPython(kJudge, {std::to_string(pathtol::kFlatten)},
                                            QJsonDocument(cases).toJson().toStdString());
    // Both streams are shown, since the judge prints its finding to stdout while a Python
    // traceback goes to stderr.
    CHECK_MESSAGE(judged.exitCode == 0, (judged.out + judged.err));
    MESSAGE(judged.out);
}
