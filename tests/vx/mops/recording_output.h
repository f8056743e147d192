#pragma once
// Move stream receivers of the machine-operation tests: one that writes every call as a line of
// text, and one that writes G-code (G0/G1 only, arcs as lines) for LinuxCNC's interpreter.

#include "machining/NullOutput.h"

#include <fmt/format.h>

#include <string>
#include <vector>

class RecordingOutput : public CNullOutput
{
public:
    void Retract() override { calls.push_back("Retract"); }
    void Plunge(double z) override { calls.push_back(fmt::format("Plunge {}", z)); }
    void RapidXY(const Point& p) override { calls.push_back(fmt::format("RapidXY {} {} {}", p.x, p.y, p.z)); }
    void Linear(const Point& p) override { calls.push_back(fmt::format("Linear {} {} {}", p.x, p.y, p.z)); }
    void ArcXY(const Point& c, const Point& s, const Point& e, bool ccw) override
    {
        calls.push_back(
            fmt::format("ArcXY {} {} {} {} {} {} {}", c.x, c.y, s.x, s.y, e.x, e.y, ccw ? "ccw" : "cw"));
    }
    void Drill(double z) override { calls.push_back(fmt::format("Drill {}", z)); }
    void SetFeedrate(double rate) override { calls.push_back(fmt::format("Feed {}", rate)); }
    bool Comment(const char* text) override
    {
        calls.push_back(std::string("Comment ") + text);
        return true;
    }

    std::vector<std::string> calls;
};

// Absolute millimetre G-code with four decimals, the interpreter's own precision. Drill moves
// take COutput's default (a plunge); arcs are flattened to lines by CNullOutput.
class GcodeOutput : public CNullOutput
{
public:
    explicit GcodeOutput(double retractHeight)
    {
        SetRetractHeight(retractHeight);
        text = "G21 G90 G17\nF100\n";
    }

    void Retract() override { text += fmt::format("G0 Z{:.4f}\n", GetRetractHeight()); }
    void Plunge(double z) override { text += fmt::format("G1 Z{:.4f}\n", z); }
    void RapidXY(const Point& p) override { text += fmt::format("G0 X{:.4f} Y{:.4f}\n", p.x, p.y); }
    void Linear(const Point& p) override
    {
        text += fmt::format("G1 X{:.4f} Y{:.4f} Z{:.4f}\n", p.x, p.y, p.z);
    }
    void SetFeedrate(double rate) override { text += fmt::format("F{:.4f}\n", rate); }
    bool Comment(const char* t) override
    {
        text += fmt::format("({})\n", t);
        return true;
    }

    std::string Program() const { return text + "M2\n"; }

    std::string text;
};
