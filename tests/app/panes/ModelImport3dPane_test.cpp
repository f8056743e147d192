// The mesh import pane: its checks and what they leave in the record, the orientation that applies
// at once, the scale buttons that speak on the press, the hidden orientation row and the help page.

#include "modelpanefixture.h"

#include "widgets/DialogRunner.h"
#include "widgets/HelpDialog.h"

#include <doctest/doctest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

using modelpanes::ModelPaneFixture;
using modelpanes::ReadRow;

namespace {

using Fixture = ModelPaneFixture<ModelImport3dPane>;

// Maps the field name of a table row to the pane's own member. It returns a reference, so the
// caller sees the live value and not a copy. The last name goes through REQUIRE: a misspelt field
// in a row ends the test there and is not quietly compared with the base height.
double& recordValue(ModelImport3dPane& pane, const QString& field)
{
    if (field == "angle")
        return pane.angle;
    if (field == "xyScale")
        return pane.xyScale;
    if (field == "zScale")
        return pane.zScale;
    REQUIRE(field == "baseHeight");
    return pane.baseHeight;
}

} // namespace

TEST_CASE("mesh import pane: each field inside, on and beyond its limits, in mm and in inches")
{
    // The third column is true for mm and false for inches, the fourth says whether the read is
    // accepted, and the last is the value left in the record, lengths in mm. A number beyond a
    // limit is refused, yet the record takes the nearest limit: "30.1" inches is cut to 30, and 30
    // * 25.4 gives 762.0. Angle and scales have no unit.
    const ReadRow rows[] = {
        {"angle", "-360", true, true, "", -360.0},
        {"angle", "360", true, true, "", 360.0},
        {"angle", "361", true, false, "Error: 'Angle' must be between -360.000 and 360.000 ", 360.0},
        {"angle", "-400", true, false, "Error: 'Angle' must be between -360.000 and 360.000 ", -360.0},
        {"xyScale", "0.001", true, true, "", 0.001},
        // A text that does not evaluate is refused as such, the record's scale kept.
        {"xyScale", "flat", true, false, "Error: Error in 'xyScale', Variable not found", 2.0},
        {"xyScale", "1000.5", true, false, "Error: 'xyScale' must be between 0.001 and 1000.000 ", 1000.0},
        // The Z scale is taken as it is; a text without a number reads as 0.
        {"zScale", "-3", true, true, "", -3.0},
        {"zScale", "2*3", true, true, "", 6.0},
        {"zScale", "deep", true, false, "Error: Error in 'zScale', Variable not found", 4.0},
        {"baseHeight", "-5", true, true, "", -5.0},
        {"baseHeight", "-1000", true, true, "", -1000.0},
        {"baseHeight", "-1000.5", true, false,
         "Error: 'Base Height' must be between -1000.000 and 1000.000 mm", -1000.0},
        {"baseHeight", "1001", true, false, "Error: 'Base Height' must be between -1000.000 and 1000.000 mm",
         1000.0},
        {"baseHeight", "-30", false, true, "", -762.0},
        {"baseHeight", "30", false, true, "", 762.0},
        {"baseHeight", "30.1", false, false, "Error: 'Base Height' must be between -30.000 and 30.000 in",
         762.0},
    };
    modelpanes::checkReadRows<ModelImport3dPane>(
        rows,
        [](Fixture& f) {
            ModelImport3dPane& pane = *f.pane;
            // These start values tell a kept value from a written one: 2.0 and 4.0 are what the
            // rows "flat" and "deep" expect back, while 30.0 and 2.54 are expected by no row.
            pane.angle = 30.0;
            pane.xyScale = 2.0;
            pane.zScale = 4.0;
            pane.baseHeight = 2.54;
            pane.name = "before";
            pane.setParameters();
            // Only the edit field changes here, after setParameters has filled it with "before".
            // The record's name becomes "after" only if the read gets as far as the name.
            f.field("name")->setText("after");
        },
        recordValue,
        [](Fixture& f, const ReadRow& row) {
            const QString field(row.field);
            // The name is read after the angle and both scales but before the base height. A
            // refused base height therefore comes too late to keep the old name.
            const bool nameRead = row.accepted || field == "baseHeight";
            CHECK(f.pane->name == (nameRead ? "after" : "before"));
            // The Z scale comes after the two scales' checks.
            if (field == "angle" && !row.accepted)
                CHECK(f.pane->zScale == 4.0);
        });
}

TEST_CASE("mesh import pane: a new orientation applies at once, also when the owner writes it")
{
    Fixture f;
    ModelImport3dPane& pane = *f.pane;
    CHECK(pane.orientation == ModelImport3dPane::Top);
    auto* orientation = f.child<QComboBox>("orientation");
    QStringList items;
    for (int i = 0; i < orientation->count(); ++i)
        items << orientation->itemText(i);
    // The order matters as well as the texts, because the enum values are used as combo box
    // indexes: Left is 2 and must be the third entry.
    CHECK(items == QStringList{"Top", "Bottom", "Left", "Right", "Front", "Back"});

    orientation->setCurrentIndex(ModelImport3dPane::Front);
    // Changing the index from code is enough to apply; no button is pressed. Apply stays disabled
    // afterwards since no edit is left waiting.
    CHECK(f.takeJournal() == QStringList{"apply"});
    CHECK(pane.orientation == ModelImport3dPane::Front);
    CHECK_FALSE(f.applyEnabled());

    // The owner's new record arrives whole with the apply its orientation starts, and stays so.
    pane.orientation = ModelImport3dPane::Left;
    pane.name = "Bracket";
    pane.mergeType = 2;
    pane.baseHeight = -4.0;
    pane.zScale = 0.5;
    // The slot copies the record at the moment of the signal. Looking only after setParameters
    // returns would miss an apply sent out with half of the new record in it.
    QStringList seen;
    QObject::connect(&pane, &ModelImport3dPane::apply, &pane, [&](ModelImport3dPane* p) {
        seen << QString("%1 %2 %3 %4 %5")
                    .arg(p->orientation)
                    .arg(p->name)
                    .arg(p->mergeType)
                    .arg(p->baseHeight)
                    .arg(p->zScale);
    });
    // Writing Left over Front changes the combo box, which starts an apply from within this call.
    // If that apply read the fields before they were all filled, their old texts would overwrite
    // the owner's new name, heights and scale.
    pane.setParameters();
    // One entry means one apply for the whole write. The leading 2 is Left, the other 2 the merge
    // type.
    CHECK(seen == QStringList{"2 Bracket 2 -4 0.5"});
    CHECK(pane.name == "Bracket");
    CHECK(pane.baseHeight == -4.0);
    CHECK(f.takeJournal() == QStringList{"apply"});
}

TEST_CASE("mesh import pane: the scale buttons speak on the press, before the release")
{
    Fixture f;
    QSignalSpy fit(f.pane.get(), &ModelImport3dPane::fitToSelection);
    QSignalSpy height(f.pane.get(), &ModelImport3dPane::setHeight);
    // Press and release are sent apart, as a full click could not tell which of the two emits the
    // signal.
    QTest::mousePress(f.button("scaleButton"), Qt::LeftButton);
    CHECK(fit.count() == 1);
    QTest::mouseRelease(f.button("scaleButton"), Qt::LeftButton);
    CHECK(fit.count() == 1);
    CHECK(height.count() == 0);
    QTest::mousePress(f.button("scaleHeight"), Qt::LeftButton);
    CHECK(height.count() == 1);
    QTest::mouseRelease(f.button("scaleHeight"), Qt::LeftButton);
    CHECK(fit.count() == 1);
    CHECK(height.count() == 1);
    // The scale buttons only send their own requests; neither apply nor done goes out with them.
    CHECK(f.journal.isEmpty());
}

TEST_CASE("mesh import pane: the Z scale field marks the pane changed; hiding the orientation keeps it read")
{
    Fixture f;
    // Qt counts a child that was never shown as hidden, so without this the two isHidden checks
    // would pass even if hideOrientation did nothing.
    f.pane->show();
    f.pane->orientation = ModelImport3dPane::Back;
    f.pane->setParameters();
    // Drops the apply that the change to Back has started.
    f.takeJournal();
    f.pane->hideOrientation();
    CHECK(f.child<QComboBox>("orientation")->isHidden());
    CHECK(f.child<QLabel>("orientationLabel")->isHidden());

    f.field("zScale")->setText("2.5");
    CHECK(f.applyEnabled());
    // Only the record is set to Top; the hidden combo box still stands at Back. Finding Back after
    // the read shows that the value came from the box.
    f.pane->orientation = ModelImport3dPane::Top;
    REQUIRE(f.pane->readParameters());
    CHECK(f.pane->zScale == 2.5);
    CHECK(f.pane->orientation == ModelImport3dPane::Back);
}

TEST_CASE("mesh import pane: More Information opens the mesh import page in a modal help dialog")
{
    Fixture f;
    f.pane->show();
    auto* link = f.child<QLabel>("moreInfoStl_");
    CHECK(link->text() == "More Information...");

    QPointer<QDialog> shown;
    QString pageText;
    bool modal = false;
    QWidget* parent = nullptr;
    // The click below does not return while the modal dialog runs its own event loop, so a timer
    // that fires inside that loop has to inspect and close it.
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // The dialog may not be up at the first tick; the timer then tries again 10 ms later.
        if (!dialog)
            return;
        closer.stop();
        shown = dialog;
        modal = dialog->isModal();
        parent = dialog->parentWidget();
        if (auto* browser = dialog->findChild<QTextBrowser*>())
            pageText = browser->toPlainText();
        // Everything wanted from the dialog is taken before this, because closing it lets the
        // click return and the dialog be deleted.
        dialog->reject();
    });
    closer.start();
    QTest::mouseClick(link, Qt::LeftButton);
    // Needed when no dialog came up: the timer would otherwise go on running, since only the
    // slot's successful path stops it.
    closer.stop();

    REQUIRE(shown);
    CHECK(dynamic_cast<HelpDialog*>(shown.data()) != nullptr);
    CHECK(modal);
    CHECK(parent == f.pane.get());
    CHECK(pageText.contains("Importing an STL Mesh"));
    // The dialog is still alive after closing and is only marked for deletion. No event loop runs
    // here to carry that out, so the deferred deletes are sent by hand; the QPointer then turns
    // null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CHECK_FALSE(shown);
}
