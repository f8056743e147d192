/*
 * Combines the closed vectors of the selection by polygon arithmetic, with a docked form to choose
 * the operation and a live preview of its result. A run splits the selection into groups with the
 * base in front, turns them into operands once, then waits while the form's signals recompute the
 * result list and its preview. Whatever was computed last is what an accepted form turns into new
 * elements, through a single undo entry. The key handlers only talk to the form; the waiting run
 * does the cleaning up after the form is destroyed.
 */
#include "commands/edit/shaping/CmdBoolean.h"

#include "commands/edit/shaping/BooleanGeometry.h"

#include "actions/ReplaceGeometry.h"
#include "canvas/CADView.h"
#include "canvas/CommandWindow.h"
#include "canvas/items/TempItem.h"
#include "document/CADDoc.h"
#include "elements/DocElementEx.h"
#include "forms/edit/BooleanForm.h"

#include <QColor>
#include <QPointer>

#include <algorithm>
#include <functional>

using namespace booleangeometry;

namespace {

CmdBoolean theCmdBoolean;

using ElementList = CmdBoolean::ElementList;

// Null entries are passed over, and a group without members counts as not closed.
bool hasClosedElement(const ElementList& group)
{
    return std::any_of(group.begin(), group.end(), [](const std::shared_ptr<DocElementEx>& e) {
        return e && elementIsClosed(e->geometry());
    });
}

void dropGroupsWithoutClosed(std::vector<ElementList>& groups)
{
    groups.erase(std::remove_if(groups.begin(), groups.end(),
                                [](const ElementList& g) { return !hasClosedElement(g); }),
                 groups.end());
}

// Names compare exactly: the window hands them as the command spells them.
bool is(const QString& name, const char* which)
{
    return name == QLatin1String(which);
}

} // namespace

CmdBoolean::CmdBoolean() : CadCommandEx(UndoBlocked) {}

CmdBoolean::~CmdBoolean() = default;

// Groups without a closed element go before the base is looked for, so if the last selected
// element sat in one of them, no swap happens and the first remaining group is the base. The swap
// is not a rotation: groups A, B, C with the last element in C become C, B, A.
std::vector<ElementList> CmdBoolean::operandGroups(const ElementList& selection)
{
    std::vector<ElementList> groups;
    splitIntoGroups(selection, groups);
    dropGroupsWithoutClosed(groups);
    if (selection.isEmpty())
        return groups;
    const auto last = selection.last();
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (groups[i].contains(last)) {
            std::swap(groups[0], groups[i]);
            break;
        }
    }
    return groups;
}

// Groups are counted again after the drop because only those with a closed element can be
// operands. Three closed groups pass for weld and subtraction but fail for union and intersection,
// which need exactly two.
bool CmdBoolean::canRunOn(const ElementList& selection, const QString& name)
{
    std::vector<ElementList> groups;
    splitIntoGroups(selection, groups);
    if (groups.size() < 2)
        return false;
    // Tested before the drop, which would erase such a first group and hide the case. The group
    // meant is the first one of the split, not the base that operandGroups picks.
    if (!hasClosedElement(groups.front()) &&
        (is(name, "BooleanUnion") || is(name, "BooleanIntersection") || is(name, "BooleanSubtraction")))
        return false;
    dropGroupsWithoutClosed(groups);
    if (groups.size() < 2)
        return false;
    if (is(name, "BooleanWeld") || is(name, "BooleanSubtraction"))
        return true;
    return groups.size() == 2;
}

void CmdBoolean::forceEnd()
{
    if (m_form)
        m_form->on_buttonBox_rejected();
}

bool CmdBoolean::onEnterPressed()
{
    keyTaken(m_form, [this] { m_form->on_buttonBox_accepted(); });
    return true;
}

bool CmdBoolean::onEscapePressed()
{
    forceEnd();
    return true;
}

bool CmdBoolean::canRun(CommandWindow*, CADDoc* doc, const CadCommandContext& context)
{
    return doc && canRunOn(doc->selectedElements(), context.name);
}

CommandResult CmdBoolean::doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context)
{
    const ElementList selection = doc->selectedElements();
    if (selection.isEmpty())
        return CommandResult::success();
    const std::vector<ElementList> groups = operandGroups(selection);
    if (groups.size() < 2)
        return CommandResult::success();
    OperandGroups operands;
    for (const ElementList& group : groups)
        operands.push_back(buildOperandGroup({group.begin(), group.end()}));
    // A closed element can still enclose no area: two identical outlines in one element cancel
    // under the even-odd fill. With such a base the run ends before a form is made.
    if (std::all_of(operands.front().begin(), operands.front().end(),
                    [](const BooleanOperand& o) { return o.closedPaths.empty(); }))
        return CommandResult::success();

    // Connections to the locals below go with this object, also when the program's end unwinds
    // the wait while the form still exists.
    QObject scope;
    GeometryList results;
    bool accepted = false;
    bool keepOriginal = false;
    bool groupOutput = false;
    CADView* view = window ? window->view() : nullptr;
    // The operands are built once and reused, so switching operations always starts from the
    // originals and never from an earlier result. Without a view the results are still computed,
    // only not drawn.
    const auto show = [&](GeometryList (*operation)(const OperandGroups&)) {
        results.clear();
        m_previewItems.clear();
        results = operation(operands);
        if (!view)
            return;
        for (const ElementGeometryPtr& g : results)
            m_previewItems.append(view->createTempItem(g, QColor(0, 0, 255)));
    };

    auto* form = new BooleanForm(window ? window->widget() : nullptr);
    QPointer<BooleanForm> guard(form);
    m_form = form;
    // The count is taken after the drop, so three selected groups of which one is open still offer
    // union and intersection.
    if (groups.size() != 2)
        form->hideUnionIntersect();
    // The choices are copied out here because the form no longer exists once the wait below
    // returns. If the form goes without this signal, accepted stays false and the document is left
    // alone.
    connect(form, &BooleanForm::done, &scope, [&](bool ok) {
        accepted = ok;
        if (guard) {
            keepOriginal = guard->keepOriginal();
            groupOutput = guard->groupOutput();
            guard->deleteLater();
        }
    });
    connect(form, &BooleanForm::unionClicked, &scope, [&] { show(booleanUnion); });
    connect(form, &BooleanForm::intersectClicked, &scope, [&] { show(booleanIntersect); });
    connect(form, &BooleanForm::subtractClicked, &scope, [&] { show(booleanSubtract); });
    connect(form, &BooleanForm::subtract2Clicked, &scope, [&] { show(booleanSubtractReversed); });
    connect(form, &BooleanForm::weldClicked, &scope, [&] { show(booleanWeld); });
    connect(form, &BooleanForm::smartWeldClicked, &scope, [&] { show(booleanSmartWeld); });

    // The signals are connected before this, since one sent while the opening operation is picked
    // would otherwise be lost and leave no result. BooleanWeld takes the last branch.
    if (is(context.name, "BooleanSubtraction"))
        form->selectSubtract();
    else if (is(context.name, "BooleanIntersection"))
        form->selectIntersect();
    else if (is(context.name, "BooleanUnion"))
        form->selectUnion();
    else
        form->selectWeld();

    // The previews go whichever way the run ends, the program's end included.
    struct DropPreviews
    {
        CmdBoolean* command;
        ~DropPreviews() { command->m_previewItems.clear(); }
    } dropPreviews{this};

    if (!window || !window->dockPane(form, this)) {
        delete form;
        return CommandResult::success();
    }
    // Returns once the form is gone; the handlers above fill results, accepted and the two options
    // in the meantime.
    waitForDestroyed(guard.data());
    window->releasePane(this);
    m_previewItems.clear();
    // An empty result changes nothing: confirming it would only delete the selection.
    if (!accepted || results.empty())
        return CommandResult::success();

    // Tabs come from the whole selection, including elements that took no part, and each new
    // element gets the full list.
    std::vector<Tab> tabs;
    for (const auto& e : selection)
        if (e && e->geometry())
            tabs.insert(tabs.end(), e->geometry()->tabs().begin(), e->geometry()->tabs().end());
    // New elements go on the active layer, whatever layers the operands were on.
    const Layer layer = doc->activeLayer();
    ElementList created;
    for (const ElementGeometryPtr& g : results) {
        auto element = DocElementEx::create(DocElementEx::newId(), g->withTabs(tabs));
        element->setLayer(layer);
        created.append(element);
    }
    if (groupOutput)
        groupElementsWithNewId(created);
    // Only the groups that took part go; open vectors selected on their own stay.
    ElementList removed;
    // With the originals kept, removed stays empty, and both steps of the entry below then leave
    // the old elements alone.
    if (!keepOriginal)
        for (const ElementList& group : groups)
            removed += group;
    // Both steps capture by value because they may run long after this function has returned. The
    // shared pointers keep the removed elements alive, so undo puts back the same objects rather
    // than copies.
    doc->pushUndo(CreateUndoRedoBool(
        "Boolean",
        [removed, created](CADDoc* d) {
            if (!removed.isEmpty())
                d->removeElement(removed);
            d->addElements(created);
            d->setSelectedElements(created);
            return true;
        },
        [removed, created, selection](CADDoc* d) {
            d->removeElement(created);
            if (!removed.isEmpty())
                d->addElements(removed);
            // The full selection is restored, not just the removed elements, and in its old order,
            // since the last one decides the base of the next run.
            d->setSelectedElements(selection);
            return true;
        }));
    return CommandResult::success();
}
