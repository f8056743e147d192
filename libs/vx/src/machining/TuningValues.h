#pragma once
// Process-wide tuning values of the machining core. Workers read them without locks, so set them,
// if at all, before a calculation starts. Setters clamp where a smaller value breaks the reader.

#include "base/dimension.h"

#include <cstdint>

namespace vx {

std::int64_t GetClGridMaxCells();
void SetClGridMaxCells(std::int64_t value);
std::int64_t GetClGridMinCells();
void SetClGridMinCells(std::int64_t value);
double GetPencilMinLengthFactor();
void SetPencilMinLengthFactor(double value);
double GetPencilCornerThreshold();
void SetPencilCornerThreshold(double value);
double GetPathSimplifyFactor();
void SetPathSimplifyFactor(double value);
double GetDropCutterTargetAngle();
void SetDropCutterTargetAngle(double value);
double GetResolutionDivisor();
void SetResolutionDivisor(double value);
double GetRefineSlopeLimit();
void SetRefineSlopeLimit(double value);
double GetHeightEpsilon();
void SetHeightEpsilon(double value);
std::int64_t GetArcFitMinPoints();
void SetArcFitMinPoints(std::int64_t value);
double GetArcFitDeviationFactor();
void SetArcFitDeviationFactor(double value);
double GetArcFitAngle();
void SetArcFitAngle(double value);
double GetArcFitMinRadiusFactor();
void SetArcFitMinRadiusFactor(double value);
double GetArcFitMaxRadiusFactor();
void SetArcFitMaxRadiusFactor(double value);
double GetOffsetFactor();
void SetOffsetFactor(double value);
double GetRoughHeightJumpFactor();
void SetRoughHeightJumpFactor(double value);
double GetRoughProbeFactor();
void SetRoughProbeFactor(double value);
// Values with no reader; kept settable for older settings.
double GetSpareFactorA();
void SetSpareFactorA(double value);
double GetSpareFactorB();
void SetSpareFactorB(double value);
double GetSpareFactorC();
void SetSpareFactorC(double value);
std::int64_t GetSpareCount();
void SetSpareCount(std::int64_t value);
bool GetSpareFlagA();
void SetSpareFlagA(bool value);
bool GetSpareFlagB();
void SetSpareFlagB(bool value);
Dimension GetPencilSearchLength();
void SetPencilSearchLength(const Dimension& value);
Dimension GetSpareLength();
void SetSpareLength(const Dimension& value);

} // namespace vx
