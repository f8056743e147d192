// Toolpaths opened again by their uuid: the contour pane's offset side moves the toolpath at once,
// Cancel puts it back, and OK leaves one entry named for the kind whose undo restores every value.

#include "app/PaneDock.h"
#include "toolpathwindow.h"

#include "toolpaths/kinds/ContourToolpath.h"
#include "toolpaths/kinds/PocketToolpath.h"

#include "canvas/CADView.h"

#include <QGroupBox>
#include <QJsonDocument>

using namespace tpcmdtests;

namespace {

// Compares a toolpath as one compact JSON text, so a single equality covers every value that
// toJson writes; a value it leaves out needs its own CHECK.
QByteArray stateOf(IToolpath& toolpath)
{
    return QJsonDocument(toolpath.toJson()).toJson(QJsonDocument::Compact);
}

} // namespace

TEST_CASE(
    "contour edit: the offset side follows the pane at once, Cancel restores it, OK then undo restores all")
{
    ToolpathWindow f;
    f.selectSquare();
    // The prompt's answer and the pane's callback are both set before runCommand, because the
    // command has already finished with them by the time it returns.
    answerPrompt("Use Current Selection");
    onPane(f.window.get(), [](EditToolpathPane* pane) { clickPane(pane, "okButton"); });
    REQUIRE(f.window->runCommand("ContourToolpath").status == CommandResult::Ok);
    const QVector<IToolpath::Ptr> all = f.manager().allToolpaths();
    REQUIRE(all.size() == 1);
    auto contour = std::dynamic_pointer_cast<ContourToolpath>(all.front());
    REQUIRE(static_cast<bool>(contour));
    const QString uuid = contour->uuid();
    // A new contour cuts inside (-1); the pane's rows are outside (1), inside (-1), on the line (0).
    REQUIRE(contour->offsetDirection() == -1);
    const QByteArray original = stateOf(*contour);
    const QString originalName = contour->name();
    // Counted after the contour was created, so that its own entry is included and the checks
    // below measure only the edit.
    const int entries = f.undoCount();

    SUBCASE("Cancel puts the side back and makes no entry")
    {
        // 99 is none of the three sides (1, -1, 0), so the check fails if the callback never runs.
        int whileOpen = 99;
        onPane(f.window.get(), [&](EditToolpathPane* pane) {
            chooseInPane(pane, "offsetCombo", 0);
            // Read before the button is clicked: row 0 must already have turned -1 into 1 on the
            // toolpath itself.
            whileOpen = contour->offsetDirection();
            clickPane(pane, "cancelButton");
        });
        // Passing the uuid opens the existing contour instead of making another. A cancelled edit
        // still reports Ok, so the status alone does not tell the two endings apart.
        CHECK(f.window->runCommand("ContourToolpath", {uuid}).status == CommandResult::Ok);
        CHECK(whileOpen == 1);
        CHECK(contour->offsetDirection() == -1);
        CHECK(stateOf(*contour) == original);
        CHECK(f.undoCount() == entries);
        CHECK(f.window->view()->interactionMode() == 0);
        CHECK(f.window->dock().pane() == nullptr);
    }

    SUBCASE("OK keeps the pane's values; one undo restores every value")
    {
        int whileOpen = 99;
        onPane(f.window.get(), [&](EditToolpathPane* pane) {
            // Row 2 is on the line, so the side goes from -1 to 0 here.
            chooseInPane(pane, "offsetCombo", 2);
            whileOpen = contour->offsetDirection();
            typeIntoPane(pane, "name", "Outline");
            typeIntoPane(pane, "maxDepth", "4");
            typeIntoPane(pane, "tabWidth", "8");
            chooseInPane(pane, "direction_", 0);
            clickPane(pane, "okButton");
        });
        CHECK(f.window->runCommand("ContourToolpath", {uuid}).status == CommandResult::Ok);
        CHECK(whileOpen == 0);
        CHECK(contour->offsetDirection() == 0);
        CHECK(contour->name() == "Outline");
        // The depth is compared as text: the typed "4" reads back with three decimals.
        CHECK(contour->endDepth().getString() == "4.000");
        CHECK(contour->tabWidth() == doctest::Approx(8));
        CHECK(contour->climb());
        // Five values were changed in the pane, yet they must share one undo entry.
        CHECK(f.undoCount() == entries + 1);
        CHECK(f.lastUndoName() == "Edit Contour Toolpath");
        // Taken before the undo, as the redo at the end has to reproduce exactly this text.
        const QByteArray edited = stateOf(*contour);

        f.doc->undo();
        CHECK(f.undoCount() == entries);
        // The same pointer is read before and after undo, so undo has to write the old values into
        // the existing object; putting a different object in the manager would leave these checks
        // failing.
        CHECK(contour->offsetDirection() == -1);
        CHECK(contour->name() == originalName);
        CHECK(stateOf(*contour) == original);
        f.doc->redo();
        CHECK(stateOf(*contour) == edited);
    }
}

TEST_CASE("pocket edit: one undo of an accepted edit gives back the name and the rest machining too")
{
    ToolpathWindow f;
    f.selectSquare();
    answerPrompt("Use Current Selection");
    onPane(f.window.get(), [](EditToolpathPane* pane) { clickPane(pane, "okButton"); });
    REQUIRE(f.window->runCommand("PocketToolpath").status == CommandResult::Ok);
    const QVector<IToolpath::Ptr> all = f.manager().allToolpaths();
    REQUIRE(all.size() == 1);
    auto pocket = std::dynamic_pointer_cast<PocketToolpath>(all.front());
    REQUIRE(static_cast<bool>(pocket));
    // The undo check on rest machining proves something only if it was off before the edit.
    REQUIRE_FALSE(pocket->restEnabled());
    const QByteArray original = stateOf(*pocket);
    const int entries = f.undoCount();

    onPane(f.window.get(), [](EditToolpathPane* pane) {
        typeIntoPane(pane, "name", "Floor");
        // If the group box is not found the tick is skipped without a crash, and the restEnabled
        // check after the run reports it.
        if (auto* rest = pane->findChild<QGroupBox*>("restBox"))
            rest->setChecked(true);
        typeIntoPane(pane, "restDiameter_", "3");
        clickPane(pane, "okButton");
    });
    REQUIRE(f.window->runCommand("PocketToolpath", {pocket->uuid()}).status == CommandResult::Ok);
    CHECK(pocket->name() == "Floor");
    CHECK(pocket->restEnabled());
    CHECK(pocket->restDiameter() == doctest::Approx(3));
    CHECK(f.undoCount() == entries + 1);
    CHECK(f.lastUndoName() == "Edit Pocket Toolpath");

    f.doc->undo();
    // The JSON text covers the name and whatever else the edit touched; the flag is then checked
    // on its own.
    CHECK(stateOf(*pocket) == original);
    CHECK_FALSE(pocket->restEnabled());
}
