/*
 * Makes offset copies of the vectors that were selected when the run began. doRunCommand takes the
 * selection, fills the form and waits for it to be destroyed; applying feeds the kept selection to
 * offsetGeometries, adds what comes back to the document and selects it. A completed apply, Done,
 * Cancel and a changed selection all lead to cleanUp, which can be reached more than once in a run
 * and so tests the form pointer before releasing the pane.
 */
#include "commands/edit/shaping/CmdOffset.h"

#include "canvas/CADView.h"
#include "canvas/CommandWindow.h"
#include "commands/base/CadCommandUtils.h"
#include "document/CADDoc.h"
#include "elements/DocElementEx.h"
#include "forms/edit/OffsetForm.h"

#include "cad2d/PathGeometry.h"

#include "base/threads/progress.h"
#include "operations/OpenContourOffset.h"
#include "operations/PolygonOffset.h"

#include <QPolygonF>

#include <cmath>

namespace {

CmdOffset theCmdOffset;

template <class Polyline> QPolygonF polygonOf(const Polyline& polyline)
{
    QPolygonF out;
    out.reserve(int(polyline.Size()));
    for (std::size_t i = 0; i < polyline.Size(); ++i)
        out.append(QPointF(polyline[i].x, polyline[i].y));
    return out;
}

} // namespace

CmdOffset::CmdOffset() : CadCommandEx(UndoBlocked) {}

CmdOffset::~CmdOffset() = default;

// Closed outlines of all the elements go into one calculation and open ones into another, so a
// result is not tied to a particular source element. An element with both kinds of path feeds
// both.
std::vector<ElementGeometryPtr>
CmdOffset::offsetGeometries(const QVector<std::shared_ptr<DocElementEx>>& elements, double signedDistance)
{
    PolygonOffset closedOffset(kTolerance);
    OpenContourOffset openOffset(kTolerance);
    for (const auto& element : elements) {
        const ElementGeometryPtr g = element ? element->geometry() : nullptr;
        if (!g)
            continue;
        for (int i = 0; i < g->pathCount(); ++i) {
            bool closed = true;
            const CPolyline2d polyline = g->polyline(i, closed);
            if (closed)
                closedOffset.AddContour(polyline);
            else
                openOffset.AddPolyline(polyline);
        }
    }
    // Nothing shows this progress: the offset of a selection is quick, and cannot be cancelled.
    closedOffset.Calculate(std::make_shared<vx::progress>(), signedDistance);
    openOffset.Calculate(signedDistance);

    std::vector<ElementGeometryPtr> out;
    for (const CPolyline& p : openOffset.GetResults())
        if (p.Size() > 0)
            out.push_back(PathGeometry::fromPolygon(polygonOf(p)));
    for (const CPolyline& p : closedOffset.GetResult())
        if (p.Size() > 0)
            out.push_back(PathGeometry::fromPolygon(polygonOf(p)));
    return out;
}

CommandResult CmdOffset::doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext)
{
    m_selection = doc->selectedElements();
    if (m_selection.isEmpty())
        return CommandResult::error("No vectors are selected.");
    // Until the first apply with a distance other than zero, the default is chosen again at each
    // run from the document's unit; afterwards the kept distance is used whatever the unit.
    if (m_firstRun) {
        m_direction = 1;
        m_distance = doc->displayMM() ? kDefaultDistanceMM : kDefaultDistanceInch;
    }
    m_window = window;
    m_document = doc;

    auto* form = new OffsetForm(window ? window->widget() : nullptr, doc);
    m_form = form;
    form->metric = doc->displayMM();
    form->offsetDistance = m_distance;
    form->offsetDirection = m_direction;
    form->loadData();
    connect(form, &QObject::destroyed, this, &CmdOffset::onDialogDestroyed);
    connect(form, &OffsetForm::apply, this, &CmdOffset::onDialogApplyButton);
    connect(form, &OffsetForm::done, this, &CmdOffset::onDialogDoneButton);
    const QMetaObject::Connection selectionWatch =
        connect(doc, &CADDoc::selectionChanged, this, &CmdOffset::onDialogDoneButton);
    // The command outlives the run, so a connection left behind would let a later selection change
    // call cleanUp. The destructor also covers the early return and an exception from the wait.
    struct Disconnect
    {
        QMetaObject::Connection connection;
        ~Disconnect() { QObject::disconnect(connection); }
    } disconnectAfterWait{selectionWatch};

    if (!window || !window->dockPane(form, this)) {
        // Deleting the form emits destroyed at once, which clears m_form, so cleanUp does not
        // release a pane that was not docked.
        delete form;
        cleanUp();
        return CommandResult::success();
    }
    waitForDestroyed(m_form.data());
    cleanUp();
    return CommandResult::success();
}

void CmdOffset::cleanUp()
{
    if (m_window) {
        if (CADView* view = m_window->view())
            view->guiNormal();
        if (m_form)
            m_window->releasePane(this);
    }
    m_document = nullptr;
    m_form.clear();
    m_selection.clear();
}

void CmdOffset::forceEnd()
{
    if (isRunning())
        cleanUp();
}

bool CmdOffset::onEnterPressed()
{
    return keyTaken(m_form, [this] { m_form->on_apply_clicked(); });
}

bool CmdOffset::onEscapePressed()
{
    return keyTaken(m_form, [this] { cancelPressed(); });
}

void CmdOffset::onDialogDestroyed()
{
    m_form.clear();
}

// Also receives selectionChanged, so it can run inside setSelectedElements during an apply.
void CmdOffset::onDialogDoneButton()
{
    cleanUp();
}

void CmdOffset::cancelPressed()
{
    if (isRunning())
        cleanUp();
}

void CmdOffset::onDialogApplyButton(OffsetForm* form)
{
    if (m_selection.isEmpty() || !m_document || !form)
        return;
    const double magnitude = std::fabs(form->offsetDistance);
    // The sign of the form's distance is dropped and the direction alone decides: distance 6 with
    // direction 1 gives -6, inward for closed outlines and to the right of open paths. A zero
    // distance returns just below, with the form still open and nothing remembered.
    const double signedDistance = form->offsetDirection > 0 ? -magnitude : magnitude;
    if (signedDistance == 0.0)
        return;
    m_distance = magnitude;
    m_direction = form->offsetDirection;
    m_firstRun = false;

    // A local copy, because a selection change during the calls below runs cleanUp, which sets
    // m_document to null.
    CADDoc* doc = m_document;
    CadCommandUtils::ElementList created;
    for (const ElementGeometryPtr& g : offsetGeometries(m_selection, signedDistance))
        created.append(DocElementEx::create(DocElementEx::newId(), g));
    if (!created.isEmpty())
        doc->pushUndo(CadCommandUtils::addElements(created));
    // The new selection ends the run through the selection watch; the clean-up below is for a
    // selection that did not change.
    doc->setSelectedElements(created);
    cleanUp();
}
