/*
 * Tests the small value types that build panes out of Qt widgets: boxes, grid groups, and handles
 * for labels, edits, combos and buttons. Each test builds a pane, drives its widgets with
 * simulated input and checks layout positions, focus order, displayed text and the values its
 * handlers recorded. Handlers for numbers, text and indexes receive their value by reference, and
 * what they write back is shown in the widget. The last test destroys the pane first and shows
 * that the builder values left over create nothing.
 */
#include "widgets/QuiBuilder.h"

#include "conditionwait.h"

#include <doctest/doctest.h>

#include <QApplication>
#include <QBoxLayout>
#include <QGroupBox>
#include <QTest>

#include <memory>
#include <vector>

namespace doctest {
// Lets doctest print a QString when a check fails. The quotes make an empty text or spaces at the
// ends visible. The specialisation has to stand before the first check that compares a QString.
template <> struct StringMaker<QString>
{
    static String convert(const QString& s) { return ("\"" + s + "\"").toUtf8().constData(); }
};
} // namespace doctest

namespace {

// Where the widget sits in its grid, as (row, column); (-1, -1) when it is not there.
std::pair<int, int> cellOf(QLayout* layout, QWidget* widget)
{
    // The cast gives null both for a missing layout and for one that is no grid, and either case
    // ends in the same (-1, -1) as a widget that is not found.
    auto* grid = qobject_cast<QGridLayout*>(layout);
    const int index = grid ? grid->indexOf(widget) : -1;
    if (index < 0)
        return {-1, -1};
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    return {row, column};
}

// Replaces the edit's text as a user would and leaves it with Return.
void typeAndFinish(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    // With the old text selected, the first typed character replaces it. Return then makes the
    // edit report that editing has finished.
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

} // namespace

TEST_CASE("QuiGroup fills its grid left to right, row after row, skipping cells on request")
{
    QWidget pane;
    QuiBuilder builder(&pane);

    QuiGroup two(builder, 2, "Cut");
    QuiLabel depth(two, "Depth");
    QuiCombo tool(two, {"End mill", "V-bit"});
    QuiLabel pass(two, "Pass");
    QuiLineEdit passEdit(two);

    QuiGroup three(builder, 3, QString());
    QuiLabel first(three, "X");
    QuiLineEdit firstEdit(three);
    // Uses up the third cell of the first row: "X" is at (0, 0), its edit at (0, 1), the gap at
    // (0, 2), and so "Y" starts the next row at (1, 0).
    three.skipCell();
    QuiLabel second(three, "Y");
    QuiCombo secondCombo(three, {"a"});

    const struct
    {
        const char* name;
        QLayout* layout;
        QWidget* widget;
        std::pair<int, int> cell;
    } cases[] = {
        {"two: label", two.layout(), depth.widget, {0, 0}},
        {"two: combo", two.layout(), tool.widget, {0, 1}},
        {"two: label", two.layout(), pass.widget, {1, 0}},
        {"two: edit", two.layout(), passEdit.widget, {1, 1}},
        {"three: label", three.layout(), first.widget, {0, 0}},
        {"three: edit", three.layout(), firstEdit.widget, {0, 1}},
        {"three: label after the skip", three.layout(), second.widget, {1, 0}},
        {"three: combo", three.layout(), secondCombo.widget, {1, 1}},
    };
    for (const auto& c : cases) {
        CAPTURE(c.name);
        CHECK(cellOf(c.layout, c.widget) == c.cell);
    }
    auto* grid3 = qobject_cast<QGridLayout*>(three.layout());
    // The skipped cell stays truly empty; no filler widget is put there.
    CHECK(grid3->itemAtPosition(0, 2) == nullptr);

    // A title makes a group box, none a plain widget; both hang in the pane's root layout.
    CHECK(qobject_cast<QGroupBox*>(two.widget())->title() == "Cut");
    CHECK(qobject_cast<QGroupBox*>(three.widget()) == nullptr);
    CHECK(builder.layout()->indexOf(two.widget()) == 0);
    CHECK(builder.layout()->indexOf(three.widget()) == 1);
    CHECK(tool.widget->count() == 2);
    // Every cell joins its group's tab chain, in placement order.
    CHECK(depth.widget->nextInFocusChain() == tool.widget.data());
    CHECK(tool.widget->nextInFocusChain() == pass.widget.data());
    CHECK(pass.widget->nextInFocusChain() == passEdit.widget.data());
}

TEST_CASE("QuiDoubleEdit: the handler hears changed numbers only, and the field shows what it decided")
{
    QWidget pane;
    QuiBuilder builder(&pane);
    QuiBox row = QuiBuilder::beginHBox(builder);
    QuiBuilder::addLabel(row, "Depth");
    std::vector<double> heard;
    double clampTo = 100;
    QuiDoubleEdit field = QuiBuilder::addDoubleEdit(row);
    field.setValue(1.5).onEditingFinished([&](double& v) {
        // Recorded before clamping, so heard shows what was typed and field.value() what the
        // handler made of it.
        heard.push_back(v);
        v = std::min(v, clampTo);
    });
    QuiBuilder::addLabel(row, "mm");
    QLineEdit* edit = field.edit();
    REQUIRE(edit);
    // Two decimals are the default, as setDecimals has not been called yet.
    CHECK(edit->text() == "1.50");

    const struct
    {
        const char* typed;
        std::vector<double> heard; // cumulative
        QString shown;
        double value;
    } steps[] = {
        {"1.500", {}, "1.500", 1.5},         // the same number: nothing, the text stays as typed
        {"1.500", {}, "1.500", 1.5},         // unchanged text: nothing
        {"abc", {}, "1.50", 1.5},            // no number: the old value comes back
        {"5mm", {}, "1.50", 1.5},            // nor is a number with a unit
        {"nan", {}, "1.50", 1.5},            // nor one that is not finite
        {"", {}, "1.50", 1.5},               // an emptied field keeps its value
        {"2.25", {2.25}, "2.25", 2.25},      // a new number reaches the handler
        {"250", {2.25, 250}, "100.00", 100}, // the handler clamps, the field shows its result
        {"0", {2.25, 250, 0}, "0.00", 0},
    };
    // All rows act on the same field, so each starts from what the one before left, and their
    // order matters. After "1.500" the text is left as typed, but "abc" makes the field write its
    // value again with two decimals, hence "1.50". For "250" the handler hears 250 and stores 100,
    // which is then shown as "100.00".
    for (const auto& s : steps) {
        CAPTURE(s.typed);
        typeAndFinish(edit, s.typed);
        CHECK(heard == s.heard);
        CHECK(edit->text() == s.shown);
        // Exact comparison works here because 1.5, 2.25, 100 and 0 have exact binary forms.
        CHECK(field.value() == s.value);
    }

    // A copy kept by a command shares the state with the edit's connection.
    QuiDoubleEdit kept = field;
    // Writes the present value 0 again in the new format, which the original's edit shows at once.
    kept.setDecimals(3);
    CHECK(edit->text() == "0.000");
    kept.setValue(4);
    CHECK(edit->text() == "4.000");
    typeAndFinish(edit, "4");
    // Still 2.25, 250 and 0: setting a value from code does not call the handler, nor does typing
    // the number the field already holds.
    CHECK(heard.size() == 3);
    CHECK(edit->text() == "4");
}

TEST_CASE("QuiDoubleEdit without a value yet keeps its text on a non-number")
{
    QWidget pane;
    QuiBuilder builder(&pane);
    int calls = 0;
    QuiDoubleEdit field = QuiBuilder::addDoubleEdit(builder);
    // Setting the decimals alone must not make up a value, so the text stays empty.
    field.setDecimals(1).onEditingFinished([&](double&) { ++calls; });
    CHECK(field.edit()->text().isEmpty());
    typeAndFinish(field.edit(), "x");
    CHECK(field.edit()->text().isEmpty());
    CHECK(calls == 0);
    // With no earlier value, any number counts as new: the handler runs once and the text is
    // written with one decimal.
    typeAndFinish(field.edit(), "3");
    CHECK(calls == 1);
    CHECK(field.edit()->text() == "3.0");
}

TEST_CASE("QuiLineEdit: changed text reaches the handler once, which may replace it; \"=\" finishes the edit")
{
    QWidget pane;
    QuiBuilder builder(&pane);
    QuiGroup group(builder, 2, QString());
    QStringList heard;
    QuiLineEdit line(group);
    // The text is set while no handler is connected yet. It also becomes the last accepted text,
    // against which later edits are compared.
    line.setText("10").enableExpressions().onEditingFinished([&](QString& text) {
        heard << text;
        if (text == "2+3")
            text = "5";
    });
    QLineEdit* edit = line.widget;
    CHECK(edit->property(QuiLineEdit::kLastText).toString() == "10");

    // Typed anew but equal to the accepted text, so nothing is reported.
    typeAndFinish(edit, "10");
    CHECK(heard.isEmpty());
    typeAndFinish(edit, "12");
    CHECK(heard == QStringList{"12"});

    // "=" is not typed; the handling waits for the event loop and then runs once.
    edit->selectAll();
    QTest::keyClicks(edit, "2+3");
    QTest::keyClick(edit, '=');
    CHECK(edit->text() == "2+3");
    // Only "12" has been heard so far; the handling that "=" asked for is still waiting.
    CHECK(heard.size() == 1);
    CHECK(QTest::qWaitFor([&] { return heard.size() == 2; }, 120000));
    CHECK(heard == QStringList{"12", "2+3"});
    CHECK(edit->text() == "5");
    CHECK(edit->property(QuiLineEdit::kLastText).toString() == "5");
    // The replaced text counts as accepted: leaving now is no change.
    QTest::keyClick(edit, Qt::Key_Return);
    // Gives a wrongly queued second call the chance to run before the count is checked.
    QCoreApplication::processEvents();
    CHECK(heard.size() == 2);
    // Without expressions "=" is an ordinary character.
    QuiLineEdit plain(group);
    // Its own edit in the same group, to show that expressions are switched on for one edit and
    // not for the group.
    plain.widget->setFocus();
    QTest::keyClicks(plain.widget, "a=b");
    CHECK(plain.widget->text() == "a=b");
}

TEST_CASE("QuiCombo: a handler that puts the index back is not called again; check boxes and buttons")
{
    QWidget pane;
    QuiBuilder builder(&pane);
    QuiGroup group(builder, 2, "Options");
    std::vector<int> heard;
    QuiCombo combo(group, {"Inside", "Outside", "On"});
    // The starting index is set before the handler is connected, so choosing it is not heard.
    combo.setCurrentIndex(1).onChanged([&](int& index) {
        heard.push_back(index);
        if (index == 2)
            index = 1;
    });
    combo.widget->setCurrentIndex(0);
    // The handler hears 2 and answers 1, and the combo moves back to 1. If that move were reported
    // as well, heard would end with a third entry, 1.
    combo.widget->setCurrentIndex(2);
    CHECK(heard == std::vector<int>{0, 2});
    CHECK(combo.widget->currentIndex() == 1);

    std::vector<bool> toggles;
    QuiCheckBox check(group, "Tabs");
    // Checked before the handler is connected, so the first toggle heard is the click that clears
    // the box.
    check.setChecked(true).onToggled([&](bool on) { toggles.push_back(on); });
    QTest::mouseClick(check.widget, Qt::LeftButton);
    CHECK(toggles == std::vector<bool>{false});

    int clicks = 0;
    QuiButton button(group, "Apply");
    QuiBuilder::onClicked(button, [&] { ++clicks; });
    QTest::mouseClick(button.widget, Qt::LeftButton);
    // A disabled button must ignore the second click, which is why the count stays at 1.
    button.setEnabled(false);
    QTest::mouseClick(button.widget, Qt::LeftButton);
    CHECK(clicks == 1);
    CHECK(button.widget->focusPolicy() == Qt::StrongFocus);
}

TEST_CASE("QuiBuilder: boxes, alignment, links, buttons and the tab chain")
{
    QWidget pane;
    QuiBuilder builder(&pane);
    CHECK(pane.layout() == builder.layout());
    CHECK(pane.sizePolicy().horizontalPolicy() == QSizePolicy::Expanding);
    CHECK(pane.layout()->contentsMargins() == QMargins(12, 12, 12, 12));

    QuiBox body = QuiBuilder::beginVBox(builder);
    QuiHandle title = QuiBuilder::addTitle(body, "Offset");
    CHECK((qobject_cast<QLabel*>(title.widget.data())->alignment() & Qt::AlignHCenter) != 0);
    QuiBox row = QuiBuilder::beginHBox(body);
    CHECK(row.layout()->contentsMargins() == QMargins(12, 12, 12, 12));
    QuiHandle inRow = QuiBuilder::setAlignment(QuiBuilder::addButton(row, "Swap"));
    QuiHandle inColumn = QuiBuilder::setAlignment(QuiBuilder::addButton(body, "Close"));
    // The same setAlignment call centres across the direction of the box: vertically in a row,
    // horizontally in a column.
    CHECK(row.layout()->itemAt(row.layout()->indexOf(inRow.widget))->alignment() == Qt::AlignVCenter);
    CHECK(body.layout()->itemAt(body.layout()->indexOf(inColumn.widget))->alignment() == Qt::AlignHCenter);

    // Each box keeps its own chain: the body's button follows the body's field.
    QuiDoubleEdit field = QuiBuilder::addDoubleEdit(body);
    QuiHandle apply = QuiBuilder::addButton(body, "Apply");
    // "Close" is followed directly by the field, and the row's "Swap" button does not come between
    // them although it hangs in the same body.
    CHECK(inColumn.widget->nextInFocusChain() == field.edit());
    CHECK(field.edit()->nextInFocusChain() == apply.widget.data());

    int closes = 0;
    QuiBuilder::onClicked(inColumn, [&] { ++closes; });
    QTest::mouseClick(inColumn.widget, Qt::LeftButton);
    CHECK(closes == 1);

    int follows = 0;
    QuiHandle link = QuiBuilder::addLink(QuiBuilder::addLabel(body, "Help"), [&] { ++follows; });
    // Both mouse buttons follow the link, so these two clicks make follows 2.
    QTest::mouseClick(link.widget, Qt::RightButton);
    QTest::mouseClick(link.widget, Qt::LeftButton);
    // The press alone does nothing; the release does.
    QTest::mousePress(link.widget, Qt::LeftButton);
    CHECK(follows == 2);
    QTest::mouseRelease(link.widget, Qt::LeftButton);
    CHECK(follows == 3);
    CHECK(link.widget->cursor().shape() == Qt::PointingHandCursor);

    body.addSpacer(20);
    body.addStretch();
    body.setSpacing(50);
    CHECK(body.layout()->spacing() == 50);
    // The stretch was added last and the spacer just before it, hence count() - 2. In a vertical
    // box the spacer's size is a height.
    CHECK(body.layout()->itemAt(body.layout()->count() - 2)->sizeHint().height() == 20);
}

TEST_CASE("QuiBuilder: Escape calls the pane's handler only while the focus is inside it")
{
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* pane = new QWidget;
    auto* outside = new QLineEdit;
    layout->addWidget(pane);
    layout->addWidget(outside);
    int escapes = 0;
    QuiBuilder builder(pane);
    // Registered before the field exists; widgets added to the pane later are covered as well.
    builder.addShortcut([&] { ++escapes; });
    QuiDoubleEdit field = QuiBuilder::addDoubleEdit(builder);
    window.show();
    QApplication::setActiveWindow(&window);
    // Focus can move between the pane and its neighbour only in an active window, so the test
    // stops here without one.
    REQUIRE(QTest::qWaitForWindowActive(&window, tsupport::kConditionWaitMs));

    field.edit()->setFocus();
    QTest::keyClick(field.edit(), Qt::Key_Escape);
    CHECK(escapes == 1);
    outside->setFocus();
    // The line edit is in the same window but not in the pane, so the count must not move.
    QTest::keyClick(outside, Qt::Key_Escape);
    CHECK(escapes == 1);
}

TEST_CASE("builder values on a pane that is gone create nothing")
{
    auto pane = std::make_unique<QWidget>();
    QuiBuilder builder(pane.get());
    QuiBox body = QuiBuilder::beginVBox(builder);
    QuiGroup group(body, 2, "G");
    QuiDoubleEdit kept = QuiBuilder::addDoubleEdit(body);
    // Deletes the pane with its layouts and widgets, while the values made from it live on and now
    // have to notice that.
    pane.reset();

    CHECK(builder.layout() == nullptr);
    CHECK(QuiBuilder::beginVBox(builder).layout() == nullptr);
    CHECK(QuiBuilder::addLabel(body, "x").widget == nullptr);
    CHECK(QuiBuilder::addButton(body, "x").widget == nullptr);
    CHECK(QuiBuilder::addDoubleEdit(body).edit() == nullptr);
    CHECK(QuiLabel(group, "x").widget == nullptr);
    CHECK(QuiLineEdit(group).setText("x").widget == nullptr);
    CHECK(QuiCombo(group, {"a"}).setCurrentIndex(0).widget == nullptr);
    // The setters can still be chained on a field whose edit is gone.
    kept.setValue(3).setDecimals(1);
    CHECK(kept.edit() == nullptr);
    // These three calls give nothing to check; it is enough that they return.
    builder.addShortcut([] {});
    body.addSpacer(10);
    body.addStretch();

    // A pane that has a layout already keeps it, and the builder fills that one.
    QWidget laidOut;
    auto* own = new QHBoxLayout(&laidOut);
    QuiBuilder onOwn(&laidOut);
    CHECK(onOwn.layout() == own);
    // The label belongs to the pane itself, as the layout in use is the pane's own.
    CHECK(QuiBuilder::addLabel(onOwn, "kept").widget->parent() == &laidOut);
    CHECK(own->count() == 1);

    // A box made without a builder has no layout, so a group in it gets none either and reports
    // one column instead of the three asked for.
    QuiBox empty;
    QuiGroup none(empty, 3, "T");
    CHECK(none.layout() == nullptr);
    CHECK(none.columns() == 1);
}
