/*
 * Checks the helpers with which forms write values into widgets and read them back: formatting,
 * range checks, messages, units and expressions. Lengths are handed over in millimetres and shown
 * in millimetres or inches, so many tables pair a typed text with the millimetre value expected
 * from it. Message boxes are caught by an object or a hook that must be alive during the call
 * under test. Besides the result, the tests pin what a refusal or a clamp leaves behind: the
 * output value, text, selection, focus and the signals sent.
 */
#include "forms/EvaluateExpression.h"
#include "forms/ExpressionEventFilter.h"
#include "forms/FormFields.h"

#include "document/ElementHelpers.h"
#include "toolpaths/IToolpath.h"
#include "tools/qvTool.h"

#include "cad2d/Parameter.h"

#include "formsfixture.h"
#include "messagecapture.h"
#include "qtstrings.h"

#include "conditionwait.h"
#include "scopedhook.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <limits>

#include <doctest/doctest.h>

namespace {

// Makes the default locale one with a decimal comma for one scope.
struct CommaLocale
{
    // Default-constructed before the constructor body runs, so it holds the default locale that
    // was in force until then. Setting it inside the body after setDefault would save the German
    // one instead.
    QLocale previous;
    CommaLocale() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    // Runs on every way out of the scope, also when a REQUIRE throws, so the comma does not leak
    // into later tests.
    ~CommaLocale() { QLocale::setDefault(previous); }
};

// Stands in for the expression filter: answers the evaluation event by replacing the text.
struct Evaluator : QObject
{
    // The text that takes the place of the field's content when the event arrives; set it before
    // the call under test.
    QString result;
    // Counts evaluation events, so a test can tell that a field was evaluated once, or not at all.
    int seen = 0;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Other events must pass through, or the field would stop reacting to keys, focus and
        // painting.
        if (event->type() != EvaluateExpression::kType)
            return false;
        ++seen;
        // The cast is unchecked: install this filter on line edits only. Returning true afterwards
        // ends the event here, so the field does not see it.
        static_cast<QLineEdit*>(watched)->setText(result);
        return true;
    }
};

} // namespace

TEST_CASE("formatFixed: a point in every locale, no negative zero")
{
    const CommaLocale comma;
    struct Case
    {
        double value;
        int decimals;
        const char* text;
    };
    // At 3 decimals -0.0004 rounds to zero and loses its sign, while -0.0006 rounds to -0.001 and
    // keeps it. At 0 decimals the sign stays. A decimals argument of -2 gives two digits, and
    // large values are written out without an exponent or group separators.
    const Case cases[] = {
        {25.4, 3, "25.400"},   {-0.0004, 3, "0.000"}, {-0.0004, 0, "-0"},    {-0.0006, 3, "-0.001"},
        {-10.0, 3, "-10.000"}, {-0.5, 1, "-0.5"},     {1.23456, -2, "1.23"}, {1e6, 1, "1000000.0"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.value);
        CAPTURE(c.decimals);
        CHECK(formatFixed(c.value, c.decimals) == QString::fromLatin1(c.text));
    }
    CHECK(formatInt(-42) == "-42");
}

// With -1 for the decimals the writers choose their own: 3 for millimetres and plain numbers, 4
// for inches. The value passed in is in millimetres in both units, so 6.35 with two inch decimals
// becomes 0.25.
TEST_CASE("writers: units, default decimals, and which of them send textChanged")
{
    QLineEdit edit;
    QSignalSpy changed(&edit, &QLineEdit::textChanged);

    setDimensionText(&edit, true, -1, 25.4);
    CHECK(edit.text() == "25.400");
    setDimensionText(&edit, false, -1, 25.4);
    CHECK(edit.text() == "1.0000");
    setDimensionText(&edit, false, 2, 6.35);
    CHECK(edit.text() == "0.25");
    setNumberText(&edit, -1, 90);
    CHECK(edit.text() == "90.000");
    // Four texts were written and no textChanged came out, so code listening to that signal does
    // not hear these writers.
    CHECK(changed.count() == 0);

    // The integer writer does let textChanged through, but writing the same text again sends
    // nothing, so the count stays at 1.
    setIntText(&edit, 7);
    CHECK(edit.text() == "7");
    CHECK(changed.count() == 1);
    setIntText(&edit, 7);
    CHECK(changed.count() == 1);
}

TEST_CASE("readNumberInRange: leading number, inclusive bounds, message with its trailing blank")
{
    // out is what the reader hands back, also on refusal: the nearest bound. "abc" and the empty
    // text count as 0 and so end at 0.5, while 1e9 ends at 100. Leading blanks and a trailing unit
    // are ignored, and a comma is read as a decimal point.
    struct Case
    {
        const char* text;
        bool accepted;
        double out;
    };
    // Range 0.5 .. 100; each bound is tried on both sides.
    const Case cases[] = {
        {"0.5", true, 0.5},    {"0.4999", false, 0.5}, {"100", true, 100},  {"100.001", false, 100},
        {" \t12mm", true, 12}, {"1,5", true, 1.5},     {"abc", false, 0.5}, {"", false, 0.5},
        {"-3", false, 0.5},    {"1e9", false, 100},
    };
    QWidget window;
    auto* edit = new QLineEdit(&window);
    QLabel label(QStringLiteral("Feedrate"));
    for (const Case& c : cases) {
        CAPTURE(c.text);
        const CapturedMessages captured;
        edit->setText(QString::fromLatin1(c.text));
        // No row expects -1, so a reader that left out untouched would fail in each of them.
        double out = -1;
        CHECK(readNumberField(&window, edit, out, &label, false, 0.5, 100) == c.accepted);
        CHECK(out == doctest::Approx(c.out));
        CHECK(edit->text() == QString::fromLatin1(c.text));
        if (c.accepted) {
            CHECK(captured.messages.isEmpty());
        } else {
            REQUIRE(captured.messages.size() == 1);
            CHECK(captured.messages[0].title == "Error");
            // Plain numbers have no unit; the blank that would stand before it remains at the end
            // of the message.
            CHECK(captured.messages[0].text == "'Feedrate' must be between 0.500 and 100.000 ");
            // The whole refused text is selected, so the user's next key replaces it.
            CHECK(edit->selectedText() == edit->text());
        }
    }
}

TEST_CASE("readNumberInRange: refusal blocks the field's signals and focuses it; clamp writes back")
{
    QWidget window;
    auto* edit = new QLineEdit(&window);
    auto* other = new QLineEdit(&window);
    // Focus can be observed only in a shown, active window. The other field takes it first, so
    // finding it on edit later proves that the refusal moved it there.
    window.show();
    QApplication::setActiveWindow(&window);
    other->setFocus();
    QSignalSpy edited(edit, &QLineEdit::editingFinished);
    QSignalSpy changed(edit, &QLineEdit::textChanged);

    {
        const CapturedMessages captured;
        edit->setText(QStringLiteral("60"));
        // The setText above sends textChanged itself; clearing the spy leaves just the signals of
        // the read.
        changed.clear();
        double out = 0;
        CHECK_FALSE(readNumberInRange(&window, edit, out, QStringLiteral("Width"), false, 0.001, 50));
        CHECK(out == 50);
        CHECK(captured.messages.size() == 1);
        CHECK(captured.messages[0].text == "'Width' must be between 0.001 and 50.000 ");
        CHECK(QApplication::focusWidget() == edit);
        CHECK(changed.count() == 0);
    }
    {
        const CapturedMessages captured;
        double out = 0;
        // The field still holds 60. With clamp on, the same text is accepted: out becomes the
        // bound 50, the field is rewritten as "50.000", and neither a message nor a textChanged
        // results.
        CHECK(readNumberInRange(&window, edit, out, QStringLiteral("Width"), true, 0.001, 50));
        CHECK(out == 50);
        CHECK(edit->text() == "50.000");
        CHECK(captured.messages.isEmpty());
        CHECK(changed.count() == 0);
    }
    CHECK(edited.count() == 0);
}

// The reader sends the evaluation event to the field before it looks at the text. Taken
// unevaluated, "2*4" would give its leading number 2 and be refused as below 5; the filter turns
// it into 8, which lies within 5 to 10.
TEST_CASE("readNumberInRange: the field's expression is evaluated before it is read")
{
    QLineEdit edit(QStringLiteral("2*4"));
    Evaluator evaluator;
    evaluator.result = QStringLiteral("8");
    edit.installEventFilter(&evaluator);
    const CapturedMessages captured;
    double out = 0;
    CHECK(readNumberInRange(nullptr, &edit, out, QStringLiteral("Depth"), false, 5, 10));
    CHECK(evaluator.seen == 1);
    CHECK(out == 8);
    CHECK(captured.messages.isEmpty());
}

// The bounds in the message must not follow the default locale, which would write 0,001 here. An
// input of 0 is below the minimum, so the message is certain to appear.
TEST_CASE("the range message keeps a point under a comma locale")
{
    const CommaLocale comma;
    const CapturedMessages captured;
    QLineEdit edit(QStringLiteral("0"));
    double out = 0;
    CHECK_FALSE(readNumberInRange(nullptr, &edit, out, QStringLiteral("Diameter"), false, 0.001, 100));
    REQUIRE(captured.messages.size() == 1);
    CHECK(captured.messages[0].text == "'Diameter' must be between 0.001 and 100.000 ");
}

namespace {

// Types the text into the field as a user would: the field counts as edited afterwards.
void retype(QLineEdit* edit, const QString& text)
{
    // Without the selection the keys would be inserted into the old text. Unlike setText, key
    // events mark the field as modified, which the tests of exact values below depend on.
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

} // namespace

TEST_CASE("readDimensionInRange: both unit intervals, each bound from both sides")
{
    struct Case
    {
        bool metric;
        const char* text;
        bool accepted;
        double out; // mm
        const char* message;
    };
    // Radius: 0.01 .. 1000 mm, 0.001 .. 50 in.
    const char* mmRange = "'Radius' must be between 0.010 and 1000.000 mm";
    const char* inRange = "'Radius' must be between 0.001 and 50.000 in";
    // A refused entry yields the nearest bound in millimetres: 0.0009 in gives 0.001 * 25.4 =
    // 0.0254, and 60 in gives 50 * 25.4 = 1270. Text without a number counts as 0 and ends at the
    // lower bound.
    const Case cases[] = {
        {true, "0.01", true, 0.01, ""},      {true, "0.0099", false, 0.01, mmRange},
        {true, "1000", true, 1000, ""},      {true, "1000.001", false, 1000, mmRange},
        {true, "1,5", true, 1.5, ""},        {true, " \t12mm", true, 12, ""},
        {true, "abc", false, 0.01, mmRange}, {true, "-0", false, 0.01, mmRange},
        {false, "0.001", true, 0.0254, ""},  {false, "0.0009", false, 0.0254, inRange},
        {false, "50", true, 1270, ""},       {false, "50.0001", false, 1270, inRange},
        {false, "60", false, 1270, inRange}, {false, "0.005", true, 0.127, ""},
    };
    QWidget window;
    auto* edit = new QLineEdit(&window);
    for (const Case& c : cases) {
        CAPTURE(c.metric);
        const std::string text = c.text;
        CAPTURE(text);
        const CapturedMessages captured;
        edit->setText(QString::fromLatin1(c.text));
        double out = -1;
        CHECK(readDimensionInRange(&window, edit, out, c.metric, QStringLiteral("Radius"), false, 0.01, 1000,
                                   0.001, 50) == c.accepted);
        // Much tighter than doctest's default tolerance, so a value that had been rounded to its
        // shown decimals on the way would not slip through.
        CHECK(out == doctest::Approx(c.out).epsilon(1e-12));
        CHECK(edit->text() == QString::fromLatin1(c.text));
        if (c.accepted) {
            CHECK(captured.messages.isEmpty());
        } else {
            REQUIRE(captured.messages.size() == 1);
            CHECK(captured.messages[0].title == "Error");
            CHECK(captured.messages[0].text == QString::fromLatin1(c.message));
        }
    }
}

// Covers a trap in refusing a field: the box takes the focus away, and a line edit losing focus
// sends editingFinished, which could start the same read again. The field has to stay silent until
// the box has closed.
TEST_CASE("readDimensionInRange: a refused inch field is selected and focused, silent while the box is up")
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new QLineEdit(&window);
    auto* other = new QLineEdit(&window);
    layout->addWidget(edit);
    layout->addWidget(other);
    window.show();
    window.activateWindow();
    // Setting the focus works reliably once the window is active, so the test stops here if that
    // does not happen in time.
    REQUIRE(QTest::qWaitForWindowActive(&window, tsupport::kConditionWaitMs));
    edit->setFocus();
    retype(edit, QStringLiteral("60"));
    // Both spies start after the typing, so the keystrokes are not counted.
    QSignalSpy changed(edit, &QLineEdit::textChanged);
    QSignalSpy edited(edit, &QLineEdit::editingFinished);

    // The box takes the focus from the field, as the real one does.
    QStringList seen;
    // Starts at a value no count can take: if the hook did not run, the check for 0 below would
    // fail.
    int signalsWhileUp = -1;
    QWidget* parentSeen = nullptr;
    tsupport::ScopedHook box(setMessageBoxHandler,
                             [&](QWidget* parent, const QString& message, const QString& title) {
                                 parentSeen = parent;
                                 seen << title << message;
                                 other->setFocus();
                                 // Read while the hook is still running, since the total checked
                                 // after the call could not tell when a signal came.
                                 signalsWhileUp = changed.count() + edited.count();
                             });
    double out = 0;
    const bool accepted = readDimensionInRange(&window, edit, out, false, QStringLiteral("Radius"), false,
                                               0.01, 1000, 0.001, 50);

    CHECK_FALSE(accepted);
    CHECK(seen == QStringList{"Error", "'Radius' must be between 0.001 and 50.000 in"});
    CHECK(parentSeen == &window);
    CHECK(signalsWhileUp == 0);
    CHECK(changed.count() + edited.count() == 0);
    // The hook moved the focus to the other field, so the reader must have put it back after the
    // box returned.
    CHECK(QApplication::focusWidget() == edit);
    CHECK(edit->selectedText() == "60");
    CHECK(out == doctest::Approx(1270));
    // The block must be lifted after the refusal, or the field would send nothing for later edits.
    CHECK_FALSE(edit->signalsBlocked());

    // Continues from the state above: the field still holds the refused 60, which now becomes the
    // bound instead of a message.
    SUBCASE("with clamp the same text is accepted as 1270 mm and shown as 50.000")
    {
        const CapturedMessages captured;
        CHECK(readDimensionInRange(&window, edit, out, false, QStringLiteral("Radius"), true, 0.01, 1000,
                                   0.001, 50));
        CHECK(out == doctest::Approx(1270));
        CHECK(edit->text() == "50.000");
        CHECK(captured.messages.isEmpty());
        CHECK(changed.count() == 0);
        // The clamped text reads back as exactly 50 * 25.4 = 1270, with no tolerance.
        double again = 0;
        CHECK(readDimension(edit, again, false));
        CHECK(again == 1270);
    }
}

// Shown digits are rounded, so reading the text back would change a value nobody edited. The tests
// pin that a field remembers the value written to it, for the unit it was written in, until its
// text is edited. Each subcase starts again with a fresh field.
TEST_CASE("shown values read back exactly until the user edits them")
{
    QLineEdit edit;
    double out = 0;

    SUBCASE("a 5 mm length shown in inches")
    {
        // 5 / 25.4 = 0.19685, shown as 0.1969, which taken literally is 5.00126 mm. Reading back
        // exactly 5.0 therefore proves that the value does not come from the text.
        setDimensionText(&edit, false, -1, 5.0);
        CHECK(edit.text() == "0.1969");
        CHECK(readDimension(&edit, out, false));
        CHECK(out == 5.0);
        // A form's OK: the evaluation event goes through the field's expression filter first.
        installDimensionFilter(&edit, ExpressionContext::create({}, false), false);
        CHECK(readDimensionInRange(nullptr, &edit, out, false, "Tab", false, 0, 100, 0, 4));
        CHECK(out == 5.0);
        CHECK(edit.text() == "0.1969");
        // Read in the other units the text means something else: no exact value then.
        CHECK(readDimension(&edit, out, true));
        CHECK(out == doctest::Approx(0.1969));

        // The same digits typed by hand count as an edit even though the text ends up equal, so
        // now the literal 0.1969 * 25.4 = 5.00126 is read.
        retype(&edit, QStringLiteral("0.1969"));
        CHECK(edit.text() == "0.1969");
        CHECK(readDimension(&edit, out, false));
        CHECK(out == doctest::Approx(5.00126).epsilon(1e-12));
    }
    SUBCASE("a 0.2 mm stepover and a third as a number")
    {
        setDimensionText(&edit, false, -1, 0.2);
        CHECK(edit.text() == "0.0079");
        // 0.2 mm shows as 0.0079 in, literally 0.20066 mm. The exact value survives the range
        // check as well as the plain read.
        CHECK(readDimensionInRange(nullptr, &edit, out, false, "Stepover", false, 0.01, 10, 0.0004, 0.4));
        CHECK(out == 0.2);
        setNumberText(&edit, -1, 1.0 / 3.0);
        CHECK(readNumber(&edit, out));
        CHECK(out == 1.0 / 3.0);
        // A plain setText with other text also ends the hold of the exact value: 0.5 is read, not
        // the third written before.
        edit.setText("0.5");
        CHECK(readNumber(&edit, out));
        CHECK(out == 0.5);
    }
    SUBCASE("a writer that finds its text already there still makes it the exact value")
    {
        // "x" makes sure that typing changes the text, so the field is edited and already shows
        // 0.1969 when the writer comes. A writer that returned early on equal text would leave
        // 5.00126 to be read.
        edit.setText("x");
        retype(&edit, QStringLiteral("0.1969"));
        setDimensionText(&edit, false, -1, 5.0);
        CHECK(readDimension(&edit, out, false));
        CHECK(out == 5.0);
    }
    SUBCASE("a 1/16 in depth held as a parameter")
    {
        // Typed as 0.0625 in, the parameter keeps 1.587 mm; shown back in inches that is 0.062.
        auto inches = ExpressionContext::create({}, false);
        // 0.0625 * 25.4 = 1.5875, kept to three decimals as 1.587.
        Parameter depth(0.0);
        depth.fromEditString(inches, "0.0625");
        REQUIRE(depth.getString() == "1.587");
        setExpressionText(&edit, depth, false);
        CHECK(edit.text() == "0.062");
        Parameter p(0.0);
        // Read from its text, 0.062 would become 0.062 * 25.4 = 1.5748, kept as 1.575. The
        // untouched field must give back 1.587 instead, so opening and confirming a form does not
        // alter the depth.
        CHECK(readExpressionDimensionInRange(nullptr, &edit, inches, p, "Depth", false, 0, 100, 0, 4));
        CHECK(p.getString() == "1.587");
        bool ok = true;
        std::string error;
        CHECK(p.toValue(inches, ok, error) == 1.587);
        // Typing the same digits makes the text count again, and the parameter takes the rounded
        // 1.575.
        retype(&edit, QStringLiteral("0.062"));
        CHECK(readExpression(&edit, inches, p));
        CHECK(p.getString() == "1.575");
    }
}

TEST_CASE("label and edit writers")
{
    QLabel label;
    QSignalSpy labelChanged(&label, &QObject::objectNameChanged);
    setDimensionLabel(&label, true, -1, 25.4);
    CHECK(label.text() == "25.400");
    setDimensionLabel(&label, false, -1, 25.4);
    CHECK(label.text() == "1.0000");
    // -0.04 at one decimal rounds to zero and is shown without its sign, as in formatFixed.
    setDimensionLabel(&label, true, 1, -0.04);
    CHECK(label.text() == "0.0");
    setIntLabel(&label, -7);
    CHECK(label.text() == "-7");
    setUnitsLabel(&label, true);
    CHECK(label.text() == "mm");
    setUnitsLabel(&label, false);
    CHECK(label.text() == "in");

    QLineEdit edit;
    QSignalSpy changed(&edit, &QLineEdit::textChanged);
    // Expression fields show three decimals in both units, unlike dimension fields, which use four
    // for inches. A parameter holding a formula such as t/2 is shown as written, without
    // conversion.
    setExpressionText(&edit, Parameter(25.4), false);
    CHECK(edit.text() == "1.000");
    setExpressionText(&edit, Parameter(std::string("t/2")), false);
    CHECK(edit.text() == "t/2");
    setExpressionText(&edit, Parameter(25.4), true);
    CHECK(edit.text() == "25.400");
    CHECK(changed.count() == 0);
    // setTextIfChanged does not block signals: it is silent here because the text is already the
    // same, and the next call with new text sends textChanged once.
    setTextIfChanged(&edit, "25.400");
    CHECK(changed.count() == 0);
    setTextIfChanged(&edit, "abc");
    CHECK(changed.count() == 1);

    Parameter read(0.0);
    auto mm = ExpressionContext::create({}, true);
    // This context has no variables. A plain number with a comma is stored normalised as 12.500,
    // while 2*t keeps its text. readExpression returns true for both, so an unknown variable shows
    // up through isValid() and not through the return value.
    edit.setText("12,5");
    CHECK(readExpression(&edit, mm, read));
    CHECK(read.getString() == "12.500");
    CHECK(read.isValid());
    edit.setText("2*t");
    CHECK(readExpression(&edit, mm, read));
    CHECK(read.getString() == "2*t");
    CHECK_FALSE(read.isValid());
}

TEST_CASE("plain widget writers and readers")
{
    QSlider slider;
    // The widest range an int allows, so the slider itself does not cut any of the values below.
    slider.setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    struct SliderCase
    {
        double in;
        int shown;
    };
    // Fractions are cut toward zero, not rounded: 2.9 gives 2 and -2.9 gives -2. Values beyond the
    // int range stop at its ends, where a bare cast from double would be undefined behaviour.
    const SliderCase sliders[] = {
        {2.9, 2},
        {-2.9, -2},
        {-0.5, 0},
        {1e12, std::numeric_limits<int>::max()},
        {-1e12, std::numeric_limits<int>::min()},
    };
    for (const SliderCase& c : sliders) {
        CAPTURE(c.in);
        setSliderValue(&slider, c.in);
        CHECK(slider.value() == c.shown);
        double back = 0;
        CHECK(readSliderValue(&slider, back));
        CHECK(back == c.shown);
    }

    QSpinBox spin;
    spin.setRange(-10, 10);
    setSpinValue(&spin, 4);
    int i = 0;
    double d = 0;
    CHECK(readSpinValue(&spin, i));
    CHECK(readSpinValue(&spin, d));
    CHECK((i == 4 && d == 4.0));

    QComboBox combo;
    combo.addItems({"a", "b", "c"});
    setComboIndex(&combo, 2);
    // Read into a bool, the combo index means "not the first entry": index 2 gives true and index
    // 0 gives false.
    bool notFirst = false;
    readComboIndex(&combo, i);
    readComboIndex(&combo, notFirst);
    CHECK((i == 2 && notFirst));
    setComboIndex(&combo, 0);
    readComboIndex(&combo, notFirst);
    CHECK_FALSE(notFirst);

    QCheckBox box;
    QGroupBox group;
    // A group box has a check state to read and write only once it is checkable.
    group.setCheckable(true);
    bool checked = false;
    setButtonChecked(&box, true);
    readButtonChecked(&box, checked);
    CHECK(checked);
    setGroupChecked(&group, false);
    readGroupChecked(&group, checked);
    CHECK_FALSE(checked);

    // readText hands over the text with its blanks, while readInt ignores blanks around the
    // number.
    QLineEdit edit(" 42 ");
    QString text;
    readText(&edit, text);
    CHECK(text == " 42 ");
    CHECK(readInt(&edit, i));
    CHECK(i == 42);
    edit.setText("4x");
    // readInt does not accept a leading number as the readers of decimal numbers do: "4x" fails,
    // and the output is set to 0 instead of keeping the 42 from before.
    CHECK_FALSE(readInt(&edit, i));
    CHECK(i == 0);
}

// Compares two readers on the same text. readIntInRange takes a text that is no integer as 0 and
// then applies the range; validateIntField reports it as not a number before any range is looked
// at.
TEST_CASE("integer readers and checks: a text that is not an integer")
{
    struct Case
    {
        const char* text;
        int min, max;
        bool rangeAccepted;
        int rangeOut;
        const char* rangeMessage;
        bool validAccepted;
        const char* validMessage;
    };
    // "2.5" shows the difference: in 1 to 10 the range reader refuses it, since it counts as 0,
    // and hands back 1, but in 0 to 10 it accepts it as 0. The validator refuses it in both ranges
    // with its own message.
    const Case cases[] = {
        {"2.5", 1, 10, false, 1, "'Count' must be between 1 and 10", false, "'2.5' is not a number"},
        {"2.5", 0, 10, true, 0, "", false, "'2.5' is not a number"},
        {"1", 1, 10, true, 1, "", true, ""},
        {"0", 1, 10, false, 1, "'Count' must be between 1 and 10", false, "'Count' must be between 1 and 10"},
        {"10", 1, 10, true, 10, "", true, ""},
        {"11", 1, 10, false, 10, "'Count' must be between 1 and 10", false,
         "'Count' must be between 1 and 10"},
        {"-3", -5, -1, true, -3, "", true, ""},
    };
    QWidget window;
    auto* edit = new QLineEdit(&window);
    for (const Case& c : cases) {
        const std::string text = c.text;
        CAPTURE(text);
        CAPTURE(c.min);
        {
            const CapturedMessages captured;
            edit->setText(c.text);
            // -99 lies outside the ranges in the table, so an untouched output can be told from a
            // bound.
            int out = -99;
            CHECK(readIntInRange(&window, edit, out, c.min, c.max, "Count", false) == c.rangeAccepted);
            CHECK(out == c.rangeOut);
            CHECK(edit->text() == c.text);
            CHECK(captured.messages.size() == (c.rangeAccepted ? 0 : 1));
            if (!c.rangeAccepted)
                CHECK(captured.messages[0].text == c.rangeMessage);
        }
        {
            const CapturedMessages captured;
            int out = -99;
            CHECK(validateIntField(edit, c.min, c.max, "Count", out) == c.validAccepted);
            // On refusal the validator leaves the output as it was, where the range reader writes
            // the nearest bound.
            CHECK(out == (c.validAccepted ? QString(c.text).toInt() : -99));
            CHECK(captured.messages.size() == (c.validAccepted ? 0 : 1));
            if (!c.validAccepted) {
                CHECK(captured.messages[0].title == "Error");
                CHECK(captured.messages[0].text == c.validMessage);
                CHECK(edit->selectedText() == edit->text());
            }
        }
    }

    SUBCASE("clamp writes back through the unblocked integer writer")
    {
        QSignalSpy changed(edit, &QLineEdit::textChanged);
        edit->setText("25");
        // Drops the signal sent by setText, so the one counted below comes from the clamp.
        // Clamping an integer field is heard by listeners, unlike clamping a decimal field.
        changed.clear();
        int out = 0;
        CHECK(readIntInRange(&window, edit, out, 1, 10, "Count", true));
        CHECK(out == 10);
        CHECK(edit->text() == "10");
        CHECK(changed.count() == 1);
    }
}

TEST_CASE("spin box range reader")
{
    QWidget window;
    auto* spin = new QSpinBox(&window);
    // Wider than the 1 to 5 asked of the reader; otherwise the spin box would itself cut the 6 and
    // there would be nothing to refuse.
    spin->setRange(0, 100);
    QLabel label("Passes");
    QSignalSpy changed(spin, qOverload<int>(&QSpinBox::valueChanged));
    int out = 0;
    {
        const CapturedMessages captured;
        spin->setValue(5);
        CHECK(readSpinField(&window, spin, out, 1, 5, &label, false));
        CHECK(out == 5);
        spin->setValue(6);
        // From here on the spy covers both the refused read and the clamp in the next block, and
        // neither may send valueChanged.
        changed.clear();
        CHECK_FALSE(readSpinField(&window, spin, out, 1, 5, &label, false));
        CHECK(out == 5);
        REQUIRE(captured.messages.size() == 1);
        CHECK(captured.messages[0].text == "'Passes' must be between 1 and 5");
        CHECK(spin->value() == 6);
    }
    {
        const CapturedMessages captured;
        // The spin box still holds the refused 6. Clamping sets it to 5 without a signal, so slots
        // connected to valueChanged do not run.
        CHECK(readSpinInRange(&window, spin, out, 1, 5, "Passes", true));
        CHECK(out == 5);
        CHECK(spin->value() == 5);
        CHECK(changed.count() == 0);
        CHECK(captured.messages.isEmpty());
    }
}

TEST_CASE("validate checks: 4 decimals, inches spelled out, no parent for the box")
{
    struct Case
    {
        bool metric;
        const char* text;
        bool accepted;
        double out;
        const char* message;
    };
    // The limits are given in millimetres and converted for inches: 0.1 / 25.4 = 0.0039 and 50 /
    // 25.4 = 1.9685. Typing that upper limit gives 1.9685 * 25.4 = 49.9999 mm, just inside. The
    // empty text counts as 0 and is refused. On refusal out stays at its starting 0 and does not
    // become a bound.
    const Case cases[] = {
        {true, "50", true, 50, ""},
        {true, "50.01", false, 0, "'Depth' must be between 0.1000 and 50.0000 mm"},
        {false, "1.9685", true, 49.9999, ""},
        {false, "2", false, 0, "'Depth' must be between 0.0039 and 1.9685 inches"},
        {false, "", false, 0, "'Depth' must be between 0.0039 and 1.9685 inches"},
    };
    auto* edit = new QLineEdit;
    // The field has no parent widget that would delete it, so this pointer owns it.
    const std::unique_ptr<QLineEdit> owner(edit);
    for (const Case& c : cases) {
        const std::string text = c.text;
        CAPTURE(text);
        // Starts as a non-null pointer, so finding nullptr later proves that the box was called
        // with no parent.
        QWidget* parentSeen = edit;
        QStringList seen;
        tsupport::ScopedHook box(setMessageBoxHandler, [&](QWidget* p, const QString& m, const QString& t) {
            parentSeen = p;
            seen << t << m;
        });
        edit->setText(c.text);
        double out = 0;
        const bool accepted = validateDimensionField(edit, c.metric, "Depth", out, 0.1, 50);
        CHECK(accepted == c.accepted);
        CHECK(out == doctest::Approx(c.out).epsilon(1e-9));
        if (!c.accepted) {
            CHECK(parentSeen == nullptr);
            CHECK(seen == QStringList{"Error", c.message});
            CHECK(edit->selectedText() == edit->text());
        }
    }

    const CapturedMessages captured;
    edit->setText("7");
    double out = 0;
    // 7 is above 6.25 and refused; the next call raises the limit to 7 and accepts it, as bounds
    // are inclusive. Plain numbers get four decimals here and no unit.
    CHECK_FALSE(validateNumberField(edit, "Angle", out, 0.5, 6.25));
    CHECK(validateNumberField(edit, "Angle", out, 0.5, 7));
    CHECK(out == 7);
    REQUIRE(captured.messages.size() == 1);
    CHECK(captured.messages[0].text == "'Angle' must be between 0.5000 and 6.2500");
}

// The accept argument decides what happens to a value outside the range: without it the read is
// refused with a message, with it the value passes as it is, unclamped. Either way the parameter
// receives the evaluated expression.
TEST_CASE("readExpressionDimensionInRange: evaluated with the context, refused, accepted or reported")
{
    VariableTable vars;
    vars.addVariable("t", "Thickness", 10);
    struct Case
    {
        bool metric;
        const char* text;
        bool accept;
        bool result;
        double value; // mm
        const char* message;
        bool focused;
    };
    // A variable is taken in the units of the context: with t = 10, t/2 is 5 mm in a metric
    // context but 5 in = 127 mm in an inch one, which is above the limit of 4 in. A unit written
    // in the text, as in 1in, takes precedence over the context's unit.
    const Case cases[] = {
        {true, "t/2", false, true, 5, "", false},
        {true, "1in", false, true, 25.4, "", false},
        {true, "t*20", false, false, 200, "'Depth' must be between 0.000 and 100.000 mm", true},
        {true, "t*20", true, true, 200, "", false},
        {true, "100", false, true, 100, "", false},
        {true, "100.001", false, false, 100.001, "'Depth' must be between 0.000 and 100.000 mm", true},
        {false, "1", false, true, 25.4, "", false},
        {false, "t/2", false, false, 127, "'Depth' must be between 0.000 and 4.000 in", true},
        {false, "4", false, true, 101.6, "", false},
    };
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new QLineEdit(&window);
    auto* other = new QLineEdit(&window);
    layout->addWidget(edit);
    layout->addWidget(other);
    window.show();
    window.activateWindow();
    REQUIRE(QTest::qWaitForWindowActive(&window, tsupport::kConditionWaitMs));
    for (const Case& c : cases) {
        CAPTURE(c.metric);
        const std::string text = c.text;
        CAPTURE(text);
        // The unit belongs to the context, so each row needs its own.
        auto context = ExpressionContext::create(vars, c.metric);
        // Moves the focus away first, so finding it on edit after the call can come only from a
        // refusal in this row.
        other->setFocus();
        edit->setText(c.text);
        const CapturedMessages captured;
        Parameter p(0.0);
        CHECK(readExpressionDimensionInRange(&window, edit, context, p, "Depth", c.accept, 0, 100, 0, 4) ==
              c.result);
        CHECK(edit->text() == c.text);
        bool ok = true;
        std::string error;
        // Checked for refused rows too: t*20 leaves 200 in the parameter although the limit is
        // 100, so a caller must go by the returned result and not by the parameter.
        CHECK(p.toValue(context, ok, error) == doctest::Approx(c.value));
        CHECK(captured.messages.size() == (*c.message ? 1 : 0));
        if (*c.message)
            CHECK(captured.messages[0].text == c.message);
        CHECK((QApplication::focusWidget() == edit) == c.focused);
    }

    SUBCASE("a text that does not evaluate names the field and the evaluator's error, without focus")
    {
        auto context = ExpressionContext::create(vars, true);
        std::string evaluatorError;
        bool ok = true;
        // Asks the evaluator for its own error text, so the test does not depend on that wording.
        context->evaluate("2+", ok, evaluatorError);
        REQUIRE_FALSE(ok);
        other->setFocus();
        edit->setText("2+");
        const CapturedMessages captured;
        Parameter p(7.0);
        // accept is true here and the read still fails: it lets values outside the range pass, not
        // texts that have no value.
        CHECK_FALSE(readExpressionDimensionInRange(&window, edit, context, p, "Depth", true, 0, 100, 0, 4));
        REQUIRE(captured.messages.size() == 1);
        CHECK(captured.messages[0].title == "Error");
        CHECK(captured.messages[0].text == "Error in 'Depth', " + QString::fromStdString(evaluatorError));
        CHECK(QApplication::focusWidget() == other);
        CHECK(edit->selectedText().isEmpty());
    }
}

TEST_CASE("the inch interval derived from millimetres")
{
    struct Case
    {
        double mm;
        double down; // step 0.01
        double up;   // step 1
    };
    // Down cuts to the step below and up goes to the next whole step: 10000 mm is 393.70 in,
    // giving 393.7 and 394. A value already on a step stays there, as 3.5 does going down.
    // Negative values mirror this around zero: -30 mm is -1.18 in, giving -1.18 and -2.
    const Case cases[] = {
        {0, 0, 0}, {0.01, 0, 1}, {1, 0.03, 1}, {25.4 * 3.5, 3.5, 4}, {10000, 393.7, 394}, {-30, -1.18, -2},
    };
    for (const Case& c : cases) {
        CAPTURE(c.mm);
        CHECK(snapDownInches(c.mm, 0.01) == doctest::Approx(c.down));
        CHECK(snapUpInches(c.mm, 1.0) == doctest::Approx(c.up));
    }

    auto inches = ExpressionContext::create({}, false);
    QLineEdit edit("395");
    const CapturedMessages captured;
    Parameter p(0.0);
    // With only millimetre limits given, the inch interval is derived from them: 0.01 mm becomes 0
    // and 10000 mm becomes 394 in. So 395 is refused, while 394 passes although it is 10007.6 mm.
    CHECK_FALSE(readExpressionDimensionNamed(nullptr, &edit, inches, p, "Length", false, 0.01, 10000));
    edit.setText("394");
    CHECK(readExpressionDimensionNamed(nullptr, &edit, inches, p, "Length", false, 0.01, 10000));
    REQUIRE(captured.messages.size() == 1);
    CHECK(captured.messages[0].text == "'Length' must be between 0.000 and 394.000 in");
}

TEST_CASE("readExpressionDimensionInRange: an inch bound typed exactly is accepted, past it refused")
{
    // Plain numbers are kept to 0.001 mm, so the typed bound lands just outside its mm value.
    struct Case
    {
        bool metric;
        const char* text;
        bool accepted;
    };
    // 0.001 in is 0.0254 mm, kept as 0.025, which is below the bound unless the check allows for
    // that rounding. The allowance must stay small: 0.0009 in is kept as 0.023 mm and 50.0001 in
    // as 1270.003 mm, and both are refused.
    const Case cases[] = {
        {false, "0.001", true},    {false, "0.0009", false},  {false, "50", true},
        {false, "50.0001", false}, {false, "0.001*1", true},  {true, "0.01", true},
        {true, "0.0094", false},   {true, "1000.001", false},
    };
    for (const Case& c : cases) {
        const std::string text = c.text;
        CAPTURE(text);
        CAPTURE(c.metric);
        auto context = ExpressionContext::create({}, c.metric);
        QLineEdit edit(c.text);
        const CapturedMessages captured;
        Parameter p(0.0);
        CHECK(readExpressionDimensionInRange(nullptr, &edit, context, p, "Radius", false, 0.01, 1000, 0.001,
                                             50) == c.accepted);
        CHECK(captured.messages.size() == (c.accepted ? 0 : 1));
    }
}

TEST_CASE("named readers skip a field hidden in its form")
{
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* group = new QGroupBox(&form);
    auto* inner = new QVBoxLayout(group);
    auto* edit = new QLineEdit("500", group);
    inner->addWidget(edit);
    layout->addWidget(group);
    // Counts the evaluation events, which shows whether a reader touched the field at all. Its
    // result equals the field's text, so evaluating changes nothing.
    Evaluator evaluator;
    evaluator.result = "500";
    edit->installEventFilter(&evaluator);
    const CapturedMessages captured;

    // Hides the group and not the field itself: a field inside a hidden container must count as
    // hidden too.
    group->hide();
    double out = -1;
    // 500 is far outside both ranges, yet a hidden field reports success, so it cannot keep the
    // user from confirming the form. The output keeps its -1, no event is sent and no message
    // appears.
    CHECK(readDimensionNamed(&form, edit, out, true, "Width", 0, 10, 0, 1));
    CHECK(readNumberNamed(&form, edit, out, "Width", 0, 10));
    CHECK(out == -1);
    CHECK(evaluator.seen == 0);
    CHECK(captured.messages.isEmpty());

    // Shown again (the form itself need not be on screen) the field is read and refused.
    group->show();
    CHECK_FALSE(readDimensionNamed(&form, edit, out, true, "Width", 0, 10, 0, 1));
    CHECK_FALSE(readNumberNamed(&form, edit, out, "Width", 0, 10));
    // Both readers hand back the upper bound of the refused 500, and each of them evaluated the
    // field once.
    CHECK(out == 10);
    CHECK(evaluator.seen == 2);
    CHECK(captured.messages.size() == 2);
}

TEST_CASE("setVectorSelectionText: counts, plurals and the first layer's name as plain text")
{
    formtests::DocFixture f;
    Layer a;
    a.name = "A";
    Layer b;
    b.name = "<b>B</b>";
    Layer lone;
    lone.name = "Lone";
    f.doc->setLayers({a, b, lone});
    // Adds count two-point elements on the given layer, so the layers hold 3, 2 and 1 elements for
    // the expected texts below.
    auto put = [&](const Layer& layer, int count) {
        for (int i = 0; i < count; ++i) {
            auto e = createPolygonElement(QPolygonF(QVector<QPointF>{QPointF(i, 0), QPointF(i + 1, 1)}));
            e->setLayer(layer);
            f.doc->addElement(e);
        }
    };
    put(a, 3);
    put(b, 2);
    put(lone, 1);

    struct Case
    {
        QStringList ids;
        QStringList layers;
        QString text;
    };
    // As soon as a layer is listed, its elements are counted and the single ids are left out: "x"
    // with layer A gives 3, not 4. Several layers are summed, 3 + 2 = 5, under the name of the
    // first. An unknown layer counts 0 and has an empty name.
    const Case cases[] = {
        {{}, {}, "0 Vectors selected"},
        {{"x"}, {}, "1 Vector selected"},
        {{"x", "y"}, {}, "2 Vectors selected"},
        {{"x"}, {a.uuid}, "3 Vectors from layer \"A\""},
        {{}, {a.uuid, b.uuid}, "5 Vectors from layer \"A\""},
        {{}, {lone.uuid}, "1 Vector from layer \"Lone\""},
        {{}, {b.uuid}, "2 Vectors from layer \"<b>B</b>\""},
        {{}, {"no-such-layer"}, "0 Vectors from layer \"\""},
    };
    QLabel label;
    for (const Case& c : cases) {
        CAPTURE(c.text);
        setVectorSelectionText(&label, f.doc.get(), ToolpathSelection{c.ids, c.layers});
        CHECK(label.text() == c.text);
        // Plain text is required because layer names come from the user: as rich text, <b>B</b>
        // would show a bold B and lose its tags.
        CHECK(label.textFormat() == Qt::PlainText);
    }
}

TEST_CASE("checkVeeCutter")
{
    qvTool tool;
    const CapturedMessages captured;
    tool.setAngle(0);
    CHECK_FALSE(checkVeeCutter(tool, "V-Bit"));
    CHECK_FALSE(checkVeeCutter(tool, QString()));
    // Any angle above zero is enough, however small, so this call adds no message and the total
    // stays at the two refusals above.
    tool.setAngle(0.001);
    CHECK(checkVeeCutter(tool, "V-Bit"));
    REQUIRE(captured.messages.size() == 2);
    CHECK(captured.messages[0].text == "'V-Bit' must be a vee cutter");
    CHECK(captured.messages[1].text == "Selected tool is not a vee cutter");
    CHECK(captured.messages[1].title == "Error");
}

TEST_CASE("widget helpers: title font, picture buttons, dialog size, enabling a nested layout")
{
    QLabel title("Move");
    setTitleFont(&title);
    CHECK(title.font().pointSize() == 20);
    CHECK(title.font().weight() == 75);

    QPushButton button("text");
    setIconButton(&button, ":/qml/images/move.png");
    CHECK(button.text().isEmpty());
    CHECK(button.styleSheet() ==
          "QPushButton {border-image:url(:/qml/images/move.png); width: 32px; height: 32px;} "
          "QToolTip {border-image: none; } ");

    QDialog dialog;
    // Sets the help button hint first, so the check below sees fixDialogSize remove it and does
    // not pass merely because it was absent.
    dialog.setWindowFlags(dialog.windowFlags() | Qt::WindowContextHelpButtonHint);
    auto* dialogLayout = new QVBoxLayout(&dialog);
    dialogLayout->addWidget(new QLabel("a long text that sets the width of the dialog"));
    fixDialogSize(&dialog);
    CHECK_FALSE(dialog.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
    CHECK(dialog.size() == dialog.sizeHint());

    QWidget form;
    auto* outer = new QVBoxLayout(&form);
    auto* first = new QLineEdit;
    auto* nested = new QHBoxLayout;
    auto* second = new QLineEdit;
    auto* deeper = new QVBoxLayout;
    auto* third = new QCheckBox;
    outer->addWidget(first);
    // The stretch is a layout item with neither a widget nor a layout in it; the recursion has to
    // step over it to reach the nested layouts behind.
    outer->addStretch();
    outer->addLayout(nested);
    nested->addWidget(second);
    nested->addLayout(deeper);
    deeper->addWidget(third);
    // A child of the form that is in no layout. It stays enabled, which shows that the helper
    // follows layout items and not the children of the widget.
    auto* outside = new QLineEdit(&form);
    setEnabledRecursive(outer, false);
    CHECK_FALSE(first->isEnabled());
    CHECK_FALSE(second->isEnabled());
    CHECK_FALSE(third->isEnabled());
    CHECK(outside->isEnabled());
    // Starting from the nested layout enables its own fields and the deeper ones, while first,
    // which belongs to the outer layout, stays disabled.
    setEnabledRecursive(nested, true);
    CHECK_FALSE(first->isEnabled());
    CHECK(third->isEnabled());
    // A null layout is accepted and must simply return; the test passes by not crashing.
    setEnabledRecursive(nullptr, true);
}

// Guards the way messages are put together: with chained QString::arg calls, a %1 or %2 inside a
// label or a typed text would be taken for a placeholder and replaced by a bound. The label "Cut
// %2 %1" must come out unchanged beside the real limits.
TEST_CASE("labels and texts holding placeholders are shown as they are")
{
    const CapturedMessages captured;
    QLineEdit edit("20");
    double out = 0;
    int count = 0;
    CHECK_FALSE(readDimensionInRange(nullptr, &edit, out, true, "Cut %2 %1", false, 0, 10, 0, 1));
    CHECK_FALSE(readIntInRange(nullptr, &edit, count, 0, 10, "Pass %3", false));
    edit.setText("%1");
    CHECK_FALSE(validateIntField(&edit, 0, 10, "Count", count));
    REQUIRE(captured.messages.size() == 3);
    CHECK(captured.messages[0].text == "'Cut %2 %1' must be between 0.000 and 10.000 mm");
    CHECK(captured.messages[1].text == "'Pass %3' must be between 0 and 10");
    CHECK(captured.messages[2].text == "'%1' is not a number");
}
