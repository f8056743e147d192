/*
 * Asks which vectors a toolpath cuts and records the answer as either element ids or one layer,
 * clearing the other list. Callers enter through promptForToolpathSelection, which uses the
 * installed prompt or else the box. The box hands over to the layer chooser when asked to, and the
 * selection is written only once the choice is final.
 */
#include "dialogs/toolpaths/SelectionPrompt.h"

#include "dialogs/layers/LayerSelectionDialog.h"
#include "document/CADDoc.h"
#include "toolpaths/IToolpath.h"
#include "widgets/DialogRunner.h"

#include <QMessageBox>
#include <QPushButton>

#include <utility>

namespace {

// One prompt for the whole program, made empty on first use. The reference lets setSelectionPrompt
// replace it in place.
SelectionPrompt& installedPrompt()
{
    static SelectionPrompt prompt;
    return prompt;
}

// The layer's id is what goes into layerNames.
void fillFromLayer(ToolpathSelection& selection, const QString& layerId)
{
    selection.elementIds.clear();
    selection.layerNames = QStringList{layerId};
}

} // namespace

SelectionPrompt setSelectionPrompt(SelectionPrompt prompt)
{
    SelectionPrompt previous = std::move(installedPrompt());
    // A moved-from std::function has an unspecified state, so it must be assigned before anyone
    // calls it.
    installedPrompt() = std::move(prompt);
    return previous;
}

bool promptForToolpathSelection(QWidget* parent, CADDoc* doc, ToolpathSelection& selection, bool closedOnly)
{
    const SelectionPrompt& prompt = installedPrompt();
    return prompt ? prompt(parent, doc, selection, closedOnly)
                  : askToolpathSelection(parent, doc, selection, closedOnly);
}

bool chooseToolpathLayer(QWidget* parent, CADDoc* doc, QString& layerId)
{
    if (!doc)
        return false;
    LayerSelectionDialog dialog(parent, doc);
    QString chosen;
    // Picking a layer closes the dialog at once. The captured locals outlive the modal run, so the
    // references stay valid.
    QObject::connect(&dialog, &LayerSelectionDialog::selected, &dialog, [&](const QString& id) {
        chosen = id;
        dialog.accept();
    });
    if (dialogrunner::runModal(&dialog) != QDialog::Accepted)
        return false;
    layerId = chosen;
    return true;
}

bool askToolpathSelection(QWidget* parent, CADDoc* doc, ToolpathSelection& selection, bool closedOnly)
{
    // Without a document the count is 0: the box still appears, but its selection button is
    // disabled and the function returns false.
    const int count = doc ? (closedOnly ? doc->selectedClosedCount() : doc->selectionCount()) : 0;

    QMessageBox box(parent);
    box.setIcon(QMessageBox::NoIcon);
    box.setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    box.setWindowTitle(QStringLiteral("Select Features"));
    box.setText(QStringLiteral("Would you like to use the currently selected items or select by layer?"));
    box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton* current = box.addButton(QStringLiteral("Use Current Selection"), QMessageBox::ApplyRole);
    QPushButton* byLayer = box.addButton(QStringLiteral("Select by Layer"), QMessageBox::ApplyRole);
    current->setEnabled(count > 0);
    // The result of exec is of no use with custom buttons, so the clicked button is compared
    // instead.
    box.exec();

    if (doc && box.clickedButton() == current) {
        selection.layerNames.clear();
        selection.elementIds = doc->selectedIds();
        return true;
    }
    if (!doc || box.clickedButton() != byLayer)
        return false;

    QString layerId;
    if (!chooseToolpathLayer(parent, doc, layerId))
        return false;
    if (!doc->elementsOnLayer(layerId).isEmpty()) {
        fillFromLayer(selection, layerId);
        return true;
    }
    const QMessageBox::StandardButton answer = QMessageBox::warning(
        parent, QStringLiteral("No elements on layer"),
        QStringLiteral("The selected layer has no elements on it.  Would you like to continue?"),
        QMessageBox::Yes | QMessageBox::No);
    // Escape counts as No here. After Yes the layer is recorded although it is empty.
    if (answer == QMessageBox::No)
        return false;
    fillFromLayer(selection, layerId);
    return true;
}
