#pragma once
// The choices of the image tracing dialog. The trace command keeps one for the life of the process
// and hands it to every dialog it opens, so one trace starts from the values of the last.

#include "richtrace/FitCurves.h"
#include "richtrace/OptimizePolygon.h"

#include <cstdint>

struct TraceSettings
{
    double threshold = 0.5; // brightness below which a pixel turns black, 0..1
    bool invert = false;
    std::int32_t minSize = 3; // outlines enclosing no more pixels than this are dropped
    RichTrace::OptimizeOptions simplify{1.0, 0.5, 1};
    // The dialog edits only `enabled` (curves) and `cornerAngle`.
    RichTrace::CurveOptions fitting{true, 110.0, 15.0, 1.0};
};
