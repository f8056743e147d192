// The model shape pane: its checks and what they leave in the record, the Flat shape that disables
// but still checks its fields, hidden shape parameters that are never checked, and Show 3D.

#include "modelpanefixture.h"

#include <doctest/doctest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QTest>

using modelpanes::ModelPaneFixture;
using modelpanes::ReadRow;

namespace {

using Fixture = ModelPaneFixture<ModelShapePane>;

// Tests the pane by editing its fields, pressing its buttons and comparing the values left in its
// public record. setParameters() carries the record into the fields and readParameters() carries
// the fields back, checking them on the way. Most cases start from prepare(), which leaves a valid
// record and one waiting name edit. The table of limits goes through a shared checker that uses
// recordValue() to find the member for a field's name, while the other cases compare the journal
// of emitted signals and the recorded message boxes.
double& recordValue(ModelShapePane& pane, const QString& field)
{
    if (field == "angle")
        return pane.angle;
    if (field == "height")
        return pane.height;
    REQUIRE(field == "baseHeight");
    return pane.baseHeight;
}

// A shown pane holding a valid record, its name field edited to "after".
void prepare(Fixture& f)
{
    ModelShapePane& pane = *f.pane;
    pane.show();
    pane.shape = ModelShapePane::Angle;
    pane.angle = 45.0;
    pane.heightLimit = ModelShapePane::LimitHeight;
    // The record is in millimetres whatever the display: this is exactly 1 inch, and the base
    // height of 2.54 is a tenth of an inch, so both are valid in either unit.
    pane.height = 25.4;
    pane.name = "before";
    pane.mergeType = 1;
    pane.baseHeight = 2.54;
    pane.setParameters();
    // Cleared before the name is edited, so that this edit is the one change waiting.
    pane.clearChanged();
    f.field("name")->setText("after");
}

} // namespace

TEST_CASE("model shape pane: each field inside, on and beyond its limits, in mm and in inches")
{
    // Each row gives the field, the typed text, whether the display is in mm, whether the text is
    // accepted, the message and the record's value afterwards. A number out of range is refused,
    // yet the record takes the nearest limit: 95 leaves 90. In inches the limit is converted, so
    // 0.0005 leaves 0.001 in, or 0.0254 mm. The two units have limits of their own: 10 in is 254
    // mm, not 1000.
    const ReadRow rows[] = {
        {"angle", "0", true, true, "", 0.0},
        {"angle", "90", true, true, "", 90.0},
        {"angle", "95", true, false, "Error: 'Angle' must be between 0.000 and 90.000 ", 90.0},
        {"angle", "-1", false, false, "Error: 'Angle' must be between 0.000 and 90.000 ", 0.0},
        {"height", "0.01", true, true, "", 0.01},
        {"height", "0.005", true, false, "Error: 'Height' must be between 0.010 and 1000.000 mm", 0.01},
        {"height", "1000.5", true, false, "Error: 'Height' must be between 0.010 and 1000.000 mm", 1000.0},
        {"height", "0.001", false, true, "", 0.0254},
        {"height", "0.0005", false, false, "Error: 'Height' must be between 0.001 and 10.000 in", 0.0254},
        // A text that does not evaluate is refused as such, the record's height kept.
        {"height", "none", false, false, "Error: Error in 'Height', Variable not found", 25.4},
        {"baseHeight", "0", true, true, "", 0.0},
        {"baseHeight", "-1", true, false, "Error: 'Base Height' must be between 0.000 and 1000.000 mm", 0.0},
        {"baseHeight", "1000", true, true, "", 1000.0},
        {"baseHeight", "10", false, true, "", 254.0},
        {"baseHeight", "10.1", false, false, "Error: 'Base Height' must be between 0.000 and 10.000 in",
         254.0},
    };
    modelpanes::checkReadRows<ModelShapePane>(
        rows,
        [](Fixture& f) {
            prepare(f);
            // Read after the refusal only when reached: the merge type comes after height.
            f.child<QComboBox>("mergeType")->setCurrentIndex(4);
        },
        recordValue,
        [](Fixture& f, const ReadRow& row) {
            // A refusal ends the reading, and the order shows in what was reached. Name and merge
            // type come after angle and height but before base height, so a refused angle leaves
            // "before" and 1, while a refused base height leaves "after" and 4.
            const bool laterRead = row.accepted || QString(row.field) == "baseHeight";
            CHECK(f.pane->name == (laterRead ? "after" : "before"));
            CHECK(f.pane->mergeType == (laterRead ? 4 : 1));
        });
}

TEST_CASE("model shape pane: Flat disables angle and height limit, whose values are still checked")
{
    Fixture f;
    prepare(f);
    auto* shape = f.child<QComboBox>("shapeComboBox");
    auto* heightLimit = f.child<QComboBox>("heightLimit");
    CHECK(f.field("angle")->isEnabled());
    shape->setCurrentIndex(ModelShapePane::Flat);
    CHECK_FALSE(f.field("angle")->isEnabled());
    CHECK_FALSE(heightLimit->isEnabled());
    CHECK(f.applyEnabled());

    // Text can be set from code in a disabled field, which puts a bad value where the user could
    // not type one.
    f.field("angle")->setText("95");
    QTest::mouseClick(f.button("applyButton"), Qt::LeftButton);
    CHECK(f.recorded.boxes == QStringList{"Error: 'Angle' must be between 0.000 and 90.000 "});
    CHECK(f.journal.isEmpty());
    // The shape is read before the angle, so the record already holds Flat although the apply was
    // refused.
    CHECK(f.pane->shape == ModelShapePane::Flat);

    f.field("angle")->setText("30");
    QTest::mouseClick(f.button("applyButton"), Qt::LeftButton);
    CHECK(f.journal == QStringList{"apply"});
    CHECK(f.pane->angle == 30.0);
    // The disabled combo box keeps its choice, and reading it leaves the record as it was.
    CHECK(f.pane->heightLimit == ModelShapePane::LimitHeight);

    shape->setCurrentIndex(ModelShapePane::Round);
    CHECK(f.field("angle")->isEnabled());
    CHECK(heightLimit->isEnabled());
}

TEST_CASE("model shape pane: hidden shape parameters are never checked and keep their record values")
{
    Fixture f;
    prepare(f);
    f.pane->hideShapeParameters();
    CHECK(f.child<QGroupBox>("shapeParametersBox")->isHidden());
    // Both texts would be refused if they were read, and the Flat choice below would change the
    // record.
    f.field("angle")->setText("95");
    f.field("height")->setText("0.005");
    f.child<QComboBox>("shapeComboBox")->setCurrentIndex(ModelShapePane::Flat);

    QTest::mouseClick(f.button("applyButton"), Qt::LeftButton);
    CHECK(f.recorded.boxes.isEmpty());
    CHECK(f.journal == QStringList{"apply"});
    CHECK(f.pane->angle == 45.0);
    CHECK(f.pane->height == 25.4);
    CHECK(f.pane->name == "after");
    // A failing base height is still reported.
    f.field("baseHeight")->setText("-1");
    // The base height lies outside the hidden group, so its check still runs.
    CHECK_FALSE(f.pane->readParameters());
    CHECK(f.recorded.boxes.size() == 1);
}

TEST_CASE("model shape pane: a pane that is not shown reads only its component values")
{
    Fixture f;
    prepare(f);
    f.pane->hide();
    f.field("angle")->setText("95");
    // The angle of 95 raises no box and the record keeps 45, while the name is taken over: only
    // the shape part depends on the pane being shown.
    CHECK(f.pane->readParameters());
    CHECK(f.recorded.boxes.isEmpty());
    CHECK(f.pane->angle == 45.0);
    CHECK(f.pane->name == "after");
}

TEST_CASE("model shape pane: Show 3D applies waiting changes before asking for the 3D view, never to hide it")
{
    Fixture f;
    prepare(f);
    // Added to the journal that already notes "apply", so the order of the two signals can be
    // compared.
    QObject::connect(f.pane.get(), &ModelShapePane::show3d, f.pane.get(), [&](bool visible) {
        f.journal << QString("show3d(%1)").arg(visible ? "true" : "false");
    });

    // With the 3D view hidden and an edit waiting: the component first.
    QTest::mouseClick(f.button("show3dButton"), Qt::LeftButton);
    CHECK(f.takeJournal() == QStringList{"apply", "show3d(true)"});
    CHECK_FALSE(f.applyEnabled());
    // Nothing waits: only the view.
    QTest::mouseClick(f.button("show3dButton"), Qt::LeftButton);
    // It asks for true again because the pane has not been told that the view came up; the button
    // does not toggle by itself.
    CHECK(f.takeJournal() == QStringList{"show3d(true)"});

    // With the 3D view shown, an edit waiting stays waiting.
    f.setSimulationShown(true);
    f.field("name")->setText("later");
    QTest::mouseClick(f.button("show3dButton"), Qt::LeftButton);
    CHECK(f.takeJournal() == QStringList{"show3d(false)"});
    CHECK(f.applyEnabled());

    // A refused value still lets the view come up; Apply waits for the next edit.
    f.setSimulationShown(false);
    // Below the least height of 0.01 mm, so the apply that precedes the view is refused and no
    // "apply" reaches the journal.
    f.field("height")->setText("0.005");
    QTest::mouseClick(f.button("show3dButton"), Qt::LeftButton);
    CHECK(f.takeJournal() == QStringList{"show3d(true)"});
    CHECK(f.recorded.boxes.size() == 1);
    CHECK_FALSE(f.applyEnabled());
    // The pane never turns the window's view itself.
    CHECK(f.window.calls.isEmpty());
}

TEST_CASE(
    "model shape pane: the record is written in the document's units and the owner's combos mark it changed")
{
    // Built for a document in inches, as the units label below confirms.
    Fixture f(false);
    ModelShapePane& pane = *f.pane;
    CHECK(pane.shape == ModelShapePane::Round);
    CHECK(pane.angle == 0.0);
    CHECK(pane.height == 0.0);
    CHECK(pane.baseHeight == 0.0);
    CHECK(pane.name.isEmpty());
    CHECK_FALSE(f.applyEnabled());
    CHECK(f.child<QLabel>("unitsLabel1")->text() == "in");

    pane.angle = 22.5;
    pane.height = 12.7;
    pane.baseHeight = 1.0;
    pane.setParameters();
    // Angles are not converted and get three decimals. Lengths are divided by 25.4 and get four:
    // 12.7 mm becomes 0.5000, and 1 mm, or 0.03937 in, is rounded to 0.0394.
    CHECK(f.field("angle")->text() == "22.500");
    CHECK(f.field("height")->text() == "0.5000");
    CHECK(f.field("baseHeight")->text() == "0.0394");
    // Numbers are written without signals.
    CHECK_FALSE(f.applyEnabled());

    // Unlike the numbers, a new combo box choice does mark the pane changed, even when it comes
    // from the record.
    pane.heightLimit = ModelShapePane::ScaleHeight;
    pane.setParameters();
    CHECK(f.applyEnabled());
    // Reset in between, so that the next check speaks for the shape alone.
    pane.clearChanged();
    pane.shape = ModelShapePane::Flat;
    pane.setParameters();
    CHECK(f.applyEnabled());
    // Flat disables the angle also when the owner sets it through the record, not just when the
    // user picks it.
    CHECK_FALSE(f.field("angle")->isEnabled());
}
