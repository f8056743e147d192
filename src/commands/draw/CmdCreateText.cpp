/*
 * Makes or edits one text element live while a docked form is open. doRunCommand picks or creates
 * the element, fills the form and then waits for it to be destroyed; meanwhile form signals, keys
 * and marker drags replace the element's geometry directly, without undo entries. The handlers end
 * the run through endRun, which releases the pane and clears m_doc, so a late event finds no run.
 * What they leave in m_cancelled, m_converted and m_endedBySelection is read only after the wait,
 * when doRunCommand either restores the start or packs the changes into one entry.
 */
#include "commands/draw/CmdCreateText.h"

#include "actions/ReplaceGeometry.h"
#include "canvas/CADMouseEvent.h"
#include "canvas/CADView.h"
#include "canvas/CommandWindow.h"
#include "canvas/items/TempItem.h"
#include "commands/base/CadCommandUtils.h"
#include "document/CADDoc.h"
#include "elements/DocElementEx.h"
#include "forms/draw/CreateTextForm.h"
#include "shell/QuarvelApp.h"

#include "cad2d/LineGeometry.h"
#include "cad2d/PathGeometry.h"
#include "cad2d/text/FontCatalog.h"

#include <QTransform>

#include <cmath>

namespace {

const QColor kMarkerColor(255, 0, 0);
// The point size of a new text's font; the outlines take their own.
constexpr int kFontPointSize = 100;

Point2d snapped(const CADMouseEvent& event)
{
    return {event.snapX, event.snapY};
}

double distance(const Point2d& p, const QPointF& q)
{
    return std::hypot(p.x - q.x(), p.y - q.y());
}

CmdCreateText theCmdCreateText;

} // namespace

CmdCreateText::CmdCreateText() : CadInteractiveCommand(UndoBlocked) {}

CmdCreateText::~CmdCreateText() = default;

// Null without an element or when its geometry is not text. Callers ask again at each event,
// because every change replaces the geometry object.
std::shared_ptr<TextGeometry const> CmdCreateText::currentText() const
{
    return m_element ? std::dynamic_pointer_cast<const TextGeometry>(m_element->geometry()) : nullptr;
}

CommandResult CmdCreateText::doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context)
{
    // One command object serves all runs, so what the last run left is reset here. m_lastHeight is
    // left alone on purpose: it carries over to the next new text.
    m_element.reset();
    clearMarkers();
    m_cancelled = false;
    m_converted = false;
    m_endedBySelection = false;
    m_selectionAtEnd.clear();
    m_startSelection = doc->selectedElements();
    m_editing = false;

    // The errors in this branch return before the document is changed or a form exists, so they
    // have nothing to take back.
    if (context.name == QLatin1String("EditText")) {
        if (context.parameters.isEmpty())
            return CommandResult::error("Incorrect number of parameters for edit.");
        ElementPtr found = doc->findElement(context.parameters.first());
        if (!found)
            return CommandResult::error("Vector not found to edit.");
        if (!std::dynamic_pointer_cast<const TextGeometry>(found->geometry()))
            return CommandResult::error("Vector is not text.");
        m_element = found;
        m_editing = true;
    } else if (m_startSelection.size() == 1 &&
               std::dynamic_pointer_cast<const TextGeometry>(m_startSelection.first()->geometry())) {
        // With exactly one text selected, CreateText edits that text instead of adding another.
        m_element = m_startSelection.first();
        m_editing = true;
    } else {
        doc->clearSelection();
        const CADView* view = window ? window->view() : nullptr;
        // A new text starts at the middle of the view, or at 0,0 when there is no view.
        const QPointF centre = view ? view->getCenterOfView() : QPointF();
        const QFont font = fontForFamily(QuarvelApp::instance()->lastFont(), kFontPointSize);
        auto text = TextGeometry::create(QTransform::fromTranslate(centre.x(), centre.y()),
                                         QStringLiteral("Text"), font, m_lastHeight, 1.0);
        m_element = CadCommandUtils::makeElement(doc->activeLayer(), text);
        doc->addElement(m_element);
        doc->setSelectedElements({m_element});
    }
    // Kept for the end of the run: cancelling puts it back, and the undo entry of an edit starts
    // from it.
    const ElementGeometryPtr startGeometry = m_element->geometry();
    // Not null here: each branch above leaves a text in m_element.
    const auto startText = currentText();

    m_runWindow = window;
    m_doc = doc;
    showMarkers();
    auto* form = new CreateTextForm(nullptr, doc);
    form->text = startText->text();
    form->fontHeight = startText->fontHeight();
    form->spacing = startText->spacing();
    form->alignment = startText->alignment();
    form->arc = startText->arc();
    form->setFont(startText->font());
    form->setParameters();
    // Filling the widgets is no edit of the user's.
    form->timer->stop();
    form->setNotChanged();
    m_form = form;
    // Connected only now, because selecting the new element above would otherwise count as a
    // selection by the user and end the run.
    connect(doc, &CADDoc::selectionChanged, this, &CmdCreateText::onSelectionChanged);
    connect(form, &QObject::destroyed, this, &CmdCreateText::onDialogDestroyed);
    connect(form, &CreateTextForm::apply, this, &CmdCreateText::onDialogApplyButton);
    connect(form, &CreateTextForm::changed, this, &CmdCreateText::onDialogApplyButton);
    connect(form, &CreateTextForm::done, this, &CmdCreateText::onDialogDoneButton);
    connect(form, &CreateTextForm::convertToCurves, this, &CmdCreateText::onConvertToCurves);

    if (!window || !window->dockPane(form, this)) {
        // No column for the form: the run is cancelled before it began.
        delete form;
        m_cancelled = true;
        endRun();
    } else {
        // Events are still handled during this wait; the handlers below do their work here.
        waitForDestroyed(m_form.data());
    }

    clearMarkers();
    // From here on the local doc is used, since endRun has usually set m_doc to null already.
    if (m_cancelled) {
        // Nothing of the run stays without an entry that describes it.
        if (m_editing) {
            m_element->setGeometry(startGeometry);
        } else {
            doc->removeElement({m_element});
            doc->setSelectedElements(m_startSelection);
        }
    } else if (!m_converted) {
        if (m_editing) {
            // The element first goes back to its starting geometry, so the entry spans the whole
            // run. If the height went from 10 to 12 to 15, one undo returns to 10.
            const ElementGeometryPtr applied = m_element->geometry();
            m_element->setGeometry(startGeometry);
            doc->pushUndo(createReplaceGeometryAction(m_element, applied));
        } else {
            // The live element is taken out and the push adds it again, so that the document's
            // change belongs to the entry. The entry also carries the selection from before the
            // run.
            UndoActionPtr entry = CadCommandUtils::createNewElementAction(m_element, m_startSelection);
            doc->removeElement({m_element});
            doc->pushUndo(entry);
        }
        // A selection the user made ended the run: it stays.
        if (m_endedBySelection)
            doc->setSelectedElements(m_selectionAtEnd);
    }
    // Does the cleanup for a wait that ended because the form was destroyed some other way; after
    // a normal end it finds m_doc and m_form already cleared.
    endRun();
    m_element.reset();
    m_startSelection.clear();
    m_selectionAtEnd.clear();
    m_runWindow = nullptr;
    return CommandResult::success();
}

// Sets no cancel flag, so what has been applied so far is kept, as with Done.
void CmdCreateText::forceEnd()
{
    if (isRunning())
        endRun();
}

bool CmdCreateText::onEnterPressed()
{
    // A value out of range keeps the form up; its box has said which.
    if (m_form && !m_form->readParameters(true))
        return true;
    // Must come before endRun, which clears m_form; without a form the apply does nothing.
    onDialogApplyButton();
    endRun();
    return true;
}

bool CmdCreateText::onEscapePressed()
{
    // Set before endRun, because doRunCommand reads the flag once the wait is over.
    m_cancelled = true;
    endRun();
    return true;
}

void CmdCreateText::onSelectionChanged()
{
    if (!m_doc)
        return;
    m_endedBySelection = true;
    // Copied now, since pushing the run's entry changes the selection; doRunCommand sets this one
    // again afterwards.
    m_selectionAtEnd = m_doc->selectedElements();
    endRun();
}

// May run more than once. m_element, the flags and m_runWindow stay, because doRunCommand still
// needs them after the wait.
void CmdCreateText::endRun()
{
    clearMarkers();
    if (m_runWindow)
        m_runWindow->releasePane(this);
    if (m_doc)
        QObject::disconnect(m_doc, nullptr, this, nullptr);
    m_doc = nullptr;
    m_form.clear();
}

void CmdCreateText::onDialogDoneButton()
{
    endRun();
}

void CmdCreateText::onDialogDestroyed()
{
    m_form.clear();
}

// Needs a live m_form, which both callers check. The arc is a parameter because applying takes the
// form's arc, while converting keeps the element's own.
std::shared_ptr<TextGeometry const> CmdCreateText::textFromForm(const TextGeometry& old,
                                                                const ArcParams& arc) const
{
    TextParams params;
    params.font = m_form->textFont;
    params.text = m_form->text;
    params.fontHeight = m_form->fontHeight;
    params.spacing = m_form->spacing;
    params.alignment = m_form->alignment;
    return TextGeometry::createFull(old.transform(), params, old.tabs(), arc);
}

void CmdCreateText::onDialogApplyButton()
{
    if (!m_form || !m_element)
        return;
    clearMarkers();
    m_form->setNotChanged();
    if (const auto old = currentText())
        m_element->setGeometry(textFromForm(*old, m_form->arc));
    // Drawn again because the new geometry may have an arc switched on or off, or its centre
    // elsewhere.
    showMarkers();
    // Defaults for the next new text: the family is kept by the application, the height by this
    // command object.
    QuarvelApp::instance()->setLastFont(m_form->textFont.family());
    m_lastHeight = m_form->fontHeight;
}

void CmdCreateText::clearMarkers()
{
    m_originMarker.reset();
    m_arcCenterMarker.reset();
    m_arcLine.reset();
}

// Clears first, so it can be called after every change. Without a view no marker exists, and the
// centre marker and its line appear only while the arc is enabled.
void CmdCreateText::showMarkers()
{
    clearMarkers();
    CADView* view = m_runWindow ? m_runWindow->view() : nullptr;
    const auto text = currentText();
    if (!view || !text)
        return;
    const QPointF origin = text->position();
    m_originMarker = view->createTempMarkerAt(kMarkerColor, origin.x(), origin.y(), kMarkerSize);
    if (!text->arc().enabled)
        return;
    const QPointF centre = text->mappedArcCenter();
    m_arcCenterMarker = view->createTempMarkerAt(kMarkerColor, centre.x(), centre.y(), kMarkerSize);
    m_arcLine = view->createTempItem(LineGeometry::create(centre.x(), centre.y(), origin.x(), origin.y()),
                                     kMarkerColor);
}

std::shared_ptr<DragTarget> CmdCreateText::handleBeginDrag(CADMouseEvent event)
{
    const auto text = currentText();
    CADView* view = m_runWindow ? m_runWindow->view() : nullptr;
    if (!m_doc || !text || !view)
        return nullptr;
    // Shift is read once, at the start; pressing or releasing it during the drag changes nothing.
    m_moveWholeText = (event.modifiers & Qt::ShiftModifier) != 0;
    const Point2d p = snapped(event);
    const double reach = view->pickTolerance();
    // The origin is tested first and wins where both markers are within reach.
    if (m_originMarker && distance(p, text->position()) < reach)
        return make_drag_target([this](CADMouseEvent e) { dragMarker(true, snapped(e)); });
    if (m_arcCenterMarker && distance(p, text->mappedArcCenter()) < reach)
        return make_drag_target([this](CADMouseEvent e) { dragMarker(false, snapped(e)); });
    return nullptr;
}

void CmdCreateText::dragMarker(bool origin, const Point2d& q)
{
    const auto text = currentText();
    // The run may end while a drag is still going on; later moves are then ignored.
    if (!m_doc || !text)
        return;
    std::shared_ptr<TextGeometry const> moved;
    if (m_moveWholeText) {
        // The shift is measured from the marker's current place, so the marker lands on q at each
        // event and no error adds up. An arc centre at (0, -50) dragged to (10, -40) moves the
        // whole text by (10, 10).
        const QPointF at = origin ? text->position() : text->mappedArcCenter();
        moved = std::dynamic_pointer_cast<const TextGeometry>(text->translated(q.x - at.x(), q.y - at.y()));
    } else if (origin) {
        moved = text->translatedTo(q.x, q.y);
    } else {
        moved = text->withArcCenter(q.x, q.y);
    }
    if (!moved)
        return;
    m_element->setGeometry(moved);
    showMarkers();
    if (m_form) {
        // The form must learn the new arc, since the next apply takes the arc from the form and
        // would otherwise undo the drag.
        m_form->arc = moved->arc();
        m_form->setParameters();
    }
}

CmdCreateText::ElementList CmdCreateText::convertToPaths(CADDoc* doc, const TextGeometry& text, bool group)
{
    ElementList out;
    const Layer layer = doc->activeLayer();
    for (const QPainterPath& outline : text.buildOutlines()) {
        // Collects the parts of one outline: an O gives two, its outer and inner edge, which share
        // a group when group is set. Empty parts are skipped, so a text of blanks can give an
        // empty list.
        ElementList glyph;
        for (const path& part : pathsFromPainterPath(outline)) {
            if (!part.isEmpty())
                glyph.append(CadCommandUtils::makeElement(layer, PathGeometry::create(part, text.tabs())));
        }
        if (group)
            groupElementsWithNewId(glyph);
        out += glyph;
    }
    return out;
}

void CmdCreateText::onConvertToCurves(bool group)
{
    const auto text = currentText();
    if (!m_doc || !text)
        return;
    // Takes over values typed but not yet applied, so the paths match what the form shows.
    if (m_form)
        m_form->readParameters(false);
    const auto shown = m_form ? textFromForm(*text, text->arc()) : text;
    const ElementList made = convertToPaths(m_doc, *shown, group);
    if (made.isEmpty()) {
        // Nothing to replace the text with: the run ends as Done does.
        if (m_form)
            m_element->setGeometry(shown);
        endRun();
        return;
    }
    // The entry selects the paths; that must not end the run as a selection of the user's would.
    QObject::disconnect(m_doc, &CADDoc::selectionChanged, this, nullptr);
    // The entry outlives the run, and doRunCommand resets these members at its end, so the lambdas
    // capture copies.
    const ElementPtr textElement = m_element;
    const bool editing = m_editing;
    const ElementList startSelection = m_startSelection;
    m_doc->pushUndo(CreateUndoRedoBool(
        QStringLiteral("Convert Text to Curve"),
        [made, textElement](CADDoc* d) {
            d->addElements(made);
            d->removeElement({textElement});
            d->setSelectedElements(made);
            return true;
        },
        [made, textElement, editing, startSelection](CADDoc* d) {
            d->removeElement(made);
            // Only an edited text existed before the run. A new one has no entry of its own, so
            // undo leaves it out and returns to the state before the command.
            if (editing)
                d->addElement(textElement);
            d->setSelectedElements(startSelection);
            return true;
        }));
    // Keeps doRunCommand from pushing a second entry for the text just replaced.
    m_converted = true;
    endRun();
}
