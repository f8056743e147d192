#pragma once
// A move-stream receiver that writes nothing and only adds up distances and feed times, for the
// machining-time estimate of a toolpath. Values are used in the units they arrive in: millimetres
// and millimetres per minute give minutes.

#include "machining/Output.h"

#include <cstdint>

class CCalcTimeOutput : public COutput
{
public:
    // Rapids are assumed at this speed whatever rate the stream asks for.
    static constexpr double kRapidSpeed = 5000.0;

    void Retract() override;
    void Plunge(double z) override;
    void Rapid(const Point& target) override;
    // Counts the whole 3D move, its Z included.
    void RapidXY(const Point& target) override;
    void RapidZ(double z) override;
    void Linear(const Point& target) override;
    void ArcXY(const Point& centre, const Point& start, const Point& end, bool counterClockwise) override;
    void RotateFullTurn() override {}
    void SetSpindleSpeed(int) override {}
    bool QueryFlag() override { return true; }
    void SetPlungeRate(double rate) override { m_plungeRate = rate; }
    void SetRapidRate(double rate) override { m_rapidRate = rate; }
    void SetFeedrate(double rate) override { m_feedRate = rate; }
    void SetRetractHeight(double z) override { m_retractHeight = z; }
    double GetRetractHeight() override { return m_retractHeight; }
    bool SetTool(std::shared_ptr<const CTool>) override { return true; }
    bool Comment(const char*) override { return true; }
    using COutput::Comment;
    bool IsPostProcessor() override { return false; }

    // Clears the sums and the move count, not the rates or the position.
    bool Reset();
    bool Close() { return true; }
    // Subtracted from every incoming point.
    void setOrigin(const Point& origin) { m_origin = origin; }

    double feedTime() const { return m_feedTime; }
    double feedDistance() const { return m_feedDistance; }
    double rapidDistance() const { return m_rapidDistance; }
    double rapidTime() const { return m_rapidDistance / kRapidSpeed; }
    double rapidRate() const { return m_rapidRate; }
    std::int64_t moveCount() const { return m_moveCount; }
    const Point& position() const { return m_position; }
    // Feed time, plus the rapid time only when there is feed time: rapids alone cut nothing.
    double estimate() const;

private:
    // Moves to target and returns the distance travelled; the first move of a stream only positions.
    double moveTo(const Point& target);
    void feedTo(const Point& target, double rate);
    void rapidTo(const Point& target);

    double m_retractHeight = 0.0;
    double m_feedRate = 0.0;
    double m_plungeRate = 0.0;
    double m_rapidRate = 0.0;
    double m_rapidDistance = 0.0;
    double m_feedDistance = 0.0;
    double m_feedTime = 0.0;
    std::int64_t m_moveCount = 0;
    Point m_position;
    Point m_origin;
};
