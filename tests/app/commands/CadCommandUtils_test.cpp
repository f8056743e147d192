/*
 * Checks the helpers that build undo entries for creating, adding and replacing elements, mostly
 * by pushing an entry on a document and then undoing and redoing it. Entries come in two sorts:
 * those marked as already executed, whose work was done beforehand and which a push must not
 * repeat, and those whose work happens on the push. Switching the active layer between undo and
 * redo shows whether an entry remembers its layer or takes the one active at that time.
 */
#include "commands/base/CadCommandUtils.h"

#include "../document/docfixture.h"

#include "cad2d/text/TextGeometry.h"

#include <doctest/doctest.h>

#include <QFont>
#include <QRegularExpression>

using namespace doctests;
using ElementList = CadCommandUtils::ElementList;

namespace {

// Two layers, "A" active.
struct LayeredDoc : DocFixture
{
    // The base class has already built the document, and both layers are initialised before this
    // body runs although they are declared below it. The layers go in first so that the active one
    // is known to the document.
    LayeredDoc()
    {
        doc->setLayers({a, b});
        doc->setActiveLayer(a.uuid);
    }
    Layer a = layerNamed("A");
    Layer b = layerNamed("B");
};

// Builds an element only to take its geometry, so the tests can hand over shapes that belong to no
// document.
ElementGeometryPtr shape(double x)
{
    return square(x, 0)->geometry();
}

} // namespace

TEST_CASE("element entries: createElement adds, selects, and undoes to the layer of its making")
{
    LayeredDoc f;
    auto [element, entry] = CadCommandUtils::createElement(f.doc.get(), shape(0), QString());
    REQUIRE(element);
    REQUIRE(entry.get() != nullptr);
    // Accepts an id of 32 hex digits and 4 hyphens, 36 characters in all, with or without braces.
    CHECK(QRegularExpression("^\\{?[0-9a-fA-F-]{36}\\}?$").match(element->id()).hasMatch());
    CHECK(entry->name == "New Element");
    CHECK(entry->alreadyExecuted());
    CHECK(f.doc->elements() == ElementList{element});
    CHECK(f.doc->selectedElements() == ElementList{element});
    CHECK(element->layer().uuid == f.a.uuid);

    // Pushing does not add it a second time.
    f.doc->pushUndo(entry);
    CHECK(f.doc->elements().size() == 1);

    // Makes the other layer active before the redo, so finding the element on A afterwards proves
    // that the entry kept the layer.
    f.doc->setActiveLayer(f.b.uuid);
    f.doc->undo();
    CHECK(f.doc->elements().isEmpty());
    CHECK(f.doc->selectedElements().isEmpty());
    f.doc->redo();
    REQUIRE(f.doc->elements().size() == 1);
    // Compares addresses: redo puts back the very same object, so pointers held elsewhere stay
    // valid.
    CHECK(f.doc->elements()[0].get() == element.get());
    CHECK(element->layer().uuid == f.a.uuid);

    SUBCASE("a given id is kept, and the selection grows")
    {
        f.doc->selectElements({element});
        auto made = CadCommandUtils::createElement(f.doc.get(), shape(20), "my-id");
        CHECK(made.first->id() == "my-id");
        CHECK(f.doc->findElement("my-id").get() == made.first.get());
        CHECK(f.doc->selectedElements() == ElementList{element, made.first});
    }
}

TEST_CASE("element entries: which layer each kind of entry puts its elements on at redo")
{
    LayeredDoc f;
    const Layer& a = f.a;
    const Layer& b = f.b;

    // The layer active when the entry was made (a) or when it runs (b at the redo below).
    const struct
    {
        const char* kind;
        bool creationLayer;
    } kinds[] = {{"createElements", true}, {"addElements", false}, {"createNewElementAction", true}};
    for (const auto& k : kinds) {
        CAPTURE(k.kind);
        f.doc->setActiveLayer(a.uuid);
        UndoActionPtr entry;
        ElementList made;
        if (std::string(k.kind) == "createElements") {
            entry = CadCommandUtils::createElements(f.doc.get(), {shape(0), shape(20)});
            CHECK(entry->name == "New Elements");
        } else if (std::string(k.kind) == "addElements") {
            // Made on B but pushed while A is active, and expected on A: running the entry
            // overrides the layer the element was made with.
            ElementList list = CadCommandUtils::makeElements(b, {shape(0), shape(20)});
            entry = CadCommandUtils::addElements(list);
            CHECK(entry->name == "New Elements");
        } else {
            entry = CadCommandUtils::createNewElementAction(CadCommandUtils::makeElement(b, shape(0)),
                                                            f.doc.get());
            CHECK(entry->name == "New Element");
        }
        // Unlike createElement, these helpers change nothing themselves; the elements arrive when
        // the entry is pushed.
        CHECK_FALSE(entry->alreadyExecuted());
        // The document is shared by all passes and each ends with a redo, so elements pile up: the
        // count here is 0, then 2, then 4. Taking the list from this index on yields just the
        // elements of the current pass.
        const int before = f.doc->elements().size();
        f.doc->pushUndo(entry);
        const ElementList all = f.doc->elements();
        made = all.mid(before);
        REQUIRE_FALSE(made.isEmpty());
        for (const auto& e : made)
            CHECK(e->layer().uuid == a.uuid);
        CHECK(f.doc->selectedElements().isEmpty());

        f.doc->undo();
        CHECK(f.doc->elements().size() == before);
        f.doc->setActiveLayer(b.uuid);
        f.doc->redo();
        CHECK(f.doc->elements().mid(before) == made);
        for (const auto& e : made)
            CHECK(e->layer().uuid == (k.creationLayer ? a.uuid : b.uuid));
    }

    SUBCASE("an empty list gives an entry that does nothing")
    {
        const int before = f.doc->elements().size();
        f.doc->pushUndo(CadCommandUtils::createElements(f.doc.get(), {}));
        CHECK(f.doc->elements().size() == before);
        f.doc->undo();
        CHECK(f.doc->elements().size() == before);
    }
}

TEST_CASE("element entries: a new element with the previous selection keeps its own layer")
{
    LayeredDoc f;
    auto one = square(0, 0);
    auto two = square(20, 0);
    f.doc->addElement(one);
    f.doc->addElement(two);
    f.doc->setSelectedElements({two, one});
    // Read back from the document instead of repeating the list above, so the later comparison
    // uses the selection exactly as the document reports it.
    const ElementList previous = f.doc->selectedElements();

    auto text = CadCommandUtils::makeElement(f.b, shape(40));
    CHECK(f.doc->elements().size() == 2);
    // This overload takes the earlier selection in place of a document. It leaves the element on B
    // although A is active, and undo brings the given selection back.
    f.doc->pushUndo(CadCommandUtils::createNewElementAction(text, previous));
    CHECK(f.doc->selectedElements() == ElementList{text});
    CHECK(text->layer().uuid == f.b.uuid);

    f.doc->undo();
    CHECK(f.doc->findElement(text->id()).get() == nullptr);
    CHECK(f.doc->selectedElements() == previous);
    f.doc->redo();
    CHECK(f.doc->findElement(text->id()).get() == text.get());
    CHECK(f.doc->selectedElements() == ElementList{text});
}

TEST_CASE("element entries: replaced geometries swap both ways; lists of different length give nothing")
{
    LayeredDoc f;
    auto one = square(0, 0);
    auto two = square(20, 0);
    f.doc->addElement(one);
    f.doc->addElement(two);
    const ElementGeometryPtr oldOne = one->geometry();
    const ElementGeometryPtr oldTwo = two->geometry();
    const ElementGeometryPtr newOne = shape(100);
    const ElementGeometryPtr newTwo = shape(200);

    // Two elements with one old geometry cannot be paired, so the result is a null entry that
    // callers have to check for.
    CHECK(CadCommandUtils::createReplacedGeometryUndo({one, two}, {oldOne}).get() == nullptr);

    // The new geometries must be in place before the entry is made: it is given only the old ones
    // and counts as already executed, yet redo has to restore the new ones.
    one->setGeometry(newOne);
    two->setGeometry(newTwo);
    UndoActionPtr entry = CadCommandUtils::createReplacedGeometryUndo({one, two}, {oldOne, oldTwo});
    REQUIRE(entry.get() != nullptr);
    CHECK(entry->name == "New Element");
    CHECK(entry->alreadyExecuted());
    f.doc->pushUndo(entry);
    CHECK(one->geometry().get() == newOne.get());

    f.doc->undo();
    CHECK(one->geometry().get() == oldOne.get());
    CHECK(two->geometry().get() == oldTwo.get());
    f.doc->redo();
    CHECK(one->geometry().get() == newOne.get());
    CHECK(two->geometry().get() == newTwo.get());
}

TEST_CASE("element entries: a named new element, pushed at once")
{
    LayeredDoc f;
    auto e = CadCommandUtils::makeElement(f.b, shape(0));
    CHECK(f.doc->elements().isEmpty());
    // Creates the entry and pushes it in one step, so there is no entry to hand back to the
    // caller. The element moves from B to the active layer A.
    CadCommandUtils::CreateUndo::pushNewElement("Paste Shape", f.doc.get(), e);
    CHECK(f.doc->elements() == ElementList{e});
    CHECK(e->layer().uuid == f.a.uuid);
    REQUIRE(f.doc->canUndo());
    CHECK(f.doc->undoStack().undoList().last()->name == "Paste Shape");
    f.doc->undo();
    CHECK(f.doc->elements().isEmpty());
}

TEST_CASE("element entries: text elements are dropped from a list in place")
{
    auto t1 = DocElementEx::create("t1", TextGeometry::create(QTransform(), "I", QFont(), 10, 0));
    auto s1 = square(0, 0);
    auto s2 = square(20, 0);
    auto t2 = DocElementEx::create("t2", TextGeometry::create(QTransform(), "J", QFont(), 10, 0));
    // Text and shapes alternate, so the removal has to skip over kept elements and preserve their
    // order.
    ElementList list{t1, s1, t2, s2};
    CadCommandUtils::removeTextElements(list);
    CHECK(list == ElementList{s1, s2});
    // A list without text elements comes through unchanged.
    CadCommandUtils::removeTextElements(list);
    CHECK(list == ElementList{s1, s2});
}
