// The engraving dialog against a real engraving toolpath: fields, the fill switch, OK's checks in
// their order and bounds, what the fill being off leaves unread, the tool dialog's stepover, and
// what Cancel, Escape and closing leave.

#include "dialogs/toolpaths/DragEngravingDialog.h"

#include "toolpathdialogsfixture.h"

#include "document/CADDoc.h"
#include "shell/QuarvelApp.h"
#include "toolpaths/kinds/EngraveToolpath.h"

#include <doctest/doctest.h>

#include <QCheckBox>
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

// Checks the engraving dialog by reducing a toolpath's state to strings and watching which of them
// change. This function flattens the settings into one line; the fixture below builds a document
// with one toolpath, and its change log reads that line, the name and the selection. Tests build
// the fixture, start the log, edit the dialog's fields and press OK or leave, then compare the log
// and the stored settings. The fixture must outlive both log and dialog, which point into it.
QString text(const EngraveSettings& s)
{
    // The log sees nothing of a setting missing from this list, so a new field has to be added
    // here. The calls are qualified because this function's own name hides the helpers' overloads
    // inside this namespace.
    return QStringList{s.tool.description(),
                       tpdialogs::text(s.speeds.feedrate),
                       tpdialogs::text(s.speeds.plungerate),
                       QString::number(s.speeds.rpm),
                       tpdialogs::text(s.startDepth),
                       tpdialogs::text(s.cutDepth),
                       tpdialogs::text(s.outlineStepover),
                       QString::number(s.outlinePathCount),
                       tpdialogs::text(s.fillStepover),
                       QString::number(s.fillType),
                       tpdialogs::text(s.angle),
                       QString::number(s.bothWays),
                       QString::number(s.outlineEnable),
                       QString::number(s.fillEnable)}
        .join(';');
}

struct Engraving
{
    explicit Engraving(bool metric = true)
    {
        // Units are set before the toolpath is created and before a dialog formats its fields, so
        // both work in the same unit.
        f.doc->setDisplayMM(metric);
        f.doc->ensureDefaultLayer();
        f.doc->addElementToActiveLayer(square);
        toolpath =
            std::dynamic_pointer_cast<EngraveToolpath>(EngraveToolpath::create(f.doc.get(), "engrave-1"));
        REQUIRE(static_cast<bool>(toolpath));
        // Changes a copy and hands it back. Only the tool is replaced; the other settings keep
        // what creation gave them, and the first test relies on those values.
        EngraveSettings settings = toolpath->toolSettings();
        settings.tool = endMill(1.0);
        toolpath->setToolSettings(settings);
        toolpath->setName("Lines");
    }

    // The settings form a single entry, as the toolpath takes them in one call: however many
    // fields change, the log names them once.
    ChangeLog log()
    {
        EngraveToolpath* t = toolpath.get();
        return ChangeLog(t, {{"settings", [t] { return text(t->toolSettings()); }},
                             {"name", [t] { return t->name(); }},
                             {"selection", [t] { return tpdialogs::text(t->selection()); }}});
    }

    // Destroyed last, after the toolpath that was created in this document.
    DocFixture f;
    std::shared_ptr<DocElementEx> square = doctests::square(0, 0);
    std::shared_ptr<EngraveToolpath> toolpath;
};

void pressOk(QDialog& dialog)
{
    child<QDialogButtonBox>(&dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
}

} // namespace

TEST_CASE("engraving dialog: filled from the toolpath; the fill switch enables its three fields")
{
    Engraving e(false);
    DragEngravingDialog dialog(nullptr, e.f.doc.get(), e.toolpath.get());
    CHECK(dialog.windowTitle() == "Engraving");
    // Inch lengths are shown with four decimals, the angle with three.
    CHECK(field(&dialog, "startDepth")->text() == "0.0000");
    CHECK(field(&dialog, "cutDepth")->text() == "0.0500");
    CHECK(field(&dialog, "fillStepover")->text() == "0.0100");
    CHECK(field(&dialog, "angle")->text() == "45.000");
    CHECK(child<QLabel>(&dialog, "units4")->text() == "in");
    CHECK(child<QCheckBox>(&dialog, "enableFill")->isChecked());
    CHECK(child<QCheckBox>(&dialog, "bothWays")->isChecked());
    CHECK(child<QComboBox>(&dialog, "fillType")->count() == 3);

    child<QCheckBox>(&dialog, "enableFill")->setChecked(false);
    CHECK_FALSE(field(&dialog, "angle")->isEnabled());
    CHECK_FALSE(field(&dialog, "fillStepover")->isEnabled());
    CHECK_FALSE(child<QComboBox>(&dialog, "fillType")->isEnabled());
    // This label is not tied to the switch and stays enabled.
    CHECK(child<QLabel>(&dialog, "label_8")->isEnabled());
    // Switching back on must enable the fields again, not just the reverse.
    child<QCheckBox>(&dialog, "enableFill")->setChecked(true);
    CHECK(field(&dialog, "angle")->isEnabled());
    CHECK(child<QComboBox>(&dialog, "fillType")->isEnabled());
}

TEST_CASE("engraving dialog: Cancel, Escape and closing the window change nothing")
{
    // Way 0 is Cancel, 1 is Escape and 2 is closing the window.
    for (int way = 0; way < 3; ++way) {
        CAPTURE(way);
        Engraving e;
        CapturedBoxes boxes;
        ChangeLog log = e.log();
        // A layer is chosen here rather than the square, giving a pending selection that must be
        // dropped with the other edits.
        VectorChoice vectors(true, ToolpathSelection{{}, {"layer"}});
        DragEngravingDialog dialog(nullptr, e.f.doc.get(), e.toolpath.get());
        type(&dialog, "cutDepth", "2");
        type(&dialog, "name", "Other");
        child<QCheckBox>(&dialog, "bothWays")->setChecked(false);
        click(&dialog, "replaceContours");
        // Closing counts as a reject only for a visible QDialog.
        dialog.show();
        if (way == 0)
            child<QDialogButtonBox>(&dialog, "buttonBox")->button(QDialogButtonBox::Cancel)->click();
        else if (way == 1)
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            dialog.close();
        CHECK(dialog.result() == QDialog::Rejected);
        CHECK(log.signalCount == 0);
        CHECK(boxes.boxes.isEmpty());
    }
}

TEST_CASE("engraving dialog: the checks of OK and their bounds in both units")
{
    struct Case
    {
        bool metric;
        const char* field;
        const char* typed;
        const char* box;
    };
    // The inch limits are rounded from the millimetre ones: 200 / 25.4 is 7.87 and becomes 8, 100
    // / 25.4 is 3.94 and becomes 4, while 0.0254 mm is exactly 0.001 in. Limits are inclusive, and
    // a cut depth of 0 is allowed. The angle has no unit, which leaves its message ending in a
    // space.
    const Case cases[] = {
        {true, "startDepth", "0", ""},
        {true, "startDepth", "200", ""},
        {true, "startDepth", "200.001", "Error: 'Starting Depth' must be between 0.000 and 200.000 mm"},
        {false, "startDepth", "8", ""},
        {false, "startDepth", "8.001", "Error: 'Starting Depth' must be between 0.000 and 8.000 in"},
        {true, "cutDepth", "0", ""},
        {true, "cutDepth", "-0.001", "Error: 'Cut Depth' must be between 0.000 and 200.000 mm"},
        {false, "cutDepth", "8.001", "Error: 'Cut Depth' must be between 0.000 and 8.000 in"},
        // The bound is 0.0254 mm although the message shows it with three decimals.
        {true, "fillStepover", "0.0252", "Error: 'Fill Stepover' must be between 0.025 and 100.000 mm"},
        {true, "fillStepover", "0.0254", ""},
        {true, "fillStepover", "100", ""},
        {true, "fillStepover", "100.001", "Error: 'Fill Stepover' must be between 0.025 and 100.000 mm"},
        {false, "fillStepover", "0.001", ""},
        {false, "fillStepover", "0.0009", "Error: 'Fill Stepover' must be between 0.001 and 4.000 in"},
        {true, "angle", "-180", ""},
        {true, "angle", "180.001", "Error: 'Angle' must be between -180.000 and 180.000 "},
    };
    for (const Case& c : cases) {
        CAPTURE(c.metric);
        CAPTURE(c.field);
        CAPTURE(c.typed);
        Engraving e(c.metric);
        // Declared before the dialog so that a box raised by OK is recorded rather than shown.
        CapturedBoxes boxes;
        ChangeLog log = e.log();
        DragEngravingDialog dialog(nullptr, e.f.doc.get(), e.toolpath.get());
        type(&dialog, c.field, c.typed);
        pressOk(dialog);
        if (*c.box == 0) {
            CHECK(boxes.boxes.isEmpty());
            CHECK(dialog.result() == QDialog::Accepted);
            continue;
        }
        CHECK(boxes.boxes == QStringList{c.box});
        CHECK(dialog.result() != QDialog::Accepted);
        // One refused field holds back everything: no value is written, not even those that
        // passed.
        CHECK(log.signalCount == 0);
        CHECK(dialog.focusWidget() == field(&dialog, c.field));
        // Whole, as the expression entry shows it once evaluated (0.0252 shows as 0.025).
        CHECK_FALSE(field(&dialog, c.field)->text().isEmpty());
        CHECK(field(&dialog, c.field)->selectedText() == field(&dialog, c.field)->text());
    }
}

TEST_CASE("engraving dialog: accepted values in order; with the fill off only its style is read")
{
    Engraving e;
    // Copied before the dialog opens, as the reference for the fields that must keep their old
    // values.
    const EngraveSettings before = e.toolpath->toolSettings();
    CapturedBoxes boxes;
    ChangeLog log = e.log();
    VectorChoice vectors(true, ToolpathSelection{{e.square->id()}, {}});
    DragEngravingDialog dialog(nullptr, e.f.doc.get(), e.toolpath.get());
    type(&dialog, "startDepth", "0.5");
    type(&dialog, "cutDepth", "0.2");
    child<QCheckBox>(&dialog, "enableFill")->setChecked(false);
    // Neither would pass a check; with the fill off neither is read.
    type(&dialog, "fillStepover", "0");
    type(&dialog, "angle", "999");
    // The index is stored as the fill type itself; 2 is the last of the three entries, so
    // reordering them would change what is stored.
    child<QComboBox>(&dialog, "fillType")->setCurrentIndex(2);
    child<QCheckBox>(&dialog, "bothWays")->setChecked(false);
    type(&dialog, "name", "Outline");
    click(&dialog, "replaceContours");
    // Closed vectors are required even though the fill is off at this point.
    CHECK(vectors.closedOnly == QList<bool>{true});
    pressOk(dialog);
    CHECK(boxes.boxes.isEmpty());
    CHECK(dialog.result() == QDialog::Accepted);
    // Start depth, cut depth and the fill changes arrive together as one settings change, before
    // the name and the selection.
    CHECK(log.changes == QStringList{"settings", "name", "selection"});
    const EngraveSettings after = e.toolpath->toolSettings();
    CHECK(after.startDepth == 0.5);
    CHECK(after.cutDepth == 0.2);
    CHECK_FALSE(after.fillEnable);
    CHECK_FALSE(after.bothWays);
    CHECK(after.fillType == 2);
    // The typed 0 and 999 are dropped and the earlier values kept, so switching the fill on again
    // later finds usable numbers.
    CHECK(after.fillStepover == before.fillStepover);
    CHECK(after.angle == before.angle);
    CHECK(e.toolpath->name() == "Outline");
    // The depths are not remembered for the next toolpath.
    CHECK_FALSE(QuarvelApp::instance()->settings()->contains("lastCutDepth"));
}

TEST_CASE("engraving dialog: a refused fill stepover does not slip through once the fill is off")
{
    Engraving e;
    const EngraveSettings before = e.toolpath->toolSettings();
    CapturedBoxes boxes;
    DragEngravingDialog dialog(nullptr, e.f.doc.get(), e.toolpath.get());
    // Above the 100 mm limit, so the first OK is refused and the dialog stays open with the 500 in
    // its field.
    type(&dialog, "fillStepover", "500");
    pressOk(dialog);
    CHECK(boxes.boxes.size() == 1);
    child<QCheckBox>(&dialog, "enableFill")->setChecked(false);
    // The same dialog is used again: it now passes because the stepover is no longer checked, and
    // the 500 must not have been kept from the first attempt.
    pressOk(dialog);
    CHECK(dialog.result() == QDialog::Accepted);
    CHECK(e.toolpath->toolSettings().fillStepover == before.fillStepover);
}

TEST_CASE("engraving dialog: the tool dialog's stepover becomes the fill stepover, its depth the cut depth")
{
    Engraving e;
    CapturedBoxes boxes;
    ToolChoice tools(std::make_shared<qvTool>(endMill(3.0)), true);
    DragEngravingDialog dialog(nullptr, e.f.doc.get(), e.toolpath.get());
    // Typed before the tool is chosen, to show that the tool dialog's value replaces it.
    type(&dialog, "fillStepover", "0.4");
    click(&dialog, "editToolpath");
    // For a 3 mm end mill the stepover comes back as 1.5, half the diameter, shown with the three
    // decimals of millimetres.
    CHECK(field(&dialog, "fillStepover")->text() == "1.500");
    CHECK(field(&dialog, "cutDepth")->text() == "1.500");
    CHECK(child<QLabel>(&dialog, "toolLabel")->text() == endMill(3.0).description());
    pressOk(dialog);
    const EngraveSettings after = e.toolpath->toolSettings();
    CHECK(after.fillStepover == 1.5);
    // The outline stepover has no entry of its own in this test; it follows the same value from
    // the tool dialog.
    CHECK(after.outlineStepover == 1.5);
    CHECK(after.cutDepth == 1.5);
    CHECK(after.tool.diameter() == 3.0);

    // Without edits nothing is set again.
    ChangeLog log = e.log();
    DragEngravingDialog again(nullptr, e.f.doc.get(), e.toolpath.get());
    pressOk(again);
    // Values shown with three decimals must read back equal to the stored ones, or an untouched OK
    // would register as a change.
    CHECK(log.signalCount == 0);
}
