/*
 * Keeps a dialog's copy of a toolpath selection in step with its read-out and button, and can turn
 * that copy into the document's own selection.
 */
#include "dialogs/toolpaths/ToolpathVectors.h"

#include "dialogs/toolpaths/SelectionPrompt.h"
#include "document/CADDoc.h"
#include "forms/FormFields.h"
#include "toolpaths/IToolpath.h"

#include <QLabel>

void showToolpathVectors(QLabel* label, QWidget* selectCurrent, const CADDoc* doc,
                         const ToolpathSelection& selection)
{
    setVectorSelectionText(label, doc, selection);
    selectCurrent->setVisible(selection.layerNames.isEmpty());
}

bool changeToolpathVectors(QWidget* parent, CADDoc* doc, ToolpathSelection& selection, QLabel* label,
                           QWidget* selectCurrent)
{
    ToolpathSelection chosen;
    if (!promptForToolpathSelection(parent, doc, chosen, true))
        return false;
    // Both lists are replaced together: going from layers to single vectors must also empty the
    // layer names, or showToolpathVectors would keep the button hidden.
    selection.elementIds = chosen.elementIds;
    selection.layerNames = chosen.layerNames;
    showToolpathVectors(label, selectCurrent, doc, selection);
    return true;
}

void selectToolpathVectors(CADDoc* doc, const ToolpathSelection& selection)
{
    const CADDoc::ElementList found = doc->elementsByIds(selection.elementIds);
    if (!found.isEmpty())
        doc->setSelectedElements(found);
}
