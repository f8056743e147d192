// The text form: members shown in the display units, checked reads on Apply and Done, the
// unchecked preview 500 ms after the last edit, the bold threshold and Convert to Curves.

#include "forms/draw/CreateTextForm.h"

#include "formsfixture.h"
#include "formwidgets.h"
#include "messagecapture.h"
#include "qtstrings.h"

#include "conditionwait.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <doctest/doctest.h>

#include <memory>

using formtests::child;

namespace {

// Puts a form into one known state over a document it doesn't own: Roboto, "Quarvel", 25.4 mm
// high, factor 1.0, left aligned. The members are filled first and then pushed into the widgets,
// so a test can compare what is shown, typed and read back with these numbers.
struct TextFixture
{
    // The document is slow to build, so the cases of one table share it.
    TextFixture(formtests::DocFixture& f, bool metric)
    {
        // Set before the form is built, and by each fixture for itself, because the shared
        // document still has the unit of the case before.
        f.doc->setDisplayMM(metric);
        form = std::make_unique<CreateTextForm>(nullptr, f.doc.get());
        form->setFont(QFont(QStringLiteral("Roboto")));
        form->text = QStringLiteral("Quarvel");
        form->fontHeight = 25.4;
        form->spacing = 1.0;
        form->alignment = 0;
        // Writing the widgets starts the preview timer although the form ends unmarked, so a test
        // that watches the timer has to stop it first.
        form->setParameters();
    }

    QLineEdit* edit(const char* name) const { return child<QLineEdit>(form.get(), name); }
    // Replaces the text as the user would, so that the edit slots run.
    void type(const char* name, const QString& text) const
    {
        // Real key events make QLineEdit emit textEdited, which setText does not. The Delete and
        // each typed character are separate edits, so one call can restart the preview timer
        // several times.
        QLineEdit* e = edit(name);
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, text);
    }
    QPushButton* button(const char* name) const { return child<QPushButton>(form.get(), name); }

    std::unique_ptr<CreateTextForm> form;
};

} // namespace

TEST_CASE("text form as built: members, widgets, tab order")
{
    formtests::DocFixture f;
    f.doc->setDisplayMM(false);
    // Declared after the document fixture, so the form is destroyed first and its document pointer
    // stays valid for its whole life.
    CreateTextForm form(nullptr, f.doc.get());
    CHECK(form.size() == QSize(400, 649));
    CHECK(form.windowTitle() == "Form");
    CHECK(child<QLabel>(&form, "title")->text() == "Create Text");
    CHECK(child<QLabel>(&form, "title")->font().pointSize() == 20);
    CHECK_FALSE(form.metric);
    CHECK_FALSE(form.isChanged);
    CHECK_FALSE(child<QPushButton>(&form, "apply")->isEnabled());
    CHECK(child<QPushButton>(&form, "cancel")->text() == "Done");
    CHECK(form.arc.centerX == 0.0);
    // The default circle passes through the origin: a centre at -25.4 and a radius of 25.4 meet at
    // 0.
    CHECK(form.arc.centerY == -25.4);
    CHECK(form.arc.radius == 25.4);
    CHECK(form.arc.angleOffset == 0.0);
    CHECK_FALSE(form.arc.enabled);
    CHECK_FALSE(form.arc.textOnBottom);
    CHECK(form.text.isEmpty());
    CHECK_FALSE(child<QFontComboBox>(&form, "fontBox")->isEditable());
    CHECK_FALSE(child<QCheckBox>(&form, "doGroup")->isChecked());
    auto* align = child<QComboBox>(&form, "alignCombo");
    CHECK(QStringList({align->itemText(0), align->itemText(1), align->itemText(2)}) ==
          QStringList({"Left", "Center", "Right"}));
    auto* timer = form.timer;
    CHECK(timer->isSingleShot());
    CHECK(timer->interval() == 500);

    const char* order[] = {"text",       "fontBox",   "bold",         "italics", "fontHeight",      "spacing",
                           "alignCombo", "enableArc", "textOnBottom", "doGroup", "convertToCurves", "apply",
                           "cancel"};
    // The walk starts at the text field and must meet the rest in exactly this order; a widget
    // inserted between two of them fails the next comparison.
    QWidget* w = child<QWidget>(&form, order[0]);
    for (size_t i = 1; i < std::size(order); ++i) {
        CAPTURE(order[i]);
        w = w->nextInFocusChain();
        // The focus chain also holds widgets that Tab does not stop at, such as labels, and parts
        // that hand their focus to another widget through a proxy. They are stepped over so that
        // the stops a user would notice are what is compared. The loop ends because the chain is a
        // ring that contains at least the starting field.
        while (w->focusPolicy() == Qt::NoFocus || w->focusProxy() != nullptr)
            w = w->nextInFocusChain();
        CHECK(w->objectName() == order[i]);
    }
}

TEST_CASE("height and spacing shown in the display units and read back in millimetres and factors")
{
    formtests::DocFixture f;
    struct Case
    {
        bool metric;
        const char* heightShown;
        const char* unit;
        const char* heightTyped;
        double heightMM;
        const char* spacingTyped;
        double spacing;
    };
    // Heights typed in inches are multiplied by 25.4 and spacing is a percentage divided by 100:
    // "2" in gives 50.8 mm and "50" gives 0.5. "1/2" in becomes 0.5 and then 12.7 mm, and "100+20"
    // becomes 120 and then 1.2.
    const Case cases[] = {
        {false, "1.0000", "in", "2", 50.8, "50", 0.5},
        {true, "25.400", "mm", "12.5", 12.5, "250", 2.5},
        // Expressions are evaluated before the check.
        {true, "25.400", "mm", "2*3", 6.0, "100+20", 1.2},
        {false, "1.0000", "in", "1/2", 12.7, "100", 1.0},
    };
    for (const Case& c : cases) {
        CAPTURE(c.metric);
        CAPTURE(c.heightTyped);
        TextFixture t(f, c.metric);
        CHECK(t.edit("spacing")->text() == "100");
        CHECK(t.edit("fontHeight")->text() == c.heightShown);
        CHECK(child<QLabel>(t.form.get(), "units")->text() == c.unit);
        CHECK(t.edit("text")->text() == "Quarvel");

        // Read untouched, the shown values give back the members exactly.
        REQUIRE(t.form->readParameters(true));
        // Compared exactly, without a tolerance: "1.0000" in times 25.4 and "25.400" mm both give
        // 25.4, so opening and reading a form does not make the height drift. A height with more
        // digits than the field shows would not have this property.
        CHECK(t.form->fontHeight == 25.4);
        CHECK(t.form->spacing == 1.0);

        t.type("fontHeight", c.heightTyped);
        t.type("spacing", c.spacingTyped);
        // Has to exist before the click, since a refusal would put up its box during the click.
        CapturedMessages boxes;
        QSignalSpy applied(t.form.get(), &CreateTextForm::apply);
        t.button("apply")->click();
        CHECK(boxes.messages.isEmpty());
        REQUIRE(applied.count() == 1);
        // The signal carries the form itself, and the receiver takes the values from its members,
        // so they must be up to date before the signal goes out.
        CHECK(applied[0][0].value<CreateTextForm*>() == t.form.get());
        CHECK(t.form->fontHeight == doctest::Approx(c.heightMM));
        CHECK(t.form->spacing == doctest::Approx(c.spacing));
    }
}

TEST_CASE("Apply checks height and spacing on both sides of their ranges")
{
    formtests::DocFixture f;
    struct Case
    {
        bool metric;
        const char* height;
        const char* spacing;
        const char* message; // empty: accepted
    };
    // The limits themselves are accepted and the nearest values beyond them refused. The inch
    // range is a range of its own and not the converted metric one: 150 in is 3810 mm, well below
    // 5000 mm. The spacing message ends in a blank because it has no unit to put after the number.
    const Case cases[] = {
        {true, "0.1", "1", ""},
        {true, "5000", "300", ""},
        {true, "0.05", "100", "'Font Height' must be between 0.100 and 5000.000 mm"},
        {true, "5000.01", "100", "'Font Height' must be between 0.100 and 5000.000 mm"},
        {false, "0.005", "100", ""},
        {false, "150", "100", ""},
        {false, "0.004", "100", "'Font Height' must be between 0.005 and 150.000 in"},
        {false, "150.1", "100", "'Font Height' must be between 0.005 and 150.000 in"},
        {true, "10", "0", "'Spacing' must be between 1.000 and 300.000 "},
        {true, "10", "0.99", "'Spacing' must be between 1.000 and 300.000 "},
        {true, "10", "301", "'Spacing' must be between 1.000 and 300.000 "},
        // The height is checked first: one click, one box.
        {true, "0", "301", "'Font Height' must be between 0.100 and 5000.000 mm"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.metric);
        CAPTURE(c.height);
        CAPTURE(c.spacing);
        TextFixture t(f, c.metric);
        t.type("fontHeight", c.height);
        t.type("spacing", c.spacing);
        CapturedMessages boxes;
        QSignalSpy applied(t.form.get(), &CreateTextForm::apply);
        QSignalSpy done(t.form.get(), &CreateTextForm::done);
        t.button("apply")->click();
        const bool accepted = QString(c.message).isEmpty();
        CHECK(applied.count() == (accepted ? 1 : 0));
        // A successful Apply disables its button; a refused one leaves it enabled, so the user can
        // correct the field and click again.
        CHECK(t.button("apply")->isEnabled() != accepted);
        if (accepted) {
            CHECK(boxes.messages.isEmpty());
            continue;
        }
        REQUIRE(boxes.messages.size() == 1);
        CHECK(boxes.messages[0].title == "Error");
        CHECK(boxes.messages[0].text == c.message);
        // The field keeps its value (evaluated, not clamped); Done refuses the same way and the
        // form stays.
        CHECK(t.edit("spacing")->text().toDouble() == QString(c.spacing).toDouble());
        // Shown only now, because the visibility check at the end means something only if Done had
        // a visible form to hide.
        t.form->show();
        t.button("cancel")->click();
        // One box from Apply and a second from Done, which repeats the same check instead of
        // relying on the earlier refusal.
        CHECK(boxes.messages.size() == 2);
        CHECK(applied.count() == 0);
        CHECK(done.count() == 0);
        CHECK(t.form->isVisible());
    }
}

TEST_CASE("an edit left alone is previewed once, unchecked, 500 ms after the last edit")
{
    formtests::DocFixture f;
    TextFixture t(f, true);
    CapturedMessages boxes;
    QSignalSpy changed(t.form.get(), &CreateTextForm::changed);
    QSignalSpy applied(t.form.get(), &CreateTextForm::apply);
    // setParameters left the preview of the widgets' own writes pending; start from none.
    t.form->timer->stop();

    // A burst of edits: each restarts the one timer.
    t.type("spacing", "301");
    // Both numbers are outside the ranges that Apply enforces (300 for spacing, 0.100 mm for
    // height), so a checked read here would show up as a message box.
    t.type("fontHeight", "0.05");
    t.type("text", "Q");
    CHECK(t.form->isChanged);
    CHECK(t.button("apply")->isEnabled());
    CHECK(t.form->timer->isActive());
    // The edits mark the form and start the timer, but do not emit the preview signal themselves.
    CHECK(changed.count() == 0);

    // Waiting runs the event loop, which the timer needs to fire. The limit must be longer than
    // the 500 ms interval.
    REQUIRE(changed.wait(tsupport::kConditionWaitMs));
    CHECK(changed.count() == 1);
    CHECK(changed[0][0].value<CreateTextForm*>() == t.form.get());
    // Out of range, and no box: the command gets the values as typed.
    CHECK(t.form->spacing == doctest::Approx(3.01));
    CHECK(t.form->fontHeight == doctest::Approx(0.05));
    CHECK(t.form->text == "Q");
    CHECK(boxes.messages.isEmpty());
    CHECK(applied.count() == 0);
    // Single shot: nothing more is coming. The preview leaves the form marked until the command
    // answers with setNotChanged.
    CHECK_FALSE(t.form->timer->isActive());
    CHECK(t.form->isChanged);
    // Stands in for the command's answer. It clears the mark and disables Apply together.
    t.form->setNotChanged();
    CHECK_FALSE(t.form->isChanged);
    CHECK_FALSE(t.button("apply")->isEnabled());

    // A field holding no number previews as 0.
    t.type("spacing", "abc");
    // The retyped field starts the stopped timer again, so this waits for a second emission of the
    // same spy.
    REQUIRE(changed.wait(tsupport::kConditionWaitMs));
    CHECK(t.form->spacing == 0.0);
}

TEST_CASE("Done emits apply only for a pending change, then done, and hides the form")
{
    formtests::DocFixture f;
    for (const bool pending : {false, true}) {
        CAPTURE(pending);
        TextFixture t(f, true);
        // Clears what the fixture's own widget writes left behind, so that the pending case is
        // marked by the typed edit alone.
        t.form->timer->stop();
        t.form->setNotChanged();
        t.form->show();
        if (pending)
            t.type("spacing", "150");
        QStringList order;
        // Both signals write into one list, which proves their order as well as their number. The
        // spacing is taken from the form while apply is being delivered: "150" must already have
        // been read as 1.5 by then.
        QObject::connect(t.form.get(), &CreateTextForm::apply, [&](CreateTextForm* form) {
            order << QStringLiteral("apply %1").arg(form->spacing);
        });
        QObject::connect(t.form.get(), &CreateTextForm::done, [&] { order << "done"; });
        QSignalSpy changed(t.form.get(), &CreateTextForm::changed);
        // The button named "cancel" is the one labelled Done; it keeps a pending edit rather than
        // dropping it.
        t.button("cancel")->click();
        CHECK(order == (pending ? QStringList({"apply 1.5", "done"}) : QStringList({"done"})));
        CHECK_FALSE(t.form->isVisible());
        CHECK_FALSE(t.form->isChanged);
        CHECK_FALSE(t.button("apply")->isEnabled());
        // The pending preview was cancelled.
        CHECK_FALSE(t.form->timer->isActive());
    }
}

TEST_CASE("a command that deletes the form on done at once does not crash it")
{
    formtests::DocFixture f;
    // The guarded pointer turns null when the form is deleted, which is how the last check sees
    // that the slot really ran.
    QPointer<CreateTextForm> form = new CreateTextForm(nullptr, f.doc.get());
    form->fontHeight = 10.0;
    form->spacing = 1.0;
    form->setParameters();
    form->show();
    // The deletion happens inside the click, while the form's own handler is still on the call
    // stack. The handler must therefore not touch a member after emitting done.
    QObject::connect(form.data(), &CreateTextForm::done, [&] { delete form.data(); });
    child<QPushButton>(form.data(), "cancel")->click();
    CHECK(form.isNull());
}

TEST_CASE("bold shows above weight 57 and writes 75 or 50; italic follows the style")
{
    struct Case
    {
        int weight;
        QFont::Style style;
        bool bold;
    };
    // 57 and 58 sit on either side of the threshold, and the oblique row shows that the italic box
    // is ticked for each style other than normal. The weights are on Qt 5's scale of 0 to 99.
    const Case cases[] = {
        {57, QFont::StyleNormal, false}, {58, QFont::StyleNormal, true}, {50, QFont::StyleItalic, false},
        {75, QFont::StyleOblique, true}, {99, QFont::StyleNormal, true},
    };
    formtests::DocFixture f;
    for (const Case& c : cases) {
        CAPTURE(c.weight);
        CreateTextForm form(nullptr, f.doc.get());
        QFont font(QStringLiteral("Roboto"));
        font.setWeight(c.weight);
        font.setStyle(c.style);
        form.setFont(font);
        auto* bold = child<QCheckBox>(&form, "bold");
        auto* italics = child<QCheckBox>(&form, "italics");
        CHECK(bold->isChecked() == c.bold);
        CHECK(italics->isChecked() == (c.style != QFont::StyleNormal));
        // Compared with the box and not with "Roboto", so the check holds for whichever family the
        // box settled on.
        CHECK(form.textFont.family() == child<QFontComboBox>(&form, "fontBox")->currentFont().family());

        bold->click();
        CHECK(form.textFont.weight() == (c.bold ? 50 : 75));
        CHECK(form.isChanged);
        bold->click();
        // Two clicks do not bring back an unusual weight: 99 goes to 50 and then to 75, because
        // the box stores one of two weights and forgets the original.
        CHECK(form.textFont.weight() == (c.bold ? 75 : 50));
        italics->click();
        // An oblique font clicked once becomes normal; ticking the box sets italic, so oblique is
        // not restored either.
        CHECK(form.textFont.style() ==
              (c.style == QFont::StyleNormal ? QFont::StyleItalic : QFont::StyleNormal));
        // A new face keeps the state of the two boxes.
        child<QFontComboBox>(&form, "fontBox")->setCurrentFont(QFont(QStringLiteral("DejaVu Sans")));
        CHECK(form.textFont.weight() == (c.bold ? 75 : 50));
    }
}

TEST_CASE("setParameters shows alignment and arc flags unblocked, so a new value marks the form")
{
    formtests::DocFixture f;
    TextFixture t(f, true);
    CHECK_FALSE(t.form->isChanged);
    // Stopped so that an active timer further down can come only from the second setParameters.
    t.form->timer->stop();
    t.form->alignment = 2;
    t.form->arc.enabled = true;
    t.form->arc.textOnBottom = true;
    t.form->arc.radius = 40.0;
    t.form->setParameters();
    CHECK(child<QComboBox>(t.form.get(), "alignCombo")->currentIndex() == 2);
    CHECK(child<QCheckBox>(t.form.get(), "enableArc")->isChecked());
    CHECK(child<QCheckBox>(t.form.get(), "textOnBottom")->isChecked());
    CHECK(t.form->isChanged);
    CHECK(t.form->timer->isActive());
    // The same values again change no widget and leave the form unmarked.
    t.form->setParameters();
    CHECK_FALSE(t.form->isChanged);

    // The read takes the boxes back and carries the rest of the arc.
    child<QCheckBox>(t.form.get(), "textOnBottom")->setChecked(false);
    REQUIRE(t.form->readParameters(true));
    CHECK(t.form->arc.enabled);
    CHECK_FALSE(t.form->arc.textOnBottom);
    // No widget was given this radius. It must survive the read and not fall back to the default
    // of 25.4.
    CHECK(t.form->arc.radius == 40.0);
    CHECK(t.form->alignment == 2);
    // No selection reads as left.
    child<QComboBox>(t.form.get(), "alignCombo")->setCurrentIndex(-1);
    REQUIRE(t.form->readParameters(false));
    CHECK(t.form->alignment == 0);
}

TEST_CASE("Convert to Curves emits the group flag without reading the fields")
{
    formtests::DocFixture f;
    for (const bool group : {true, false}) {
        CAPTURE(group);
        TextFixture t(f, true);
        // 999 is far above the limit of 300, so a checked read during the conversion would raise a
        // box, and any read would change the members.
        t.type("spacing", "999");
        t.type("text", "changed");
        child<QCheckBox>(t.form.get(), "doGroup")->setChecked(group);
        CapturedMessages boxes;
        QSignalSpy converted(t.form.get(), &CreateTextForm::convertToCurves);
        t.button("convertToCurves")->click();
        REQUIRE(converted.count() == 1);
        CHECK(converted[0][0].toBool() == group);
        CHECK(boxes.messages.isEmpty());
        // The members still hold the fixture's values because the typed edits wait in the widgets:
        // the button did not read them and the preview timer has not fired yet.
        CHECK(t.form->text == "Quarvel");
        CHECK(t.form->spacing == 1.0);
    }
}
