/*
 * Places copies of the selection around a centre by turning each one about it or by moving it
 * along the circle unturned. The preview and the final undo steps both take their placement from
 * copyTransform, which gets its angle from copyAngle, so what is drawn matches what is added.
 * Clicks and drags on the canvas do not write the settings here: they emit the picked centre,
 * which wireForm connects to the form. When the preview cannot show every copy, a single outline
 * around the whole array is drawn as well.
 */
#include "commands/edit/arrays/CmdCircularArray.h"

#include "actions/ElementActions.h"
#include "canvas/CADMouseEvent.h"
#include "canvas/CADView.h"
#include "canvas/CommandWindow.h"
#include "document/CADDoc.h"
#include "forms/arrays/CircularArrayForm.h"

#include "cad2d/path.h"

#include <QLineF>
#include <QScopeGuard>

#include <algorithm>
#include <cstdint>

namespace {

// Compared by address on the undo stack.
const char kTag[] = "CircularArray";

// The one instance lives as long as the program, which is why m_settings survives from run to run.
CmdCircularArray theCmdCircularArray;

QPointF centreOf(const QRectF& box)
{
    return QPointF(box.x() + box.width() / 2.0, box.y() + box.height() / 2.0);
}

} // namespace

CmdCircularArray::CmdCircularArray()
    : CircularArrayCommand(UndoAllowed, "No vectors selected.", "Circular Array", kTag)
{}

CmdCircularArray::~CmdCircularArray() = default;

// A count of 6 gives 5 copies, and a count of 1 or less gives 1, so the result is never below 1.
int CmdCircularArray::copyCount(const CircularArraySettings& s)
{
    return (s.count <= 1 ? 2 : s.count) - 1;
}

double CmdCircularArray::copyAngle(const CircularArraySettings& s, int k)
{
    // n counts the selection too and is at least 2, so n - 1 cannot be zero. With 6 items a full
    // circle steps by 60 degrees and copy 5 lands on 300; with 4 items an arc of 90 steps by 30
    // and copy 3 lands on 90.
    const int n = copyCount(s) + 1;
    // A full circle spreads n items evenly; an arc puts the last one on its end.
    const double step = s.fullCircle ? 360.0 / n : s.arcAngle / (n - 1);
    return k * step;
}

// The returned function holds its numbers by value, so it does not depend on s or box afterwards.
// A null geometry is passed through as null.
std::function<ElementGeometryPtr(ElementGeometryPtr)>
CmdCircularArray::copyTransform(const CircularArraySettings& s, const QRectF& box, int k)
{
    const double angle = copyAngle(s, k);
    const double cx = s.centerX, cy = s.centerY;
    if (s.rotateItems)
        return [angle, cx, cy](ElementGeometryPtr g) { return g ? g->rotated(angle, cx, cy) : g; };
    // The selection moves as one block: its centre goes round, the shapes keep their orientation.
    const QPointF from = centreOf(box);
    // With the block's centre at (10, 0), the array centre at the origin and an angle of 90, the
    // target is (0, 10) and every shape moves by (-10, 10).
    const Point2d to = rotatePointDeg(from.x(), from.y(), cx, cy, angle);
    const double dx = to.x - from.x(), dy = to.y - from.y();
    return [dx, dy](ElementGeometryPtr g) { return g ? g->translated(dx, dy) : g; };
}

void CmdCircularArray::firstRun(const QRectF& box)
{
    const QPointF c = centreOf(box);
    m_settings.centerX = c.x();
    // One full height below the middle of the box: a box from y 0 to 20 gets its centre at y -10.
    m_settings.centerY = c.y() - box.height();
}

CircularArrayForm* CmdCircularArray::makeForm(CommandWindow* window, CADDoc* doc)
{
    CADView* view = window ? window->view() : nullptr;
    return new CircularArrayForm(window ? window->widget() : nullptr, doc, view, doc->displayMM());
}

void CmdCircularArray::wireForm(CircularArrayForm* form)
{
    connect(this, &CmdCircularArray::centerSelected, form,
            qOverload<double, double>(&CircularArrayForm::onNewCenter));
    connect(this, &CmdCircularArray::selectionCountChanged, form, &CircularArrayForm::selectedNumberChanged);
    // Sent after the connection above, so the new form receives the not-empty state at once.
    emit selectionCountChanged(false);
}

void CmdCircularArray::drawPreview(const CircularArraySettings& settings,
                                   const CADDoc::ElementList& selection, const QRectF& box, CADView* view)
{
    const QPointF centre(settings.centerX, settings.centerY);
    m_preview.addCentre(view, centre.x(), centre.y(), QLineF(centre, centreOf(box)).length());
    const int copies = copyCount(settings);
    for (int k = 1; k <= copies && !m_preview.leftOut(); ++k) {
        const auto transform = copyTransform(settings, box, k);
        // The break leaves only the loop over the elements; the outer loop stops through
        // leftOut().
        for (const auto& element : selection)
            if (!m_preview.addCopy(view, transform(element->geometry())))
                break;
    }
    if (!m_preview.leftOut())
        return;
    // The copies left out stand as the outline of the whole array: every copy's turned box.
    double left = box.left(), right = box.right(), low = box.top(), high = box.bottom();
    const auto grow = [&](double x, double y) {
        left = std::min(left, x);
        right = std::max(right, x);
        low = std::min(low, y);
        high = std::max(high, y);
    };
    // The extremes of a turned rectangle lie on its corners, so four points per copy are enough.
    const QPointF corners[] = {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()};
    for (int k = 1; k <= copies; ++k) {
        const double angle = copyAngle(settings, k);
        if (settings.rotateItems) {
            for (const QPointF& corner : corners) {
                const Point2d p = rotatePointDeg(corner.x(), corner.y(), centre.x(), centre.y(), angle);
                grow(p.x, p.y);
            }
            continue;
        }
        const QPointF from = centreOf(box);
        const Point2d to = rotatePointDeg(from.x(), from.y(), centre.x(), centre.y(), angle);
        // Unturned copies shift the whole box by the path of its centre, the same offset
        // copyTransform uses.
        for (const QPointF& corner : corners)
            grow(corner.x() + to.x - from.x(), corner.y() + to.y - from.y());
    }
    m_preview.addOutline(view, QRectF(QPointF(left, low), QPointF(right, high)));
}

void CmdCircularArray::pickCentre(CADMouseEvent& event)
{
    const QPointF at = event.applySnap(false);
    emit centerSelected(at.x(), at.y());
}

bool CmdCircularArray::handleClick(CADMouseEvent event)
{
    pickCentre(event);
    return true;
}

std::shared_ptr<DragTarget> CmdCircularArray::handleBeginDrag(CADMouseEvent event)
{
    pickCentre(event);
    // The press has already picked a centre; both callbacks pick again from the current position.
    // The run can end while the button is still down, hence the check.
    auto follow = [this](CADMouseEvent e) {
        if (isRunning())
            pickCentre(e);
    };
    return std::make_shared<DragTargetFn>(follow, follow);
}

UndoActionList CmdCircularArray::copySteps(const CircularArraySettings& s,
                                           const CADDoc::ElementList& selection, const QRectF& box,
                                           CADDoc::ElementList& all)
{
    UndoActionList entries;
    // A copy for which no step comes back is skipped, and the same list all is handed to every
    // call.
    for (int k = 1; k <= copyCount(s); ++k)
        if (UndoActionPtr entry = DocActions::duplicateWithToolpaths(
                m_run.doc(), selection, false, s.linkToolpaths, true, all, copyTransform(s, box, k)))
            entries.append(entry);
    return entries;
}
