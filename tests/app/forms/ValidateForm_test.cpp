/*
 * Exercises a list of links, each tying a widget to a variable of the caller, and the passes made
 * over it: loading fills the widgets, storing reads them back, and validating reads them back with
 * a range check and a message box on failure. Storing carries on past a failure, while validating
 * stops at it. Length links keep millimetres and look at a units flag through a pointer, so a form
 * can change units between passes. The links hold addresses, so the widgets, variables and flag
 * have to stay alive while the form is used.
 */
#include "forms/ExpressionEventFilter.h"
#include "forms/ValidateForm.h"

#include "base/Expression.h"

#include "messagecapture.h"
#include "qtstrings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <memory>

#include <doctest/doctest.h>

namespace {

// Counts its calls and answers as told, to see which links a form call reaches.
struct ProbeLink : ValidateForm::LinkedField
{
    // The same answer serves store and validate; load returns nothing and so cannot fail.
    explicit ProbeLink(bool answer) : answer(answer) {}
    void load() override { ++loads; }
    bool store() override
    {
        ++stores;
        return answer;
    }
    bool validate() override
    {
        ++validates;
        return answer;
    }
    bool answer;
    int loads = 0;
    int stores = 0;
    int validates = 0;
};

} // namespace

TEST_CASE("validateAll stops at the first bad field: earlier ones stored, later ones unread")
{
    CapturedMessages boxes;
    QWidget form;
    auto* a = new QLineEdit("5", &form);
    auto* b = new QLineEdit("20", &form);
    auto* c = new QLineEdit("7", &form);
    // -1 lies outside the range 0 to 10, so a variable that was not stored can be told from one
    // that was.
    double va = -1.0, vb = -1.0, vc = -1.0;
    ValidateForm fields;
    fields.add(std::make_shared<LineEditLink>(a, &va, "A", 0.0, 10.0));
    fields.add(std::make_shared<LineEditLink>(b, &vb, "B", 0.0, 10.0));
    fields.add(std::make_shared<LineEditLink>(c, &vc, "C", 0.0, 10.0));

    // A reads 5 and is stored. B reads 20, is stored as 10 and fails, so C is not read and keeps
    // -1.
    CHECK_FALSE(fields.validateAll());
    CHECK(va == 5.0);
    CHECK(vb == 10.0); // the clamped reading
    CHECK(vc == -1.0);
    REQUIRE(boxes.messages.size() == 1);
    CHECK(boxes.messages[0].title == "Error");
    CHECK(boxes.messages[0].text == "'B' must be between 0.000 and 10.000 ");
    // The field keeps the text as typed, selected for correction, although its variable already
    // holds the limit.
    CHECK(b->selectedText() == "20");

    // The limits themselves are allowed, so 10 passes.
    b->setText("10");
    CHECK(fields.validateAll());
    CHECK(vb == 10.0);
    CHECK(vc == 7.0);
    CHECK(boxes.messages.size() == 1);
}

TEST_CASE("storeAll and validateAll reach the links as documented")
{
    ValidateForm fields;
    // The test keeps its own shared pointers so that it can read the counters after the links are
    // added.
    auto first = std::make_shared<ProbeLink>(true);
    auto failing = std::make_shared<ProbeLink>(false);
    auto last = std::make_shared<ProbeLink>(true);
    fields.add(first);
    fields.add(failing);
    fields.add(last);
    CHECK(fields.size() == 3);

    fields.loadAll();
    CHECK(last->loads == 1);
    // store goes on after a failure, and reports it.
    CHECK_FALSE(fields.storeAll());
    CHECK(first->stores == 1);
    CHECK(last->stores == 1);
    CHECK_FALSE(fields.validateAll());
    CHECK(first->validates == 1);
    CHECK(failing->validates == 1);
    CHECK(last->validates == 0);

    // With no links there is nothing to fail, so both passes succeed.
    ValidateForm empty;
    CHECK(empty.storeAll());
    CHECK(empty.validateAll());
}

TEST_CASE("A length link stores in millimetres from the units the form shows")
{
    QWidget form;
    auto* edit = new QLineEdit(&form);
    double length = 0.0;
    bool metric = true;
    ValidateForm fields;
    // The limits are given once in millimetres, 0 to 1000, and once in inches, 0 to 40. The link
    // gets the address of metric, so the loop below can switch units without building it again.
    fields.add(
        std::make_shared<LineEditDimensionLink>(edit, &length, &metric, "Length", 0.0, 1000.0, 0.0, 40.0));

    struct Case
    {
        bool metric;
        const char* text;
        double stored;
    };
    // 25.4 typed as inches is stored as 25.4 * 25.4 = 645.16 mm. Text with no leading number is
    // stored as 0, and storeAll still reports success.
    const Case cases[] = {
        {false, "25.4", 645.16},
        {true, "25.4", 25.4},
        // store reads the leading number and does not evaluate.
        {true, "10*2", 10.0},
        {true, "abc", 0.0},
    };
    for (const Case& c : cases) {
        CAPTURE(c.text);
        metric = c.metric;
        edit->setText(c.text);
        CHECK(fields.storeAll());
        CHECK(length == doctest::Approx(c.stored).epsilon(1e-12));
    }
}

TEST_CASE("validate evaluates an expression first; store does not")
{
    CapturedMessages boxes;
    QWidget form;
    auto* edit = new QLineEdit(&form);
    double length = 0.0;
    bool metric = true;
    installDimensionFilter(edit, ExpressionContext::create({}, true), true);
    ValidateForm fields;
    fields.add(
        std::make_shared<LineEditDimensionLink>(edit, &length, &metric, "Length", 0.0, 15.0, 0.0, 1.0));

    // The same text gives two results: store takes the leading 10, while validate works out 20,
    // finds it above 15, stores the limit and fails.
    edit->setText("10*2");
    CHECK(fields.storeAll());
    CHECK(length == 10.0);
    CHECK_FALSE(fields.validateAll());
    CHECK(length == 15.0);
    REQUIRE(boxes.messages.size() == 1);
    CHECK(boxes.messages[0].text == "'Length' must be between 0.000 and 15.000 mm");

    // 10+2 gives 12, within the range, and the field's text is replaced by the formatted result.
    edit->setText("10+2");
    CHECK(fields.validateAll());
    CHECK(length == 12.0);
    CHECK(edit->text() == "12.000");
}

TEST_CASE("Combo box and check box links never fail a form")
{
    QWidget form;
    auto* combo = new QComboBox(&form);
    combo->addItems({"Outside", "Inside"});
    auto* check = new QCheckBox(&form);
    // Both start values differ from the widgets' own, a combo box on its first item and a cleared
    // check box, so the checks after loadAll show that loading really happened.
    int index = 1;
    bool checked = true;
    ValidateForm fields;
    fields.add(std::make_shared<ComboBoxLink>(combo, &index));
    fields.add(std::make_shared<CheckBoxLink>(check, &checked));
    fields.loadAll();
    CHECK(combo->currentIndex() == 1);
    CHECK(check->isChecked());

    // -1 means no item is selected. It is stored as it is and does not count as an error.
    combo->setCurrentIndex(-1);
    check->setChecked(false);
    CHECK(fields.validateAll());
    CHECK(index == -1);
    CHECK_FALSE(checked);
    combo->setCurrentIndex(0);
    CHECK(fields.storeAll());
    CHECK(index == 0);
}

TEST_CASE("A form that switches units loads its lengths and units labels in the new ones")
{
    QWidget form;
    auto* edit = new QLineEdit(&form);
    auto* shown = new QLabel(&form);
    auto* units = new QLabel("TextLabel", &form);
    double length = 25.4;
    double size = 50.8;
    bool metric = true;
    ValidateForm fields;
    fields.add(
        std::make_shared<LineEditDimensionLink>(edit, &length, &metric, "Length", 0.0, 100.0, 0.0, 4.0));
    fields.add(std::make_shared<StaticDimensionLink>(shown, &size, &metric));
    fields.add(std::make_shared<StaticUnitsLink>(units, &metric));

    fields.loadAll();
    CHECK(edit->text() == "25.400");
    CHECK(shown->text() == "50.800");
    CHECK(units->text() == "mm");

    // Only the flag changes; the variables stay in millimetres. Loading again shows 25.4 mm as
    // 1.0000 and 50.8 mm as 2.0000, with the inches' four decimals.
    metric = false;
    fields.loadAll();
    CHECK(edit->text() == "1.0000");
    CHECK(shown->text() == "2.0000");
    CHECK(units->text() == "in");
    // The shown text reads back as the exact length, and the inch interval now applies.
    CHECK(fields.validateAll());
    CHECK(length == 25.4);
    // 4.5 is over the inch limit of 4, and the message names the limits and units now shown rather
    // than the metric ones.
    edit->setText("4.5");
    CapturedMessages boxes;
    CHECK_FALSE(fields.validateAll());
    REQUIRE(boxes.messages.size() == 1);
    CHECK(boxes.messages[0].text == "'Length' must be between 0.000 and 4.000 in");
}
