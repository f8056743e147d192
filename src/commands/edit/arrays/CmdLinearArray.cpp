#include "commands/edit/arrays/CmdLinearArray.h"

#include "canvas/CADView.h"
#include "canvas/CommandWindow.h"
#include "commands/edit/transform/CmdDuplicate.h"
#include "document/CADDoc.h"
#include "forms/arrays/LinearArrayForm.h"

#include <QColor>
#include <QScopeGuard>

namespace {

// Compared by address on the undo stack.
const char kTag[] = "LinearArray";

CmdLinearArray theCmdLinearArray;

bool sameSettings(const LinearArraySettings& a, const LinearArraySettings& b)
{
    return a.columns == b.columns && a.rows == b.rows && a.spacingX == b.spacingX &&
           a.spacingY == b.spacingY && a.rowOffset == b.rowOffset && a.columnOffset == b.columnOffset &&
           a.gap == b.gap && a.groupOutput == b.groupOutput && a.linkToolpaths == b.linkToolpaths;
}

} // namespace

CmdLinearArray::CmdLinearArray() : CadCommandEx(UndoAllowed) {}

CmdLinearArray::~CmdLinearArray() = default;

QPointF CmdLinearArray::cellOffset(const LinearArraySettings& s, const QRectF& box, int column, int row)
{
    const double stepX = s.spacingX + (s.gap ? box.width() : 0.0);
    const double stepY = s.spacingY + (s.gap ? box.height() : 0.0);
    return QPointF(column * stepX + row * s.rowOffset, row * stepY + column * s.columnOffset);
}

CommandResult CmdLinearArray::doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext)
{
    if (!doc || doc->selectionCount() == 0)
        return CommandResult::error("No vectors selected");

    m_run.begin(window, doc);
    // The program's end unwinds the wait: what the run did goes back with it.
    const auto guard = qScopeGuard([this] {
        if (m_run.doc())
            m_run.cancel();
        endRun();
    });

    const QRectF box = doc->selectionBounds();
    if (!m_spacingSet) {
        m_parameters.spacingX = 1.5 * box.width();
        m_parameters.spacingY = 1.5 * box.height();
        m_spacingSet = true;
    }
    m_saved = m_parameters;

    auto* form = new LinearArrayForm(window ? window->widget() : nullptr, doc);
    m_form = form;
    connect(form, &QObject::destroyed, this, &CmdLinearArray::onDialogDestroyed);
    connect(doc, &CADDoc::selectionChanged, this, &CmdLinearArray::selectionChanged);
    connect(doc, &CADDoc::selectedElementsChanged, this, &CmdLinearArray::selectionChanged);
    connect(form, &LinearArrayForm::doneClicked, this, &CmdLinearArray::onEnterPressed);
    connect(form, &LinearArrayForm::cancelClicked, this, &CmdLinearArray::onEscapePressed);
    connect(form, &LinearArrayForm::parametersUpdated, this, &CmdLinearArray::updateParameters);
    form->setParameters(m_parameters);
    redrawPreview();
    if (!window || !window->dockPane(form, this)) {
        m_run.cancel();
        delete form;
        return CommandResult::success();
    }
    waitForDestroyed(m_form.data());
    endRun();
    return CommandResult::success();
}

void CmdLinearArray::updateParameters(LinearArraySettings parameters)
{
    // The form reads its fields again on OK: the same record must not build the preview twice.
    if (m_previewShown && sameSettings(parameters, m_parameters))
        return;
    m_parameters = parameters;
    redrawPreview();
}

void CmdLinearArray::redrawPreview()
{
    m_preview.clear();
    m_previewShown = false;
    if (!m_run.doc())
        return;
    m_previewShown = true;
    const LinearArraySettings parameters = m_parameters;
    const CADDoc::ElementList selection = m_run.doc()->selectedElements();
    if (selection.isEmpty())
        return;
    CADView* view = m_run.window() ? m_run.window()->view() : nullptr;
    const QRectF box = m_run.doc()->selectionBounds();
    for (int row = 0; row < parameters.rows; ++row) {
        for (int column = 0; column < parameters.columns; ++column) {
            if (row == 0 && column == 0)
                continue;
            const QPointF offset = cellOffset(parameters, box, column, row);
            for (const auto& element : selection) {
                const ElementGeometryPtr g = element->geometry();
                if (!m_preview.addCopy(view, g ? g->translated(offset.x(), offset.y()) : g))
                    break;
            }
            if (m_preview.leftOut())
                break;
        }
        if (m_preview.leftOut())
            break;
    }
    if (!m_preview.leftOut())
        return;
    // The offsets grow linearly with the column and the row: the corner cells span the array.
    QRectF whole = box;
    const int lastColumn = parameters.columns - 1, lastRow = parameters.rows - 1;
    for (const QPoint& cell : {QPoint(lastColumn, 0), QPoint(0, lastRow), QPoint(lastColumn, lastRow)})
        whole |= box.translated(cellOffset(parameters, box, cell.x(), cell.y()));
    m_preview.addOutline(view, whole);
}

void CmdLinearArray::selectionChanged()
{
    if (isRunning())
        redrawPreview();
}

void CmdLinearArray::onDialogDestroyed()
{
    m_form.clear();
}

bool CmdLinearArray::handleUndo()
{
    return m_run.undo([this] { redrawPreview(); });
}

bool CmdLinearArray::handleRedo()
{
    return m_run.redo([this] { redrawPreview(); });
}

void CmdLinearArray::forceEnd()
{
    if (isRunning())
        onEscapePressed();
}

bool CmdLinearArray::onEscapePressed()
{
    m_run.cancel();
    endRun();
    return true;
}

bool CmdLinearArray::onEnterPressed()
{
    if (!m_run.doc())
        return true;
    const CADDoc::ElementList selection = m_run.doc()->selectedElements();
    const LinearArraySettings p = m_parameters;
    const std::int64_t copies = (std::int64_t(p.columns) * p.rows - 1) * selection.size();
    if (m_run.refuseTooMany(copies))
        return true; // The run stays open so that the counts can be lowered.
    // Its own selection change must not redraw the preview.
    disconnect(m_run.doc(), nullptr, this, nullptr);
    if (selection.isEmpty()) {
        endRun();
        return true;
    }

    const QRectF box = m_run.doc()->selectionBounds();
    CADDoc::ElementList all = selection;
    UndoActionList entries;
    for (int row = 0; row < p.rows; ++row) {
        for (int column = 0; column < p.columns; ++column) {
            if (row == 0 && column == 0)
                continue;
            const QPointF offset = cellOffset(p, box, column, row);
            UndoActionPtr entry = CmdDuplicate::duplicateElements(
                m_run.doc(), selection, false, p.linkToolpaths, true, offset.x(), offset.y(), all);
            if (entry)
                entries.append(entry);
        }
    }
    m_run.push(entries, selection, all, p.groupOutput, QStringLiteral("Linear Array"), kTag);
    endRun();
    return true;
}

void CmdLinearArray::endRun()
{
    if (m_run.window()) {
        if (CADView* view = m_run.window()->view()) {
            disconnect(view, nullptr, this, nullptr);
            view->guiNormal();
        }
        if (m_form)
            m_run.window()->releasePane(this);
    }
    m_run.end(this);
    if (m_run.cancelled())
        m_parameters = m_saved;
    m_form.clear();
    m_preview.clear();
    m_previewShown = false;
}
