// Nudging, inserting and pasting many elements: each is one undo step, and every listener of the
// document and of the elements hears what it heard when the elements were handled one by one,
// except that the document is marked changed (fileChanged) once per step, not once per element.
// The counts are per step and phase (the step itself, then the change batch after it).
#include "app/ClipboardActions.h"
#include "clipfixture.h"

#include "capturedlog.h"

#include "actions/InsertDocument.h"
#include "canvas/DocScene.h"
#include "canvas/items/ElementItem.h"

#include <QMap>
#include <QSignalSpy>

using cliptests::ClipFixture;
using ElementList = QVector<std::shared_ptr<DocElementEx>>;
using Counts = QMap<QString, int>;

namespace doctest {
// Lets doctest print a failed comparison as text such as {fileChanged=1, undoChanged=1}. QMap
// iterates in key order, so both sides of the comparison list their names alike.
template <> struct StringMaker<Counts>
{
    static String convert(const Counts& counts)
    {
        QStringList parts;
        for (auto it = counts.begin(); it != counts.end(); ++it)
            parts << QString("%1=%2").arg(it.key()).arg(it.value());
        return ("{" + parts.join(", ") + "}").toUtf8().constData();
    }
};
} // namespace doctest

namespace {

// The document's signals by name, the window title changes, and the element signals summed over
// the elements watched.
struct Census
{
    // Counting begins here, so a test finishes its setup first and creates the census just before
    // the step it measures.
    explicit Census(ClipFixture& f)
    {
        doctests::watchDocument(recorder, f.doc.get());
        title = std::make_unique<QSignalSpy>(&f.window, &QWidget::windowTitleChanged);
    }
    // Connects on top of what is connected already: passing the same element twice would count its
    // signals twice.
    void watch(const ElementList& elements)
    {
        for (const auto& e : elements) {
            QObject::connect(e.get(), &DocElementEx::geometryChanged, &context,
                             [this] { ++elementCounts["geometryChanged"]; });
            QObject::connect(e.get(), &DocElementEx::groupsChanged, &context,
                             [this] { ++elementCounts["groupsChanged"]; });
            QObject::connect(e.get(), &DocElementEx::layerChanged, &context,
                             [this] { ++elementCounts["layerChanged"]; });
        }
    }
    // Returns the counts since the last call and resets them, so that the step and the batch after
    // it can be compared separately. A signal that did not fire has no key, and since tests
    // compare whole maps, an unexpected signal fails them as surely as a missing one.
    Counts take()
    {
        Counts out = elementCounts;
        elementCounts.clear();
        for (const QString& name : recorder.take())
            ++out[name];
        // The test for empty keeps a zero entry out of the map, which would differ from an
        // expected map without that key.
        if (!title->isEmpty())
            out["windowTitleChanged"] = title->count();
        title->clear();
        return out;
    }

    tsupport::SignalRecorder recorder;
    std::unique_ptr<QSignalSpy> title;
    QObject context;
    Counts elementCounts;
};

// Every canvas item shows its element's geometry and the document's selection.
bool itemsFollow(CADDoc* doc)
{
    for (const auto& e : doc->elements()) {
        // A missing item counts as a failure too. The geometry is compared with the element's own,
        // so an item still showing what it had before an undo is caught.
        const ElementItem* item = doc->scene()->findElementItem(e);
        if (!item || item->workingGeometry() != e->geometry() || item->isSelected() != doc->isSelected(e))
            return false;
    }
    return true;
}

// With n = 6, elements 0 and 1 share the group {pair}, 2 and 3 share {other}, and 4 and 5 are in
// no group, so a bulk edit meets grouped and single elements at once.
ElementList makeElements(int n)
{
    ElementList out;
    for (int i = 0; i < n; ++i) {
        auto e = doctests::square(i * 20.0, 0);
        if (i < 4)
            e->setGroups({i < 2 ? "{pair}" : "{other}"});
        out << e;
    }
    return out;
}

} // namespace

// Follows one nudge through push, undo and redo. In each phase the signals sent at once are taken
// first, then runBatch() delivers the delayed ones, which are counted apart.
TEST_CASE("bulk edits: a nudge of n elements is one step and signals as before")
{
    constexpr int n = 6;
    ClipFixture f;
    const ElementList elements = makeElements(n);
    f.doc->addElements(elements);
    f.t1->setElementIds({elements[0]->id(), elements[4]->id()});
    f.doc->selectAll();
    // Runs the batch left over from the setup; otherwise its signals would land in the first
    // counts below.
    doctests::runBatch();
    f.doc->markSaved();
    // Cleared by hand together with markSaved(), so the modified mark found after the nudge must
    // come from the nudge.
    f.window.setWindowModified(false);
    Census census(f);
    census.watch(elements);
    const int steps = f.doc->undoStack().undoList().size();
    // Keeps the geometries themselves, not just their bounds, so undo can be checked for bringing
    // back exactly these.
    std::vector<ElementGeometryPtr> before;
    for (const auto& e : elements)
        before.push_back(e->geometry());

    f.window.nudgeSelection(1, 0);
    CHECK(f.doc->undoStack().undoList().size() == steps + 1);
    // Six elements report their geometry but the document is marked changed once. No
    // windowTitleChanged appears, although the window is now modified.
    CHECK(census.take() == Counts{{"geometryChanged", n}, {"fileChanged", 1}, {"undoChanged", 1}});
    CHECK(f.doc->needsSave());
    CHECK(f.window.isWindowModified());
    CHECK(itemsFollow(f.doc.get()));
    {
        // Every nudged element reaches the toolpaths in the one batch.
        tsupport::CapturedLog log;
        doctests::runBatch();
        // The log line carries the length of the queue. Finding "6 in queue" once shows that the
        // elements were collected into a single batch, not handled in six.
        CHECK(log.Count(QString("CADDoc::onChangeTimer() - %1 in queue").arg(n).toStdString()) == 1);
    }
    // The delayed half: one signal for the elements and one for the selection, whatever n is.
    CHECK(census.take() == Counts{{"elementsChanged", 1}, {"selectedElementsChanged", 1}});
    for (int i = 0; i < n; ++i)
        CHECK(elements[i]->geometry()->boundingRect() == before[size_t(i)]->boundingRect().translated(1, 0));

    f.doc->undo();
    CHECK(census.take() ==
          Counts{{"geometryChanged", n}, {"fileChanged", 1}, {"undoChanged", 1}, {"undoCompleted", 1}});
    for (int i = 0; i < n; ++i)
        CHECK(elements[i]->geometry() == before[size_t(i)]);
    CHECK(itemsFollow(f.doc.get()));
    doctests::runBatch();
    CHECK(census.take() == Counts{{"elementsChanged", 1}, {"selectedElementsChanged", 1}});

    f.doc->redo();
    CHECK(census.take() == Counts{{"geometryChanged", n}, {"fileChanged", 1}, {"undoChanged", 1}});
    CHECK(itemsFollow(f.doc.get()));
    doctests::runBatch();
    CHECK(census.take() == Counts{{"elementsChanged", 1}, {"selectedElementsChanged", 1}});
    // The selection has to survive the nudge, its undo and its redo.
    CHECK(f.doc->selectedElements().size() == n);
}

TEST_CASE("bulk edits: inserting a design of n elements is one step and signals as before")
{
    constexpr int n = 6;
    ClipFixture f;
    // An element that was there before and is selected. It shows that the insert goes behind
    // existing elements and that undo restores the earlier selection.
    auto own = f.add(0, -40);
    f.doc->setSelectedElements({own});
    doctests::runBatch();
    f.doc->markSaved();

    // The design as the loader hands it over: two layers, grouped elements, one toolpath group.
    Layer def{QString()};
    def.name = "DEFAULT";
    Layer top("{top}");
    top.name = "Top";
    ElementList source = makeElements(n);
    // Odd elements go to the layer Top and even ones to the default, so both layers of the design
    // are in use.
    for (int i = 0; i < n; ++i)
        source[i]->setLayer(i % 2 ? top : def);
    auto path = fixture::MarkToolpath::create(f.doc.get());
    // The toolpath links the first and the fourth element; the same two positions are looked up
    // again after the insert.
    path->setElementIds({source[0]->id(), source[3]->id()});
    auto group = ToolpathGroup::create(f.doc.get());
    group->addToolpath(path);

    Census census(f);
    const int steps = f.doc->undoStack().undoList().size();
    f.doc->pushUndo(DocActions::addToDocument(f.doc.get(), {def, top}, "{top}", source, {group}));
    CHECK(f.doc->undoStack().undoList().size() == steps + 1);
    // Index 0 is the element from the setup, so the inserted ones start at 1.
    const ElementList inserted = f.doc->elements().mid(1);
    REQUIRE(inserted.size() == n);
    CHECK(f.doc->selectedElements().size() == n);
    // The toolpath has to name the elements by the ids they carry in this document, or its links
    // would lead nowhere.
    CHECK(path->elementIds() == QStringList{inserted[0]->id(), inserted[3]->id()});
    CHECK(itemsFollow(f.doc.get()));
    // Kept, because redo is expected to repeat these counts.
    const Counts pushed = census.take();
    CHECK(pushed == Counts{{"elementsChanged", 1},
                           {"fileChanged", 3},
                           {"selectionChanged", 1},
                           {"selectedElementsChanged", 1},
                           {"undoChanged", 1}});
    // The inserted elements can be watched from here on, once they are known. Their signals during
    // the first push are therefore not in pushed, which matters when redo is compared with it.
    census.watch(inserted);
    doctests::runBatch();
    const Counts batch = census.take();
    CHECK(batch == Counts{{"elementsChanged", 1}});

    f.doc->undo();
    CHECK(f.doc->elements() == ElementList{own});
    CHECK(f.doc->selectedElements() == ElementList{own});
    CHECK(itemsFollow(f.doc.get()));
    // Undo is not the mirror image of the push: fileChanged comes 9 times against 3, and the
    // selection signals twice against once. The numbers are fixed here so that a change in them
    // gets noticed.
    CHECK(census.take() == Counts{{"elementsChanged", 1},
                                  {"fileChanged", 9},
                                  {"selectionChanged", 2},
                                  {"selectedElementsChanged", 2},
                                  {"undoChanged", 1},
                                  {"undoCompleted", 1}});
    doctests::runBatch();
    CHECK(census.take() == batch);

    f.doc->redo();
    CHECK(f.doc->elements().mid(1) == inserted);
    CHECK(itemsFollow(f.doc.get()));
    // The document binds each element to its layer record again as it comes back.
    Counts redone = pushed;
    // One layerChanged per element, so 6, is the sole difference from the first push.
    redone["layerChanged"] = n;
    CHECK(census.take() == redone);
    doctests::runBatch();
    CHECK(census.take() == batch);
}

TEST_CASE("bulk edits: pasting n copied elements is one step and signals as before")
{
    constexpr int n = 6;
    ClipFixture f;
    const ElementList elements = makeElements(n);
    f.doc->addElements(elements);
    // Elements 0 and 4 are linked to t1, so two of the six copies have to be linked as well.
    f.t1->setElementIds({elements[0]->id(), elements[4]->id()});
    f.doc->selectAll();
    f.window.clipboardActions().copy();
    // Delivers what the setup and the copy left pending, so the counts below start from a quiet
    // document.
    doctests::runBatch();
    f.doc->markSaved();

    Census census(f);
    const int steps = f.doc->undoStack().undoList().size();
    f.window.clipboardActions().paste();
    CHECK(f.doc->undoStack().undoList().size() == steps + 1);
    // The originals take the first n places, so the copies are what follows.
    const ElementList pasted = f.doc->elements().mid(n);
    REQUIRE(pasted.size() == n);
    CHECK(f.doc->selectedElements() == pasted);
    // The originals keep their links, and the copies at the same positions, 0 and 4, are added
    // behind them.
    CHECK(f.t1->elementIds() ==
          QStringList{elements[0]->id(), elements[4]->id(), pasted[0]->id(), pasted[4]->id()});
    CHECK(itemsFollow(f.doc.get()));
    const Counts pushed = census.take();
    // The same counts as for an inserted design, plus two toolpathChanged for the two copies that
    // join t1.
    CHECK(pushed == Counts{{"elementsChanged", 1},
                           {"fileChanged", 3},
                           {"selectionChanged", 1},
                           {"selectedElementsChanged", 1},
                           {"toolpathChanged", 2},
                           {"undoChanged", 1}});
    census.watch(pasted);
    doctests::runBatch();
    const Counts batch = census.take();
    CHECK(batch == Counts{{"elementsChanged", 1}});

    f.doc->undo();
    CHECK(f.doc->elements() == elements);
    CHECK(itemsFollow(f.doc.get()));
    // Here fileChanged comes 7 times and no toolpathChanged is reported, although the push had
    // sent two.
    CHECK(census.take() == Counts{{"elementsChanged", 1},
                                  {"fileChanged", 7},
                                  {"selectionChanged", 1},
                                  {"selectedElementsChanged", 1},
                                  {"undoChanged", 1},
                                  {"undoCompleted", 1}});
    doctests::runBatch();
    CHECK(census.take() == batch);

    f.doc->redo();
    CHECK(f.doc->elements().mid(n) == pasted);
    CHECK(itemsFollow(f.doc.get()));
    Counts redone = pushed;
    // As with the insert, the copies were not yet watched during the paste, so their 6
    // layerChanged signals appear at redo alone.
    redone["layerChanged"] = n;
    CHECK(census.take() == redone);
    doctests::runBatch();
    CHECK(census.take() == batch);
}
