#include "commands/draw/CmdCreateShape.h"

#include "canvas/CADMouseEvent.h"
#include "canvas/CommandWindow.h"
#include "commands/base/CadCommandUtils.h"
#include "document/CADDoc.h"
#include "elements/DocElementEx.h"
#include "shell/QuarvelApp.h"

namespace {

// The second click is taken; the pane goes later, and clicks until then do nothing.
constexpr int kFinished = 2;

} // namespace

CmdCreateShape::CmdCreateShape(shaperules::Shape shape) : CadInteractiveCommand(UndoBlocked), m_shape(shape)
{}

CmdCreateShape::~CmdCreateShape() = default;

double CmdCreateShape::cornerRadius()
{
    return QuarvelApp::instance()->lastRectangleRadius();
}

ElementGeometryPtr CmdCreateShape::shapeAt(const CADMouseEvent& event) const
{
    const double radius = m_shape == shaperules::Shape::Rectangle ? cornerRadius() : 0.0;
    return shaperules::shapeFromClicks(m_shape, m_first, Point2d(event.snapX, event.snapY),
                                       shaperules::alternativeMode(m_shape, event.modifiers), radius);
}

void CmdCreateShape::forgetRun()
{
    m_runWindow = nullptr;
    m_doc = nullptr;
    m_form.clear();
    m_element.reset();
    m_action.reset();
    m_clickState = 0;
}

CommandResult CmdCreateShape::doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context)
{
    if (!context.parameters.isEmpty())
        return runScripted(doc, context.parameters);

    forgetRun();
    // Also when the program-end exception unwinds the wait.
    struct Forget
    {
        CmdCreateShape* command;
        ~Forget() { command->forgetRun(); }
    } forget{this};

    m_runWindow = window;
    m_doc = doc;
    QWidget* form = createForm();
    m_form = form;
    doc->clearSelection();
    if (!window || !window->dockPane(form, this)) {
        // The window said why, or has no column for forms: nothing to wait for.
        delete form;
        return CommandResult::success();
    }
    waitForDestroyed(m_form.data());
    if (m_runWindow)
        m_runWindow->releasePane(this);
    return CommandResult::success();
}

CommandResult CmdCreateShape::runScripted(CADDoc* doc, const QStringList& parameters)
{
    const shaperules::Scripted scripted = shaperules::shapeFromParameters(m_shape, parameters);
    if (!scripted.geometry)
        return CommandResult::error(scripted.error.c_str());
    // Added to whatever is selected: a script may build up a selection.
    auto created = CadCommandUtils::createElement(doc, scripted.geometry, QString());
    doc->pushUndo(created.second);
    return CommandResult::success();
}

void CmdCreateShape::forceEnd()
{
    if (isRunning())
        onEscapePressed();
}

bool CmdCreateShape::onEscapePressed()
{
    if (m_action && m_doc)
        m_action->undo(m_doc);
    m_action.reset();
    m_element.reset();
    if (m_runWindow)
        m_runWindow->releasePane(this);
    return true;
}

void CmdCreateShape::onDialogDoneButton()
{
    onEscapePressed();
}

bool CmdCreateShape::onEnterPressed()
{
    // While a shape is being sized, Enter keeps it: ending there would take back the half-made
    // shape as Done does. Before the first click there is nothing to lose, and the form ends.
    if (!m_action)
        onDialogDoneButton();
    return true;
}

void CmdCreateShape::snapEvent(CADMouseEvent& event)
{
    event.applySnap(true);
}

bool CmdCreateShape::handleMouseMove(CADMouseEvent& event)
{
    if (m_element && m_clickState == 1)
        m_element->setGeometry(shapeAt(event));
    return false;
}

bool CmdCreateShape::handleClick(CADMouseEvent event)
{
    if (!m_doc)
        return true;
    if (m_clickState == 0) {
        m_first = Point2d(event.snapX, event.snapY);
        m_clickState = 1;
        const double radius = m_shape == shaperules::Shape::Rectangle ? cornerRadius() : 0.0;
        auto created = CadCommandUtils::createElement(
            m_doc, shaperules::initialShape(m_shape, m_first, radius), QString());
        m_element = created.first;
        m_action = created.second;
        if (m_form)
            showSecondStep(m_form);
        return true;
    }
    if (m_clickState != 1)
        return true;
    m_clickState = kFinished;
    if (m_element)
        m_element->setGeometry(shapeAt(event));
    if (m_action)
        m_doc->pushUndo(m_action);
    m_action.reset();
    m_element.reset();
    if (m_runWindow)
        m_runWindow->releasePane(this);
    return true;
}
