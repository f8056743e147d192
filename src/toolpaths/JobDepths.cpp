#include "toolpaths/JobDepths.h"

#include "base/threads/progress.h"
#include "toolpaths/LinkedToolpath.h"

#include <cmath>

bool evaluateJobDepths(CalculationJob& job, double& startDepth, double& endDepth)
{
    // Copies: the settings block is shared with the published result.
    Parameter end = job.settings->end_depth;
    Parameter start = job.settings->start_depth;
    auto context = std::const_pointer_cast<ExpressionContext>(job.context);
    // x/0 and an overlong literal evaluate to infinity and 0/0 to NaN: no cut can reach them.
    if (!end.evaluate(context) || !std::isfinite(end.value())) {
        job.progress->MarkComplete();
        job.fail(2, "Error parsing Max Depth");
        return false;
    }
    if (!start.evaluate(context) || !std::isfinite(start.value())) {
        job.progress->MarkComplete();
        job.fail(2, "Error parsing Start Depth");
        return false;
    }
    endDepth = std::abs(end.value());
    startDepth = std::abs(start.value());
    return true;
}

bool checkDepthOrder(CalculationJob& job, double startDepth, double endDepth)
{
    if (endDepth != 0.0 && startDepth <= endDepth)
        return true;
    job.progress->MarkComplete();
    // The text the contour kind shows for the same mistake, spelling included.
    job.fail(2, "Max Depth must be grater than Start Depth");
    return false;
}

bool checkLevelCount(CalculationJob& job, double height)
{
    // The count's own cap: beyond it the levels are not even counted right.
    constexpr int kMostLevels = 1000000000;
    const int levels = ToolSettings::levelCount(height, job.settings->stepdown);
    if (levels > 0 && levels < kMostLevels)
        return true;
    job.progress->MarkComplete();
    job.fail(2, "Invalid Stepdown");
    return false;
}
