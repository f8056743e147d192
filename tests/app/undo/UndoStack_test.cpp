/*
 * Checks the undo stack by comparing four things after a run: which closures ran and in what
 * order, what undo and redo answered, and what each of the two lists holds. Most cases are rows of
 * a table, each a short script that Script parses and runs on a fresh stack whose entries log to a
 * Recorder. The later tests cover what names alone cannot show: entry identity, tags compared by
 * address, calls made from inside a running undo, and a closure that throws.
 */
#include "undo/UndoStack.h"
#include "undo_recording.h"

#include <doctest/doctest.h>

#include <sstream>
#include <stdexcept>

using undotest::markerDoc;
using undotest::Recorder;

namespace {

// Runs a script of stack operations, separated by spaces:
//   A       push a new entry A (any capital letter); A' built executed; A? closures answer false
//   [ABC]   push a composite over new members (same suffixes inside); [] has no members
//   (AB)    push a two-entry composite
//   0       push a null entry
//   #       push a checkpoint          k   collapse to the checkpoint under the name K
//   x       remove the checkpoints     u   undo       r   redo
//   c       clear                      cr  clear the redo list
struct Script
{
    // Declared before the stack, so the recorder that made the entries outlives the stack holding
    // them.
    Recorder rec;
    UndoStack stack{markerDoc()};
    std::string answers; // "u1 r0 ..."

    // Reads one letter and at most one suffix per entry: "A'B" gives A built as executed and B as
    // an ordinary entry. An empty spec gives an empty list.
    UndoActionList members(const std::string& spec)
    {
        UndoActionList out;
        for (size_t i = 0; i < spec.size(); ++i) {
            const std::string name(1, spec[i]);
            const bool executed = i + 1 < spec.size() && spec[i + 1] == '\'';
            const bool fails = i + 1 < spec.size() && spec[i + 1] == '?';
            // Steps over the suffix, which would otherwise be read as the name of another entry.
            if (executed || fails)
                ++i;
            out.append(rec.entry(name, executed, !fails));
        }
        return out;
    }

    void run(const std::string& script)
    {
        std::istringstream in(script);
        std::string t;
        while (in >> t) {
            // The whole token, brackets and suffixes included, becomes the name of a composite,
            // which is why the lists in the table show texts such as "[AB?C]".
            const QString name = QString::fromStdString(t);
            if (t == "u" || t == "r") {
                const bool ok = t == "u" ? stack.undo() : stack.redo();
                // The answer is joined to its letter, so an undo that succeeds and a redo that
                // does not give "u1 r0".
                answers += (answers.empty() ? "" : " ") + t + (ok ? "1" : "0");
            } else if (t == "#") {
                stack.pushCheckpoint();
            } else if (t == "k") {
                stack.collapseToCheckpoint("K");
            } else if (t == "x") {
                stack.removeCheckpoints();
            } else if (t == "c") {
                stack.clear();
            } else if (t == "cr") {
                stack.clearRedo();
            } else if (t == "0") {
                stack.push(nullptr);
            } else if (t.front() == '[') {
                // Drops the first and last character: "[ABC]" has five, so three are taken from
                // index 1. For "[]" the length is zero and the composite gets no members.
                stack.push(CreateUndo(name, members(t.substr(1, t.size() - 2))));
            } else if (t.front() == '(') {
                const auto m = members(t.substr(1, t.size() - 2));
                // The two-entry form takes its members separately, so the count must be right
                // before they are indexed.
                REQUIRE(m.size() == 2);
                stack.push(CreateUndo(name, m[0], m[1]));
            } else {
                const auto m = members(t);
                // Letters run together without brackets, such as "AB", are a mistake in the script
                // and stop the test here.
                REQUIRE(m.size() == 1);
                // The entry keeps the plain letter as its name; the suffix only says how it is built.
                stack.push(m[0]);
            }
        }
    }

    // Writes the list from oldest to newest, with checkpoints as "#" whatever their name. Static,
    // so tests that build their own stack can use it too.
    static std::string names(const UndoActionList& list)
    {
        std::string out;
        for (const auto& e : list)
            out += (out.empty() ? "" : " ") + (e->tag == undoCheckpointTag ? "#" : e->name.toStdString());
        return out;
    }
};

// One script and everything expected after it. In the row "A B u C", pushing A and B runs both, u
// takes B back and pushing C runs it, giving "+A +B -B +C"; the push also drops B, so the undo
// list is "A C" and the redo list is empty.
struct StackCase
{
    const char* script;
    const char* ran;     // closures, in order
    const char* answers; // of the undo and redo calls
    // The last name is the one undone next.
    const char* undoList;
    // Here too the last name goes next: "A B u u u" leaves "B A", and a redo would run A first.
    const char* redoList;
};

// clang-format off
const StackCase stackCases[] = {
    // script                          ran                              answers        undo list         redo list
    // pushing
    {"A B",                           "+A +B",                          "",            "A B",            ""},
    {"A u 0",                         "+A -A",                          "u1",          "",               "A"},
    {"A u B'",                        "+A -A",                          "u1",          "B",              ""},
    {"A u #",                         "+A -A",                          "u1",          "#",              ""},
    // undo and redo
    {"u r",                           "",                               "u0 r0",       "",               ""},
    {"A B u u u",                     "+A +B -B -A",                    "u1 u1 u0",    "",               "B A"},
    {"A B u u r r r",                 "+A +B -B -A +A +B",              "u1 u1 r1 r1 r0", "A B",         ""},
    {"A B u C",                       "+A +B -B +C",                    "u1",          "A C",            ""},
    {"A' u r",                        "-A +A",                          "u1 r1",       "A",              ""},
    {"A? u r",                        "+A -A +A",                       "u0 r0",       "A",              ""},
    {"A # B u u r",                   "+A +B -B",                       "u1 u1 r1",    "A #",            "B"},
    // clearing
    {"A B u c",                       "+A +B -B",                       "u1",          "",               ""},
    {"A B u cr",                      "+A +B -B",                       "u1",          "A",              ""},
    {"A B u cr r",                    "+A +B -B",                       "u1 r0",       "A",              ""},
    // composites
    {"[] u r",                        "",                               "u1 r1",       "[]",             ""},
    {"[ABC] u r",                     "+A +B +C -C -B -A +A +B +C",     "u1 r1",       "[ABC]",          ""},
    {"[AB?C] u",                      "+A +B +C -C -B -A",              "u0",          "",               "[AB?C]"},
    {"[A'B'] u",                      "-B -A",                          "u1",          "",               "[A'B']"},
    {"[A'B] u",                       "+B -B -A",                       "u1",          "",               "[A'B]"},
    {"(AB) u r",                      "+A +B -A -B +A +B",              "u1 r1",       "(AB)",           ""},
    {"(A'B') u",                      "-A -B",                          "u1",          "",               "(A'B')"},
    // collapsing
    {"A B u k",                       "+A +B -B",                       "u1",          "A",              "B"},
    {"k",                             "",                               "",            "",               ""},
    {"A # k",                         "+A",                             "",            "A",              ""},
    {"# A B k u r",                   "+A +B -B -A +A +B",              "u1 r1",       "K",              ""},
    {"X # A B k u",                   "+X +A +B -B -A",                 "u1",          "X",              "K"},
    {"A # B # C D k",                 "+A +B +C +D",                    "",            "A # B K",        ""},
    {"# A B u k",                     "+A +B -B",                       "u1",          "K",              "B"},
    {"# A' B' k",                     "",                               "",            "K",              ""},
    {"# A k k",                       "+A",                             "",            "K",              ""},
    // checkpoints are removed in place, and only from the undo list
    {"A # B # C x",                   "+A +B +C",                       "",            "A B C",          ""},
    {"A # B # C D u x",               "+A +B +C +D -D",                 "u1",          "A B C",          "D"},
    {"# # x",                         "",                               "",            "",               ""},
    // everything above the lowest checkpoint, and that checkpoint, undone one by one
    {"A # B C u u u",                 "+A +B +C -C -B",                 "u1 u1 u1",    "A",              "C B #"},
};
// clang-format on

} // namespace

TEST_CASE("stack operations over a recording document")
{
    for (const auto& c : stackCases) {
        // Names the failing row in the report, since all rows share the checks below.
        CAPTURE(c.script);
        Script s;
        s.run(c.script);
        // Order matters here. A list composite is undone backwards, "-C -B -A", while the
        // two-entry one is undone in the order it was done, "-A -B". Members built as executed are
        // not run again by the push, so "[A'B]" logs only "+B" at first.
        CHECK(s.rec.text() == c.ran);
        // A false answer does not stop the move between lists: "A? u r" answers "u0 r0", yet A
        // ends up on the undo list again. In "[AB?C] u" one failing member makes the whole answer
        // false, though all three are undone.
        CHECK(s.answers == c.answers);
        CHECK(Script::names(s.stack.undoList()) == c.undoList);
        CHECK(Script::names(s.stack.redoList()) == c.redoList);
        CHECK(s.stack.canUndo() == !s.stack.undoList().isEmpty());
        CHECK(s.stack.canRedo() == !s.stack.redoList().isEmpty());
    }
}

// The table compares names only. Here the lists compare their pointers, so an entry replaced by an
// equal copy would be noticed.
TEST_CASE("a null push keeps the very same entries on both lists")
{
    Script s;
    s.run("A B u");
    // Copies taken before the push, with A left to undo and B left to redo.
    const UndoActionList undoBefore = s.stack.undoList();
    const UndoActionList redoBefore = s.stack.redoList();
    s.stack.push(nullptr);
    CHECK(s.stack.undoList() == undoBefore);
    CHECK(s.stack.redoList() == redoBefore);
}

TEST_CASE("checkpoint queries and the top tag")
{
    static const char commandTag[] = "CmdNodeEdit";
    // The same letters as the checkpoint tag, stored elsewhere: must not count as a checkpoint.
    static const char lookAlike[] = "INTERNAL_CHECKPOINT";
    // Compares addresses, not letters. If both names shared one array, the look-alike checks below
    // would prove nothing.
    REQUIRE(static_cast<const void*>(lookAlike) != static_cast<const void*>(undoCheckpointTag));

    // doctest runs the whole body again for each subcase, so every one starts from an empty stack.
    Recorder rec;
    UndoStack stack(markerDoc());
    // An empty stack has no top entry, and its queries must answer null and false.
    CHECK(stack.topTag() == nullptr);
    CHECK_FALSE(stack.topIsCheckpoint());
    CHECK_FALSE(stack.hasCheckpoint());

    // Sets the tag by pointer before the entry is pushed. The tag arrays are static and so outlive
    // the entries that point to them.
    auto tagged = [&](const char* name, const char* tag) {
        auto e = rec.entry(name);
        e->tag = tag;
        return e;
    };

    SUBCASE("checkpoints are found by the identity of their tag")
    {
        stack.pushCheckpoint();
        CHECK(stack.topIsCheckpoint());
        CHECK(stack.topTag() == undoCheckpointTag);
        stack.push(tagged("A", commandTag));
        CHECK_FALSE(stack.topIsCheckpoint());
        CHECK(stack.hasCheckpoint());
        CHECK(stack.topTag() == commandTag);
        stack.push(rec.entry("B"));
        // B carries no tag, and the query does not look further down to A or the checkpoint.
        CHECK(stack.topTag() == nullptr);
        stack.removeCheckpoints();
        CHECK_FALSE(stack.hasCheckpoint());
        // Any entry given the checkpoint tag is a checkpoint to the queries.
        stack.push(tagged("C", undoCheckpointTag));
        CHECK(stack.topIsCheckpoint());
    }

    SUBCASE("a look-alike tag is not a checkpoint")
    {
        stack.push(rec.entry("A"));
        stack.push(tagged("L", lookAlike));
        stack.push(rec.entry("B"));
        CHECK_FALSE(stack.hasCheckpoint());
        // No checkpoint is found, so nothing is folded and all three entries stay.
        stack.collapseToCheckpoint("K");
        CHECK(Script::names(stack.undoList()) == "A L B");
        // Takes B off the top so that the look-alike entry itself answers the top queries.
        stack.undo();
        CHECK_FALSE(stack.topIsCheckpoint());
        CHECK(stack.topTag() == lookAlike);
        stack.removeCheckpoints();
        CHECK(Script::names(stack.undoList()) == "A L");
    }

    SUBCASE("a collapsed step carries no tag")
    {
        stack.pushCheckpoint();
        stack.push(tagged("A", commandTag));
        stack.collapseToCheckpoint("K");
        // K takes the place of both the checkpoint and A, and inherits the tag of neither.
        CHECK(stack.topTag() == nullptr);
        CHECK(stack.undoList().last()->name == "K");
    }
}

TEST_CASE("undo and redo refuse to nest")
{
    Recorder rec;
    UndoStack stack(markerDoc());
    std::string seen;
    UndoActionList undoSeen, redoSeen;
    // An undo closure that, like one spinning an event loop, lets the user ask again meanwhile.
    auto reentrant = CreateUndoRedoBool(
        "Remove Toolpath", [](CADDoc*) { return true; },
        [&](CADDoc*) {
            // Copies of both lists in the middle of the undo. The running entry is on neither: it
            // has left the undo list and joins the redo list only once its closure returns.
            undoSeen = stack.undoList();
            redoSeen = stack.redoList();
            seen += stack.isRunning() ? "running " : "idle ";
            seen += stack.undo() ? "u1 " : "u0 ";
            seen += stack.redo() ? "r1" : "r0";
            // The refused calls must leave both lists exactly as they were a moment ago.
            CHECK(stack.undoList() == undoSeen);
            CHECK(stack.redoList() == redoSeen);
            return true;
        });
    stack.push(rec.entry("A"));
    stack.push(rec.entry("B"));
    stack.undo();
    stack.push(reentrant); // drops B from the redo list
    stack.push(rec.entry("C"));
    // Leaves C to redo and the reentrant entry on top of A, so the nested undo and redo each have
    // something they could wrongly act on.
    stack.undo();
    CHECK(Script::names(stack.redoList()) == "C");

    // The outer undo still succeeds, although the calls nested in it were refused.
    CHECK(stack.undo());
    CHECK(seen == "running u0 r0");
    CHECK(Script::names(undoSeen) == "A");
    CHECK(Script::names(redoSeen) == "C");
    CHECK_FALSE(stack.isRunning());
    CHECK(Script::names(stack.undoList()) == "A");
    CHECK(Script::names(stack.redoList()) == "C Remove Toolpath");
    // The stack works normally again afterwards.
    CHECK(stack.redo());
    // The first redo takes the reentrant entry, whose redo closure logs nothing; this one reaches
    // C and adds the final "+C" to the log.
    CHECK(stack.redo());
    CHECK(rec.text() == "+A +B -B +C -C +C");
}

TEST_CASE("a closure that throws leaves the entry where it was and the stack usable")
{
    // Closing the program unwinds nested event loops with an exception, through the closure that
    // runs one.
    UndoStack stack(markerDoc());
    // The first undo sees 1 and throws, leaving 0; the second sees 0 and counts itself in undone.
    int throws = 1;
    int undone = 0;
    stack.push(CreateUndoRedoBool(
        "Step", [](CADDoc*) { return true; },
        [&](CADDoc*) {
            if (throws-- > 0)
                throw std::runtime_error("closing");
            ++undone;
            return true;
        }));
    CHECK_THROWS_AS(stack.undo(), std::runtime_error);
    // The running mark must be cleared while the exception unwinds, or every later undo and redo
    // would be refused as nested.
    CHECK_FALSE(stack.isRunning());
    CHECK(Script::names(stack.undoList()) == "Step");
    CHECK(stack.redoList().isEmpty());
    // The entry must still count as done after the failed undo, since its change was never taken
    // back.
    CHECK(stack.undoList().last()->alreadyExecuted());
    CHECK(stack.undo());
    // Only the second attempt got past the throw, so the change is taken back once.
    CHECK(undone == 1);
    CHECK(Script::names(stack.redoList()) == "Step");
}
