#pragma once
// Texturing: closed shapes covered with short scooped strokes in rows at an angle. Each stroke is
// a straight cut whose depth follows a circular arc, shallow at both ends and deepest in the
// middle; stroke length, overlap with the previous stroke, depth and the distance between rows
// are drawn at random, so that the surface looks tooled by hand.

#include "geom/polyline/Polyline.h"
#include "geom/polyline/Polyline2d.h"
#include "operations/MachineOp2d.h"

#include <cstdint>
#include <random>
#include <vector>

struct TextureParameters
{
    double minDepth = 0.0;
    double maxDepth = 2.0;
    double minLength = 15.0;
    double maxLength = 30.0;
    double maxOverlap = 0.3;
    double minOverlap = 0.5;
    double stepover = 3.0;
    double stepoverVariation = 0.5;
    double startDepth = 0.0;
    double angle = 20.0;
};

class TextureOp : public CMachineOp2d
{
public:
    // Seeds its generator once from the system's random device: every Calculate differs.
    TextureOp();

    // Replaces the results by new strokes, linked into a short travel. False, with no strokes,
    // when the parameters cannot lay rows (see Validate); true otherwise, also when cancelled.
    bool Calculate(std::shared_ptr<vx::progress> progress) override;
    // Writes every stroke as rapid, plunge and cuts, z below startDepth; always true.
    bool Output(const Point& origin, COutput* receiver, std::shared_ptr<vx::progress> progress,
                double safeHeight) override;
    std::wstring GetName() override { return L"Texture Op"; }
    void ClearResults() override { results.clear(); }
    void Reset() override { ClearResults(); }
    void Hook() override {}
    const char* GetTypeKey() override { return "texture2d"; }
    std::vector<CPolyline>& GetResults() override { return results; }

    // Sets the ten values and validates them; false when Validate had to reject one.
    bool SetParameters(const TextureParameters& values);
    // Brings the values into their ranges: maxDepth at least minDepth, lengths at least 0.1 and
    // ordered, overlaps within [0, 0.9] and ordered, stepover at least 0.1. A stepoverVariation
    // at or below -1 would make rows zero or negative distances apart: it is set to 0 and false
    // is returned.
    bool Validate();
    // Restarts the generator from a known seed, for repeatable strokes.
    void Seed(std::uint32_t seed) { m_random.seed(seed); }

    // A stroke over the piece from p0 to p1 (z ignored): 101 points along a circular arc through
    // both ends whose lowest point lies depth below them, simplified at 0.025. Empty for a piece
    // without length or a depth that is not positive.
    static CPolyline StrokeArc(const Point2d& p0, const Point2d& p1, double depth);

    void ClearInput() { input.clear(); }
    std::size_t GetInputCount() const { return input.size(); }
    const CPolyline2d& GetInput(std::size_t index) const { return input[index]; }
    void AddPolyline(const CPolyline2d& shape) { input.push_back(shape); }

    double GetMinDepth() const { return minDepth; }
    double GetMaxDepth() const { return maxDepth; }
    double GetMinLength() const { return minLength; }
    double GetMaxLength() const { return maxLength; }
    double GetMaxOverlap() const { return maxOverlap; }
    double GetMinOverlap() const { return minOverlap; }
    double GetStepover() const { return stepover; }
    double GetStepoverVariation() const { return stepoverVariation; }
    double GetStartDepth() const { return startDepth; }
    double GetAngle() const { return angle; }
    void SetMinDepth(double value) { minDepth = value; }
    void SetMaxDepth(double value) { maxDepth = value; }
    void SetMinLength(double value) { minLength = value; }
    void SetMaxLength(double value) { maxLength = value; }
    void SetMaxOverlap(double value) { maxOverlap = value; }
    void SetMinOverlap(double value) { minOverlap = value; }
    void SetStepover(double value) { stepover = value; }
    void SetStepoverVariation(double value) { stepoverVariation = value; }
    void SetStartDepth(double value) { startDepth = value; }
    void SetAngle(double value) { angle = value; }

    double minDepth = 0.0; // only raises maxDepth
    double maxDepth = 2.0;
    double minLength = 15.0;
    double maxLength = 30.0;
    // Fractions of the stroke length. The defaults are the wrong way round on purpose: validation
    // raises maxOverlap to minOverlap.
    double maxOverlap = 0.3;
    double minOverlap = 0.5;
    double stepover = 3.0;
    double stepoverVariation = 0.5;
    double startDepth = 0.0;
    double angle = 20.0;
    std::vector<CPolyline2d> input;
    std::vector<CPolyline> results; // z <= 0 below startDepth

private:
    // One of the 10001 equally likely values 0, 1e-4, ..., 1.
    double Draw();
    std::vector<CPolyline> Strokes(const std::shared_ptr<vx::progress>& progress);

    std::mt19937 m_random;
    std::uniform_int_distribution<int> m_draw{0, 10000};
};
