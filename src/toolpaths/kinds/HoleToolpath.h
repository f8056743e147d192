#pragma once
// The base of the kinds that cut at the bounding-box centre of every selected vector (drilling,
// keyhole): their default names, the ordered centres with their preview, and the moves into and
// out of each hole.

#include "toolpaths/LinkedToolpath.h"

#include <atomic>
#include <functional>
#include <optional>

class HoleToolpath : public LinkedToolpath
{
    Q_OBJECT
public:
    // What one calculation produced, with the values it was made for.
    struct HoleResult : ToolpathResult
    {
        std::vector<Point2d> holes;
        double startDepth = 0.0; // positive, below Z zero
        double endDepth = 0.0;
        QString name;
    };

    bool dependsOnRelief() const override { return false; }
    // The ordered hole centres of the published calculation.
    std::vector<Point2d> holes() const;
    void clearResults() override;

protected:
    // A new toolpath, enabled, named KIND and the next value of COUNT, its kind's counter of the
    // process; copies leave the counter alone.
    HoleToolpath(ToolpathDocument* document, const QString& uuid, const char* kind, std::atomic<int>& count);
    HoleToolpath(const HoleToolpath& other, const QString& uuid);

    // Fills RESULT with the centres in the job's tile, the depths and the job's name, and publishes
    // it with a marker at every centre. A SLOT, from the centre to the slot's end, also keeps out
    // the centres whose slot end leaves the tile, and is drawn from each one. True when published,
    // the progress then complete.
    bool calculateHoles(CalculationJob& job, const std::shared_ptr<HoleResult>& result,
                        const std::optional<Point2d>& slot = std::nullopt);

    // Cuts one hole from above it: x and y relative to the origin, the start and end heights.
    using CutHole = std::function<void(double x, double y, double zStart, double zEnd)>;
    // Streams every hole of RESULT: the name, the tool, FEEDRATE and the plunge rate, then per hole
    // a rapid to RETRACT height above it, CUT, and a rapid back up. The progress ends complete.
    static void writeHoles(const HoleResult& result, const ToolSettings& settings, double feedrate,
                           const Point& origin, COutput* out, const std::shared_ptr<vx::progress>& progress,
                           double retractHeight, const CutHole& cut);
};
