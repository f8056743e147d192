/*
 * Runs a toolpath edit in a docked pane: the pane is filled from the current toolpath, a local
 * event loop waits for its end, and the values are then written back or the run is rolled back.
 * Weak pointers let the pane disappear at any moment during the wait. PaneRunGuard undoes the
 * changes to canvas, connections and docking, and the pane must be read before it does so. The
 * static helpers at the end copy settings for the kinds that share them.
 */
#include "commands/toolpaths/ToolpathPaneCommand.h"

#include "canvas/CADView.h"
#include "canvas/CommandWindow.h"
#include "dialogs/toolpaths/EditToolpathPane.h"
#include "document/CADDoc.h"
#include "toolpaths/LinkedToolpath.h"

#include <QEventLoop>
#include <QPointer>

#include <cmath>

namespace {

// Gives the canvas back, cuts the command's connections and undocks the pane on every way out of
// the wait but the program closing, when window and pane are going and nothing may be touched.
class PaneRunGuard
{
public:
    PaneRunGuard(CadCommandEx& command, CommandWindow* window) : m_command(command), m_window(window) {}
    ~PaneRunGuard() { restore(); }
    PaneRunGuard(const PaneRunGuard&) = delete;
    PaneRunGuard& operator=(const PaneRunGuard&) = delete;

    void keep(const QMetaObject::Connection& connection) { m_connections << connection; }
    void keep(const QList<QMetaObject::Connection>& connections) { m_connections << connections; }
    void dismiss() { m_active = false; }

    void restore()
    {
        // A second call does nothing, so editToolpath can restore early and the destructor can
        // still run afterwards.
        if (!m_active || CadCommandEx::isProgramClosing())
            return;
        m_active = false;
        for (const QMetaObject::Connection& connection : m_connections)
            QObject::disconnect(connection);
        if (CADView* view = m_window ? m_window->view() : nullptr) {
            // Cuts every connection between view and command in both directions, including those
            // that were not handed to keep().
            QObject::disconnect(view, nullptr, &m_command, nullptr);
            QObject::disconnect(&m_command, nullptr, view, nullptr);
            view->guiNormal();
        }
        if (m_window)
            m_window->releasePane(&m_command);
    }

private:
    CadCommandEx& m_command;
    CommandWindow* const m_window;
    QList<QMetaObject::Connection> m_connections;
    bool m_active = true;
};

} // namespace

ToolpathPaneCommand::ToolpathPaneCommand(const Texts& texts, const char* paneTitle)
    : ToolpathCommand(texts), m_paneTitle(QString::fromUtf8(paneTitle))
{}

ToolpathCommand::Outcome ToolpathPaneCommand::editToolpath(CommandWindow* window, CADDoc* doc, bool creating)
{
    // Created before the canvas changes, so an exception while the pane is being filled still
    // gives the canvas back.
    PaneRunGuard guard(*this, window);
    if (CADView* view = window ? window->view() : nullptr)
        view->guiSelectOnly();

    // Held weakly: a pane destroyed from elsewhere counts as Cancel and is never read.
    QPointer<EditToolpathPane> pane = new EditToolpathPane(window ? window->widget() : nullptr, doc);
    // The Enter and Escape handlers reach the open pane through this member.
    m_pane = pane;
    pane->setTitle(m_paneTitle);
    layOutPane(*pane);
    const ToolpathSelection selection = current()->selection();
    pane->elementIds = selection.elementIds;
    pane->layerIds = selection.layerNames;
    pane->stockTop = 0.0;
    // The sign of the thickness is dropped: -18 and 18 both give a bottom of 18 below a top of 0.
    pane->stockBottom = std::abs(doc->jobSetup().thickness);
    pane->metric = doc->displayMM();
    fillPane(*pane);
    pane->setToolpath();

    QEventLoop loop;
    // Calling quit() on a loop that is not yet running has no effect, so this flag records an end
    // that comes during docking; without it exec() would wait for a signal already sent.
    bool ended = false;
    auto endWait = [&ended, &loop] {
        ended = true;
        loop.quit();
    };
    // The loop is the context object, so these connections disappear with it and the lambda cannot
    // run after its captured locals are gone.
    QObject::connect(pane, &QObject::destroyed, &loop, endWait);
    QObject::connect(pane, &EditToolpathPane::endPane, &loop, endWait);
    if (forceEndDeletesPane())
        guard.keep(QObject::connect(this, &ToolpathCommand::forceEndSignal, pane, &QObject::deleteLater));
    else
        QObject::connect(this, &ToolpathCommand::forceEndSignal, &loop, endWait);
    guard.keep(connectPane(*pane));

    // A pane that cannot be shown could never be answered: the run ends as cancelled.
    if (!window || !window->dockPane(pane, this))
        delete pane.data();
    else if (!ended)
        loop.exec();

    // Tested before the pane is read, because the pane and window may be going; neither writeBack
    // nor rollBack runs in this case.
    if (isProgramClosing()) {
        guard.dismiss();
        return Outcome::ProgramClosing;
    }
    // The weak pointer is null once the pane is destroyed, which counts as not accepted.
    const bool accepted = pane && pane->accepted == 1;
    if (accepted)
        writeBack(*pane);
    else
        rollBack(doc, creating);
    // Comes after writeBack, which still needs the pane's values.
    guard.restore();
    return accepted ? Outcome::Accepted : Outcome::Cancelled;
}

bool ToolpathPaneCommand::onEnterPressed()
{
    return keyTaken(m_pane, [this] { m_pane->on_okButton_clicked(); });
}

bool ToolpathPaneCommand::onEscapePressed()
{
    return keyTaken(m_pane, [this] { m_pane->on_cancelButton_clicked(); });
}

// Starts from the toolpath's own block, so a field missing from this list keeps its present value
// even if the pane changed it; a newly editable field needs its own line here.
ToolSettings ToolpathPaneCommand::reliefBlock(const ToolSettings& present, const ToolSettings& edited)
{
    ToolSettings block = present;
    block.tool = edited.tool;
    block.speeds.feedrate = edited.speeds.feedrate;
    block.speeds.plungerate = edited.speeds.plungerate;
    block.speeds.rpm = edited.speeds.rpm;
    block.angle = edited.angle;
    block.ramp_angle = edited.ramp_angle;
    block.stepover = edited.stepover;
    block.stepdown = edited.stepdown;
    block.stock_to_leave = edited.stock_to_leave;
    block.start_depth = edited.start_depth;
    block.end_depth = edited.end_depth;
    block.enable_ramping = edited.enable_ramping;
    return block;
}

// Start and end depth are not set here, so a kind that needs defaults for them sets them itself. A
// diameter of 10 gives a stepover of 5, whatever the tool's angle.
void ToolpathPaneCommand::setMillingDefaults(LinkedToolpath& made, const qvTool& tool)
{
    made.setTool(tool);
    made.setFeedrate(tool.surfacingFeedrate());
    made.setPlungeRate(tool.plungerate());
    made.setRpm(tool.slotRpm());
    made.setStepdown(tool.slotDepth());
    made.setStepover(tool.diameter() * 0.5);
}

// Angle, ramping and stock to leave are not written, so a kind that edits those has to store them
// separately.
void ToolpathPaneCommand::writeMillingBlock(LinkedToolpath& toolpath, const ToolSettings& values)
{
    toolpath.setTool(values.tool);
    toolpath.setStepover(values.stepover);
    toolpath.setStepdown(values.stepdown);
    toolpath.setStartDepth(values.start_depth);
    toolpath.setEndDepth(values.end_depth);
    toolpath.setFeedrate(values.speeds.GetFeedrate());
    toolpath.setPlungeRate(values.speeds.GetPlungeRate());
    toolpath.setRpm(values.speeds.GetRpm());
}
