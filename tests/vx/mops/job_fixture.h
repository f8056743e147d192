/*
 * Lets a job run on trivial work whose outcome a test controls. Calculate copies what it was given
 * into public fields, then succeeds, refuses or throws as the fail field says, and the test reads
 * the fields afterwards. The grid still builds its real geometry, but first notes the arguments in
 * a BuildRecord that its clones share, so calls made on a copy can be seen through the grid the
 * test holds.
 */
#pragma once
// Parts for the machine job tests: an operation that records what the job hands it, and a height
// grid that records how the job asks for its cutter-location geometry.

#include "base/Exception.h"
#include "base/serial/json_value.h"
#include "base/threads/progress.h"
#include "machining/MachineRegion.h"
#include "machining/Tool.h"
#include "mops/MachineOp.h"
#include "mops/heightmap_geometry.h"

#include <memory>
#include <new>
#include <vector>

namespace job_fixture {

class FakeOp : public CMachineOp3D
{
public:
    enum class Fail
    {
        None,
        False,
        Throw,
        OutOfMemory
    };

    // Stores the tolerance as given, without the clamping that SetTolerance applies.
    explicit FakeOp(std::shared_ptr<CTool> t = nullptr, double toleranceMM = 0.01) : tool(std::move(t))
    {
        tolerance = Dimension::FromMM(toleranceMM);
    }

    bool Output(COutput& out, std::shared_ptr<vx::progress> progress) override
    {
        return OutputMoves(out, std::move(progress), moves, "Fake", L"Fake");
    }
    std::wstring GetDefaultDescription() const override { return L"Fake Operation"; }
    void ClearToolpath() override { moves.clear(); }
    std::shared_ptr<CTool> GetTool() const override { return tool; }
    void SetTool(std::shared_ptr<CTool> t) override
    {
        tool = std::move(t);
        MarkForCalculation();
    }
    long GetSpindleSpeed() const override { return 5000; }
    void SetSpindleSpeed(long) override {}
    // The copy points at the same tool and the same killOnCalculate handle, while its counters and
    // recorded inputs go their own way from here.
    std::shared_ptr<CMachineOp> Clone() const override { return std::make_shared<FakeOp>(*this); }
    Dimension GetFeedrate() const override { return Dimension::FromMM(100); }
    void SetFeedrate(const Dimension&) override {}
    Dimension GetPlungeRate() const override { return Dimension::FromMM(50); }
    void SetPlungeRate(const Dimension&) override {}
    Dimension GetTolerance() const override { return tolerance; }
    void SetTolerance(const Dimension& d) override
    {
        tolerance = ClampTolerance(d);
        MarkForCalculation();
    }
    bool IsEnabled() const override { return enabled; }
    void SetEnabled(bool on) override { enabled = on; }
    void SetOutputEnabled(bool) override {}
    bool IsOutputEnabled() const override { return true; }
    bool IsFinishing() const override { return true; }
    const char* GetDefaultsKey() const override { return "fakeDefaults"; }
    vx::json_value WriteJson() const override
    {
        vx::json_value v = vx::json_value::MakeObject();
        v["type"].SetString("fake");
        return v;
    }
    bool ReadJson(const vx::json_value&) override { return true; }
    const char* GetTypeKey() const override { return "fake"; }
    bool UsesRegion() const override { return usesRegion; }
    bool NeedsGeometry() const override { return needsGeometry; }
    // Counts the call and records its inputs before anything can fail, so refused and throwing
    // runs are visible too. Only the presence of the geometry and the net is kept, so recording
    // does not prolong their lives.
    bool Calculate(std::shared_ptr<vx::cl_geometry> geometry, std::shared_ptr<vx::cl_net> net, vx::Bounds b,
                   const MachineRegion::Polylines& r, Point o,
                   std::shared_ptr<vx::progress> progress) override
    {
        ++calculations;
        hadGeometry = geometry != nullptr;
        hadNet = net != nullptr;
        box = b;
        region = r;
        origin = o;
        // Cancels from inside a running calculation. The call still goes on and can return true,
        // so the caller has to ask its progress handle to learn of the cancel.
        if (killOnCalculate)
            killOnCalculate->Kill();
        // Each failure leaves before a move is added and before the calculation mark is cleared.
        switch (fail) {
        case Fail::False:
            return false;
        case Fail::Throw:
            throw vx::Exception("fake operation refuses");
        case Fail::OutOfMemory:
            throw std::bad_alloc();
        case Fail::None:
            break;
        }
        // Appended, not replaced: two successful runs without ClearToolpath between them leave two
        // comments.
        moves.push_back(std::make_shared<CCommentMove>("cut"));
        if (progress)
            progress->SetComplete();
        ClearNeedsCalculation();
        return true;
    }
    // Accepted but not stored: region holds only what Calculate was given.
    bool SetRegion(const MachineRegion::Polylines&) override { return true; }
    void ClearRegion() override {}

    std::shared_ptr<CTool> tool;
    Dimension tolerance;
    bool enabled = true;
    bool usesRegion = true;
    bool needsGeometry = true;
    Fail fail = Fail::None;
    std::shared_ptr<vx::progress> killOnCalculate;
    MoveList moves;
    int calculations = 0;
    bool hadGeometry = false;
    bool hadNet = false;
    vx::Bounds box;
    MachineRegion::Polylines region;
    Point origin;
};

// The counts add up over a grid and its clones, while the other values are those of the latest
// build.
struct BuildRecord
{
    int builds = 0;
    int clones = 0;
    double sizeHint = 0.0;
    double minimumSize = 0.0;
    double tolerance = 0.0;
    double smallestRadius = 0.0;
    Point origin;
};

// A flat 21 x 21 node grid at 1 mm over the default block unless heights are set.
class RecordingGrid : public heightmap_geometry
{
public:
    RecordingGrid()
        : heightmap_geometry(21, 21, Point(0, 0, 0), 1.0, 1.0), record(std::make_shared<BuildRecord>())
    {}

    std::shared_ptr<CAMGeometry> Clone() const override
    {
        ++record->clones;
        // Returns a RecordingGrid and not the plain base grid, so builds on the clone go on being
        // recorded.
        return std::make_shared<RecordingGrid>(*this);
    }
    std::shared_ptr<vx::cl_geometry> BuildCLGeometry(std::shared_ptr<vx::progress> progress, double sizeHint,
                                                     double minimumSize, double tolerance) const override
    {
        // Noted before the real build, so a cancelled one counts as well. The origin is the one at
        // this moment and shows whether the grid was moved first.
        ++record->builds;
        record->sizeHint = sizeHint;
        record->minimumSize = minimumSize;
        record->tolerance = tolerance;
        record->smallestRadius = SmallestCutterRadius();
        record->origin = origin;
        return heightmap_geometry::BuildCLGeometry(std::move(progress), sizeHint, minimumSize, tolerance);
    }

    std::shared_ptr<BuildRecord> record;
};

} // namespace job_fixture
