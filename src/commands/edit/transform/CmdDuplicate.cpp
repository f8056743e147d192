/*
 * Runs an open-ended session in which canvas clicks place copies of the current selection.
 * doRunCommand docks the option form, connects its signals and then waits until the form is
 * destroyed; clicks, keys and selection changes reach the handlers during that wait. The handlers
 * that finish a run go through endRun, which releases the pane and drops the document. One object
 * serves successive runs, so the three options live on in it, while the window, document and form
 * pointers hold only for a run.
 */
#include "commands/edit/transform/CmdDuplicate.h"

#include "actions/ElementActions.h"
#include "canvas/CADMouseEvent.h"
#include "canvas/CommandWindow.h"
#include "document/CADDoc.h"
#include "document/ElementHelpers.h"
#include "forms/transform/DuplicateForm.h"

namespace {

CmdDuplicate theCmdDuplicate;

} // namespace

CmdDuplicate::CmdDuplicate() : CadInteractiveCommand(UndoAllowed) {}

CmdDuplicate::~CmdDuplicate() = default;

UndoActionPtr CmdDuplicate::duplicateElements(CADDoc* doc, const ElementList& elements, bool keepLayers,
                                              bool keepToolpathLinks, bool keepGroups, double dx, double dy,
                                              ElementList& newElements)
{
    if (!doc || elements.isEmpty())
        return nullptr;
    // The mapping hands a null geometry back unchanged, so translated is called only on a real
    // one.
    return DocActions::duplicateWithToolpaths(
        doc, elements, keepLayers, keepToolpathLinks, keepGroups, newElements,
        [dx, dy](ElementGeometryPtr g) { return g ? g->translated(dx, dy) : g; });
}

bool CmdDuplicate::canRun(CommandWindow*, CADDoc* doc, const CadCommandContext&)
{
    return doc && doc->selectionCount() > 0;
}

CommandResult CmdDuplicate::doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context)
{
    if (!doc || doc->selectionCount() == 0 || !canRun(window, doc, context))
        return CommandResult::error("No valid vectors selected.");

    m_runWindow = window;
    m_doc = doc;
    // Also when the program-end exception unwinds the wait.
    struct Forget
    {
        CmdDuplicate* command;
        // If endRun came first, m_doc is already null and its signals are already disconnected.
        // Otherwise the link to selectionChanged is cut here, or the next run would add a second
        // one.
        ~Forget()
        {
            if (command->m_doc)
                QObject::disconnect(command->m_doc, nullptr, command, nullptr);
            command->m_runWindow = nullptr;
            command->m_doc = nullptr;
            command->m_form.clear();
        }
    } forget{this};

    auto* form = new DuplicateForm(nullptr);
    m_form = form;
    connect(form, &DuplicateForm::keepGroupsChanged, this, [this](bool v) { m_keepGroups = v; });
    connect(form, &DuplicateForm::keepLayersChanged, this, [this](bool v) { m_keepLayers = v; });
    connect(form, &DuplicateForm::keepToolpathsChanged, this, [this](bool v) { m_keepToolpathLinks = v; });
    connect(form, &DuplicateForm::done, this, &CmdDuplicate::onDialogDoneButton);
    // The form hands each box back through its signal: read the options before they echo.
    const bool groups = m_keepGroups, links = m_keepToolpathLinks, layers = m_keepLayers;
    form->setKeepGroups(groups);
    form->setKeepToolpathLinks(links);
    form->setKeepLayers(layers);
    connect(doc, &CADDoc::selectionChanged, this, &CmdDuplicate::onSelectionChanged);

    // The form was created without a parent, so when it cannot be docked it has to be deleted
    // here.
    if (!window || !window->dockPane(form, this)) {
        delete form;
        return CommandResult::success();
    }
    waitForDestroyed(m_form.data());
    // endRun leaves m_runWindow set, so this release also follows a run that endRun finished.
    if (m_runWindow)
        m_runWindow->releasePane(this);
    return CommandResult::success();
}

void CmdDuplicate::endRun()
{
    if (m_runWindow)
        m_runWindow->releasePane(this);
    if (m_doc)
        disconnect(m_doc, nullptr, this, nullptr);
    // With m_doc null, a click that still arrives before the wait returns is swallowed and copies
    // nothing.
    m_doc = nullptr;
}

void CmdDuplicate::forceEnd()
{
    if (isRunning())
        endRun();
}

bool CmdDuplicate::onEnterPressed()
{
    endRun();
    return true;
}

bool CmdDuplicate::onEscapePressed()
{
    endRun();
    return true;
}

void CmdDuplicate::onDialogDoneButton()
{
    endRun();
}

void CmdDuplicate::onSelectionChanged()
{
    // An empty selection leaves nothing to copy. Any other change only alters what the next click
    // copies.
    if (isRunning() && m_doc && m_doc->selectionCount() == 0)
        endRun();
}

bool CmdDuplicate::handleClick(CADMouseEvent event)
{
    if (!m_doc)
        return true;
    const QPointF at = event.applySnap(false);
    const ElementList selection = m_doc->selectedElements();
    if (selection.isEmpty())
        return true;
    const QRectF box = boundingRectOf(selection);
    ElementList copies;
    // The offset runs from the centre of the selection's box to the snapped point: a box at x = 10
    // with width 20 has its centre at 20, so a click at x = 50 gives dx = 30.
    const UndoActionPtr entry = duplicateElements(m_doc, selection, m_keepLayers, m_keepToolpathLinks,
                                                  m_keepGroups, at.x() - (box.x() + box.width() / 2.0),
                                                  at.y() - (box.y() + box.height() / 2.0), copies);
    if (entry)
        m_doc->pushUndo(entry);
    return true;
}
