#pragma once
// The pocket member of the 2D operations: clears closed boundaries with concentric offset rings,
// level by level inward from each pocket wall and outward from each island, links each ring to the
// one it encloses with a short step, and replays the rings at successive depths.

#include "geom/polyline/Polyline.h"
#include "geom/polyline/Polyline2d.h"
#include "operations/MachineOp2d.h"

#include <string>
#include <vector>

class PocketOp : public CMachineOp2d
{
public:
    // The rings of one offset level of a pocket.
    struct RingLevel
    {
        std::vector<CPolyline> outer;   // clockwise, around the pocket wall
        std::vector<CPolyline> islands; // counter-clockwise, around islands
    };

    PocketOp() = default;

    // Always true; a stepover that cannot move a ring by one integer unit (0.001 mm) gives no
    // rings. The kill flag is not consulted.
    bool Calculate(std::shared_ptr<vx::progress> progress) override;
    // Always true; nothing is written without results or with a stepdown that is not positive.
    bool Output(const Point& origin, COutput* receiver, std::shared_ptr<vx::progress> progress,
                double safeHeight) override;
    std::wstring GetName() override { return L"Pocket Op"; }
    void ClearResults() override;
    void Reset() override { ClearResults(); }
    void Hook() override {}
    const char* GetTypeKey() override { return "pocket"; }
    std::vector<CPolyline>& GetResults() override { return results; }

    double GetStepover() const { return stepover; }
    void SetStepover(double value) { stepover = value; }
    double GetStartZ() const { return start_z; }
    void SetStartZ(double value) { start_z = value; }
    double GetEndZ() const { return end_z; }
    void SetEndZ(double value) { end_z = value; }
    double GetStepdown() const { return stepdown; }
    void SetStepdown(double value) { stepdown = value; }

    void ClearContours() { contours.clear(); }
    int GetContourCount() const { return static_cast<int>(contours.size()); }
    // The index must be below GetContourCount.
    const CPolyline2d& GetContour(int index) const;
    void AddContour(const CPolyline2d& contour) { contours.push_back(contour); }

    // Links the rings of one pocket, levels given from the wall inward: a ring is joined onto the
    // ring of the next level outward that encloses it (around islands: that it encloses) when that
    // ring has a vertex within 1.45 stepovers of the ring's end. The chains come back innermost
    // level first, each simplified by tolerance / 3.
    static std::vector<CPolyline> LinkLevels(const std::vector<RingLevel>& levels, double stepover,
                                             double tolerance);

    double start_z = 0.0;  // top of the cut
    double end_z = -10.0;  // bottom of the cut
    double stepdown = 3.0; // depth per level
    double stepover = 1.0; // distance between rings after the first
    std::vector<CPolyline2d> contours;
    std::vector<CPolyline> results;             // every ring, group after group
    std::vector<std::vector<CPolyline>> groups; // the rings of each pocket
};
