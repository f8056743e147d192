/*
 * Builds undo steps through DocActions and checks what they do to the toolpath groups of a
 * document. A case makes groups from the fixture's toolpaths, asks for a step, hands it to
 * pushUndo(), which also runs it unless the step says it was executed already, and then walks
 * through undo and redo. Order and membership are compared as one line of text from layout().
 * Recalculation is seen through the valid flag: a case sets it to true and expects the step to
 * clear it. Signals of the toolpath manager are logged by a recorder, which a case clears before
 * the part it wants to observe.
 */
#include "actions/ToolpathActions.h"

#include "../document/docfixture.h"
#include "../toolpaths/mark_toolpath.h"

#include "base/threads/ThreadPool.h"

#include <atomic>
#include <chrono>
#include <thread>

using doctests::DocFixture;
using doctests::square;
using fixture::MarkToolpath;
using tsupport::SignalRecorder;

namespace {

// Holds six toolpaths t0 to t5 that belong to the document but start in no group, so a case places
// just those it needs and has loose ones left over.
struct PathsFixture : DocFixture
{
    PathsFixture()
    {
        ToolpathManager& m = doc->toolpathManager();
        // The watches are set once. refill() empties the document but keeps it, so its manager and
        // these connections last through all rounds of a table of cases.
        rec.watch(&m, &ToolpathManager::documentChanged, "doc");
        rec.watch(&m, &ToolpathManager::toolpathAdded, "added");
        rec.watch(&m, &ToolpathManager::toolpathRemoved, "removed");
        makePaths();
    }
    // A fresh start on the same document: making a document costs far more than emptying one.
    void refill()
    {
        doc->clear();
        makePaths();
        // This comes last, so that the signals sent while the document was emptied do not show up
        // in the log of the next case.
        rec.clear();
    }
    void makePaths()
    {
        // Emptying the list first keeps index and name in step: after a refill paths[3] is a new
        // toolpath that is again called t3.
        paths.clear();
        for (int i = 0; i < 6; ++i) {
            const QString name = QString("t%1").arg(i);
            paths.append(MarkToolpath::create(doc.get(), name));
            // The label is tied to the address as an IToolpath, which lets a log entry read
            // "removed(t1)" instead of naming a bare signal.
            rec.label(static_cast<IToolpath*>(paths[i].get()), name);
        }
    }
    ToolpathManager& manager() { return doc->toolpathManager(); }
    // A group of the document holding the given toolpaths, in order.
    ToolpathGroup::Ptr group(const QString& name, std::initializer_list<int> members)
    {
        ToolpathGroup::Ptr g = ToolpathGroup::create(doc.get());
        g->setName(name);
        for (int i : members)
            g->addToolpath(paths[i]);
        // The group joins the document after it has been filled, and behind the groups already
        // there, so the order of the calls is the order layout() shows.
        manager().addGroup(g);
        return g;
    }
    // "A[t0,t1] B[]": every group with its toolpaths, in order.
    QString layout()
    {
        QStringList out;
        for (const ToolpathGroup::Ptr& g : manager().groups()) {
            QStringList ids;
            for (const IToolpath::Ptr& t : g->at())
                ids.append(t->uuid());
            out.append(g->name() + "[" + ids.join(",") + "]");
        }
        return out.join(" ");
    }
    // Marks the toolpaths as calculated, so that a flag found false later must have been cleared
    // by the step run in between.
    void validateAll()
    {
        for (auto& p : paths)
            p->valid = true;
    }

    SignalRecorder rec;
    QVector<std::shared_ptr<MarkToolpath>> paths;
};

} // namespace

// Runs a table of deletions through push, undo and redo. Both forms of the action are covered, and
// pairs are given in either order, because the place a toolpath returns to must not depend on the
// order in which it was named.
TEST_CASE("toolpath actions: deleting toolpaths and undoing puts each back at its place")
{
    struct Case
    {
        const char* name;
        int first;
        int second; // -1: the one-toolpath form
        // The layout expected after the push and again after the redo.
        const char* deleted;
    };
    // A holds t0 t1 t2, B holds t3; t5 is in no group.
    const Case cases[] = {
        {"the only toolpath of a group", 3, -1, "A[t0,t1,t2] B[]"},
        {"a middle one", 1, -1, "A[t0,t2] B[t3]"},
        {"two of one group, lower first", 0, 2, "A[t1] B[t3]"},
        {"two of one group, higher first", 2, 0, "A[t1] B[t3]"},
        {"neighbours, higher first", 1, 0, "A[t2] B[t3]"},
        {"two in different groups", 3, 1, "A[t0,t2] B[]"},
        {"the first in no group", 5, 2, "A[t0,t1] B[t3]"},
        {"the second in no group", 0, 5, "A[t1,t2] B[t3]"},
    };
    PathsFixture f;
    for (const Case& c : cases) {
        CAPTURE(c.name);
        f.refill();
        f.group("A", {0, 1, 2});
        f.group("B", {3});
        // The sign of second picks the overload. A pair where one toolpath is in no group must
        // still give a step for the other: {5, 2} deletes t2 alone.
        const UndoActionPtr step =
            c.second < 0
                ? DocActions::removeMachineOpAction(f.doc.get(), f.paths[c.first])
                : DocActions::removeMachineOpAction(f.doc.get(), f.paths[c.first], f.paths[c.second]);
        // A null step has to stop the case here, as the next line reads its name.
        REQUIRE(step);
        CHECK(step->name == "Delete Toolpath");
        f.doc->pushUndo(step);
        CHECK(f.layout() == c.deleted);
        // Set after the deletion, so the false flag checked below comes from the undo and not from
        // the delete.
        f.validateAll();
        f.doc->undo();
        // For {2, 0} the delete leaves A[t1]. Undo has to bring t0 back to index 0 and t2 to index
        // 2, although t2 was named first; appending them would give A[t1,t2,t0] or the like.
        CHECK(f.layout() == "A[t0,t1,t2] B[t3]");
        // t5 was in no group and is not put back, so for {5, 2} the flag of t2 is looked at. In
        // the other cases it is the flag of the first toolpath.
        CHECK_FALSE(f.paths[c.first == 5 ? c.second : c.first]->valid); // calculated again
        f.doc->redo();
        CHECK(f.layout() == c.deleted);
    }
}

// A null step is the answer whenever there is nothing to act on, so callers have to test the
// result before they push it.
TEST_CASE("toolpath actions: nothing to delete gives no step")
{
    PathsFixture f;
    const ToolpathGroup::Ptr a = f.group("A", {0});
    CHECK_FALSE(DocActions::removeMachineOpAction(f.doc.get(), f.paths[4]));
    CHECK_FALSE(DocActions::removeMachineOpAction(f.doc.get(), f.paths[4], f.paths[5]));
    // This group belongs to the document by its constructor argument but was not added to the
    // manager, so there is no place to remove it from.
    const ToolpathGroup::Ptr loose = ToolpathGroup::create(f.doc.get());
    CHECK_FALSE(DocActions::removeToolpathGroup(f.doc.get(), loose));
    CHECK_FALSE(DocActions::removeToolpathGroup(f.doc.get(), nullptr));
    // The reference t4 is in no group, which leaves no position for t1 to go to.
    CHECK_FALSE(DocActions::addMachineOpAction(f.doc.get(), f.paths[1], f.paths[4], true));
}

TEST_CASE("toolpath actions: a deleted toolpath already put back is not inserted twice")
{
    PathsFixture f;
    const ToolpathGroup::Ptr a = f.group("A", {0, 1});
    f.doc->pushUndo(DocActions::removeMachineOpAction(f.doc.get(), f.paths[0]));
    // Appends t0, so A now reads t1, t0 rather than the t0, t1 it had before the delete.
    a->addToolpath(f.paths[0]); // someone else restored it meanwhile
    f.doc->undo();
    // The order shows that undo found t0 present and left it where it was, neither adding a second
    // one nor moving it back to index 0.
    CHECK(f.layout() == "A[t1,t0]");
}

TEST_CASE("toolpath actions: deleting a group of three and undoing")
{
    PathsFixture f;
    f.group("A", {0});
    const ToolpathGroup::Ptr b = f.group("B", {1, 2, 3});
    f.group("C", {4});
    const UndoActionPtr step = DocActions::removeToolpathGroup(f.doc.get(), b);
    REQUIRE(step);
    CHECK(step->name == "Delete Toolpath Group");
    // Building the groups has sent signals too; they must not count towards the step.
    f.rec.clear();
    f.doc->pushUndo(step);
    // The toolpaths are reported one by one in group order, and the document change follows once
    // at the end, not once per toolpath.
    CHECK(f.rec.take() == QStringList{"removed(t1)", "removed(t2)", "removed(t3)", "doc"});
    CHECK(f.layout() == "A[t0] C[t4]");
    CHECK(b->count() == 3); // the group keeps its toolpaths while it is out

    f.validateAll();
    f.doc->undo();
    // B returns to index 1, between A and C, and not to the end of the list.
    CHECK(f.layout() == "A[t0] B[t1,t2,t3] C[t4]");
    // Just the first three entries are compared; what undo reports after them is left open here.
    CHECK(f.rec.take().mid(0, 3) == QStringList{"added(t1)", "added(t2)", "added(t3)"});
    for (int i : {1, 2, 3})
        CHECK_FALSE(f.paths[i]->valid);
    // t0 sits in another group, so restoring B must not cost it its calculated state.
    CHECK(f.paths[0]->valid);
}

// The new toolpath lands in the group of the reference, at the reference's index when before is
// true and one behind it otherwise. With t2 at index 2 of A, that is index 2 or 3.
TEST_CASE("toolpath actions: adding next to a reference")
{
    struct Case
    {
        const char* name;
        int reference;
        bool before;
        const char* added;
    };
    const Case cases[] = {
        {"in front of the first", 0, true, "A[t5,t0,t1,t2] B[t3]"},
        {"behind the first", 0, false, "A[t0,t5,t1,t2] B[t3]"},
        {"in front of the last", 2, true, "A[t0,t1,t5,t2] B[t3]"},
        {"behind the last", 2, false, "A[t0,t1,t2,t5] B[t3]"},
        {"behind the only one of another group", 3, false, "A[t0,t1,t2] B[t3,t5]"},
    };
    PathsFixture f;
    for (const Case& c : cases) {
        CAPTURE(c.name);
        f.refill();
        f.group("A", {0, 1, 2});
        f.group("B", {3});
        const UndoActionPtr step =
            DocActions::addMachineOpAction(f.doc.get(), f.paths[5], f.paths[c.reference], c.before);
        REQUIRE(step);
        CHECK(step->name == "Add Toolpath");
        f.doc->pushUndo(step);
        CHECK(f.layout() == c.added);
        CHECK_FALSE(f.paths[5]->valid);
        f.doc->undo();
        CHECK(f.layout() == "A[t0,t1,t2] B[t3]");
        f.doc->redo();
        CHECK(f.layout() == c.added);
    }
}

TEST_CASE("toolpath actions: vectors added to toolpaths and taken out again")
{
    PathsFixture f;
    f.group("A", {0, 1});
    const auto e1 = square(0, 0);
    const auto e2 = square(20, 0);
    f.doc->addElements({e1, e2});
    // t0 holds e1 before the step, so adding e1 again tests that an identifier is not listed
    // twice, while t1 starts empty.
    f.paths[0]->addElementId(e1->id());

    // Both elements go to both toolpaths: the two lists are combined, not paired by index.
    const UndoActionPtr step = DocActions::addElementsToToolpaths({e1, e2}, {f.paths[0], f.paths[1]});
    REQUIRE(step);
    CHECK(step->name == "Add Vectors to Toolpaths");
    f.doc->pushUndo(step);
    CHECK(f.paths[0]->elementIds() == QStringList{e1->id(), e2->id()}); // no second e1
    CHECK(f.paths[1]->elementIds() == QStringList{e1->id(), e2->id()});
    f.doc->undo();
    // Undo takes out what the step named, including what t0 held before.
    CHECK(f.paths[0]->elementIds().isEmpty());
    CHECK(f.paths[1]->elementIds().isEmpty());
    f.doc->redo();
    CHECK(f.paths[1]->elementIds() == QStringList{e1->id(), e2->id()});
}

TEST_CASE("toolpath actions: Add Toolpath")
{
    SUBCASE("a document without groups gets Group 1")
    {
        PathsFixture f;
        const UndoActionPtr step = DocActions::createAddToolpathAction(f.doc.get(), f.paths[0], QString());
        REQUIRE(step);
        CHECK_FALSE(step->alreadyExecuted());
        f.doc->pushUndo(step);
        CHECK(f.layout() == "Group 1[t0]");
        CHECK_FALSE(f.paths[0]->valid);
        f.doc->undo();
        // Undo takes the toolpath out but leaves the group that the step had to create.
        CHECK(f.layout() == "Group 1[]");
    }
    SUBCASE("an unknown group uuid means the last group")
    {
        PathsFixture f;
        f.group("A", {0});
        f.group("B", {1});
        f.doc->pushUndo(DocActions::createAddToolpathAction(f.doc.get(), f.paths[2], "{no such group}"));
        CHECK(f.layout() == "A[t0] B[t1,t2]");
    }
    SUBCASE("a toolpath the command placed: recorded, not added twice; redo appends at the end")
    {
        PathsFixture f;
        const ToolpathGroup::Ptr a = f.group("A", {0, 1});
        f.group("B", {3});
        // t2 is attached to A and then moved to the front by hand. That position differs from the
        // end, where the action itself would add it, so the checks can tell the two apart.
        f.manager().attachToolpath(f.paths[2], a);
        a->removeToolpath(f.paths[2]);
        a->insertToolpath(f.paths[2], 0); // the command put it in front
        const UndoActionPtr step = DocActions::createAddToolpathAction(f.doc.get(), f.paths[2], a->uuid());
        REQUIRE(step);
        // The step found t2 in a group already, so pushing it records it without running it and t2
        // stays at index 0.
        CHECK(step->alreadyExecuted());
        f.doc->pushUndo(step);
        CHECK(f.layout() == "A[t2,t0,t1] B[t3]");
        f.doc->undo();
        CHECK(f.layout() == "A[t0,t1] B[t3]");
        f.validateAll();
        f.doc->redo();
        // The front position is not remembered: redo adds t2 like a new toolpath, so it comes back
        // at index 2 instead of 0.
        CHECK(f.layout() == "A[t0,t1,t2] B[t3]");
        CHECK_FALSE(f.paths[2]->valid);
    }
    SUBCASE("redo into a group that holds the toolpath still recalculates it")
    {
        PathsFixture f;
        const ToolpathGroup::Ptr a = f.group("A", {0});
        const UndoActionPtr step = DocActions::createAddToolpathAction(f.doc.get(), f.paths[1], a->uuid());
        f.doc->pushUndo(step);
        f.doc->undo();
        // Puts t1 back between undo and redo, so redo meets a group that already has it. It must
        // not add a second one, yet must still clear the valid flag.
        a->addToolpath(f.paths[1]);
        f.validateAll();
        f.doc->redo();
        CHECK(f.layout() == "A[t0,t1]");
        CHECK_FALSE(f.paths[1]->valid);
    }
    SUBCASE("undo of an add whose toolpath is gone changes nothing")
    {
        PathsFixture f;
        const ToolpathGroup::Ptr a = f.group("A", {0});
        f.doc->pushUndo(DocActions::createAddToolpathAction(f.doc.get(), f.paths[1], a->uuid()));
        a->removeToolpath(f.paths[1]);
        f.rec.clear();
        f.doc->undo();
        CHECK(f.layout() == "A[t0]");
        // Not one of the three watched signals is sent, so an undo without effect does not report
        // a change either.
        CHECK(f.rec.log().isEmpty());
    }
    SUBCASE("the list form leaves placed toolpaths where they are")
    {
        PathsFixture f;
        f.group("A", {0});
        const ToolpathGroup::Ptr b = f.group("B", {1});
        // The empty uuid means the last group, B. t0 already lies in A and stays there, while t2
        // and t3 are added in list order.
        const UndoActionPtr step = DocActions::createAddToolpathAction(
            f.doc.get(), QVector<IToolpath::Ptr>{f.paths[2], f.paths[0], f.paths[3]}, QString());
        REQUIRE(step);
        // One placed toolpath does not make the whole list executed; the push still has to add the
        // other two.
        CHECK_FALSE(step->alreadyExecuted());
        f.validateAll();
        f.doc->pushUndo(step);
        CHECK(f.layout() == "A[t0] B[t1,t2,t3]");
        // t0 was not added by the step, so it keeps its calculated state.
        CHECK(f.paths[0]->valid);
        CHECK_FALSE(f.paths[2]->valid);
        f.doc->undo();
        // Undo removes every listed toolpath, also the one that was placed before.
        CHECK(f.layout() == "A[] B[t1]");
    }
}

TEST_CASE("toolpath actions: an added toolpath is followed by the document")
{
    PathsFixture f;
    f.doc->pushUndo(DocActions::createAddToolpathAction(f.doc.get(), f.paths[0], QString()));
    // t1 enters through the other action, so that both ways of adding a toolpath are shown to
    // connect it to the document.
    f.doc->pushUndo(DocActions::addMachineOpAction(f.doc.get(), f.paths[1], f.paths[0], false));
    // A recorder made after the pushes, so the two entries below come from the two addElementId()
    // calls alone.
    SignalRecorder r;
    r.watch(f.doc.get(), &CADDoc::toolpathChanged, "toolpathChanged");
    f.paths[0]->addElementId("{a}");
    f.paths[1]->addElementId("{b}");
    CHECK(r.log() == QStringList{"toolpathChanged", "toolpathChanged"});
}

TEST_CASE("toolpath actions: undoing Add Toolpath waits for running calculations")
{
    PathsFixture f;
    f.doc->pushUndo(DocActions::createAddToolpathAction(f.doc.get(), f.paths[0], QString()));
    // Atomic because a pool thread writes it while this thread reads it. The job holds a reference
    // to it, so the job has to end before this scope does.
    std::atomic<bool> done{false};
    f.manager().pool().AddJob([&done] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        done = true;
    });
    f.doc->undo();
    // The job sleeps for 150 ms before it sets the flag, so an undo that returned without waiting
    // would find it still false.
    CHECK(done.load());
    CHECK(f.layout() == "Group 1[]");
}
