/*
 * Moves blocks of selected elements to line up with a reference rectangle or to spread their
 * centres evenly. A run splits the selection into blocks, measures them, docks the form and then
 * waits in a local event loop while the form's signals drive the slots. Each align or space
 * request first undoes the pending move, then builds one offset per element and applies a new
 * replacement action. That action has changed the document but is not on the undo stack until
 * onDialogDoneButton pushes it; finish undoes whatever is still pending and clears the run's
 * state.
 */
#include "commands/edit/transform/CmdAlign.h"

#include "actions/GeometryReplacement.h"
#include "actions/ReplaceGeometry.h"
#include "canvas/CommandWindow.h"
#include "document/CADDoc.h"
#include "document/ElementHelpers.h"
#include "forms/transform/AlignForm.h"

#include <QEventLoop>

#include <algorithm>

namespace {

// Lives as long as the program, so its members outlast a run: doRunCommand refills them and finish
// empties them.
CmdAlign theCmdAlign;

// The rectangles have y up: bottom is y, top is y + height.
double leftOf(const QRectF& r)
{
    return r.x();
}
double rightOf(const QRectF& r)
{
    return r.x() + r.width();
}
double bottomOf(const QRectF& r)
{
    return r.y();
}
// QRectF::top() would return y, the lower edge here, so the edges are worked out by these helpers
// instead.
double topOf(const QRectF& r)
{
    return r.y() + r.height();
}
QPointF centreOf(const QRectF& r)
{
    return QPointF(r.x() + r.width() * 0.5, r.y() + r.height() * 0.5);
}

QRectF groupRect(const CmdAlign::Group& group)
{
    QRectF rect(0, 0, 0, 0);
    for (const auto& element : group) {
        const ElementGeometryPtr g = element->geometry();
        if (!g)
            continue;
        const QRectF own = g->boundingRect();
        // A rectangle with neither width nor height counts as nothing gathered yet, which keeps
        // the origin out of the union. A level line, with height 0 but some width, still counts.
        if (rect.width() == 0 && rect.height() == 0)
            rect = own;
        else
            rect = rect | own;
    }
    return rect;
}

} // namespace

CmdAlign::CmdAlign() : CadCommandEx(UndoBlocked) {}

CmdAlign::~CmdAlign() = default;

// Each case subtracts an edge or centre of g from one of r and leaves the other axis at 0. With g
// spanning x 0 to 10 and r 100 to 150, ALIGN_LEFT gives 100, ALIGN_RIGHT 140 and HORIZONTAL_CENTER
// 125 - 5 = 120. OUTSIDE_LEFT gives 100 - 10 = 90, so g ends at 90 to 100, touching r from
// outside.
QPointF CmdAlign::alignOffset(int mode, const QRectF& g, const QRectF& r)
{
    const QPointF dc = centreOf(r) - centreOf(g);
    switch (mode) {
    case AlignTypes::HORIZONTAL_CENTER:
        return QPointF(dc.x(), 0.0);
    case AlignTypes::VERTICAL_CENTER:
        return QPointF(0.0, dc.y());
    case AlignTypes::ALIGN_CENTER:
        return dc;
    case AlignTypes::ALIGN_RIGHT:
        return QPointF(rightOf(r) - rightOf(g), 0.0);
    case AlignTypes::ALIGN_LEFT:
        return QPointF(leftOf(r) - leftOf(g), 0.0);
    case AlignTypes::ALIGN_TOP:
        return QPointF(0.0, topOf(r) - topOf(g));
    case AlignTypes::ALIGN_BOTTOM:
        return QPointF(0.0, bottomOf(r) - bottomOf(g));
    case AlignTypes::OUTSIDE_LEFT:
        return QPointF(leftOf(r) - rightOf(g), 0.0);
    case AlignTypes::OUTSIDE_RIGHT:
        return QPointF(rightOf(r) - leftOf(g), 0.0);
    case AlignTypes::OUTSIDE_TOP:
        return QPointF(0.0, topOf(r) - bottomOf(g));
    case AlignTypes::OUTSIDE_BOTTOM:
        return QPointF(0.0, bottomOf(r) - topOf(g));
    default:
        return QPointF(0.0, 0.0);
    }
}

bool CmdAlign::canRun(CommandWindow*, CADDoc* doc, const CadCommandContext&)
{
    return doc && doc->selectionCount() > 0;
}

CommandResult CmdAlign::doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext)
{
    m_runWindow = window;
    m_doc = doc;
    m_pendingAction.reset();

    const CADDoc::ElementList selection = doc ? doc->selectedElements() : CADDoc::ElementList();
    if (selection.isEmpty()) {
        finish();
        return CommandResult::error("No vectors selected");
    }
    m_groups.clear();
    m_groupRects.clear();
    std::vector<ReplaceElementList> units;
    splitIntoGroups(selection, units);
    if (units.empty()) {
        finish();
        return CommandResult::error("No vectors selected");
    }
    for (const auto& unit : units)
        m_groups.append(unit);
    // The block selected last is the reference: it goes last.
    if (m_groups.size() > 1) {
        const auto last = selection.last();
        for (int i = 0; i < m_groups.size(); ++i) {
            if (m_groups[i].contains(last)) {
                m_groups.swapItemsAt(i, m_groups.size() - 1);
                break;
            }
        }
    }
    // Measured after the swap, so that index i means the same block in both lists.
    for (const Group& group : m_groups)
        m_groupRects.append(groupRect(group));

    auto* form = new AlignForm(nullptr);
    m_form = form;
    // A single block has no other block to align to, which leaves the stock as its only reference.
    form->setAlignToStock(m_groups.size() == 1);
    if (m_groups.size() <= 1)
        form->forceAlignToStock();
    // Spacing holds the two outer blocks still, so it takes a third one between them to have
    // anything to move.
    if (m_groups.size() <= 2)
        form->hideSpacing();

    connect(form, &QObject::destroyed, this, &CmdAlign::onDialogDestroyed);
    connect(form, &AlignForm::done, this, &CmdAlign::onDialogDoneButton);
    connect(doc, &CADDoc::selectionChanged, this, &CmdAlign::onDialogDoneButton);
    connect(form, &AlignForm::cancel, this, &CmdAlign::onDialogCancelButton);
    connect(form, &AlignForm::doAlign, this, &CmdAlign::onAlignAction);
    connect(form, &AlignForm::doSpace, this, &CmdAlign::onSpaceAction);

    QEventLoop loop;
    connect(form, &QObject::destroyed, &loop, &QEventLoop::quit);
    if (!window || !window->dockPane(form, this)) {
        // Deleting the form emits destroyed, which clears m_form through onDialogDestroyed; finish
        // then has no pane to release.
        delete form;
        finish();
        return CommandResult::success();
    }
    loop.exec();

    if (isProgramClosing())
        return CommandResult::ended();
    // Covers a form destroyed without Ok or Cancel: if the run is still on, finish undoes the
    // pending move.
    forceEnd();
    return CommandResult::success();
}

void CmdAlign::takeBackPending()
{
    if (m_pendingAction && m_doc)
        m_pendingAction->undo(m_doc);
    m_pendingAction.reset();
}

// offsets runs parallel to elements, one entry each. An element without geometry keeps its place
// with a null entry, so the two lists handed to the action stay in step.
void CmdAlign::applyPending(const Group& elements, const std::vector<QPointF>& offsets)
{
    if (!m_doc || elements.isEmpty())
        return;
    std::vector<ElementGeometryPtr> geometries;
    geometries.reserve(elements.size());
    for (int i = 0; i < elements.size(); ++i) {
        const ElementGeometryPtr g = elements[i]->geometry();
        geometries.push_back(g ? g->translated(offsets[i].x(), offsets[i].y()) : g);
    }
    m_pendingAction = DocActions::replaceGeometry(elements, geometries);
    if (m_pendingAction)
        m_pendingAction->redo(m_doc);
}

void CmdAlign::onAlignAction(AlignTypes::ALIGNMENT_TYPE mode, bool toStock)
{
    // Back to the starting positions first: m_groupRects was measured there, and offsets taken
    // from it would otherwise add to the previous move.
    takeBackPending();
    if (!m_doc)
        return;
    int count = 0;
    QRectF reference;
    if (toStock && !m_groups.isEmpty()) {
        const JobSetup job = m_doc->jobSetup();
        reference = QRectF(0.0, 0.0, job.width, job.height);
        count = m_groups.size();
    } else if (!toStock && m_groups.size() >= 2) {
        reference = m_groupRects.last();
        // The last block is the reference and stays put; against the stock every block moves.
        count = m_groups.size() - 1;
    } else {
        return;
    }
    Group elements;
    std::vector<QPointF> offsets;
    for (int i = 0; i < count; ++i) {
        const QPointF offset = alignOffset(mode, m_groupRects[i], reference);
        for (const auto& element : m_groups[i]) {
            elements.append(element);
            offsets.push_back(offset);
        }
    }
    applyPending(elements, offsets);
}

void CmdAlign::onSpaceAction(bool horizontal, bool)
{
    takeBackPending();
    if (!m_doc || m_groups.size() < 3)
        return;
    // Centres of the blocks as they stand now, the previous move taken back.
    struct Placed
    {
        const Group* group;
        QPointF centre;
    };
    std::vector<Placed> order;
    for (const Group& group : m_groups)
        order.push_back({&group, centreOf(boundingRectOf(group))});
    const auto along = [horizontal](const QPointF& p) { return horizontal ? p.x() : p.y(); };
    // Blocks with equal centres keep their order in m_groups.
    std::stable_sort(order.begin(), order.end(),
                     [&](const Placed& a, const Placed& b) { return along(a.centre) < along(b.centre); });
    const double first = along(order.front().centre);
    const double last = along(order.back().centre);
    if (first == last)
        return;
    const int n = int(order.size());
    Group elements;
    std::vector<QPointF> offsets;
    for (int k = 1; k < n - 1; ++k) {
        // Spaces the centres, not the gaps between blocks. Centres at 0, 10 and 100 give the
        // middle one a target of 0 + 1 * 100 / 2 = 50, a shift of 40.
        const double target = first + k * (last - first) / (n - 1);
        const double shift = target - along(order[k].centre);
        const QPointF offset = horizontal ? QPointF(shift, 0.0) : QPointF(0.0, shift);
        for (const auto& element : *order[k].group) {
            elements.append(element);
            offsets.push_back(offset);
        }
    }
    applyPending(elements, offsets);
}

void CmdAlign::onDialogDestroyed()
{
    m_form.clear();
}

bool CmdAlign::onEnterPressed()
{
    return keyTaken(isRunning(), [this] { onDialogDoneButton(); });
}

bool CmdAlign::onEscapePressed()
{
    // Not taken: the canvas clears the selection after it, as it did while the command left
    // Escape to it.
    keyTaken(isRunning(), [this] { onDialogDoneButton(); });
    return false;
}

void CmdAlign::onDialogDoneButton()
{
    // Taken first: a selection signal from the push must not push it twice.
    const UndoActionPtr pending = std::move(m_pendingAction);
    m_pendingAction.reset();
    if (pending && m_doc)
        m_doc->pushUndo(pending);
    // m_pendingAction must be empty by now, or finish would undo the move just pushed.
    finish();
}

void CmdAlign::onDialogCancelButton()
{
    takeBackPending();
    finish();
}

void CmdAlign::forceEnd()
{
    if (isRunning())
        finish();
}

void CmdAlign::finish()
{
    // Needs m_doc, so it comes before the pointer is cleared. A second call of finish finds no
    // document, form or pending action and changes nothing.
    takeBackPending();
    if (m_doc)
        disconnect(m_doc, nullptr, this, nullptr);
    if (m_runWindow && m_form)
        m_runWindow->releasePane(this);
    m_doc = nullptr;
    m_form.clear();
    m_groups.clear();
    m_groupRects.clear();
}
