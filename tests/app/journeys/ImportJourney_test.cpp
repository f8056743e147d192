// A user's import session from start to finish, in the real window on an X display: a DXF drawn by
// ezdxf (lines and arcs that meet, polylines with bulges, a block inserted twice, circles) and an
// SVG saved by Inkscape (its shapes turned to paths, one group transformed) come in through
// "Import2d"; the circles are picked by "SelectCircles" and drilled, the rest contoured outside,
// and the program saved as G-code. rs274 runs it, and a Python judge that reads the two files with
// ezdxf and Inkscape's own library (not with ours) checks that every hole is drilled at its centre
// and that the contour keeps the tool's radius from every outline, all the way round.

#include "../commands/files/dxffixture.h"
#include "journeysupport.h"

#include "shell/QuarvelApp.h"
#include "tools/qvTool.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>

using cmdtests::CommandDriver;
using namespace journeys;

namespace {

constexpr double kToolDiameter = 6.0, kDepth = 3.0;

// Millimetres; the slot's lines and arcs only close once joined.
const char* const kDrawing = R"(
doc.layers.new('Outline')
doc.layers.new('Holes')
o = {'layer': 'Outline'}
h = {'layer': 'Holes'}
msp.add_line((10, 10), (50, 10), dxfattribs=o)
msp.add_arc((50, 20), 10, -90, 90, dxfattribs=o)
msp.add_line((50, 30), (10, 30), dxfattribs=o)
msp.add_arc((10, 20), 10, 90, 270, dxfattribs=o)
msp.add_circle((30, 20), 3, dxfattribs=h)
msp.add_lwpolyline([(70, 5, 0), (110, 5, 0.4), (110, 45, 0), (90, 45, -0.5), (70, 45, 0)],
                   format='xyb', close=True, dxfattribs=o)
msp.add_circle((85, 25), 4, dxfattribs=h)
msp.add_circle((112, 95), 5, dxfattribs=h)
lug = doc.blocks.new('LUG', base_point=(5, 5))
lug.add_lwpolyline([(0, 0, 0), (20, 0, 1), (20, 10, 0), (0, 10, 0)], format='xyb', close=True,
                   dxfattribs=o)
lug.add_circle((20, 5), 2.5, dxfattribs=h)
msp.add_blockref('LUG', (15, 60), dxfattribs=o)
msp.add_blockref('LUG', (55, 85), dxfattribs={'layer': 'Outline', 'rotation': 30, 'xscale': 1.5,
                                               'yscale': 1.5})
)";

// Drawn right of the DXF; the plate's straight lower edge is the lowest point, where the import
// puts y = 0. Ids starting with "hole" are the circles to drill.
const char* const kSketch =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="280mm" height="120mm" viewBox="0 0 280 120">
 <rect id="plate" x="140" y="60" width="50" height="40" rx="6" fill="none" stroke="#000"/>
 <circle id="hole1" cx="165" cy="80" r="4" fill="none" stroke="#000"/>
 <ellipse id="oval" cx="225" cy="85" rx="20" ry="10" fill="none" stroke="#000"/>
 <g transform="translate(200,20) rotate(20)">
  <path id="wave" d="M 0 0 L 40 0 C 45 10 35 20 40 30 A 16 11 0 0 1 10 30 Q 0 20 0 0 Z" fill="none" stroke="#000"/>
  <circle id="hole2" cx="20" cy="15" r="3" fill="none" stroke="#000"/>
 </g>
 <polygon id="tri" points="145,10 175,10 160,40" fill="none" stroke="#000"/>
</svg>
)svg";

// argv: DXF, SVG, tool radius, depth; stdin: rs274's canonical moves. Prints the outline and hole
// counts, the holes drilled to depth at their centres, the distinct drilling spots, the contour's
// cut points, the worst distance of a cut point from the tool radius off its outline, the widest
// gap between an offset outline and the cut path, and the deepest contour cut.
const char* const kJudge = R"(
import sys
sys.path.insert(0, '/usr/share/inkscape/extensions')
import ezdxf, ezdxf.path, inkex, inkex.units
from shapely.geometry import Polygon, LineString, MultiLineString, Point
from shapely.ops import polygonize, unary_union

dxf_file, svg_file, radius, depth = sys.argv[1], sys.argv[2], float(sys.argv[3]), float(sys.argv[4])
outlines, centres, loose = [], [], []

# The DXF as ezdxf reads it: inserted blocks expanded, loose lines and arcs closed where they meet.
def dxf_entity(e):
    if e.dxftype() == 'INSERT':
        for v in e.virtual_entities():
            dxf_entity(v)
    elif e.dxftype() == 'CIRCLE':
        centres.append((e.dxf.center.x, e.dxf.center.y))
    else:
        pts = [(round(p.x, 6), round(p.y, 6)) for p in ezdxf.path.make_path(e).flattening(0.001)]
        if e.dxftype() == 'LWPOLYLINE' and e.closed:
            outlines.append(Polygon(pts))
        else:
            loose.append(LineString(pts))
for e in ezdxf.readfile(dxf_file).modelspace():
    dxf_entity(e)
outlines.extend(polygonize(unary_union(loose)))

# The SVG as Inkscape's library reads it, in millimetres, turned y up onto its lowest point.
svg = inkex.load_svg(svg_file).getroot()
scale = inkex.units.convert_unit(svg.get('width'), 'mm') / svg.get_viewbox()[2]
def bezier(p0, p1, p2, p3, steps=50):
    for i in range(1, steps + 1):
        t = i / steps
        u = 1 - t
        yield tuple(u**3 * a + 3 * u * u * t * b + 3 * u * t * t * c + t**3 * d
                    for a, b, c, d in zip(p0, p1, p2, p3))
shapes = []
for el in svg.descendants().filter(inkex.PathElement):
    for sub in el.path.to_absolute().transform(el.composed_transform()).to_superpath():
        pts = [tuple(sub[0][1])]
        for a, b in zip(sub, sub[1:]):
            pts.extend(bezier(a[1], a[2], b[0], b[1]))
        shapes.append((el.get('id'), [(x * scale, y * scale) for x, y in pts]))
top = max(y for _, pts in shapes for _, y in pts)
for name, pts in shapes:
    polygon = Polygon([(x, top - y) for x, y in pts])
    if name.startswith('hole'):
        centres.append((polygon.centroid.x, polygon.centroid.y))
    else:
        outlines.append(polygon)

# The program's moves as rs274 runs them: cuts at a hole centre are drilling, the rest contour.
position, drills, cuts, segments = (0.0, 0.0, 0.0), [], [], []
def at_centre(p):
    return min(Point(p[:2]).distance(Point(c)) for c in centres) < 0.02
for line in sys.stdin:
    if not any(k in line for k in ('STRAIGHT_FEED', 'STRAIGHT_TRAVERSE', 'ARC_FEED')):
        continue
    values = [float(v) for v in line[line.index('(') + 1:line.rindex(')')].split(',')]
    end = (values[0], values[1], values[5] if 'ARC_FEED' in line else values[2])
    if 'TRAVERSE' not in line and end[2] < -0.01:
        if at_centre(end):
            drills.append(end)
        else:
            cuts.append(end)
            if position[2] < -0.01 and not at_centre(position):
                segments.append(LineString([position[:2], end[:2]]))
    position = end

# A cut point outside an outline lies on its offset curve when its distance from it is the radius.
worst = max((abs(min(p.distance(Point(c[:2])) for p in outlines) - radius) for c in cuts), default=-1)
# Every point of every offset curve, every quarter millimetre, must be near the cut path.
def samples(ring, step=0.25):
    xy = list(ring.coords)
    for (x0, y0), (x1, y1) in zip(xy, xy[1:]):
        n = max(1, int(Point(x0, y0).distance(Point(x1, y1)) / step))
        for i in range(n):
            yield Point(x0 + (x1 - x0) * i / n, y0 + (y1 - y0) * i / n)
gap = -1
if segments:
    path = MultiLineString(segments)
    gap = max(path.distance(q) for p in outlines for q in samples(p.buffer(radius, resolution=64).exterior))
drilled = sum(1 for c in centres
              if any(Point(c).distance(Point(d[:2])) < 0.02 and d[2] < -depth + 0.01 for d in drills))
spots = {(round(d[0], 2), round(d[1], 2)) for d in drills}
deepest = min((c[2] for c in cuts), default=0)
print(len(outlines), len(centres), drilled, len(spots), len(cuts), round(worst, 4), round(gap, 4),
      round(deepest, 4))
)";

bool allClosed(const CADDoc::ElementList& elements)
{
    for (const auto& element : elements) {
        bool closed = false;
        element->geometry()->polyline(0, closed);
        if (!closed)
            return false;
    }
    return true;
}

void runJourney()
{
    tsupport::TempDir dir;
    // Inkscape is the judge's second source: without it the journey fails rather than pass short.
    REQUIRE_MESSAGE(QFileInfo::exists("/usr/bin/inkscape"), "inkscape is needed (scripts/install-deps.sh)");
    const std::string dxf = dir.file("parts.dxf");
    dxftests::writeDxf(dir, "parts.dxf", kDrawing);
    tsupport::WriteBytes(dir.file("sketch.svg"), kSketch);
    const std::string svg = dir.file("parts.svg");
    const tsupport::ProcessResult inkscape = tsupport::RunProgram(
        "/usr/bin/env",
        {"PATH=/usr/bin:/bin", "HOME=" + dir.file("home"), "inkscape", dir.file("sketch.svg"),
         "--actions=select-all:all;object-to-path", "--export-plain-svg", "--export-filename=" + svg});
    REQUIRE_MESSAGE(inkscape.exitCode == 0, inkscape.err);
    REQUIRE(QFileInfo::exists(QString::fromStdString(svg)));

    CommandDriver d;
    windowtests::RecordedBoxes boxes(d.window());
    CADDoc* doc = d.doc();
    doc->setDisplayMM(true);
    doc->setDocumentSize(0, 300, 120);
    doc->ensureDefaultLayer();
    QuarvelApp* app = QuarvelApp::instance();
    useEndMill("Six millimetre end mill", kToolDiameter, kDepth);
    app->setLastCutDepth(Parameter(std::to_string(kDepth)));
    app->setLastPostProcessor(":/r/resources/posts/grbl.post");
    app->setLastPostProcessorMetric(true);

    // The DXF through the import command: handed on to the DXF import, whose options the user
    // takes as offered, and whose loose pieces Join closes. The inserted blocks hold their outline
    // and their hole on two layers, so their groups go with a warning.
    answerOpenFile(d.window(), QString::fromStdString(dxf));
    QString detected, warnings;
    bool offeredGroups = true, offeredJoin = false;
    {
        cmdtests::DialogAnswers options([&](QDialog* dialog) {
            if (auto* units = dialog->findChild<QLabel*>("detectedUnits"))
                detected = units->text();
            if (auto* text = dialog->findChild<QPlainTextEdit*>("importWarnings"))
                warnings = text->toPlainText();
            offeredGroups = dialog->findChild<QCheckBox*>("preserveGroups") != nullptr;
            auto* join = dialog->findChild<QCheckBox*>("tryJoin");
            offeredJoin = join && join->isChecked();
            return int(QDialog::Accepted);
        });
        REQUIRE(d.run("Import2d").status == CommandResult::Ok);
        CHECK(options.shown == QStringList{"Import DXF Options"});
    }
    CHECK(warnings == "Groups spanning multiple layers were removed.");
    CHECK(!offeredGroups);
    CHECK(offeredJoin);
    CHECK(detected == "Auto-detected Units: MM");
    // Slot, bulged plate, two lugs, and five holes.
    CHECK(doc->elements().size() == 9);
    CHECK(allClosed(doc->elements()));

    answerOpenFile(d.window(), QString::fromStdString(svg));
    REQUIRE(d.run("Import2d").status == CommandResult::Ok);
    REQUIRE(doc->elements().size() == 15);
    CHECK(allClosed(doc->elements()));
    for (const QString& shown : boxes.shown) {
        const bool complaint = shown.startsWith("Error") || shown.contains("Warning");
        CHECK_MESSAGE(!complaint, shown.toStdString());
    }

    // The holes picked by their shape, and drilled.
    doc->clearSelection();
    {
        cmdtests::DialogAnswers range([](QDialog*) { return int(QDialog::Accepted); });
        REQUIRE(d.run("SelectCircles").status == CommandResult::Ok);
    }
    const CADDoc::ElementList holes = doc->selectedElements();
    CHECK(holes.size() == 7);
    REQUIRE(addDialogToolpathFromTab(d, "drill", [](QDialog*) { return int(QDialog::Accepted); }) == 1);

    // Everything else contoured outside.
    CADDoc::ElementList rest;
    for (const auto& element : doc->elements())
        if (!holes.contains(element))
            rest.append(element);
    doc->setSelectedElements(rest);
    // A new contour cuts inside: the user turns it outside to cut the parts out.
    REQUIRE(addToolpathFromTab(d, "contour", [](EditToolpathPane* pane) {
                // Runs from a timer: checked, not required.
                auto* side = pane->findChild<QComboBox*>("offsetCombo");
                CHECK(side);
                if (side)
                    side->setCurrentIndex(side->findText("Outside / Right"));
            }) == 2);

    const std::string written = saveGcodeFromTab(d, boxes, dir.file("parts"));
    tsupport::WriteBytes(dir.file("tools.tbl"), "T1 P1 D6 ;\n");
    const tsupport::ProcessResult canon = tsupport::RunRs274({"-t", dir.file("tools.tbl"), "-g", written});
    REQUIRE_MESSAGE(canon.exitCode == 0, (canon.out + canon.err));

    const tsupport::ProcessResult judged = tsupport::RunPython(
        kJudge, {dxf, svg, std::to_string(kToolDiameter / 2), std::to_string(kDepth)}, canon.out);
    REQUIRE_MESSAGE(judged.exitCode == 0, judged.err);
    std::istringstream in(judged.out);
    int outlines = -1, centres = -1, drilled = -1, spots = -1, cuts = -1;
    double worst = -1, gap = -1, deepest = 0;
    in >> outlines >> centres >> drilled >> spots >> cuts >> worst >> gap >> deepest;
    MESSAGE("outlines ", outlines, ", holes ", centres, " (", drilled, " drilled at their centres, ", spots,
            " spots), contour cut points ", cuts, ", worst distance from the tool radius ", worst,
            " mm, widest gap to the offset outlines ", gap, " mm, deepest ", deepest);
    CHECK(outlines == 8);
    CHECK(centres == 7);
    CHECK(drilled == 7);
    CHECK(spots == 7);
    CHECK(cuts > 8);
    // Curves are flattened on import and offset as polygons, and the G-code rounded: about
    // 0.007 mm off here, where a part shifted or scaled by 0.03 mm already fails.
    CHECK(worst >= 0);
    CHECK(worst < 0.02);
    CHECK(gap >= 0);
    CHECK(gap < 0.02);
    CHECK(deepest == doctest::Approx(-kDepth).epsilon(1e-3));
}

} // namespace

TEST_CASE("import journey: a DXF and an Inkscape SVG imported, holes drilled, the rest contoured" *
          doctest::test_suite("journey"))
{
    runOnDisplay("QUARVEL_IMPORT_JOURNEY_CHILD", "import journey*", runJourney);
}
