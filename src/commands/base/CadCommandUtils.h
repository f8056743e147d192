#pragma once
// The undo entries through which commands add shapes to the design and swap their geometry. Each
// entry's closures hold their own copies of the elements, layer records and geometries, so an
// undone entry keeps its elements alive and a redo puts back the same objects.

#include "elements/DocElementEx.h"
#include "elements/Layer.h"
#include "undo/undo_action.h"

#include "cad2d/GeometryReaders.h"

#include <QImage>
#include <QString>
#include <QVector>

#include <memory>
#include <utility>
#include <vector>

class CADDoc;
class CommandWindow;
class QWidget;
struct ToolpathSelection;

class CadCommandUtils
{
public:
    using ElementPtr = std::shared_ptr<DocElementEx>;
    using ElementList = QVector<ElementPtr>;
    using GeometryList = std::vector<ElementGeometryPtr>;

    CadCommandUtils() = delete;

    // The element is added now (to the active layer) and selected; the entry ("New Element") comes
    // back executed, for the caller to push once the shape is final. Redo puts the element back on
    // the layer that was active when it was made. An empty id takes a fresh one.
    static std::pair<ElementPtr, UndoActionPtr> createElement(CADDoc* doc, ElementGeometryPtr geometry,
                                                              QString id);
    // "New Elements", not executed: fresh elements on the layer active now. The selection is left.
    static UndoActionPtr createElements(CADDoc* doc, const GeometryList& geometries);
    // "New Elements", not executed: the elements go on whatever layer is active when it runs.
    static UndoActionPtr addElements(ElementList& elements);
    // "New Element", not executed: on the layer active at the time of this call.
    static UndoActionPtr createNewElementAction(ElementPtr element, CADDoc* doc);
    // "New Element", not executed: the element keeps its own layer and becomes the whole
    // selection; undo restores the previous selection.
    static UndoActionPtr createNewElementAction(ElementPtr element, ElementList previousSelection);
    // The elements already hold their new geometries; the entry ("New Element") comes back executed
    // and undo gives back geometriesToRestore. Null when the two lists differ in length.
    static UndoActionPtr createReplacedGeometryUndo(const ElementList& elements,
                                                    const GeometryList& geometriesToRestore);

    struct CreateUndo
    {
        // Not executed: redo adds the element to the active layer, undo removes it.
        static UndoActionPtr makeRemoveNewElement(QString name, CADDoc* doc, ElementPtr element);
        // Pushes makeRemoveNewElement, which adds the element now.
        static void pushNewElement(QString name, CADDoc* doc, ElementPtr element);
    };

    // Made on the given layer record; the document is not touched.
    static ElementPtr makeElement(const Layer& layer, ElementGeometryPtr geometry);
    static ElementList makeElements(const Layer& layer, const GeometryList& geometries);
    // Drops text elements in place, keeping the order of the rest.
    static void removeTextElements(ElementList& elements);

    // Prompts shared by the commands.
    // True when something (closedOnly: something closed) is selected; otherwise the main window's
    // "Error" box says so.
    static bool checkToolpathSelection(CADDoc* doc, bool closedOnly);
    // The current selection or one layer as the vectors of a toolpath. True with a choice made:
    // then exactly one of the two lists is filled and the other empty.
    static bool promptForSelection(QWidget* parent, CADDoc* doc, ToolpathSelection& selection,
                                   bool closedOnly);
    // Null when the user cancels or the file is no image; the path of a loaded one is remembered.
    // The file dialog is the window's (the standard one without a window).
    static QImage openImageFile(CommandWindow* window);
    // One length in millimetres, shown and typed in the document's unit; expressions allowed. On
    // true value is clamped to [minimum, maximum].
    static bool inputDimension(QWidget* parent, CADDoc* doc, const QString& title, const QString& prompt,
                               double& value, double minimum, double maximum);

    // The look of the option forms of the design commands.
    static QString formStyleSheet();
    static void applyFormStyle(QWidget* form);
};
