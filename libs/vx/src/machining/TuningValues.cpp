/*
 * Holds the tuning values as file-local variables, reached from outside only through a getter and
 * a setter each. The setters of the two grid cell counts and of the arc fit point count raise
 * small values to a floor; the others store what they are given. The plain values are ordinary
 * variables without atomics or locks, so a setter must not run while another thread reads. The two
 * lengths live in function-local statics instead, and their accessors go through a reference to
 * them.
 */
#include "machining/TuningValues.h"

#include <algorithm>

namespace vx {

namespace {

// The numbers and flags from here on have constant initialisers, so they are in place before any
// static constructor runs and need no first-use wrapper. These defaults are not passed through the
// setters, so a changed default must respect the setter's floor by itself.
std::int64_t gClGridMaxCells = 500;
std::int64_t gClGridMinCells = 30;
double gPencilMinLengthFactor = 1.0;
double gPencilCornerThreshold = 15.0;
double gPathSimplifyFactor = 0.2;
double gDropCutterTargetAngle = 2.0;
double gResolutionDivisor = 5.0;
double gRefineSlopeLimit = 11.0;
double gHeightEpsilon = 1e-6;
std::int64_t gArcFitMinPoints = 12;
double gArcFitDeviationFactor = 1.0;
double gArcFitAngle = 15.0;
double gArcFitMinRadiusFactor = 0.5;
double gArcFitMaxRadiusFactor = 100.0;
double gOffsetFactor = 2.0;
double gRoughHeightJumpFactor = 250.0;
double gRoughProbeFactor = 2.0;
double gSpareFactorA = 2.82;
double gSpareFactorB = 3.0;
double gSpareFactorC = 5.0;
std::int64_t gSpareCount = 300;
bool gSpareFlagA = true;
bool gSpareFlagB = true;
// Built on first use so that no other static initialiser can see it unbuilt.
Dimension& PencilSearchLengthRef()
{
    // The language makes this first construction thread-safe, but not a later assignment through
    // the returned reference.
    static Dimension value(Dimension::Inch, 0.1);
    return value;
}
Dimension& SpareLengthRef()
{
    static Dimension value(Dimension::Inch, 0.1);
    return value;
}

} // namespace

std::int64_t GetClGridMaxCells()
{
    return gClGridMaxCells;
}
void SetClGridMaxCells(std::int64_t value)
{
    // Zero and negative values are raised as well: 0 and -7 both become 4, while 500 stays 500.
    // The template argument is spelled out because the literal 4 is an int and std::max needs one
    // common type.
    gClGridMaxCells = std::max<std::int64_t>(value, 4);
}
std::int64_t GetClGridMinCells()
{
    return gClGridMinCells;
}
void SetClGridMinCells(std::int64_t value)
{
    // The floor here is 3, one below that of the maximum. The two counts are not compared with
    // each other, so they can be set in either order.
    gClGridMinCells = std::max<std::int64_t>(value, 3);
}
double GetPencilMinLengthFactor()
{
    return gPencilMinLengthFactor;
}
void SetPencilMinLengthFactor(double value)
{
    // Stored unchecked, like the other double values: zero, negative and NaN reach the readers as
    // they are.
    gPencilMinLengthFactor = value;
}
double GetPencilCornerThreshold()
{
    return gPencilCornerThreshold;
}
void SetPencilCornerThreshold(double value)
{
    gPencilCornerThreshold = value;
}
double GetPathSimplifyFactor()
{
    return gPathSimplifyFactor;
}
void SetPathSimplifyFactor(double value)
{
    gPathSimplifyFactor = value;
}
double GetDropCutterTargetAngle()
{
    return gDropCutterTargetAngle;
}
void SetDropCutterTargetAngle(double value)
{
    gDropCutterTargetAngle = value;
}
double GetResolutionDivisor()
{
    return gResolutionDivisor;
}
void SetResolutionDivisor(double value)
{
    gResolutionDivisor = value;
}
double GetRefineSlopeLimit()
{
    return gRefineSlopeLimit;
}
void SetRefineSlopeLimit(double value)
{
    gRefineSlopeLimit = value;
}
double GetHeightEpsilon()
{
    return gHeightEpsilon;
}
void SetHeightEpsilon(double value)
{
    gHeightEpsilon = value;
}
std::int64_t GetArcFitMinPoints()
{
    return gArcFitMinPoints;
}
void SetArcFitMinPoints(std::int64_t value)
{
    // At least 10 points, whatever is asked for: 5 becomes 10, and the default 12 passes
    // unchanged.
    gArcFitMinPoints = std::max<std::int64_t>(value, 10);
}
double GetArcFitDeviationFactor()
{
    return gArcFitDeviationFactor;
}
void SetArcFitDeviationFactor(double value)
{
    gArcFitDeviationFactor = value;
}
double GetArcFitAngle()
{
    return gArcFitAngle;
}
void SetArcFitAngle(double value)
{
    gArcFitAngle = value;
}
double GetArcFitMinRadiusFactor()
{
    return gArcFitMinRadiusFactor;
}
void SetArcFitMinRadiusFactor(double value)
{
    gArcFitMinRadiusFactor = value;
}
double GetArcFitMaxRadiusFactor()
{
    return gArcFitMaxRadiusFactor;
}
void SetArcFitMaxRadiusFactor(double value)
{
    gArcFitMaxRadiusFactor = value;
}
double GetOffsetFactor()
{
    return gOffsetFactor;
}
void SetOffsetFactor(double value)
{
    gOffsetFactor = value;
}
double GetRoughHeightJumpFactor()
{
    return gRoughHeightJumpFactor;
}
void SetRoughHeightJumpFactor(double value)
{
    gRoughHeightJumpFactor = value;
}
double GetRoughProbeFactor()
{
    return gRoughProbeFactor;
}
void SetRoughProbeFactor(double value)
{
    gRoughProbeFactor = value;
}
double GetSpareFactorA()
{
    return gSpareFactorA;
}
void SetSpareFactorA(double value)
{
    gSpareFactorA = value;
}
double GetSpareFactorB()
{
    return gSpareFactorB;
}
void SetSpareFactorB(double value)
{
    gSpareFactorB = value;
}
double GetSpareFactorC()
{
    return gSpareFactorC;
}
void SetSpareFactorC(double value)
{
    gSpareFactorC = value;
}
std::int64_t GetSpareCount()
{
    return gSpareCount;
}
void SetSpareCount(std::int64_t value)
{
    gSpareCount = value;
}
bool GetSpareFlagA()
{
    return gSpareFlagA;
}
void SetSpareFlagA(bool value)
{
    gSpareFlagA = value;
}
bool GetSpareFlagB()
{
    return gSpareFlagB;
}
void SetSpareFlagB(bool value)
{
    gSpareFlagB = value;
}
Dimension GetPencilSearchLength()
{
    // Returned by value, so a caller can change its copy without touching the shared setting.
    return PencilSearchLengthRef();
}
void SetPencilSearchLength(const Dimension& value)
{
    PencilSearchLengthRef() = value;
}
Dimension GetSpareLength()
{
    return SpareLengthRef();
}
void SetSpareLength(const Dimension& value)
{
    SpareLengthRef() = value;
}

} // namespace vx
