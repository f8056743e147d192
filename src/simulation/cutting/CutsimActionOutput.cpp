/*
 * Records a job as sections of moves instead of cutting it. SetTool opens a section holding the
 * cutter shape, and the moves and spindle speeds that follow go into the newest one. A move keeps
 * its end point and feed, with -1 for rapids. The static shapeOf also supplies CCutsimOutput with
 * its cutter shapes.
 */
#include "simulation/cutting/CutsimActionOutput.h"

#include "machining/Tool.h"

#include <cmath>

namespace sim {

namespace {

// The chord tolerance arcs are split by, millimetres.
constexpr double kArcTolerance = 0.001;
constexpr int kDefaultSpindle = 10000;

} // namespace

CutsimActionOutput::CutsimActionOutput(const Point& /*stockMin*/, const Point& stockMax)
    : m_stockMax(stockMax), m_retractHeight(2.0 * stockMax.z), m_position(0.0, 0.0, stockMax.z)
{}

CutsimActionOutput::~CutsimActionOutput() = default;

void CutsimActionOutput::record(const Point& p, double feed)
{
    // Updated even when no section is open: a move before the first tool is not recorded, but a
    // later Plunge or RapidZ still starts from the right X and Y.
    m_position = p;
    if (sections.empty())
        return;
    sections.back().moves.push_back({Pointf(p), static_cast<float>(feed)});
}

void CutsimActionOutput::Retract()
{
    record(Point(m_position.x, m_position.y, m_stockMax.z + m_retractHeight), -1.0);
}

void CutsimActionOutput::Plunge(double z)
{
    record(Point(m_position.x, m_position.y, z), m_feedRate);
}

void CutsimActionOutput::Rapid(const Point& target)
{
    record(target, -1.0);
}

void CutsimActionOutput::RapidXY(const Point& target)
{
    record(Point(target.x, target.y, m_position.z), -1.0);
}

void CutsimActionOutput::RapidZ(double z)
{
    record(Point(m_position.x, m_position.y, z), -1.0);
}

void CutsimActionOutput::Linear(const Point& target)
{
    record(target, m_feedRate);
}

void CutsimActionOutput::ArcXY(const Point& centre, const Point& start, const Point& end,
                               bool counterClockwise)
{
    ArcToLines(centre, start, end, counterClockwise, kArcTolerance);
}

// Applies to the newest section only, so a speed given before the first SetTool is dropped and
// each new section starts again at the default.
void CutsimActionOutput::SetSpindleSpeed(int rpm)
{
    if (!sections.empty())
        sections.back().spindleSpeed = rpm;
}

CutterShape CutsimActionOutput::shapeOf(const CTool& tool)
{
    return shapeOf(tool, 1, false);
}

CutterShape CutsimActionOutput::shapeOf(const CTool& tool, int unit, bool shaftTop)
{
    const Dimension::Unit to = unit == 1 ? Dimension::MM : Dimension::Inch;
    // Tool lengths come in the tool's own unit and are converted to the field's: millimetres for
    // unit 1, inches otherwise.
    auto length = [&](double v) { return Dimension(tool.GetUnits(), v).GetValue(to); };
    const double diameter = length(tool.GetDiameter());
    const double shaft = length(tool.GetShaftDiameter());
    const double corner = length(tool.GetCornerRadius());
    const double flutes = length(tool.GetFluteLength());
    const double angle = tool.GetTaperAngle();

    const double r = diameter / 2.0;
    CutterShape shape;
    if (tool.IsBallNose())
        shape = CutterShape::ball(r, flutes);
    else if (tool.IsFlat())
        shape = CutterShape::flat(r, flutes);
    else
        shape = CutterShape::bull(r, corner, flutes);

    // The cone's top radius is the shaft's, unless the tip is wider and shaftTop is false. Then a
    // 45 degree taper with tip radius 5 and flutes of 10 widens to about 15.
    if (angle > 0) {
        const double s = shaft / 2.0;
        double top = s;
        if (r > s && !shaftTop) {
            // A tip wider than the shaft: the cone runs up the flutes (three tip radii without).
            const double run = flutes > 0 ? flutes : 3.0 * r;
            top = std::tan(angle * 3.14159 / 180.0) * run + r;
        }
        shape.setTaper(angle, top);
    }
    return shape;
}

bool CutsimActionOutput::SetTool(std::shared_ptr<const CTool> tool)
{
    CutsimSection section;
    // Copied when the section opens, so the index has to be current before SetTool is called.
    section.toolpathIndex = m_toolpathIndex;
    section.spindleSpeed = kDefaultSpindle;
    if (tool)
        section.shape = shapeOf(*tool);
    sections.push_back(std::move(section));
    return true;
}

} // namespace sim
