/*
 * Follows elements through a document: onto layers, into and out of its list, and through
 * selection and highlighting. A pick is widened to its outermost group, and a locked element
 * cannot be picked on its own but comes along with its group. The selection keeps the order of
 * picking, with the fellows of a group right behind the picked member. Adding an element replaces
 * its layer record with the document's own. Weak pointers are used to tell whether the document
 * still holds an element it should have let go.
 */
#include "docfixture.h"

#include "canvas/DocScene.h"

#include <doctest/doctest.h>

#include <QCoreApplication>
#include <QEvent>

#include <memory>

using namespace doctests;

namespace {

// A document with two layers besides the default: "locked" and "hidden".
struct LayeredDoc : DocFixture
{
    // The list is built from copies of the three records, so the names and flags have to be set
    // first. The plain layer leads the list, and elements that bring no known layer end up on it.
    LayeredDoc()
    {
        Layer def{QString()};
        def.name = "DEFAULT";
        lockedLayer.name = "locked";
        lockedLayer.locked = true;
        hiddenLayer.name = "hidden";
        hiddenLayer.visible = false;
        doc->setLayers({def, lockedLayer, hiddenLayer});
    }
    std::shared_ptr<DocElementEx> on(const Layer& l, double x)
    {
        auto e = square(x, 0);
        // Set before the element is added, as the document then looks up its own record for that
        // identifier.
        e->setLayer(l);
        doc->addElement(e);
        return e;
    }
    Layer lockedLayer;
    Layer hiddenLayer;
};

} // namespace

TEST_CASE("CADDoc: selecting takes outermost groups along and skips locked elements")
{
    LayeredDoc f;
    CADDoc& d = *f.doc;
    auto free1 = f.on(Layer(QString()), 0);
    auto locked = f.on(f.lockedLayer, 20);
    auto hidden = f.on(f.hiddenLayer, 40);
    auto g1 = f.on(Layer(QString()), 60);
    auto g2 = f.on(f.lockedLayer, 80);
    auto g3 = f.on(f.hiddenLayer, 100);
    // Inner groups differ; the outermost one decides.
    g1->setGroups({"{inner1}", "{outer}"});
    // Groups run from the innermost to the outermost, so the last name ties the three together
    // although two of them lie on the locked and the hidden layer.
    g2->setGroups({"{outer}"});
    g3->setGroups({"{inner3}", "{outer}"});
    tsupport::SignalRecorder r;
    watchDocument(r, &d);
    const QStringList both{"selectionChanged", "selectedElementsChanged"};

    SUBCASE("a locked element alone selects nothing")
    {
        d.selectElements({locked});
        CHECK(d.selectionCount() == 0);
        CHECK(r.log().isEmpty());
    }
    SUBCASE("a hidden but unlocked element is selected")
    {
        d.selectElements({hidden});
        CHECK(d.selectedElements() == CADDoc::ElementList{hidden});
        CHECK(r.take() == both);
    }
    SUBCASE("a group across a locked layer is selected whole, in document order")
    {
        d.selectElements({g3});
        // The picked g3 comes first; its fellows follow in the document's order, g2 included
        // although its layer is locked.
        CHECK(d.selectedElements() == CADDoc::ElementList{g3, g1, g2});
        CHECK(r.take() == both);
        // Everything already selected: nothing happens.
        d.selectElements({g1, g2});
        CHECK(r.log().isEmpty());
    }
    SUBCASE("deselecting one member drops its whole outermost group")
    {
        d.selectElements({free1, g1});
        r.clear();
        // Naming the locked g2 is enough: g1 and g3 leave with it, and free1 stays. The second
        // call finds nothing left to drop and is quiet.
        d.deselectElements({g2});
        CHECK(d.selectedElements() == CADDoc::ElementList{free1});
        CHECK(r.take() == both);
        d.deselectElements({g2});
        CHECK(r.log().isEmpty());
    }
    SUBCASE("replacing the selection by itself empties and refills it")
    {
        d.selectElements({free1, hidden});
        r.clear();
        // The list handed in is the document's own selection, and emptying that first must not
        // lose it. The order is kept and one pair of signals covers both steps.
        d.setSelectedElements(d.selectedElements());
        CHECK(d.selectedElements() == CADDoc::ElementList{free1, hidden});
        CHECK(r.take() == both);
        d.setSelectedElements({locked});
        CHECK(d.selectionCount() == 0);
        CHECK(r.log().isEmpty());
        d.setSelectedElements({});
        CHECK(r.log().isEmpty());
    }
    SUBCASE("select all takes only visible, unlocked elements (and their groups)")
    {
        d.selectAll();
        // The lone locked and hidden elements stay out, but g1 is free to be picked and brings g2
        // and g3 along.
        CHECK(d.selectedElements() == CADDoc::ElementList{free1, g1, g2, g3});
        CHECK(r.take() == both);
        d.clearSelection();
        CHECK(r.take() == both);
        d.clearSelection();
        CHECK(r.log().isEmpty());
    }
    SUBCASE("an element of another document is not selected")
    {
        d.selectElements({square(0, 0)});
        CHECK(d.selectionCount() == 0);
        CHECK(r.log().isEmpty());
    }
}

TEST_CASE("CADDoc: the highlighted list is the last pick and its outermost group")
{
    DocFixture f;
    CADDoc& d = *f.doc;
    auto a = square(0, 0), b = square(20, 0), c = square(40, 0), e = square(60, 0);
    b->setGroups({"{g}"});
    c->setGroups({"{h}", "{g}"});
    d.addElements({a, b, c, e});
    d.selectElements({a});
    CHECK(d.isHighlighted(a));
    CHECK_FALSE(d.isHighlighted(b));
    CHECK_FALSE(d.isHighlighted(e));
    // The highlight moves on from a to c and to b, which shares c's outermost group.
    d.selectElements({c});
    CHECK_FALSE(d.isHighlighted(a));
    CHECK(d.isHighlighted(b));
    CHECK(d.isHighlighted(c));
    CHECK_FALSE(d.isHighlighted(e));
    // The scene's items ask by identifier.
    CHECK(d.isSelected(b->id()));
    CHECK(d.isHighlighted(c->id()));
    CHECK_FALSE(d.isSelected(e->id()));
    CHECK(d.scene()->elementItems().size() == 4);
}

TEST_CASE("CADDoc: adding and removing elements")
{
    DocFixture f;
    CADDoc& d = *f.doc;
    auto a = square(0, 0), b = square(20, 0);
    d.addElement(a);
    d.markSaved();
    tsupport::SignalRecorder r;
    watchDocument(r, &d);

    SUBCASE("null and present elements are ignored")
    {
        d.addElement(nullptr);
        d.addElement(a);
        d.addElementToActiveLayer(a);
        CHECK(r.log().isEmpty());
        CHECK_FALSE(d.needsSave());
    }
    SUBCASE("several at once notify once")
    {
        // b is new, a is already there, null is skipped and the second b is a repeat, so only one
        // element is added and one pair of signals sent.
        d.addElements({b, a, nullptr, b});
        CHECK(d.elements() == CADDoc::ElementList{a, b});
        CHECK(r.take() == QStringList{"elementsChanged", "fileChanged"});
    }
    SUBCASE("removing nothing still notifies")
    {
        // An empty list is not filtered out: the document is marked and the views are told all the
        // same.
        d.removeElement({});
        CHECK(r.take() == QStringList{"elementsChanged", "fileChanged"});
        CHECK(d.needsSave());
    }
    SUBCASE("removing a selected element deselects first")
    {
        d.addElement(b);
        d.selectElements({a, b});
        r.clear();
        d.removeElement({a});
        // The first fileChanged is the toolpath manager's note that it forgot the element.
        CHECK(r.take() == QStringList{"selectionChanged", "selectedElementsChanged", "fileChanged",
                                      "elementsChanged", "fileChanged"});
        CHECK(d.elements() == CADDoc::ElementList{b});
        CHECK(d.selectedElements() == CADDoc::ElementList{b});
        CHECK_FALSE(d.findElement(a->id()));
        CHECK(d.scene()->elementItems().size() == 1);
        // Removed elements stay intact for whoever holds them, and can come back.
        d.addElement(a);
        CHECK(d.elements() == CADDoc::ElementList{b, a});
        CHECK(d.findElement(a->id()) == a);
    }
    // Two grouped elements, one picked: it brings its group along, through the document's index of
    // groups, which then holds both. Once the document lets them go, nothing else holds them.
    const auto pickGroupedPair = [&d] {
        // The returned list is the callers' only hold on the pair, since g1 and g2 end with this
        // call. Requiring two selected elements shows that the group look-up took place and its
        // index was filled.
        auto g1 = square(40, 0), g2 = square(60, 0);
        g1->setGroups({"{g}"});
        g2->setGroups({"{g}"});
        d.addElements({g1, g2});
        d.selectElements({g1});
        REQUIRE(d.selectionCount() == 2);
        return CADDoc::ElementList{g1, g2};
    };
    const auto goneOnceSettled = [&d](const std::weak_ptr<DocElementEx>& element) {
        // Works off the batch first, as its queue may still hold elements. Qt keeps deleteLater()
        // objects until control returns to an event loop, so those deletions are sent by hand
        // here.
        d.onChangeTimer();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return element.expired();
    };
    SUBCASE("removed grouped elements go once their holders let go, after a group look-up")
    {
        std::weak_ptr<DocElementEx> gone;
        {
            const CADDoc::ElementList pair = pickGroupedPair();
            d.removeElement(pair);
            // Only a weak pointer leaves the block; with pair gone, the test itself no longer
            // keeps the element alive.
            gone = pair.first();
        }
        CHECK(goneOnceSettled(gone));
        // The index is built again for what is left.
        auto h1 = square(80, 0), h2 = square(100, 0);
        h1->setGroups({"{h}"});
        h2->setGroups({"{h}"});
        d.addElements({h1, h2});
        d.selectElements({h2});
        CHECK(d.selectedElements() == CADDoc::ElementList{h2, h1});
    }
    SUBCASE("grouped elements of a cleared design go with it")
    {
        // The returned list is a temporary and ends with this statement, so from here on nothing
        // in the test holds the pair.
        const std::weak_ptr<DocElementEx> gone = pickGroupedPair().first();
        d.clear();
        CHECK(goneOnceSettled(gone));
    }
}

TEST_CASE("CADDoc: adding elements already selected is adding them, then setting the selection")
{
    // Each case runs both ways on a document of its own; the selection, the items and the
    // signals must agree.
    struct Run
    {
        // Declared first because own is made through it, and members are initialised in the order
        // they are declared.
        LayeredDoc f;
        std::shared_ptr<DocElementEx> own = f.on(Layer(QString()), -40);
        CADDoc::ElementList added;
        QStringList heard;
        // Indices into `added`; -1 is the element already there.
        void go(bool together, const QList<int>& select, bool ownSelected)
        {
            // The document ends with six elements: own at place 0 and the new ones at places 1 to
            // 5, the fourth of them locked and the fifth hidden.
            for (int i = 0; i < 5; ++i) {
                auto e = square(i * 20.0, 0);
                if (i == 3)
                    e->setLayer(f.lockedLayer);
                if (i == 4)
                    e->setLayer(f.hiddenLayer);
                // A group reaching onto the hidden layer: picking 1 brings 4 along.
                if (i == 1 || i == 4)
                    e->setGroups({"{g}"});
                added << e;
            }
            if (ownSelected)
                f.doc->setSelectedElements({own});
            CADDoc::ElementList picked;
            for (int i : select)
                picked << (i < 0 ? own : added[i]);
            // Starts listening after the setup, so that only the signals of the two ways are
            // compared.
            tsupport::SignalRecorder r;
            watchDocument(r, f.doc.get());
            if (together) {
                f.doc->addElementsSelected(added, picked);
            } else {
                f.doc->addElements(added);
                f.doc->setSelectedElements(picked);
            }
            heard = r.take();
        }
        QList<bool> itemsSelected() const
        {
            QList<bool> out;
            for (const auto& e : f.doc->elements())
                out << f.doc->scene()->findElementItem(e)->isSelected();
            return out;
        }
        // The selection in its order, as places in the document's list.
        QList<int> selectedPlaces() const
        {
            // Places rather than pointers, because the two runs hold different objects that could
            // never compare equal.
            QList<int> out;
            for (const auto& e : f.doc->selectedElements())
                out << f.doc->elements().indexOf(e);
            return out;
        }
        QList<bool> highlighted() const
        {
            QList<bool> out;
            for (const auto& e : f.doc->elements())
                out << f.doc->isHighlighted(e);
            return out;
        }
    };
    const struct
    {
        const char* name;
        QList<int> select;
        bool ownSelected;
    } cases[] = {
        {"the new ones, replacing the old selection", {0, 1, 2}, true},
        {"a group member brings its hidden fellow", {1}, false},
        {"old and new together", {-1, 2}, true},
        {"nothing, with an old selection", {}, true},
        {"nothing, with none", {}, false},
        {"only a locked one: the old selection goes without a word", {3}, true},
        {"only a locked one, with none", {3}, false},
    };
    for (const auto& c : cases) {
        INFO(c.name);
        Run apart, together;
        apart.go(false, c.select, c.ownSelected);
        together.go(true, c.select, c.ownSelected);
        CHECK(together.heard == apart.heard);
        CHECK(together.f.doc->elements().size() == 6);
        CHECK(together.selectedPlaces() == apart.selectedPlaces());
        CHECK(together.itemsSelected() == apart.itemsSelected());
        CHECK(together.highlighted() == apart.highlighted());
    }
    // The insert's case, against the expected states themselves: the hidden group member is
    // selected in the document, but its item, hidden, cannot be.
    Run together;
    together.go(true, {0, 1, 2}, true);
    // Picks 0, 1 and 2 are places 1, 2 and 3. The hidden fellow at place 5 joins right behind
    // place 2, ahead of place 3, which gives 1, 2, 5, 3.
    CHECK(together.selectedPlaces() == QList<int>{1, 2, 5, 3});
    CHECK(together.itemsSelected() == QList<bool>{false, true, true, true, false, false});
    // The elements are announced before the selection, and dropping own from it brings no signals
    // beyond this one pair.
    CHECK(together.heard ==
          QStringList{"elementsChanged", "fileChanged", "selectionChanged", "selectedElementsChanged"});
}

TEST_CASE("CADDoc: new elements take a layer of the document")
{
    DocFixture f;
    CADDoc& d = *f.doc;
    Layer def{QString()};
    def.name = "DEFAULT";
    Layer red;
    red.red = 255;
    d.setLayers({def, red});

    auto known = square(0, 0);
    // The same identifier as red with another colour value: the document matches by identifier and
    // puts its current record in place of the copy.
    Layer stale = red;
    stale.red = 1; // an old copy of the record
    known->setLayer(stale);
    auto unknown = square(20, 0); // a layer the document lacks
    auto forced = square(40, 0);
    forced->setLayer(red);
    d.addElement(known);
    d.addElement(unknown);
    // red is a layer of the document, but this call overrides it with the active one.
    d.addElementToActiveLayer(forced);
    CHECK(known->layer() == red);
    CHECK(unknown->layer() == def);
    CHECK(forced->layer() == def);
    CHECK(d.elementsOnLayer(red.uuid) == CADDoc::ElementList{known});
    CHECK(d.elementsOnLayer(QString()) == CADDoc::ElementList{unknown, forced});
}

TEST_CASE("CADDoc: queries keep document and list order")
{
    DocFixture f;
    CADDoc& d = *f.doc;
    auto a = square(0, 0), b = square(20, 0), line = openLine(50, 50);
    d.addElements({a, b, line});
    // The result follows the list asked for: a repeated identifier gives its element twice and an
    // unknown one is left out.
    CHECK(d.elementsByIds({b->id(), a->id(), b->id(), "{none}"}) == CADDoc::ElementList{b, a, b});
    CHECK(d.openVectorCount() == 1);
    d.selectElements({line, b});
    CHECK(d.selectedIds() == QStringList{line->id(), b->id()});
    CHECK(CADDoc::selectedIdList(&d) == d.selectedIds());
    CHECK(d.selectedClosedCount() == 1);
    // b begins at (20, 0) and the line reaches (55, 55), so the width is 35 and the height 55; the
    // centre is at 20 + 17.5 and 27.5.
    CHECK(d.selectionBounds() == QRectF(20, 0, 35, 55));
    CHECK(d.selectionCenter() == QPointF(37.5, 27.5));

    // A second element with an identifier already used: the first one answers lookups.
    auto twin = a->cloneWithId(a->id());
    d.addElement(twin);
    CHECK(d.findElement(a->id()) == a);
    CHECK(d.elementsByIds({a->id()}) == CADDoc::ElementList{a, twin});
    // Removal goes by object and not by identifier, so the twin stays and takes over the look-up.
    d.removeElement({a});
    CHECK(d.findElement(a->id()) == twin);
}

TEST_CASE("CADDoc: bounds of the elements include the stock")
{
    DocFixture f;
    CADDoc& d = *f.doc;
    const QRectF stock = d.scene()->tableRect();
    CHECK(d.elementsBounds() == stock);
    CHECK(stock.width() == doctest::Approx(d.jobSetup().width));
    d.addElement(square(-10, -20, 5));
    CHECK(d.elementsBounds() == (stock | QRectF(-10, -20, 5, 5)));
}
