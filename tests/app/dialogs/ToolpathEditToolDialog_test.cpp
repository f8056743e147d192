// The tool dialog of the toolpath dialogs: fields shown in the display units, the checks of OK in
// their order and bounds, hidden fields, and a tool chosen through a browser the test supplies.

#include "dialogs/toolpaths/ToolpathEditToolDialog.h"

#include "dialogsfixture.h"
#include "scopedhook.h"

#include <doctest/doctest.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <memory>
#include <utility>

using namespace dialogtests;
using doctests::DocFixture;

namespace {

// The cutting values differ from those the tests pass through speeds(), such as 1500 against 1000
// for the feed, so a check can tell whether a field came from the tool or from the caller.
qvTool endMill(double diameter)
{
    qvTool tool;
    tool.setType(qvTool::EndMill);
    tool.setNumber(7);
    tool.setDiameter(diameter);
    tool.setSlotFeedrate(1500.0);
    tool.setPlungerate(300.0);
    tool.setSlotRpm(18000);
    tool.setSlotDepth(1.5);
    return tool;
}

qvTool veeCutter()
{
    qvTool tool;
    tool.setType(qvTool::Vee);
    tool.setNumber(3);
    tool.setDiameter(12.7);
    tool.setAngle(30.0);
    tool.setSlotFeedrate(900.0);
    tool.setPlungerate(250.0);
    tool.setSlotRpm(16000);
    tool.setSlotDepth(0.8);
    return tool;
}

FeedSpeeds speeds(double feed, double plunge, int rpm)
{
    FeedSpeeds s;
    s.feedrate = feed;
    s.plungerate = plunge;
    s.rpm = rpm;
    // Set to true so that a dialog which rebuilt the structure from its fields, and dropped the
    // flag, would be noticed.
    s.flag = true;
    return s;
}

// The browser answers with a copy of the tool, or nothing; it counts its calls.
struct FakeBrowser
{
    // The lambda captures this in order to count, so the object must stay at its address for as
    // long as the hook is held. The deleted copy operations below keep it there.
    explicit FakeBrowser(std::shared_ptr<qvTool> answer)
        : browser(ToolpathEditToolDialog::setToolBrowser, [this, answer](QWidget*, CADDoc*) {
              ++calls;
              // A new copy for each call, so nothing the dialog does to its tool can reach the one
              // held by the test. A null answer stands for a cancelled browser.
              return answer ? std::make_shared<qvTool>(*answer) : nullptr;
          })
    {}
    FakeBrowser(const FakeBrowser&) = delete;
    FakeBrowser& operator=(const FakeBrowser&) = delete;

    // Declared before the hook, so it is initialised before the lambda can run and outlives it on
    // destruction.
    int calls = 0;
    tsupport::ScopedHook<ToolpathEditToolDialog::ToolBrowser> browser;
};

struct Values
{
    qvTool tool;
    FeedSpeeds speeds;
    // A negative start value is never expected by a check, so an output that getValues() failed to
    // write would show up.
    double stepover = -1.0;
    double depth = -1.0;
};

// Reads the values held by the dialog, not the text of its fields. It may be called after a
// refusal as well, to see what was stored up to then.
Values valuesOf(const ToolpathEditToolDialog& dialog)
{
    Values v;
    dialog.getValues(v.tool, v.speeds, v.stepover, v.depth);
    return v;
}

void typeInto(QLineEdit* edit, const QString& text)
{
    edit->setText(text);
    // Must follow setText(), which resets the flag. An unmodified field counts as untouched, and
    // its stored value would be used in place of the new text.
    edit->setModified(true);
}

} // namespace

TEST_CASE("tool dialog: fields show the values in the display units, with the units named")
{
    DocFixture f;
    struct Case
    {
        bool metric;
        const char* units;
        const char* stepover;
        const char* depth;
        const char* feed;
        const char* plunge;
    };
    // Lengths and feeds are both divided by 25.4 for inches: 3 mm gives 0.118, 1000 gives 39.4 and
    // 254 gives 10.0. Lengths have three decimals, feeds one.
    const Case cases[] = {
        {true, "All units in MM", "3.000", "1.500", "1000.0", "254.0"},
        {false, "All units in inches", "0.118", "0.059", "39.4", "10.0"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.metric);
        ToolpathEditToolDialog dialog(nullptr, f.doc.get(), endMill(6.0), speeds(1000.0, 254.0, 12000),
                                      c.metric, 3.0, 1.5, false);
        CHECK(dialog.windowTitle() == "Edit Tool");
        CHECK(dialog.unitsLabel()->text() == c.units);
        CHECK(dialog.toolLabel()->text() == endMill(6.0).description());
        CHECK(dialog.stepoverEdit()->text() == c.stepover);
        CHECK(dialog.stepDownEdit()->text() == c.depth);
        CHECK(dialog.feedRateEdit()->text() == c.feed);
        CHECK(dialog.plungeRateEdit()->text() == c.plunge);
        CHECK(dialog.rpmEdit()->text() == "12000");
        // The object names are part of what the tests rely on: the range test below looks its
        // fields up by these strings.
        for (const char* name : {"stepover", "stepDown", "plungeRate", "feedRate", "rpm"})
            CHECK(dialog.findChild<QLineEdit*>(name) != nullptr);

        // Untouched fields give back the exact values, not their rounded digits.
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.buttonBox()->button(QDialogButtonBox::Ok)->click();
        REQUIRE(finished.size() == 1);
        // The first signal's first argument is the dialog's result code.
        CHECK(finished.at(0).at(0).toInt() == QDialog::Accepted);
        const Values v = valuesOf(dialog);
        // In inches the field reads "0.118", which is 2.9972 mm when converted back. An exact 3.0
        // is only possible if the stored value was kept.
        CHECK(v.stepover == 3.0);
        CHECK(v.depth == 1.5);
        CHECK(v.speeds == speeds(1000.0, 254.0, 12000));
    }
}

TEST_CASE("tool dialog: OK refuses a field out of its range and stays open")
{
    DocFixture f;
    struct Case
    {
        bool metric;
        bool allowZeroRpm;
        const char* field;
        const char* text;
        bool accepted;
        const char* message; // the box, when refused
    };
    // The limits are held in millimetres and converted for the message: 1 / 25.4 gives 0.0394 and
    // 20000 / 25.4 gives 787.4016. So 0.04 in (1.016 mm) passes and 0.03 in (0.762 mm) does not.
    // The limits themselves are accepted. The lower RPM limit is 1, or 0 when zero is allowed.
    // "1/4in" is 6.35 mm, and a number followed by stray letters is refused, not cut short.
    const Case cases[] = {
        {true, false, "rpm", "0", false, "Error: 'RPM' must be between 1 and 100000"},
        {true, true, "rpm", "0", true, ""},
        {true, false, "rpm", "1", true, ""},
        {true, false, "rpm", "100000", true, ""},
        {true, false, "rpm", "100001", false, "Error: 'RPM' must be between 1 and 100000"},
        {true, true, "rpm", "-1", false, "Error: 'RPM' must be between 0 and 100000"},
        {true, false, "rpm", "abc", false, "Error: Error in 'RPM', Variable not found"},
        {true, false, "rpm", "600abc", false, "Error: Error in 'RPM', Invalid Token"},
        {true, false, "feedRate", "5abc", false, "Error: Error in 'Feedrate', Invalid Token"},
        {false, false, "feedRate", "1/4in", true, ""},
        {true, false, "feedRate", "0.5", false, "Error: 'Feedrate' must be between 1.0000 and 20000.0000 mm"},
        {true, false, "feedRate", "1", true, ""},
        {true, false, "feedRate", "20000", true, ""},
        {true, false, "feedRate", "20001", false,
         "Error: 'Feedrate' must be between 1.0000 and 20000.0000 mm"},
        {false, false, "feedRate", "0.03", false,
         "Error: 'Feedrate' must be between 0.0394 and 787.4016 inches"},
        {false, false, "feedRate", "0.04", true, ""},
        {true, false, "plungeRate", "0.9", false,
         "Error: 'Plungerate' must be between 1.0000 and 20000.0000 mm"},
        {true, false, "stepDown", "0.009", false,
         "Error: 'Depth per Pass' must be between 0.0100 and 100.0000 mm"},
        {true, false, "stepDown", "0.01", true, ""},
        {true, false, "stepDown", "100.1", false,
         "Error: 'Depth per Pass' must be between 0.0100 and 100.0000 mm"},
        {true, false, "stepover", "0", false, "Error: 'Stepover' must be between 0.0100 and 100.0000 mm"},
        {true, false, "stepover", "100", true, ""},
        {false, false, "stepover", "4", false, "Error: 'Stepover' must be between 0.0004 and 3.9370 inches"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.field);
        CAPTURE(c.text);
        CAPTURE(c.metric);
        // Made anew for each row, so the list compared below holds the boxes of this row alone.
        CapturedBoxes boxes;
        ToolpathEditToolDialog dialog(nullptr, f.doc.get(), endMill(6.0), speeds(1000.0, 300.0, 12000),
                                      c.metric, 3.0, 1.5, c.allowZeroRpm);
        QSignalSpy finished(&dialog, &QDialog::finished);
        typeInto(dialog.findChild<QLineEdit*>(c.field), c.text);
        // Called directly rather than through the button, which shows that the checks belong to
        // accept() itself and hold for whatever route leads there.
        dialog.accept();
        // No finished signal means that the dialog stayed open after the refusal.
        CHECK(finished.size() == (c.accepted ? 1 : 0));
        if (c.accepted)
            CHECK(boxes.boxes.isEmpty());
        else
            CHECK(boxes.boxes == QStringList{c.message});
        // Cancel always closes, whatever the fields hold.
        if (!c.accepted) {
            dialog.reject();
            CHECK(finished.size() == 1);
            // Still one box: closing with Cancel runs no checks and so adds no message.
            CHECK(boxes.boxes.size() == 1);
        }
    }
}

TEST_CASE("tool dialog: the checks run in order; values read before a refusal are kept")
{
    DocFixture f;
    CapturedBoxes boxes;
    ToolpathEditToolDialog dialog(nullptr, f.doc.get(), endMill(6.0), speeds(1000.0, 300.0, 12000), true, 3.0,
                                  1.5, false);
    // Three fields are changed, the last two with bad values. The feed rate is read before the
    // RPM, and the RPM before the stepover, so the results below show exactly how far accept()
    // got.
    typeInto(dialog.feedRateEdit(), "2000");
    typeInto(dialog.rpmEdit(), "0");
    typeInto(dialog.stepoverEdit(), "0");
    dialog.accept();
    // One box only, although the stepover is bad too: the first refusal ends the run.
    CHECK(boxes.boxes == QStringList{"Error: 'RPM' must be between 1 and 100000"});
    const Values v = valuesOf(dialog);
    // Kept although OK failed, so after a refusal the dialog can hold a mixture of new and old
    // values. A caller should use getValues() as a whole only once the dialog was accepted.
    CHECK(v.speeds.feedrate == 2000.0);
    // The refused number is not stored, and the stepover below was not reached, so both still have
    // the values given to the constructor.
    CHECK(v.speeds.rpm == 12000);
    CHECK(v.stepover == 3.0);
}

TEST_CASE("tool dialog: a typed expression is evaluated before it is checked")
{
    DocFixture f;
    CapturedBoxes boxes;
    ToolpathEditToolDialog dialog(nullptr, f.doc.get(), endMill(6.0), speeds(1000.0, 300.0, 12000), true, 3.0,
                                  1.5, false);
    // 2*3 is stored as 6 and 500+250 as 750. Both results lie inside the limits, so no box
    // appears.
    typeInto(dialog.stepDownEdit(), "2*3");
    typeInto(dialog.feedRateEdit(), "500+250");
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.accept();
    CHECK(boxes.boxes.isEmpty());
    CHECK(finished.size() == 1);
    const Values v = valuesOf(dialog);
    CHECK(v.depth == doctest::Approx(6.0));
    CHECK(v.speeds.feedrate == doctest::Approx(750.0));
}

TEST_CASE("tool dialog: hidden fields are not checked and keep the caller's values")
{
    DocFixture f;
    struct Case
    {
        bool hideStepover;
        bool hideDepth;
        double stepover; // the caller's value, out of range on purpose in some cases
        const char* depthText;
        bool accepted;
    };
    // The last row is the counterpart to the first: the same text in a visible field does stop OK.
    // The third hides both fields and gives each a value that would be refused if shown.
    const Case cases[] = {
        {false, true, 3.0, "abc", true},   // hidden depth: its bad text does not stop OK
        {true, false, 500.0, "1.5", true}, // hidden stepover out of range: no field to correct it
        {true, true, 0.0, "0", true},
        {false, false, 3.0, "abc", false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.hideStepover);
        CAPTURE(c.hideDepth);
        CapturedBoxes boxes;
        ToolpathEditToolDialog dialog(nullptr, f.doc.get(), endMill(6.0), speeds(1000.0, 300.0, 12000), true,
                                      c.stepover, 2.0, false);
        // The fields are hidden before the text is typed and OK is pressed, since accept() decides
        // by their state at that moment.
        if (c.hideStepover)
            dialog.hideStepover();
        if (c.hideDepth)
            dialog.hideDepthPerPass();
        // isHidden() looks at the widget's own flag and therefore works although the dialog was
        // never shown.
        CHECK(dialog.stepoverEdit()->isHidden() == c.hideStepover);
        // The caption has to go with its field, otherwise a label would be left with nothing
        // beside it.
        CHECK(dialog.findChild<QLabel*>("stepoverLabel")->isHidden() == c.hideStepover);
        CHECK(dialog.findChild<QLabel*>("stepDownLabel")->isHidden() == c.hideDepth);
        // Typed even when the field is hidden, to prove that the text is ignored and not merely
        // absent.
        typeInto(dialog.stepDownEdit(), c.depthText);
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.accept();
        CHECK(finished.size() == (c.accepted ? 1 : 0));
        CHECK(boxes.boxes.isEmpty() == c.accepted);
        if (c.accepted) {
            const Values v = valuesOf(dialog);
            CHECK(v.stepover == c.stepover);
            // The caller passed 2.0. A hidden field returns that, whatever was typed, while the
            // visible one gives the typed 1.5.
            CHECK(v.depth == (c.hideDepth ? 2.0 : 1.5));
        }
    }
}

TEST_CASE("tool dialog: a chosen tool replaces the tool and every cutting value shown")
{
    DocFixture f;
    struct Case
    {
        bool metric;
        bool vee;
        const char* stepoverText;
        double stepover;
    };
    // The text is in display units, the number in millimetres. An end mill gets half its diameter,
    // 6 / 2 = 3. The V-cutter gets 0.2, shown in inches as 0.2 / 25.4 = 0.008.
    const Case cases[] = {
        {true, true, "0.200", 0.2},
        {false, true, "0.008", 0.2},
        {true, false, "3.000", 3.0},
        {false, false, "0.118", 3.0},
    };
    for (const Case& c : cases) {
        CAPTURE(c.metric);
        CAPTURE(c.vee);
        const qvTool picked = c.vee ? veeCutter() : endMill(6.0);
        FakeBrowser browser(std::make_shared<qvTool>(picked));
        // Starts with another diameter, other speeds and a stepover and depth of 1.0, so each
        // value checked below must have come from the chosen tool.
        ToolpathEditToolDialog dialog(nullptr, f.doc.get(), endMill(3.175), speeds(1000.0, 300.0, 12000),
                                      c.metric, 1.0, 1.0, false);
        // What the user typed before is replaced too.
        typeInto(dialog.feedRateEdit(), "1234");
        typeInto(dialog.rpmEdit(), "999");
        dialog.selectToolButton()->click();
        CHECK(browser.calls == 1);
        CHECK(dialog.toolLabel()->text() == picked.description());
        CHECK(dialog.stepoverEdit()->text() == c.stepoverText);
        // The typed 999 is gone: choosing a tool overwrites fields the user had changed.
        CHECK(dialog.rpmEdit()->text() == QString::number(picked.slotRpm()));

        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.accept();
        REQUIRE(finished.size() == 1);
        const Values v = valuesOf(dialog);
        // Exact even in inches, where "0.008" would read back as 0.2032. After a choice the fields
        // count as untouched again, so the typed state from before must not survive.
        CHECK(v.stepover == c.stepover);
        CHECK(v.depth == picked.slotDepth());
        CHECK(v.speeds.feedrate == picked.slotFeedrate());
        CHECK(v.speeds.plungerate == picked.plungerate());
        CHECK(v.speeds.rpm == picked.slotRpm());
        CHECK(v.speeds.flag); // carried along unchanged
        // The copy handed over by the browser keeps its identity, so the caller can tell which
        // tool was picked.
        CHECK(v.tool.uuid() == picked.uuid());
        CHECK(v.tool.diameter() == picked.diameter());
    }
}

TEST_CASE("tool dialog: a cancelled browser or a refused non-V-cutter changes nothing")
{
    DocFixture f;
    struct Case
    {
        const char* name;
        std::shared_ptr<qvTool> answer;
        bool veeOnly;
        bool warned;
    };
    // The same kind of end mill is accepted in the test above, where no V-cutter is required; here
    // it is refused only because of the veeOnly setting.
    const Case cases[] = {
        {"cancelled", nullptr, false, false},
        {"end mill where a V-cutter is required", std::make_shared<qvTool>(endMill(6.0)), true, true},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CapturedBoxes boxes;
        FakeBrowser browser(c.answer);
        const qvTool original = endMill(3.175);
        ToolpathEditToolDialog dialog(nullptr, f.doc.get(), original, speeds(1000.0, 300.0, 12000), true, 1.0,
                                      1.0, false);
        // Has to be called before the tool button is pressed, as the choice is judged when the
        // browser returns.
        if (c.veeOnly)
            dialog.requireVeeCutter();
        typeInto(dialog.feedRateEdit(), "1234");
        dialog.selectToolButton()->click();
        CHECK(browser.calls == 1);
        // The typed text is left standing, not reset to the 1000 the dialog was opened with.
        CHECK(dialog.feedRateEdit()->text() == "1234");
        CHECK(dialog.toolLabel()->text() == original.description());
        if (c.warned)
            CHECK(boxes.boxes ==
                  QStringList{"Warning: This toolpath requires a V-cutter for proper operation."});
        else
            CHECK(boxes.boxes.isEmpty());
        // Accepting afterwards shows that a rejected choice left nothing half replaced behind the
        // fields.
        dialog.accept();
        const Values v = valuesOf(dialog);
        CHECK(v.tool.uuid() == original.uuid());
        CHECK(v.stepover == 1.0);
        CHECK(v.speeds.rpm == 12000);
    }

    // With a V-cutter required, a V-cutter is taken.
    FakeBrowser browser(std::make_shared<qvTool>(veeCutter()));
    ToolpathEditToolDialog dialog(nullptr, f.doc.get(), endMill(3.175), speeds(1000.0, 300.0, 12000), true,
                                  1.0, 1.0, false);
    dialog.requireVeeCutter();
    dialog.selectToolButton()->click();
    // The stepover was 1.0, so this text can only come from the newly taken V-cutter.
    CHECK(dialog.stepoverEdit()->text() == "0.200");
}
