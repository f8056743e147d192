/*
 * Builds undo entries from pairs of closures, one that puts elements or geometries in place and
 * one that takes them back. Elements are created once, outside the closures, so undo removes
 * exactly the objects that redo added. The entries differ in whether they have already run when
 * returned and in how the layer is chosen: recorded at the call, taken when the entry runs, or
 * left as the element has it. The last helpers build or filter element lists without a document.
 */
#include "commands/base/CadCommandUtils.h"

#include "document/CADDoc.h"

#include "cad2d/text/TextGeometry.h"

#include <algorithm>

namespace {

const QString kNewElement = QStringLiteral("New Element");
const QString kNewElements = QStringLiteral("New Elements");

} // namespace

std::pair<CadCommandUtils::ElementPtr, UndoActionPtr>
CadCommandUtils::createElement(CADDoc* doc, ElementGeometryPtr geometry, QString id)
{
    // A given id is kept as it is, which lets a caller recreate an element under a known id.
    if (id.isEmpty())
        id = DocElementEx::newId();
    ElementPtr element = DocElementEx::create(id, std::move(geometry));
    const Layer layer = doc->activeLayer();
    UndoActionPtr entry = CreateUndoRedoBool(
        kNewElement,
        [element, layer](CADDoc* d) {
            // The active layer may have changed by the time of a redo, so setLayer comes after the
            // add and gives the element the recorded layer.
            d->addElementToActiveLayer(element);
            element->setLayer(layer);
            return true;
        },
        [element](CADDoc* d) {
            d->removeElement({element});
            return true;
        });
    // Running the entry itself does the first add, so the first run and a later redo share one
    // path. The selection below is outside the entry, and a redo does not repeat it.
    entry->redo(doc);
    doc->selectElements({element});
    return {element, entry};
}

UndoActionPtr CadCommandUtils::createElements(CADDoc* doc, const GeometryList& geometries)
{
    // Read once here and captured by value: activating another layer before the entry runs does
    // not move the new elements.
    const Layer layer = doc->activeLayer();
    ElementList elements;
    elements.reserve(static_cast<int>(geometries.size()));
    for (const auto& g : geometries)
        elements.append(DocElementEx::create(DocElementEx::newId(), g));
    return CreateUndoRedoBool(
        kNewElements,
        [elements, layer](CADDoc* d) {
            for (const auto& e : elements) {
                d->addElementToActiveLayer(e);
                e->setLayer(layer);
            }
            return true;
        },
        [elements](CADDoc* d) {
            d->removeElement(elements);
            return true;
        });
}

UndoActionPtr CadCommandUtils::addElements(ElementList& elements)
{
    // The parameter is a reference to the caller's list. The copy fixes which elements belong to
    // the entry, even if the caller later clears or refills its list; the elements themselves stay
    // shared.
    const ElementList list = elements;
    return CreateUndoRedoBool(
        kNewElements,
        [list](CADDoc* d) {
            for (const auto& e : list)
                d->addElementToActiveLayer(e);
            return true;
        },
        [list](CADDoc* d) {
            d->removeElement(list);
            return true;
        });
}

UndoActionPtr CadCommandUtils::createNewElementAction(ElementPtr element, CADDoc* doc)
{
    const Layer layer = doc->activeLayer();
    return CreateUndoRedoBool(
        kNewElement,
        [element, layer](CADDoc* d) {
            d->addElementToActiveLayer(element);
            element->setLayer(layer);
            return true;
        },
        [element](CADDoc* d) {
            d->removeElement({element});
            return true;
        });
}

UndoActionPtr CadCommandUtils::createNewElementAction(ElementPtr element, ElementList previousSelection)
{
    return CreateUndoRedoBool(
        kNewElement,
        [element](CADDoc* d) {
            d->addElement(element);
            d->setSelectedElements({element});
            return true;
        },
        [element, previousSelection](CADDoc* d) {
            // Removes the element first, then sets the selection captured when the entry was made,
            // not the one present at the time of the undo.
            d->removeElement({element});
            d->setSelectedElements(previousSelection);
            return true;
        });
}

UndoActionPtr CadCommandUtils::createReplacedGeometryUndo(const ElementList& elements,
                                                          const GeometryList& geometriesToRestore)
{
    // Both closures index the two lists in step, so equal lengths keep every index in range. Three
    // elements with two geometries give null, and two empty lists give an entry that changes
    // nothing.
    if (static_cast<std::size_t>(elements.size()) != geometriesToRestore.size())
        return nullptr;
    // Must be collected now, while the elements hold their new geometries: after an undo they hold
    // the old ones, and redo would have nothing to go back to.
    GeometryList present;
    present.reserve(geometriesToRestore.size());
    for (const auto& e : elements)
        present.push_back(e->geometry());
    return CreateUndoRedoAlreadyExecuted(
        kNewElement,
        [elements, present](CADDoc*) {
            for (int i = 0; i < elements.size(); ++i)
                elements[i]->setGeometry(present[static_cast<std::size_t>(i)]);
            return true;
        },
        [elements, geometriesToRestore](CADDoc*) {
            // Works on the shared elements directly and ignores the document, so neither
            // membership nor selection changes.
            for (int i = 0; i < elements.size(); ++i)
                elements[i]->setGeometry(geometriesToRestore[static_cast<std::size_t>(i)]);
            return true;
        });
}

UndoActionPtr CadCommandUtils::CreateUndo::makeRemoveNewElement(QString name, CADDoc*, ElementPtr element)
{
    // No layer is recorded here, so a redo uses the layer active at that moment. The name is moved
    // into the entry; the document argument is not used.
    return CreateUndoRedoBool(
        std::move(name),
        [element](CADDoc* d) {
            d->addElementToActiveLayer(element);
            return true;
        },
        [element](CADDoc* d) {
            d->removeElement({element});
            return true;
        });
}

void CadCommandUtils::CreateUndo::pushNewElement(QString name, CADDoc* doc, ElementPtr element)
{
    doc->pushUndo(makeRemoveNewElement(std::move(name), doc, std::move(element)));
}

CadCommandUtils::ElementPtr CadCommandUtils::makeElement(const Layer& layer, ElementGeometryPtr geometry)
{
    ElementPtr element = DocElementEx::create(DocElementEx::newId(), std::move(geometry));
    element->setLayer(layer);
    return element;
}

CadCommandUtils::ElementList CadCommandUtils::makeElements(const Layer& layer, const GeometryList& geometries)
{
    ElementList out;
    out.reserve(static_cast<int>(geometries.size()));
    for (const auto& g : geometries)
        out.append(makeElement(layer, g));
    return out;
}

void CadCommandUtils::removeTextElements(ElementList& elements)
{
    // remove_if moves the kept elements forward in their order, and erase cuts the leftover tail;
    // without the erase the list would keep its old length.
    elements.erase(std::remove_if(elements.begin(), elements.end(),
                                  [](const ElementPtr& e) {
                                      // A null element is kept, since the test stops at e. An
                                      // element without geometry is kept too, because dynamic_cast
                                      // of a null pointer gives null.
                                      return e && dynamic_cast<const TextGeometry*>(e->geometry().get());
                                  }),
                   elements.end());
}
