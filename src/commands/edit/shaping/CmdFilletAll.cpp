/*
 * Rounds the selected vectors while a docked form stays open: a change in the form rebuilds the
 * results and their blue previews, and accepting turns the results already built into one undo
 * entry. doRunCommand waits until the form is destroyed, and meanwhile the form's signals and the
 * Enter and Escape keys call into the same object. A set document pointer marks a run in progress;
 * finish clears it with the window, previews and results, so a late accept finds no document and
 * changes nothing.
 */
#include "commands/edit/shaping/CmdFilletAll.h"

#include "actions/ElementActions.h"
#include "actions/ReplaceGeometry.h"
#include "canvas/CADView.h"
#include "canvas/CommandWindow.h"
#include "canvas/items/TempItem.h"
#include "commands/edit/shaping/FilletGeometry.h"
#include "document/CADDoc.h"
#include "elements/DocElementEx.h"
#include "forms/edit/FilletAllForm.h"

#include "cad2d/PathGeometry.h"

#include <QColor>

namespace {

// Set by the first run from the document's unit, then never changed: every run starts from it.
double s_startRadius = -1.0;

CmdFilletAll theCmdFilletAll;

} // namespace

const char CmdFilletAll::kName[] = "Smooth";

CmdFilletAll::CmdFilletAll() : CadCommandEx(UndoBlocked) {}

CmdFilletAll::~CmdFilletAll() = default;

double CmdFilletAll::startRadius()
{
    return s_startRadius;
}

CommandResult CmdFilletAll::doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext)
{
    if (!doc || doc->selectionCount() == 0)
        return CommandResult::error("No vectors selected");
    // The initial -1 fails the test and the document's unit picks the value. If a millimetre
    // document comes first, a later inch document starts at 12.0 too.
    if (!(s_startRadius > 0.0))
        s_startRadius = doc->displayMM() ? 12.0 : 12.7;

    // Also when the program-end exception unwinds the wait.
    struct Finish
    {
        CmdFilletAll* command;
        ~Finish() { command->finish(); }
    } finishAtEnd{this};

    m_runWindow = window;
    m_doc = doc;
    auto* form = new FilletAllForm(window ? window->widget() : nullptr, doc);
    m_form = form;
    connect(form, &QObject::destroyed, this, [this] { m_form.clear(); });
    connect(form, &FilletAllForm::doneClicked, form, &QObject::deleteLater);
    connect(form, &FilletAllForm::doneClicked, this, &CmdFilletAll::onDoneClicked);
    connect(form, &FilletAllForm::parametersUpdated, this, &CmdFilletAll::updateParameters);
    connect(this, &CmdFilletAll::numVectorsChanged, form, &FilletAllForm::onNumberOfNodesChanged);
    form->setRadius(s_startRadius);
    // The form is connected by now, so it receives the first count, and a preview stands before
    // the user changes anything.
    updateParameters(s_startRadius, form->replace());
    if (!window || !window->dockPane(form, this)) {
        // The window said why, or has no column for forms: nothing to wait for.
        delete form;
        return CommandResult::success();
    }
    waitForDestroyed(m_form.data());
    return CommandResult::success();
}

void CmdFilletAll::updateParameters(double radius, bool replace)
{
    m_previews.clear();
    m_results.clear();
    m_radius = radius;
    m_replace = replace;
    if (!m_doc)
        return;
    CADView* view = m_runWindow ? m_runWindow->view() : nullptr;
    int counted = 0;
    for (const auto& element : m_doc->selectedElements()) {
        // An element without geometry still gets an entry with an empty list, so the results run
        // parallel to the selection.
        m_results.push_back({element, {}});
        const ElementGeometryPtr geometry = element ? element->geometry() : nullptr;
        if (!geometry)
            continue;
        int paths = 0;
        for (const path& smoothed : fillet::smoothGeometry(*geometry, radius, paths)) {
            ElementGeometryPtr made = PathGeometry::create(smoothed, geometry->tabs());
            m_results.back().geometries.push_back(made);
            if (view)
                m_previews.push_back(view->createTempItem(made, QColor(0, 0, 255)));
        }
        // smoothGeometry sets paths to the number of outlines that survived, not of curves made:
        // one outline that falls apart into two contours can give two previews but counts as 1.
        counted += paths;
    }
    emit numVectorsChanged(counted);
}

void CmdFilletAll::onDoneClicked(bool accepted)
{
    if (!m_doc)
        return;
    if (accepted) {
        UndoActionList entries;
        if (!m_replace) {
            DocActions::ElementList made;
            for (const Result& result : m_results)
                for (const ElementGeometryPtr& geometry : result.geometries)
                    made.append(DocElementEx::create(DocElementEx::newId(), geometry));
            // With nothing made the selection stays: the entry then changes nothing.
            entries.append(DocActions::addElements(
                m_doc, made, made.isEmpty() ? DocActions::KeepSelection : DocActions::SelectAdded));
        } else {
            for (const Result& result : m_results)
                if (!result.geometries.empty())
                    entries.append(createReplaceGeometryAction(result.element, result.geometries));
        }
        // In replace mode an element without a result keeps its geometry; if that holds for all of
        // them, the list is empty and no undo entry is pushed.
        if (!entries.isEmpty()) {
            UndoActionPtr entry = CreateUndo(QStringLiteral("Fillet All"), entries);
            entry->tag = kName;
            m_doc->pushUndo(entry);
        }
    }
    finish();
}

// Reached from the Done and Escape handlers and again from the Finish guard in doRunCommand; the
// cleared pointers leave the second pass nothing to release.
void CmdFilletAll::finish()
{
    if (m_runWindow)
        m_runWindow->releasePane(this);
    m_runWindow = nullptr;
    m_doc = nullptr;
    m_previews.clear();
    m_results.clear();
}

void CmdFilletAll::forceEnd()
{
    if (m_doc)
        onEscapePressed();
}

bool CmdFilletAll::onEnterPressed()
{
    onDoneClicked(true);
    return true;
}

bool CmdFilletAll::onEscapePressed()
{
    finish();
    return true;
}
