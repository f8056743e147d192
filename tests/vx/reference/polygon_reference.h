#pragma once
// An independent reference for the polygon-set tests: Boolean areas integrated strip by strip,
// round buffers by Boost.Geometry (kept in its own translation unit because it is heavy to
// compile), and a generator of random operands whose
// rings are simple star shapes on a 1/8 grid, so that the integer sets at 1000 units per unit see
// exactly the same vertices.

#include <random>
#include <utility>
#include <vector>

namespace polyref {

struct Ring
{
    std::vector<std::pair<double, double>> points; // not closed
    bool hole = false;                             // a flag only: the fill is even-odd
};
using Operand = std::vector<Ring>;

enum class Op
{
    Union,
    Intersection,
    Difference,
    Xor
};
constexpr Op kOps[] = {Op::Union, Op::Intersection, Op::Difference, Op::Xor};
const char* Name(Op op);

// Areas of the even-odd regions of a and b and of the four Booleans, indexed by Op; exact up to
// double rounding.
struct Areas
{
    double a = 0, b = 0;
    double op[4] = {};
};
Areas BooleanAreas(const Operand& a, const Operand& b);

// Round buffer of the even-odd region by distance (negative shrinks), with its rings (holes
// flagged), area and perimeter. 1440 points per full circle keep the reference's own chord
// error far below a micrometre for the distances the tests use.
struct Buffered
{
    Operand rings;
    double area = 0, perimeter = 0;
};
Buffered Buffer(const Operand& operand, double distance);

// One to three star-shaped simple rings within extent, in random directions with random hole
// flags; they may overlap.
Operand RandomOperand(std::mt19937_64& rng, double extent);

} // namespace polyref
