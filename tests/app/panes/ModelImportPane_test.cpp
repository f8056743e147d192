// The image import pane: what readParameters accepts, refuses and leaves in the record, the Apply
// button's state through an owner's use, and the order of apply and done.

#include "modelpanefixture.h"

#include <doctest/doctest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTest>

using modelpanes::ModelPaneFixture;
using modelpanes::ReadRow;

namespace {

using Fixture = ModelPaneFixture<ModelImportPane>;

// Gives the table check direct access to the member a row names. An unknown name fails the
// REQUIRE, so the base height is returned for no other name than its own.
double& recordValue(ModelImportPane& pane, const QString& field)
{
    if (field == "angle")
        return pane.angle;
    if (field == "height")
        return pane.height;
    if (field == "xyScale")
        return pane.xyScale;
    REQUIRE(field == "baseHeight");
    return pane.baseHeight;
}

} // namespace

TEST_CASE("image import pane: each field inside, on and beyond its limits, in mm and in inches")
{
    // Height has its own limits per unit, not one range converted: 0.01 to 1000 in mm, but 0.001
    // to 10 in inches. So "0.0005" inches is raised to 0.001, and 0.001 * 25.4 leaves 0.0254 mm in
    // the record. The scale has no unit, and "1000" stays 1000.0 in inch mode too.
    const ReadRow rows[] = {
        {"angle", "0", true, true, "", 0.0},
        {"angle", "90", true, true, "", 90.0},
        {"angle", "95", true, false, "Error: 'Angle' must be between 0.000 and 90.000 ", 90.0},
        {"angle", "-0.5", true, false, "Error: 'Angle' must be between 0.000 and 90.000 ", 0.0},
        // A text that does not evaluate is refused as such, the record's value kept.
        {"angle", "steep", true, false, "Error: Error in 'Angle', Variable not found", 45.0},
        {"height", "0.01", true, true, "", 0.01},
        {"height", "0.005", true, false, "Error: 'Height' must be between 0.010 and 1000.000 mm", 0.01},
        {"height", "1000", true, true, "", 1000.0},
        {"height", "1000.5", true, false, "Error: 'Height' must be between 0.010 and 1000.000 mm", 1000.0},
        {"height", "tall", true, false, "Error: Error in 'Height', Variable not found", 25.4},
        {"height", "0.001", false, true, "", 0.0254},
        {"height", "0.0005", false, false, "Error: 'Height' must be between 0.001 and 10.000 in", 0.0254},
        {"height", "10", false, true, "", 254.0},
        {"height", "10.01", false, false, "Error: 'Height' must be between 0.001 and 10.000 in", 254.0},
        {"xyScale", "0.001", true, true, "", 0.001},
        {"xyScale", "0.0009", true, false, "Error: 'xyScale' must be between 0.001 and 1000.000 ", 0.001},
        {"xyScale", "1000", false, true, "", 1000.0},
        {"xyScale", "1001", false, false, "Error: 'xyScale' must be between 0.001 and 1000.000 ", 1000.0},
        {"baseHeight", "0", true, true, "", 0.0},
        {"baseHeight", "-5", true, false, "Error: 'Base Height' must be between 0.000 and 1000.000 mm", 0.0},
        {"baseHeight", "1000.1", true, false, "Error: 'Base Height' must be between 0.000 and 1000.000 mm",
         1000.0},
        {"baseHeight", "10", false, true, "", 254.0},
        {"baseHeight", "10.5", false, false, "Error: 'Base Height' must be between 0.000 and 10.000 in",
         254.0},
    };
    // Each refused row must also leave the field's whole text selected, so that the user's next
    // key replaces it.
    modelpanes::checkReadRows<ModelImportPane>(
        rows,
        [](Fixture& f) {
            ModelImportPane& pane = *f.pane;
            // 45.0 and 25.4 are the values the rows "steep" and "tall" expect to find kept.
            pane.angle = 45.0;
            pane.height = 25.4;
            pane.xyScale = 2.0;
            pane.baseHeight = 5.08;
            pane.name = "before";
            pane.setParameters();
            // Changes the edit field but not the record, so the record's name shows how far the
            // read came.
            f.field("name")->setText("after");
        },
        recordValue,
        [](Fixture& f, const ReadRow& row) {
            // The name comes after every field but the base height: a refusal before it stops the read.
            const bool nameRead = row.accepted || QString(row.field) == "baseHeight";
            CHECK(f.pane->name == (nameRead ? "after" : "before"));
            if (!row.accepted)
                CHECK(f.field(row.field)->selectedText() == f.field(row.field)->text());
        });
}

TEST_CASE("image import pane: the record shows as written and reads back exactly, check boxes included")
{
    // The false selects inches, as the unit labels below confirm. The record itself stays in mm.
    Fixture f(false);
    ModelImportPane& pane = *f.pane;
    pane.angle = 12.34;
    pane.height = 5.0;
    pane.xyScale = 0.5;
    pane.invert = true;
    pane.includeAmbient = true;
    pane.repeatAsTexture = true;
    pane.name = "Wood";
    pane.mergeType = 3;
    pane.baseHeight = 2.0;
    pane.setParameters();
    CHECK(f.field("angle")->text() == "12.3");
    // 5.0 / 25.4 is 0.19685, shown with four decimals. Converting that text back would give about
    // 5.0013 and not 5.0, which is why the exact comparison after the read matters: showing a
    // record and reading it again must not shift its lengths.
    CHECK(f.field("height")->text() == "0.1969");
    CHECK(f.field("xyScale")->text() == "0.500");
    CHECK(f.child<QComboBox>("mergeType")->currentText() == "Max");
    CHECK(f.child<QLabel>("unitsLabel1")->text() == "in");
    CHECK(f.child<QLabel>("unitsLabel2")->text() == "in");
    CHECK(f.child<QCheckBox>("includeAmbient")->isChecked());

    // Zeroing the record makes sure the values checked below were written by the read and are not
    // left over. The fields themselves are untouched.
    pane.height = pane.baseHeight = 0.0;
    // One box differs from the record and two do not, so the read has to take each state from its
    // own box.
    f.child<QCheckBox>("invert")->setChecked(false);
    REQUIRE(pane.readParameters());
    CHECK(pane.height == 5.0);
    CHECK(pane.baseHeight == 2.0);
    CHECK_FALSE(pane.invert);
    CHECK(pane.includeAmbient);
    CHECK(pane.repeatAsTexture);
    CHECK(pane.mergeType == 3);
}

TEST_CASE("image import pane: a new pane holds defined values and shows them unchanged")
{
    Fixture f;
    ModelImportPane& pane = *f.pane;
    CHECK(pane.angle == 0.0);
    // A height of 0 lies below the smallest one the read accepts, 0.01 mm, so an owner has to
    // write a height before a read can pass. The scale starts at 1 and is already in range.
    CHECK(pane.height == 0.0);
    CHECK(pane.xyScale == 1.0);
    CHECK(pane.baseHeight == 0.0);
    CHECK(pane.name.isEmpty());
    CHECK(pane.mergeType == 0);
    CHECK(pane.metric);
    CHECK(f.field("angle")->text() == "0.0");
    CHECK(f.field("xyScale")->text() == "1.000");
    // Filling the fields with the start values must not count as an edit.
    CHECK_FALSE(pane.isChanged());
    CHECK_FALSE(f.applyEnabled());
    CHECK(f.child<QLabel>("title")->font().pointSize() == 20);
}

TEST_CASE("image import pane: the invert and ambient boxes mark the pane changed only when the user clicks")
{
    Fixture f;
    f.pane->show();
    f.pane->invert = true;
    f.pane->includeAmbient = true;
    // This ticks both boxes from code. Qt then reports a changed state but no click, and the pane
    // must not take the owner's write for an edit.
    f.pane->setParameters();
    CHECK_FALSE(f.applyEnabled());
    f.child<QCheckBox>("invert")->click();
    CHECK(f.applyEnabled());
    // Ends the waiting edit, so that Apply being enabled at the end can only come from the repeat
    // box.
    f.pane->doApply();
    CHECK_FALSE(f.applyEnabled());
    // The repeat box listens to its state, which the owner's write changes too.
    f.pane->repeatAsTexture = true;
    // The box reports only a real change of state; writing the value it already shows would leave
    // Apply disabled.
    f.pane->setParameters();
    CHECK(f.applyEnabled());
}

TEST_CASE("image import pane: Show 3D turns the window's 3D view the other way and follows no signal itself")
{
    Fixture f;
    QTest::mouseClick(f.button("show3dButton"), Qt::LeftButton);
    // The button only asks the window for the change. The test sets the new state itself, and the
    // second click must read it afresh to ask for 0 instead of 1 again.
    f.setSimulationShown(true);
    QTest::mouseClick(f.button("show3dButton"), Qt::LeftButton);
    CHECK(f.window.calls == QStringList{"simulation 1", "simulation 0"});
    // Turning the 3D view neither applies the record nor ends the pane.
    CHECK(f.journal.isEmpty());
}
