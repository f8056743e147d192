#pragma once
// The toolpath of a machine operation as small move records, kept by shared pointer and replayed
// later into any move stream (post-processor, simulation, time estimate). Each record makes one
// kind of call; the stream keeps position and rates between records. Points are stored in single
// precision and widened when written.

#include "geom/Primitives.h"

#include <memory>
#include <string>
#include <vector>

class COutput;
class CPolyline;

class CMove
{
public:
    virtual ~CMove();
    virtual void Output(COutput& out) const = 0;
};

using MoveList = std::vector<std::shared_ptr<CMove>>;

// X and Y only: the stream keeps its current Z.
class CXYRapidMove : public CMove
{
public:
    explicit CXYRapidMove(const Pointf& target) : m_target(target) {}
    void Output(COutput& out) const override;
    const Pointf& Target() const { return m_target; }

private:
    Pointf m_target;
};

class CPlungeMove : public CMove
{
public:
    explicit CPlungeMove(double z) : m_z(z) {}
    void Output(COutput& out) const override;
    double Z() const { return m_z; }

private:
    double m_z;
};

class CDrillMove : public CMove
{
public:
    explicit CDrillMove(double z) : m_z(z) {}
    void Output(COutput& out) const override;
    double Z() const { return m_z; }

private:
    double m_z;
};

class CRetractMove : public CMove
{
public:
    void Output(COutput& out) const override;
};

class CSetFeedrate : public CMove
{
public:
    explicit CSetFeedrate(double rate) : m_rate(rate) {}
    void Output(COutput& out) const override;
    double Rate() const { return m_rate; }

private:
    double m_rate;
};

class CCommentMove : public CMove
{
public:
    explicit CCommentMove(std::string text) : m_text(std::move(text)) {}
    void Output(COutput& out) const override;
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

class CArcMoveXY : public CMove
{
public:
    CArcMoveXY(const Pointf& centre, const Pointf& start, const Pointf& end, bool counterClockwise)
        : m_centre(centre), m_start(start), m_end(end), m_counterClockwise(counterClockwise)
    {}
    void Output(COutput& out) const override;

private:
    Pointf m_centre;
    Pointf m_start;
    Pointf m_end;
    bool m_counterClockwise;
};

// A whole pass: one feed move per point, nothing for an empty list.
class CMultiLinearMove : public CMove
{
public:
    explicit CMultiLinearMove(const Pointf& first);
    explicit CMultiLinearMove(const CPolyline& polyline);
    void AddPoint(const Pointf& p) { m_points.push_back(p); }
    void Output(COutput& out) const override;
    const std::vector<Pointf>& Points() const { return m_points; }

private:
    std::vector<Pointf> m_points;
};
