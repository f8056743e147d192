/*
 * Turns open and closed paths into engraving cuts in three stages (open outlines, closed outlines,
 * hatch), each reporting to its own child of one progress node and appending to the same results.
 * EngravePaths runs both outline stages and takes the way of offsetting as a callable, while
 * HatchFill works on all closed regions at once in a turned frame. A kill is tested before each
 * stage, so later stages are skipped. Ordering comes last because it needs the whole list.
 */
#include "operations/Engrave.h"

#include "base/threads/progress.h"
#include "geom/polyline/Polyline.h"
#include "operations/OpenContourOffset.h"
#include "operations/PolygonOffset.h"
#include "operations/RowFrame.h"
#include "operations/SimpleLinker.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace cam {

namespace {

// Vertices this close to the chord add nothing a cutter could follow.
constexpr double kPathSimplify = 0.001;
constexpr double kOffsetTolerance = 0.025;

// Shared loop of the open and closed blocks: each path gives its cuts through `cutsOf`; the block
// stops after the path during which the tree was killed.
template <class CutsOf>
void EngravePaths(const std::vector<CPolyline2d>& paths, const std::shared_ptr<vx::progress>& root,
                  const std::shared_ptr<vx::progress>& node, CutsOf cutsOf, std::vector<CPolyline2d>& results)
{
    node->Reset(static_cast<std::int64_t>(paths.size()));
    std::vector<CPolyline2d> cuts;
    for (const CPolyline2d& path : paths) {
        // The first cut is a simplified copy; cutsOf gets the path as given, so the offsets start
        // from its full detail.
        CPolyline2d first = path;
        first.Simplify(kPathSimplify);
        cuts.push_back(std::move(first));
        cutsOf(path, cuts);
        node->Step();
        if (root->IsKilled())
            break;
    }
    // Reached after a kill too, which is how finished paths survive a cancelled run.
    results.insert(results.end(), cuts.begin(), cuts.end());
    node->SetComplete();
}

} // namespace

Engrave::Engrave(std::vector<CPolyline2d> openPaths, std::vector<CPolyline2d> closedPaths, double step,
                 int passes, double hatchAngle, double hatchSpacing, int hatchMode, bool outlines, bool hatch,
                 bool order)
    : step(step), passes(passes), hatch_angle(hatchAngle), hatch_spacing(hatchSpacing), hatch_mode(hatchMode),
      outlines(outlines), hatch(hatch), order(order), progress(std::make_shared<vx::progress>()),
      open_paths(std::move(openPaths)), closed_paths(std::move(closedPaths))
{}

bool Engrave::Calculate(const std::shared_ptr<Engrave>& record)
{
    Engrave& e = *record;
    if (!e.progress)
        e.progress = std::make_shared<vx::progress>();
    // A reference to the member, not a copy: replacing the record's progress during the run would
    // switch the node tested here.
    const std::shared_ptr<vx::progress>& root = e.progress;
    e.results.clear();
    root->SetChildCount(3);
    const auto openNode = root->GetChild(std::int64_t(0));
    const auto closedNode = root->GetChild(std::int64_t(1));
    const auto hatchNode = root->GetChild(std::int64_t(2));

    if (!root->IsKilled()) {
        if (e.outlines) {
            const auto openCuts = [&e](const CPolyline2d& path, std::vector<CPolyline2d>& cuts) {
                // Distances grow in pairs: step 0.2 with 2 passes offsets by 0.2, -0.2, 0.4 and
                // -0.4. With 0 passes only the drawn path is cut.
                for (int u = 1; u <= e.passes; ++u) {
                    for (double sign : {1.0, -1.0}) {
                        OpenContourOffset offset(kOffsetTolerance);
                        offset.AddPolyline(path);
                        offset.Calculate(sign * e.step * u);
                        for (const CPolyline& outline : offset.GetResults())
                            cuts.emplace_back(outline);
                    }
                }
            };
            EngravePaths(e.open_paths, root, openNode, openCuts, e.results);
        } else {
            openNode->SetComplete();
        }
    }

    if (!root->IsKilled()) {
        if (e.outlines) {
            const auto closedCuts = [&e](const CPolyline2d& path, std::vector<CPolyline2d>& cuts) {
                for (int i = 1; i <= e.passes; ++i) {
                    // Same distances as for open paths, but the negative one of each pair comes
                    // first.
                    for (double sign : {-1.0, 1.0}) {
                        CPolyline2d contour = path;
                        OffsetContour2d(contour, cuts, sign * e.step * i, kOffsetTolerance);
                    }
                }
            };
            EngravePaths(e.closed_paths, root, closedNode, closedCuts, e.results);
        } else {
            closedNode->SetComplete();
        }
    }

    if (!root->IsKilled()) {
        if (e.hatch) {
            const double angle = e.hatch_angle;
            switch (e.hatch_mode) {
            case kSingleHatch:
                HatchFill(e.closed_paths, e.results, hatchNode, angle, e.hatch_spacing);
                break;
            case kCrossHatch:
            case kMirrorHatch: {
                hatchNode->SetChildCount(2);
                // An angle of 30 gives a second set at 120 when crossed and at -30 when mirrored.
                const double second = e.hatch_mode == kCrossHatch ? angle + 90.0 : -angle;
                HatchFill(e.closed_paths, e.results, hatchNode->GetChild(std::int64_t(0)), angle,
                          e.hatch_spacing);
                HatchFill(e.closed_paths, e.results, hatchNode->GetChild(std::int64_t(1)), second,
                          e.hatch_spacing);
                break;
            }
            default:
                break;
            }
        }
        // Also completes the node when hatching is off or the mode is unknown.
        hatchNode->SetComplete();
    }

    // The linker gets outlines and hatch lines as one list, also after a kill.
    if (e.order)
        SimpleLinker::OrderPointsReversible(e.results);
    root->SetComplete();
    return true;
}

void HatchFill(const std::vector<CPolyline2d>& regions, std::vector<CPolyline2d>& out,
               const std::shared_ptr<vx::progress>& progress, double angle, double spacing)
{
    // A spacing that is not positive would never leave the first line.
    if (regions.empty() || !(spacing > 0.0)) {
        // The negated test also catches a NaN spacing.
        progress->SetComplete();
        return;
    }
    std::vector<CPolyline> shapes;
    shapes.reserve(regions.size());
    for (const CPolyline2d& region : regions)
        shapes.emplace_back(region);
    // One frame for all regions, so that holes count in the same clip and every region shares one
    // set of line heights.
    const RowFrame frame(std::move(shapes), angle);
    if (frame.empty) {
        progress->SetComplete();
        return;
    }

    std::vector<CPolyline2d> pieces;
    // Lines by index rather than by a running sum, so that the last line on a top edge is not
    // lost to rounding.
    for (std::int64_t k = 0;; ++k) {
        // With low.y 0, high.y 10 and spacing 2.5, k = 4 gives the line at 10, which is kept; k =
        // 5 gives 12.5 and ends the loop.
        const double y = frame.low.y + static_cast<double>(k) * spacing;
        if (y > frame.high.y)
            break;
        progress->SetPercentComplete(frame.Fraction(y));
        // The pieces are still local here, so out stays untouched.
        if (progress->IsKilled())
            return;
        for (CPolyline2d& piece : frame.Clip(frame.low.x, frame.high.x, y))
            pieces.push_back(std::move(piece));
    }
    for (CPolyline2d& piece : pieces) {
        piece.Simplify(kPathSimplify);
        // Turns the level lines to the hatch angle about the frame's own centre.
        piece.Rotate(angle, frame.centre.x, frame.centre.y);
        out.push_back(std::move(piece));
    }
    progress->MarkComplete();
}

} // namespace cam
