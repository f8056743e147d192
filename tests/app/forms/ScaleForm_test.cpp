/*
 * Checks how a scale form turns a typed size or factor into a pair of scale factors for its
 * caller. Finishing a target field divides the target by the current size, and the shared Keep
 * Proportions state decides whether the other side follows. Input out of range, or a size that
 * would divide by zero, ends in one error box and no signal. The caller must refresh the form on
 * start and after a scale, which a helper here imitates, since the form works from the sizes it
 * was last given.
 */
#include "forms/transform/ScaleForm.h"

#include "formsfixture.h"
#include "formwidgets.h"
#include "messagecapture.h"
#include "qtstrings.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

#include <doctest/doctest.h>

using formtests::child;

namespace {

// Replaces the whole text and presses Return, which is what makes the line edit report a finished
// edit; the form needs no focus for it.
void finish(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// What the scale command does on start and after every scale.
void refresh(ScaleForm& form, double width, double height)
{
    // Target and current start out equal, which stands for a factor of 1. The sizes are in
    // millimetres whatever the display units are.
    form.currentWidth = form.targetWidth = width;
    form.currentHeight = form.targetHeight = height;
    form.scaleFactor = 1.0;
    form.loadData();
    form.setNotChanged();
}

// Keeps the run-wide check box state out of the other cases.
struct KeepProportions
{
    // Member initialisers run before the constructor body, so this holds the old state before the
    // body overwrites it.
    bool previous = ScaleForm::lastKeepProportions;
    explicit KeepProportions(bool value) { ScaleForm::lastKeepProportions = value; }
    ~KeepProportions() { ScaleForm::lastKeepProportions = previous; }
};

} // namespace

TEST_CASE("Finishing a target size scales a 100 x 50 selection by the ratio")
{
    formtests::DocFixture f;
    f.doc->setDisplayMM(true);
    struct Case
    {
        const char* field;
        const char* text;
        bool proportional;
        double fx;
        double fy;
        double otherTarget; // the target of the other side afterwards
    };
    // The factor is the target over the current size: 200 / 100 = 2, and with proportions kept the
    // other target becomes 50 * 2 = 100. Without them the other factor stays 1. A negative target
    // is valid and gives a negative factor, -50 / 100 = -0.5, which takes the other side to -25.
    // Zero is accepted too.
    const Case cases[] = {
        {"newX", "200", true, 2.0, 2.0, 100.0},   {"newX", "200", false, 2.0, 1.0, 50.0},
        {"newY", "25", true, 0.5, 0.5, 50.0},     {"newY", "25", false, 1.0, 0.5, 100.0},
        {"newX", "-50", true, -0.5, -0.5, -25.0}, {"newX", "0", false, 0.0, 1.0, 50.0},
        {"newX", "100*3", true, 3.0, 3.0, 150.0},
    };
    for (const Case& c : cases) {
        CAPTURE(c.field);
        CAPTURE(c.text);
        CAPTURE(c.proportional);
        // Declared before the form because the form takes its check box from this state when it is
        // built. Being inside the loop, it starts each pass from true.
        KeepProportions keep(true);
        ScaleForm form(nullptr, f.doc.get());
        refresh(form, 100.0, 50.0);
        child<QCheckBox>(&form, "proportional")->setChecked(c.proportional);
        CapturedMessages boxes;
        QSignalSpy scaled(&form, &ScaleForm::applyScale);
        finish(child<QLineEdit>(&form, c.field), c.text);
        REQUIRE(scaled.count() == 1);
        CHECK(scaled[0][0].toDouble() == doctest::Approx(c.fx));
        CHECK(scaled[0][1].toDouble() == doctest::Approx(c.fy));
        CHECK(boxes.messages.isEmpty());
        // The form updates the target of the side that was not typed, without a reload from the
        // caller.
        const double other = QString(c.field) == "newX" ? form.targetHeight : form.targetWidth;
        CHECK(other == doctest::Approx(c.otherTarget));
    }
}

TEST_CASE("The factor field scales uniformly within 0 to 1000")
{
    formtests::DocFixture f;
    KeepProportions keep(true);
    ScaleForm form(nullptr, f.doc.get());
    refresh(form, 100.0, 50.0);
    CHECK(child<QLineEdit>(&form, "scale")->text() == "1.000");
    CapturedMessages boxes;
    QSignalSpy scaled(&form, &ScaleForm::applyScale);

    struct Case
    {
        const char* text;
        bool accepted;
    };
    // Both limits are accepted. Unlike a target size, the factor cannot be negative, so -0.5 is
    // refused here.
    const Case cases[] = {{"1000", true}, {"1000.5", false}, {"0", true}, {"-0.5", false}, {"2.5", true}};
    for (const Case& c : cases) {
        CAPTURE(c.text);
        const int before = scaled.count();
        const int boxesBefore = boxes.messages.size();
        finish(child<QLineEdit>(&form, "scale"), c.text);
        if (c.accepted) {
            REQUIRE(scaled.count() == before + 1);
            const double factor = QString(c.text).toDouble();
            CHECK(scaled.back()[0].toDouble() == factor);
            CHECK(scaled.back()[1].toDouble() == factor);
            // The factor returns to 1 after an accepted edit, so the next one is relative to the
            // current size and does not build on the last.
            CHECK(form.scaleFactor == 1.0);
        } else {
            CHECK(scaled.count() == before);
            REQUIRE(boxes.messages.size() == boxesBefore + 1);
            CHECK(boxes.messages.back().text == "'Scale' must be between 0.000 and 1000.000 ");
        }
    }
}

TEST_CASE("Target sizes out of range are refused in the display units")
{
    formtests::DocFixture f;
    struct Case
    {
        bool metric;
        const char* field;
        const char* text;
        const char* message;
    };
    // The limit is a round number in each unit, not one length converted: 10000 in is 254000 mm,
    // well beyond the metric limit of 100000.
    const Case cases[] = {
        {true, "newX", "150000", "'Target Width' must be between -100000.000 and 100000.000 mm"},
        {true, "newY", "-100001", "'Target Height' must be between -100000.000 and 100000.000 mm"},
        {false, "newX", "10001", "'Target Width' must be between -10000.000 and 10000.000 in"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.text);
        f.doc->setDisplayMM(c.metric);
        KeepProportions keep(true);
        ScaleForm form(nullptr, f.doc.get());
        refresh(form, 100.0, 50.0);
        CHECK(child<QLabel>(&form, "units3")->text() == (c.metric ? "mm" : "in"));
        CapturedMessages boxes;
        QSignalSpy scaled(&form, &ScaleForm::applyScale);
        finish(child<QLineEdit>(&form, c.field), c.text);
        CHECK(scaled.count() == 0);
        REQUIRE(boxes.messages.size() == 1);
        CHECK(boxes.messages[0].text == c.message);
    }
}

TEST_CASE("A selection of zero width or height is never given a non-finite factor")
{
    formtests::DocFixture f;
    f.doc->setDisplayMM(true);
    KeepProportions keep(true);
    ScaleForm form(nullptr, f.doc.get());
    CapturedMessages boxes;
    QSignalSpy scaled(&form, &ScaleForm::applyScale);

    // A vertical line: its height still scales, its width cannot.
    refresh(form, 0.0, 50.0);
    // 10 / 0 has no finite result, so the form refuses the edit with a message of its own instead
    // of the range text.
    finish(child<QLineEdit>(&form, "newX"), "10");
    CHECK(scaled.count() == 0);
    REQUIRE(boxes.messages.size() == 1);
    CHECK(boxes.messages[0].title == "Error");
    CHECK(boxes.messages[0].text == "'Target Width' cannot be changed for a selection of zero width");
    finish(child<QLineEdit>(&form, "newY"), "100");
    REQUIRE(scaled.count() == 1);
    // Proportions are kept, so 100 / 50 = 2 goes out for both sides, and the zero width stays zero
    // when multiplied by it.
    CHECK(scaled[0][0].toDouble() == 2.0);
    CHECK(form.targetWidth == 0.0);

    refresh(form, 50.0, 0.0);
    finish(child<QLineEdit>(&form, "newY"), "10");
    // Still 1 from the earlier height change; the same form and spy serve both halves of the case.
    CHECK(scaled.count() == 1);
    REQUIRE(boxes.messages.size() == 2);
    CHECK(boxes.messages[1].text == "'Target Height' cannot be changed for a selection of zero height");
    for (const QList<QVariant>& args : scaled) {
        CHECK(std::isfinite(args[0].toDouble()));
        CHECK(std::isfinite(args[1].toDouble()));
    }
}

TEST_CASE("Keep Proportions enables the factor and carries over to the next scale form")
{
    formtests::DocFixture f;
    KeepProportions keep(true);
    {
        ScaleForm form(nullptr, f.doc.get());
        CHECK(child<QCheckBox>(&form, "proportional")->isChecked());
        CHECK(child<QLineEdit>(&form, "scale")->isEnabled());
        // isHidden reports an explicit hide, so it gives a meaningful answer although the form
        // itself is not shown.
        CHECK(child<QPushButton>(&form, "apply")->isHidden());
        CHECK(child<QGroupBox>(&form, "groupBox")->isHidden());
        child<QCheckBox>(&form, "proportional")->click();
        CHECK_FALSE(child<QLineEdit>(&form, "scale")->isEnabled());
    }
    // The state is static and outlives the form that changed it, so the next form opens unchecked
    // with its factor field disabled.
    CHECK_FALSE(ScaleForm::lastKeepProportions);
    {
        ScaleForm form(nullptr, f.doc.get());
        CHECK_FALSE(child<QCheckBox>(&form, "proportional")->isChecked());
        CHECK_FALSE(child<QLineEdit>(&form, "scale")->isEnabled());
        // Building a form must only read the shared state; writing a default into it here would
        // lose the user's choice.
        CHECK_FALSE(ScaleForm::lastKeepProportions);
        child<QCheckBox>(&form, "proportional")->click();
        CHECK(child<QLineEdit>(&form, "scale")->isEnabled());
    }
    CHECK(ScaleForm::lastKeepProportions);
}

TEST_CASE("Loading shows the sizes in the display units; the hidden Apply only checks")
{
    formtests::DocFixture f;
    f.doc->setDisplayMM(false);
    KeepProportions keep(true);
    ScaleForm form(nullptr, f.doc.get());
    // 25.4 mm and 50.8 mm come out as 1.0000 and 2.0000 in inches.
    refresh(form, 25.4, 50.8);
    CHECK(child<QLineEdit>(&form, "newX")->text() == "1.0000");
    CHECK(child<QLineEdit>(&form, "newY")->text() == "2.0000");
    CHECK(child<QLabel>(&form, "curX")->text() == "1.0000");
    for (const char* units : {"units1", "units2", "units3", "units4"})
        CHECK(child<QLabel>(&form, units)->text() == "in");

    QSignalSpy scaled(&form, &ScaleForm::applyScale);
    QSignalSpy done(&form, &ScaleForm::done);
    form.setChanged();
    CHECK(child<QPushButton>(&form, "apply")->isEnabled());
    // Clears the changed mark and so disables the button, but emits no scale; in these tests
    // scaling comes from finishing a field.
    form.on_apply_clicked();
    CHECK_FALSE(form.changed);
    CHECK_FALSE(child<QPushButton>(&form, "apply")->isEnabled());
    CHECK(scaled.count() == 0);
    child<QPushButton>(&form, "done")->click();
    CHECK(done.count() == 1);
}
