#pragma once
// The move stream: every calculated cut leaves the machining core through a COutput, and the
// receiver (a post-processor, the simulation, the time estimate) decides what the moves become.
//
// Units: points and lengths in millimetres, rates in millimetres per minute; Z is relative to the
// job's zero. Calling order a receiver may rely on: it is configured (retract height, feed rate,
// perhaps Begin) before any move; each toolpath announces SetToolpathIndex, its comments, SetTool
// and its rates before its moves; a rate applies to the moves that arrive after it. One thread
// drives a receiver at a time, and COutput takes no locks.
//
// The order of the virtual operations is fixed: receivers built elsewhere append their own after
// SetToolpathIndex.

#include "geom/Primitives.h"

#include <memory>
#include <string>

class CTool;
class CStock;
namespace vx {
class Transform3d;
}

class COutput
{
public:
    virtual ~COutput();

    // Straight up at the current XY to the height of the last SetRetractHeight.
    virtual void Retract() = 0;
    // Z-only feed move at the plunge rate.
    virtual void Plunge(double z) = 0;
    virtual void Rapid(const Point& target) = 0;
    // X and Y of target only; its Z is not a destination.
    virtual void RapidXY(const Point& target) = 0;
    virtual void RapidZ(double z) = 0;
    virtual void Linear(const Point& target) = 0;
    // An arc in the XY plane; receivers without arcs pass it to ArcToLines with a tolerance of 0.001.
    virtual void ArcXY(const Point& centre, const Point& start, const Point& end, bool counterClockwise) = 0;
    // A plunge unless the receiver drills.
    virtual void Drill(double z);
    // One turn of a rotary axis about X at the current point.
    virtual void RotateFullTurn() = 0;
    virtual void SetSpindleSpeed(int rpm) = 0;
    virtual bool QueryFlag() = 0;
    virtual void SetPlungeRate(double rate) = 0;
    virtual void SetRapidRate(double rate) = 0;
    virtual void SetFeedrate(double rate) = 0;
    virtual void SetRetractHeight(double z) = 0;
    virtual double GetRetractHeight() = 0;
    // Starts a section cut with this tool.
    virtual bool SetTool(std::shared_ptr<const CTool> tool);
    // True when the comment was written.
    virtual bool Comment(const char* text);
    virtual bool Comment(const std::string& text);
    virtual void SetBounds(const Point& minimum, const Point& maximum);
    virtual bool SetStock(const vx::Transform3d& placement, std::shared_ptr<const CStock> stock);
    // False when the receiver cannot start its output.
    virtual bool Begin();
    virtual bool IsPostProcessor() = 0;
    virtual void SetToolpathIndex(int index);

    // Emits an XY arc as Linear moves at the Z of the centre, each within tolerance of the circle
    // whose radius is the distance from centre to end. The first point is the start, the last the
    // end. Counter-clockwise with start and end in one direction is a full turn, clockwise just
    // the start point; an end or start on the centre emits nothing.
    void ArcToLines(const Point& centre, const Point& start, const Point& end, bool counterClockwise,
                    double tolerance);
};
