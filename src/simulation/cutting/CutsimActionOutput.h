#pragma once
// The move sink of the simulation: the document writer plays every toolpath into it as it would
// into a post-processor, and it keeps each move as a small float record in a list per tool
// section, with the cutter shape of that section. The simulation manager takes the lists over and
// replays them at its own pace.

#include "machining/Output.h"
#include "simulation/cutting/CutterShape.h"

#include <vector>

namespace sim {

struct CutsimMove
{
    Pointf position;
    // The feed rate of a feed move, -1 for a rapid; only the sign matters (> 0 feeds).
    float feed = -1.0f;
};

struct CutsimSection
{
    int toolpathIndex = 0;
    CutterShape shape;
    int spindleSpeed = 10000;
    std::vector<CutsimMove> moves;
};

class CutsimActionOutput : public COutput
{
public:
    // Only the maximum corner is kept: its Z is the stock top that retracts are measured from.
    CutsimActionOutput(const Point& stockMin, const Point& stockMax);
    ~CutsimActionOutput() override;

    void clearSections() { sections.clear(); }

    void Retract() override;
    void Plunge(double z) override;
    void Rapid(const Point& target) override;
    void RapidXY(const Point& target) override;
    void RapidZ(double z) override;
    void Linear(const Point& target) override;
    void ArcXY(const Point& centre, const Point& start, const Point& end, bool counterClockwise) override;
    void RotateFullTurn() override {}
    void SetSpindleSpeed(int rpm) override;
    bool QueryFlag() override { return false; }
    // Plunges are recorded at the feed rate; rapids carry no rate.
    void SetPlungeRate(double) override {}
    void SetRapidRate(double) override {}
    void SetFeedrate(double rate) override { m_feedRate = rate; }
    void SetRetractHeight(double z) override { m_retractHeight = z; }
    double GetRetractHeight() override { return m_retractHeight; }
    bool SetTool(std::shared_ptr<const CTool> tool) override;
    bool IsPostProcessor() override { return false; }
    void SetToolpathIndex(int index) override { m_toolpathIndex = index; }

    const Point& position() const { return m_position; }

    // The shape a section cut with this tool gets.
    static CutterShape shapeOf(const CTool& tool);
    // The shape with lengths in UNIT (1 millimetres, else inches); with SHAFT_TOP the cone always
    // ends at the shaft's radius.
    static CutterShape shapeOf(const CTool& tool, int unit, bool shaftTop);

    std::vector<CutsimSection> sections;

private:
    // Moves before the first tool only move the position.
    void record(const Point& p, double feed);

    Point m_stockMax;
    double m_retractHeight;
    Point m_position;
    double m_feedRate = 0.0;
    int m_toolpathIndex = 0;
};

} // namespace sim
