/*
 * Runs the drawing of one path. doRunCommand docks the form and waits for its destruction, while
 * the mouse handlers feed snapped points to m_drawing and showPath copies the shape into the
 * document's element. The undo entry made with that element stays in m_action until finish()
 * pushes it or onEscapePressed() undoes it. finish() also clears m_doc, which the handlers test,
 * so mouse events that come after it no longer touch the path.
 */
#include "commands/draw/CmdCreateCurve.h"

#include "canvas/CADMouseEvent.h"
#include "canvas/CommandWindow.h"
#include "commands/base/CadCommandUtils.h"
#include "document/CADDoc.h"
#include "elements/DocElementEx.h"
#include "forms/draw/CreateCurveForm.h"

#include "cad2d/PathGeometry.h"

namespace {

Point2d snapped(const CADMouseEvent& event)
{
    return {event.snapX, event.snapY};
}

// This one object outlives each run, so doRunCommand has to clear the run's state both before and
// after.
CmdCreateCurve theCmdCreateCurve;

} // namespace

CmdCreateCurve::CmdCreateCurve() : CadInteractiveCommand(UndoBlocked) {}

CmdCreateCurve::~CmdCreateCurve() = default;

void CmdCreateCurve::forgetRun()
{
    m_runWindow = nullptr;
    m_doc = nullptr;
    m_form.clear();
    m_element.reset();
    m_action.reset();
    m_drawing.reset();
    m_steps = 0;
}

CommandResult CmdCreateCurve::doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context)
{
    forgetRun();
    // Also when the program-end exception unwinds the wait.
    struct Forget
    {
        CmdCreateCurve* command;
        ~Forget() { command->forgetRun(); }
    } forget{this};

    const bool polyline = context.name == QLatin1String("CreatePolyline");
    m_drawing = CurveDrawing(polyline);
    m_runWindow = window;
    m_doc = doc;
    auto* form = new CreateCurveForm(nullptr, doc->displayMM());
    if (polyline)
        form->setTitle(QStringLiteral("Create Polyline"));
    else
        form->hideSpan();
    form->setStep(0);
    m_form = form;
    connect(form, &CreateCurveForm::doneClicked, this, &CmdCreateCurve::onDialogDoneButton);
    doc->clearSelection();
    if (!window || !window->dockPane(form, this)) {
        // The window said why, or has no column for forms: nothing to wait for.
        delete form;
        return CommandResult::success();
    }
    waitForDestroyed(m_form.data());
    // After Done, Escape or a closing click this second call finds nothing left to select or push.
    // If the form went away by another route, it is what pushes the entry.
    finish();
    return CommandResult::success();
}

void CmdCreateCurve::forceEnd()
{
    if (isRunning())
        onEscapePressed();
}

bool CmdCreateCurve::onEnterPressed()
{
    onDialogDoneButton();
    return true;
}

bool CmdCreateCurve::onEscapePressed()
{
    // The held entry goes with the path: finishing must not push what was just taken back.
    if (m_action && m_doc)
        m_action->undo(m_doc);
    m_action.reset();
    // Cleared before finish(), which would otherwise select an element whose creation has just
    // been undone.
    m_element.reset();
    finish();
    return true;
}

void CmdCreateCurve::onDialogDoneButton()
{
    if (m_element) {
        auto current = std::dynamic_pointer_cast<const PathGeometry>(m_element->geometry());
        if (current) {
            // Until now the element has held shown(), which follows the pointer; finished() gives
            // the shape to keep. The tabs of the current geometry are carried over. A result of
            // one point or none is no path and is thrown away as with Escape.
            const path drawn = m_drawing.finished();
            m_element->setGeometry(PathGeometry::create(drawn, current->tabs()));
            if (drawn.pointCount() <= 1) {
                onEscapePressed();
                return;
            }
        }
    }
    finish();
}

void CmdCreateCurve::finish()
{
    if (m_runWindow)
        m_runWindow->releasePane(this);
    if (m_element && m_doc)
        m_doc->selectElements({m_element});
    if (m_action && m_doc)
        m_doc->pushUndo(m_action);
    // From here on the run counts as over for the handlers. m_runWindow stays set until
    // forgetRun(), so a repeated finish() still releases the pane.
    m_doc = nullptr;
    m_element.reset();
    m_action.reset();
    m_form.clear();
    if (window())
        clearSnapPoints();
}

void CmdCreateCurve::snapEvent(CADMouseEvent& event)
{
    // Passes true between clicks as well, because the element being drawn is selected and should
    // not attract the pointer with its own moving points.
    event.applySnap(true);
}

void CmdCreateCurve::showPath()
{
    if (m_element)
        m_element->setGeometry(PathGeometry::create(m_drawing.shown(), {}));
}

void CmdCreateCurve::createElement()
{
    auto created =
        CadCommandUtils::createElement(m_doc, PathGeometry::create(m_drawing.shown(), {}), QString());
    m_element = created.first;
    m_action = created.second;
}

// Snapping leaves out the points of the drawn element, so a node is offered separately here. That
// lets a later click land exactly on it, as closing the path on its first node needs.
void CmdCreateCurve::addNodeSnapPoint(const Point2d& p)
{
    SnapPoint node;
    node.x = p.x;
    node.y = p.y;
    node.kind = SnapPoint::Node;
    addSnapPoints({node});
}

void CmdCreateCurve::countStep()
{
    ++m_steps;
    if (m_form)
        m_form->setStep(m_steps);
}

bool CmdCreateCurve::handleMouseMove(CADMouseEvent& event)
{
    if (!m_doc || !m_element)
        return false;
    const Point2d q = snapped(event);
    Point2d last;
    // The span is measured from the last fixed node to the pointer, and is read before follow()
    // changes the drawing. The move is reported as unhandled even when the path was updated.
    if (m_drawing.isPolyline() && m_form && m_drawing.nodes().nodeCount() > 1 &&
        m_drawing.lastFixedNode(last))
        m_form->showSpan(last.x, last.y, q.x, q.y);
    m_drawing.follow(q);
    showPath();
    return false;
}

bool CmdCreateCurve::handleClick(CADMouseEvent event)
{
    // The run is already over, so the click is swallowed.
    if (!m_doc)
        return true;
    const Point2d p = snapped(event);
    if (!m_element) {
        m_drawing.start(p);
        createElement();
        addNodeSnapPoint(p);
        countStep();
        return true;
    }
    const bool closed = m_drawing.click(p);
    // The closed shape must reach the element before finish() lets go of it.
    showPath();
    countStep();
    if (closed)
        finish();
    return true;
}

std::shared_ptr<DragTarget> CmdCreateCurve::handleBeginDrag(CADMouseEvent event)
{
    if (!m_doc)
        return nullptr;
    // The event is the move that crossed the drag threshold, so m is its snapped position and not
    // that of the press.
    const Point2d m = snapped(event);
    if (m_drawing.isPolyline()) {
        if (!m_element)
            m_drawing.reset();
        // True ends the run at once. With no drag target returned, the coming release reaches
        // handleClick, which ignores it because m_doc is null.
        if (m_drawing.beginPolylineDrag(m)) {
            showPath();
            finish();
            return nullptr;
        }
        if (m_element)
            showPath();
        else
            createElement();
        // The run can end while the button is still held, for instance by Escape, and the release
        // still reaches the target. That is why these callbacks test m_doc again. The snap point
        // added at the end is the drag's start m, not the release position.
        return std::make_shared<DragTargetFn>([this](CADMouseEvent e) { handleMouseMove(e); },
                                              [this, m](CADMouseEvent e) {
                                                  if (!m_doc)
                                                      return;
                                                  // The release places a node as a click there.
                                                  const bool closed = m_drawing.click(snapped(e));
                                                  showPath();
                                                  countStep();
                                                  addNodeSnapPoint(m);
                                                  if (closed)
                                                      finish();
                                              });
    }
    if (!m_element) {
        // The first drag places the node at m and creates the element at once, so the moves that
        // pull the handle already have something to show.
        m_drawing.beginFirstCurveDrag(m);
        createElement();
        return std::make_shared<DragTargetFn>(
            [this](CADMouseEvent e) {
                if (!m_doc)
                    return;
                m_drawing.pullFirstHandle(snapped(e));
                showPath();
            },
            [this, m](CADMouseEvent e) {
                if (!m_doc)
                    return;
                m_drawing.endFirstCurveDrag(snapped(e));
                showPath();
                countStep();
                addNodeSnapPoint(m);
            });
    }
    m_drawing.beginCurveDrag(m);
    showPath();
    return std::make_shared<DragTargetFn>(
        [this](CADMouseEvent e) {
            if (!m_doc)
                return;
            m_drawing.pullHandle(snapped(e));
            showPath();
        },
        [this](CADMouseEvent e) {
            if (!m_doc)
                return;
            // False ends the run without another showPath(), so the element keeps the shape it was
            // last given.
            if (!m_drawing.endCurveDrag(snapped(e))) {
                finish();
                return;
            }
            showPath();
            countStep();
        });
}
