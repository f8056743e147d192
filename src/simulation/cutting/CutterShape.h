#pragma once
// The cutter as the simulation sees it: a flat, ball or bull-nose end with an optional cone above.

namespace sim {

struct CutterShape
{
    double kind = 0; // 0 flat, 2 ball, 3 bull-nose
    double radius = 1.0;
    double cornerRadius = 0;
    double fluteLength = 0;
    double taperAngle = 0;     // degrees from the axis; 0 means no cone
    double coneBaseRadius = 0; // where the corner arc meets the cone
    double coneTopRadius = 0;
    double coneHeight = 0;     // from coneBaseRadius up to coneTopRadius
    double coneBaseHeight = 0; // height of the cone's base above the tip

    static CutterShape flat(double r, double fluteLength);
    static CutterShape ball(double r, double fluteLength);
    static CutterShape bull(double r, double c, double fluteLength);
    // a in degrees (clamped to 0..89), b the cone's top radius.
    void setTaper(double a, double b);
    int kindCode() const { return static_cast<int>(kind); }
};

} // namespace sim
