// The copies of the arrays judged by shapely: each copy's outline against the source outline
// turned (affinity.rotate) or moved (affinity.translate) by shapely itself, and the copies'
// centroids at the angles the settings name.
#include "copiestests.h"

#include "commands/edit/arrays/CmdCircularArray.h"
#include "forms/arrays/CircularArrayForm.h"
#include "forms/arrays/LinearArrayForm.h"

#include "geom/polyline/Polyline2d.h"
#include "testsupport.h"

#include <sstream>
#include <string>
#include <vector>

using namespace cmdtests;
using namespace copiestests;
using namespace edittests;

namespace {

// Every x y of the element's first outline.
std::string outline(const std::shared_ptr<DocElementEx>& e)
{
    // The call appends to the vector, and the check for exactly one outline guards the access to
    // lines[0] below.
    std::vector<CPolyline2d> lines;
    e->geometry()->addToCAMGeometry(lines);
    REQUIRE(lines.size() == 1);
    std::ostringstream out;
    // 17 significant digits carry a double through text unchanged. The default of six could shift
    // a coordinate such as 21.5123456 by more than the 1e-6 that the judge allows.
    out.precision(17);
    for (const Point2d& p : lines[0].GetPoints())
        out << p.x << ' ' << p.y << ' ';
    return out.str();
}

// One line per copy: "rotate angle cx cy" or "translate dx dy", then the source's and the copy's
// outlines, split by '|'.
const char* kJudge = R"(
import sys, math
from shapely.geometry import Polygon
from shapely import affinity
def poly(text):
    v = [float(t) for t in text.split()]
    return Polygon(list(zip(v[0::2], v[1::2])))
worst, worstAngle = 0.0, 0.0
for line in sys.stdin:
    head, src, copy = line.split('|')
    f = head.split()
    a, b = poly(src), poly(copy)
    if f[0] == 'rotate':
        angle, cx, cy = map(float, f[1:4])
        want = affinity.rotate(a, angle, origin=(cx, cy))
        # The centroid turned by the angle about the centre.
        s, c = a.centroid, b.centroid
        turned = math.degrees(math.atan2(c.y - cy, c.x - cx) - math.atan2(s.y - cy, s.x - cx))
        off = (turned - angle + 180.0) % 360.0 - 180.0
        worstAngle = max(worstAngle, abs(off))
    else:
        want = affinity.translate(a, float(f[1]), float(f[2]))
    worst = max(worst, want.hausdorff_distance(b), abs(want.area - b.area))
print(worst, worstAngle)
)";

// Sends all the lines to one Python run, which prints the worst distance and the worst angle over
// all of them, so a single bad copy fails the test.
void judge(const std::string& lines, int expectedLines)
{
    // With no input the script would print two zeros and pass, so the number of lines is checked
    // first.
    CHECK(std::count(lines.begin(), lines.end(), '\n') == expectedLines);
    const tsupport::ProcessResult r = tsupport::RunPython(kJudge, {}, lines);
    REQUIRE_MESSAGE(r.exitCode == 0, r.err);
    std::istringstream in(r.out);
    // Starting at 1.0 makes both checks fail if the script prints nothing, since the values then
    // stay as they are.
    double worst = 1.0, worstAngle = 1.0;
    in >> worst >> worstAngle;
    MESSAGE("shapely: worst distance " << worst << " mm, worst angle " << worstAngle << " degrees");
    CHECK(worst < 1e-6);
    // Only "rotate" lines change this value; for "translate" lines it stays 0 and the distance
    // check alone decides.
    CHECK(worstAngle < 1e-9);
}

// A lopsided L and a slanted quadrilateral: no symmetry hides a wrong turn.
CADDoc::ElementList selectShapes(CommandDriver& d)
{
    // Together the shapes span x 10 to 23 and y 1 to 9, the 13 x 8 that the linear test's steps
    // are built on. Changing a corner here can change those numbers.
    auto l = pathElement({{10, 2}, {16, 2}, {16, 3.5}, {11.5, 3.5}, {11.5, 9}, {10, 9}, {10, 2}}, true);
    auto q = pathElement({{18, 1}, {23, 2.5}, {21.5, 6}, {18.5, 4}, {18, 1}}, true);
    d.doc()->addElements({l, q});
    d.doc()->setSelectedElements({l, q});
    // The order matters: the tests pair sources[i] with the copy at the same place within each
    // group of two.
    return {l, q};
}

} // namespace

TEST_CASE("circular array copies are the sources turned about the centre, as shapely turns them")
{
    struct Row
    {
        const char* name;
        CircularArraySettings s;
    };
    // The centre (3, -7) lies outside both shapes, so their centroids keep a clear distance from
    // it and the judge's angles are well defined.
    CircularArraySettings full;
    full.centerX = 3;
    full.centerY = -7;
    full.count = 7;
    // The arc takes over the centre from the full circle and replaces only the extent and the
    // count.
    CircularArraySettings arc = full;
    arc.fullCircle = false;
    arc.arcAngle = -135;
    arc.count = 4;
    const Row rows[] = {{"full circle of 7", full}, {"arc of -135 with 4", arc}};
    for (const Row& row : rows) {
        CAPTURE(row.name);
        CommandDriver d;
        const CADDoc::ElementList sources = selectShapes(d);
        // The lambda works on the docked form while the command is running. The settings must read
        // back as valid before Return is pressed.
        d.run("CircularArray", [&] {
            auto* form = dockedForm<CircularArrayForm>(d);
            form->setParameters(row.s);
            REQUIRE(form->readParameters());
            d.key(Qt::Key_Return);
        });
        const CADDoc::ElementList copies = addedSince(*d.doc(), sources);
        const int n = CmdCircularArray::copyCount(row.s);
        // Two shapes are copied at each turn; stopping on a wrong size keeps the indexing below in
        // range.
        REQUIRE(copies.size() == 2 * n);
        std::ostringstream lines;
        lines.precision(17);
        for (int k = 1; k <= n; ++k) {
            // A full circle divides by the count, since position 7 of 7 would fall on the source
            // again: steps of 51.43 degrees. An arc has a position at both ends and divides by
            // count - 1, so -135 with 4 gives -45, -90 and -135.
            const double angle =
                row.s.fullCircle ? k * 360.0 / row.s.count : k * row.s.arcAngle / (row.s.count - 1);
            // Copies are expected turn by turn, in source order within a turn: k = 2 and i = 1
            // reads copies[3].
            for (int i = 0; i < 2; ++i)
                lines << "rotate " << angle << ' ' << row.s.centerX << ' ' << row.s.centerY << '|'
                      << outline(sources[i]) << '|' << outline(copies[2 * (k - 1) + i]) << '\n';
        }
        judge(lines.str(), 2 * n);
    }
}

TEST_CASE("linear array copies are the sources moved by each cell's offset, as shapely moves them")
{
    CommandDriver d;
    const CADDoc::ElementList sources = selectShapes(d);
    LinearArraySettings s;
    s.columns = 3;
    s.rows = 2;
    s.spacingX = 2.5;
    s.spacingY = 1.25;
    // With the gap on, the spacing is added to the size of the selection: 13 + 2.5 = 15.5 across
    // and 8 + 1.25 = 9.25 up.
    s.gap = true;
    s.rowOffset = 0.75;
    s.columnOffset = -1.5;
    d.run("LinearArray", [&] {
        auto* form = dockedForm<LinearArrayForm>(d);
        form->setParameters(s);
        REQUIRE(form->readParameters());
        d.key(Qt::Key_Return);
    });
    const CADDoc::ElementList copies = addedSince(*d.doc(), sources);
    // 3 x 2 cells less the one the sources occupy leaves 5, with two shapes in each.
    REQUIRE(copies.size() == 10);
    // The selection is 13 x 8 (x 10 to 23, y 1 to 9): steps of 15.5 and 9.25.
    std::ostringstream lines;
    lines.precision(17);
    int cell = 0;
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column) {
            if (row == 0 && column == 0)
                continue;
            // Each row also shifts x by 0.75 and each column shifts y by -1.5. Row 1, column 2
            // gives dx = 31 + 0.75 = 31.75 and dy = 9.25 - 3 = 6.25.
            const double dx = column * 15.5 + row * 0.75, dy = row * 9.25 - column * 1.5;
            for (int i = 0; i < 2; ++i)
                lines << "translate " << dx << ' ' << dy << '|' << outline(sources[i]) << '|'
                      << outline(copies[2 * cell + i]) << '\n';
            // Counts only cells that hold copies, so row 0, column 1 is cell 0 and row 1, column 0
            // is cell 2, read from copies[4] and copies[5].
            ++cell;
        }
    judge(lines.str(), 10);
}
