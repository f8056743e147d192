/*
 * Checks the defaults of the global tuning values first, then the lower limits of three of them
 * and the unit conversion of the pencil search length.
 */
#include "machining/TuningValues.h"

#include <doctest/doctest.h>

using namespace vx;

TEST_CASE("Tuning values keep their defaults and clamp where a reader needs it")
{
    // These checks must come before any setter, because the values outlive a single call.
    CHECK(GetDropCutterTargetAngle() == 2.0);
    CHECK(GetRefineSlopeLimit() == 11.0);
    CHECK(GetHeightEpsilon() == 1e-6);
    CHECK(GetRoughHeightJumpFactor() == 250.0);
    CHECK(GetSpareCount() == 300);
    CHECK(GetSpareFlagA());
    CHECK(GetPencilSearchLength().GetMM() == doctest::Approx(2.54));

    // The rows enclose each lower limit: 4, 3 and 10.
    struct Case
    {
        void (*set)(std::int64_t);
        std::int64_t (*get)();
        std::int64_t in, out;
    } cases[] = {
        {SetClGridMaxCells, GetClGridMaxCells, 3, 4},     {SetClGridMaxCells, GetClGridMaxCells, 4, 4},
        {SetClGridMaxCells, GetClGridMaxCells, 5, 5},     {SetClGridMinCells, GetClGridMinCells, 0, 3},
        {SetClGridMinCells, GetClGridMinCells, 4, 4},     {SetArcFitMinPoints, GetArcFitMinPoints, 9, 10},
        {SetArcFitMinPoints, GetArcFitMinPoints, 10, 10}, {SetArcFitMinPoints, GetArcFitMinPoints, 11, 11}};
    for (const auto& c : cases) {
        c.set(c.in);
        CHECK(c.get() == c.out);
    }
    // Replaces the edge values left by the loop, so later tests do not run with them.
    SetClGridMaxCells(500);
    SetClGridMinCells(30);
    SetArcFitMinPoints(12);

    SetPencilSearchLength(Dimension(Dimension::MM, 5.0));
    CHECK(GetPencilSearchLength().GetMM() == doctest::Approx(5.0));
    // Restores the default, as 0.1 in is 2.54 mm.
    SetPencilSearchLength(Dimension(Dimension::Inch, 0.1));
}
