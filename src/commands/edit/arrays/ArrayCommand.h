#pragma once
// What the linear and the circular array do alike around their own geometry: a run refuses an
// empty selection, sits on a checkpoint, docks its form and previews what the form reports, and
// follows the selection, undo and redo; OK or Enter adds the copies as one entry, Cancel, Escape
// or the program's end roll back and restore the settings of the run's start. A command adds the
// first run's settings, its form, where its copies go and how they are previewed.

#include "commands/edit/arrays/ArrayPreview.h"
#include "commands/edit/arrays/ArrayRun.h"

#include "canvas/CADView.h"
#include "canvas/CommandWindow.h"
#include "commands/base/CadCommandEx.h"
#include "document/CADDoc.h"
#include "undo/undo_action.h"

#include <QPointer>
#include <QRectF>
#include <QScopeGuard>
#include <QString>

#include <cstdint>

// Base is the command class the array derives from; Form is its docked form, with the signals
// doneClicked, cancelClicked and parametersUpdated(Settings) and the setter setParameters.
template <class Base, class Form, class Settings> class ArrayCommand : public Base
{
public:
    // NO_SELECTION is the error of a run without a selection ("No vectors selected"), UNDO_NAME the
    // entry's name; TAG marks the entry and its steps (compared by address on the undo stack).
    ArrayCommand(CadCommandEx::CommandKind kind, const char* noSelection, const char* undoName,
                 const char* tag)
        : Base(kind), m_noSelection(noSelection), m_undoName(undoName), m_tag(tag)
    {}

    const ArrayPreview& preview() const { return m_preview; }

    bool handleUndo() override
    {
        return m_run.undo([this] { redrawPreview(); });
    }
    bool handleRedo() override
    {
        return m_run.redo([this] { redrawPreview(); });
    }
    void beforeUndo() override {}
    void beforeRedo() override {}
    void forceEnd() override
    {
        if (this->isRunning())
            onEscapePressed();
    }
    bool onEscapePressed() override
    {
        m_run.cancel();
        endRun();
        return true;
    }
    bool onEnterPressed() override
    {
        if (!m_run.doc())
            return true;
        const CADDoc::ElementList selection = m_run.doc()->selectedElements();
        const Settings s = m_settings;
        if (m_run.refuseTooMany(copiesOfEach(s) * selection.size()))
            return true; // The run stays open so that the counts can be lowered.
        // Its own selection change must not redraw the preview.
        QObject::disconnect(m_run.doc(), nullptr, this, nullptr);
        if (selection.isEmpty()) {
            endRun();
            return true;
        }
        CADDoc::ElementList all = selection;
        UndoActionList entries = copySteps(s, selection, m_run.doc()->selectionBounds(), all);
        m_run.push(entries, selection, all, s.groupOutput, QString::fromLatin1(m_undoName), m_tag);
        endRun();
        return true;
    }

    // The form's settings: the preview follows them.
    void updateParameters(Settings settings)
    {
        // The form reads its fields again on OK: the same record must not build the preview twice.
        if (m_previewShown && settings == m_settings)
            return;
        m_settings = settings;
        redrawPreview();
    }
    void selectionChanged()
    {
        if (!this->isRunning() || !m_run.doc())
            return;
        selectionNowEmpty(m_run.doc()->selectionCount() == 0);
        redrawPreview();
    }
    void onDialogDestroyed() { m_form.clear(); }

protected:
    // The first run's settings from the selection's bounding rectangle.
    virtual void firstRun(const QRectF& box) = 0;
    virtual Form* makeForm(CommandWindow* window, CADDoc* doc) = 0;
    // Connections of the command's own to the form, made before it is filled.
    virtual void wireForm(Form*) {}
    // Told whenever the selection changes during a run.
    virtual void selectionNowEmpty(bool) {}
    // The copies each selected element gets.
    virtual std::int64_t copiesOfEach(const Settings& s) const = 0;
    // The entries that add the copies of SELECTION, whose bounding rectangle is BOX; the copies
    // are appended to ALL in order.
    virtual UndoActionList copySteps(const Settings& s, const CADDoc::ElementList& selection,
                                     const QRectF& box, CADDoc::ElementList& all) = 0;
    // Draws the copies of SELECTION (not empty) into the preview.
    virtual void drawPreview(const Settings& s, const CADDoc::ElementList& selection, const QRectF& box,
                             CADView* view) = 0;

    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext) override
    {
        if (!doc || doc->selectionCount() == 0)
            return CommandResult::error(m_noSelection);

        m_run.begin(window, doc);
        // The program's end unwinds the wait: what the run did goes back with it.
        const auto guard = qScopeGuard([this] {
            if (m_run.doc())
                m_run.cancel();
            endRun();
        });

        if (!m_firstRunDone) {
            firstRun(doc->selectionBounds());
            m_firstRunDone = true;
        }
        m_saved = m_settings;

        Form* form = makeForm(window, doc);
        m_form = form;
        QObject::connect(form, &QObject::destroyed, this, [this] { onDialogDestroyed(); });
        QObject::connect(doc, &CADDoc::selectionChanged, this, [this] { selectionChanged(); });
        QObject::connect(doc, &CADDoc::selectedElementsChanged, this, [this] { selectionChanged(); });
        QObject::connect(form, &Form::doneClicked, this, [this] { onEnterPressed(); });
        QObject::connect(form, &Form::cancelClicked, this, [this] { onEscapePressed(); });
        QObject::connect(form, &Form::parametersUpdated, this, [this](Settings s) { updateParameters(s); });
        wireForm(form);

        form->setParameters(m_settings);
        redrawPreview();
        if (!window || !window->dockPane(form, this)) {
            m_run.cancel();
            delete form;
            return CommandResult::success();
        }
        this->waitForDestroyed(m_form.data());
        endRun();
        return CommandResult::success();
    }

    void redrawPreview()
    {
        m_preview.clear();
        m_previewShown = false;
        if (!m_run.doc())
            return;
        m_previewShown = true;
        const CADDoc::ElementList selection = m_run.doc()->selectedElements();
        if (selection.isEmpty())
            return;
        drawPreview(m_settings, selection, m_run.doc()->selectionBounds(),
                    m_run.window() ? m_run.window()->view() : nullptr);
    }

    void endRun()
    {
        if (m_run.window()) {
            if (CADView* view = m_run.window()->view()) {
                QObject::disconnect(view, nullptr, this, nullptr);
                view->guiNormal();
            }
            if (m_form)
                m_run.window()->releasePane(this);
        }
        m_run.end(this);
        if (m_run.cancelled())
            m_settings = m_saved;
        m_form.clear();
        m_preview.clear();
        m_previewShown = false;
    }

    ArrayRun m_run;
    QPointer<Form> m_form;
    ArrayPreview m_preview;
    Settings m_settings;
    Settings m_saved;

private:
    const char* const m_noSelection;
    const char* const m_undoName;
    const char* const m_tag;
    bool m_firstRunDone = false;
    bool m_previewShown = false;
};
