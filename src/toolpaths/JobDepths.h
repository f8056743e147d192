#pragma once
// The depth values and step-down checks that the kinds cutting between a start and an end depth
// share: each fails the calculation with the kind's own message and completes its progress.

struct CalculationJob;

// The end and then the start depth of the job, as positive distances below Z zero. On failure the
// job carries "Error parsing Max Depth" or "Error parsing Start Depth" and its progress is complete;
// a depth that is not a finite number fails the same way.
bool evaluateJobDepths(CalculationJob& job, double& startDepth, double& endDepth);

// False, with "Max Depth must be grater than Start Depth" and the progress complete, when the end
// depth is zero or above the start depth: an empty toolpath without a word would look finished.
bool checkDepthOrder(CalculationJob& job, double startDepth, double endDepth);

// False, with "Invalid Stepdown" and the progress complete, when the stepdown is not a positive
// number or cuts the height into as many levels as ToolSettings::levelCount counts at most: the
// moves of so many levels could never be written.
bool checkLevelCount(CalculationJob& job, double height);
