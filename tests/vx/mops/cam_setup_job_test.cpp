// A whole machine job on a boss in a pocket: the mesh is written by Python as binary STL, every kind
// of operation is calculated over one geometry, and outside tools judge the result (LinuxCNC's
// interpreter the G-code, numpy the cut heights against the cutter's dilation of the part, shapely
// the region's area, Python's json the written job).

#include "base/serial/json_value.h"
#include "base/threads/progress.h"
#include "geom/IndexedPolygonObject.h"
#include "geom/Plane.h"
#include "machining/NullOutput.h"
#include "machining/Tool.h"
#include "machining/polygon_geometry.h"
#include "mops/Stock.h"
#include "mops/cam_setup.h"
#include "mops/vxOpDrilling.h"
#include "mops/vxOpFinish.h"
#include "mops/vxOpParallelFinish.h"
#include "mops/vxOpPencil.h"
#include "mops/vxOpRough.h"
#include "mops/vxOpWaterline.h"
#include "poly/clipper_poly2.h"
#include "recording_output.h"
#include "testsupport.h"

#include <doctest/doctest.h>
#include <fmt/format.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Height cells of the part: the stock top at 20, a pocket floor at 8 on [10, 50] x [8, 32] and a
// boss top at 16 on [25, 35] x [15, 25]; walls between cells, sides down to 0 and a bottom.
const char* const kPartScript = R"(
import struct, sys
import numpy as np
xs = [0, 10, 25, 35, 50, 60]
ys = [0, 8, 15, 25, 32, 40]
def height(i, j):
    cx, cy = (xs[i] + xs[i + 1]) / 2, (ys[j] + ys[j + 1]) / 2
    if 25 < cx < 35 and 15 < cy < 25: return 16.0
    if 10 < cx < 50 and 8 < cy < 32: return 8.0
    return 20.0
tris = []
def tri(a, b, c, out):
    a, b, c = map(np.array, (a, b, c))
    n = np.cross(b - a, c - a)
    if np.dot(n, out) < 0: b, c, n = c, b, -n
    tris.append((n / np.linalg.norm(n), a, b, c))
def quad(a, b, c, d, out):
    tri(a, b, c, out); tri(a, c, d, out)
nx, ny = len(xs) - 1, len(ys) - 1
for i in range(nx):
    for j in range(ny):
        h = height(i, j)
        x0, x1, y0, y1 = xs[i], xs[i + 1], ys[j], ys[j + 1]
        quad((x0, y0, h), (x1, y0, h), (x1, y1, h), (x0, y1, h), (0, 0, 1))
        quad((x0, y0, 0), (x1, y0, 0), (x1, y1, 0), (x0, y1, 0), (0, 0, -1))
        # the wall to the right and the one above, facing the lower side; the outer sides face out
        hr = height(i + 1, j) if i + 1 < nx else 0.0
        if hr != h:
            quad((x1, y0, hr), (x1, y1, hr), (x1, y1, h), (x1, y0, h), (1 if h > hr else -1, 0, 0))
        hu = height(i, j + 1) if j + 1 < ny else 0.0
        if hu != h:
            quad((x0, y1, hu), (x1, y1, hu), (x1, y1, h), (x0, y1, h), (0, 1 if h > hu else -1, 0))
        if i == 0:
            quad((x0, y0, 0), (x0, y1, 0), (x0, y1, h), (x0, y0, h), (-1, 0, 0))
        if j == 0:
            quad((x0, y0, 0), (x1, y0, 0), (x1, y0, h), (x0, y0, h), (0, -1, 0))
with open(sys.argv[1], 'wb') as f:
    f.write(b'boss in pocket'.ljust(80, b' '))
    f.write(struct.pack('<I', len(tris)))
    for n, a, b, c in tris:
        f.write(struct.pack('<12fH', *n, *a, *b, *c, 0))
)";

// Reads "kind x y z" lines (kind ball or flat, radius 3, tip positions in world coordinates) and
// prints, per kind, the point count, how many cut into the part by more than 1.5 times the
// tolerance (argument 1), and the deepest cut. (The waterline contours, alone and in the composite,
// stand up to 0.025 inside a wall at tolerance 0.02; everything else keeps the tolerance.) The part is the
// union of its height cells as solid columns, so the cutter (ball or flat end, each with its shaft) is
// exactly the dilation of the part: a tip below it cuts in. The depth of a cut is measured the shortest way
// out of the part (for the ball, its radius less the distance from its centre to the part), since beside a
// wall a tip within the tolerance of the wall stands far below the dilation's rim.
const char* const kDilationScript = R"(
import sys
import numpy as np
xs = [0, 10, 25, 35, 50, 60]
ys = [0, 8, 15, 25, 32, 40]
def height(i, j):
    cx, cy = (xs[i] + xs[i + 1]) / 2, (ys[j] + ys[j + 1]) / 2
    if 25 < cx < 35 and 15 < cy < 25: return 16.0
    if 10 < cx < 50 and 8 < cy < 32: return 8.0
    return 20.0
tol = float(sys.argv[1])
rows = {}
for line in sys.stdin:
    k, x, y, z = line.split()
    rows.setdefault(k, []).append((float(x), float(y), float(z)))
r = 3.0
for k, pts in sorted(rows.items()):
    p = np.array(pts)
    depth = np.zeros(len(p))
    for i in range(len(xs) - 1):
        for j in range(len(ys) - 1):
            h = height(i, j)
            dx = np.maximum(np.maximum(xs[i] - p[:, 0], p[:, 0] - xs[i + 1]), 0)
            dy = np.maximum(np.maximum(ys[j] - p[:, 1], p[:, 1] - ys[j + 1]), 0)
            d = np.hypot(dx, dy)
            if k == 'ball':
                dz = np.maximum(p[:, 2] + r - h, 0)  # the centre above the column's top
                cut = r - np.sqrt(d * d + dz * dz)
            else:
                cut = np.where(p[:, 2] < h, np.minimum(r - d, h - p[:, 2]), 0)
            depth = np.maximum(depth, cut)
    bad = depth > 1.5 * tol
    print(k, len(p), int(np.sum(bad)), '%.6f' % depth.max())
    for i in np.argsort(-depth)[:5]:
        if bad[i]: print('  at', p[i], 'cuts', depth[i])
)";

class PointsOutput : public CNullOutput
{
public:
    void Linear(const Point& p) override { points.push_back(p); }
    std::vector<Point> points;
};

std::vector<CFace> ReadBinaryStl(const std::string& bytes)
{
    std::vector<CFace> faces;
    if (bytes.size() < 84)
        return faces;
    std::uint32_t count = 0;
    std::memcpy(&count, bytes.data() + 80, 4);
    if (bytes.size() < 84 + std::size_t(count) * 50)
        return faces;
    for (std::uint32_t i = 0; i < count; ++i) {
        float v[12];
        std::memcpy(v, bytes.data() + 84 + std::size_t(i) * 50, sizeof v);
        CFace f;
        f.normal = Pointf(v[0], v[1], v[2]);
        f.p1 = Pointf(v[3], v[4], v[5]);
        f.p2 = Pointf(v[6], v[7], v[8]);
        f.p3 = Pointf(v[9], v[10], v[11]);
        faces.push_back(f);
    }
    return faces;
}

std::shared_ptr<polygon_geometry> BossInPocket()
{
    tsupport::TempDir dir;
    const std::string path = dir.file("part.stl");
    const auto made = tsupport::RunPython(kPartScript, {path});
    REQUIRE_MESSAGE(made.exitCode == 0, made.err);
    const std::vector<CFace> faces = ReadBinaryStl(tsupport::ReadBytes(path));
    REQUIRE(faces.size() > 50);
    auto geometry = std::make_shared<polygon_geometry>();
    geometry->AddMesh(vxIndexedPolygonObject::FromTriangles(faces, false));
    return geometry;
}

CPolyline Boundary()
{
    CPolyline p;
    for (const Point& q : {Point(-10, -10, 0), Point(45, -10, 0), Point(45, 50, 0), Point(-10, 50, 0)})
        p.AddPoint(q);
    return p;
}

const Point kOrigin(3, 4, 0);

struct Job
{
    cam_setup job{L"boss in pocket"};
    std::shared_ptr<vxOpDrilling> drilling = std::make_shared<vxOpDrilling>();
    std::shared_ptr<vxOpRough> rough = std::make_shared<vxOpRough>();
    std::shared_ptr<vxOpParallelFinish> parallel = std::make_shared<vxOpParallelFinish>();
    std::shared_ptr<vxOpPencil> pencil = std::make_shared<vxOpPencil>();
    std::shared_ptr<vxOpWaterline> waterline = std::make_shared<vxOpWaterline>();
    std::shared_ptr<vxOpFinish> composite = std::make_shared<vxOpFinish>();

    Job()
    {
        const auto ball = [] { return CTool::MakeBallMM(2, 2, 6, 20, 6, 50); };
        drilling->AddLocation(5, 20, 12);
        drilling->AddLocation(55, 20, 12); // outside the boundary
        rough->SetTool(CTool::MakeFlatMM(1, 2, 6, 20, 6, 50));
        rough->SetStepover(Dimension::FromMM(2.4));
        rough->SetStepdown(Dimension::FromMM(4));
        rough->SetStockToLeave(Dimension::FromMM(0.5));
        rough->SetTolerance(Dimension::FromMM(0.05));
        parallel->SetTool(ball());
        parallel->SetStepover(Dimension::FromMM(1.5));
        parallel->SetTolerance(Dimension::FromMM(0.02));
        pencil->SetTool(ball());
        pencil->SetTolerance(Dimension::FromMM(0.02));
        waterline->SetTool(ball());
        waterline->SetStepdown(Dimension::FromMM(2.5));
        waterline->SetTolerance(Dimension::FromMM(0.02));
        composite->SetTool(ball());
        composite->SetStepover(Dimension::FromMM(2));
        composite->SetStepdown(Dimension::FromMM(3));
        composite->SetTolerance(Dimension::FromMM(0.02));
        for (const std::shared_ptr<CMachineOp>& op : Ops())
            REQUIRE(job.AddOperation(op));
        job.SetStock(CRectStock::Make(Point(0, 0, 0), Point(60, 40, 20)));
        vx::Transform3d frame;
        frame.SetOrigin(kOrigin);
        job.SetTransform(frame);
        job.SetMachineMargin(2.0);
        job.AddBoundaries({Boundary()});
    }

    std::vector<std::shared_ptr<CMachineOp>> Ops() const
    {
        return {drilling, rough, parallel, pencil, waterline, composite};
    }
};

std::string Gcode(CMachineOp& op)
{
    GcodeOutput out(25.0);
    CHECK(op.Output(out, std::make_shared<vx::progress>()));
    return out.Program();
}

// Each operation's moves of the three single parts of a composite, for identity checks.
std::vector<const CMove*> FirstMoves(const Job& j)
{
    const auto first = [](const MoveList& moves) { return moves.empty() ? nullptr : moves.front().get(); };
    return {first(j.drilling->GetMoves()),
            first(j.rough->GetMoves()),
            first(j.parallel->GetMoves()),
            first(j.pencil->GetMoves()),
            first(j.waterline->GetMoves()),
            first(j.composite->GetParallel().GetMoves()),
            first(j.composite->GetPencil().GetMoves())};
}

} // namespace

TEST_CASE("Machine job: a boss in a pocket with every kind of operation" * doctest::test_suite("slow"))
{
    const std::shared_ptr<polygon_geometry> part = BossInPocket();
    const vx::Bounds partBounds = part->GetBounds(false);
    Job j;
    auto progress = std::make_shared<vx::progress>();
    int status = -1;
    REQUIRE(j.job.Calculate(part, progress, status));
    CHECK(status == cam_setup::kCalculated);
    CHECK(progress->IsComplete());
    CHECK(part->GetBounds(false) == partBounds); // the caller's mesh did not move
    CHECK_FALSE(j.job.NeedsCalculation());
    CHECK(j.drilling->GetMoveCount() == 3);
    for (const CMove* first : FirstMoves(j))
        CHECK(first != nullptr);
    const cam_setup::timings& t = j.job.GetTimings();
    CHECK(t.operationTimes.size() == 6);
    CHECK(t.geometryBytes > 0);

    std::vector<std::string> programs;
    for (const auto& op : j.Ops())
        programs.push_back(Gcode(*op));

    SUBCASE("every program passes LinuxCNC's interpreter")
    {
        for (std::size_t i = 0; i < programs.size(); ++i) {
            CAPTURE(j.Ops()[i]->GetTypeKey());
            tsupport::TempDir dir;
            tsupport::WriteBytes(dir.file("job.ngc"), programs[i]);
            const auto result = tsupport::RunRs274({"-g", dir.file("job.ngc")});
            CHECK_MESSAGE(result.exitCode == 0, result.err);
            CHECK(result.out.find("STRAIGHT_FEED") != std::string::npos);
        }
    }

    SUBCASE("no cut point lies below the cutter's dilation of the part")
    {
        // Points in the job frame, checked in the part's own.
        std::map<std::string, std::string> input; // one run per operation, so a shortfall is named
        for (const auto& op : j.Ops()) {
            if (!op->NeedsGeometry())
                continue; // drilling goes below the surface on purpose
            PointsOutput out;
            REQUIRE(op->Output(out, nullptr));
            const char* kind = op->GetTypeKey() == std::string("parallelrough") ? "flat" : "ball";
            std::string& text = input[op->GetTypeKey()];
            for (const Point& p : out.points)
                text += fmt::format("{} {:.6f} {:.6f} {:.6f}\n", kind, p.x + kOrigin.x, p.y + kOrigin.y,
                                    p.z + kOrigin.z);
        }
        for (const auto& entry : input) {
            CAPTURE(entry.first);
            const std::string tolerance = entry.first == "parallelrough" ? "0.05" : "0.02";
            const auto result = tsupport::RunPython(kDilationScript, {tolerance}, entry.second);
            REQUIRE_MESSAGE(result.exitCode == 0, result.err);
            std::istringstream in(result.out);
            std::string kind;
            long count = 0, below = 0;
            double worst = 0.0;
            in >> kind >> count >> below >> worst;
            MESSAGE(entry.first << ": " << count << " points, " << below << " below, worst " << worst << "\n"
                                << result.out);
            CHECK(count > 0);
            CHECK(below == 0);
        }
    }

    SUBCASE("the region is the grown stock clipped by the boundary")
    {
        const MachineRegion::Polylines& region = j.job.GetRegion();
        CHECK(region.islands.empty());
        double area = 0.0;
        for (const CPolylinef& p : region.outer)
            area += clipper_poly2(CPolyline(p)).Area() * 1e-6;
        std::string boundary;
        const CPolyline outline = Boundary();
        for (const Point& p : outline.GetPoints())
            boundary += fmt::format("({}, {}),", p.x - kOrigin.x, p.y - kOrigin.y);
        const auto result = tsupport::RunPython(fmt::format(R"(
import math
from shapely.geometry import box, Polygon
ox, oy = {}, {}
grown = box(-ox, -oy, 60 - ox, 40 - oy).buffer(2, 1024)
clipped = grown.intersection(Polygon([{}]))
# 26 points per quarter circle leave a sagitta of r (1 - cos(1.8 deg)) along the two rounded corners
# inside the boundary; every vertex rounds to 1e-3 mm.
bound = 2 * (math.pi / 2 * 2) * 2 * (1 - math.cos(math.radians(1.8))) + clipped.length * 5e-4
area = {}
print(clipped.area, bound, abs(clipped.area - area) <= bound)
)",
                                                            kOrigin.x, kOrigin.y, boundary, area));
        REQUIRE_MESSAGE(result.exitCode == 0, result.err);
        CAPTURE(result.out);
        CHECK(result.out.find("True") != std::string::npos);
    }

    SUBCASE("after a change only the marked operations calculate again, and alike twice")
    {
        const std::vector<const CMove*> before = FirstMoves(j);
        j.pencil->SetTolerance(Dimension::FromMM(0.03));
        REQUIRE(j.job.Calculate(part, nullptr, status));
        const std::vector<const CMove*> after = FirstMoves(j);
        for (std::size_t i = 0; i < before.size(); ++i) {
            CAPTURE(i);
            if (i == 3)
                CHECK(after[i] != before[i]);
            else
                CHECK(after[i] == before[i]);
        }
        j.pencil->SetTolerance(Dimension::FromMM(0.02));

        // Everything again over the same mesh: a second move into the job frame would shift it.
        j.job.MarkAllForCalculation();
        REQUIRE(j.job.Calculate(part, nullptr, status));
        for (std::size_t i = 0; i < programs.size(); ++i) {
            CAPTURE(j.Ops()[i]->GetTypeKey());
            CHECK(Gcode(*j.Ops()[i]) == programs[i]);
        }
    }

    SUBCASE("written, read back and written again, the job's JSON is the same")
    {
        std::string first;
        REQUIRE(j.job.WriteJson().Write(first));
        vx::json_value parsed;
        REQUIRE(parsed.Parse(first));
        cam_setup back;
        REQUIRE(back.ReadJson(parsed));
        CHECK(back.GetOperationCount() == 6);
        std::string second;
        REQUIRE(back.WriteJson().Write(second));
        const auto result = tsupport::RunPython(R"(
import json, sys
a, b = sys.stdin.read().split('\x00')
pa = json.loads(a, object_pairs_hook=list)
pb = json.loads(b, object_pairs_hook=list)
da = json.loads(a)
print(pa == pb, [op['type'] for op in da['toolpaths']], sorted(da.keys()))
)",
                                                {}, first + '\0' + second);
        REQUIRE_MESSAGE(result.exitCode == 0, result.err);
        CHECK(result.out == "True ['drilling', 'parallelrough', 'parallelfinish', 'pencil', 'waterline', "
                            "'compositefinish'] ['description', 'machineEntireStock', 'machineMargin', "
                            "'maxDepth', 'toolpaths']\n");
    }
}
