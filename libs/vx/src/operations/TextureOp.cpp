/*
 * Fills shapes with short, randomly sized strokes that dip into the material and rise again along
 * a circular arc. Calculate corrects the parameters, lets Strokes lay the arcs out in rows on a
 * RowFrame, orders them to shorten travel and keeps them in results. Output replays those results
 * and draws nothing new, so it needs a Calculate before it. The generator is seeded from the
 * random device, so repeated calculations generally differ.
 */
#include "operations/TextureOp.h"

#include "base/str.h"
#include "base/threads/progress.h"
#include "machining/Output.h"
#include "operations/RowFrame.h"
#include "operations/SimpleLinker.h"
#include "operations/pocket/pocketsort2.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kLeast = 0.1; // shortest stroke and least row distance, mm
constexpr double kMostOverlap = 0.9;
constexpr double kArcSimplify = 0.025;
constexpr int kArcSteps = 100;

} // namespace

TextureOp::TextureOp() : m_random(std::random_device{}()) {}

double TextureOp::Draw()
{
    return m_draw(m_random) / 10000.0;
}

bool TextureOp::SetParameters(const TextureParameters& values)
{
    minDepth = values.minDepth;
    maxDepth = values.maxDepth;
    minLength = values.minLength;
    maxLength = values.maxLength;
    maxOverlap = values.maxOverlap;
    minOverlap = values.minOverlap;
    stepover = values.stepover;
    stepoverVariation = values.stepoverVariation;
    startDepth = values.startDepth;
    angle = values.angle;
    return Validate();
}

bool TextureOp::Validate()
{
    if (minDepth > maxDepth)
        maxDepth = minDepth;
    maxLength = std::max({kLeast, minLength, maxLength});
    minLength = std::max(kLeast, minLength);
    // Raised to minOverlap before clamping, so the pair stays ordered: 0.95 and 0.5 both end as
    // 0.9. A share below 1 is what lets a row advance.
    maxOverlap = std::clamp(std::max(minOverlap, maxOverlap), 0.0, kMostOverlap);
    minOverlap = std::clamp(minOverlap, 0.0, kMostOverlap);
    stepover = std::max(kLeast, stepover);
    // Written as a negation so that NaN is refused too. At -1 or less, a draw could bring the row
    // step down to zero or below.
    if (!(stepoverVariation > -1.0)) {
        stepoverVariation = 0.0;
        return false;
    }
    return true;
}

bool TextureOp::Calculate(std::shared_ptr<vx::progress> progress)
{
    if (!progress)
        progress = std::make_shared<vx::progress>();
    ClearResults();
    if (!Validate()) {
        progress->SetComplete();
        return false;
    }
    std::vector<CPolyline> strokes = Strokes(progress);
    // Reorders without reversing, so a stroke keeps the direction it was built in.
    cam::SimpleLinker::OrderOpenPaths(strokes);
    results = std::move(strokes);
    progress->SetComplete();
    return true;
}

std::vector<CPolyline> TextureOp::Strokes(const std::shared_ptr<vx::progress>& progress)
{
    std::vector<CPolyline> strokes;
    if (input.empty()) {
        progress->SetComplete();
        return strokes;
    }
    double reach = std::fabs(maxDepth) - std::fabs(startDepth);
    if (reach < 0.0)
        reach = 1.0;
    progress->SetChildCount(2);
    const auto rowsNode = progress->GetChild(std::int64_t(1));

    std::vector<CPolyline> shapes;
    shapes.reserve(input.size());
    for (const CPolyline2d& shape : input)
        shapes.emplace_back(shape);
    // Has to precede the frame: its set is even-odd, so ground covered by two shapes would count
    // as outside.
    MergeOverlapping(shapes, progress->GetChild(std::int64_t(0)));
    if (progress->IsKilled()) {
        progress->MarkComplete();
        return strokes;
    }

    const RowFrame frame(std::move(shapes), angle);
    if (frame.empty)
        return strokes;
    for (double y = frame.low.y; y <= frame.high.y;) {
        rowsNode->SetPercentComplete(frame.Fraction(y));
        for (double x = frame.low.x; x < frame.high.x;) {
            const double length = minLength + (maxLength - minLength) * Draw();
            const double overlap = (minOverlap + (maxOverlap - minOverlap) * Draw()) * length;
            const double start = x - overlap;
            // x becomes the end of this stroke, and the next one starts its own overlap before it.
            // From x = 0, length 10 and overlap 2 give a stroke from -2 to 8, and x moves to 8.
            x += length - overlap;
            for (const CPolyline2d& piece : frame.Clip(start, start + length, y)) {
                // A tenth of the reach is fixed and the rest drawn: reach 2 and a draw of 0.5 give
                // 0.2 + 0.9 = 1.1.
                const double depth = 0.1 * reach + 0.9 * reach * Draw();
                if (depth == 0.0 || piece.Size() < 2) // exact: a zero reach gives no dip at all
                    continue;
                CPolyline arc = StrokeArc(piece[0], piece[piece.Size() - 1], depth);
                if (arc.Size() >= 2)
                    strokes.push_back(std::move(arc));
            }
        }
        y += stepover * (1.0 + stepoverVariation * Draw());
    }

    for (CPolyline& stroke : strokes)
        stroke.Rotate(angle, frame.centre.x, frame.centre.y);
    progress->MarkComplete();
    return strokes;
}

CPolyline TextureOp::StrokeArc(const Point2d& p0, const Point2d& p1, double depth)
{
    CPolyline arc;
    const Point2d v = p1 - p0;
    const double n = v.Length();
    // Also catches NaN, and keeps zero out of the divisions by depth and n. The caller drops the
    // empty arc.
    if (!(n > 0.0) || !(depth > 0.0))
        return arc;
    // The circle through both ends whose lowest point lies depth below them: with half chord h,
    // (R - depth)^2 + h^2 = R^2 gives R = (depth^2 + h^2) / (2 depth).
    const double h = n / 2.0;
    const double radius = (depth * depth + h * h) / (2.0 * depth);
    // The ratio reaches 1 when depth equals h; the cap stops rounding from taking it outside the
    // domain of asin.
    const double theta = std::asin(std::min(1.0, h / radius));
    arc.Reserve(kArcSteps + 1);
    // By index, so that no rounding of a running angle can add or lose a point.
    for (int k = 0; k <= kArcSteps; ++k) {
        // Runs from theta to -theta, which takes t from 0 to 1. Chord 8 and depth 2 give h = 4 and
        // radius 5: z is 3 - 5 * 0.6 = 0 at the ends and 3 - 5 = -2 midway.
        const double a = theta - 2.0 * theta * k / kArcSteps;
        const double t = (h - radius * std::sin(a)) / n;
        const Point2d p = p0 + v * t;
        arc.AddPoint(p.x, p.y, (radius - depth) - radius * std::cos(a));
    }
    arc.Simplify(kArcSimplify);
    return arc;
}

bool TextureOp::Output(const Point& origin, COutput* receiver, std::shared_ptr<vx::progress> progress,
                       double safeHeight)
{
    if (!progress)
        progress = std::make_shared<vx::progress>();
    AnnounceReplay(*receiver);
    progress->Reset(static_cast<std::int64_t>(results.size()));
    for (const CPolyline& result : results) {
        if (result.Size() < 2)
            continue;
        // Works on a copy, so results stay in their own coordinates and can be output again with
        // another origin.
        CPolyline stroke = result;
        // Arcs are built around z = 0, so startDepth is applied only here: with origin.z 0 and
        // startDepth 1, a low point at -2 goes out as -3.
        stroke.Translate(-origin.x, -origin.y, -origin.z - startDepth);
        const Point& first = stroke[0];
        receiver->Rapid(Point(first.x, first.y, safeHeight));
        receiver->Plunge(first.z);
        progress->Step();
        for (std::size_t i = 1; i < stroke.Size(); ++i) {
            receiver->Linear(stroke[i]);
            progress->Step();
        }
        receiver->Retract();
    }
    progress->MarkComplete();
    return true;
}
