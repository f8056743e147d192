#pragma once
// Plain G0/G1 text of a move stream, for an outside G-code interpreter to judge.

#include "machining/NullOutput.h"

#include <sstream>
#include <string>
#include <vector>

namespace fixture {

class GcodeText : public CNullOutput
{
public:
    void Plunge(double z) override { line("G1 Z", z); }
    void RapidZ(double z) override { line("G0 Z", z); }
    void Rapid(const Point& p) override { move("G0", p); }
    void Linear(const Point& p) override { move("G1", p); }
    void SetFeedrate(double r) override { line("F", r); }
    std::string text = "G21 G90 G17\nF100\n";

private:
    void move(const char* g, const Point& p)
    {
        std::ostringstream s;
        s.precision(10);
        s << g << " X" << p.x << " Y" << p.y << " Z" << p.z << '\n';
        text += s.str();
    }
    void line(const char* what, double v)
    {
        std::ostringstream s;
        s.precision(10);
        s << what << v << '\n';
        text += s.str();
    }
};

// The end points of the feed moves the interpreter reports, in order.
inline std::vector<Point> interpretedFeeds(const std::string& canonical)
{
    std::vector<Point> feeds;
    std::istringstream in(canonical);
    for (std::string l; std::getline(in, l);) {
        const std::size_t at = l.find("STRAIGHT_FEED(");
        if (at == std::string::npos)
            continue;
        double x, y, z;
        char comma;
        std::istringstream args(l.substr(at + 14));
        args >> x >> comma >> y >> comma >> z;
        feeds.emplace_back(x, y, z);
    }
    return feeds;
}

} // namespace fixture
