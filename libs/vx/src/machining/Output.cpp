/*
 * Supplies defaults for the optional operations of a move stream: most accept the call and do
 * nothing, while a drill becomes a plunge. ArcToLines turns an arc into Linear calls for receivers
 * that want only straight moves.
 */
#include "machining/Output.h"

#include <cmath>

COutput::~COutput() = default;

void COutput::Drill(double z)
{
    Plunge(z);
}

bool COutput::SetTool(std::shared_ptr<const CTool>)
{
    return true;
}

bool COutput::Comment(const char*)
{
    return false;
}

bool COutput::Comment(const std::string& text)
{
    return Comment(text.c_str());
}

void COutput::SetBounds(const Point&, const Point&) {}

bool COutput::SetStock(const vx::Transform3d&, std::shared_ptr<const CStock>)
{
    return true;
}

bool COutput::Begin()
{
    return true;
}

void COutput::SetToolpathIndex(int) {}

namespace {

constexpr double kTwoPi = 2.0 * M_PI;

// Direction angle in [0, 2*pi).
double PositiveAngle(const Point& direction)
{
    const double a = std::atan2(direction.y, direction.x);
    return a < 0.0 ? a + kTwoPi : a;
}

} // namespace

// The points all lie at centre.z, and the inner ones use the end's radius. For radius 10 and
// tolerance 0.001 the step is 0.01414 rad, so a quarter turn takes 113 points.
void COutput::ArcToLines(const Point& centre, const Point& start, const Point& end, bool counterClockwise,
                         double tolerance)
{
    const double r = centre.Distance2D(end);
    // The chord of one step leaves the arc by at most tolerance: cos(step) = (r - tol) / r.
    double step = r > tolerance ? std::acos((r - tolerance) / r) : 1.0;
    // Written negated to catch NaN as well as the zero that acos gives when the tolerance vanishes
    // against r.
    if (!(step > 0.0))
        step = 0.5;

    Point u(start.x - centre.x, start.y - centre.y, 0.0);
    Point v(end.x - centre.x, end.y - centre.y, 0.0);
    // An end lying on the centre has no direction, so nothing is sent.
    if (!u.Normalize() || !v.Normalize())
        return;
    // u turned a quarter counter-clockwise; angles below count from the start point, and a
    // negative sweep runs clockwise.
    const Point w(-u.y, u.x, 0.0);

    const double a0 = PositiveAngle(u);
    const double a1 = PositiveAngle(v);
    double sweep;
    // The added turn handles crossing angle zero: counter-clockwise from 350 to 10 degrees is -340
    // + 360 = 20.
    if (counterClockwise)
        sweep = a1 > a0 ? a1 - a0 : a1 - a0 + kTwoPi;
    else
        sweep = a0 >= a1 ? -(a0 - a1) : -(a0 - a1 + kTwoPi);
    const double count = std::ceil(std::fabs(sweep) / step) + 1.0;
    // Must precede the cast, as converting NaN or infinity to an integer is undefined.
    if (!std::isfinite(count))
        return;
    const auto n = static_cast<long long>(count);

    // The ends are passed exactly as given, so that consecutive moves join without a gap.
    Linear(Point(start.x, start.y, centre.z));
    if (n < 2)
        return;
    const double perPoint = sweep / static_cast<double>(n - 1);
    for (long long k = 1; k + 1 < n; ++k) {
        const double a = static_cast<double>(k) * perPoint;
        const double c = r * std::cos(a);
        const double s = r * std::sin(a);
        Linear(Point(centre.x + u.x * c + w.x * s, centre.y + u.y * c + w.y * s, centre.z));
    }
    Linear(Point(end.x, end.y, centre.z));
}
