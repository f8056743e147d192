/*
 * Checks the tool editor from the text in its fields to the values stored in the qvTool record.
 * The usual path is to build a record with sampleTool, open a ToolDialog on it, set field texts,
 * press Ok and compare the record, the dialog result and any captured messages. Records keep
 * lengths and rates in millimetres and half of the included angle, while the fields show the
 * record's own unit and the full angle, so many expected numbers are conversions. The blocking
 * helpers editToolDialog and newToolDialog are driven by a timer that acts on the open dialog.
 */
#include "toolui/ToolDialog.h"

#include "tools/qvTool.h"

#include "messagecapture.h"
#include "qtstrings.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <doctest/doctest.h>

#include <functional>
#include <memory>

namespace {

// Finds an edit by object name. REQUIRE ends the test case when the name is unknown, so callers
// can use the result without a null check.
QLineEdit* field(const QWidget& dialog, const char* name)
{
    auto* edit = dialog.findChild<QLineEdit*>(QString::fromLatin1(name));
    REQUIRE(edit != nullptr);
    return edit;
}

QString labelText(const QWidget& dialog, const char* name)
{
    auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(name));
    REQUIRE(label != nullptr);
    return label->text();
}

// Clicks the real button instead of calling the slot, so a disabled Ok button ignores it just as
// it would for a user.
void pressOk(QWidget& dialog)
{
    dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
}

// A 6 mm end mill with every value distinct, so that a value written to the wrong field shows.
std::shared_ptr<qvTool> sampleTool(bool metric, int type = qvTool::EndMill)
{
    auto tool = std::make_shared<qvTool>();
    tool->setType(type);
    tool->setDisplayMm(metric);
    tool->setName(QStringLiteral("Sample"));
    tool->setModel(QStringLiteral("M-6"));
    tool->setVendor(QStringLiteral("Acme"));
    tool->setNumber(12);
    tool->setDiameter(6.35);
    // Half of the included angle: 30 appears as 60.000 in the editor. The comparison also gives an
    // angle to types above Vee, including unknown ones.
    tool->setAngle(type >= qvTool::Vee ? 30 : 0);
    // Lengths and rates are set in millimetres whatever the display unit is. They are chosen to
    // convert evenly: 254 mm/min is 10 in/min and 1.27 mm is 0.05 in.
    tool->setPlungerate(254);
    tool->setSlotFeedrate(508);
    tool->setSlotRpm(18000);
    tool->setSlotDepth(1.27);
    tool->setFinishAllowance(0.254);
    tool->setSurfacingFeedrate(762);
    tool->setSurfacingRpm(16000);
    tool->setSurfacingStepover(12.5);
    return tool;
}

// Shown and active, so that focus moves the way a user sees it.
struct OpenDialog
{
    explicit OpenDialog(std::shared_ptr<qvTool> tool) : dialog(nullptr, std::move(tool))
    {
        dialog.show();
        // QApplication::focusWidget() reports a widget only in the active window, so the focus
        // checks would fail without this.
        QApplication::setActiveWindow(&dialog);
    }
    ToolDialog dialog;
};

} // namespace

TEST_CASE("tool editor: fields show the record in its own unit")
{
    for (const bool metric : {true, false}) {
        CAPTURE(metric);
        ToolDialog dialog(nullptr, sampleTool(metric, qvTool::Vee));
        CHECK(dialog.windowTitle() == "Edit Tool");
        CHECK(field(dialog, "name")->text() == "Sample");
        CHECK(field(dialog, "model")->text() == "M-6");
        CHECK(field(dialog, "vendor")->text() == "Acme");
        CHECK(field(dialog, "toolNumber")->text() == "12");
        // Angle and stepover carry no length unit, so they read the same, with three decimals, in
        // both passes of the loop.
        CHECK(field(dialog, "angle")->text() == "60.000");
        CHECK(field(dialog, "stepover")->text() == "12.500");
        CHECK(field(dialog, "slotRpm")->text() == "18000");
        CHECK(field(dialog, "surfaceRpm")->text() == "16000");
        const QString length = metric ? "mm" : "in";
        const QString rate = metric ? "mm/min" : "in / min";
        for (const char* unit : {"units1Label", "units3Label", "units4Label"})
            CHECK(labelText(dialog, unit) == length);
        for (const char* unit : {"rate1Label", "rate2Label", "rate3Label"})
            CHECK(labelText(dialog, unit) == rate);
        if (metric) {
            CHECK(field(dialog, "diameter")->text() == "6.350");
            CHECK(field(dialog, "slotFeedrate")->text() == "508.000");
            CHECK(field(dialog, "finishAllowance")->text() == "0.254");
        } else {
            // Inch values have four decimals where metric ones have three: 6.35 / 25.4 is shown as
            // 0.2500.
            CHECK(field(dialog, "diameter")->text() == "0.2500");
            CHECK(field(dialog, "plungerate")->text() == "10.0000");
            CHECK(field(dialog, "slotFeedrate")->text() == "20.0000");
            CHECK(field(dialog, "slotDepth")->text() == "0.0500");
            CHECK(field(dialog, "finishAllowance")->text() == "0.0100");
            CHECK(field(dialog, "surfaceFeedrate")->text() == "30.0000");
        }
    }
}

TEST_CASE("tool editor: Ok writes every field back in millimetres through the setters")
{
    auto tool = sampleTool(false, qvTool::Engraver);
    OpenDialog open(tool);
    ToolDialog& dialog = open.dialog;
    // The outer spaces must survive, as the name is stored untrimmed.
    field(dialog, "name")->setText(QStringLiteral(" spaced "));
    field(dialog, "toolNumber")->setText(QStringLiteral("999999"));
    // Limits apply to the number in the shown unit, so 100 is still in range for an inch tool and
    // is stored as 100 * 25.4 = 2540 mm.
    field(dialog, "diameter")->setText(QStringLiteral("100"));
    // The field takes the included angle; its upper limit of 160 is stored as 80.
    field(dialog, "angle")->setText(QStringLiteral("160"));
    // A rate may carry its own unit: 5 in/min is stored as 127 mm/min.
    field(dialog, "plungerate")->setText(QStringLiteral("5in/min"));
    field(dialog, "slotFeedrate")->setText(QStringLiteral("10"));
    field(dialog, "surfaceFeedrate")->setText(QStringLiteral("40"));
    field(dialog, "slotRpm")->setText(QStringLiteral("60000"));
    field(dialog, "surfaceRpm")->setText(QStringLiteral("0"));
    field(dialog, "stepover")->setText(QStringLiteral("100"));
    // Attached after the record is filled and the dialog is built, so it counts only the signals
    // caused by Ok.
    QSignalSpy changed(tool.get(), &qvTool::changed);
    const CapturedMessages captured;

    pressOk(dialog);

    CHECK(captured.messages.isEmpty());
    CHECK(dialog.result() == QDialog::Accepted);
    // One signal for each of the fourteen fields, although only ten texts were changed: Ok writes
    // all of them back.
    CHECK(changed.count() == 14);
    CHECK(tool->name() == " spaced ");
    CHECK(tool->number() == 999999);
    CHECK(tool->diameter() == doctest::Approx(2540));
    CHECK(tool->angle() == doctest::Approx(80));
    CHECK(tool->plungerate() == doctest::Approx(127));
    CHECK(tool->slotFeedrate() == doctest::Approx(254));
    CHECK(tool->surfacingFeedrate() == doctest::Approx(1016));
    CHECK(tool->slotRpm() == 60000);
    CHECK(tool->surfacingRpm() == 0);
    CHECK(tool->surfacingStepover() == doctest::Approx(100));
    // Unit and type have no field in the editor, so Ok must leave them alone.
    CHECK(tool->displayMm() == false);
    CHECK(tool->type() == qvTool::Engraver);
}

TEST_CASE("tool editor: confirming unchanged values rounds them to the decimals shown")
{
    for (const bool metric : {true, false}) {
        CAPTURE(metric);
        auto tool = sampleTool(metric, qvTool::Vee);
        // These values have more digits than the fields show, and Ok reads the shown text back. In
        // inches the slot depth 1.00049 mm is 0.03939, shown as 0.0394 and stored as 1.00076 mm;
        // in metric it becomes 1.000.
        tool->setDiameter(3.17512345);
        tool->setSlotDepth(1.00049);
        tool->setAngle(22.50004);
        tool->setSurfacingStepover(12.34567);
        ToolDialog dialog(nullptr, tool);
        pressOk(dialog);
        REQUIRE(dialog.result() == QDialog::Accepted);
        if (metric) {
            CHECK(tool->diameter() == doctest::Approx(3.175).epsilon(1e-12));
            CHECK(tool->slotDepth() == doctest::Approx(1.000).epsilon(1e-12));
        } else {
            CHECK(tool->diameter() == doctest::Approx(0.1250 * 25.4).epsilon(1e-12));
            CHECK(tool->slotDepth() == doctest::Approx(0.0394 * 25.4).epsilon(1e-12));
        }
        // The tight epsilon matters: with doctest's default tolerance the unrounded 22.50004 would
        // also pass as 22.5.
        CHECK(tool->angle() == doctest::Approx(22.5).epsilon(1e-12));
        CHECK(tool->surfacingStepover() == doctest::Approx(12.346).epsilon(1e-12));
    }
}

TEST_CASE("tool editor: a value out of range names its field and keeps the dialog open")
{
    struct Case
    {
        int type;
        const char* field;
        const char* text;
        const char* message;
    };
    // The tool is metric, so texts and limits need no conversion. 100.0001 must fail although it
    // would round to 100.000 at three decimals, so the check uses the value as typed. The angle
    // limit applies to the included angle, not to the stored half.
    const Case cases[] = {
        {qvTool::EndMill, "diameter", "0", "'Diameter' must be between 0.001 and 100.000 "},
        {qvTool::EndMill, "diameter", "100.0001", "'Diameter' must be between 0.001 and 100.000 "},
        {qvTool::Engraver, "angle", "170", "'Included Angle' must be between 0.000 and 160.000 "},
        {qvTool::EndMill, "plungerate", "0.4", "'Plungerate' must be between 0.500 and 10000.000 "},
        {qvTool::EndMill, "slotFeedrate", "0.49", "'Feedrate' must be between 0.500 and 10000.000 "},
        {qvTool::EndMill, "slotDepth", "0.0009", "'Depth' must be between 0.001 and 10000.000 "},
        {qvTool::EndMill, "finishAllowance", "5", "'Finish Allowance' must be between 0.000 and 4.000 "},
        {qvTool::EndMill, "surfaceFeedrate", "10001", "'Feedrate' must be between 0.500 and 10000.000 "},
        {qvTool::EndMill, "stepover", "0.05", "'Stepover' must be between 0.100 and 100.000 "},
    };
    for (const Case& c : cases) {
        CAPTURE(c.field);
        CAPTURE(c.text);
        auto tool = sampleTool(true, c.type);
        // A copy taken before the dialog opens, to prove later that a refused Ok wrote nothing.
        const qvTool before(*tool);
        OpenDialog open(tool);
        ToolDialog& dialog = open.dialog;
        QLineEdit* edit = field(dialog, c.field);
        edit->setText(QString::fromLatin1(c.text));
        // A later field that is also wrong: the first failure ends the checks.
        field(dialog, "toolNumber")->setText(QStringLiteral("0"));
        const CapturedMessages captured;

        pressOk(dialog);

        // REQUIRE, because the next lines index the first message. A size of one also shows that a
        // single failure is reported per Ok.
        REQUIRE(captured.messages.size() == 1);
        CHECK(captured.messages[0].title == "Error");
        CHECK(captured.messages[0].text == QString::fromLatin1(c.message));
        CHECK(dialog.isVisible());
        CHECK(dialog.result() != QDialog::Accepted);
        // The refused field gets the focus with its whole text selected, so the user can type a
        // new value straight over it.
        CHECK(QApplication::focusWidget() == edit);
        CHECK(edit->selectedText() == edit->text());
        CHECK(tool->sameCutting(before));
    }
}

TEST_CASE("tool editor: ranged fields read expressions and units as the forms do, or refuse the text")
{
    struct Field
    {
        const char* name;
        const char* label;
        bool length; // a length or rate in the tool's unit, else a plain number
        double min;
        double max;
        // The angle entry doubles the stored half angle, so that all fields can be compared with
        // the number typed.
        std::function<double(const qvTool&)> stored; // in the shown unit's millimetre form
    };
    const Field fields[] = {
        {"diameter", "Diameter", true, 0.001, 100, [](const qvTool& t) { return t.diameter(); }},
        {"angle", "Included Angle", false, 0, 160, [](const qvTool& t) { return 2 * t.angle(); }},
        {"plungerate", "Plungerate", true, 0.5, 10000, [](const qvTool& t) { return t.plungerate(); }},
        {"slotFeedrate", "Feedrate", true, 0.5, 10000, [](const qvTool& t) { return t.slotFeedrate(); }},
        {"slotDepth", "Depth", true, 0.001, 10000, [](const qvTool& t) { return t.slotDepth(); }},
        {"finishAllowance", "Finish Allowance", true, 0, 4,
         [](const qvTool& t) { return t.finishAllowance(); }},
        {"surfaceFeedrate", "Feedrate", true, 0.5, 10000,
         [](const qvTool& t) { return t.surfacingFeedrate(); }},
        {"stepover", "Stepover", false, 0.1, 100, [](const qvTool& t) { return t.surfacingStepover(); }},
    };
    struct Text
    {
        const char* text;
        bool hasUnit;  // a plain-number field refuses it
        bool valid;    // false: no value at all
        double inInch; // the value when it carries an inch unit, else in the shown unit
    };
    // Texts with a unit suit only the length and rate fields. "600abc" and "5abc" start with a
    // valid number, so they catch a parser that stops at the first bad character and keeps the
    // rest.
    const Text texts[] = {
        {"1/4in", true, true, 0.25}, {"0.25in", true, true, 0.25}, {"1/4", false, true, 0.25},
        {"2*3", false, true, 6},     {"600abc", false, false, 0},  {"5abc", false, false, 0},
    };
    for (const bool metric : {true, false}) {
        for (const Field& f : fields) {
            for (const Text& t : texts) {
                CAPTURE(metric);
                CAPTURE(f.name);
                CAPTURE(t.text);
                // A new record and dialog for each combination, so a value accepted in one round
                // cannot affect the next.
                auto tool = sampleTool(metric, qvTool::Engraver);
                const qvTool before(*tool);
                OpenDialog open(tool);
                ToolDialog& dialog = open.dialog;
                QLineEdit* edit = field(dialog, f.name);
                edit->setText(QString::fromLatin1(t.text));
                const CapturedMessages captured;
                pressOk(dialog);

                // The value in the shown unit, as the field shows it after evaluation.
                const double shown = !t.hasUnit ? t.inInch : (metric ? t.inInch * 25.4 : t.inInch);
                // Two ways to be refused as text: it has no value at all, or it has a unit in a
                // plain-number field such as angle or stepover.
                const bool refused = !t.valid || (t.hasUnit && !f.length);
                if (refused) {
                    REQUIRE(captured.messages.size() == 1);
                    const QString prefix = QStringLiteral("Error in '%1', ").arg(f.label);
                    CHECK(captured.messages[0].text.startsWith(prefix));
                    // Some explanation must follow the field label; its wording is left open.
                    CHECK(captured.messages[0].text.size() > prefix.size());
                    CHECK(edit->text() == QString::fromLatin1(t.text));
                    CHECK(QApplication::focusWidget() == edit);
                } else if (shown < f.min || shown > f.max) {
                    // The text was understood but the value is outside the limits. For example
                    // "0.25in" as a finish allowance is 6.35 in a metric tool, above 4, yet it is
                    // accepted in an inch tool, where it stays 0.25.
                    REQUIRE(captured.messages.size() == 1);
                    CHECK(captured.messages[0].text.startsWith(QStringLiteral("'%1' must be").arg(f.label)));
                } else {
                    CHECK(captured.messages.isEmpty());
                    REQUIRE(dialog.result() == QDialog::Accepted);
                    // Lengths and rates of an inch tool are stored in millimetres, so 0.25 becomes
                    // 6.35. Plain numbers and metric values are stored as shown.
                    const double factor = f.length && !metric ? 25.4 : 1.0;
                    CHECK(f.stored(*tool) == doctest::Approx(shown * factor).epsilon(1e-9));
                    // Skips the two checks below, which hold only when Ok was turned down.
                    continue;
                }
                CHECK(dialog.result() != QDialog::Accepted);
                CHECK(tool->sameCutting(before));
            }
        }
    }
}

TEST_CASE("tool editor: the angle of an end or ball mill is disabled, unchecked and still halved")
{
    for (const int type : {int(qvTool::EndMill), int(qvTool::BallMill)}) {
        CAPTURE(type);
        auto tool = sampleTool(true, type);
        ToolDialog dialog(nullptr, tool);
        QLineEdit* angle = field(dialog, "angle");
        CHECK_FALSE(angle->isEnabled());
        CHECK(angle->text() == "0.000");
        // setText works on a disabled edit too. 170 is over the limit of 160 for angled tools, but
        // here the range is not checked and the value is still halved to 85.
        angle->setText(QStringLiteral("170"));
        const CapturedMessages captured;
        pressOk(dialog);
        CHECK(captured.messages.isEmpty());
        CHECK(dialog.result() == QDialog::Accepted);
        CHECK(tool->angle() == doctest::Approx(85));
    }
    // An unknown type such as 7 keeps the angle editable, like Vee and Engraver.
    for (const int type : {int(qvTool::Vee), int(qvTool::Engraver), 7})
        CHECK(field(ToolDialog(nullptr, sampleTool(true, type)), "angle")->isEnabled());
}

TEST_CASE("tool editor: integer fields are refused with focus and no message")
{
    struct Case
    {
        const char* field;
        const char* text;
        bool accepted;
    };
    // Tool numbers run from 1 to 999999 and spindle speeds from 0 to 60000, both ends included.
    // Empty text, a thousands separator and a decimal point are refused, so these fields do not
    // evaluate expressions the way the ranged ones do.
    const Case cases[] = {
        {"toolNumber", "0", false},     {"toolNumber", "1", true},     {"toolNumber", "1000000", false},
        {"toolNumber", "", false},      {"slotRpm", "", false},        {"slotRpm", "60001", false},
        {"slotRpm", "60000", true},     {"surfaceRpm", "-1", false},   {"surfaceRpm", "0", true},
        {"surfaceRpm", "1,000", false}, {"surfaceRpm", "12.5", false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.field);
        CAPTURE(c.text);
        auto tool = sampleTool(true);
        const qvTool before(*tool);
        OpenDialog open(tool);
        ToolDialog& dialog = open.dialog;
        QLineEdit* edit = field(dialog, c.field);
        edit->setText(QString::fromLatin1(c.text));
        // Moves the focus elsewhere first, so finding it in the refused field shows that Ok put it
        // there.
        field(dialog, "name")->setFocus();
        const CapturedMessages captured;
        pressOk(dialog);
        CHECK(captured.messages.isEmpty());
        CHECK((dialog.result() == QDialog::Accepted) == c.accepted);
        if (!c.accepted) {
            CHECK(QApplication::focusWidget() == edit);
            CHECK(tool->sameCutting(before));
        }
    }
}

TEST_CASE("tool editor: cancel and a read-only record leave the record as it was")
{
    auto tool = sampleTool(true);
    {
        ToolDialog dialog(nullptr, tool);
        field(dialog, "diameter")->setText(QStringLiteral("8"));
        dialog.findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
        CHECK(dialog.result() == QDialog::Rejected);
        CHECK(tool->diameter() == doctest::Approx(6.35));
    }

    // Set before the dialog is built, because the Ok button is already expected to be disabled
    // right after construction.
    tool->setReadOnly(true);
    const qvTool before(*tool);
    QSignalSpy changed(tool.get(), &qvTool::changed);
    ToolDialog dialog(nullptr, tool);
    CHECK_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->isEnabled());
    field(dialog, "diameter")->setText(QStringLiteral("8"));
    // A click on the disabled button would do nothing, so the slot is called directly to show that
    // it refuses a read-only record by itself.
    dialog.onOk();
    CHECK(dialog.result() != QDialog::Accepted);
    CHECK(changed.count() == 0);
    CHECK(tool->sameCutting(before));
}

TEST_CASE("editToolDialog: true only for Ok on a writable record")
{
    struct Case
    {
        bool readOnly;
        bool pressOk;
        bool result;
    };
    // The fourth combination, read-only with cancel, is left out; the read-only case already ends
    // through the cancel button.
    const Case cases[] = {{false, true, true}, {false, false, false}, {true, true, false}};
    for (const Case& c : cases) {
        CAPTURE(c.readOnly);
        CAPTURE(c.pressOk);
        auto tool = sampleTool(true);
        tool->setReadOnly(c.readOnly);
        const qvTool before(*tool);
        // editToolDialog blocks until the dialog closes, so the user's actions are queued first
        // and run inside its event loop. Capturing by reference works because the timer fires
        // before this round of the loop ends.
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            REQUIRE(modal != nullptr);
            field(*modal, "diameter")->setText(QStringLiteral("8"));
            if (c.pressOk)
                pressOk(*modal);
            // Still open after Ok on a read-only record: the user can only cancel.
            if (modal->isVisible())
                modal->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
        });
        CHECK(editToolDialog(nullptr, tool) == c.result);
        // The diameter is 8 only after an accepted edit; in the other cases the sample's 6.35 must
        // still be there.
        CHECK(tool->diameter() == doctest::Approx(c.result ? 8 : 6.35));
        if (!c.result)
            CHECK(tool->sameCutting(before));
    }
}

TEST_CASE("tool editor: tab order follows the form from top to bottom")
{
    ToolDialog dialog(nullptr, sampleTool(true));
    const QStringList expected = {"name",       "model",     "vendor",          "toolNumber",
                                  "diameter",   "angle",     "plungerate",      "slotFeedrate",
                                  "slotRpm",    "slotDepth", "finishAllowance", "surfaceFeedrate",
                                  "surfaceRpm", "stepover",  "cancelButton"};
    QStringList order;
    QWidget* w = field(dialog, "name");
    // The focus chain is circular and also holds widgets that are not listed, which are passed
    // over. The walk stops once all names are found, or after 200 steps, so a missing widget gives
    // a short list and a failed check instead of an endless loop.
    for (int steps = 0; steps < 200 && order.size() < expected.size(); ++steps, w = w->nextInFocusChain()) {
        if (expected.contains(w->objectName()) && !order.contains(w->objectName()))
            order << w->objectName();
    }
    CHECK(order == expected);
}

TEST_CASE("new tool: a writable default tool of the asked type and unit")
{
    for (const int type : {0, 1, 2, 3}) {
        for (const bool metric : {false, true}) {
            CAPTURE(type);
            CAPTURE(metric);
            auto tool = makeNewTool(type, metric);
            CHECK_FALSE(tool->readOnly());
            CHECK(tool->type() == type);
            CHECK(tool->displayMm() == metric);
            CHECK(tool->name().isEmpty());
            CHECK(tool->number() == 10);
            CHECK(tool->diameter() == doctest::Approx(3.175));
            CHECK(tool->slotFeedrate() == doctest::Approx(254));

            // Only these two types start with an angle: 45 is stored and 90.000 is shown. The
            // others start at 0 with the field disabled.
            const bool angled = type == qvTool::Vee || type == qvTool::Engraver;
            ToolDialog dialog(nullptr, tool);
            CHECK(field(dialog, "angle")->isEnabled() == angled);
            CHECK(field(dialog, "angle")->text() == (angled ? "90.000" : "0.000"));
            CHECK(field(dialog, "name")->text().isEmpty());
            CHECK(field(dialog, "toolNumber")->text() == "10");
            CHECK(field(dialog, "diameter")->text() == (metric ? "3.175" : "0.1250"));
            CHECK(field(dialog, "slotFeedrate")->text() == (metric ? "254.000" : "10.0000"));
            // Ok without any edit must succeed, so the defaults have to lie within the limits in
            // both units and an empty name has to be allowed.
            pressOk(dialog);
            CHECK(dialog.result() == QDialog::Accepted);
            CHECK(tool->angle() == doctest::Approx(angled ? 45 : 0));
        }
    }
}

TEST_CASE("newToolDialog: the record only when the editor ends with Ok")
{
    for (const bool ok : {true, false}) {
        CAPTURE(ok);
        // Queued before the blocking call below, so it runs once the editor is open. Both outcomes
        // type a name first, so cancel has an edit to discard.
        QTimer::singleShot(0, [ok] {
            QWidget* modal = QApplication::activeModalWidget();
            REQUIRE(modal != nullptr);
            field(*modal, "name")->setText(QStringLiteral("Mine"));
            modal->findChild<QPushButton*>(QString::fromLatin1(ok ? "okButton" : "cancelButton"))->click();
        });
        const std::shared_ptr<qvTool> tool = newToolDialog(nullptr, qvTool::Vee, true);
        // Cancel gives a null pointer, not an unedited default record, so callers have to test the
        // result before they use it.
        CHECK((tool != nullptr) == ok);
        if (tool) {
            CHECK(tool->name() == "Mine");
            CHECK(tool->type() == qvTool::Vee);
            CHECK(tool->displayMm());
        }
    }
}
