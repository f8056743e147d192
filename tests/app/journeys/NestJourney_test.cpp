// A user's nesting session from start to finish, in the real window on an X display: thirty
// parts drawn off a 600 x 300 sheet are nested onto it by "Nest", contoured from the Toolpaths
// tab and saved as G-code. shapely judges that the parts lie on the sheet apart from each other,
// and that LinuxCNC's rs274 reads a program whose cuts run at the tool's radius outside the parts.

#include "journeysupport.h"

#include "shell/QuarvelApp.h"
#include "tools/qvTool.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

using cmdtests::CommandDriver;
using namespace journeys;

namespace {

constexpr double kSheetWidth = 600.0, kSheetHeight = 300.0, kToolDiameter = 6.0;

const char* const kJudge = R"(
import sys
from shapely.geometry import Polygon, Point, box
parts = []
for text in sys.argv[1].split('|'):
    pts = [tuple(map(float, p.split())) for p in text.split(';') if p.strip()]
    if pts:
        parts.append(Polygon(pts).buffer(0))
sheet = box(0, 0, float(sys.argv[2]), float(sys.argv[3]))
radius = float(sys.argv[4])
outside = [i for i, p in enumerate(parts) if not sheet.buffer(1e-6).contains(p)]
touching = [(i, j) for i in range(len(parts)) for j in range(i + 1, len(parts))
            if parts[i].intersection(parts[j]).area > 1e-6]
cuts = []
for line in sys.stdin:
    if 'STRAIGHT_FEED' in line or 'ARC_FEED' in line:
        inner = line[line.index('(') + 1:line.rindex(')')].split(',')
        x, y, z = (float(v) for v in inner[:3])
        if z < -0.01:
            cuts.append(Point(x, y))
worst = max((min(abs(p.exterior.distance(c) - radius) for p in parts) for c in cuts), default=-1)
print(len(parts), len(outside), len(touching), len(cuts), round(worst, 4))
)";

void runJourney()
{
    CommandDriver d;
    windowtests::RecordedBoxes files(d.window());
    CADDoc* doc = d.doc();
    doc->setDisplayMM(true);
    doc->setDocumentSize(0, kSheetWidth, kSheetHeight);
    doc->ensureDefaultLayer();
    QuarvelApp* app = QuarvelApp::instance();
    useEndMill("Six millimetre end mill", kToolDiameter, 3);
    app->setLastCutDepth(Parameter(std::string("3")));
    app->setLastPostProcessor(":/r/resources/posts/basic-gcode.post");
    app->setLastPostProcessorMetric(true);

    // Thirty parts beside the sheet: rectangles, triangles and hexagons of ten sizes.
    for (int i = 0; i < 10; ++i) {
        const double x = 700 + 90 * i;
        const QString w = QString::number(30 + 3 * i), h = QString::number(20 + 2 * i);
        // Centre, width and height.
        REQUIRE(d.run("CreateRectangle", {QString::number(x + 20), "0", w, h}).status == CommandResult::Ok);
        REQUIRE(
            d.run("CreatePolygon", {QString::number(x + 20), "100", QString::number(10 + i), "3"}).status ==
            CommandResult::Ok);
        REQUIRE(
            d.run("CreatePolygon", {QString::number(x + 20), "200", QString::number(12 + i), "6"}).status ==
            CommandResult::Ok);
    }
    const CADDoc::ElementList parts = doc->elements();
    REQUIRE(parts.size() == 30);
    doc->setSelectedElements(parts);

    // Nested onto the sheet, moved rather than copied.
    const CommandResult nested = d.run("Nest", [&] {
        QWidget* pane = d.dockedForm();
        REQUIRE(pane);
        auto* copies = withText<QCheckBox>(pane, "Create Copies of Vectors");
        REQUIRE(copies);
        copies->setChecked(false);
        auto* distance = pane->findChild<QLineEdit*>();
        REQUIRE(distance);
        distance->setText("8");
        emit distance->editingFinished();
        QTest::mouseClick(withText<QPushButton>(pane, "OK"), Qt::LeftButton);
    });
    REQUIRE(nested.status == CommandResult::Ok);
    CHECK(nested.message.empty());
    REQUIRE(doc->elements().size() == 30);

    // An outside contour of every part, from the Toolpaths tab's button.
    doc->setSelectedElements(doc->elements());
    REQUIRE(addToolpathFromTab(d, "contour") == 1);

    // Saved as a G-code file.
    tsupport::TempDir dir;
    const std::string written = saveGcodeFromTab(d, files, dir.file("nested"));

    tsupport::TempDir rs;
    tsupport::WriteBytes(rs.file("tools.tbl"), "T1 P1 D6 ;\n");
    const tsupport::ProcessResult canon = tsupport::RunRs274({"-t", rs.file("tools.tbl"), "-g", written});
    REQUIRE_MESSAGE(canon.exitCode == 0, (canon.out + canon.err));

    const tsupport::ProcessResult judged =
        tsupport::RunPython(kJudge,
                            {outlines(doc->elements()), std::to_string(kSheetWidth),
                             std::to_string(kSheetHeight), std::to_string(kToolDiameter / 2)},
                            canon.out);
    REQUIRE_MESSAGE(judged.exitCode == 0, judged.err);
    std::istringstream in(judged.out);
    int count = -1, outside = -1, touching = -1, cuts = -1;
    double worst = -1;
    in >> count >> outside >> touching >> cuts >> worst;
    MESSAGE("parts ", count, ", off the sheet ", outside, ", overlapping pairs ", touching, ", cut points ",
            cuts, ", worst distance from the tool radius ", worst, " mm");
    CHECK(count == 30);
    CHECK(outside == 0);
    CHECK(touching == 0);
    CHECK(cuts > 30);
    // The contour follows the flattened outlines: within their chord tolerance and the arc fit.
    CHECK(worst >= 0);
    CHECK(worst < 0.05);
}

} // namespace

TEST_CASE("nesting journey: thirty parts nested on a sheet, contoured and saved as G-code" *
          doctest::test_suite("journey"))
{
    runOnDisplay("QUARVEL_NEST_JOURNEY_CHILD", "nesting journey*", runJourney);
}
