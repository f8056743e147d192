#pragma once
// The common shape of the 2D operations (contour, pocket, V-carve, texture): a toolpath owns one,
// fills the members below and the operation's own inputs, runs Calculate on a worker thread and
// later replays the cuts into a move stream with Output, from whichever thread wants the moves.
// The toolpath never runs Calculate and Output on one operation at the same time.
//
// Calling order: ClearResults and the clearing of the inputs, then Reset (the tool parameters are
// rewritten after it), the members and options, the inputs, Calculate; then GetResults and Output
// as often as wanted.

#include "geom/polyline/Polyline.h"
#include "machining/FeedSpeeds.h"
#include "machining/ToolParams.h"

#include <memory>
#include <string>
#include <vector>

class COutput;
class CTool;
namespace vx {
class progress;
}

class CMachineOp2d
{
public:
    using ToolParams = Op2dCutter;

    virtual ~CMachineOp2d();

    // Computes the cuts from the inputs; true when the calculation completed (an operation may
    // answer true on cancellation and leave it to the caller to look at the progress node).
    virtual bool Calculate(std::shared_ptr<vx::progress> progress) = 0;
    // Replays the cuts with X, Y and Z relative to origin. Operations that travel at a safe height
    // use safeHeight (above the job's zero); others may ignore it.
    virtual bool Output(const Point& origin, COutput* receiver, std::shared_ptr<vx::progress> progress,
                        double safeHeight) = 0;
    virtual std::wstring GetName() = 0;
    virtual void ClearResults() = 0;
    // Told before the toolpath rewrites the tool parameters.
    virtual void Reset() = 0;
    virtual void Hook() = 0;
    virtual const char* GetTypeKey() = 0;
    // The cuts in cutting order.
    virtual std::vector<CPolyline>& GetResults() = 0;

    // The tool a replay announces: a millimetre tool made from the tool parameters with the rpm of
    // the feeds.
    std::shared_ptr<CTool> AnnouncedTool() const;
    // The opening of every replay: the name as a comment, the announced tool, spindle speed 1 and
    // the plunge and feed rates.
    void AnnounceReplay(COutput& receiver) const;

    FeedSpeeds feeds;
    ToolParams tool;
    double tolerance = 0.01; // chord and simplification tolerance, mm
    std::wstring name;       // written as the first comment of a replay by some operations
};
