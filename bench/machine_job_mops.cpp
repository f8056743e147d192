// The machine job (cam_setup) on a 200k-triangle part: two radius-20 hemispheres of the shared
// benchmark mesh side by side on a 90 x 46 x 22 mm block, four operations over one geometry and
// one net (parallel rough with a 6 mm flat, parallel finish, waterline and pencil finish with a
// 6 mm ball, tolerance 0.01).
// BM_MachineJob: one whole calculation; counters give each phase's seconds (moving the part's copy
// into the job frame, building the shared geometry, the region, the operations), the geometry's
// and net's megabytes, the process's peak resident megabytes, and `overhead`: the job's total time
// over the sum of its operations' own Calculate times in the same run (goal: at most 1.2). Arg 1
// places the job origin off zero, so the part is copied and moved first.
// BM_JobGeometryDrops: the geometry built with the sizes the job works out for these operations;
// the 6 mm ball dropped on a 0.1 mm grid of points over one dome, on 1 to 8 threads (goal: at
// least 2,100 points/s on 8).
#include "base/threads/ThreadPool.h"
#include "base/threads/progress.h"
#include "geom/IndexedPolygonObject.h"
#include "machining/Tool.h"
#include "machining/cl_geometry.h"
#include "machining/polygon_geometry.h"
#include "mops/Stock.h"
#include "mops/cam_setup.h"
#include "mops/vxOpParallelFinish.h"
#include "mops/vxOpPencil.h"
#include "mops/vxOpRough.h"
#include "mops/vxOpWaterline.h"

#include "support/hemisphere_mesh.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <memory>
#include <numeric>
#include <vector>

namespace {

constexpr double kDomeOffset = 22.0;

std::shared_ptr<polygon_geometry> TwoDomes()
{
    std::vector<Point> v;
    std::vector<CFace> faces;
    benchsupport::AddHemisphere(v, faces);
    std::shared_ptr<vxIndexedPolygonObject> left(vxIndexedPolygonObject::FromTriangles(faces, false));
    std::shared_ptr<vxIndexedPolygonObject> right = vxIndexedPolygonObject::Create(*left);
    left->Translate(-kDomeOffset, 0, 0);
    right->Translate(kDomeOffset, 0, 0);
    auto part = std::make_shared<polygon_geometry>();
    part->AddMesh(left);
    part->AddMesh(right);
    return part;
}

const std::shared_ptr<polygon_geometry>& Part()
{
    static const std::shared_ptr<polygon_geometry> part = TwoDomes();
    return part;
}

std::shared_ptr<CTool> Ball()
{
    return CTool::MakeBallMM(2, 2, 6, 25, 6, 60);
}

void SetUp(cam_setup& job, bool moved)
{
    auto rough = std::make_shared<vxOpRough>();
    rough->SetTool(CTool::MakeFlatMM(1, 2, 6, 25, 6, 60));
    rough->SetStepover(Dimension::FromMM(2.4));
    rough->SetStepdown(Dimension::FromMM(3));
    rough->SetStockToLeave(Dimension::FromMM(0.3));
    rough->SetTolerance(Dimension::FromMM(0.01));
    auto parallel = std::make_shared<vxOpParallelFinish>();
    parallel->SetTool(Ball());
    parallel->SetStepover(Dimension::FromMM(0.5));
    parallel->SetTolerance(Dimension::FromMM(0.01));
    auto waterline = std::make_shared<vxOpWaterline>();
    waterline->SetTool(Ball());
    waterline->SetStepdown(Dimension::FromMM(1));
    waterline->SetTolerance(Dimension::FromMM(0.01));
    auto pencil = std::make_shared<vxOpPencil>();
    pencil->SetTool(Ball());
    pencil->SetTolerance(Dimension::FromMM(0.01));
    job.AddOperation(rough);
    job.AddOperation(parallel);
    job.AddOperation(waterline);
    job.AddOperation(pencil);
    job.SetStock(CRectStock::Make(Point(-45, -23, 0), Point(45, 23, 22)));
    job.SetMachineMargin(2.0);
    if (moved) {
        vx::Transform3d frame;
        frame.SetOrigin(Point(-45, -23, 0)); // the block's corner, as a machine would zero on it
        job.SetTransform(frame);
    }
}

double PeakResidentMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void BM_MachineJob(benchmark::State& state)
{
    const auto& part = Part();
    cam_setup::timings t;
    for (auto _ : state) {
        cam_setup job(L"two domes");
        SetUp(job, state.range(0) != 0);
        int status = -1;
        if (!job.Calculate(part, std::make_shared<vx::progress>(), status) || status != 0)
            state.SkipWithError("the job failed");
        t = job.GetTimings();
    }
    const double ops = std::accumulate(t.operationTimes.begin(), t.operationTimes.end(), 0.0);
    state.counters["triangles"] = double(part->GetTriangleCount());
    state.counters["copy_s"] = t.copy;
    state.counters["geometry_s"] = t.geometry;
    state.counters["region_s"] = t.region;
    state.counters["rough_s"] = t.operationTimes.size() > 0 ? t.operationTimes[0] : 0.0;
    state.counters["parallel_s"] = t.operationTimes.size() > 1 ? t.operationTimes[1] : 0.0;
    state.counters["waterline_s"] = t.operationTimes.size() > 2 ? t.operationTimes[2] : 0.0;
    state.counters["pencil_s"] = t.operationTimes.size() > 3 ? t.operationTimes[3] : 0.0;
    state.counters["ops_s"] = ops;
    state.counters["total_s"] = t.total;
    state.counters["overhead"] = ops > 0 ? t.total / ops : 0.0;
    state.counters["geometry_MB"] = double(t.geometryBytes) / (1024.0 * 1024.0);
    state.counters["net_MB"] = double(t.netBytes) / (1024.0 * 1024.0);
    state.counters["peak_MB"] = PeakResidentMB();
}
BENCHMARK(BM_MachineJob)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

const std::shared_ptr<vx::cl_geometry>& JobGeometry()
{
    static const std::shared_ptr<vx::cl_geometry> geometry = [] {
        cam_setup job;
        SetUp(job, false);
        const cam_setup::geometry_plan plan = cam_setup::Plan(job.GetOperations());
        return Part()->BuildCLGeometry(std::make_shared<vx::progress>(), plan.sizeHint, plan.minimumSize,
                                       plan.clTolerance);
    }();
    return geometry;
}

// args: threads. 8020 points (20 rows of the 0.1 mm grid over the left dome) per iteration.
void BM_JobGeometryDrops(benchmark::State& state)
{
    const auto& geometry = JobGeometry();
    const vx::drop_cutter ball = Ball()->ToDropCutter(Dimension::MM, 0.0);
    vx::ThreadPool pool(int(state.range(0)));
    auto progress = std::make_shared<vx::progress>();
    constexpr int kRow = 401;
    constexpr int kPerIteration = 8020;
    int row = 0;
    long long points = 0;
    for (auto _ : state) {
        std::vector<vx::cl_point> pts;
        pts.reserve(kPerIteration);
        for (int k = 0; k < kPerIteration; ++k) {
            const int j = (row + k / kRow) % kRow, i = k % kRow;
            pts.emplace_back(Point(-kDomeOffset - 20 + 0.1 * i, -20 + 0.1 * j, -100));
        }
        row = (row + kPerIteration / kRow) % kRow;
        geometry->DropPath(pts, ball, -100, progress, &pool);
        points += kPerIteration;
        benchmark::DoNotOptimize(pts.data());
    }
    state.counters["points/s"] = benchmark::Counter(double(points), benchmark::Counter::kIsRate);
    state.counters["geometry_MB"] = double(geometry->MemorySize()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_JobGeometryDrops)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
