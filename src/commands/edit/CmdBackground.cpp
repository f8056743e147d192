/*
 * Runs the background form as a docked pane and waits in a local event loop until the form is
 * destroyed. Meanwhile the form's signals and canvas drags write straight to the document, which
 * is how changes show at once. The settings are compared before and after the loop, and a
 * difference is recorded as one undo entry that is already applied. A null m_doc marks the run as
 * over for the slots and drag handlers.
 */
#include "commands/edit/CmdBackground.h"

#include "commands/base/CadCommandUtils.h"
#include "commands/base/ImageInput.h"

#include "canvas/CommandWindow.h"
#include "document/CADDoc.h"
#include "forms/BackgroundForm.h"
#include "undo/undo_action.h"

#include <QEventLoop>

namespace {

// The members of this one object outlive a run, so releaseForm() has to clear them.
CmdBackground theCmdBackground;

} // namespace

CmdBackground::CmdBackground() : CadInteractiveCommand(UndoBlocked) {}

CmdBackground::~CmdBackground() = default;

void CmdBackground::releaseForm()
{
    if (m_window)
        m_window->releasePane(this);
    // The handlers stop working from here on, while doRunCommand() goes on with its own doc
    // argument to record the undo entry.
    m_doc = nullptr;
    m_form.clear();
}

void CmdBackground::forceEnd()
{
    if (isRunning())
        releaseForm();
}

bool CmdBackground::onEnterPressed()
{
    releaseForm();
    return true;
}

void CmdBackground::refreshForm()
{
    if (!m_form || !m_doc)
        return;
    const BackgroundSettings settings = m_doc->backgroundSettings();
    m_form->scaleValue = settings.scale;
    m_form->opacityValue = settings.opacity;
    m_form->showImage = settings.visible;
    m_form->loadData();
}

CommandResult CmdBackground::doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context)
{
    m_window = window;
    m_doc = doc;
    const QImage given =
        context.parameters.isEmpty() ? QImage() : imageinput::readImageParameter(context.parameters.first());
    // Taken before a picture given as a parameter is applied, so that undo takes that picture away
    // too.
    const BackgroundSettings before = doc->backgroundSettings();

    auto* form = new BackgroundForm(window ? window->widget() : nullptr, doc);
    m_form = form;
    refreshForm();
    connect(form, &BackgroundForm::done, form, &QObject::deleteLater);
    connect(form, &BackgroundForm::updateParams, this, &CmdBackground::onUpdate);
    connect(form, &BackgroundForm::load, this, &CmdBackground::onLoadBackground);
    QEventLoop loop;
    // Connected before docking, so the loop ends however the form goes away.
    connect(form, &QObject::destroyed, &loop, &QEventLoop::quit);
    // Without a pane nothing would ever end the loop, so the form is deleted and the run stops
    // before any change is made.
    if (!window || !window->dockPane(form, this)) {
        delete form;
        m_doc = nullptr;
        return CommandResult::success();
    }
    if (!given.isNull() && given.format() != QImage::Format_Invalid) {
        doc->setBackgroundImage(given);
        refreshForm();
    }
    loop.exec();

    // While the program closes, neither the document nor the form is touched again.
    if (isProgramClosing())
        return CommandResult::ended();

    const BackgroundSettings after = doc->backgroundSettings();
    if (after != before)
        doc->pushUndo(CreateUndoRedoAlreadyExecutedVoid(
            QStringLiteral("Edit Background"), [after](CADDoc* d) { d->setBackgroundSettings(after); },
            [before](CADDoc* d) { d->setBackgroundSettings(before); }));
    // Harmless when Return or Escape has already released the form: m_doc and m_form are simply
    // cleared again.
    releaseForm();
    return CommandResult::success();
}

void CmdBackground::onUpdate(double scale, double opacity, bool show)
{
    if (!m_doc)
        return;
    m_doc->setBackgroundScale(scale);
    m_doc->setBackgroundOpacity(opacity);
    m_doc->setBackgroundVisible(show);
}

void CmdBackground::onLoadBackground()
{
    if (!m_doc)
        return;
    const QImage image = CadCommandUtils::openImageFile(m_window);
    // m_doc is tested a second time because the run may end while the file dialog is open.
    if (image.isNull() || image.format() == QImage::Format_Invalid || !m_doc)
        return;
    m_doc->setBackgroundImage(image);
    refreshForm();
}

std::shared_ptr<DragTarget> CmdBackground::handleBeginDrag(CADMouseEvent event)
{
    if (!m_doc)
        return nullptr;
    // Later positions are measured from this start, not from the previous event, so rounding does
    // not build up. Start (10,10), picture at (100,50) and pointer at (14,7) put the picture at
    // (104,47).
    m_dragStart = event.applySnap(false);
    m_dragStartPosition = m_doc->backgroundSettings().position;
    return make_drag_target([this](CADMouseEvent drag) {
        if (m_doc)
            m_doc->setBackgroundPosition(m_dragStartPosition.x() + drag.x - m_dragStart.x(),
                                         m_dragStartPosition.y() + drag.y - m_dragStart.y());
    });
}
