// The Toolpaths tab on a window stand-in: its buttons and tree menus run commands by name, the tile
// chooser and its outlines follow the document's tiling, the calculating state locks the save, and
// the G-code file dialog starts where the last file was.

#include "scopedhook.h"
#include "toolpathpanefixture.h"

#include "canvas/items/TempItem.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace tppanetests;

namespace {

QStringList comboRows(QComboBox* box)
{
    QStringList rows;
    for (int i = 0; i < box->count(); ++i)
        rows << box->itemText(i);
    return rows;
}

// Measures the path itself, so the pen's width does not enter the rectangle. The REQUIRE stops the
// test before a null item is dereferenced.
QRectF outline(const std::shared_ptr<TempItem>& item)
{
    REQUIRE(static_cast<bool>(item));
    return item->path().boundingRect();
}

// Compares the four edges with a small tolerance, because values such as 87.3 come from sums of
// doubles and QRectF works out right() and bottom() from a position and a size.
bool sameRect(const QRectF& a, const QRectF& b)
{
    const double e = 1e-6;
    return std::abs(a.left() - b.left()) < e && std::abs(a.top() - b.top()) < e &&
           std::abs(a.right() - b.right()) < e && std::abs(a.bottom() - b.bottom()) < e;
}

} // namespace

TEST_CASE("toolpath pane: each button queues its command; Setup runs the tile setup")
{
    ToolpathPaneFixture f;
    const char* const expected[][2] = {
        {"contour", "ContourToolpath"},
        {"pocket", "PocketToolpath"},
        {"advancedVcarve", "AdvancedVcarveToolpath"},
        {"drill", "DrillingToolpath"},
        {"keyhole", "KeyholeToolpath"},
        {"texture", "TextureToolpath"},
        {"engrave", "EngraveToolpath"},
        {"face", "FacingToolpath"},
        {"roughing3d", "3dRoughToolpath"},
        {"finishing3d", "3dFinishToolpath"},
    };
    // Comparing the counts first makes a button added without a row in this table fail, since the
    // loop below looks at the listed names only.
    REQUIRE(f.pane->commandButtons().size() == std::size(expected));
    for (const auto& [name, command] : expected) {
        CAPTURE(name);
        auto* button = f.child<QPushButton>(name);
        CHECK(button->text().isEmpty());
        CHECK_FALSE(button->toolTip().isEmpty());
        CHECK(button->toolTipDuration() == 15000);
        CHECK(button->styleSheet().contains("width: 40px; height: 40px;"));
        // The picture is there to be drawn.
        const QString icon = button->styleSheet().section("url(", 1).section(')', 0, 0);
        CHECK(QFile::exists(icon));
        // Cleared for each button, so the comparison also shows that one click makes exactly one
        // call. The brackets hold the command's arguments, none here.
        f.window.calls.clear();
        button->click();
        CHECK(f.window.calls == QStringList{QString("enqueue %1[]").arg(command)});
    }
    f.window.calls.clear();
    f.child<QPushButton>("simulationButton")->click();
    // Setup is part of the tiling box, usable while tiling is on.
    auto* setup = f.child<QPushButton>("setupTile");
    CHECK_FALSE(setup->isEnabled());
    TileSettings tiles;
    tiles.enabled = true;
    f.doc->setTileSettings(tiles);
    REQUIRE(setup->isEnabled());
    setup->click();
    // The log was last cleared before the simulation click and so holds both clicks in order:
    // Simulate is queued, TileSetup is run directly.
    CHECK(f.window.calls == QStringList{"enqueue Simulate[]", "run TileSetup[]"});
}

TEST_CASE("toolpath pane: the tile rows, the current row and the outlines follow the tiling")
{
    ToolpathPaneFixture f;
    JobSetup job = f.doc->jobSetup();
    job.width = 300;
    job.height = 250;
    f.doc->setJobSetup(job, 0);
    auto* combo = f.child<QComboBox>("currentTile");
    auto* tiling = f.child<QGroupBox>("tiling");

    struct Case
    {
        const char* name;
        bool enabled;
        double tileHeight;
        int index;
        QStringList rows;
        int current;
    };
    // With a job height of 250, tiles of 100 need three strips, as two cover just 200, and a tile
    // of 300 needs one. Strips are numbered from the bottom while the rows run from the top, so
    // row = count - 1 - index: index 0 of 3 is row 2, index 1 is row 1. With tiling off the box is
    // empty and its current row is -1.
    const Case cases[] = {
        {"three tiles", true, 100, 0, {"3 of 3 (Top)", "2 of 3 ", "1 of 3 (Bottom)"}, 2},
        {"the middle one", true, 100, 1, {"3 of 3 (Top)", "2 of 3 ", "1 of 3 (Bottom)"}, 1},
        {"one tile", true, 300, 0, {"1 of 1 "}, 0},
        {"off", false, 100, 0, {}, -1},
    };
    // The cases run on one document in turn, so each also checks the change from the case before.
    // The last one leaves tiling off with index 0, and the subcases start from there.
    for (const Case& c : cases) {
        CAPTURE(c.name);
        TileSettings tiles;
        tiles.enabled = c.enabled;
        tiles.tileHeight = c.tileHeight;
        tiles.currentIndex = c.index;
        f.doc->setTileSettings(tiles);
        CHECK(comboRows(combo) == c.rows);
        CHECK(combo->currentIndex() == c.current);
        CHECK(tiling->isChecked() == c.enabled);
        CHECK(bool(f.pane->innerTileOutline()) == c.enabled);
        CHECK(bool(f.pane->outerTileOutline()) == c.enabled);
    }

    SUBCASE("choosing the first of three rows makes the top tile current")
    {
        TileSettings tiles;
        tiles.enabled = true;
        tiles.tileHeight = 100;
        f.doc->setTileSettings(tiles);
        QSignalSpy changed(f.doc.get(), &CADDoc::tileSettingsChanged);
        // Qt sends activated for a user's choice, not for setCurrentIndex(), so the test emits it.
        // Emitting does not move the box's own row, which stood at 2 for index 0; finding it at 0
        // afterwards shows that the pane refreshed it from the document, where row 0 of 3 became
        // index 2.
        emit combo->activated(0);
        CHECK(f.doc->tileSettings().currentIndex == 2);
        CHECK(combo->currentIndex() == 0);
        // The row already current changes nothing.
        emit combo->activated(0);
        CHECK(changed.count() == 1);
    }
    SUBCASE("the check box switches tiling")
    {
        CHECK_FALSE(f.doc->tileSettings().enabled);
        tiling->setChecked(true);
        emit tiling->clicked(true);
        CHECK(f.doc->tileSettings().enabled);
        CHECK(combo->count() == 3);
        // Just the signal is sent here. The box itself is still checked, so it is the signal's
        // handler that has to switch tiling off.
        emit tiling->clicked(false);
        CHECK_FALSE(f.doc->tileSettings().enabled);
        CHECK(combo->count() == 0);
        CHECK_FALSE(static_cast<bool>(f.pane->innerTileOutline()));
    }
}

TEST_CASE("toolpath pane: the tile outlines are magenta around the current strip")
{
    ToolpathPaneFixture f;
    JobSetup job = f.doc->jobSetup();
    job.width = 300;
    job.height = 400;
    f.doc->setJobSetup(job, 0);
    TileSettings tiles;
    tiles.enabled = true;
    tiles.tileHeight = 100;
    tiles.currentIndex = 1;
    tiles.overlapY = 12.7;
    tiles.marginX = 25.4;
    f.doc->setTileSettings(tiles);

    const auto inner = f.pane->innerTileOutline();
    const auto outer = f.pane->outerTileOutline();
    // Strip 1 of height 100 covers Y 100 to 200 over the full job width. The outer outline adds
    // the overlap at both ends, 100 - 12.7 = 87.3 and 200 + 12.7 = 212.7, and the margin at both
    // sides, 0 - 25.4 = -25.4 and 300 + 25.4 = 325.4.
    CHECK(sameRect(outline(inner), QRectF(QPointF(0, 100), QPointF(300, 200))));
    CHECK(sameRect(outline(outer), QRectF(QPointF(-25.4, 87.3), QPointF(325.4, 212.7))));
    for (const auto& item : {inner, outer}) {
        CHECK(item->color() == QColor(255, 0, 255));
        CHECK(item->scene() == f.window.view()->scene());
        // Hidden until the Toolpaths tab shows.
        CHECK_FALSE(item->isVisible());
    }
    f.pane->setTileOutlinesVisible(true);
    CHECK((inner->isVisible() && outer->isVisible()));
    // Rebuilt outlines keep the tab's choice.
    tiles.currentIndex = 2;
    f.doc->setTileSettings(tiles);
    // The pane is asked again because inner and outer still hold the items built for the earlier
    // settings. Index 2 moves the strip to Y 200 to 300.
    CHECK(f.pane->innerTileOutline()->isVisible());
    CHECK(sameRect(outline(f.pane->innerTileOutline()), QRectF(QPointF(0, 200), QPointF(300, 300))));
    f.pane->setTileOutlinesVisible(false);
    CHECK_FALSE(f.pane->outerTileOutline()->isVisible());
}

TEST_CASE("toolpath pane: tree menus, double click, hover and expanding reach the toolpaths")
{
    ToolpathPaneFixture f;
    ToolpathManager& manager = f.doc->toolpathManager();
    const auto first = f.docs.add("Outline", 1, "t");
    const ToolpathGroup::Ptr group1 = manager.groupOf(first);
    const ToolpathGroup::Ptr group2 = manager.createGroup("Second");
    const auto other = std::make_shared<writers::ScriptedToolpath>(f.doc.get(), "Inside", 1, "t");
    manager.attachToolpath(other, group2);
    f.showPane();
    QTreeView* tree = f.tree();
    CHECK(tree->isHeaderHidden());
    REQUIRE(tree->isExpanded(f.rowOf(group2.get())));
    const QString uuid = first->uuid();
    // visualRect() gives viewport coordinates, the ones indexAt() takes. It needs a laid-out tree
    // and a row whose parent is expanded, so the pane has to be shown first.
    const auto pointOf = [&](const QModelIndex& index) { return tree->visualRect(index).center(); };
    // The entry to choose is set before the call, because onTreeMenu() opens the menu and carries
    // out the choice before it returns. Clearing the log leaves just this menu's calls to compare.
    const auto menuAt = [&](const QModelIndex& index, const QString& choose) {
        f.recorded.choose = choose;
        f.window.calls.clear();
        f.pane->onTreeMenu(pointOf(index));
    };

    SUBCASE("toolpath rows")
    {
        const struct
        {
            const char* entry;
            const char* call;
        } commands[] = {
            {"Edit Operation", "run EditToolpath[%1]"},
            {"Delete", "run DeleteToolpath[%1]"},
            {"Duplicate Toolpath", "run DuplicateToolpath[%1]"},
        };
        for (const auto& c : commands) {
            CAPTURE(c.entry);
            menuAt(f.rowOf(first.get()), c.entry);
            CHECK(f.window.calls == QStringList{QString::fromLatin1(c.call).arg(uuid)});
        }
        CHECK(f.recorded.menus.last() == "Edit Operation|Delete|Disable|Duplicate Toolpath");

        // Enabling and disabling are not undo steps: the undo list must have the same length after
        // both.
        const int undo = f.doc->undoStack().undoList().size();
        menuAt(f.rowOf(first.get()), "Disable");
        CHECK_FALSE(first->isEnabled());
        // The menu is recorded as it opened, before the choice took effect, so it still reads
        // Disable; the next menu reads Enable.
        CHECK(f.recorded.menus.last() == "Edit Operation|Delete|Disable|Duplicate Toolpath");
        menuAt(f.rowOf(first.get()), "Enable");
        CHECK(first->isEnabled());
        CHECK(f.recorded.menus.last() == "Edit Operation|Delete|Enable|Duplicate Toolpath");
        CHECK(f.doc->undoStack().undoList().size() == undo);

        // Double clicks are queued; a group's does nothing.
        f.window.calls.clear();
        f.pane->onTreeDoubleClick(f.rowOf(first.get()));
        f.pane->onTreeDoubleClick(f.rowOf(group1.get()));
        CHECK(f.window.calls == QStringList{"enqueue EditToolpath[" + uuid + "]"});
    }
    SUBCASE("group rows")
    {
        menuAt(f.rowOf(group2.get()), "Delete");
        CHECK(f.window.calls == QStringList{"run DeleteToolpathGroup[" + group2->uuid() + "]"});
        CHECK(f.recorded.menus.last() ==
              "Disable|Delete|Move Up|Move Down|Create New Toolpath Group|Rename Toolpath Group");
        menuAt(f.rowOf(group2.get()), "Rename Toolpath Group");
        CHECK(f.window.calls == QStringList{"run RenameToolpathGroup[" + group2->uuid() + "]"});

        // The switch on a group reaches the toolpaths in it: `other` follows group2, while `first`
        // in group1 keeps its state.
        menuAt(f.rowOf(group2.get()), "Disable");
        CHECK_FALSE(group2->isEnabled());
        CHECK_FALSE(other->isEnabled());
        CHECK(first->isEnabled());
        menuAt(f.rowOf(group2.get()), "Enable");
        CHECK(other->isEnabled());

        // Moves stop at the ends.
        menuAt(f.rowOf(group1.get()), "Move Up");
        CHECK(manager.groupIndex(group1) == 0);
        menuAt(f.rowOf(group1.get()), "Move Down");
        CHECK(manager.groupIndex(group1) == 1);
        menuAt(f.rowOf(group1.get()), "Move Down");
        CHECK(manager.groupIndex(group1) == 1);
        menuAt(f.rowOf(group1.get()), "Move Up");
        CHECK(manager.groupIndex(group1) == 0);

        menuAt(f.rowOf(group1.get()), "Create New Toolpath Group");
        REQUIRE(manager.groupCount() == 3);
        CHECK(manager.groupAt(2)->name() == "Group 3");
        CHECK(f.window.calls.isEmpty());
    }
    SUBCASE("below the last row there is no menu")
    {
        // This point has to lie under the last row; the REQUIRE_FALSE guards that, as a point on a
        // row would open a menu.
        const QPoint below(5, tree->viewport()->height() - 2);
        REQUIRE_FALSE(tree->indexAt(below).isValid());
        const int menus = f.recorded.menus.size();
        f.pane->onTreeMenu(below);
        CHECK(f.recorded.menus.size() == menus);
    }
    SUBCASE("hover and expanding")
    {
        // The view's signal is emitted directly, so no mouse movement is needed. Entering the next
        // toolpath has to clear the highlight of the last.
        emit tree->entered(f.rowOf(first.get()));
        CHECK(first->isHovered());
        CHECK_FALSE(other->isHovered());
        emit tree->entered(f.rowOf(other.get()));
        CHECK_FALSE(first->isHovered());
        CHECK(other->isHovered());
        // A group row, and leaving the tree, clear the highlight.
        emit tree->entered(f.rowOf(group1.get()));
        CHECK_FALSE(other->isHovered());
        emit tree->entered(f.rowOf(other.get()));
        f.pane->onTreeMouseExit();
        CHECK_FALSE(other->isHovered());

        // Collapsing a row in the view is stored in its group, and the other group keeps its own
        // state.
        tree->collapse(f.rowOf(group2.get()));
        CHECK_FALSE(group2->isExpanded());
        CHECK(group1->isExpanded());
        tree->expand(f.rowOf(group2.get()));
        CHECK(group2->isExpanded());
    }
}

TEST_CASE("toolpath pane: while toolpaths calculate the save is locked and the send hidden")
{
    ToolpathPaneFixture f;
    f.showPane();
    auto* save = f.child<QPushButton>("saveGcode");
    auto* send = f.child<QPushButton>("sendToSendrel");
    auto* label = f.child<QLabel>("calculatingLabel");
    CHECK(label->text() == " ");
    // Nobody to send to yet.
    CHECK(send->isHidden());
    f.link.announceReady(f.pane->ipcClient());
    CHECK_FALSE(send->isHidden());

    const auto toolpath = f.docs.add("Outline", 1, "t");
    // Marking the toolpath invalid makes updateCalculatingState() return true, and the pane
    // follows within that call, so the checks need no event loop.
    toolpath->valid = false;
    REQUIRE(f.doc->toolpathManager().updateCalculatingState());
    CHECK_FALSE(save->isEnabled());
    CHECK(label->text() == "Calculating Toolpaths...");
    CHECK(send->isHidden());

    toolpath->valid = true;
    REQUIRE_FALSE(f.doc->toolpathManager().updateCalculatingState());
    CHECK(save->isEnabled());
    CHECK(label->text() == " ");
    CHECK_FALSE(send->isHidden());

    // The send button starts out shown. Calculation hides it, and its end brings it back only on a
    // visible pane, so showing the pane later leaves it hidden, while the save is unlocked either
    // way. isHidden() reads the button's own state, not the pane's.
    SUBCASE("a pane not on screen when calculation ends keeps the button hidden")
    {
        toolpath->valid = false;
        f.doc->toolpathManager().updateCalculatingState();
        f.pane->hide();
        toolpath->valid = true;
        f.doc->toolpathManager().updateCalculatingState();
        f.pane->show();
        CHECK(save->isEnabled());
        CHECK(send->isHidden());
    }
}

TEST_CASE("toolpath pane: the save location choices")
{
    ToolpathPaneFixture f;
    auto* save = f.child<QPushButton>("saveGcode");
    // The file dialog is logged in the same list as the commands, so the empty result for -1 also
    // shows that no file dialog was opened.
    const struct
    {
        int choice;
        QStringList calls;
    } cases[] = {
        {-1, {}},
        {0, {"enqueue SaveQvd[]"}},
        {1, {"enqueue SaveAsQvdGcode[]"}},
    };
    for (const auto& c : cases) {
        CAPTURE(c.choice);
        tsupport::ScopedHook answer(dialogrunner::setModalRunner,
                                    [&](QDialog* d) { return answerSaveLocation(d, c.choice); });
        f.window.calls.clear();
        save->click();
        CHECK(f.window.calls == c.calls);
    }
}

TEST_CASE("toolpath pane: G-code file names and the folder the file dialog starts in")
{
    SUBCASE("names")
    {
        // The last suffix decides, in capitals or not: nc, txt and tap are kept, and anything else
        // has .nc added after it, not put in its place. part.nc.bak ends in bak and so becomes
        // part.nc.bak.nc.
        const char* const names[][2] = {
            {"part", "part.nc"},      {"part.TXT", "part.TXT"},
            {"part.tap", "part.tap"}, {"part.gcode", "part.gcode.nc"},
            {"part.Nc", "part.Nc"},   {"part.nc.bak", "part.nc.bak.nc"},
        };
        for (const auto& [typed, written] : names)
            CHECK(ToolpathPane::gcodeFileName(typed) == written);
    }
    SUBCASE("the first save after a load starts in the last file's folder, later ones at the file")
    {
        ToolpathPaneFixture f;
        QuarvelApp* app = f.docs.folder.app();
        UsePost post(*f.pane, basicPost);
        f.docs.add("Outline", 1, "t");
        tsupport::TempDir dir;
        const QString folder = QString::fromStdString(dir.path());
        tsupport::ScopedHook answer(dialogrunner::setModalRunner,
                                    [](QDialog* d) { return answerSaveLocation(d, 2); });
        auto* save = f.child<QPushButton>("saveGcode");
        const QString filter = " | GCode files (*.nc *txt *tap)";

        // fileLoaded marks the stored path for a reset. The next save cuts /jobs/a.nc to /jobs and
        // uses up the mark, even when the dialog is cancelled, which an empty fileAnswer stands
        // for.
        app->setLastOutputFolder("/jobs/a.nc");
        emit f.doc->fileLoaded();
        CHECK(f.pane->outputPathReset());
        // Cancelled: the folder is stored all the same.
        f.window.fileAnswer.clear();
        save->click();
        CHECK(f.window.calls.last() == "file? Save GCode | /jobs" + filter);
        CHECK(app->lastOutputFolder() == "/jobs");
        CHECK_FALSE(f.pane->outputPathReset());

        // The mark is used up, but the stored value is now /jobs itself, so this dialog starts
        // there too. Writing the file then stores its whole path.
        f.window.fileAnswer = folder + "/part";
        save->click();
        CHECK(f.window.calls.last() == "file? Save GCode | /jobs" + filter);
        CHECK(QFile::exists(folder + "/part.nc"));
        CHECK(app->lastOutputFolder() == folder + "/part.nc");

        // No load in between: the file itself is offered.
        f.window.fileAnswer.clear();
        save->click();
        CHECK(f.window.calls.last() == "file? Save GCode | " + folder + "/part.nc" + filter);

        // A cleared document resets too; a folder that is stored stays that folder.
        emit f.doc->closeCurrentFile();
        // fileAnswer is still empty, so this save and the next are cancelled. The first reset cuts
        // the stored part.nc to its folder; the second finds a folder and must not go up to its
        // parent.
        save->click();
        CHECK(f.window.calls.last() == "file? Save GCode | " + folder + filter);
        emit f.doc->fileLoaded();
        save->click();
        CHECK(f.window.calls.last() == "file? Save GCode | " + folder + filter);
        CHECK(app->lastOutputFolder() == folder);
    }
}

TEST_CASE("toolpath pane: the simulation switches mirror the view")
{
    ToolpathPaneFixture f;
    sim::SimulationWidget view;
    // Toolpath and rapids start off, so the check after construction can tell that the pane
    // switched them on. The material starts at 1, a value the pane has to take over and not reset.
    view.setToolpathVisible(false);
    view.setRapidsVisible(false);
    view.setMaterialIndex(1);
    // The view has to be set before a pane is built, because the constructor already acts on it.
    // The fixture's own pane came earlier, hence a second one here.
    f.window.simulation = &view;
    ToolpathPane pane(nullptr, &f.window);
    // The pane starts the view with everything shown.
    CHECK((view.toolpathVisible() && view.rapidsVisible() && view.simulationVisible()));

    auto* materials = pane.findChild<QComboBox*>("materials");
    auto* rapids = pane.findChild<QCheckBox*>("showRapids");
    auto* toolpath = pane.findChild<QCheckBox*>("showToolpath");
    REQUIRE((materials && rapids && toolpath));
    CHECK(comboRows(materials) == view.getMaterials());
    CHECK(materials->currentIndex() == 1);
    CHECK(materials->isHidden());
    CHECK(rapids->isHidden());

    // Here changes go from the view to the switches: a new index moves the combo box, and hiding
    // the toolpath clears both check boxes. The click further down goes the other way.
    view.setMaterialIndex(2);
    CHECK(materials->currentIndex() == 2);
    view.setToolpathVisible(false);
    CHECK_FALSE(toolpath->isChecked());
    CHECK_FALSE(rapids->isChecked());
    // Rapids are shown with the toolpath.
    rapids->click();
    CHECK(view.toolpathVisible());
    CHECK(view.rapidsVisible());
    CHECK(toolpath->isChecked());

    // The window shows its drawing: the volumes button is hidden.
    CHECK(pane.findChild<QPushButton*>("simulationButton")->text() == "Show Simulation");
    CHECK(pane.findChild<QPushButton*>("volumes")->isHidden());
}
