/*
 * Implements the entries the undo stack runs: a checkpoint marker, an entry made of two closures,
 * a pair of entries, and the factories that build them. A closure entry carries an executed flag,
 * so redo runs only while it is unset and undo only while it is set. The factories differ in the
 * closure signature they take and in the flag's starting value. A list of entries is folded into
 * one closure entry that runs its members forward on redo and backward on undo.
 */
#include "undo/undo_action.h"

#include "base/require.h"

#include <algorithm>

// Checkpoints are recognised by the address of this array, not by its characters, so a tag must
// point at this very object.
const char undoCheckpointTag[] = "INTERNAL_CHECKPOINT";

undo_action::~undo_action() = default;

bool undo_action::alreadyExecuted() const
{
    // Unless a subclass says otherwise an entry counts as applied, and UndoStack::push appends it
    // without calling redo.
    return true;
}

undo_checkpoint::undo_checkpoint() : undo_action(QStringLiteral("INTERNAL_CHECKPOINT"))
{
    tag = undoCheckpointTag;
}

undo_redo_func::undo_redo_func(QString name, Closure redo, Closure undo, bool executed)
    : undo_action(std::move(name)), redoClosure(std::move(redo)), undoClosure(std::move(undo)),
      executed(executed)
{
    // Tests the members because the parameters have been moved from by now.
    VX_REQUIRE(redoClosure && undoClosure, "an undo entry needs both closures");
}

// The flag flips only after the closure returned: a closure that throws leaves the entry in the
// state it had, and the stack puts it back where it was.
bool undo_redo_func::redo(CADDoc* doc)
{
    if (executed)
        return false;
    const bool ok = redoClosure(doc);
    // Flips even when the closure answered false, in step with UndoStack, which moves the entry to
    // its other list whatever the answer.
    executed = true;
    return ok;
}

bool undo_redo_func::undo(CADDoc* doc)
{
    if (!executed)
        return false;
    const bool ok = undoClosure(doc);
    executed = false;
    return ok;
}

// A null member (an action that found nothing to do) counts as an applied no-op.
mua2::mua2(QString name, UndoActionPtr first, UndoActionPtr second)
    : undo_action(std::move(name)), first(std::move(first)), second(std::move(second))
{}

bool mua2::redo(CADDoc* doc)
{
    // Each result is stored before the && so that the second member runs even when the first
    // answers false.
    const bool a = !first || first->redo(doc);
    const bool b = !second || second->redo(doc);
    return a && b;
}

bool mua2::undo(CADDoc* doc)
{
    const bool a = !first || first->undo(doc);
    const bool b = !second || second->undo(doc);
    return a && b;
}

bool mua2::alreadyExecuted() const
{
    // One pending member makes the pair pending, and UndoStack::push then calls its redo.
    return (!first || first->alreadyExecuted()) && (!second || second->alreadyExecuted());
}

namespace {

UndoActionPtr makeFunc(QString name, std::function<bool(CADDoc*)> redo, std::function<bool(CADDoc*)> undo,
                       bool executed)
{
    return std::make_shared<undo_redo_func>(std::move(name), std::move(redo), std::move(undo), executed);
}

// Wraps a closure that answers nothing; an empty one stays empty so the entry's check sees it.
undo_redo_func::Closure answerTrue(std::function<void(CADDoc*)> f)
{
    if (!f)
        return {};
    return [f = std::move(f)](CADDoc* doc) {
        f(doc);
        return true;
    };
}

undo_redo_func::Closure answerTrue(std::function<void()> f)
{
    if (!f)
        return {};
    return [f = std::move(f)](CADDoc*) {
        f();
        return true;
    };
}

} // namespace

UndoActionPtr CreateUndoRedoBool(QString name, std::function<bool(CADDoc*)> redo,
                                 std::function<bool(CADDoc*)> undo)
{
    // Starts as not executed, so pushing the entry is what performs the action.
    return makeFunc(std::move(name), std::move(redo), std::move(undo), false);
}

UndoActionPtr CreateUndoRedoAlreadyExecuted(QString name, std::function<bool(CADDoc*)> redo,
                                            std::function<bool(CADDoc*)> undo)
{
    // Starts as executed: pushing only records it, and the first closure to run is undo.
    return makeFunc(std::move(name), std::move(redo), std::move(undo), true);
}

UndoActionPtr CreateUndoRedoVoid(QString name, std::function<void(CADDoc*)> redo,
                                 std::function<void(CADDoc*)> undo)
{
    return makeFunc(std::move(name), answerTrue(std::move(redo)), answerTrue(std::move(undo)), false);
}

UndoActionPtr CreateUndoRedoAlreadyExecutedVoid(QString name, std::function<void(CADDoc*)> redo,
                                                std::function<void(CADDoc*)> undo)
{
    return makeFunc(std::move(name), answerTrue(std::move(redo)), answerTrue(std::move(undo)), true);
}

UndoActionPtr CreateUndoRedo(QString name, std::function<void()> redo, std::function<void()> undo)
{
    return makeFunc(std::move(name), answerTrue(std::move(redo)), answerTrue(std::move(undo)), false);
}

UndoActionPtr CreateUndo(QString name, UndoActionList members)
{
    // Actions answer a null entry when there is nothing to do; such a member is simply left out.
    members.erase(std::remove(members.begin(), members.end(), nullptr), members.end());
    // An empty list counts as executed, since all_of holds for no elements.
    const bool executed = std::all_of(members.cbegin(), members.cend(),
                                      [](const UndoActionPtr& m) { return m->alreadyExecuted(); });
    // Both closures share the one member list.
    auto shared = std::make_shared<const UndoActionList>(std::move(members));
    auto redo = [shared](CADDoc* doc) {
        bool ok = true;
        // The call stands left of && so that a failed member does not stop the later ones; one
        // false makes the whole answer false.
        for (const auto& m : *shared)
            ok = m->redo(doc) && ok;
        return ok;
    };
    auto undo = [shared](CADDoc* doc) {
        bool ok = true;
        // Later members may build on earlier ones, so A, B, C are undone as C, B, A.
        for (auto it = shared->crbegin(); it != shared->crend(); ++it)
            ok = (*it)->undo(doc) && ok;
        return ok;
    };
    return makeFunc(std::move(name), std::move(redo), std::move(undo), executed);
}

UndoActionPtr CreateUndo(QString name, UndoActionPtr first, UndoActionPtr second)
{
    // Null members are kept here, unlike in the list form, and mua2 steps over them.
    return std::make_shared<mua2>(std::move(name), std::move(first), std::move(second));
}
