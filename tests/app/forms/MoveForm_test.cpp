/*
 * These tests drive the move form through its widgets and compare its position, signals and
 * captured error messages. A position is set in the form's fields in millimetres and written to
 * the edits by showPosition; Return in an edit then reads X, checks it, reads Y, checks it, and
 * emits apply if both pass. A value out of range raises one message and no apply signal. Anchor
 * buttons and Done report through signals of their own.
 */
#include "forms/transform/MoveForm.h"

#include "formsfixture.h"
#include "messagecapture.h"
#include "qtstrings.h"

#include "formwidgets.h"
#include <QLabel>
#include <QPushButton>

#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <doctest/doctest.h>

namespace {

// What a user does: replaces the text and presses Return.
void finish(QLineEdit* edit, const QString& text)
{
    // Selecting first makes the typed keys replace the old text. Return ends the edit, which makes
    // the form read its values.
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// The units are set before the form is built, because the form takes them from the document at
// that moment. The position is in millimetres for both units.
std::unique_ptr<MoveForm> makeForm(CADDoc* doc, bool metric)
{
    doc->setDisplayMM(metric);
    std::unique_ptr<MoveForm> form(new MoveForm(nullptr, doc));
    form->anchor = MoveForm::BottomLeft;
    form->x = 10.0;
    form->y = 20.0;
    // Assigning x, y or anchor does not touch the widgets; this call brings them into line.
    form->showPosition();
    return form;
}

// The document fixture must stay declared before the form: members are built in that order, so the
// form gets a live document and is destroyed before it.
struct MoveFixture
{
    explicit MoveFixture(bool metric) : form(makeForm(f.doc.get(), metric)) {}
    formtests::DocFixture f;
    std::unique_ptr<MoveForm> form;
};

} // namespace

TEST_CASE("Move reads X and Y in the display units within their inclusive ranges")
{
    struct Case
    {
        bool metric;
        const char* x;
        bool applied;
        double xMM;
        const char* message;
    };
    // Both limits are accepted, and a thousandth beyond is refused. Inches are checked as typed
    // and then stored as millimetres: 2000 passes and becomes 2000 * 25.4 = 50800. A refused value
    // leaves X at its starting 10.
    const Case cases[] = {
        {true, "6000", false, 10.0, "'X' must be between -5000.000 and 5000.000 mm"},
        {true, "5000", true, 5000.0, ""},
        {true, "-5000", true, -5000.0, ""},
        {true, "-5000.001", false, 10.0, "'X' must be between -5000.000 and 5000.000 mm"},
        {false, "2500", false, 10.0, "'X' must be between -2000.000 and 2000.000 in"},
        {false, "100", true, 2540.0, ""},
        {false, "2000", true, 50800.0, ""},
        // An expression is evaluated before the check.
        {true, "100*2", true, 200.0, ""},
    };
    formtests::DocFixture f;
    // Each form keeps the units of its document at construction.
    const auto millimetres = makeForm(f.doc.get(), true);
    // This switches the shared document to inches while the first form goes on reading
    // millimetres.
    const auto inches = makeForm(f.doc.get(), false);
    for (const Case& c : cases) {
        CAPTURE(c.x);
        CAPTURE(c.metric);
        MoveForm* form = c.metric ? millimetres.get() : inches.get();
        // The two forms are reused from row to row, so the position an earlier row applied has to
        // be put back first.
        form->x = 10.0;
        form->y = 20.0;
        form->showPosition();
        // Made anew for each row, so the message count starts at zero.
        CapturedMessages boxes;
        QSignalSpy applied(form, &MoveForm::apply);
        finish(formtests::child<QLineEdit>(form, "xValue"), c.x);
        CHECK(applied.count() == (c.applied ? 1 : 0));
        CHECK(form->x == doctest::Approx(c.xMM).epsilon(1e-12));
        if (c.applied) {
            CHECK(boxes.messages.isEmpty());
            CHECK(form->y == doctest::Approx(20.0).epsilon(1e-12));
        } else {
            REQUIRE(boxes.messages.size() == 1);
            CHECK(boxes.messages[0].title == "Error");
            CHECK(boxes.messages[0].text == c.message);
        }
    }
}

TEST_CASE("An invalid X stops the move before Y is read")
{
    MoveFixture m(true);
    CapturedMessages boxes;
    QSignalSpy applied(m.form.get(), &MoveForm::apply);
    // setText does not end the edit, so the bad Y waits unread until X is finished.
    formtests::child<QLineEdit>(m.form.get(), "yValue")->setText("9000");
    finish(formtests::child<QLineEdit>(m.form.get(), "xValue"), "6000");
    REQUIRE(boxes.messages.size() == 1);
    CHECK(boxes.messages[0].text.startsWith("'X'"));

    // Once X is valid, Y is the one reported; X is taken all the same.
    finish(formtests::child<QLineEdit>(m.form.get(), "xValue"), "30");
    // The count includes the first message, so X = 30 has raised exactly one more.
    REQUIRE(boxes.messages.size() == 2);
    CHECK(boxes.messages[1].text == "'Y' must be between -5000.000 and 5000.000 mm");
    // X is stored before Y is checked, so a failing Y keeps the new X but emits no apply.
    CHECK(m.form->x == 30.0);
    CHECK(m.form->y == 20.0);
    CHECK(applied.count() == 0);

    // Finishing Y applies with both.
    finish(formtests::child<QLineEdit>(m.form.get(), "yValue"), "40");
    CHECK(applied.count() == 1);
    CHECK(m.form->x == 30.0);
    CHECK(m.form->y == 40.0);
    CHECK_FALSE(m.form->changed);
}

TEST_CASE("showPosition writes the position, the units and the anchor's button")
{
    MoveFixture m(false);
    // 10 mm is 10 / 25.4 = 0.3937 in, shown with four decimals.
    CHECK(formtests::child<QLineEdit>(m.form.get(), "xValue")->text() == "0.3937");
    CHECK(formtests::child<QLabel>(m.form.get(), "units1")->text() == "in");
    CHECK(formtests::child<QLabel>(m.form.get(), "units2")->text() == "in");
    // isHidden is used because the form itself is never shown, which would make isVisible false
    // for any child.
    CHECK(formtests::child<QPushButton>(m.form.get(), "apply")->isHidden());
    CHECK_FALSE(formtests::child<QPushButton>(m.form.get(), "apply")->isEnabled());

    // An untouched field reads back the exact position, not its rounded digits.
    QSignalSpy applied(m.form.get(), &MoveForm::apply);
    // Called directly because the button is disabled. Reading the shown 0.3937 back would give
    // 9.99998 mm, so the exact comparison below proves that the stored value was kept.
    m.form->on_apply_clicked();
    CHECK(applied.count() == 1);
    CHECK(m.form->x == 10.0);
    CHECK(m.form->y == 20.0);

    const struct
    {
        int anchor;
        const char* button;
    } cases[] = {{3, "se"}, {4, "sw"}, {0, "cen"}, {1, "nw"}, {2, "ne"}};
    for (const auto& c : cases) {
        CAPTURE(c.anchor);
        m.form->anchor = c.anchor;
        m.form->showPosition();
        // Goes through all the radio buttons, so it also catches an earlier anchor's button that
        // stayed checked.
        for (QRadioButton* button : m.form->findChildren<QRadioButton*>())
            CHECK(button->isChecked() == (button->objectName() == c.button));
    }
}

TEST_CASE("Every click on an anchor button reports its anchor, also on the checked one")
{
    MoveFixture m(true);
    QSignalSpy changed(m.form.get(), &MoveForm::anchorChanged);
    const struct
    {
        QRadioButton* button;
        int anchor;
    } cases[] = {{formtests::child<QRadioButton>(m.form.get(), "sw"), 4},
                 {formtests::child<QRadioButton>(m.form.get(), "nw"), 1},
                 {formtests::child<QRadioButton>(m.form.get(), "ne"), 2},
                 {formtests::child<QRadioButton>(m.form.get(), "cen"), 0},
                 {formtests::child<QRadioButton>(m.form.get(), "se"), 3},
                 {formtests::child<QRadioButton>(m.form.get(), "se"), 3}};
    int expected = 0;
    for (const auto& c : cases) {
        CAPTURE(c.anchor);
        // The last row clicks "se" while it is already checked. Its checked state does not change,
        // yet the signal count must still rise from 5 to 6.
        c.button->click();
        CHECK(changed.count() == ++expected);
        CHECK(m.form->anchor == c.anchor);
        CHECK(c.button->isChecked());
    }
}

TEST_CASE("Done asks the command to end")
{
    MoveFixture m(true);
    QSignalSpy done(m.form.get(), &MoveForm::done);
    formtests::child<QPushButton>(m.form.get(), "done")->click();
    // One click emits done once; ending the command is left to whoever receives the signal.
    CHECK(done.count() == 1);
    CHECK(m.form->windowTitle() == "Form");
}
