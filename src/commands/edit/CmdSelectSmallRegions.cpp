// "SelectSmallRegions": selects the vectors whose outline is shorter than a minimum circumference
// or encloses less than a minimum area. Only the selection is searched while it holds a closed
// vector; the two minimums are kept in the settings file between runs.
#include "commands/base/CadCommandEx.h"

#include "actions/ElementActions.h"
#include "canvas/CommandWindow.h"
#include "dialogs/SelectSmallRegionsDialog.h"
#include "document/CADDoc.h"
#include "shell/QuarvelApp.h"

#include "cad2d/text/TextGeometry.h"

#include <QDialog>
#include <QSettings>

#include <memory>

namespace {

const QString kCircumferenceKey = QStringLiteral("minimumRegionCircumference");
const QString kAreaKey = QStringLiteral("minimumRegionArea");

// Hands the dialog to deleteLater instead of deleting it at once, so Qt destroys it from the event
// loop after pending events have been dealt with.
struct LaterDeleter
{
    void operator()(QObject* object) const { object->deleteLater(); }
};

// Both comparisons strict; the outline counts as closed for its area, open or not.
bool isSmall(const ElementGeometry* geometry, double minCircumference, double minArea)
{
    if (!geometry || dynamic_cast<const TextGeometry*>(geometry) || geometry->pathCount() != 1)
        return false;
    bool closed = false;
    const CPolyline2d outline = geometry->polyline(0, closed);
    // Falling below one minimum is enough. With minimums of 10 and 3, a 2 by 2 square is small:
    // its length 8 is under 10, though its area 4 is not under 3.
    return outline.Length() < minCircumference || outline.Area() < minArea;
}

class CmdSelectSmallRegions final : public CadCommandEx
{
public:
    CmdSelectSmallRegions() : CadCommandEx(UndoBlocked) {}

    std::vector<std::string> commandNames() const override { return {"SelectSmallRegions"}; }
    void forceEnd() override {}

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext) override
    {
        // Taken before anything changes, since it later serves as the old state of the undo entry.
        const CADDoc::ElementList before = doc->selectedElements();
        // A selection of open vectors alone does not narrow the search: all selectable elements
        // are then candidates. With one closed vector in it, the whole selection is searched, open
        // vectors included.
        const bool onlySelected = doc->selectedClosedCount() > 0;
        const CADDoc::ElementList candidates = onlySelected ? before : doc->selectableElements();
        if (candidates.isEmpty())
            return CommandResult::error("There are no closed vectors.");

        QuarvelApp* app = doc->app() ? doc->app() : QuarvelApp::instance();
        QSettings* settings = app ? app->settings() : nullptr;
        const bool metric = doc->displayMM();
        double circumference = 0, area = 0;
        // The defaults are filled in first because they are the fallback for each key missing from
        // the settings, and stand alone when there are no settings.
        SelectSmallRegionsDialog::defaults(metric, circumference, area);
        if (settings) {
            circumference = settings->value(kCircumferenceKey, circumference).toDouble();
            area = settings->value(kAreaKey, area).toDouble();
        }
        std::unique_ptr<SelectSmallRegionsDialog, LaterDeleter> dialog(
            new SelectSmallRegionsDialog(window ? window->widget() : nullptr, doc));
        dialog->setOnlySelectedVisible(onlySelected);
        dialog->setValues(metric, circumference, area);
        // Cancelling leaves both the stored minimums and the selection untouched.
        if (execDialog(dialog.get()) != QDialog::Accepted)
            return CommandResult::success();
        dialog->values(circumference, area);
        // Stored before the search, so the minimums are remembered even when nothing turns out to
        // be small.
        if (settings) {
            settings->setValue(kCircumferenceKey, circumference);
            settings->setValue(kAreaKey, area);
            settings->sync();
        }

        CADDoc::ElementList found;
        for (const auto& element : candidates)
            if (isSmall(element->geometry().get(), circumference, area))
                found.append(element);
        // Finding nothing keeps the selection and still counts as success; the user is only told
        // so if there is a window.
        if (found.isEmpty()) {
            if (window)
                window->messageBox(QStringLiteral("Error"), QStringLiteral("No small elements found."));
        } else if (before.isEmpty()) {
            doc->setSelectedElements(found);
        } else {
            // An existing selection is replaced through an undo entry holding the old and the new
            // list, so it can be brought back; with nothing selected before, the new one is set
            // directly.
            doc->pushUndo(DocActions::setSelection(before, found));
        }
        return CommandResult::success();
    }
};

CmdSelectSmallRegions theCmdSelectSmallRegions;

} // namespace
