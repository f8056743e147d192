// The drilling and keyhole dialogs against real toolpaths: what they show, OK's checks in their
// order and bounds, the order in which accepted values reach the toolpath, what Cancel, Escape
// and closing leave, the stock links, the tool dialog and the vectors.

#include "dialogs/toolpaths/DrillingDialog.h"
#include "dialogs/toolpaths/KeyholeDialog.h"

#include "../shell/appfixture.h"
#include "toolpathdialogsfixture.h"

#include "document/CADDoc.h"
#include "shell/QuarvelApp.h"
#include "toolpaths/kinds/DrillingToolpath.h"
#include "toolpaths/kinds/KeyholeToolpath.h"

#include <doctest/doctest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <memory>

using namespace dialogtests;
using namespace tpdialogs;
using doctests::DocFixture;

namespace {

// Common ground for the drilling tests: a document with two squares on its active layer and one
// toolpath that starts with a 6 mm tool, depths "0" and the given end depth, a 2 mm peck, the name
// "Holes" and the first square as its selection. The drill type is left as create() gives it, so a
// test that depends on the type sets it on the toolpath or through the combo.
struct Drilling
{
    // endDepth is an expression in text form and is read in millimetres whatever metric says;
    // metric only switches the display. The default "3" therefore shows as 0.118 in an inch
    // document.
    explicit Drilling(bool metric = true, const char* endDepth = "3")
    {
        f.doc->setDisplayMM(metric);
        f.doc->ensureDefaultLayer();
        f.doc->addElementToActiveLayer(first);
        f.doc->addElementToActiveLayer(second);
        toolpath =
            std::dynamic_pointer_cast<DrillingToolpath>(DrillingToolpath::create(f.doc.get(), "drill-1"));
        REQUIRE(static_cast<bool>(toolpath));
        // The block is read, changed and written back whole, so the settings not named here keep
        // the values that create() gave them.
        ToolSettings settings = toolpath->settings();
        settings.tool = endMill(6.0);
        settings.start_depth = Parameter(std::string("0"));
        settings.end_depth = Parameter(std::string(endDepth));
        toolpath->setToolSettings(settings);
        toolpath->setSelection(ToolpathSelection{{first->id()}, {}});
        toolpath->setPeckDistance(2.0);
        toolpath->setName("Holes");
    }

    // Each entry pairs the name that tests compare in log.changes with a function that reads the
    // value now. Take the log after the setup calls, or their changes would count too, and keep
    // this fixture alive as long as the log, because the readers hold a bare pointer to the
    // toolpath.
    ChangeLog log()
    {
        DrillingToolpath* t = toolpath.get();
        return ChangeLog(t, {{"settings", [t] { return text(t->settings()); }},
                             {"name", [t] { return t->name(); }},
                             {"peck", [t] { return text(t->peckDistance()); }},
                             {"drillType", [t] { return QString::number(t->drillType()); }},
                             {"selection", [t] { return text(t->selection()); }}});
    }

    // Declared first and so destroyed last: the toolpath was created with a bare pointer to this
    // document and must go before it does.
    DocFixture f;
    std::shared_ptr<DocElementEx> first = doctests::square(0, 0);
    // In the document but not in the toolpath's starting selection, so a test can tell a newly
    // chosen selection from the old one.
    std::shared_ptr<DocElementEx> second = doctests::square(20, 0);
    std::shared_ptr<DrillingToolpath> toolpath;
};

// The keyhole counterpart, without elements or a selection. Angle and length are not set here, so
// the 90 degrees and 12.7 mm that a test finds in the dialog come from create().
struct Keyhole
{
    explicit Keyhole(bool metric = true)
    {
        f.doc->setDisplayMM(metric);
        f.doc->ensureDefaultLayer();
        toolpath = std::dynamic_pointer_cast<KeyholeToolpath>(KeyholeToolpath::create(f.doc.get(), "key-1"));
        REQUIRE(static_cast<bool>(toolpath));
        ToolSettings settings = toolpath->settings();
        settings.tool = endMill(6.0);
        settings.end_depth = Parameter(std::string("3"));
        toolpath->setToolSettings(settings);
    }

    ChangeLog log()
    {
        KeyholeToolpath* t = toolpath.get();
        return ChangeLog(t, {{"settings", [t] { return text(t->settings()); }},
                             {"name", [t] { return t->name(); }},
                             {"angle", [t] { return text(t->angle()); }},
                             {"length", [t] { return text(t->length()); }}});
    }

    DocFixture f;
    std::shared_ptr<KeyholeToolpath> toolpath;
};

// Clicks the real button, so the dialog's own accept path runs, checks included, without an event
// loop or a visible window. A test that expects a refusal must have its CapturedBoxes alive before
// this call; the outcome is then read from result().
void pressOk(QDialog& dialog)
{
    child<QDialogButtonBox>(&dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
}

} // namespace

// The end depth of 3 mm is 3 / 25.4 = 0.118 in and the peck of 2 mm is 0.0787 in. Depths have
// three decimals in inches, the peck distance four; in millimetres the peck has three, while the
// depths show their stored text as it is.
TEST_CASE("drilling dialog: filled from the toolpath, fields in the display units")
{
    for (const bool metric : {true, false}) {
        CAPTURE(metric);
        Drilling d(metric);
        // Set before the dialog is built, because the peck field has to start disabled from the
        // toolpath's type and not from a change of the combo.
        d.toolpath->setDrillType(DrillingToolpath::FullDepth);
        DrillingDialog dialog(nullptr, d.f.doc.get(), d.toolpath.get());
        CHECK(dialog.windowTitle() == "Drilling Toolpath");
        CHECK(field(&dialog, "startDepth")->text() == (metric ? "0" : "0.000"));
        CHECK(field(&dialog, "maxDepth")->text() == (metric ? "3" : "0.118"));
        CHECK(field(&dialog, "peckDistance")->text() == (metric ? "2.000" : "0.0787"));
        CHECK_FALSE(field(&dialog, "peckDistance")->isEnabled());
        CHECK(field(&dialog, "name")->text() == "Holes");
        CHECK(child<QLabel>(&dialog, "units3")->text() == (metric ? "mm" : "in"));
        CHECK(child<QLabel>(&dialog, "toolLabel")->text() == endMill(6.0).description());
        CHECK(child<QLabel>(&dialog, "contourLabel")->text() == "1 Vector selected");
        CHECK(child<QComboBox>(&dialog, "drillType")->currentIndex() == 0);

        // The combo enables the field alone.
        child<QComboBox>(&dialog, "drillType")->setCurrentIndex(2);
        CHECK(field(&dialog, "peckDistance")->isEnabled());
        CHECK(child<QLabel>(&dialog, "label_5")->isEnabled());
        // Going back to the first entry shows that the field follows the combo in both directions
        // and is not merely switched on once.
        child<QComboBox>(&dialog, "drillType")->setCurrentIndex(0);
        CHECK_FALSE(field(&dialog, "peckDistance")->isEnabled());
    }
}

TEST_CASE("drilling and keyhole dialogs: Cancel, Escape and closing the window change nothing")
{
    enum class Way
    {
        Cancel,
        Escape,
        Close
    };
    for (const Way way : {Way::Cancel, Way::Escape, Way::Close}) {
        CAPTURE(static_cast<int>(way));
        CapturedBoxes boxes;
        auto end = [way](QDialog& dialog) {
            // The dialog has to be visible first: QDialog turns close() into a rejection only
            // while it is shown. A new QDialog also reports Rejected already, so the visibility
            // check below is what proves that the dialog really ended.
            dialog.show();
            switch (way) {
            case Way::Cancel:
                child<QDialogButtonBox>(&dialog, "buttonBox")->button(QDialogButtonBox::Cancel)->click();
                break;
            case Way::Escape:
                QTest::keyClick(&dialog, Qt::Key_Escape);
                break;
            case Way::Close:
                dialog.close();
                break;
            }
            CHECK(dialog.result() == QDialog::Rejected);
            CHECK_FALSE(dialog.isVisible());
        };
        {
            Drilling d;
            ChangeLog log = d.log();
            // Answers the vectors prompt as accepted with the second square, so there is a changed
            // selection to throw away as well.
            VectorChoice vectors(true, ToolpathSelection{{d.second->id()}, {}});
            DrillingDialog dialog(nullptr, d.f.doc.get(), d.toolpath.get());
            type(&dialog, "startDepth", "1");
            // Far above the limit of 1000 mm, as the angle of 400 below is above 360. If leaving
            // the dialog ran OK's checks, a box would appear and the check for no boxes at the end
            // of the loop would fail.
            type(&dialog, "maxDepth", "99999");
            child<QComboBox>(&dialog, "drillType")->setCurrentIndex(1);
            type(&dialog, "peckDistance", "1");
            type(&dialog, "name", "Other");
            click(&dialog, "changeVectors");
            // Comes after the typing and replaces the "1" in the start depth, so a value written
            // by a stock link is among the edits that must be dropped.
            emit child<QLabel>(&dialog, "topOfStock")->linkActivated("top");
            end(dialog);
            CHECK(log.signalCount == 0);
        }
        {
            Keyhole k;
            ChangeLog log = k.log();
            KeyholeDialog dialog(nullptr, k.f.doc.get(), k.toolpath.get());
            type(&dialog, "angle", "400");
            type(&dialog, "length", "20");
            end(dialog);
            CHECK(log.signalCount == 0);
        }
        CHECK(boxes.boxes.isEmpty());
    }
}

// Every value is edited, so each setter has something to report and the log shows the full order.
// A setter called early, twice or out of turn changes the counted signals or the list.
TEST_CASE("drilling dialog: accepted values reach the toolpath in order, and the end depth is remembered")
{
    Drilling d;
    CapturedBoxes boxes;
    ChangeLog log = d.log();
    VectorChoice vectors(true, ToolpathSelection{{d.first->id(), d.second->id()}, {}});
    DrillingDialog dialog(nullptr, d.f.doc.get(), d.toolpath.get());
    type(&dialog, "startDepth", "1");
    type(&dialog, "maxDepth", "t/2");
    child<QComboBox>(&dialog, "drillType")->setCurrentIndex(1);
    type(&dialog, "peckDistance", "1.5");
    type(&dialog, "name", "Dowels");
    click(&dialog, "changeVectors");
    // The prompt was opened once and was asked for closed vectors only.
    CHECK(vectors.closedOnly == QList<bool>{true});
    CHECK(child<QLabel>(&dialog, "contourLabel")->text() == "2 Vectors selected");
    // Nothing before OK.
    CHECK(log.signalCount == 0);

    pressOk(dialog);
    CHECK(boxes.boxes.isEmpty());
    CHECK(dialog.result() == QDialog::Accepted);
    CHECK(log.changes == QStringList{"settings", "name", "peck", "drillType", "selection"});
    // A plain number is stored in the three-decimal form, "1" becoming "1.000", while the
    // expression "t/2" keeps its text and so still depends on the stock thickness.
    CHECK(d.toolpath->startDepth().getString() == "1.000");
    CHECK(d.toolpath->endDepth().getString() == "t/2");
    CHECK(d.toolpath->peckDistance() == doctest::Approx(1.5));
    CHECK(d.toolpath->drillType() == DrillingToolpath::Peck);
    CHECK(d.toolpath->name() == "Dowels");
    CHECK(d.toolpath->selection().elementIds == QStringList{d.first->id(), d.second->id()});
    // The rest of the block is carried through.
    CHECK(d.toolpath->settings().tool.diameter() == 6.0);

    // QSettings may hold writes back in memory; sync() puts them in the file before it is read
    // directly. The remembered depth is the expression, not the number it gives.
    QuarvelApp::instance()->settings()->sync();
    CHECK(readIni(QuarvelApp::instance()->settings()->fileName().toStdString(), "lastCutDepth") ==
          "lastCutDepth=t/2\n");
}

// The values are chosen so that display rounding would show. 1.5875 mm is 0.0625 in, which three
// decimals cannot hold, and a third of a millimetre fits neither display. The exact comparisons
// pass only if an unedited field keeps the stored value instead of being read back from its text.
TEST_CASE("drilling dialog: OK without edits changes nothing, also an inch document's exact depth")
{
    for (const bool metric : {true, false}) {
        CAPTURE(metric);
        Drilling d(metric, "1.5875");
        d.toolpath->setDrillType(DrillingToolpath::Peck);
        d.toolpath->setPeckDistance(1.0 / 3.0);
        const std::string before = d.toolpath->endDepth().getString();
        ChangeLog log = d.log();
        CapturedBoxes boxes;
        DrillingDialog dialog(nullptr, d.f.doc.get(), d.toolpath.get());
        pressOk(dialog);
        CHECK(boxes.boxes.isEmpty());
        CHECK(dialog.result() == QDialog::Accepted);
        CHECK(d.toolpath->endDepth().getString() == before);
        CHECK(d.toolpath->peckDistance() == 1.0 / 3.0);
        CHECK(log.signalCount == 0);
        // The depth is remembered even when the toolpath did not change, and in both units as the
        // stored millimetre text, not as the rounded inches of the field.
        CHECK(QuarvelApp::instance()->settings()->value("lastCutDepth").toString() == "1.5875");
    }
}

// Choosing an 8 mm tool puts half its diameter, 4.000, in the peck field even while that field is
// disabled. Whether the number reaches the toolpath depends on the drill type at the moment of OK.
TEST_CASE("drilling dialog: a new tool sets the peck field, which Full Depth does not read")
{
    Drilling d;
    CapturedBoxes boxes;
    // Takes the place of the user in the tool dialog: the tool to pick and whether the dialog is
    // accepted. It must exist before the click on editTool, which opens that dialog.
    ToolChoice tools(std::make_shared<qvTool>(endMill(8.0)), true);
    ChangeLog log = d.log();
    DrillingDialog dialog(nullptr, d.f.doc.get(), d.toolpath.get());
    click(&dialog, "editTool");
    CHECK(tools.modal.shown == QStringList{"Edit Tool"});
    CHECK(child<QLabel>(&dialog, "toolLabel")->text() == endMill(8.0).description());
    CHECK(field(&dialog, "peckDistance")->text() == "4.000");
    CHECK_FALSE(field(&dialog, "peckDistance")->isEnabled());
    pressOk(dialog);
    CHECK(boxes.boxes.isEmpty());
    CHECK(log.changes == QStringList{"settings"});
    // The field shows 4.000, yet the toolpath keeps its old 2 mm, because without pecking the
    // field is not read.
    CHECK(d.toolpath->peckDistance() == 2.0);
    CHECK(d.toolpath->settings().tool.diameter() == 8.0);
    // The tool dialog's own depth per pass comes back; its hidden stepover is the tool's half.
    CHECK(d.toolpath->settings().stepdown == 1.5);
    CHECK(d.toolpath->settings().stepover == 4.0);

    // With pecking on, the field's value is taken.
    Drilling p;
    ToolChoice again(std::make_shared<qvTool>(endMill(8.0)), true);
    DrillingDialog pecking(nullptr, p.f.doc.get(), p.toolpath.get());
    // The only difference from the first part: with the type on Peck the same 4.000 is read and
    // stored.
    child<QComboBox>(&pecking, "drillType")->setCurrentIndex(1);
    click(&pecking, "editTool");
    pressOk(pecking);
    CHECK(p.toolpath->peckDistance() == 4.0);

    // A cancelled tool dialog changes nothing.
    Drilling c;
    // A different tool is on offer but the dialog is rejected, so neither the peck field nor the
    // settings may take anything from it.
    ToolChoice cancelled(std::make_shared<qvTool>(endMill(8.0)), false);
    ChangeLog none = c.log();
    DrillingDialog kept(nullptr, c.f.doc.get(), c.toolpath.get());
    click(&kept, "editTool");
    CHECK(field(&kept, "peckDistance")->text() == "2.000");
    pressOk(kept);
    CHECK(none.signalCount == 0);
}

// A third of a millimetre and a feed rate of 1000/3 cannot survive a trip through a rounded text
// field, so no signal after OK means that the untouched fields of both dialogs gave back their
// original values.
TEST_CASE("drilling dialog: the tool dialog accepted without edits keeps every value exact")
{
    for (const bool metric : {true, false}) {
        CAPTURE(metric);
        Drilling d(metric);
        d.toolpath->setDrillType(DrillingToolpath::Peck);
        // Half of the 6 mm tool, the very number the dialog would derive from it. In inches the
        // field can only say 0.1181, which is about 2.9997 mm, so reading it back would show up as
        // a change.
        d.toolpath->setPeckDistance(3.0);
        ToolSettings settings = d.toolpath->settings();
        settings.stepdown = 1.0 / 3.0;
        settings.speeds.feedrate = 1000.0 / 3.0;
        d.toolpath->setToolSettings(settings);
        CapturedBoxes boxes;
        // No tool to pick, only the acceptance: the tool dialog is closed with OK just as it
        // opened.
        ToolChoice tools(nullptr, true);
        ChangeLog log = d.log();
        DrillingDialog dialog(nullptr, d.f.doc.get(), d.toolpath.get());
        click(&dialog, "editTool");
        CHECK(tools.modal.shown == QStringList{"Edit Tool"});
        pressOk(dialog);
        CHECK(boxes.boxes.isEmpty());
        CHECK(log.signalCount == 0);
        CHECK(d.toolpath->settings().stepdown == 1.0 / 3.0);
    }
}

// Each case edits one field of an otherwise valid toolpath, so the box that appears belongs to
// that field. Bounds are inclusive, which is why most limits are tried both exactly and just
// beyond.
TEST_CASE("drilling dialog: the checks of OK, their bounds in both units, and what a refusal leaves")
{
    struct Case
    {
        // The field is given by its widget name, while the expected message uses the label shown
        // to the user.
        bool metric;
        const char* field;
        const char* typed;
        const char* box; // empty: accepted
    };
    // The depth limits are separate for each unit: 1000 mm but 4 in, not the 39.37 in that a
    // conversion would give. The peck limits are one millimetre range converted: 10000 / 25.4 =
    // 393.7008, so 393.7 passes and 393.71 does not. Peck messages also use four decimals and say
    // "inches". In the last case the start of 5 lies below the fixture's end depth of 3.
    const Case cases[] = {
        {true, "startDepth", "1000", ""},
        {true, "startDepth", "1000.01", "Error: 'Start Depth' must be between 0.000 and 1000.000 mm"},
        {true, "startDepth", "-0.01", "Error: 'Start Depth' must be between 0.000 and 1000.000 mm"},
        {false, "startDepth", "4", ""},
        {false, "startDepth", "4.01", "Error: 'Start Depth' must be between 0.000 and 4.000 in"},
        {true, "maxDepth", "0.01", ""},
        {true, "maxDepth", "0.009", "Error: 'Max Depth' must be between 0.010 and 1000.000 mm"},
        {true, "maxDepth", "1000", ""},
        {false, "maxDepth", "0.001", ""},
        {false, "maxDepth", "0.0009", "Error: 'Max Depth' must be between 0.001 and 4.000 in"},
        {false, "maxDepth", "4.01", "Error: 'Max Depth' must be between 0.001 and 4.000 in"},
        {true, "peckDistance", "0.01", ""},
        {true, "peckDistance", "0.009", "Error: 'Peck Distance' must be between 0.0100 and 10000.0000 mm"},
        {true, "peckDistance", "10000", ""},
        {false, "peckDistance", "393.7", ""},
        {false, "peckDistance", "393.71",
         "Error: 'Peck Distance' must be between 0.0004 and 393.7008 inches"},
        // A start deeper than the end is not this dialog's to refuse.
        {true, "startDepth", "5", ""},
    };
    for (const Case& c : cases) {
        CAPTURE(c.metric);
        CAPTURE(c.field);
        CAPTURE(c.typed);
        Drilling d(c.metric);
        // Needed for the peck cases: with Full Depth the field is disabled and its value is not
        // read, so nothing would be refused.
        d.toolpath->setDrillType(DrillingToolpath::Peck);
        CapturedBoxes boxes;
        ChangeLog log = d.log();
        DrillingDialog dialog(nullptr, d.f.doc.get(), d.toolpath.get());
        type(&dialog, c.field, c.typed);
        pressOk(dialog);
        if (*c.box == 0) {
            CHECK(boxes.boxes.isEmpty());
            CHECK(dialog.result() == QDialog::Accepted);
            continue;
        }
        // Exactly one box: the refusal ends the attempt at the field that failed.
        CHECK(boxes.boxes == QStringList{c.box});
        CHECK(dialog.result() != QDialog::Accepted);
        // All checks come before the first setter, so a refusal cannot leave the toolpath half
        // changed.
        CHECK(log.signalCount == 0);
        // focusWidget() gives the child that would have the focus, so this works although the
        // dialog is never shown. The selected text means that the next key typed replaces the bad
        // value.
        CHECK(dialog.focusWidget() == field(&dialog, c.field));
        CHECK(field(&dialog, c.field)->selectedText() == c.typed);
        CHECK(field(&dialog, c.field)->text() == c.typed);
    }
}

TEST_CASE("drilling dialog: the peck distance reads expressions and units, and refuses what it cannot read")
{
    struct Case
    {
        bool metric;
        const char* typed;
        double peckMM; // < 0: refused
    };
    // "5abc" must not pass as 5. "600abc" goes further: 600 in would also be over the upper bound,
    // yet the message expected is the one for unreadable text, so reading comes before the range
    // check.
    const Case cases[] = {
        {true, "2*3", 6.0},   {true, "1/4in", 6.35},   {true, "0.25in", 6.35},
        {true, "1/4", 0.25},  {false, "1/4", 6.35},    {false, "6.35mm", 6.35},
        {true, "5abc", -1.0}, {false, "600abc", -1.0}, {true, "2.5", 2.5},
    };
    for (const Case& c : cases) {
        CAPTURE(c.metric);
        CAPTURE(c.typed);
        Drilling d(c.metric);
        d.toolpath->setDrillType(DrillingToolpath::Peck);
        // Differs from every accepted result in the table, so a matching value can only have been
        // written by OK.
        d.toolpath->setPeckDistance(3.0);
        CapturedBoxes boxes;
        DrillingDialog dialog(nullptr, d.f.doc.get(), d.toolpath.get());
        type(&dialog, "peckDistance", c.typed);
        pressOk(dialog);
        if (c.peckMM < 0.0) {
            // REQUIRE stops the test here if there is no box, because front() on an empty list is
            // undefined.
            REQUIRE(boxes.boxes.size() == 1);
            // Only the start is compared; the rest is the reason for the failure, which varies
            // with the text.
            CHECK(boxes.boxes.front().startsWith("Error: Error in 'Peck Distance', "));
            CHECK(dialog.result() != QDialog::Accepted);
            CHECK(field(&dialog, "peckDistance")->text() == c.typed);
            CHECK(d.toolpath->peckDistance() == 3.0);
            continue;
        }
        CHECK(boxes.boxes.isEmpty());
        CHECK(dialog.result() == QDialog::Accepted);
        CHECK(d.toolpath->peckDistance() == doctest::Approx(c.peckMM).epsilon(1e-9));
    }
}

// The contrast to a value out of range, where the focus jumps to the field and its text is
// selected. Here the box names the field but the focus stays where the user had it.
TEST_CASE("drilling dialog: a depth that does not evaluate is named without moving the focus")
{
    for (const char* name : {"startDepth", "maxDepth"}) {
        CAPTURE(name);
        Drilling d;
        CapturedBoxes boxes;
        ChangeLog log = d.log();
        DrillingDialog dialog(nullptr, d.f.doc.get(), d.toolpath.get());
        // Put on a field that is not at fault, so that a move of the focus to the depth field
        // would be seen.
        field(&dialog, "name")->setFocus();
        type(&dialog, name, "undefinedVar");
        pressOk(dialog);
        REQUIRE(boxes.boxes.size() == 1);
        const QString label = QString(name) == "startDepth" ? "Start Depth" : "Max Depth";
        CHECK(boxes.boxes.front().startsWith("Error: Error in '" + label + "', "));
        // Something has to follow the prefix, so the message also gives a reason.
        CHECK(boxes.boxes.front().size() > QString("Error: Error in '" + label + "', ").size());
        CHECK(dialog.focusWidget() == field(&dialog, "name"));
        CHECK(log.signalCount == 0);
    }
}

// The fields first hold expressions in t, the stock thickness. The links must replace them with
// numbers: the top is 0 and the bottom is the thickness at that moment, 12.7 mm or 0.500 in.
TEST_CASE("drilling dialog: the stock links write plain numbers that do not follow the stock")
{
    for (const bool metric : {true, false}) {
        CAPTURE(metric);
        Drilling d(metric);
        d.f.doc->setThickness(12.7);
        DrillingDialog dialog(nullptr, d.f.doc.get(), d.toolpath.get());
        type(&dialog, "startDepth", "t/4");
        type(&dialog, "maxDepth", "t");
        emit child<QLabel>(&dialog, "topOfStock")->linkActivated("top");
        // The link's target text is different here and plays no part; which label was clicked
        // decides what is written.
        emit child<QLabel>(&dialog, "bottomOfStock")->linkActivated("ignored");
        CHECK(field(&dialog, "startDepth")->text() == (metric ? "0.000" : "0.000"));
        CHECK(field(&dialog, "maxDepth")->text() == (metric ? "12.700" : "0.500"));
        // Changed between the link and OK. If the field still held "t", the end depth would now
        // follow to 20; the stored text stays "12.700", in millimetres for the inch document too.
        d.f.doc->setThickness(20.0);
        pressOk(dialog);
        CHECK(d.toolpath->startDepth().getString() == "0.000");
        CHECK(d.toolpath->endDepth().getString() == "12.700");
    }
}

// The button that selects the current vectors makes sense only for a choice of elements, so it is
// hidden while the choice is by layer. Each VectorChoice lives in its own block, so one prompt
// answer is gone before the next is set up.
TEST_CASE("drilling dialog: the vectors row, chosen by selection or by layer")
{
    Drilling d;
    Layer other = doctests::layerNamed("Other");
    std::vector<Layer> layers = d.f.doc->layers();
    layers.push_back(other);
    d.f.doc->setLayers(layers);
    d.toolpath->setSelection(ToolpathSelection{{}, {other.uuid}});
    DrillingDialog dialog(nullptr, d.f.doc.get(), d.toolpath.get());
    auto* selectCurrent = child<QPushButton>(&dialog, "selectCurrent");
    // isHidden() and not isVisible(): the dialog is never shown, so isVisible() would be false for
    // the button in either state.
    CHECK(selectCurrent->isHidden());

    {
        // A cancelled prompt leaves the choice, and OK the toolpath's selection.
        VectorChoice cancelled(false);
        click(&dialog, "changeVectors");
        CHECK(selectCurrent->isHidden());
    }
    {
        // One id exists and one does not. The label counts the ids chosen, so it says 2, while the
        // button can select just the one element that is found.
        VectorChoice byElements(true, ToolpathSelection{{d.second->id(), "gone"}, {}});
        click(&dialog, "changeVectors");
        CHECK_FALSE(selectCurrent->isHidden());
        CHECK(child<QLabel>(&dialog, "contourLabel")->text() == "2 Vectors selected");
    }
    // Only the elements that still exist are selected; none found leaves the selection.
    d.f.doc->setSelectedElements({d.first});
    click(&dialog, "selectCurrent");
    CHECK(d.f.doc->selectedIds() == QStringList{d.second->id()});
    {
        VectorChoice missing(true, ToolpathSelection{{"gone"}, {}});
        click(&dialog, "changeVectors");
        click(&dialog, "selectCurrent");
        // The second square stays selected from the step before: a choice in which no element is
        // found does not clear the document's selection.
        CHECK(d.f.doc->selectedIds() == QStringList{d.second->id()});
    }
    {
        VectorChoice byLayer(true, ToolpathSelection{{}, {other.uuid}});
        click(&dialog, "changeVectors");
        CHECK(selectCurrent->isHidden());
    }
    pressOk(dialog);
    // OK takes the last choice made. The element choices in between were held by the dialog and
    // never reached the toolpath.
    CHECK(d.toolpath->selection().layerNames == QStringList{other.uuid});

    // Without Change Vectors OK keeps the toolpath's selection whole.
    Drilling untouched;
    VectorChoice cancelled(false);
    DrillingDialog plain(nullptr, untouched.f.doc.get(), untouched.toolpath.get());
    click(&plain, "changeVectors");
    // Taken after the cancelled prompt, so it watches OK alone.
    ChangeLog log = untouched.log();
    pressOk(plain);
    CHECK(log.signalCount == 0);
}

TEST_CASE("keyhole dialog: fields, the lower-case angle, the length bounds and the order of its setters")
{
    {
        Keyhole k(true);
        KeyholeDialog dialog(nullptr, k.f.doc.get(), k.toolpath.get());
        CHECK(dialog.windowTitle() == "Keyhole Toolpath");
        CHECK(field(&dialog, "angle")->text() == "90.000");
        CHECK(field(&dialog, "length")->text() == "12.700");
        CHECK(child<QLabel>(&dialog, "label_8")->text() == "Degrees");
        CHECK(child<QLabel>(&dialog, "label_7")->text() == "Angle");
        CHECK(child<QLabel>(&dialog, "label_3")->text() ==
              "NOTE: Simulation does not support undercuts.  The 3D preview will not show a keyhole");
    }
    struct Case
    {
        bool metric;
        const char* field;
        const char* typed;
        const char* box;
    };
    // The angle is the same in both units, and its message ends in a space where a length has its
    // unit. The length limits are separate: 150 mm, but 6 in, which is 152.4 mm.
    const Case cases[] = {
        {true, "angle", "400", "Error: 'angle' must be between -360.000 and 360.000 "},
        {true, "angle", "-360", ""},
        {true, "angle", "360", ""},
        {true, "angle", "-360.001", "Error: 'angle' must be between -360.000 and 360.000 "},
        {true, "length", "150", ""},
        {true, "length", "150.01", "Error: 'Length' must be between 0.010 and 150.000 mm"},
        {true, "length", "0.009", "Error: 'Length' must be between 0.010 and 150.000 mm"},
        {false, "length", "6", ""},
        {false, "length", "6.001", "Error: 'Length' must be between 0.001 and 6.000 in"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.metric);
        CAPTURE(c.field);
        CAPTURE(c.typed);
        Keyhole k(c.metric);
        CapturedBoxes boxes;
        ChangeLog log = k.log();
        KeyholeDialog dialog(nullptr, k.f.doc.get(), k.toolpath.get());
        type(&dialog, c.field, c.typed);
        pressOk(dialog);
        if (*c.box == 0) {
            CHECK(boxes.boxes.isEmpty());
            CHECK(dialog.result() == QDialog::Accepted);
            continue;
        }
        CHECK(boxes.boxes == QStringList{c.box});
        CHECK(log.signalCount == 0);
        CHECK(dialog.focusWidget() == field(&dialog, c.field));
    }

    // A fresh toolpath with every logged value edited. The order is the same as for drilling, the
    // settings block and the name first, then the values special to this kind.
    Keyhole k;
    CapturedBoxes boxes;
    ChangeLog log = k.log();
    KeyholeDialog dialog(nullptr, k.f.doc.get(), k.toolpath.get());
    type(&dialog, "maxDepth", "6.35");
    type(&dialog, "name", "Hangers");
    type(&dialog, "angle", "45");
    type(&dialog, "length", "20");
    pressOk(dialog);
    CHECK(boxes.boxes.isEmpty());
    CHECK(log.changes == QStringList{"settings", "name", "angle", "length"});
    CHECK(k.toolpath->angle() == 45.0);
    CHECK(k.toolpath->length() == 20.0);
    // The same settings key that the drilling dialog writes, so a depth accepted in one dialog
    // replaces the one remembered from the other. A typed "6.35" is kept in its three-decimal
    // form.
    CHECK(QuarvelApp::instance()->settings()->value("lastCutDepth").toString() == "6.350");
}
