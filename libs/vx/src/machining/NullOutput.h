#pragma once
// A move stream receiver that takes every move and does nothing with it: the base for receivers
// that want only a few of the operations (counting, recording, testing).

#include "machining/Output.h"

class CNullOutput : public COutput
{
public:
    void Retract() override {}
    void Plunge(double) override {}
    void Rapid(const Point&) override {}
    void RapidXY(const Point&) override {}
    void RapidZ(double) override {}
    void Linear(const Point&) override {}
    // Flattened, so that a receiver overriding Linear sees arcs as well.
    void ArcXY(const Point& centre, const Point& start, const Point& end, bool counterClockwise) override
    {
        ArcToLines(centre, start, end, counterClockwise, 0.001);
    }
    void RotateFullTurn() override {}
    void SetSpindleSpeed(int) override {}
    bool QueryFlag() override { return false; }
    void SetPlungeRate(double) override {}
    void SetRapidRate(double) override {}
    void SetFeedrate(double) override {}
    void SetRetractHeight(double z) override { m_retractHeight = z; }
    double GetRetractHeight() override { return m_retractHeight; }
    bool IsPostProcessor() override { return false; }

private:
    double m_retractHeight = 0.0;
};
