// A user's relief session from start to finish, in the real window on an X display: a grey dome
// painted by PIL becomes the model inside a 40 mm square ("TextureModel" with its pane), a 6 mm end
// mill roughs it and a 3 mm ball finishes it from the Toolpaths tab, "Simulate" plays both to the
// end, and the G-code is saved through grbl.post. LinuxCNC's rs274 reads the program, and numpy
// judges the simulated stock against it: every sampled pixel lies where the swept cutters leave it,
// the stock under each finishing tip stands at the tip's height less what the ball's side cuts on a
// slope, and inside the square the stock follows the relief within the ball's scallop.

#include "journeysupport.h"

#include "panes/ModelImportPane.h"
#include "relief/qvArtDoc.h"
#include "relief/relief2.h"
#include "relief/shapes/HeightmapShape.h"
#include "shell/QuarvelApp.h"
#include "simulation/SimulationManager.h"
#include "toolpaths/kinds/Finish3DToolpath.h"
#include "toolpaths/kinds/Rough3DToolpath.h"
#include "tools/qvTool.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include <cstdio>

using cmdtests::CommandDriver;
using namespace journeys;

namespace {

constexpr double kStock = 60.0, kThickness = 12.0;
// The square the model fills, and the model's heights above the stock bottom.
constexpr double kSquareCentre = 30.0, kSquareSide = 40.0;
constexpr double kDomeHeight = 5.0, kBaseHeight = 6.0;
constexpr double kRougher = 6.0, kBall = 3.0;

// A raised-cosine dome on a black floor: smooth, no slope steeper than about 0.44 once scaled.
const char* const kPainter = R"(
import sys, math
from PIL import Image
n, R = 200, 90.0
img = Image.new('L', (n, n), 0)
px = img.load()
for y in range(n):
    for x in range(n):
        r = math.hypot(x + 0.5 - n / 2, y + 0.5 - n / 2)
        if r < R:
            px[x, y] = int(round(255 * 0.5 * (1 + math.cos(math.pi * r / R))))
img.save(sys.argv[1])
)";

// Reads the canonical moves of rs274 on stdin, the simulated field and the relief from files.
// Prints: samples, samples cut, worst height above the narrower cutters' sweep, worst depth below
// the wider cutters' sweep; finishing tips, worst height above a tip, worst depth beyond the ball's
// side cut; relief samples, lowest gap to the relief, worst excess over the scallop bound, mean gap.
const char* const kJudge = R"(
import sys, re, numpy as np
from scipy.spatial import cKDTree
a = sys.argv
W, H, p, ox, oy, top, bottom = int(a[2]), int(a[3]), float(a[4]), float(a[5]), float(a[6]), float(a[7]), float(a[8])
sim = np.fromfile(a[1], dtype=np.float32).astype(np.float64).reshape(H, W)
rw, rh, cell, rox, roy = int(a[10]), int(a[11]), float(a[12]), float(a[13]), float(a[14])
rel = np.fromfile(a[9], dtype=np.float32).astype(np.float64).reshape(rh, rw)
bx0, by0, bx1, by1 = map(float, a[15:19])
tools = {}
for tool in a[19].split(','):
    n, kind, r = tool.split(':')
    tools[int(n)] = (kind, float(r))
stepover, every = float(a[20]), int(a[21])

moves, pos, tool = [], None, None
for line in sys.stdin:
    m = re.search(r'SELECT_TOOL\((\d+)\)', line)
    if m:
        tool = int(m.group(1))
    if 'ARC_FEED' in line:
        sys.exit('an arc: the judge reads straight moves only')
    if 'STRAIGHT_FEED' in line or 'STRAIGHT_TRAVERSE' in line:
        inner = line[line.index('(') + 1:line.rindex(')')].split(',')
        q = np.array([float(v) for v in inner[:3]])
        if pos is not None:
            if tool not in tools:
                sys.exit('a move without a known tool')
            moves.append((tool, pos, q, 'FEED' in line))
        pos = q

iy, ix = np.arange(0, H, every), np.arange(0, W, every)
GX, GY = np.meshgrid(ox + ix * p, oy + iy * p)
S = np.column_stack([GX.ravel(), GY.ravel()])
# The field marks pixels cut to the bottom a millimetre below it, so that the mesh shows a hole.
sim = np.maximum(sim, bottom)
simS = sim[np.ix_(iy, ix)].ravel()
tree = cKDTree(S)

# The lowest cutter surface over each sample, every cutter radius grown by GROW.
def sweep(grow):
    env = np.full(len(S), top)
    for t, A, B, feed in moves:
        kind, R = tools[t]
        R += grow
        if min(A[2], B[2]) >= top:
            continue
        D = B[:2] - A[:2]
        idx = tree.query_ball_point((A[:2] + B[:2]) / 2, np.linalg.norm(D) / 2 + R)
        if not idx:
            continue
        idx = np.asarray(idx)
        AP = S[idx] - A[:2]
        dd = D @ D
        # The part of the move whose axis passes within R of the sample.
        if dd < 1e-18:
            lo, hi = np.zeros(len(idx)), np.ones(len(idx))
            inside = (AP ** 2).sum(1) <= R * R
        else:
            b, c = -2 * AP @ D, (AP ** 2).sum(1) - R * R
            disc = b * b - 4 * dd * c
            sq = np.sqrt(np.maximum(disc, 0))
            lo, hi = np.maximum((-b - sq) / (2 * dd), 0), np.minimum((-b + sq) / (2 * dd), 1)
            inside = (disc >= 0) & (lo <= hi)
        idx, AP, lo, hi = idx[inside], AP[inside], lo[inside], hi[inside]
        if len(idx) == 0:
            continue
        dz = B[2] - A[2]
        if kind == 'flat':
            z = A[2] + np.minimum(lo * dz, hi * dz)
        else:
            # Tip height plus the ball's rise: convex along the move, so a ternary search finds it.
            def f(t):
                d2 = ((AP - t[:, None] * D) ** 2).sum(1)
                return A[2] + t * dz + R - np.sqrt(np.maximum(R * R - d2, 0))
            for _ in range(45):
                m1, m2 = lo + (hi - lo) / 3, hi - (hi - lo) / 3
                left = f(m1) < f(m2)
                hi, lo = np.where(left, m2, hi), np.where(left, lo, m1)
            z = f((lo + hi) / 2)
        np.minimum.at(env, idx, z)
    return env

delta = p / 2
wide, narrow = sweep(delta), sweep(-delta)
cut = int((narrow < top - 0.01).sum())
over = float((simS - narrow).max())
below = float((wide - simS).max())

# Contact points: the ends of the ball's feed moves inside the stock, against the field read
# bilinearly there. The ball's tip passed there, so the stock is not above it; on a slope m the
# ball's side, travelling on, cuts under its own tip by up to R (sqrt(1 + m^2) - 1), m being the
# steepest move of the pass within the ball's reach.
def bilinear(grid, gx, gy):
    i0 = np.clip(np.floor(gx).astype(int), 0, grid.shape[1] - 2)
    j0 = np.clip(np.floor(gy).astype(int), 0, grid.shape[0] - 2)
    fx, fy = gx - i0, gy - j0
    return ((1 - fx) * (1 - fy) * grid[j0, i0] + fx * (1 - fy) * grid[j0, i0 + 1]
            + (1 - fx) * fy * grid[j0 + 1, i0] + fx * fy * grid[j0 + 1, i0 + 1])
R = [r for k, r in tools.values() if k == 'ball'][0]
def ballFeed(j):
    return 0 <= j < len(moves) and moves[j][3] and tools[moves[j][0]][0] == 'ball'
def reach(T, A, B):
    D = B[:2] - A[:2]
    t = np.clip((T[:2] - A[:2]) @ D / max(D @ D, 1e-18), 0, 1)
    return np.linalg.norm(T[:2] - A[:2] - t * D)
tips, allowed = [], []
for i, (t, A, B, feed) in enumerate(moves):
    if not ballFeed(i) or B[2] >= top - 0.01:
        continue
    m = 0.0
    for j in range(i - 6, i + 7):
        if ballFeed(j):
            _, P, Q, _ = moves[j]
            run = np.linalg.norm(Q[:2] - P[:2])
            if run > 1e-6 and reach(B, P, Q) <= R:
                m = max(m, abs(Q[2] - P[2]) / run)
    tips.append(B)
    allowed.append(R * (np.sqrt(1 + m * m) - 1) + 0.01 + m * p / 2)
tips, allowed = np.array(tips), np.array(allowed)
under = tips[:, 2] - bilinear(sim, (tips[:, 0] - ox) / p, (tips[:, 1] - oy) / p)
contactAbove = float((-under).max())
contactBelow = float((under - allowed).max())

# Inside the square, away from its edge by the ball and a stepover: the stock against the relief.
margin = R + stepover
keep = (S[:, 0] > bx0 + margin) & (S[:, 0] < bx1 - margin) & (S[:, 1] > by0 + margin) & (S[:, 1] < by1 - margin)
gx, gy = (S[keep, 0] - rox) / cell, (S[keep, 1] - roy) / cell
reliefZ = bottom + bilinear(rel, gx, gy)
gyRel, gxRel = np.gradient(rel, cell)
slope = np.maximum(np.abs(bilinear(gxRel, gx, gy)), np.abs(bilinear(gyRel, gx, gy)))
# The cusp between two passes a stepover apart on a surface of that slope, measured upright.
k = np.sqrt(1 + slope ** 2)
cusp = k * (R - np.sqrt(np.maximum(R * R - (stepover * k / 2) ** 2, 0)))
gap = simS[keep] - reliefZ
excess = gap - (1.2 * cusp + 0.03)
print(len(S), cut, round(over, 4), round(below, 4), len(tips), round(contactAbove, 4),
      round(contactBelow, 4), int(keep.sum()), round(float(gap.min()), 4), round(float(excess.max()), 4),
      round(float(gap.mean()), 4))
)";

qvTool cutter(int number, int type, double diameter)
{
    qvTool tool;
    tool.setName(type == qvTool::BallMill ? "Ball nose" : "End mill");
    tool.setNumber(number);
    tool.setType(type);
    tool.setDiameter(diameter);
    tool.setCornerRadius(type == qvTool::BallMill ? diameter / 2 : 0.0);
    tool.setSurfacingFeedrate(1500);
    tool.setSlotFeedrate(1000);
    tool.setPlungerate(300);
    tool.setSlotRpm(18000);
    tool.setSlotDepth(3);
    return tool;
}

void setField(QWidget* pane, const char* name, const QString& text)
{
    auto* edit = pane->findChild<QLineEdit*>(name);
    REQUIRE_MESSAGE(edit, name);
    edit->setText(text);
}

void runJourney()
{
    CommandDriver d;
    windowtests::RecordedBoxes files(d.window());
    CADDoc* doc = d.doc();
    doc->setDisplayMM(true);
    JobSetup job = doc->jobSetup();
    job.width = job.height = kStock;
    job.thickness = kThickness;
    job.zeroX = job.zeroY = job.zeroZ = 0;
    doc->setJobSetup(job, 0);
    doc->ensureDefaultLayer();
    QuarvelApp* app = QuarvelApp::instance();
    app->setLastPostProcessor(":/r/resources/posts/grbl.post");
    app->setLastPostProcessorMetric(true);

    // The picture, painted by PIL.
    tsupport::TempDir dir;
    const std::string png = dir.file("dome.png");
    const tsupport::ProcessResult painted = tsupport::RunPython(kPainter, {png});
    REQUIRE_MESSAGE(painted.exitCode == 0, painted.err);

    // The square the model fills, then the model from the picture chosen in the file dialog.
    const QString c = QString::number(kSquareCentre), side = QString::number(kSquareSide);
    REQUIRE(d.run("CreateRectangle", {c, c, side, side}).status == CommandResult::Ok);
    REQUIRE(doc->elements().size() == 1);
    doc->setSelectedElements(doc->elements());
    answerOpenFile(d.window(), QString::fromStdString(png));
    const CommandResult modelled = d.run("TextureModel", [&] {
        auto* pane = qobject_cast<ModelImportPane*>(d.dockedForm());
        REQUIRE(pane);
        setField(pane, "height", QString::number(kDomeHeight));
        setField(pane, "baseHeight", QString::number(kBaseHeight));
        // The black floor is kept at the base height rather than left empty.
        auto* ambient = pane->findChild<QCheckBox*>("includeAmbient");
        REQUIRE(ambient);
        // On its box: the middle of a stretched check box is beyond its label and takes no click.
        if (!ambient->isChecked())
            QTest::mouseClick(ambient, Qt::LeftButton, Qt::NoModifier, QPoint(6, ambient->height() / 2));
        CHECK(ambient->isChecked());
        QTest::mouseClick(pane->findChild<QPushButton*>("applyButton"), Qt::LeftButton);
        QTest::mouseClick(pane->findChild<QPushButton*>("doneButton"), Qt::LeftButton);
    });
    REQUIRE(modelled.status == CommandResult::Ok);
    REQUIRE(doc->artDoc()->componentsCopy().size() == 1);
    const auto shape = std::dynamic_pointer_cast<HeightmapShape>(doc->artDoc()->componentsCopy().front());
    REQUIRE(shape);
    CHECK(shape->settings().includeAmbient);
    CHECK(shape->settings().height == doctest::Approx(kDomeHeight));
    CHECK(shape->offset() == doctest::Approx(kBaseHeight));

    // The relief: the base on the floor, the dome's top at the square's centre.
    const ReliefSnapshot relief = doc->reliefSnapshot();
    REQUIRE(relief.relief);
    REQUIRE(relief.cellSize > 0);
    const auto reliefAt = [&relief](double x, double y) {
        const auto i = static_cast<std::int64_t>(std::lround((x - relief.originX) / relief.cellSize));
        const auto j = static_cast<std::int64_t>(std::lround((y - relief.originY) / relief.cellSize));
        return static_cast<double>(relief.relief->data()[j * relief.relief->width() + i]);
    };
    CHECK(reliefAt(kSquareCentre, kSquareCentre) == doctest::Approx(kBaseHeight + kDomeHeight).epsilon(0.01));
    CHECK(reliefAt(kSquareCentre - 19, kSquareCentre - 19) == doctest::Approx(kBaseHeight).epsilon(0.01));
    CHECK(relief.thickness == doctest::Approx(kThickness));
    MESSAGE("relief ", relief.relief->width(), " x ", relief.relief->height(), " cells of ", relief.cellSize,
            " mm from ", relief.originX, ", ", relief.originY);

    // Roughing with the end mill, finishing with the ball, from the Toolpaths tab.
    doc->setSelectedElements(doc->elements());
    app->setLastTool(cutter(1, qvTool::EndMill, kRougher));
    REQUIRE(addToolpathFromTab(d, "roughing3d") == 1);
    doc->setSelectedElements(doc->elements());
    app->setLastTool(cutter(2, qvTool::BallMill, kBall));
    REQUIRE(addToolpathFromTab(d, "finishing3d") == 2);
    ToolpathManager& toolpaths = doc->toolpathManager();
    auto* rough = dynamic_cast<Rough3DToolpath*>(toolpaths.toolpathAt(0).get());
    auto* finish = dynamic_cast<Finish3DToolpath*>(toolpaths.toolpathAt(1).get());
    REQUIRE(rough);
    REQUIRE(finish);
    CHECK_FALSE(rough->paths().empty());
    CHECK_FALSE(finish->paths().empty());
    const double stepover = finish->stepover();
    CHECK(stepover == doctest::Approx(kBall / 2));

    // Simulated to the end; the field is read before the form goes.
    std::vector<float> field;
    int width = 0, height = 0;
    double pixel = 0, top = 0, bottom = 0;
    std::vector<std::pair<std::string, double>> volumes;
    simulateToEnd(d, [&](sim::SimulationManager& manager) {
        volumes = manager.volumes();
        sim::Cutsim& cutsim = manager.cutsim();
        width = cutsim.width();
        height = cutsim.height();
        pixel = cutsim.pixelSize();
        top = cutsim.top();
        bottom = cutsim.bottom();
        field.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0.0f);
        cutsim.forEachPixel([&](int x, int y, double z) {
            field[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)] = static_cast<float>(z);
        });
    });
    REQUIRE(width > 0);
    REQUIRE(height > 0);
    const vx::Bounds stock = doc->stockBox();
    CHECK(top - bottom == doctest::Approx(kThickness));
    MESSAGE("simulation field ", width, " x ", height, " pixels of ", pixel, " mm");
    // The volumes the form reports are what is missing from the stock, toolpath by toolpath.
    double missing = 0;
    for (const float z : field)
        missing += top - std::max(static_cast<double>(z), bottom);
    missing *= pixel * pixel;
    REQUIRE(volumes.size() == 2);
    CHECK(volumes[0].first == rough->name().toStdString());
    CHECK(volumes[1].first == finish->name().toStdString());
    CHECK(volumes[0].second > 0);
    CHECK(volumes[1].second > 0);
    CHECK(volumes[0].second + volumes[1].second == doctest::Approx(missing).epsilon(1e-4));

    // Saved through grbl.post and read by rs274.
    const std::string written = saveGcodeFromTab(d, files, dir.file("relief"));
    tsupport::TempDir rs;
    tsupport::WriteBytes(rs.file("tools.tbl"), "T1 P1 D6 ;\nT2 P2 D3 ;\n");
    const tsupport::ProcessResult canon = tsupport::RunRs274({"-t", rs.file("tools.tbl"), "-g", written});
    REQUIRE_MESSAGE(canon.exitCode == 0, (canon.out + canon.err));

    // The judge.
    tsupport::WriteBytes(dir.file("sim.f32"), std::string(reinterpret_cast<const char*>(field.data()),
                                                          field.size() * sizeof(float)));
    tsupport::WriteBytes(dir.file("relief.f32"),
                         std::string(reinterpret_cast<const char*>(relief.relief->data()),
                                     static_cast<std::size_t>(relief.relief->cellCount()) * sizeof(float)));
    const auto text = [](double v) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.9g", v);
        return std::string(buffer);
    };
    const double half = kSquareSide / 2;
    // About one sample every half millimetre.
    const int every = std::max(1, static_cast<int>(std::lround(0.5 / pixel)));
    const tsupport::ProcessResult judged =
        tsupport::RunPython(kJudge,
                            {dir.file("sim.f32"),
                             std::to_string(width),
                             std::to_string(height),
                             text(pixel),
                             text(stock.GetMin().x),
                             text(stock.GetMin().y),
                             text(top),
                             text(bottom),
                             dir.file("relief.f32"),
                             std::to_string(relief.relief->width()),
                             std::to_string(relief.relief->height()),
                             text(relief.cellSize),
                             text(relief.originX),
                             text(relief.originY),
                             text(kSquareCentre - half),
                             text(kSquareCentre - half),
                             text(kSquareCentre + half),
                             text(kSquareCentre + half),
                             "1:flat:" + text(kRougher / 2) + ",2:ball:" + text(kBall / 2),
                             text(stepover),
                             std::to_string(every)},
                            canon.out);
    REQUIRE_MESSAGE(judged.exitCode == 0, judged.err);
    std::istringstream in(judged.out);
    int samples = -1, cut = -1, contacts = -1, inside = -1;
    double over = 1e9, under = 1e9, contactAbove = 1e9, contactBelow = 1e9, lowestGap = -1e9, excess = 1e9,
           meanGap = -1;
    in >> samples >> cut >> over >> under >> contacts >> contactAbove >> contactBelow >> inside >>
        lowestGap >> excess >> meanGap;
    REQUIRE_MESSAGE(!in.fail(), judged.out);
    MESSAGE("samples ", samples, " (", cut, " cut): stock above the sweep by ", over,
            " mm at most, below it by ", under, " mm at most; ", contacts,
            " finishing tips: stock above a tip by ", contactAbove,
            " mm at most, below the ball's side cut by ", contactBelow, " mm at most; ", inside,
            " relief samples, lowest gap ", lowestGap, " mm, mean gap ", meanGap,
            " mm, worst excess over the scallop bound ", excess, " mm");
    // The cuts reach most of the square, which is 44 % of the stock.
    CHECK(cut > samples / 4);
    // The stock lies between the sweeps of cutters half a pixel wider and narrower, to 0.01 mm.
    CHECK(over <= 0.01);
    CHECK(under <= 0.01);
    CHECK(contacts > 100);
    CHECK(contactAbove <= 0.01);
    CHECK(contactBelow <= 0.0);
    // No gouge into the relief beyond the paths' tolerance, and no ridge higher than the scallop.
    CHECK(inside > 1000);
    CHECK(lowestGap >= -0.04);
    CHECK(excess <= 0.0);
    CHECK(meanGap > 0.0);
}

} // namespace

TEST_CASE("relief journey: a picture made a relief, roughed, finished, simulated and saved as G-code" *
          doctest::test_suite("journey"))
{
    runOnDisplay("QUARVEL_RELIEF_JOURNEY_CHILD", "relief journey*", runJourney);
}
