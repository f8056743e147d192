#pragma once
// How a 2D operation describes its cutter: a few plain sizes in millimetres that the toolpath fills
// from the application's tool record. The 2D operation base knows it as CMachineOp2d::ToolParams;
// the application's JSON form of a cutter reads and writes the same record.

#include <cstdint>

struct Op2dCutter
{
    double diameter = 3.175;    // for a vee cutter, the diameter at the top of its cone
    double fluteLength = 19.05; // kept with the cutter; the replay does not use it
    double taperAngle = 0.0;    // degrees; above 0 for a vee cutter
    std::int32_t numFlutes = 2; // kept with the cutter; the replay does not use it
    std::int32_t toolNumber = 102;
    std::int32_t shapeCode = 0; // 1 is a ball nose, anything else flat
};
