#pragma once
// The machine job: one stock, a job origin, machining boundaries, the depth limit and margin, and
// a list of 3D operations calculated over one cutter-location geometry, one cutter net and one
// machining region. Only operations that are enabled and marked recalculate; every job setting
// that changes the result marks all of them.
//
// The operation list is guarded by its own mutex: Calculate and WriteJson work on a copy, so the
// list may change while a calculation runs. Other settings must not change during Calculate.

#include "geom/Transform.h"
#include "geom/polyline/Polyline.h"
#include "machining/DropCutter.h"
#include "machining/MachineRegion.h"
#include "machining/MachiningBoundary.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CAMGeometry;
class CMachineOp;
class CStock;
class CTool;
namespace vx {
class cl_geometry;
class json_value;
class progress;
} // namespace vx

class cam_setup
{
public:
    // Written to the status of Calculate.
    enum Status
    {
        kCalculated = 0,
        kOutOfMemory = 1,
        kNoOperations = 2,
        kStarted = 3 // also what a failed, cancelled or empty calculation leaves
    };

    // What one calculation builds its shared geometry from, worked out from the operations that
    // are enabled and marked.
    struct geometry_plan
    {
        bool pending = false;       // some operation will be calculated
        bool needsGeometry = false; // one of them drops onto the geometry
        bool usesRegion = false;    // one of them asks for the part outline as region
        std::shared_ptr<CTool> smallest;
        std::shared_ptr<CTool> largest;
        double tolerance = 0.25;   // the smallest operation tolerance, mm (never above 0.25)
        double clTolerance = 0.25; // the geometry's tolerance, at least 0.0025
        double sizeHint = 0.0;     // the widest diameter of the largest tool (tip or shaft), mm
        double stepover = 0.0;     // the smallest tool's scallop stepover for clTolerance
        double minimumSize = 0.0;  // stepover / 3: smaller features are not indexed
        vx::drop_cutter cutter;    // of the smallest tool, mm, no offset
    };

    // Seconds and bytes of the last calculation, per phase.
    struct timings
    {
        double copy = 0.0;     // moving a copy of the geometry into the job frame
        double geometry = 0.0; // building the cutter-location geometry
        double region = 0.0;
        double operations = 0.0;            // the whole loop over the operations
        std::vector<double> operationTimes; // each calculated operation's own Calculate
        double total = 0.0;
        long long geometryBytes = 0;
        long long netBytes = 0; // the shared net after the operations
    };

    explicit cam_setup(const std::wstring& description = std::wstring());
    // Shares the stock and the operation objects.
    cam_setup(const cam_setup& source);
    cam_setup& operator=(const cam_setup&) = delete;
    virtual ~cam_setup();

    virtual std::shared_ptr<const CStock> GetStock() const { return m_stock; }
    // "maxDepth", "machineMargin", "machineEntireStock", "description", "toolpaths".
    virtual vx::json_value WriteJson() const;
    // The form WriteJson writes. Each operation is read whole with its parameters; on a failure the
    // job keeps its operations and settings read so far, and false is returned.
    bool ReadJson(const vx::json_value& in);

    const std::wstring& GetDescription() const { return m_description; }
    void SetDescription(const std::wstring& text) { m_description = text; }
    const vx::Transform3d& GetTransform() const { return m_transform; }
    void SetTransform(const vx::Transform3d& transform);
    double GetMaxDepth() const { return m_maxDepth; }
    void SetMaxDepth(double depth);
    double GetMachineMargin() const { return m_machineMargin; }
    void SetMachineMargin(double margin);
    bool GetMachineEntireStock() const { return m_machineEntireStock; }
    void SetMachineEntireStock(bool on);
    int GetSetupOption() const { return m_setupOption; }
    void SetSetupOption(int option) { m_setupOption = option; }
    // True; marks only when the stock is not equal to the current one.
    bool SetStock(std::shared_ptr<const CStock> stock);
    // Every operation's tolerance, in mm.
    void SetTolerance(double toleranceMM);
    void MarkAllForCalculation();

    // False for an object already listed. Another object with the id of a listed one is refused
    // too: the listed one takes over its description and calculation mark only.
    bool AddOperation(std::shared_ptr<CMachineOp> op);
    int GetOperationCount() const;
    std::shared_ptr<CMachineOp> GetOperation(int index) const;
    std::vector<std::shared_ptr<CMachineOp>> GetOperations() const;
    std::vector<std::shared_ptr<const CMachineOp>> GetConstOperations() const;
    bool RemoveOperation(const std::shared_ptr<CMachineOp>& op);
    // Moves the operation at `from` so that it stands before the entry that was at `to`; false
    // (nothing moved) when that would leave it where it is or an index is out of range.
    bool MoveOperation(int from, int to);
    void ClearOperations();
    void ClearToolpaths();
    bool NeedsCalculation() const;

    void SetBoundaries(const std::vector<CPolyline>& boundaries, const std::vector<CPolyline>& exclusions);
    // Appends to the boundaries; the exclusions are emptied.
    void AddBoundaries(const std::vector<CPolyline>& boundaries);
    void ClearBoundaries();
    const std::vector<MachiningBoundary>& GetBoundaries() const { return m_boundaries; }
    const std::vector<MachiningBoundary>& GetExclusions() const { return m_exclusions; }

    // Calculates every enabled, marked operation over a copy of the geometry moved into the job
    // frame. True with status 0 when they all succeeded, true with status 3 when nothing was to be
    // calculated; false when there are no operations (status 2), memory ran out (1), or the
    // geometry, an operation or the progress failed or was cancelled (3). Later operations then
    // stay marked. The geometry may be empty when only operations without a cutter are pending.
    bool Calculate(std::shared_ptr<CAMGeometry> geometry, std::shared_ptr<vx::progress> progress,
                   int& status);

    const timings& GetTimings() const { return m_timings; }
    // The machining region of the last calculation, in the job frame.
    const MachineRegion::Polylines& GetRegion() const { return m_region; }

    static geometry_plan Plan(const std::vector<std::shared_ptr<CMachineOp>>& operations);
    // The lower face of the stock box as a closed-by-convention outline: its four corners, or with a
    // margin above 0 the box grown by it with each corner rounded by 26 points.
    static CPolyline StockOutline(const vx::Bounds& stockBounds, double margin);

private:
    void MarkAll();
    MachineRegion::Polylines BuildRegion(const CAMGeometry* geometry, const vx::Bounds& stockBounds,
                                         const geometry_plan& plan,
                                         const std::shared_ptr<vx::progress>& node) const;

    std::vector<std::shared_ptr<CMachineOp>> m_operations;
    mutable std::mutex m_operationsMutex;
    vx::Transform3d m_transform;
    std::vector<MachiningBoundary> m_boundaries;
    std::vector<MachiningBoundary> m_exclusions;
    std::shared_ptr<const CStock> m_stock;
    double m_maxDepth;
    double m_machineMargin = 0.0;
    bool m_machineEntireStock = true;
    int m_setupOption = 0;
    std::wstring m_description;

    timings m_timings;
    MachineRegion::Polylines m_region;
};

// The JSON forms the job's files use. Polylines are arrays of point objects; a list of polylines
// is an array of them. A failed read empties what it was reading.
namespace cam_json {

bool ReadPolyline(const vx::json_value& in, CPolyline& out);
vx::json_value WritePolyline(const CPolyline& polyline);
bool ReadPolylines(const vx::json_value& in, std::vector<CPolyline>& out);
vx::json_value WritePolylines(const std::vector<CPolyline>& polylines);
// An array of operation objects, each made and read by its "type": an element without a string
// type is skipped, an unknown type or an unreadable operation ends the reading with false (what was
// appended before stays).
bool ReadOperations(const vx::json_value& in, std::vector<std::shared_ptr<CMachineOp>>& out);

} // namespace cam_json
