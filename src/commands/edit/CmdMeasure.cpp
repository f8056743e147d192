/*
 * Measures between two clicked points and keeps the numbers in a docked form and a temporary line
 * on the canvas. doRunCommand resets the state, docks the form and then waits until that form is
 * destroyed; meanwhile the mouse handlers feed it snapped points. m_stage tells them which point
 * comes next: 0 for the first, 1 for the second. Enter, Escape and a forced end go through endRun,
 * whose clearing of m_doc makes later mouse events do nothing.
 */
#include "commands/edit/CmdMeasure.h"

#include "canvas/CADView.h"
#include "canvas/CommandWindow.h"
#include "canvas/items/TempItem.h"
#include "document/CADDoc.h"
#include "forms/measure/MeasureForm.h"

#include "cad2d/LineGeometry.h"

#include <QColor>

CmdMeasure::CmdMeasure() : CadInteractiveCommand(UndoBlocked) {}

CmdMeasure::~CmdMeasure() = default;

CommandResult CmdMeasure::doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext)
{
    m_window = window;
    m_doc = doc;
    m_stage = 0;
    m_line.reset();
    // The destructor calls endRun however the function is left, including the early return when
    // the form can't be docked.
    struct AfterWait
    {
        CmdMeasure* command;
        ~AfterWait() { command->endRun(); }
    } afterWait{this};

    auto* form = new MeasureForm(window ? window->widget() : nullptr, doc ? doc->displayMM() : true);
    m_form = form;
    if (doc)
        doc->clearSelection();
    connect(form, &MeasureForm::done, form, &QObject::deleteLater);
    if (!window || !window->dockPane(form, this)) {
        delete form;
        return CommandResult::success();
    }
    waitForDestroyed(form);
    return CommandResult::success();
}

void CmdMeasure::endRun()
{
    if (m_window)
        m_window->releasePane(this);
    m_doc = nullptr;
    m_form = nullptr;
    m_line.reset();
}

void CmdMeasure::forceEnd()
{
    if (isRunning())
        endRun();
}

bool CmdMeasure::onEnterPressed()
{
    if (isRunning())
        endRun();
    return true;
}

bool CmdMeasure::onEscapePressed()
{
    if (isRunning())
        endRun();
    return true;
}

void CmdMeasure::showLineTo(QPointF to)
{
    // The old line goes first, so without a view none is left showing.
    m_line.reset();
    CADView* view = m_window ? m_window->view() : nullptr;
    if (view)
        m_line = view->createTempItem(LineGeometry::create(m_point1.x(), m_point1.y(), to.x(), to.y()),
                                      QColor(255, 0, 0));
}

bool CmdMeasure::handleMouseMove(CADMouseEvent& event)
{
    if (!m_doc || m_stage != 1 || !m_form)
        return false;
    const QPointF p(event.snapX, event.snapY);
    m_form->setPoint2(p);
    showLineTo(p);
    return false;
}

bool CmdMeasure::handleClick(CADMouseEvent event)
{
    if (!m_doc)
        return true;
    const QPointF p(event.snapX, event.snapY);
    if (m_stage == 0) {
        m_point1 = p;
        if (m_form)
            m_form->setPoint1(p);
    }
    m_line.reset();
    if (m_stage == 1 && m_form) {
        m_form->setPoint2(p);
        showLineTo(p);
    }
    // Clicks take the stage from 0 to 1 and back to 0. After the second click moves are ignored,
    // so the finished line stays until the next click.
    m_stage = (m_stage + 1) % 2;
    return true;
}

namespace {

CmdMeasure theCmdMeasure;

} // namespace
