/*
 * Checks the undo entries returned by the builders and the two composite forms of CreateUndo, by
 * running them and comparing what their closures wrote to a Recorder's log. The single-entry
 * builders go through one table and one shared script of calls, the composites through a subcase
 * per rule. Three things are compared throughout: the order in the log, the answer of each call
 * and alreadyExecuted(). The closures keep a reference to the recorder, so it is declared before
 * the entries that use it.
 */
#include "undo/undo_action.h"
#include "undo_recording.h"

#include <doctest/doctest.h>

#include <functional>

using undotest::markerDoc;
using undotest::Recorder;

namespace {

// One row per builder: whether the entry starts applied, and whether it answers true whatever
// happens (the forms whose closures answer nothing).
struct BuilderCase
{
    const char* label;
    bool executed;
    bool alwaysTrue;
    // ok is what both closures answer; the three builders with alwaysTrue set ignore it, because
    // their closures return nothing.
    std::function<UndoActionPtr(Recorder&, bool ok)> build;
};

std::vector<BuilderCase> builderCases()
{
    // Captured by value all the way down into the closures, which run long after this function has
    // returned.
    auto logged = [](Recorder& r, const char* what, CADDoc* doc) {
        r.log.push_back(std::string(what) + (doc == markerDoc() ? "" : "?"));
    };
    return {
        {"CreateUndoRedoBool", false, false,
         [=](Recorder& r, bool ok) {
             // The comma logs first and then yields ok, so a closure that answers false has still
             // left its mark.
             return CreateUndoRedoBool(
                 "Step", [&r, ok, logged](CADDoc* d) { return logged(r, "+", d), ok; },
                 [&r, ok, logged](CADDoc* d) { return logged(r, "-", d), ok; });
         }},
        {"CreateUndoRedoAlreadyExecuted", true, false,
         [=](Recorder& r, bool ok) {
             return CreateUndoRedoAlreadyExecuted(
                 "Step", [&r, ok, logged](CADDoc* d) { return logged(r, "+", d), ok; },
                 [&r, ok, logged](CADDoc* d) { return logged(r, "-", d), ok; });
         }},
        {"CreateUndoRedoVoid", false, true,
         [=](Recorder& r, bool) {
             return CreateUndoRedoVoid(
                 "Step", [&r, logged](CADDoc* d) { logged(r, "+", d); },
                 [&r, logged](CADDoc* d) { logged(r, "-", d); });
         }},
        {"CreateUndoRedoAlreadyExecutedVoid", true, true,
         [=](Recorder& r, bool) {
             return CreateUndoRedoAlreadyExecutedVoid(
                 "Step", [&r, logged](CADDoc* d) { logged(r, "+", d); },
                 [&r, logged](CADDoc* d) { logged(r, "-", d); });
         }},
        {"CreateUndoRedo", false, true,
         [](Recorder& r, bool) {
             // These closures receive no document, so this row can't tell which one the entry was
             // given.
             return CreateUndoRedo(
                 "Step", [&r] { r.log.push_back("+"); }, [&r] { r.log.push_back("-"); });
         }},
    };
}

} // namespace

TEST_CASE("every builder makes a guarded entry with its name, a null tag and its starting state")
{
    for (const auto& c : builderCases()) {
        CAPTURE(c.label);
        Recorder r;
        // For the rows with alwaysTrue the second pass expects the same answers as the first,
        // which shows that ok has no influence there.
        for (bool ok : {true, false}) {
            CAPTURE(ok);
            // One recorder serves both passes, and the text compared at the end must hold this
            // pass alone.
            r.log.clear();
            const auto e = c.build(r, ok);
            const bool answers = ok || c.alwaysTrue;
            CHECK(e->name == "Step");
            CHECK(e->tag == nullptr);
            CHECK(e->alreadyExecuted() == c.executed);
            CHECK(r.log.empty()); // building runs nothing

            // The call that matches the state runs; a second one in a row answers false and runs
            // nothing, even when the closure answered false the first time.
            auto forward = c.executed ? &undo_action::undo : &undo_action::redo;
            // The script is written once for both starting states. An entry built unapplied goes
            // redo then undo and logs "+ -"; one built applied goes undo then redo and logs "- +".
            auto backward = c.executed ? &undo_action::redo : &undo_action::undo;
            const std::string fwd = c.executed ? "-" : "+";
            const std::string bwd = c.executed ? "+" : "-";
            // The call that doesn't fit the starting state is refused before anything has run, for
            // instance undo on a fresh CreateUndoRedoBool entry.
            CHECK(((*e).*backward)(markerDoc()) == false);
            CHECK(r.text().empty());
            CHECK(((*e).*forward)(markerDoc()) == answers);
            // The state flips even in the pass where the closure answered false; a failed step
            // still counts as made.
            CHECK(e->alreadyExecuted() != c.executed);
            CHECK(((*e).*forward)(markerDoc()) == false);
            CHECK(((*e).*backward)(markerDoc()) == answers);
            CHECK(e->alreadyExecuted() == c.executed);
            // A "?" would mean a closure was handed another document than the stack's.
            CHECK(r.text() == fwd + " " + bwd);
        }
    }
}

TEST_CASE("the checkpoint entry")
{
    undo_checkpoint cp;
    CHECK(cp.name == "INTERNAL_CHECKPOINT");
    CHECK(cp.tag == undoCheckpointTag);
    // Reads the text as well, so changing the constant's wording fails here even though the entry
    // and the constant still agree.
    CHECK(std::string(cp.tag) == "INTERNAL_CHECKPOINT");
    CHECK(cp.alreadyExecuted());
    // Neither call has a guard: both always answer true.
    CHECK(cp.undo(markerDoc()));
    // A guarded entry would refuse this second undo in a row.
    CHECK(cp.undo(markerDoc()));
    CHECK(cp.redo(markerDoc()));
    // The state is still applied after two undos and a redo, so these calls don't track it.
    CHECK(cp.alreadyExecuted());
}

TEST_CASE("composite over a member list")
{
    // doctest runs the whole case again for each subcase, so each one starts with an empty log.
    Recorder r;

    SUBCASE("no members: built executed, both calls answer true")
    {
        // With no member left to be unapplied, the composite counts as applied from the start.
        const auto e = CreateUndo("Nothing", {});
        CHECK(e->name == "Nothing");
        CHECK(e->tag == nullptr);
        CHECK(e->alreadyExecuted());
        CHECK(e->undo(markerDoc()));
        CHECK(e->redo(markerDoc()));
    }

    SUBCASE("redo runs first to last, undo last to first")
    {
        const auto e = CreateUndo("Three", {r.entry("A"), r.entry("B"), r.entry("C")});
        CHECK_FALSE(e->alreadyExecuted());
        CHECK(e->redo(markerDoc()));
        CHECK(e->alreadyExecuted());
        CHECK(e->undo(markerDoc()));
        CHECK(r.text() == "+A +B +C -C -B -A");
    }

    SUBCASE("a member that answers false does not stop the others")
    {
        // B logs and then answers false, so the composite's answer is false while C after it, and
        // A on the way back, still run.
        const auto e = CreateUndo("Three", {r.entry("A"), r.entry("B", false, false), r.entry("C")});
        CHECK_FALSE(e->redo(markerDoc()));
        CHECK_FALSE(e->undo(markerDoc()));
        CHECK(r.text() == "+A +B +C -C -B -A");
        // The composite's own flag flipped both times, like any entry's.
        CHECK_FALSE(e->alreadyExecuted());
    }

    SUBCASE("built executed only when every member is applied at the time")
    {
        // Both true, then each position false in turn, so looking at only the first or the last
        // member would fail.
        CHECK(CreateUndo("X", {r.entry("A", true), r.entry("B", true)})->alreadyExecuted());
        CHECK_FALSE(CreateUndo("X", {r.entry("A", true), r.entry("B")})->alreadyExecuted());
        CHECK_FALSE(CreateUndo("X", {r.entry("A"), r.entry("B", true)})->alreadyExecuted());
    }

    SUBCASE("members already applied guard themselves, so only the others run")
    {
        const auto e = CreateUndo("Mixed", {r.entry("A", true), r.entry("B")});
        CHECK_FALSE(e->redo(markerDoc())); // A answers false: it was applied
        // Both members are applied by now, A from the start and B through the redo, so both undo
        // and the answer is true.
        CHECK(e->undo(markerDoc()));
        CHECK(r.text() == "+B -B -A");
    }

    SUBCASE("members stay shared with whoever else holds them")
    {
        const auto a = r.entry("A");
        const auto e = CreateUndo("One", {a});
        // One owner is the local variable, the other the composite; the copy in the braced list is
        // gone once that statement ends.
        CHECK(a.use_count() == 2);
        CHECK(e->redo(markerDoc()));
        CHECK(a->alreadyExecuted());
        CHECK_FALSE(a->redo(markerDoc())); // the composite applied the very same object
        CHECK(r.text() == "+A");
    }

    SUBCASE("a null member, an action that had nothing to do, is left out")
    {
        const auto e = CreateUndo("Gaps", {nullptr, r.entry("A"), nullptr});
        // The nulls don't count towards the starting state: A alone decides it, and A is
        // unapplied.
        CHECK_FALSE(e->alreadyExecuted());
        CHECK(e->redo(markerDoc()));
        CHECK(e->undo(markerDoc()));
        CHECK(r.text() == "+A -A");
    }
}

TEST_CASE("two-entry composite")
{
    Recorder r;

    SUBCASE("undo runs the first before the second, as redo does")
    {
        // This overload differs from the list form on undo: two members in a list would log "-B
        // -A", here it is "-A -B". Swapping one form for the other therefore changes the undo
        // order.
        const auto e = CreateUndo("Pair", r.entry("A"), r.entry("B"));
        CHECK(e->name == "Pair");
        CHECK(e->tag == nullptr);
        CHECK_FALSE(e->alreadyExecuted());
        CHECK(e->redo(markerDoc()));
        CHECK(e->alreadyExecuted());
        CHECK(e->undo(markerDoc()));
        CHECK(r.text() == "+A +B -A -B");
    }

    SUBCASE("both always run; the answer is the AND")
    {
        // A answers false both ways and B is still run, so the answers must not be joined in a way
        // that skips the second call.
        const auto e = CreateUndo("Pair", r.entry("A", false, false), r.entry("B"));
        CHECK_FALSE(e->redo(markerDoc()));
        CHECK_FALSE(e->undo(markerDoc()));
        CHECK(r.text() == "+A +B -A -B");
    }

    SUBCASE("applied only when both members are; the second is asked only after the first")
    {
        bool secondAsked = false;
        // Reports itself applied and notes that it was asked, which makes the order of the
        // questions visible.
        struct Probe : undo_action
        {
            bool* asked;
            explicit Probe(bool* asked) : undo_action("Probe"), asked(asked) {}
            bool redo(CADDoc*) override { return true; }
            bool undo(CADDoc*) override { return true; }
            // The assignment both raises the flag and supplies the answer true.
            bool alreadyExecuted() const override { return *asked = true; }
        };
        // A is unapplied, which settles the answer. The flag would also show a question put while
        // the pair was being built.
        CHECK_FALSE(
            CreateUndo("Pair", r.entry("A"), std::make_shared<Probe>(&secondAsked))->alreadyExecuted());
        CHECK_FALSE(secondAsked);
        // With A applied the answer hangs on the second member, so the probe has to be asked.
        CHECK(
            CreateUndo("Pair", r.entry("A", true), std::make_shared<Probe>(&secondAsked))->alreadyExecuted());
        CHECK(secondAsked);
        CHECK_FALSE(CreateUndo("Pair", r.entry("A", true), r.entry("B"))->alreadyExecuted());
    }

    SUBCASE("no flag of its own: the members' guards decide what runs")
    {
        const auto e = CreateUndo("Pair", r.entry("A", true), r.entry("B"));
        // A refuses because it is applied, B runs, and the AND is false. In the repeat both
        // refuse, so the log gains nothing.
        CHECK_FALSE(e->redo(markerDoc()));
        CHECK_FALSE(e->redo(markerDoc()));
        CHECK(e->undo(markerDoc()));
        CHECK(r.text() == "+B -A -B");
    }

    SUBCASE("a null member is an applied no-op")
    {
        // Since null counts as applied and answers true, the pair's state and answers are simply
        // those of B.
        const auto e = CreateUndo("Pair", nullptr, r.entry("B"));
        CHECK_FALSE(e->alreadyExecuted());
        CHECK(e->redo(markerDoc()));
        CHECK(e->alreadyExecuted());
        CHECK(e->undo(markerDoc()));
        CHECK(r.text() == "+B -B");
    }
}
