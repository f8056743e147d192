// A long seeded run of every stack operation over a document that is a list of integers. The
// oracle replays the undo list, entry by entry, on the state at the last clear.
#include "undo/UndoStack.h"
#include "undo_recording.h"

#include "testrounds.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <map>
#include <random>

using undotest::markerDoc;

namespace {

using IntDoc = std::vector<int>;
using Transform = std::function<void(IntDoc&)>;

struct Run
{
    std::mt19937_64 rng;
    IntDoc doc;
    IntDoc base; // the document at the last clear
    UndoStack stack{markerDoc()};
    int faults = 0;

    // What each entry does, for the oracle. Keys are never reused while the map holds them: the weak
    // pointers below keep every entry's memory until the next clear. The serial tells a new entry
    // from an old one at the same place in the list.
    struct Known
    {
        Transform apply;
        int serial;
    };
    std::map<const undo_action*, Known> known;
    std::vector<std::weak_ptr<undo_action>> made;
    int nextSerial = 0;

    // Oracle cache: states after each prefix of the undo list.
    std::vector<int> cachedSerials;
    std::vector<IntDoc> cachedStates{IntDoc{}};

    int pick(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); }

    void remember(const UndoActionPtr& e, Transform t)
    {
        known[e.get()] = {std::move(t), nextSerial++};
        made.push_back(e);
    }

    // Where an entry acts: anywhere, or (for the two-entry composite, which undoes its members in
    // the order it redoes them) at the front, or by appending, two kinds that commute.
    enum class Where
    {
        Anywhere,
        Front,
        Append
    };

    // One entry inserting or removing one value, built against the state S it will be applied to;
    // S moves on as if it had been applied.
    UndoActionPtr makeEntry(IntDoc& s, Where where = Where::Anywhere)
    {
        const bool insert = where == Where::Append || s.empty() || (s.size() < 24 && pick(2) == 0);
        int pos = insert ? pick(int(s.size()) + 1) : pick(int(s.size()));
        if (where != Where::Anywhere)
            pos = where == Where::Front ? 0 : int(s.size());
        const int value = insert ? pick(1000) : s[pos];
        // An appended value is found at the end whatever happened at the front meanwhile.
        const bool atEnd = where == Where::Append;
        auto index = [pos, atEnd](const IntDoc& d, bool removing) {
            return atEnd ? int(d.size()) - (removing ? 1 : 0) : pos;
        };
        auto add = [index, value](IntDoc& d) { d.insert(d.begin() + index(d, false), value); };
        auto take = [index](IntDoc& d) { d.erase(d.begin() + index(d, true)); };
        Transform forward = insert ? Transform(add) : Transform(take);
        Transform backward = insert ? Transform(take) : Transform(add);
        // Checks the state before changing it, so a wrongly ordered run is a fault, not UB.
        auto guarded = [this, index, value](const Transform& t, bool removing) {
            return [this, index, value, t, removing] {
                const int i = index(doc, removing);
                const bool fits =
                    removing ? i >= 0 && i < int(doc.size()) && doc[i] == value : i <= int(doc.size());
                if (!fits) {
                    ++faults;
                    return;
                }
                t(doc);
            };
        };
        auto redo = guarded(forward, !insert);
        auto undo = guarded(backward, insert);
        UndoActionPtr e;
        switch (pick(3)) {
        case 0:
            e = CreateUndoRedoBool(
                "Bool", [redo](CADDoc*) { return redo(), true; }, [undo](CADDoc*) { return undo(), true; });
            break;
        case 1:
            e = CreateUndoRedoVoid(
                "Void", [redo](CADDoc*) { redo(); }, [undo](CADDoc*) { undo(); });
            break;
        default:
            e = CreateUndoRedo("NoDoc", redo, undo);
        }
        forward(s);
        remember(e, forward);
        return e;
    }

    // Members built against the document in turn; the first `applied` of them are applied by hand
    // beforehand, so the composite's redo must skip them.
    UndoActionList makeMembers(int count, int applied, Transform& all, bool pair = false)
    {
        IntDoc s = doc;
        UndoActionList members;
        std::vector<Transform> steps;
        for (int i = 0; i < count; ++i) {
            members.append(makeEntry(s, !pair ? Where::Anywhere : i == 0 ? Where::Front : Where::Append));
            steps.push_back(known[members.last().get()].apply);
        }
        for (int i = 0; i < applied; ++i)
            members[i]->redo(markerDoc());
        all = [steps](IntDoc& d) {
            for (const auto& t : steps)
                t(d);
        };
        return members;
    }

    void step()
    {
        const int op = pick(1000);
        if (op < 330) {
            IntDoc s = doc;
            stack.push(makeEntry(s));
        } else if (op < 430) {
            // The creator makes the change itself, then records it.
            IntDoc s = doc;
            auto e = makeEntry(s);
            e->redo(markerDoc());
            stack.push(CreateUndoRedoAlreadyExecuted(
                "Made", [e](CADDoc* d) { return e->redo(d); }, [e](CADDoc* d) { return e->undo(d); }));
            remember(stack.undoList().last(), known[e.get()].apply);
        } else if (op < 530) {
            const int count = pick(5);
            Transform all;
            auto members = makeMembers(count, pick(count + 1), all);
            stack.push(CreateUndo("Many", members));
            remember(stack.undoList().last(), all);
        } else if (op < 580) {
            Transform all;
            auto members = makeMembers(2, pick(3), all, true);
            stack.push(CreateUndo("Pair", members[0], members[1]));
            remember(stack.undoList().last(), all);
        } else if (op < 630) {
            stack.pushCheckpoint();
            remember(stack.undoList().last(), [](IntDoc&) {});
        } else if (op < 780) {
            stack.undo();
        } else if (op < 910) {
            stack.redo();
        } else if (op < 960) {
            collapse();
        } else if (op < 975) {
            stack.removeCheckpoints();
        } else if (op < 997) {
            stack.clearRedo();
        } else {
            clear();
        }
    }

    void collapse()
    {
        const UndoActionList before = stack.undoList();
        int top = before.size() - 1;
        while (top >= 0 && before[top]->tag != undoCheckpointTag)
            --top;
        stack.collapseToCheckpoint("Folded");
        if (top < 0) {
            CHECK(stack.undoList() == before);
            return;
        }
        std::vector<Transform> steps;
        for (int i = top + 1; i < before.size(); ++i)
            steps.push_back(known.at(before[i].get()).apply);
        const UndoActionList after = stack.undoList();
        REQUIRE(after.mid(0, top) == before.mid(0, top));
        if (steps.empty()) {
            CHECK(after.size() == top);
            return;
        }
        REQUIRE(after.size() == top + 1);
        CHECK(after.last()->name == "Folded");
        remember(after.last(), [steps](IntDoc& d) {
            for (const auto& t : steps)
                t(d);
        });
    }

    // Undoing everything gives the state at the last clear, redoing it all back gives today's;
    // then nothing may outlive the clear.
    void clear()
    {
        const IntDoc now = doc;
        const int depth = stack.undoList().size();
        while (stack.canUndo())
            stack.undo();
        CHECK(doc == base);
        // Entries undone before stay below on the redo list.
        for (int i = 0; i < depth; ++i)
            stack.redo();
        CHECK(doc == now);
        stack.clear();
        for (const auto& w : made)
            if (!w.expired()) {
                FAIL_CHECK("an entry outlived the clear");
                break;
            }
        made.clear();
        known.clear();
        base = doc;
        cachedSerials.clear();
        cachedStates.assign(1, base);
    }

    bool matchesOracle()
    {
        const auto& list = stack.undoList();
        size_t same = 0;
        while (same < cachedSerials.size() && same < size_t(list.size()) &&
               known.count(list[int(same)].get()) &&
               known.at(list[int(same)].get()).serial == cachedSerials[same])
            ++same;
        cachedSerials.resize(same);
        cachedStates.resize(same + 1);
        for (size_t i = same; i < size_t(list.size()); ++i) {
            const auto it = known.find(list[int(i)].get());
            if (it == known.end())
                return false;
            IntDoc s = cachedStates.back();
            it->second.apply(s);
            cachedStates.push_back(std::move(s));
            cachedSerials.push_back(it->second.serial);
        }
        return doc == cachedStates.back();
    }
};

} // namespace

TEST_CASE("100,000 random stack operations keep the document equal to its replayed history" *
          doctest::test_suite("slow"))
{
    Run run;
    run.rng = tsupport::MakeRng();
    int failedAt = -1;
    for (int i = 0, n = tsupport::TestRounds(100000); i < n && failedAt < 0; ++i) {
        run.step();
        if (run.faults || !run.matchesOracle())
            failedAt = i;
    }
    CHECK(failedAt == -1);
    CHECK(run.faults == 0);
    run.clear();
}
