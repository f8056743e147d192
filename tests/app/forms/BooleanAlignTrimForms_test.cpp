// The boolean form's six operation buttons exclude each other and each names its operation by its
// signal; the align form acts on the press of a button with the reference read at that moment;
// the trim form only reports Ok and Cancel.

#include "forms/edit/BooleanForm.h"
#include "forms/edit/TrimForm.h"
#include "forms/transform/AlignForm.h"

#include "formwidgets.h"
#include "qtstrings.h"

#include <doctest/doctest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QMetaEnum>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// The index of a name is also its place in the strings made by checkedButtons and signalCounts, so
// this order and the one in operationSpies have to change together. For example, subtract has
// index 4 and shows as "000010".
const char* const kOperations[] = {"weld", "smartWeld", "union_2", "intersect", "subtract", "subtract2"};

// One spy per operation signal, in the order of kOperations.
std::vector<std::unique_ptr<QSignalSpy>> operationSpies(BooleanForm& form)
{
    // A QSignalSpy is a QObject and cannot be copied, so the vector holds pointers to the spies.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    spies.push_back(std::make_unique<QSignalSpy>(&form, &BooleanForm::weldClicked));
    spies.push_back(std::make_unique<QSignalSpy>(&form, &BooleanForm::smartWeldClicked));
    spies.push_back(std::make_unique<QSignalSpy>(&form, &BooleanForm::unionClicked));
    spies.push_back(std::make_unique<QSignalSpy>(&form, &BooleanForm::intersectClicked));
    spies.push_back(std::make_unique<QSignalSpy>(&form, &BooleanForm::subtractClicked));
    spies.push_back(std::make_unique<QSignalSpy>(&form, &BooleanForm::subtract2Clicked));
    return spies;
}

// Which operation buttons are checked and how often each signal came, as two short strings.
std::string checkedButtons(const BooleanForm& form)
{
    std::string s;
    for (const char* name : kOperations)
        s += formtests::child<QPushButton>(&form, name)->isChecked() ? '1' : '0';
    return s;
}

// One digit for each spy, in the order of kOperations. This reads correctly for up to nine signals
// per spy; a tenth would give ':' instead of a digit, so the spies are cleared or made anew
// between rounds.
std::string signalCounts(const std::vector<std::unique_ptr<QSignalSpy>>& spies)
{
    std::string s;
    for (const auto& spy : spies)
        s += char('0' + spy->count());
    return s;
}

} // namespace

TEST_CASE("boolean form: a click checks one operation, unchecks the others and emits only its signal")
{
    // Each operation gets a new form, so no checked button or signal count carries over from the
    // one before.
    for (int i = 0; i < 6; ++i) {
        const std::string name = kOperations[i];
        CAPTURE(name);
        BooleanForm form(nullptr);
        form.show();
        auto spies = operationSpies(form);
        CHECK(checkedButtons(form) == "000000");
        // Another button checked first, so unchecking it is seen.
        if (i == 0) {
            // Weld is itself the button under test in this round, so subtract is the one checked
            // beforehand.
            form.selectSubtract();
            CHECK(checkedButtons(form) == "000010");
        } else {
            form.selectWeld();
            CHECK(checkedButtons(form) == "100000");
        }
        // The selection above has already emitted its own signal, so the counts go back to zero
        // and only the mouse clicks below are seen.
        for (auto& spy : spies)
            spy->clear();

        auto* button = formtests::child<QPushButton>(&form, kOperations[i]);
        CHECK(button->text().isEmpty());
        QTest::mouseClick(button, Qt::LeftButton);
        // One string serves both checks, because a first click checks one button and emits one
        // signal. For i = 2 it is "001000", which also proves that the button checked beforehand
        // is now clear and that clearing it emitted nothing.
        std::string expected(6, '0');
        expected[size_t(i)] = '1';
        CHECK(checkedButtons(form) == expected);
        CHECK(signalCounts(spies) == expected);

        // A second click unchecks it and still names the same operation.
        QTest::mouseClick(button, Qt::LeftButton);
        CHECK(checkedButtons(form) == "000000");
        // The signal follows the click and not the checked state: with no button left checked, the
        // count of this operation still rises to 2 while the others stay at 0.
        expected[size_t(i)] = '2';
        CHECK(signalCounts(spies) == expected);
    }
}

TEST_CASE("boolean form: select emits while hidden; Ok and Cancel are one done signal; the boxes start clear")
{
    struct Case
    {
        // A pointer to member lets one loop call the four select methods, each on a form of its
        // own.
        void (BooleanForm::*select)();
        const char* checked;
        const char* counts;
    };
    const Case cases[] = {
        {&BooleanForm::selectUnion, "001000", "001000"},
        {&BooleanForm::selectIntersect, "000100", "000100"},
        {&BooleanForm::selectSubtract, "000010", "000010"},
        {&BooleanForm::selectWeld, "100000", "100000"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.checked);
        BooleanForm form(nullptr);
        form.show();
        form.hideUnionIntersect();
        // isHidden reports a widget's own hidden state, so the two buttons are told apart from
        // subtract, which stays available.
        CHECK(formtests::child<QPushButton>(&form, "union_2")->isHidden());
        CHECK(formtests::child<QPushButton>(&form, "intersect")->isHidden());
        CHECK_FALSE(formtests::child<QPushButton>(&form, "subtract")->isHidden());
        auto spies = operationSpies(form);
        (form.*c.select)();
        CHECK(checkedButtons(form) == c.checked);
        CHECK(signalCounts(spies) == c.counts);
    }

    BooleanForm form(nullptr);
    // Both options start off, and each click below must change its own box and leave the other as
    // it was.
    CHECK_FALSE(form.keepOriginal());
    CHECK_FALSE(form.groupOutput());
    QTest::mouseClick(formtests::child<QCheckBox>(&form, "keepOriginal"), Qt::LeftButton);
    CHECK(form.keepOriginal());
    CHECK_FALSE(form.groupOutput());
    QTest::mouseClick(formtests::child<QCheckBox>(&form, "groupOutput"), Qt::LeftButton);
    CHECK(form.groupOutput());

    QSignalSpy done(&form, &BooleanForm::done);
    auto* box = formtests::child<QDialogButtonBox>(&form, "buttonBox");
    // Cancel is clicked before Ok, so the first recorded argument has to be false and the second
    // true.
    QTest::mouseClick(box->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
    REQUIRE(done.count() == 2);
    CHECK_FALSE(done.at(0).at(0).toBool());
    CHECK(done.at(1).at(0).toBool());

    // A fresh form remembers nothing of the last one.
    BooleanForm next(nullptr);
    CHECK_FALSE(next.keepOriginal());
    CHECK_FALSE(next.groupOutput());
}

TEST_CASE("align values are registered by name, with no value 0")
{
    const QMetaEnum e = QMetaEnum::fromType<AlignTypes::ALIGNMENT_TYPE>();
    REQUIRE(e.isValid());
    CHECK(e.keyCount() == 11);
    // A value of 0, such as a zero-initialised variable holds, matches none of the eleven names
    // and so cannot pass for an alignment.
    CHECK(e.valueToKey(0) == nullptr);
    CHECK(e.keyToValue("OUTSIDE_BOTTOM") == 11);
    CHECK(e.keyToValue("HORIZONTAL_CENTER") == 1);
}

TEST_CASE("align form: a press alone on each button emits its alignment with the reference of that moment")
{
    struct Case
    {
        const char* button;
        AlignTypes::ALIGNMENT_TYPE type;
    };
    // Eleven rows, as many as the enum has keys, so each alignment is tied to its button.
    const Case cases[] = {
        {"centerH", AlignTypes::HORIZONTAL_CENTER},    {"centerV", AlignTypes::VERTICAL_CENTER},
        {"center", AlignTypes::ALIGN_CENTER},          {"insideRight", AlignTypes::ALIGN_RIGHT},
        {"insideLeft", AlignTypes::ALIGN_LEFT},        {"insideTop", AlignTypes::ALIGN_TOP},
        {"insideBottom", AlignTypes::ALIGN_BOTTOM},    {"outsideLeft", AlignTypes::OUTSIDE_LEFT},
        {"outsideRight", AlignTypes::OUTSIDE_RIGHT},   {"outsideTop", AlignTypes::OUTSIDE_TOP},
        {"outsideBottom", AlignTypes::OUTSIDE_BOTTOM},
    };
    // One form serves all rounds, so every press also runs on the state that earlier presses left
    // behind.
    AlignForm form(nullptr);
    form.show();
    QSignalSpy align(&form, &AlignForm::doAlign);
    // The round with false comes last and leaves "align to last" selected, which the two clicks
    // after the loop rely on.
    for (bool toStock : {true, false}) {
        form.setAlignToStock(toStock);
        CHECK(formtests::child<QRadioButton>(&form, "alignStock")->isChecked() == toStock);
        CHECK(formtests::child<QRadioButton>(&form, "alignToLast")->isChecked() == !toStock);
        for (const Case& c : cases) {
            const std::string buttonName = c.button;
            CAPTURE(buttonName);
            CAPTURE(toStock);
            auto* button = formtests::child<QPushButton>(&form, c.button);
            CHECK(button->text().isEmpty());
            // Clearing for each button keeps last() from returning the signal of an earlier press.
            align.clear();
            // Press and release are sent separately: the signal must be there before the release,
            // and the release must not add a second one.
            QTest::mousePress(button, Qt::LeftButton);
            REQUIRE(align.count() == 1);
            CHECK(align.last().at(0).value<AlignTypes::ALIGNMENT_TYPE>() == c.type);
            CHECK(align.last().at(1).toBool() == toStock);
            QTest::mouseRelease(button, Qt::LeftButton);
            CHECK(align.count() == 1);
        }
    }

    // The reference changed between two presses counts only from the change on.
    align.clear();
    auto* center = formtests::child<QPushButton>(&form, "center");
    QTest::mouseClick(center, Qt::LeftButton);
    // The radio button is switched between two clicks on the same button. The first record keeps
    // false and the second holds true, so the reference is read at each press and not stored
    // ahead.
    formtests::child<QRadioButton>(&form, "alignStock")->click();
    QTest::mouseClick(center, Qt::LeftButton);
    REQUIRE(align.count() == 2);
    CHECK_FALSE(align.at(0).at(1).toBool());
    CHECK(align.at(1).at(1).toBool());
}

TEST_CASE("align form: spacing acts on a full click and never uses the last selection; Ok and Cancel")
{
    AlignForm form(nullptr);
    form.show();
    QSignalSpy space(&form, &AlignForm::doSpace);
    QSignalSpy align(&form, &AlignForm::doAlign);
    auto* hor = formtests::child<QPushButton>(&form, "spaceHor");
    auto* ver = formtests::child<QPushButton>(&form, "spaceVertical");
    CHECK(hor->toolTip() == "Space Items Horizontally");
    // Unlike the alignment buttons, spacing must stay silent on the press and emit once the button
    // is released.
    QTest::mousePress(hor, Qt::LeftButton);
    CHECK(space.isEmpty());
    QTest::mouseRelease(hor, Qt::LeftButton);
    QTest::mouseClick(ver, Qt::LeftButton);
    REQUIRE(space.count() == 2);
    // The first argument is true for horizontal and false for vertical. The second is false for
    // both buttons, even though this form never had a reference chosen.
    CHECK(space.at(0).at(0).toBool());
    CHECK_FALSE(space.at(0).at(1).toBool());
    CHECK_FALSE(space.at(1).at(0).toBool());
    CHECK_FALSE(space.at(1).at(1).toBool());
    CHECK(align.isEmpty());

    QSignalSpy done(&form, &AlignForm::done);
    QSignalSpy cancel(&form, &AlignForm::cancel);
    QTest::mouseClick(formtests::child<QPushButton>(&form, "cancel"), Qt::LeftButton);
    CHECK(cancel.count() == 1);
    // Cancel is tried first, while done has not been emitted, so a cancel that also reported done
    // would show here.
    CHECK(done.isEmpty());
    QTest::mouseClick(formtests::child<QPushButton>(&form, "done"), Qt::LeftButton);
    CHECK(done.count() == 1);
}

TEST_CASE("align form: the command's set-up for one, two and more groups")
{
    struct Case
    {
        int groups;
        bool stockChecked, lastChecked, lastEnabled, spacingShown;
    };
    // One group is tied to the stock, with the other choice disabled and spacing hidden. Two
    // groups align to the last one, still without spacing. From three on, the spacing box is shown
    // as well.
    const Case cases[] = {
        {1, true, false, false, false}, {2, false, true, true, false}, {3, false, true, true, true}};
    for (const Case& c : cases) {
        CAPTURE(c.groups);
        AlignForm form(nullptr);
        form.show();
        auto* stock = formtests::child<QRadioButton>(&form, "alignStock");
        auto* last = formtests::child<QRadioButton>(&form, "alignToLast");
        // A new form has neither reference checked, so the choice comes entirely from the
        // setAlignToStock call that follows.
        CHECK_FALSE(stock->isChecked());
        CHECK_FALSE(last->isChecked());
        // As the align command sets up its form.
        form.setAlignToStock(c.groups == 1);
        // With one group, setAlignToStock has just received true; this call also disables the
        // other radio button, so the user cannot switch back.
        if (c.groups <= 1)
            form.forceAlignToStock();
        // Spacing stays only for three groups or more, where there is one between the outer two to
        // move.
        if (c.groups <= 2)
            form.hideSpacing();
        CHECK(stock->isChecked() == c.stockChecked);
        CHECK(last->isChecked() == c.lastChecked);
        CHECK(last->isEnabled() == c.lastEnabled);
        // isVisible is true only if the form itself is shown too, hence the show() above.
        CHECK(formtests::child<QGroupBox>(&form, "spaceGroup")->isVisible() == c.spacingShown);
    }
}

TEST_CASE("trim form: instructions, Ok and Cancel")
{
    TrimForm form(nullptr);
    // The blank at the end belongs to the label's text, and the comparison is exact.
    CHECK(formtests::child<QLabel>(&form, "label")->text() == "Intersection points are shown in blue. ");
    QSignalSpy done(&form, &TrimForm::done);
    QSignalSpy cancel(&form, &TrimForm::cancel);
    auto* box = formtests::child<QDialogButtonBox>(&form, "buttonBox");
    QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
    CHECK(done.count() == 1);
    CHECK(cancel.isEmpty());
    QTest::mouseClick(box->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    CHECK(cancel.count() == 1);
}
