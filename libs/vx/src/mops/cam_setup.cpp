/*
 * Keeps a job's settings, stock and operation list, and turns them into toolpaths. Calculate
 * copies the list, lets Plan derive tools and tolerances from the marked operations, moves a copy
 * of the geometry into the job frame, builds one cutter-location geometry, then the machining
 * region, and last runs the operations in list order over these shared results. The setters mark
 * operations through MarkAll, so the next Calculate knows what is stale. The list has its own
 * mutex, which is not recursive: code that holds it must not call a method that takes it. The JSON
 * helpers at the end read and write polylines and operations.
 */
#include "mops/cam_setup.h"

#include "base/Exception.h"
#include "base/require.h"
#include "base/serial/json_value.h"
#include "base/threads/progress.h"
#include "geom/json_archive.h"
#include "geom/polyline/Polyline2d.h"
#include "geom/polyline/Polylinef.h"
#include "machining/CAMGeometry.h"
#include "machining/Tool.h"
#include "machining/clNet.h"
#include "machining/cl_geometry.h"
#include "mops/MachineOp.h"
#include "mops/Stock.h"
#include "mops/heightmap_geometry.h"
#include "operations/PolygonOffset.h"
#include "poly/clipper_poly2.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <new>

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock does not jump when the system time is set, so a phase can't come out negative.
double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Only exact repeats and collinear runs go; the integer grid (1 µm) is far coarser.
constexpr double kExactTolerance = 1e-8;
// The net's chord tolerance, whatever the operations ask for.
constexpr double kNetTolerance = 0.001;
constexpr double kStartTolerance = 0.25;
// Plan raises finer requests to this floor, which bounds how fine the shared geometry can get.
constexpr double kMinClTolerance = 0.0025;
constexpr int kCornerPoints = 26;

// Takes its polyline by value because Simplify changes it; the caller's points stay as they were.
clipper_poly2 ToArea(CPolyline polyline)
{
    polyline.Simplify(kExactTolerance);
    return clipper_poly2(polyline);
}

// The union of the boundaries' polylines, each moved by -origin.
clipper_poly2 UnionOf(const std::vector<MachiningBoundary>& boundaries, const Point& origin)
{
    // Starts empty, so an empty list gives an empty area. BuildRegion therefore tests m_boundaries
    // first: intersecting the stock with an empty union would leave nothing to machine.
    clipper_poly2 area;
    for (const MachiningBoundary& b : boundaries) {
        CPolyline p;
        // Only the origin is taken off, with no rotation. This brings the points to the same
        // origin as the stock bounds, which come from the transform.
        for (const Point& q : b.GetPoints())
            p.AddPoint(q - origin);
        area = clipper_poly2::Union(area, clipper_poly2(p));
    }
    return area;
}

// Each polyline of more than 2 points, minus `subtract`, within `region`: replaced by the outer
// contours of what is left (one, several or none).
void Clip(std::vector<CPolyline>& polylines, const clipper_poly2& region, const clipper_poly2& subtract)
{
    std::vector<CPolyline> out;
    for (const CPolyline& p : polylines) {
        // Two points enclose no area, so such a polyline is dropped from the result, not passed
        // through.
        if (p.Size() <= 2)
            continue;
        // Each polyline is clipped by itself, so two that overlap stay two contours and are not
        // merged.
        clipper_poly2 area = ToArea(p);
        if (!subtract.IsEmpty())
            area = clipper_poly2::Difference(area, subtract);
        area = clipper_poly2::Intersection(area, region);
        for (int i = area.begin(); i < area.end(); ++i) {
            CPolyline contour;
            bool hole = false;
            // Holes cut by the subtraction are left out here. BuildRegion keeps the exclusions as
            // islands instead, so they are not lost.
            if (area.GetPolyline(i, contour, hole) && !hole)
                out.push_back(std::move(contour));
        }
    }
    polylines.swap(out);
}

std::vector<CPolylinef> ToFloat(const std::vector<CPolyline>& polylines)
{
    std::vector<CPolylinef> out;
    out.reserve(polylines.size());
    for (const CPolyline& p : polylines)
        out.emplace_back(p);
    return out;
}

std::vector<MachiningBoundary> ToBoundaries(const std::vector<CPolyline>& polylines)
{
    std::vector<MachiningBoundary> out;
    out.reserve(polylines.size());
    for (const CPolyline& p : polylines)
        out.emplace_back(p.GetPoints());
    return out;
}

} // namespace

cam_setup::cam_setup(const std::wstring& description)
    : m_stock(CRectStock::MakeDefault()), m_description(description)
{
    // The depth starts at the whole default block: everything the stock holds may be cut.
    m_maxDepth = m_stock->GetBounds().GetMax().z - m_stock->GetBounds().GetMin().z;
}

// Written out because a mutex can't be copied. GetOperations reads the source's list under the
// source's lock. Since the operation objects are shared, a mark or a cleared toolpath in one job
// shows in the other. Timings and region are not taken over and start empty.
cam_setup::cam_setup(const cam_setup& source)
    : m_operations(source.GetOperations()), m_transform(source.m_transform),
      m_boundaries(source.m_boundaries), m_exclusions(source.m_exclusions), m_stock(source.m_stock),
      m_maxDepth(source.m_maxDepth), m_machineMargin(source.m_machineMargin),
      m_machineEntireStock(source.m_machineEntireStock), m_setupOption(source.m_setupOption),
      m_description(source.m_description)
{}

cam_setup::~cam_setup() = default;

// Takes the list mutex itself, so a caller that already holds it would deadlock. Disabled
// operations are marked too and are therefore stale when they are enabled later.
void cam_setup::MarkAll()
{
    std::lock_guard<std::mutex> lock(m_operationsMutex);
    for (const auto& op : m_operations)
        op->MarkForCalculation();
}

void cam_setup::MarkAllForCalculation()
{
    MarkAll();
}

void cam_setup::SetTransform(const vx::Transform3d& transform)
{
    m_transform = transform;
    MarkAll();
}

// Setting the same value again returns early, which spares a full recalculation. The margin and
// entire-stock setters work the same way.
void cam_setup::SetMaxDepth(double depth)
{
    if (depth == m_maxDepth)
        return;
    m_maxDepth = depth;
    MarkAll();
}

void cam_setup::SetMachineMargin(double margin)
{
    if (margin == m_machineMargin)
        return;
    m_machineMargin = margin;
    MarkAll();
}

void cam_setup::SetMachineEntireStock(bool on)
{
    if (on == m_machineEntireStock)
        return;
    m_machineEntireStock = on;
    MarkAll();
}

bool cam_setup::SetStock(std::shared_ptr<const CStock> stock)
{
    // Compares by content, so an equal stock in a new object leaves the toolpaths valid and the
    // old object in place.
    if (m_stock && m_stock->IsEqual(stock))
        return true;
    m_stock = std::move(stock);
    MarkAll();
    return true;
}

// The tolerance is held by the operations, not by the job: one added later keeps its own value
// until this is called again.
void cam_setup::SetTolerance(double toleranceMM)
{
    std::lock_guard<std::mutex> lock(m_operationsMutex);
    for (const auto& op : m_operations)
        op->SetTolerance(Dimension::FromMM(toleranceMM));
}

bool cam_setup::AddOperation(std::shared_ptr<CMachineOp> op)
{
    if (!op)
        return false;
    std::lock_guard<std::mutex> lock(m_operationsMutex);
    for (const auto& listed : m_operations) {
        if (listed == op)
            return false;
        if (listed->GetId() != op->GetId())
            continue;
        // A second object under a listed id (a clone, say) is not listed twice: the listed one
        // takes over what the user may have changed on it beside its kind's parameters.
        listed->SetId(op->GetId());
        const std::wstring text = op->GetDescription();
        listed->SetDescription(text == op->GetDefaultDescription() ? std::wstring() : text);
        // The mark is copied both ways: a finished duplicate clears the listed operation's mark, a
        // stale one sets it.
        if (op->NeedsCalculation())
            listed->MarkForCalculation();
        else
            listed->ClearNeedsCalculation();
        return false;
    }
    m_operations.push_back(std::move(op));
    return true;
}

int cam_setup::GetOperationCount() const
{
    std::lock_guard<std::mutex> lock(m_operationsMutex);
    return static_cast<int>(m_operations.size());
}

// The returned pointer shares ownership, so the operation stays alive even if another thread
// removes it from the list right after the lock is released.
std::shared_ptr<CMachineOp> cam_setup::GetOperation(int index) const
{
    std::lock_guard<std::mutex> lock(m_operationsMutex);
    if (index < 0 || index >= static_cast<int>(m_operations.size()))
        return nullptr;
    return m_operations[std::size_t(index)];
}

// Copies the pointers, not the operations. Callers can loop over the result without the lock, and
// it keeps its length and order while the list is edited.
std::vector<std::shared_ptr<CMachineOp>> cam_setup::GetOperations() const
{
    std::lock_guard<std::mutex> lock(m_operationsMutex);
    return m_operations;
}

std::vector<std::shared_ptr<const CMachineOp>> cam_setup::GetConstOperations() const
{
    std::lock_guard<std::mutex> lock(m_operationsMutex);
    return {m_operations.begin(), m_operations.end()};
}

// Matches the object itself, not its id. A calculation already running holds its own pointer and
// still works on the removed operation.
bool cam_setup::RemoveOperation(const std::shared_ptr<CMachineOp>& op)
{
    std::lock_guard<std::mutex> lock(m_operationsMutex);
    const auto end = std::remove(m_operations.begin(), m_operations.end(), op);
    const bool removed = end != m_operations.end();
    m_operations.erase(end, m_operations.end());
    return removed;
}

bool cam_setup::MoveOperation(int from, int to)
{
    std::lock_guard<std::mutex> lock(m_operationsMutex);
    const int count = static_cast<int>(m_operations.size());
    // `to` may equal the count, which means behind the last entry. `to == from + 1` means before
    // its own successor, where it already stands.
    if (from == to || from < 0 || to < 0 || from >= count || to > count || to == from + 1)
        return false;
    const auto first = m_operations.begin();
    // Rotating moves one entry and keeps the order of the rest. With A B C D, from 3 to 1 gives A
    // D B C; from 0 to 3 gives B C A D, with A now before D.
    if (to < from)
        std::rotate(first + to, first + from, first + from + 1);
    else
        std::rotate(first + from, first + from + 1, first + to);
    return true;
}

void cam_setup::ClearOperations()
{
    std::lock_guard<std::mutex> lock(m_operationsMutex);
    m_operations.clear();
}

void cam_setup::ClearToolpaths()
{
    std::lock_guard<std::mutex> lock(m_operationsMutex);
    for (const auto& op : m_operations)
        op->ClearToolpath();
}

// Does not look at whether an operation is enabled. It can be true for a marked but disabled
// operation, for which Calculate then finds nothing to do.
bool cam_setup::NeedsCalculation() const
{
    std::lock_guard<std::mutex> lock(m_operationsMutex);
    return std::any_of(m_operations.begin(), m_operations.end(),
                       [](const auto& op) { return op->NeedsCalculation(); });
}

// Replaces both lists and marks without comparing, so even the same boundaries cause a
// recalculation.
void cam_setup::SetBoundaries(const std::vector<CPolyline>& boundaries,
                              const std::vector<CPolyline>& exclusions)
{
    m_boundaries = ToBoundaries(boundaries);
    m_exclusions = ToBoundaries(exclusions);
    MarkAll();
}

void cam_setup::AddBoundaries(const std::vector<CPolyline>& boundaries)
{
    for (MachiningBoundary& b : ToBoundaries(boundaries))
        m_boundaries.push_back(std::move(b));
    m_exclusions.clear();
    MarkAll();
}

void cam_setup::ClearBoundaries()
{
    m_boundaries.clear();
    m_exclusions.clear();
    MarkAll();
}

vx::json_value cam_setup::WriteJson() const
{
    vx::json_value out = vx::json_value::MakeObject();
    out["maxDepth"].SetDouble(m_maxDepth);
    out["machineMargin"].SetDouble(m_machineMargin);
    out["machineEntireStock"].SetBool(m_machineEntireStock);
    out["description"].SetString(m_description);
    // The array is set before the loop so that a job without operations still writes one:
    // ReadOperations refuses anything else. `list` refers into `out`, so add other keys before
    // taking it.
    vx::json_value& list = out["toolpaths"];
    list.SetArray();
    for (const auto& op : GetOperations())
        list.Append(new vx::json_value(op->WriteJson()));
    return out;
}

// A missing or mistyped setting makes the result false but does not stop the reading; the setting
// keeps its current value. Only an unreadable operation list ends it early, and the listed
// operations then stay.
bool cam_setup::ReadJson(const vx::json_value& in)
{
    if (!in.IsObject())
        return false;
    bool ok = true;
    double number = 0.0;
    // The setters lock the list mutex inside MarkAll, so they must run before the lock taken
    // further down.
    if (in.Get("maxDepth").GetDouble(number, true))
        SetMaxDepth(number);
    else
        ok = false;
    if (in.Get("machineMargin").GetDouble(number, true))
        SetMachineMargin(number);
    else
        ok = false;
    bool flag = true;
    if (in.Get("machineEntireStock").GetBool(flag))
        SetMachineEntireStock(flag);
    else
        ok = false;
    std::wstring text;
    if (in.Get("description").GetString(text))
        m_description = text;
    else
        ok = false;
    std::vector<std::shared_ptr<CMachineOp>> operations;
    if (!cam_json::ReadOperations(in.Get("toolpaths"), operations))
        return false;
    // The new list is complete before the lock is taken, so other threads see the old list or the
    // new one, not a partial one. After the swap `operations` holds the old entries; declared
    // before the lock, it is destroyed after the unlock.
    std::lock_guard<std::mutex> lock(m_operationsMutex);
    m_operations.swap(operations);
    return ok;
}

// Looks only at the operations passed in and changes none of them. Disabled and unmarked ones have
// no say, so a large tool on a finished operation does not coarsen or widen the shared geometry.
cam_setup::geometry_plan cam_setup::Plan(const std::vector<std::shared_ptr<CMachineOp>>& operations)
{
    geometry_plan plan;
    Dimension largest;
    Dimension smallest;
    for (const auto& op : operations) {
        if (!op || !op->IsEnabled() || !op->NeedsCalculation())
            continue;
        if (!op->NeedsGeometry()) {
            // Drilling: calculated, but it neither drops nor sizes the geometry.
            plan.pending = true;
            plan.usesRegion = plan.usesRegion || op->UsesRegion();
            continue;
        }
        const std::shared_ptr<CTool> tool = op->GetTool();
        if (!tool)
            continue;
        plan.usesRegion = plan.usesRegion || op->UsesRegion();
        const Dimension diameter(tool->GetUnits(), tool->GetDiameter());
        // Written as a negated test so that a NaN diameter is rejected along with zero and
        // negative ones. Calculate relies on this when it requires a positive smallest diameter.
        if (!(diameter.GetMM() > 0.0))
            continue;
        // The null test comes first because `largest` holds no real diameter until a tool is
        // chosen. Of equal diameters the first in the list wins. Dimensions are compared, not raw
        // numbers, since tools may differ in units.
        if (!plan.largest || Dimension::IsGreater(diameter, largest)) {
            plan.largest = tool;
            largest = diameter;
        }
        if (!plan.smallest || Dimension::IsGreater(smallest, diameter)) {
            plan.smallest = tool;
            smallest = diameter;
        }
        // Starts from the default 0.25, so operations at 0.1 and 0.4 give 0.1, and a single one at
        // 0.4 gives 0.25.
        plan.tolerance = std::min(plan.tolerance, op->GetTolerance().GetMM());
        plan.pending = true;
        plan.needsGeometry = true;
    }
    // An operation tolerance of 0.001 becomes 0.0025 here, while 0.1 passes unchanged.
    plan.clTolerance = std::max(kMinClTolerance, plan.tolerance);
    // needsGeometry is set only after both tools were chosen, so the pointers below can't be null.
    if (plan.needsGeometry) {
        // A tool with a 3 mm tip on a 6 mm shaft gives 6, because the shaft can be the wider part.
        plan.sizeHint = std::max(plan.largest->GetDiameterMM(), plan.largest->GetShaftDiameterMM());
        plan.cutter = plan.smallest->ToDropCutter(Dimension::MM, 0.0);
        plan.stepover = plan.cutter.StepoverForScallop(plan.clTolerance);
        // A stepover of 0.6 mm gives a minimum size of 0.2 mm.
        plan.minimumSize = plan.stepover / 3.0;
    }
    return plan;
}

// The points run counterclockwise from the low x, low y corner, and the first is not repeated at
// the end.
CPolyline cam_setup::StockOutline(const vx::Bounds& stockBounds, double margin)
{
    const Point lo = stockBounds.GetMin();
    const Point hi = stockBounds.GetMax();
    const Point corners[4] = {Point(lo.x, lo.y, lo.z), Point(hi.x, lo.y, lo.z), Point(hi.x, hi.y, lo.z),
                              Point(lo.x, hi.y, lo.z)};
    CPolyline outline;
    for (int c = 0; c < 4; ++c) {
        // Zero, negative and NaN margins all give the plain four corners.
        if (!(margin > 0.0)) {
            outline.AddPoint(corners[c]);
            continue;
        }
        // Each arc starts where the last one ended in direction: 180 degrees at the first corner,
        // then 270, 360 and 450. With 26 points a step is 3.6 degrees. For a corner at (0, 0) and
        // margin 5 the arc runs from (-5, 0) to (0, -5), and straight edges join the arcs.
        const double startDegrees = 180.0 + 90.0 * c;
        for (int k = 0; k < kCornerPoints; ++k) {
            const double a = (startDegrees + k * 90.0 / (kCornerPoints - 1)) * M_PI / 180.0;
            outline.AddPoint(corners[c].x + margin * std::cos(a), corners[c].y + margin * std::sin(a), lo.z);
        }
    }
    return outline;
}

// Gives outer contours and islands in the job frame. The grown stock outline, cut by the
// boundaries if there are any, limits both. Within it the region is either the whole area or the
// part's outline grown by the margin. Reads the settings without a lock, so they must hold still
// during the call.
MachineRegion::Polylines cam_setup::BuildRegion(const CAMGeometry* geometry, const vx::Bounds& stockBounds,
                                                const geometry_plan& plan,
                                                const std::shared_ptr<vx::progress>& node) const
{
    const Point origin = m_transform.GetOrigin();
    clipper_poly2 area = ToArea(StockOutline(stockBounds, m_machineMargin));
    if (!m_boundaries.empty())
        area = clipper_poly2::Intersection(UnionOf(m_boundaries, origin), area);

    std::vector<CPolyline> outer;
    std::vector<CPolyline> islands;
    // Sorts the contours of a set into outer ones and holes; a null target leaves out that kind.
    const auto collect = [](const clipper_poly2& set, std::vector<CPolyline>* outerOut,
                            std::vector<CPolyline>* holesOut) {
        for (int i = set.begin(); i < set.end(); ++i) {
            CPolyline contour;
            bool hole = false;
            if (!set.GetPolyline(i, contour, hole))
                continue;
            if (!hole && outerOut)
                outerOut->push_back(std::move(contour));
            else if (hole && holesOut)
                holesOut->push_back(std::move(contour));
        }
    };

    // Without this branch the outline is not computed at all, which matters because Calculate may
    // pass no geometry when only operations that don't use the region are pending.
    if (!m_machineEntireStock && plan.usesRegion && geometry) {
        const clipper_poly2 excluded = UnionOf(m_exclusions, origin);
        if (!m_exclusions.empty())
            area = clipper_poly2::Difference(area, excluded);
        for (int i = excluded.begin(); i < excluded.end(); ++i) {
            CPolyline contour;
            bool hole = false;
            if (excluded.GetPolyline(i, contour, hole))
                islands.push_back(std::move(contour));
        }
        // Keeping only outer contours closes the holes the exclusions just cut. With the holes
        // left in, clipping the islands against this area would remove the very exclusions they
        // stand for.
        area = area.OuterContours();

        // The part's outline at the depth limit, grown by the margin.
        vx::ResetKeepingKill(*node, 100);
        node->SetMessage(L"Calculating Geometry Bounds");
        PolygonOffset offset(plan.clTolerance);
        // The limit is measured down from the stock's top: a top at z = 5 and a depth of 12 take
        // the outline at z = -7.
        for (CPolyline2d contour : geometry->GetOutline(stockBounds.GetMax().z - m_maxDepth)) {
            contour.Simplify(plan.clTolerance);
            offset.AddContour(contour);
        }
        // The offset gets a progress of its own, so a cancel takes effect when Calculate checks
        // after the region is built. If the offset fails, no outer contour is added.
        if (offset.Calculate(std::make_shared<vx::progress>(), m_machineMargin)) {
            for (const NestedContour& nested : offset.CalculateNested()) {
                outer.push_back(nested.outer);
                islands.insert(islands.end(), nested.holes.begin(), nested.holes.end());
            }
        }
        node->SetComplete();
        for (CPolyline& p : outer)
            p.Simplify(plan.clTolerance);
        for (CPolyline& p : islands)
            p.Simplify(plan.clTolerance);
        // The outer contours also lose the excluded areas, since `area` has its holes closed by
        // now. The islands are only cut to the area: subtracting the exclusions from them would
        // erase them.
        Clip(outer, area, excluded);
        Clip(islands, area, clipper_poly2());
    } else {
        // The area is used as it is: its holes become the islands, and neither the part's outline
        // nor the exclusions play a part.
        collect(area, &outer, &islands);
    }
    node->SetComplete();
    return MachineRegion::Polylines(ToFloat(outer), ToFloat(islands));
}

bool cam_setup::Calculate(std::shared_ptr<CAMGeometry> geometry, std::shared_ptr<vx::progress> progress,
                          int& status)
{
    const Clock::time_point start = Clock::now();
    m_timings = timings();
    if (!progress)
        progress = std::make_shared<vx::progress>();
    // Everything below uses this copy, so indexes into it stay valid while other threads edit the
    // job's list.
    const std::vector<std::shared_ptr<CMachineOp>> operations = GetOperations();
    if (operations.empty()) {
        status = kNoOperations;
        progress->SetComplete();
        return false;
    }
    // Set before the first step that can fail, so a plain early return needs no status of its own.
    status = kStarted;
    // A cancel requested before the start survives this reset and stops the run at the first
    // check.
    vx::ResetKeepingKill(*progress, 1);
    const std::shared_ptr<vx::progress> geometryNode = progress->AddChild(L"Analyzing Geometry");
    const std::shared_ptr<vx::progress> regionNode = progress->AddChild(L"Calculating Boundary");
    const std::shared_ptr<vx::progress> operationsNode = progress->AddChild(L"Toolpath Operations");

    const geometry_plan plan = Plan(operations);
    if (!plan.pending) {
        progress->SetComplete();
        return true;
    }
    if (!m_stock)
        return false;
    // These bounds are in the job frame, so everything compared with them, the geometry and
    // boundaries included, must be moved there too.
    const vx::Bounds stockBounds = m_stock->GetBounds(m_transform);
    if (!stockBounds.IsValid())
        return false; // a flat block has no inside to machine

    // The caller's geometry stays where it is: a second calculation with it must not move it twice.
    const bool needOutline = !m_machineEntireStock && plan.usesRegion;
    std::shared_ptr<const CAMGeometry> work = geometry;
    if (plan.needsGeometry || needOutline) {
        if (!geometry)
            return false;
        const Clock::time_point copyStart = Clock::now();
        const bool moved = !m_transform.IsIdentity() || !(m_transform.GetOrigin() == Point(0, 0, 0));
        const auto* grid = dynamic_cast<const heightmap_geometry*>(geometry.get());
        // Stays 0 when no operation drops a cutter; setRadius is then false and the value is not
        // used.
        const double smallestRadius = plan.smallest ? plan.smallest->GetDiameterMM() / 2.0 : 0.0;
        const bool setRadius = grid && plan.needsGeometry && grid->SmallestCutterRadius() != smallestRadius;
        // Without a move or a new radius the caller's object is used directly, which spares the
        // memory of a copy. The radius is written to a clone only, as the caller may use the
        // height map elsewhere.
        if (moved || setRadius) {
            try {
                std::shared_ptr<CAMGeometry> copy = geometry->Clone();
                if (setRadius)
                    static_cast<heightmap_geometry&>(*copy).SetSmallestCutterRadius(smallestRadius);
                if (moved)
                    copy->Transform(m_transform, false);
                work = copy;
            } catch (const std::bad_alloc&) {
                status = kOutOfMemory;
                return false;
            } catch (const vx::Exception&) {
                return false; // a frame this geometry cannot take
            }
        }
        m_timings.copy = SecondsSince(copyStart);
    }

    // A new net for each run: cutter data from an earlier geometry or tool set can't leak into
    // this one. All 3D operations of the run share it.
    const auto net = std::make_shared<vx::cl_net>(kNetTolerance);
    std::shared_ptr<vx::cl_geometry> clGeometry;
    if (plan.needsGeometry) {
        const Dimension minDia(plan.smallest->GetUnits(), plan.smallest->GetDiameter());
        VX_REQUIRE(minDia.GetMM() > 0, "minDia.Get() > 0 in cam_setup::Calculate");
        const Clock::time_point geometryStart = Clock::now();
        try {
            clGeometry =
                work->BuildCLGeometry(geometryNode, plan.sizeHint, plan.minimumSize, plan.clTolerance);
            if (clGeometry) {
                m_timings.geometryBytes = static_cast<long long>(clGeometry->MemorySize());
                fmt::print("CLGeometry memory use: {:.3f}MB\n",
                           static_cast<double>(m_timings.geometryBytes) / (1024.0 * 1024.0));
            }
        } catch (const std::bad_alloc&) {
            // Does not return here, so that the time spent is still recorded; the null geometry
            // ends the run just below.
            status = kOutOfMemory;
            clGeometry.reset();
        }
        m_timings.geometry = SecondsSince(geometryStart);
        if (!clGeometry || progress->IsKilled())
            return false;
    } else {
        geometryNode->SetComplete();
    }

    const Clock::time_point regionStart = Clock::now();
    try {
        // If building the region throws, the assignment does not happen and GetRegion still gives
        // the previous one.
        m_region = BuildRegion(work.get(), stockBounds, plan, regionNode);
    } catch (const std::bad_alloc&) {
        status = kOutOfMemory;
        return false;
    }
    m_timings.region = SecondsSince(regionStart);
    if (progress->IsKilled())
        return false;

    const double m = m_machineMargin;
    // The margin widens the box sideways only. A stock of x 0 to 100 and z -20 to 0, with margin 5
    // and depth 12, gives x -5 to 105 and z -12 to 0.
    const vx::Bounds box(Point(stockBounds.min.x - m, stockBounds.min.y - m, stockBounds.max.z - m_maxDepth),
                         Point(stockBounds.max.x + m, stockBounds.max.y + m, stockBounds.max.z));
    const Point origin = m_transform.GetOrigin();
    std::vector<std::shared_ptr<vx::progress>> children;
    // Skipped operations get a node as well, so index i means the same operation in both lists.
    for (std::size_t i = 0; i < operations.size(); ++i)
        children.push_back(operationsNode->AddChild());

    const Clock::time_point operationsStart = Clock::now();
    for (std::size_t i = 0; i < operations.size(); ++i) {
        CMachineOp& op = *operations[i];
        // An operation that drops its cutter waits, still marked, while no tool sized a geometry.
        if (!op.IsEnabled() || !op.NeedsCalculation() || (op.NeedsGeometry() && !clGeometry)) {
            children[i]->SetComplete();
            continue;
        }
        // The old path goes first, so an operation that fails does not keep a path made from
        // earlier settings.
        op.ClearToolpath();
        bool ok = false;
        const Clock::time_point opStart = Clock::now();
        try {
            if (CMachineOp3D* op3 = CMachineOp::ToMachineOp3D(&op)) {
                // Each operation gets its own copy, so nothing it does to the region reaches
                // m_region or the next operation.
                MachineRegion::Polylines region = m_region;
                ok = op3->Calculate(clGeometry, net, box, region, origin, children[i]);
            } else if (CMachineOp2D* op2 = CMachineOp::ToMachineOp2D(&op)) {
                ok = op2->Calculate(box, origin, children[i]);
            }
        } catch (const std::bad_alloc&) {
            status = kOutOfMemory;
            ok = false;
        } catch (const vx::Exception&) {
            ok = false; // such as an operation that cannot work without a tool
        }
        // Failed operations are timed too, but skipped ones add no entry, so positions here do not
        // match positions in the operation list.
        m_timings.operationTimes.push_back(SecondsSince(opStart));
        children[i]->SetComplete();
        // The first failure or a cancel ends the loop. Operations finished before it keep their
        // toolpaths, and the timings are filled in here because the code after the loop is not
        // reached. An operation that is neither 3D nor 2D leaves ok false and ends the run too.
        if (!ok || operationsNode->IsKilled()) {
            m_timings.operations = SecondsSince(operationsStart);
            m_timings.netBytes = static_cast<long long>(net->MemoryBytes());
            m_timings.total = SecondsSince(start);
            return false;
        }
    }
    m_timings.operations = SecondsSince(operationsStart);
    m_timings.netBytes = static_cast<long long>(net->MemoryBytes());
    m_timings.total = SecondsSince(start);
    progress->SetComplete();
    // Set last, so this status guarantees that every operation due for calculation succeeded.
    status = kCalculated;
    return true;
}

namespace cam_json {

// One bad point fails the whole polyline, since a contour with a gap would enclose another area.
// An empty array is valid and gives an empty polyline.
bool ReadPolyline(const vx::json_value& in, CPolyline& out)
{
    out.Clear();
    if (!in.IsArray())
        return false;
    for (std::size_t i = 0; i < in.Size(); ++i) {
        Point p;
        if (!in.At(i).IsObject() || !vx::json_archive::ToPoint(in.At(i), p)) {
            out.Clear();
            return false;
        }
        out.AddPoint(p);
    }
    return true;
}

vx::json_value WritePolyline(const CPolyline& polyline)
{
    vx::json_value out = vx::json_value::MakeArray();
    // The order of the points is kept, and ReadPolyline restores it. Each new value is handed to
    // the array; nothing here deletes it.
    for (const Point& p : polyline.GetPoints())
        out.Append(new vx::json_value(vx::json_archive::FromPoint(p)));
    return out;
}

bool ReadPolylines(const vx::json_value& in, std::vector<CPolyline>& out)
{
    out.clear();
    if (!in.IsArray())
        return false;
    for (std::size_t i = 0; i < in.Size(); ++i) {
        CPolyline p;
        // One unreadable polyline discards those already read, so the caller gets the full list or
        // none.
        if (!ReadPolyline(in.At(i), p)) {
            out.clear();
            return false;
        }
        out.push_back(std::move(p));
    }
    return true;
}

vx::json_value WritePolylines(const std::vector<CPolyline>& polylines)
{
    vx::json_value out = vx::json_value::MakeArray();
    for (const CPolyline& p : polylines)
        out.Append(new vx::json_value(WritePolyline(p)));
    return out;
}

// Appends to `out` without clearing it. ReadJson passes a fresh vector, so a failure halfway
// leaves the job's own list alone.
bool ReadOperations(const vx::json_value& in, std::vector<std::shared_ptr<CMachineOp>>& out)
{
    if (!in.IsArray())
        return false;
    for (std::size_t i = 0; i < in.Size(); ++i) {
        const vx::json_value& element = in.At(i);
        std::string type;
        if (!element.IsObject() || !element.Get("type").GetString(type))
            continue;
        std::shared_ptr<CMachineOp> op = CMachineOp::CreateFromJson(element);
        if (!op)
            return false;
        out.push_back(std::move(op));
    }
    return true;
}

} // namespace cam_json
