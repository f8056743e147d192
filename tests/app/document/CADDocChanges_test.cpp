/*
 * Checks how a document turns edits into undo history, signals and delayed batches. A typical case
 * records the document's signals, makes a change and compares what was heard, in order, with the
 * expected list. Element setters normally mark the document at once, while the views' notice waits
 * in a queue that runBatch() works off, so a test has to run the batch before it looks for
 * elementsChanged. Captured log lines tell how many elements a batch held.
 */
#include "docfixture.h"

#include "capturedlog.h"

#include "cad2d/LineGeometry.h"
#include "canvas/DocScene.h"
#include "canvas/items/ElementItem.h"
#include "toolpaths/kinds/DrillingToolpath.h"

#include <doctest/doctest.h>

#include <QCoreApplication>
#include <QSignalBlocker>

#include <thread>

using namespace doctests;

namespace {

// An entry that appends its steps to a log, for following the history.
UndoActionPtr logged(QStringList& log, const QString& name)
{
    // The list is held by reference, so it has to live as long as the entry may still run; the
    // name is copied into both closures. Running A adds "do A" and undoing it "undo A", which lets
    // a test compare the whole history in one list.
    return CreateUndoRedoVoid(
        name, [&log, name](CADDoc*) { log << "do " + name; },
        [&log, name](CADDoc*) { log << "undo " + name; });
}

} // namespace

TEST_CASE("CADDoc: undo entry points")
{
    DocFixture f;
    CADDoc& d = *f.doc;
    tsupport::SignalRecorder r;
    watchDocument(r, &d);
    QStringList steps;

    SUBCASE("empty entries and empty lists do nothing")
    {
        d.pushUndo(nullptr);
        d.undo();
        d.redo();
        CHECK(r.log().isEmpty());
    }
    SUBCASE("push applies, undo and redo signal")
    {
        d.pushUndo(logged(steps, "A"));
        // take() hands over what was heard and starts the record afresh, so the next check covers
        // only later steps. Pushing already runs the entry, which is why "do A" stands first in
        // steps.
        CHECK(r.take() == QStringList{"undoChanged"});
        d.undo();
        CHECK(r.take() == QStringList{"undoChanged", "undoCompleted"});
        d.redo();
        CHECK(r.take() == QStringList{"undoChanged"});
        CHECK(steps == QStringList{"do A", "undo A", "do A"});
        // The redo list is empty here, as A has just been redone, yet clearing it still announces
        // undoChanged. Hence two signals for the two calls.
        d.clearRedo();
        d.clearUndo();
        CHECK(r.take() == QStringList{"undoChanged", "undoChanged"});
        CHECK_FALSE(d.canUndo());
    }
    SUBCASE("undo that removes a selected element deselects before undoChanged")
    {
        auto e = square(0, 0);
        d.pushUndo(CreateUndoRedoVoid(
            "Add", [e](CADDoc* doc) { doc->addElement(e); }, [e](CADDoc* doc) { doc->removeElement({e}); }));
        d.selectElements({e});
        r.clear();
        d.undo();
        CHECK(d.selectionCount() == 0);
        const QStringList log = r.take();
        // The undo closure removes the element before the stack reports, so the deselection comes
        // first and undoChanged with undoCompleted last. What the removal signals in between is
        // left open.
        CHECK(log.indexOf("selectionChanged") == 0);
        CHECK(log.indexOf("selectedElementsChanged") == 1);
        CHECK(log.mid(log.size() - 2) == QStringList{"undoChanged", "undoCompleted"});
        CHECK(log.count("selectionChanged") == 1);
    }
    SUBCASE("an undo or redo inside a running entry does nothing")
    {
        d.pushUndo(logged(steps, "A"));
        d.pushUndo(CreateUndoRedoVoid(
            "B", [&steps](CADDoc*) { steps << "do B"; },
            [&steps](CADDoc* doc) {
                steps << "undo B";
                // As a nested event loop in an entry would.
                doc->undo();
                doc->redo();
            }));
        r.clear();
        d.undo();
        // The undo called from inside B must not reach A: otherwise "undo A" would appear here,
        // and the lists below would not hold one entry each, A to undo and B to redo.
        CHECK(steps == QStringList{"do A", "do B", "undo B"});
        CHECK(r.take() == QStringList{"undoChanged", "undoCompleted"});
        CHECK(d.undoStack().undoList().size() == 1);
        CHECK(d.undoStack().redoList().size() == 1);
    }
    SUBCASE("checkpoints")
    {
        d.rollbackToCheckpoint();
        CHECK(r.log().isEmpty());
        d.pushUndo(logged(steps, "A"));
        d.pushCheckpoint();
        CHECK(d.isAtCheckpoint());
        d.pushUndo(logged(steps, "B"));
        d.pushUndo(logged(steps, "C"));
        r.clear();
        // Entries above the checkpoint are undone newest first, C and then B, and A below it
        // stays.
        d.rollbackToCheckpoint();
        CHECK(steps == QStringList{"do A", "do B", "do C", "undo C", "undo B"});
        CHECK(d.undoStack().undoList().size() == 1);
        CHECK(r.take().count("undoCompleted") == 3);

        d.pushCheckpoint();
        d.pushUndo(logged(steps, "D"));
        d.pushUndo(logged(steps, "E"));
        r.clear();
        // Collapsing runs no step and sends no signal; it only joins D and E into one entry beside
        // A, which makes two. The single undo that follows then runs both undo steps in reverse
        // order.
        d.collapseToCheckpoint("Both");
        CHECK(r.log().isEmpty());
        CHECK(d.undoStack().undoList().size() == 2);
        d.undo();
        CHECK(steps.mid(steps.size() - 2) == QStringList{"undo E", "undo D"});
    }
}

TEST_CASE("CADDoc: element changes reach toolpaths and views in one batch")
{
    DocFixture f;
    CADDoc& d = *f.doc;
    auto a = square(0, 0), b = square(20, 0);
    d.addElements({a, b});
    // Settles the queue and the saved state before the recorder listens, so that the subcases
    // count only their own changes.
    runBatch();
    d.markSaved();
    tsupport::SignalRecorder r;
    watchDocument(r, &d);

    SUBCASE("three geometry changes, one batch")
    {
        tsupport::CapturedLog log;
        for (int i = 0; i < 3; ++i)
            a->setGeometry(LineGeometry::create(0, 0, i + 1, 1));
        CHECK(d.needsSave());
        // Each setter call is reported at once, but the element waits in the queue only once:
        // three changes, one elementsChanged and a queue of 1. The shorter log text counts the
        // runs, whatever their queue size.
        CHECK(r.take() == QStringList{"fileChanged", "fileChanged", "fileChanged"});
        runBatch();
        CHECK(r.take() == QStringList{"elementsChanged"});
        CHECK(log.Count("CADDoc::onChangeTimer() - 1 in queue") == 1);
        CHECK(log.Count("CADDoc::onChangeTimer()") == 1);
    }
    SUBCASE("changes inside an undo step mark the document once, when the step ends")
    {
        tsupport::CapturedLog log;
        auto moves = [&](double x) {
            return CreateUndoRedoVoid(
                "move",
                [a, b, x](CADDoc*) {
                    a->setGeometry(LineGeometry::create(0, 0, x, 1));
                    b->setGeometry(LineGeometry::create(0, 0, x, 2));
                },
                [a, b](CADDoc*) {
                    a->setGeometry(LineGeometry::create(0, 0, 9, 9));
                    b->setGeometry(LineGeometry::create(0, 0, 9, 8));
                });
        };
        // Entries inside an entry count as the one step.
        d.pushUndo(CreateUndo("both", moves(1), moves(2)));
        CHECK(d.needsSave());
        // Four setter calls on two elements give a single fileChanged, ahead of undoChanged, and a
        // queue of 2.
        CHECK(r.take() == QStringList{"fileChanged", "undoChanged"});
        runBatch();
        CHECK(r.take() == QStringList{"elementsChanged"});
        CHECK(log.Count("CADDoc::onChangeTimer() - 2 in queue") == 1);
        CHECK(log.Count("CADDoc::onChangeTimer()") == 1);

        d.markSaved();
        r.clear();
        // No batch runs between undo and redo, so their changes share the next one. The log has
        // been open since the start of the subcase, which makes that the second run.
        d.undo();
        CHECK(d.needsSave());
        CHECK(r.take() == QStringList{"fileChanged", "undoChanged", "undoCompleted"});
        d.redo();
        CHECK(r.take() == QStringList{"fileChanged", "undoChanged"});
        runBatch();
        CHECK(r.take() == QStringList{"elementsChanged"});
        CHECK(log.Count("CADDoc::onChangeTimer()") == 2);
    }
    SUBCASE("a changed selected element brings selectedElementsChanged")
    {
        d.selectElements({b});
        r.clear();
        b->setGeometry(LineGeometry::create(0, 0, 1, 1));
        runBatch();
        CHECK(r.take() == QStringList{"fileChanged", "elementsChanged", "selectedElementsChanged"});
    }
    SUBCASE("a layer change queues layers only")
    {
        d.selectElements({b});
        r.clear();
        // Setting the same layer again does not mark the document but still leads to
        // elementsChanged. With a different layer fileChanged is added; selectedElementsChanged
        // stays out in both cases although b is selected.
        b->setLayer(b->layer());
        CHECK_FALSE(d.needsSave());
        CHECK(r.log().isEmpty());
        runBatch();
        CHECK(r.take() == QStringList{"elementsChanged"});
        Layer other;
        b->setLayer(other);
        CHECK(d.needsSave());
        runBatch();
        CHECK(r.take() == QStringList{"fileChanged", "elementsChanged"});
    }
    SUBCASE("a group change of a selected element signals at once and with the batch")
    {
        d.selectElements({b});
        r.clear();
        b->setGroups({"{g}"});
        CHECK(r.take() == QStringList{"fileChanged", "selectedElementsChanged"});
        runBatch();
        CHECK(r.take() == QStringList{"elementsChanged", "selectedElementsChanged"});
    }
    SUBCASE("an element that left the document changes nothing")
    {
        d.removeElement({a});
        runBatch();
        d.markSaved();
        r.clear();
        a->setGeometry(LineGeometry::create(0, 0, 1, 1));
        a->setGroups({"{x}"});
        runBatch();
        CHECK(r.log().isEmpty());
        CHECK_FALSE(d.needsSave());
    }
    SUBCASE("an element changed, removed, added again and changed before the batch is listed once")
    {
        tsupport::CapturedLog log;
        a->setGeometry(LineGeometry::create(0, 0, 1, 1));
        a->setGroups({"{g}"});
        d.removeElement({a});
        d.addElements({a});
        // The removal in between must not leave a second entry for a: the queue holds a and b, 2
        // and not 3.
        a->setGeometry(LineGeometry::create(0, 0, 2, 1));
        b->setGroups({"{g}"});
        runBatch();
        CHECK(log.Count("CADDoc::onChangeTimer() - 2 in queue") == 1);
        // The next batch starts empty again.
        a->setGeometry(LineGeometry::create(0, 0, 3, 1));
        runBatch();
        CHECK(log.Count("CADDoc::onChangeTimer() - 1 in queue") == 1);
    }
    SUBCASE("a change made on another thread is followed on this one")
    {
        tsupport::CapturedLog log;
        const ElementGeometryPtr moved = LineGeometry::create(0, 0, 5, 5);
        std::thread worker([&] {
            a->setGeometry(moved);
            Layer other;
            b->setLayer(other);
        });
        worker.join();
        ElementItem* itemA = d.scene()->findElementItem(a);
        ElementItem* itemB = d.scene()->findElementItem(b);
        REQUIRE(itemA);
        REQUIRE(itemB);
        // The worker's change is only posted to this thread, so the item keeps its old shape until
        // the events are processed.
        CHECK(itemA->workingGeometry() != moved);
        // The posted calls, then the batch they started.
        QCoreApplication::processEvents();
        runBatch();
        CHECK(itemA->workingGeometry() == moved);
        CHECK(itemB->layer().uuid == b->layer().uuid);
        // Two elements changed, but the queue counts 1: a for its geometry, while b's new layer is
        // tracked apart from the element queue.
        CHECK(log.Count("CADDoc::onChangeTimer() - 1 in queue") == 1);
        CHECK(d.needsSave());
    }
    SUBCASE("a group change made on another thread is followed on this one unless the element went")
    {
        // Gone: removed and destroyed before the posted call runs, which must not read it then.
        for (auto* element : {&a, &b}) {
            // The loop goes over pointers to the variables, because a copied shared pointer would
            // keep the element alive and the reset below would destroy nothing. The first pass
            // uses a, which stays; the second uses b, which goes.
            const bool gone = element == &b;
            CAPTURE(gone);
            tsupport::CapturedLog log;
            d.markSaved();
            r.clear();
            std::thread worker([&] { (*element)->setGroups({"{g}"}); });
            worker.join();
            CHECK(r.log().isEmpty());
            if (gone) {
                d.removeElement({*element});
                const std::weak_ptr<DocElementEx> held = *element;
                element->reset();
                REQUIRE(held.expired());
            }
            QCoreApplication::processEvents();
            runBatch();
            CHECK(log.Count(gone ? "CADDoc::onChangeTimer() - 0 in queue"
                                 : "CADDoc::onChangeTimer() - 1 in queue") == 1);
            // For the element that went, the removal itself marks the document, not the group
            // change.
            CHECK(d.needsSave());
        }
    }
    SUBCASE("the document hears nothing of an element whose signals are blocked")
    {
        {
            // The blocker ends with the inner block, before the batch, yet the change is not
            // caught up on afterwards.
            const QSignalBlocker blocked(a.get());
            a->setGeometry(LineGeometry::create(0, 0, 1, 1));
        }
        runBatch();
        CHECK(r.log().isEmpty());
        CHECK_FALSE(d.needsSave());
    }
    SUBCASE("an empty batch emits nothing and counts 0")
    {
        tsupport::CapturedLog log;
        d.onChangeTimer();
        CHECK(r.log() == QStringList{});
        CHECK(log.Contains("CADDoc::onChangeTimer() - 0 in queue"));
    }
}

TEST_CASE("CADDoc: elements that outlive the document or leave it are watched no more")
{
    // Declared outside the inner block so that they outlive the document. Both are in it when it
    // goes, one of them after having been taken out and put back.
    auto kept = square(0, 0), removed = square(20, 0);
    {
        DocFixture f;
        f.doc->addElements({kept, removed});
        CHECK(kept->watcher());
        f.doc->removeElement({removed});
        CHECK_FALSE(removed->watcher());
        f.doc->addElements({removed});
        CHECK(removed->watcher());
    }
    // Held by an undo step or the clipboard, they change on without a document to tell.
    for (const auto& e : {kept, removed}) {
        CHECK_FALSE(e->watcher());
        e->setGeometry(LineGeometry::create(0, 0, 1, 1));
        e->setLayer(Layer());
        e->setGroups({"{g}"});
    }
}

TEST_CASE("CADDoc: a batch of nudged inputs invalidates their toolpath once and marks each stale")
{
    DocFixture f;
    CADDoc& d = *f.doc;
    d.toolpathManager().setSuspended();
    auto a = square(0, 0), b = square(20, 0), c = square(40, 0), unused = square(60, 0);
    d.addElements({a, b, c, unused});
    auto tp = DrillingToolpath::create(&d, "{tp}");
    d.toolpathManager().attachToolpath(tp, nullptr);
    tp->setElementIds({a->id(), b->id(), c->id()});
    runBatch();
    std::vector<CPolyline2d> input;
    // The first gathering uses up the stale marks of the fresh inputs, so a later true can come
    // only from the moves below.
    REQUIRE(tp->gatherInput(input, false)); // every input cached
    tsupport::SignalRecorder r;
    watchDocument(r, &d);

    for (const auto& e : {a, b, c})
        e->setGeometry(e->geometry()->translated(100, 0));
    runBatch();
    CHECK(r.take().count("toolpathChanged") == 1);
    REQUIRE(tp->gatherInput(input, false));
    REQUIRE(input.size() == 3);
    // The squares started at 0, 20 and 40, so a cached outline left unrefreshed would begin below
    // 100; the moved ones begin at 100, 120 and 140.
    for (const CPolyline2d& p : input)
        CHECK(p.GetBounds().min.x >= 100);

    unused->setGeometry(unused->geometry()->translated(100, 0));
    runBatch();
    CHECK(r.take().count("toolpathChanged") == 0);
    CHECK_FALSE(tp->gatherInput(input, false)); // nothing of its own went stale
}

TEST_CASE("CADDoc: undo without a relief model leaves the composite alone")
{
    DocFixture f;
    CADDoc& d = *f.doc;
    QStringList steps;
    d.pushUndo(logged(steps, "A"));
    tsupport::CapturedLog log;
    d.undo();
    d.redo();
    CHECK(log.Count("CADDoc::onCompositeModelChanged()") == 0);
}

TEST_CASE("CADDoc: toolpaths forget removed elements and follow the selection")
{
    DocFixture f;
    CADDoc& d = *f.doc;
    d.toolpathManager().setSuspended();
    auto a = square(0, 0), b = square(20, 0), c = square(40, 0);
    d.addElements({a, b, c});
    auto tp = DrillingToolpath::create(&d, "{tp}");
    d.toolpathManager().attachToolpath(tp, nullptr);
    tp->addElementId(a->id());
    tp->addElementId(b->id());
    tp->addElementId("{gone}");

    tsupport::SignalRecorder r;
    watchDocument(r, &d);
    SUBCASE("a selection equal to the toolpath's elements changes nothing")
    {
        d.selectElements({b, a});
        r.clear();
        // The order of picking does not count and neither does the unresolved identifier, so b, a
        // equals a, b and nothing is rewritten. The call still returns true.
        CHECK(setToolpathVectorsFromSelection(&d, tp.get()));
        CHECK(r.log().isEmpty());
        CHECK(tp->elementIds() == QStringList{a->id(), b->id(), "{gone}"});
    }
    SUBCASE("added and removed identifiers; unknown ones stay")
    {
        d.selectElements({c, a});
        d.markSaved();
        r.clear();
        CHECK(setToolpathVectorsFromSelection(&d, tp.get()));
        // b is dropped, a and the unknown identifier keep their places, and c goes to the end.
        CHECK(tp->elementIds() == QStringList{a->id(), "{gone}", c->id()});
        CHECK(d.needsSave());
        CHECK(r.log().contains("toolpathChanged"));
    }
    SUBCASE("removing an element takes it out of the toolpath")
    {
        d.removeElement({a});
        CHECK(tp->elementIds() == QStringList{b->id(), "{gone}"});
    }
}
