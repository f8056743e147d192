#pragma once
// Profile cuts: along closed shapes inside or outside at the cutter's radius plus stock, along open
// paths offset to one side, or exactly on the lines; level by level from startZ to endZ, each level
// entered by a ramp or a plunge, with tabs left standing where the user placed them.
//
// The toolpath sets everything before Calculate; only the tab list may change while a calculation
// runs (from the user interface), so it lives under tabMutex and Output replays a copy of it.
// Calculate answers true even when cancelled: the caller looks at its progress node.

#include "geom/polyline/Polyline.h"
#include "geom/polyline/Polyline2d.h"
#include "machining/Rect2.h"
#include "operations/MachineOp2d.h"

#include <cstdint>
#include <mutex>
#include <vector>

class ContourOp : public CMachineOp2d
{
public:
    // Tab marks travel through the path in Z until the pass heights are assigned.
    static constexpr double kTabMark = 1000.0;

    bool Calculate(std::shared_ptr<vx::progress> progress) override;
    bool Output(const Point& origin, COutput* receiver, std::shared_ptr<vx::progress> progress,
                double safeHeight) override;
    std::wstring GetName() override { return L"Contour Op"; }
    void ClearResults() override;
    void Reset() override { ClearResults(); }
    void Hook() override {}
    const char* GetTypeKey() override { return "contour2d"; }
    std::vector<CPolyline>& GetResults() override { return results; }

    void SetOffsetDir(std::int32_t value) { offsetDir = value; }
    void SetStartZ(double value) { startZ = value; }
    void SetEndZ(double value) { endZ = value; }
    void SetStepdown(double value) { stepdown = value; }
    void SetRampAngle(double value) { rampAngle = value; }
    void SetEnableRamping(bool value) { enableRamping = value; }
    // These four clear the results when the value changes.
    void SetStockToLeave(double value);
    void SetClimb(bool value);
    void SetTabWidth(double value);
    void SetTabHeight(double value);

    std::int32_t GetOffsetDir() const { return offsetDir; }
    double GetStartZ() const { return startZ; }
    double GetEndZ() const { return endZ; }
    double GetStepdown() const { return stepdown; }
    double GetRampAngle() const { return rampAngle; }
    bool GetEnableRamping() const { return enableRamping; }
    double GetStockToLeave() const { return stockToLeave; }
    bool GetClimb() const { return climb; }
    double GetTabWidth() const { return tabWidth; }
    double GetTabHeight() const { return tabHeight; }

    void ClearInput();
    void AddClosedPath(const CPolyline2d& path) { closedPaths.push_back(path); }
    void AddOpenPath(const CPolyline2d& path) { openPaths.push_back(path); }
    std::size_t ClosedPathCount() const { return closedPaths.size(); }
    const CPolyline2d& ClosedPathAt(std::size_t i) const { return closedPaths[i]; }

    void ClearTabs();
    void AddTab(const Point2d& position);
    void RemoveTab(int index);
    std::size_t TabCount();
    // (0, 0) for an index out of range.
    Point2d GetTab(int index);

    void SetTileRect(const Rect2& rect) { tileRect = rect; }

    const std::vector<std::vector<CPolyline>>& GetGroups() const { return groups; }

    // Raises the stretches of `path` (Z 0, XY in the design) that the tabs cover to kTabMark and
    // brackets each with lowered copies, so that the cutter rises and descends vertically.
    void ApplyTabs(CPolyline& path, const std::vector<Point2d>& tabList, double span, double reach) const;
    // Writes one path level by level from top to bottom; points above Z 0 stand on a tab. False
    // when the progress tree was killed.
    bool EmitPasses(const CPolyline& path, COutput* receiver, const std::shared_ptr<vx::progress>& progress,
                    double top, double bottom, double rampFeed) const;

    std::int32_t offsetDir = 0;
    double startZ = 0.0;
    double endZ = -10.0;
    double stepdown = 3.0;
    double stockToLeave = 0.0;
    bool climb = false;
    double rampAngle = 20.0;
    bool enableRamping = false;
    double tabWidth = 8.0;
    double tabHeight = 5.0;
    std::vector<Point2d> tabs;
    std::mutex tabMutex;
    std::vector<CPolyline2d> closedPaths;
    std::vector<CPolyline2d> openPaths;
    Rect2 tileRect;
    std::vector<CPolyline> results;
    std::vector<std::vector<CPolyline>> groups;

private:
    // Stores the value, dropping the results when it differs.
    template <class T> void StoreClearing(T& member, T value);
    void OffsetRegions(const std::vector<CPolyline2d>& closed, const std::shared_ptr<vx::progress>& progress);
    std::vector<CPolyline> OffsetRegion(const CPolyline& outer, const std::vector<CPolyline>& holes) const;
    void OffsetOpenPaths();
};
