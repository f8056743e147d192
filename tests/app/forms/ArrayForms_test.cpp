// The array forms read every finished edit into one record, clamping silently while editing and
// refusing out-of-range values only on OK; the duplicate form reports each box as it changes.

#include "forms/FormFields.h"
#include "forms/arrays/CircularArrayForm.h"
#include "forms/arrays/LinearArrayForm.h"
#include "forms/transform/DuplicateForm.h"

#include "formsfixture.h"
#include "formwidgets.h"
#include "qtstrings.h"
#include "scopedhook.h"

#include "canvas/CADView.h"

#include <doctest/doctest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <string>
#include <vector>

namespace {

// Collects the error boxes instead of showing them.
struct Messages
{
    Messages()
        : box(setMessageBoxHandler,
              [this](QWidget*, const QString& m, const QString&) { shown.push_back(m); })
    {}
    // The installed handler holds this object's address, so a copy would own a handler that still
    // writes into the original's list.
    Messages(const Messages&) = delete;
    Messages& operator=(const Messages&) = delete;
    std::vector<QString> shown;
    // Declared after the list on purpose of order: members are destroyed in reverse, so the hook
    // goes before the list its handler writes to.
    tsupport::ScopedHook<MessageBoxHandler> box;
};

// A valid record whose six numbers all differ, so a value that lands in the wrong field shows up
// in the comparison. Lengths are in millimetres, whatever unit the form displays.
LinearArraySettings linearRecord()
{
    LinearArraySettings s;
    s.columns = 2;
    s.rows = 3;
    s.spacingX = 15.0;
    s.spacingY = 12.5;
    s.rowOffset = 1.0;
    s.columnOffset = -2.0;
    s.gap = true;
    s.groupOutput = false;
    s.linkToolpaths = false;
    return s;
}

// Needs at least one recorded signal, because last() must not be called on an empty list. Callers
// that cannot be sure of one check the count with REQUIRE first.
LinearArraySettings lastLinear(const QSignalSpy& spy)
{
    return spy.last().at(0).value<LinearArraySettings>();
}

CircularArraySettings lastCircular(const QSignalSpy& spy)
{
    return spy.last().at(0).value<CircularArraySettings>();
}

// Types a value into a field as the user does and leaves it.
void enter(QLineEdit* edit, const QString& text)
{
    // setText alone does not emit editingFinished, so the signal is sent by hand. Tests that want
    // text still unread when OK is pressed call setText without this helper.
    edit->setText(text);
    emit edit->editingFinished();
}

// Presses the real button, so the click travels through the button box to the form's own handler.
void clickOk(QWidget* form)
{
    auto* box = formtests::child<QDialogButtonBox>(form, "buttonBox");
    QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
}

} // namespace

TEST_CASE(
    "linear array: a finished edit sends the whole record, out-of-range values clamped and written back")
{
    struct Case
    {
        bool metric;
        const char* field;
        const char* typed;
        double shown; // what the field holds after the read, in display units
        int columns, rows;
        double spacingX, spacingY, rowOffset, columnOffset;
    };
    // Limits apply in the displayed unit: counts run from 1 to 1000, lengths from -1000 to 1000 mm
    // or from -40 to 40 in. With inches, 41 is cut to 40 and sent as 40 * 25.4 = 1016 mm. Fields
    // also accept sums, so "2+3" reads as 5. Note the pairing of names: offsetX fills rowOffset
    // and offsetY fills columnOffset.
    const Case cases[] = {
        {true, "numX", "2000", 1000, 1000, 3, 15.0, 12.5, 1.0, -2.0},
        {true, "numX", "0", 1, 1, 3, 15.0, 12.5, 1.0, -2.0},
        {true, "numY", "1000", 1000, 2, 1000, 15.0, 12.5, 1.0, -2.0},
        {true, "numY", "1001", 1000, 2, 1000, 15.0, 12.5, 1.0, -2.0},
        {true, "spacingX", "1000", 1000, 2, 3, 1000.0, 12.5, 1.0, -2.0},
        {true, "spacingX", "1000.5", 1000, 2, 3, 1000.0, 12.5, 1.0, -2.0},
        {true, "spacingY", "-5000", -1000, 2, 3, 15.0, -1000.0, 1.0, -2.0},
        {true, "offsetX", "7", 7, 2, 3, 15.0, 12.5, 7.0, -2.0},
        {true, "offsetY", "2+3", 5, 2, 3, 15.0, 12.5, 1.0, 5.0},
        {false, "spacingX", "2", 2, 2, 3, 50.8, 12.5, 1.0, -2.0},
        {false, "spacingX", "40", 40, 2, 3, 1016.0, 12.5, 1.0, -2.0},
        {false, "spacingX", "41", 40, 2, 3, 1016.0, 12.5, 1.0, -2.0},
        {false, "offsetY", "-50", -40, 2, 3, 15.0, 12.5, 1.0, -1016.0},
    };
    for (const Case& c : cases) {
        const std::string field = c.field, typed = c.typed;
        CAPTURE(field);
        CAPTURE(typed);
        CAPTURE(c.metric);
        formtests::DocFixture f;
        // The unit is chosen before the form is built and loaded, so the record's millimetres
        // appear in that unit from the start.
        f.doc->setDisplayMM(c.metric);
        Messages messages;
        LinearArrayForm form(nullptr, f.doc.get());
        form.setParameters(linearRecord());
        // The spy is attached after loading, so the single signal required below can come only
        // from the edit.
        QSignalSpy updated(&form, &LinearArrayForm::parametersUpdated);
        auto* edit = formtests::child<QLineEdit>(&form, c.field);
        enter(edit, QString::fromLatin1(c.typed));
        CHECK(messages.shown.empty());
        CHECK(edit->text().toDouble() == doctest::Approx(c.shown));
        REQUIRE(updated.count() == 1);
        const LinearArraySettings s = lastLinear(updated);
        CHECK(s.columns == c.columns);
        CHECK(s.rows == c.rows);
        CHECK(s.spacingX == doctest::Approx(c.spacingX));
        // In the inch rows the untouched Y spacing shows rounded digits, yet exactly 12.5 mm must
        // come back. The text 0.4921 would give 12.4993, which Approx rejects.
        CHECK(s.spacingY == doctest::Approx(c.spacingY));
        CHECK(s.rowOffset == doctest::Approx(c.rowOffset));
        CHECK(s.columnOffset == doctest::Approx(c.columnOffset));
        CHECK(s.gap);
        // The form's own record must be updated along with the one it sends.
        CHECK(form.settings.columns == c.columns);
    }
}

TEST_CASE("linear array: loading a record emits nothing; check boxes travel with the next read")
{
    formtests::DocFixture f;
    f.doc->setDisplayMM(false);
    LinearArrayForm form(nullptr, f.doc.get());
    QSignalSpy updated(&form, &LinearArrayForm::parametersUpdated);
    form.setParameters(linearRecord());
    CHECK(updated.isEmpty());
    CHECK(formtests::child<QLineEdit>(&form, "numY")->text() == "3");
    // 15 / 25.4 is 0.59055, shown with four decimals as 0.5906. Converting that text back would
    // give 15.0012 mm, which the spacing check at the end of this test would reject.
    CHECK(formtests::child<QLineEdit>(&form, "spacingX")->text() == "0.5906");
    CHECK(formtests::child<QRadioButton>(&form, "gap")->isChecked());

    auto* group = formtests::child<QCheckBox>(&form, "groupOutput");
    auto* link = formtests::child<QCheckBox>(&form, "linkToolpaths");
    QTest::mouseClick(group, Qt::LeftButton);
    QTest::mouseClick(link, Qt::LeftButton);
    // Both boxes now differ from the stored record, but clicking them starts no read.
    CHECK(updated.isEmpty());

    // The spacing type is read at once, and with it the two boxes.
    formtests::child<QRadioButton>(&form, "centerCenter")->setChecked(true);
    // Checking one radio button unchecks the other, so two buttons change state, yet only one
    // record may be sent.
    REQUIRE(updated.count() == 1);
    const LinearArraySettings s = lastLinear(updated);
    CHECK_FALSE(s.gap);
    CHECK(s.groupOutput);
    CHECK(s.linkToolpaths);
    // The untouched inch field gives back the exact length behind its rounded text.
    CHECK(s.spacingX == doctest::Approx(15.0));
}

TEST_CASE("linear array: OK reports a refused count, emits nothing and keeps the last good record")
{
    formtests::DocFixture f;
    f.doc->setDisplayMM(true);
    Messages messages;
    LinearArrayForm form(nullptr, f.doc.get());
    form.setParameters(linearRecord());
    QSignalSpy updated(&form, &LinearArrayForm::parametersUpdated);
    QSignalSpy done(&form, &LinearArrayForm::doneClicked);
    QSignalSpy cancelled(&form, &LinearArrayForm::cancelClicked);

    auto* numX = formtests::child<QLineEdit>(&form, "numX");
    // The text is set without finishing the edit. Otherwise the silent clamp would turn 0 into 1
    // before OK could refuse it.
    numX->setText("0");
    clickOk(&form);
    REQUIRE(messages.shown.size() == 1);
    CHECK(messages.shown[0] == "'Number of Columns (X)' must be between 1 and 1000");
    // The refused text stays as typed for the user to correct, unlike a clamped edit, which is
    // written back.
    CHECK(numX->text() == "0");
    CHECK(updated.isEmpty());
    CHECK(done.isEmpty());
    CHECK(cancelled.isEmpty());
    CHECK(form.settings.columns == 2);
    // OK turns silent clamping off for its own read and must restore it even when that read fails.
    // If it stayed off, the later edit to 5000 would raise a box instead of becoming 1000.
    CHECK(form.clampSilently);

    // Mended, the next OK builds; a later edit clamps silently again.
    numX->setText("4");
    clickOk(&form);
    // The message count is cumulative: still one means that this OK raised none.
    CHECK(messages.shown.size() == 1);
    CHECK(done.count() == 1);
    CHECK(lastLinear(updated).columns == 4);
    enter(numX, "5000");
    CHECK(messages.shown.size() == 1);
    CHECK(numX->text() == "1000");

    // A length out of range on OK names its units.
    formtests::child<QLineEdit>(&form, "spacingY")->setText("1001");
    clickOk(&form);
    REQUIRE(messages.shown.size() == 2);
    CHECK(messages.shown[1] == "'Y Spacing' must be between -1000.000 and 1000.000 mm");
    // Still one from the earlier OK, so the refused length did not finish the form.
    CHECK(done.count() == 1);
}

TEST_CASE("linear array: OK with one column and one row cancels; Cancel cancels")
{
    struct Case
    {
        const char* columns;
        const char* rows;
        int done, cancelled;
    };
    // One column by one row leaves only the original, so OK acts as Cancel. Both counts must be 1
    // for that: 2 by 1 and 1 by 2 still build. The last row shows that the upper bounds pass OK
    // together.
    const Case cases[] = {{"1", "1", 0, 1}, {"2", "1", 1, 0}, {"1", "2", 1, 0}, {"1000", "1000", 1, 0}};
    for (const Case& c : cases) {
        const std::string columns = c.columns, rows = c.rows;
        CAPTURE(columns);
        CAPTURE(rows);
        formtests::DocFixture f;
        LinearArrayForm form(nullptr, f.doc.get());
        form.setParameters(linearRecord());
        QSignalSpy done(&form, &LinearArrayForm::doneClicked);
        QSignalSpy cancelled(&form, &LinearArrayForm::cancelClicked);
        formtests::child<QLineEdit>(&form, "numX")->setText(c.columns);
        formtests::child<QLineEdit>(&form, "numY")->setText(c.rows);
        clickOk(&form);
        CHECK(done.count() == c.done);
        CHECK(cancelled.count() == c.cancelled);
    }
    formtests::DocFixture f;
    LinearArrayForm form(nullptr, f.doc.get());
    form.setParameters(linearRecord());
    QSignalSpy updated(&form, &LinearArrayForm::parametersUpdated);
    QSignalSpy cancelled(&form, &LinearArrayForm::cancelClicked);
    auto* box = formtests::child<QDialogButtonBox>(&form, "buttonBox");
    QTest::mouseClick(box->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    CHECK(cancelled.count() == 1);
    // Cancel leaves without reading the fields, so no record is sent.
    CHECK(updated.isEmpty());
}

TEST_CASE(
    "array forms: a read started from inside a record handler returns at once, for every form of the class")
{
    formtests::DocFixture f;
    Messages messages;
    LinearArrayForm form(nullptr, f.doc.get());
    // The second form has no handler attached. It is there to show that a read running in one form
    // also blocks reads in another of the same class.
    LinearArrayForm other(nullptr, f.doc.get());
    form.setParameters(linearRecord());
    other.setParameters(linearRecord());
    QSignalSpy done(&form, &LinearArrayForm::doneClicked);
    QSignalSpy otherUpdated(&other, &LinearArrayForm::parametersUpdated);
    int handled = 0;
    // Both start as true, so the checks for false below fail if the handler never runs or a nested
    // read succeeds.
    bool nestedForm = true, nestedOther = true;
    QObject::connect(&form, &LinearArrayForm::parametersUpdated, [&](LinearArraySettings) {
        ++handled;
        // This OK would show the range box: the nested read must not get as far.
        formtests::child<QLineEdit>(&form, "numX")->setText("0");
        // The slot is called directly, because this runs inside the signal sent by the outer read.
        // The nested OK must stop at the guard: no range box, no done signal.
        form.on_buttonBox_accepted();
        nestedForm = form.readParameters();
        nestedOther = other.readParameters();
    });
    enter(formtests::child<QLineEdit>(&form, "numY"), "4");
    // The signal is delivered directly, so the handler has finished when enter returns. A count of
    // one shows that the nested calls did not send the record again.
    CHECK(handled == 1);
    CHECK(messages.shown.empty());
    CHECK(done.isEmpty());
    CHECK_FALSE(nestedForm);
    CHECK_FALSE(nestedOther);
    CHECK(otherUpdated.isEmpty());
    // The nested OK returned early, and it must still leave silent clamping on for later edits.
    CHECK(form.clampSilently);
    // The guard came down again.
    CHECK(other.readParameters());
    // Shows that the refused read had no lasting effect: the same call on the same form now
    // succeeds and sends its record.
    CHECK(otherUpdated.count() == 1);

    CircularArrayForm circular(nullptr, f.doc.get(), nullptr, true);
    CircularArraySettings cs;
    circular.setParameters(cs);
    int circularHandled = 0;
    bool nestedCircular = true;
    QObject::connect(&circular, &CircularArrayForm::parametersUpdated, [&](CircularArraySettings) {
        ++circularHandled;
        nestedCircular = circular.readParameters();
    });
    // Picking a centre also ends in a read, so it triggers the handler, whose nested read must be
    // refused just as in the linear form.
    circular.onNewCenter(1.0, 2.0);
    CHECK(circularHandled == 1);
    CHECK_FALSE(nestedCircular);
}

TEST_CASE("circular array: Full Circle sends 180 whatever the angle field shows; Arc reads the field")
{
    formtests::DocFixture f;
    Messages messages;
    CircularArrayForm form(nullptr, f.doc.get(), nullptr, true);
    CircularArraySettings s;
    s.arcAngle = 90.0;
    s.fullCircle = true;
    s.count = 6;
    form.setParameters(s);
    auto* angle = formtests::child<QLineEdit>(&form, "angle");
    // The field shows the record's own angle even while Full Circle is on; it is only disabled.
    CHECK(angle->text() == "90.0");
    CHECK_FALSE(angle->isEnabled());
    QSignalSpy updated(&form, &CircularArrayForm::parametersUpdated);

    formtests::child<QRadioButton>(&form, "arc")->setChecked(true);
    CHECK(angle->isEnabled());
    // As with the spacing type, the change of two radio buttons must give one record.
    REQUIRE(updated.count() == 1);
    CHECK_FALSE(lastCircular(updated).fullCircle);
    CHECK(lastCircular(updated).arcAngle == doctest::Approx(90.0));
    CHECK(lastCircular(updated).count == 6);

    enter(angle, "45");
    CHECK(lastCircular(updated).arcAngle == doctest::Approx(45.0));
    enter(angle, "-400"); // clamped while editing
    // A clamped value is written back with three decimals, while loading the record wrote 90.0
    // with one.
    CHECK(angle->text() == "-360.000");
    CHECK(lastCircular(updated).arcAngle == doctest::Approx(-360.0));

    // The new angle is typed but not finished, so the switch to Full Circle is what starts the
    // next read. That read must send 180, not 75.
    angle->setText("75");
    formtests::child<QRadioButton>(&form, "fullCircle")->setChecked(true);
    CHECK_FALSE(angle->isEnabled());
    CHECK(lastCircular(updated).fullCircle);
    CHECK(lastCircular(updated).arcAngle == doctest::Approx(180.0));
    CHECK(messages.shown.empty());

    // Over the full circle a nonsense angle is never read, so OK goes through.
    QSignalSpy done(&form, &CircularArrayForm::doneClicked);
    angle->setText("9999");
    clickOk(&form);
    CHECK(messages.shown.empty());
    CHECK(done.count() == 1);
    CHECK(lastCircular(updated).arcAngle == doctest::Approx(180.0));
}

TEST_CASE("circular array: OK refuses an angle or centre out of range and emits nothing")
{
    struct Case
    {
        bool metric;
        const char* field;
        const char* typed;
        const char* message;
    };
    // The centre's limits are set for each unit, not converted: 4000 mm, but 160 in, which is 4064
    // mm. The angle has no unit, so its message ends in the space that would come before one.
    const Case cases[] = {
        {true, "angle", "361", "'Angle' must be between -360.000 and 360.000 "},
        {true, "centerX", "4000.5", "'Center (X)' must be between -4000.000 and 4000.000 mm"},
        {false, "centerY", "-161", "'Center (Y)' must be between -160.000 and 160.000 in"},
    };
    for (const Case& c : cases) {
        const std::string field = c.field;
        CAPTURE(field);
        formtests::DocFixture f;
        Messages messages;
        // This form takes its unit as a constructor argument, while the linear form follows the
        // document's setting.
        CircularArrayForm form(nullptr, f.doc.get(), nullptr, c.metric);
        CircularArraySettings s;
        // The angle is read only for an arc. With Full Circle on, 361 would be ignored and OK
        // would succeed.
        s.fullCircle = false;
        s.arcAngle = 120.0;
        form.setParameters(s);
        QSignalSpy updated(&form, &CircularArrayForm::parametersUpdated);
        QSignalSpy done(&form, &CircularArrayForm::doneClicked);
        auto* edit = formtests::child<QLineEdit>(&form, c.field);
        edit->setText(c.typed);
        clickOk(&form);
        REQUIRE(messages.shown.size() == 1);
        CHECK(messages.shown[0] == c.message);
        CHECK(updated.isEmpty());
        CHECK(done.isEmpty());
        CHECK(form.clampSilently);
        // A refused OK must not leave part of the new input in the stored record; in the angle
        // row, 120 survives the typed 361.
        CHECK(form.settings.arcAngle == doctest::Approx(120.0));
    }
}

TEST_CASE("circular array: a picked centre is written in display units and sent once, clamped to the range")
{
    struct Case
    {
        bool metric;
        double x, y;
        const char* shownX;
        const char* shownY;
        double sentX, sentY;
    };
    // The record carries the picked point itself, not its rounded digits; a clamped one the bound.
    const Case cases[] = {
        {true, 12.3456, -7.0, "12.346", "-7.000", 12.3456, -7.0},
        {false, 25.4, 12.7, "1.0000", "0.5000", 25.4, 12.7},
        {false, 10.0, 0.0, "0.3937", "0.0000", 10.0, 0.0},
        {true, 4000.0, -4000.0, "4000.000", "-4000.000", 4000.0, -4000.0},
        {true, 4500.0, -9000.0, "4000.000", "-4000.000", 4000.0, -4000.0},
        {false, 5000.0, 0.0, nullptr, "0.0000", 4064.0, 0.0},
    };
    for (const Case& c : cases) {
        CAPTURE(c.x);
        CAPTURE(c.metric);
        formtests::DocFixture f;
        Messages messages;
        CircularArrayForm form(nullptr, f.doc.get(), nullptr, c.metric);
        form.setParameters(CircularArraySettings());
        QSignalSpy updated(&form, &CircularArrayForm::parametersUpdated);
        form.onNewCenter(QPointF(c.x, c.y));
        auto* centerX = formtests::child<QLineEdit>(&form, "centerX");
        if (c.shownX)
            CHECK(centerX->text() == c.shownX);
        else
            CHECK(centerX->text().toDouble() == doctest::Approx(c.sentX / 25.4));
        CHECK(formtests::child<QLineEdit>(&form, "centerY")->text() == c.shownY);
        // Two fields are written, but the form must send one record with both coordinates, never
        // one with a new X and an old Y.
        REQUIRE(updated.count() == 1);
        // The tolerance is tighter than the default to catch a centre read back from rounded text:
        // 0.3937 in is 9.99998 mm, which the default would accept as 10.
        CHECK(lastCircular(updated).centerX == doctest::Approx(c.sentX).epsilon(1e-6));
        CHECK(lastCircular(updated).centerY == doctest::Approx(c.sentY).epsilon(1e-6));
        CHECK(messages.shown.empty());
    }
}

TEST_CASE(
    "circular array: the count reports each change; the hint follows the selection; loading emits nothing")
{
    formtests::DocFixture f;
    CircularArrayForm form(nullptr, f.doc.get(), nullptr, true);
    QSignalSpy updated(&form, &CircularArrayForm::parametersUpdated);
    CircularArraySettings s;
    s.count = 8;
    s.rotateItems = false;
    s.groupOutput = true;
    form.setParameters(s);
    CHECK(updated.isEmpty());
    auto* num = formtests::child<QSpinBox>(&form, "num");
    CHECK(num->value() == 8);
    // The spin box enforces the count's range of 2 to 999 itself, so the count needs no range
    // message.
    CHECK(num->minimum() == 2);
    CHECK(num->maximum() == 999);

    num->setValue(9);
    REQUIRE(updated.count() == 1);
    CHECK(lastCircular(updated).count == 9);
    CHECK_FALSE(lastCircular(updated).rotateItems);
    CHECK(lastCircular(updated).groupOutput);
    QTest::mouseClick(formtests::child<QCheckBox>(&form, "rotateItems"), Qt::LeftButton);
    CHECK(lastCircular(updated).rotateItems);
    // Rotating items is reported at once, but grouping waits for the next read, as in the linear
    // form. The count is saved here to prove that the second click sends nothing.
    const int before = updated.count();
    QTest::mouseClick(formtests::child<QCheckBox>(&form, "groupOutput"), Qt::LeftButton);
    CHECK(updated.count() == before);

    auto* hint = formtests::child<QLabel>(&form, "noneSelected");
    // isHidden is used because the form is never shown: isVisible would be false for the label in
    // either state.
    CHECK_FALSE(hint->isHidden());
    // The argument tells whether the selection is empty, so false hides the hint and true brings
    // it back.
    form.selectedNumberChanged(false);
    CHECK(hint->isHidden());
    form.selectedNumberChanged(true);
    CHECK_FALSE(hint->isHidden());

    QSignalSpy cancelled(&form, &CircularArrayForm::cancelClicked);
    auto* box = formtests::child<QDialogButtonBox>(&form, "buttonBox");
    QTest::mouseClick(box->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    CHECK(cancelled.count() == 1);
}

TEST_CASE(
    "duplicate form: each box reports as it changes; keeping layers is the opposite of the current-layer box")
{
    DuplicateForm form(nullptr);
    // The spies are attached before the setters here, because in this form setting a box from code
    // reports just like a click.
    QSignalSpy groups(&form, &DuplicateForm::keepGroupsChanged);
    QSignalSpy links(&form, &DuplicateForm::keepToolpathsChanged);
    QSignalSpy layers(&form, &DuplicateForm::keepLayersChanged);

    form.setKeepGroups(true);
    form.setKeepToolpathLinks(true);
    // Not keeping layers checks the current-layer box, and the signal carries the opposite of the
    // box's state, hence false.
    form.setKeepLayers(false);
    REQUIRE(groups.count() == 1);
    CHECK(groups.last().at(0).toBool());
    REQUIRE(links.count() == 1);
    CHECK(links.last().at(0).toBool());
    REQUIRE(layers.count() == 1);
    CHECK_FALSE(layers.last().at(0).toBool());
    CHECK(formtests::child<QCheckBox>(&form, "useActiveLayer")->isChecked());

    // On a checked current-layer box, keeping layers unchecks it; on an unchecked one nothing changes.
    form.setKeepLayers(true);
    REQUIRE(layers.count() == 2);
    CHECK(layers.last().at(0).toBool());
    form.setKeepLayers(true);
    // The box was already unchecked, so its state did not change and no signal follows.
    CHECK(layers.count() == 2);

    // The box was checked by the setter above, so this click clears it and reports false.
    QTest::mouseClick(formtests::child<QCheckBox>(&form, "keepGroups"), Qt::LeftButton);
    CHECK(groups.count() == 2);
    CHECK_FALSE(groups.last().at(0).toBool());

    QSignalSpy done(&form, &DuplicateForm::done);
    QTest::mouseClick(formtests::child<QPushButton>(&form, "done"), Qt::LeftButton);
    CHECK(done.count() == 1);
}
