/*
 * Checks how a line edit evaluates arithmetic and units through its installed event filter. Input
 * reaches the filter in three ways: the '=' key, an evaluation event sent to the edit, and the
 * range readers and checks that forms use. After each one the tests compare the text, signals,
 * error message and tool-tip timer that are left. Contexts are either built on the spot or shared
 * with a document, and the latter show which filters follow a change of the document's units.
 * Results are also compared with Python and GNU units, and the last case receives its keys from
 * another process under Xvfb.
 */
#include "app/CommandDispatcher.h"
#include "forms/EvaluateExpression.h"
#include "forms/ExpressionEventFilter.h"
#include "forms/FormFields.h"

#include "app/QuarvelWindow.h"

#include "conditionwait.h"
#include "formsfixture.h"
#include "messagecapture.h"
#include "qtstrings.h"
#include "testsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWidget>

#include <doctest/doctest.h>

#include <cmath>
#include <memory>
#include <sstream>

namespace {

// Selects the filter that a table row gets. The two lengths use the same installer and differ only
// in the unit flag.
enum class Field
{
    Millimetres,
    Inches,
    Number,
    Integer
};

// The returned filter is for looking at only: it belongs to the edit and goes away with it.
ExpressionEventFilter* install(QLineEdit* edit, Field field, const ExpressionContextConstPtr& context)
{
    switch (field) {
    case Field::Millimetres:
        return installDimensionFilter(edit, context, true);
    case Field::Inches:
        return installDimensionFilter(edit, context, false);
    case Field::Number:
        return installNumberFilter(edit, context);
    case Field::Integer:
        return installIntegerFilter(edit, context);
    }
    // Reached only by a value outside the enumeration.
    return nullptr;
}

// A shown form with one field and a neighbour to take the focus.
struct Form
{
    Form()
    {
        auto* layout = new QVBoxLayout(&widget);
        edit = new QLineEdit(&widget);
        other = new QLineEdit(&widget);
        layout->addWidget(edit);
        layout->addWidget(other);
        widget.show();
        widget.activateWindow();
        // Key focus needs an active window. The outcome is stored and not checked here, so each
        // test must require it before it relies on focus or typed keys.
        active = QTest::qWaitForWindowActive(&widget, tsupport::kConditionWaitMs);
        edit->setFocus();
    }
    // Types the text, then "=" (or whatever the last character is) as keys.
    void type(const QString& text)
    {
        // Clearing and typing send textChanged themselves, so a test that counts signals attaches
        // its spies after this call.
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    // Parent of both edits, which is why they are plain pointers that nobody deletes.
    QWidget widget;
    QLineEdit* edit = nullptr;
    QLineEdit* other = nullptr;
    bool active = false;
};

// Asks the evaluator itself for its message, so the tables below check that the filter passes the
// text on without fixing its wording.
std::string evaluatorError(const std::string& text)
{
    bool ok = true;
    std::string error;
    ExpressionContext::create({}, true)->evaluate(text, ok, error);
    return error;
}

} // namespace

TEST_CASE("'=' writes the result in the field's units or mode, and is never inserted")
{
    formtests::DocFixture f;
    f.doc->setDisplayMM(true);
    struct Case
    {
        Field field;
        const char* typed;
        const char* shown;
        // Signals caused by the '=' key alone, counted after the typing is over.
        int textChanged;
        int returnPressed;
        std::string message;
    };
    // Bare numbers are in the field's unit, so "1in+5mm" is 25.4 + 5 = 30.400 in millimetres and 1
    // + 5/25.4 = 1.1969 in inches. A result that rounds to zero loses its minus sign. Integers
    // round halves upwards, 2.5 to 3 but -2.5 to -2, and results beyond the int range stop at its
    // ends. A success sends returnPressed even when the text was already right; a failure leaves
    // the text alone and sends nothing.
    const Case cases[] = {
        {Field::Millimetres, "10+5", "15.000", 1, 1, ""},
        {Field::Millimetres, "15.000", "15.000", 0, 1, ""},
        {Field::Millimetres, "1in+5mm", "30.400", 1, 1, ""},
        {Field::Millimetres, "-0.0004", "0.000", 1, 1, ""},
        {Field::Inches, "1", "1.0000", 1, 1, ""},
        {Field::Inches, "1in+5mm", "1.1969", 1, 1, ""},
        {Field::Number, "2*3", "6.000", 1, 1, ""},
        {Field::Number, "1/3", "0.333", 1, 1, ""},
        {Field::Number, "3mm", "3mm", 0, 0, "Expression doesn't support units"},
        // The integer writer sends its own textChanged, then the filter sends one more.
        {Field::Integer, "5/2", "3", 2, 1, ""},
        {Field::Integer, "-5/2", "-2", 2, 1, ""},
        {Field::Integer, "3", "3", 0, 1, ""},
        {Field::Integer, "7/2-0.0001", "3", 2, 1, ""},
        {Field::Integer, "1000000*1000000", "2147483647", 2, 1, ""},
        {Field::Integer, "-1000000*1000000", "-2147483648", 2, 1, ""},
        {Field::Millimetres, "1/0", "1/0", 0, 0, "The result is not a finite number"},
        {Field::Integer, "0/0", "0/0", 0, 0, "The result is not a finite number"},
        {Field::Millimetres, "2+", "2+", 0, 0, evaluatorError("2+")},
        {Field::Millimetres, "2*x", "2*x", 0, 0, evaluatorError("2*x")},
    };
    for (const Case& c : cases) {
        const std::string typed = c.typed;
        CAPTURE(typed);
        CAPTURE(static_cast<int>(c.field));
        Form form;
        REQUIRE(form.active);
        // The integer rows go through the document's installer and the others only borrow its
        // context, so both ways of installing are covered.
        ExpressionEventFilter* filter = c.field == Field::Integer
                                            ? installDocIntegerFilter(form.edit, f.doc.get())
                                            : install(form.edit, c.field, f.doc->expressionContext());
        REQUIRE(filter);
        form.type(QString::fromLatin1(c.typed));
        QSignalSpy changed(form.edit, &QLineEdit::textChanged);
        QSignalSpy returned(form.edit, &QLineEdit::returnPressed);
        QTest::keyClick(form.edit, '=');
        CHECK(form.edit->text() == QString::fromLatin1(c.shown));
        CHECK(changed.count() == c.textChanged);
        // With two textChanged signals from an integer field, the last one must carry the final
        // text, since a listener keeps what it heard last.
        if (!changed.isEmpty())
            CHECK(changed.last().at(0).toString() == QString::fromLatin1(c.shown));
        CHECK(returned.count() == c.returnPressed);
        CHECK(filter->message() == QString::fromStdString(c.message));
        // The timer that leads to the tool tip runs exactly when there is an error to show.
        CHECK(filter->timer()->isActive() == !c.message.empty());
        // The returnPressed sent by '=' must not move the user on to the next field.
        CHECK(QApplication::focusWidget() == form.edit);
    }
}

TEST_CASE("results agree with Python's arithmetic and GNU units")
{
    const char* expressions[] = {"10+5",        "(2+3)*4/8", "-3+10/4",      "1in+5mm",
                                 "2*(1in-3mm)", "1/3",       "-(2.5+0.5)*-2"};
    auto mm = ExpressionContext::create({}, true);
    auto inches = ExpressionContext::create({}, false);
    // Python evaluates each expression once per field unit, after turning a number with a unit
    // into a product. For the millimetre field "1in+5mm" becomes (1*25.4)+(5*1.0) = 30.400, and
    // for the inch field (1*1.0)+(5*1/25.4) = 1.1969.
    std::string script = "import re\nfor e in [";
    QStringList ours;
    for (const char* e : expressions) {
        script += "'" + std::string(e) + "',";
        QLineEdit a(e);
        QLineEdit b(e);
        installDimensionFilter(&a, mm, true);
        installDimensionFilter(&b, inches, false);
        // The edits are never shown; the key event goes straight to the widget, so neither focus
        // nor an active window is needed.
        QTest::keyClick(&a, '=');
        QTest::keyClick(&b, '=');
        ours << a.text() + " " + b.text();
    }
    // A number with a unit counts in the field's units; the bare result is in them already.
    script += R"(]:
    def value(text, inch, mm):
        text = re.sub(r'([0-9.]+)in', r'(\1*%r)' % inch, text)
        text = re.sub(r'([0-9.]+)mm', r'(\1*%r)' % mm, text)
        return eval(text)
    print('%.3f %.4f' % (value(e, 25.4, 1.0), value(e, 1.0, 1 / 25.4)))
)";
    const auto r = tsupport::RunPython(script);
    REQUIRE(r.exitCode == 0);
    // Compared as text, so the number of decimals is checked as well. Python's print ends each
    // line with a newline, and join leaves the last one out.
    CHECK(ours.join("\n").toStdString() + "\n" == r.out);

    // An outside tool that knows units: 1 in + 5 mm.
    for (const char* unit : {"mm", "in"}) {
        // The terse option prints the bare number, which can be parsed directly.
        const auto u = tsupport::RunProgram("units", {"-t", "1 in + 5 mm", unit});
        REQUIRE_MESSAGE(u.exitCode == 0, "GNU units is needed (scripts/install-deps.sh installs it)");
        const double expected = std::stod(u.out);
        QLineEdit edit("1in+5mm");
        installDimensionFilter(&edit, std::string(unit) == "mm" ? mm : inches, std::string(unit) == "mm");
        QTest::keyClick(&edit, '=');
        CAPTURE(unit);
        // Allows half of the last shown digit. In inches the value is 1.19685 and the field shows
        // 1.1969, a difference just under 0.00005.
        CHECK(std::fabs(edit.text().toDouble() - expected) <= (std::string(unit) == "mm" ? 0.0005 : 0.00005));
    }
}

TEST_CASE("a failed '=' shows its error as the field's tool tip a moment later")
{
    Form form;
    REQUIRE(form.active);
    // A recognisable tip of the edit's own, so the end of the test can tell it from the error.
    form.edit->setToolTip("own tip");
    ExpressionEventFilter* filter = installNumberFilter(form.edit, ExpressionContext::create({}, true));
    // A tip left by an earlier case would satisfy the checks below. Hiding may take a moment,
    // hence the wait.
    QToolTip::hideText();
    REQUIRE(tsupport::WaitUntil([] { return !QToolTip::isVisible(); }));

    form.type("3mm=");
    CHECK(form.edit->text() == "3mm");
    CHECK(filter->timer()->isSingleShot());
    CHECK(filter->timer()->interval() == 100);
    CHECK(filter->timer()->isActive());
    // Not at once: the tip follows from the timer.
    CHECK_FALSE(QToolTip::isVisible());
    CHECK(tsupport::WaitUntil([] { return QToolTip::isVisible(); }));
    CHECK(QToolTip::text() == "Expression doesn't support units");

    // Hovering shows the same error until an evaluation succeeds.
    QToolTip::hideText();
    REQUIRE(tsupport::WaitUntil([] { return !QToolTip::isVisible(); }));
    // The event Qt sends when the mouse rests on a widget, made by hand so that no pointer has to
    // move. A true result means that it was handled.
    QHelpEvent hover(QEvent::ToolTip, QPoint(1, 1), form.edit->mapToGlobal(QPoint(1, 1)));
    CHECK(QCoreApplication::sendEvent(form.edit, &hover));
    CHECK(QToolTip::text() == "Expression doesn't support units");

    // Clearing and retyping alone do not count; the successful '=' is what empties the message.
    form.type("3=");
    CHECK(form.edit->text() == "3.000");
    CHECK(filter->message().isEmpty());
    QHelpEvent again(QEvent::ToolTip, QPoint(1, 1), form.edit->mapToGlobal(QPoint(1, 1)));
    QCoreApplication::sendEvent(form.edit, &again);
    // With no error left, the hover falls back to the tip set on the edit at the start.
    CHECK(tsupport::WaitUntil([] { return QToolTip::text() == "own tip"; }));
}

TEST_CASE("the evaluation event of a form's read: rewritten quietly, never a returnPressed")
{
    formtests::DocFixture f;
    struct Case
    {
        Field field;
        const char* text;
        const char* after;
        int textChanged;
    };
    // Length and number fields are rewritten without a textChanged, while an integer field sends
    // one if its text changes. The last two rows fail to evaluate and keep their text.
    const Case cases[] = {
        {Field::Millimetres, "2*3", "6.000", 0}, {Field::Inches, "1/4", "0.2500", 0},
        {Field::Number, "2*3", "6.000", 0},      {Field::Integer, "5/2", "3", 1},
        {Field::Integer, "3", "3", 0},           {Field::Millimetres, "2+", "2+", 0},
        {Field::Number, "3mm", "3mm", 0},
    };
    for (const Case& c : cases) {
        const std::string text = c.text;
        CAPTURE(text);
        QLineEdit edit(c.text);
        ExpressionEventFilter* filter = c.field == Field::Integer
                                            ? installDocIntegerFilter(&edit, f.doc.get())
                                            : install(&edit, c.field, f.doc->expressionContext());
        QSignalSpy changed(&edit, &QLineEdit::textChanged);
        QSignalSpy returned(&edit, &QLineEdit::returnPressed);
        EvaluateExpression event;
        // Delivered synchronously, so the text can be compared right after. The event is reported
        // as handled for the failing rows too.
        CHECK(QCoreApplication::sendEvent(&edit, &event));
        CHECK(edit.text() == c.after);
        CHECK(changed.count() == c.textChanged);
        CHECK(returned.count() == 0);
        // Unlike '=', a failed evaluation here leaves no message and starts no tool tip; reporting
        // is left to the reader that sent the event.
        CHECK(filter->message().isEmpty());
        CHECK_FALSE(filter->timer()->isActive());
    }

    // doctest starts the test case again from the top for each subcase, so the table above runs
    // before both of them.
    SUBCASE("a failed evaluation is refused, never read by its leading number")
    {
        QLineEdit edit("3mm");
        installNumberFilter(&edit, f.doc->expressionContext());
        const CapturedMessages captured;
        // Lies outside the range of 0 to 10, so finding it afterwards proves that the refused read
        // did not write. The leading 3 of "3mm" would have been inside the range and accepted.
        double out = -1;
        CHECK_FALSE(readNumberInRange(nullptr, &edit, out, "Scale", false, 0, 10));
        CHECK(out == -1);
        CHECK(edit.text() == "3mm");
        REQUIRE(captured.messages.size() == 1);
        CHECK(captured.messages[0].text.startsWith("Error in 'Scale', "));
    }
    SUBCASE("an edit without a filter ignores the event")
    {
        QLineEdit edit("2*3");
        EvaluateExpression event;
        QCoreApplication::sendEvent(&edit, &event);
        CHECK(edit.text() == "2*3");
    }
}

TEST_CASE("range readers and checks read a filtered field as the filter evaluates it, or refuse it")
{
    // Wide ranges, so that only the reading decides. NaN: refused as an expression.
    const double kRefused = std::nan("");
    struct Case
    {
        Field field;
        const char* text;
        double value; // millimetres for a length
    };
    // Expected lengths are in millimetres whatever the field's unit: "1/4" in an inch field is
    // 0.25 * 25.4 = 6.35, and "2*3" is 6 in = 152.4. "600abc" starts with a usable number and must
    // still be refused.
    const Case cases[] = {
        {Field::Millimetres, "12", 12},
        {Field::Millimetres, "1/4in", 6.35},
        {Field::Millimetres, "0.25in", 6.35},
        {Field::Millimetres, "1/4", 0.25},
        {Field::Millimetres, "2*3", 6},
        {Field::Millimetres, "600abc", kRefused},
        {Field::Millimetres, "5abc", kRefused},
        {Field::Inches, "2", 50.8},
        {Field::Inches, "1/4in", 6.35},
        {Field::Inches, "0.25in", 6.35},
        {Field::Inches, "1/4", 6.35},
        {Field::Inches, "6.35mm", 6.35},
        {Field::Inches, "2*3", 152.4},
        {Field::Inches, "600abc", kRefused},
        {Field::Number, "45", 45},
        {Field::Number, "1/4", 0.25},
        {Field::Number, "2*3", 6},
        {Field::Number, "1/4in", kRefused},
        {Field::Number, "5abc", kRefused},
        {Field::Integer, "7", 7},
        {Field::Integer, "2*3", 6},
        {Field::Integer, "600abc", kRefused},
    };
    // A metric context serves the inch rows as well, since the unit flag given to the installer
    // decides how such a field reads.
    const ExpressionContextConstPtr context = ExpressionContext::create({}, true);
    for (const bool checked : {false, true}) {
        for (const Case& c : cases) {
            CAPTURE(checked);
            CAPTURE(int(c.field));
            CAPTURE(std::string(c.text));
            QWidget window;
            auto* edit = new QLineEdit(QString::fromLatin1(c.text), &window);
            install(edit, c.field, context);
            const CapturedMessages captured;
            const bool metric = c.field != Field::Inches;
            // A marker for "not written": no row expects -1, so a refused read that changed the
            // output would be noticed.
            double value = -1;
            bool accepted = false;
            // Two ways to the same result. Here evaluation and range check are separate calls, and
            // the second is skipped once the first has refused; the readers in the other branch do
            // both in one call.
            if (checked) {
                // A check evaluates first, then reads what the filter left.
                accepted = evaluateChecked(edit, "Depth");
                int count = -1;
                if (accepted && c.field == Field::Integer) {
                    accepted = validateIntField(edit, -100000, 100000, "Depth", count);
                    value = count;
                } else if (accepted && c.field == Field::Number)
                    accepted = validateNumberField(edit, "Depth", value, -1e5, 1e5);
                else if (accepted)
                    accepted = validateDimensionField(edit, metric, "Depth", value, -1e5, 1e5);
            } else if (c.field == Field::Integer) {
                int count = -1;
                accepted = readIntInRange(&window, edit, count, -100000, 100000, "Depth", false);
                value = count;
            } else if (c.field == Field::Number) {
                accepted = readNumberInRange(&window, edit, value, "Depth", false, -1e5, 1e5);
            } else {
                accepted =
                    readDimensionInRange(&window, edit, value, metric, "Depth", false, -1e5, 1e5, -4e3, 4e3);
            }
            if (std::isnan(c.value)) {
                CHECK_FALSE(accepted);
                // Refusal must leave the output, the text and the number of boxes predictable:
                // nothing written, the user's typing kept and a single message that names the
                // field.
                CHECK(value == -1);
                CHECK(edit->text() == QString::fromLatin1(c.text));
                REQUIRE(captured.messages.size() == 1);
                CHECK(captured.messages[0].title == "Error");
                CHECK(captured.messages[0].text.startsWith("Error in 'Depth', "));
                CHECK(captured.messages[0].text.size() > QString("Error in 'Depth', ").size());
                if (QByteArray(c.text).endsWith("abc"))
                    CHECK(captured.messages[0].text == "Error in 'Depth', Invalid Token");
            } else {
                CHECK(accepted);
                CHECK(captured.messages.isEmpty());
                // The checks read the shown digits, three or four decimals.
                CHECK(value == doctest::Approx(c.value).epsilon(checked ? 1e-4 : 1e-9));
            }
        }
    }
}

TEST_CASE("Return leaves an expression as typed; the form's read evaluates it")
{
    Form form;
    REQUIRE(form.active);
    installDimensionFilter(form.edit, ExpressionContext::create({}, true), true);
    // No '=' at the end, so nothing has been evaluated when Return is pressed.
    form.type("2*3");
    QTest::keyClick(form.edit, Qt::Key_Return);
    // Leaving the field must not trigger an evaluation either.
    form.other->setFocus();
    CHECK(form.edit->text() == "2*3");
    const CapturedMessages captured;
    double out = 0;
    // 6 lies in the first range, 0 to 10, but outside the second, 0 to 1. Being accepted shows
    // that a metric read uses the first pair.
    CHECK(readDimensionInRange(&form.widget, form.edit, out, true, "Width", false, 0, 10, 0, 1));
    CHECK(out == 6);
    CHECK(form.edit->text() == "6.000");
    CHECK(captured.messages.isEmpty());
}

TEST_CASE("document filters follow the document; the others keep what they were given")
{
    formtests::DocFixture f;
    f.doc->setDisplayMM(true);
    QLineEdit docLength, fixedLength, docNumber, fixedNumber;
    // Four filters with the same starting unit: a length and a number that are tied to the
    // document, and one of each that are given only its context and a fixed choice.
    ExpressionEventFilter* follows = installDocDimensionFilter(&docLength, f.doc.get());
    ExpressionEventFilter* keeps = installDimensionFilter(&fixedLength, f.doc->expressionContext(), true);
    ExpressionEventFilter* number = installDocNumberFilter(&docNumber, f.doc.get());
    ExpressionEventFilter* plain = installNumberFilter(&fixedNumber, f.doc->expressionContext());
    CHECK((follows->metric() && keeps->metric() && number->metric() && plain->metric()));
    CHECK(follows->mode() == ExpressionEventFilter::Dimension);
    CHECK(number->mode() == ExpressionEventFilter::Number);

    f.doc->setDisplayMM(false);
    CHECK_FALSE(follows->metric());
    CHECK(keeps->metric());
    // A number has no unit, so even the filter tied to the document keeps its flag.
    CHECK(number->metric());
    for (QLineEdit* edit : {&docLength, &fixedLength, &docNumber, &fixedNumber}) {
        edit->setText("1");
        QTest::keyClick(edit, '=');
    }
    CHECK(docLength.text() == "1.0000");
    // Still millimetres, though the context it shares with the document now reads inches.
    CHECK(fixedLength.text() == "1.000");
    CHECK(docNumber.text() == "1.000");
    CHECK(fixedNumber.text() == "1.000");

    SUBCASE("setUnits gives a length filter a context of its own; a number filter ignores it")
    {
        const ExpressionContextConstPtr before = plain->context();
        // Both the flag and the context must stay as they were, which also shows that a number
        // filter does not swap its context needlessly.
        plain->setUnits(false);
        CHECK(plain->metric());
        CHECK(plain->context() == before);

        keeps->setUnits(false);
        // The filter moves to a new context in inches with as many variables as before. If it
        // changed the shared one, the units of every field that uses the document's context would
        // change with it.
        CHECK_FALSE(keeps->metric());
        REQUIRE(keeps->context() != nullptr);
        CHECK(keeps->context() != ExpressionContextConstPtr(f.doc->expressionContext()));
        CHECK_FALSE(keeps->context()->metric);
        CHECK(keeps->context()->variables.size() == f.doc->expressionContext()->variables.size());
        keeps->setUnits(true);
        CHECK(keeps->context()->metric);
        // The document was switched to inches above and must stay there while this filter goes
        // back to millimetres.
        CHECK_FALSE(f.doc->expressionContext()->metric);
        fixedLength.setText("1in");
        QTest::keyClick(&fixedLength, '=');
        CHECK(fixedLength.text() == "25.400");
    }
}

TEST_CASE("a filter lives exactly as long as its line edit")
{
    formtests::DocFixture f;
    auto* edit = new QLineEdit;
    // Guarded pointers, so that the deletion of the filter and its timer can be seen without
    // touching freed memory.
    QPointer<ExpressionEventFilter> filter = installDocDimensionFilter(edit, f.doc.get());
    QPointer<QTimer> timer = filter->timer();
    CHECK(filter->parent() == edit);
    delete edit;
    CHECK(filter.isNull());
    CHECK(timer.isNull());
    // The document's later signals reach nobody.
    f.doc->setDisplayMM(false);
}

TEST_CASE("a command run by name through the main window puts a document filter on a form's field")
{
    formtests::DocFixture f;
    f.doc->setDisplayMM(true);
    // The document keeps its stock at least 25 mm wide, so the variable is set in its context.
    REQUIRE(f.doc->expressionContext()->variables.setVariable("w", 20));
    // Declared outside the window's block and after the document, so the form outlives the window
    // and is destroyed before the document that its filter follows.
    std::unique_ptr<QWidget> form;
    QLineEdit* field = nullptr;
    {
        QuarvelWindow window;
        window.setDocument(f.doc.get());
        // Replaces the command lookup with one known name, and any other name gives an error. The
        // lambda stores the form and field in the variables above, so the test can type into what
        // the command made.
        window.commands().setDispatch([&](QuarvelWindow* w, const QString& name, const QStringList&) {
            CommandResult r;
            if (name != "ShowLengthForm") {
                r.status = CommandResult::Error;
                return r;
            }
            form.reset(new QWidget);
            auto* layout = new QVBoxLayout(form.get());
            field = new QLineEdit(form.get());
            layout->addWidget(field);
            // The document is taken from the window that runs the command, as a command would find
            // it, and not from the fixture.
            installDocDimensionFilter(field, w->document());
            form->show();
            return r;
        });
        const CommandResult r = window.runCommand("ShowLengthForm");
        CHECK(r.status == CommandResult::Ok);
        REQUIRE(form);
        form->activateWindow();
        REQUIRE(QTest::qWaitForWindowActive(form.get(), tsupport::kConditionWaitMs));
        field->setFocus();

        // The variable w is 20, so the field shows 40.000; this proves that the filter evaluates
        // with the document's variables.
        QTest::keyClicks(field, "w*2=");
        CHECK(field->text() == "40.000");

        // The open field must follow the change. The bare 1 now counts as an inch, giving 2.0000,
        // where millimetres would have given 26.400.
        window.document()->setDisplayMM(false);
        field->clear();
        QTest::keyClicks(field, "1in+1=");
        CHECK(field->text() == "2.0000");
    }
}

// The parent process starts this test again under Xvfb with the flag set. The child receives its
// keys from a separate program through the X server, and not from events made inside the test.
TEST_CASE("expression entry typed by another program under Xvfb")
{
    const char* childFlag = "QUARVEL_XDOTOOL_CHILD";
    if (qEnvironmentVariableIsSet(childFlag)) {
        Form form;
        REQUIRE(form.active);
        installDimensionFilter(form.edit, ExpressionContext::create({}, true), true);
        // The keys go to whatever has the focus, so xdotool must not start before the field has
        // it.
        REQUIRE(tsupport::WaitUntil([&] { return form.edit->hasFocus(); }));
        QSignalSpy returned(form.edit, &QLineEdit::returnPressed);
        QProcess xdotool;
        xdotool.start("xdotool", {"type", "--delay", "40", "10+5="});
        REQUIRE(xdotool.waitForStarted(10000));
        CHECK(tsupport::WaitUntil([&] { return form.edit->text() == "15.000"; }));
        // Waits for the program to end, so the checks that follow also cover a key that arrives
        // late, such as an '=' inserted as text.
        tsupport::WaitUntil([&] { return xdotool.state() == QProcess::NotRunning; });
        CHECK(form.edit->text() == "15.000");
        CHECK(returned.count() == 1);
        return;
    }

    const QString xvfb = QStandardPaths::findExecutable("xvfb-run");
    const QString xdotool = QStandardPaths::findExecutable("xdotool");
    // A missing tool is a broken test machine, not a pass (scripts/install-deps.sh installs both).
    REQUIRE_MESSAGE(!xvfb.isEmpty(), "xvfb-run is not installed");
    REQUIRE_MESSAGE(!xdotool.isEmpty(), "xdotool is not installed");
    const tsupport::ProcessResult child =
        tsupport::RunUnderXvfb(childFlag, "expression entry typed by another*");
    REQUIRE(child.finished);
    const QString out = QString::fromStdString(child.out);
    // Attached to the checks below, so a failure shows the end of the child's output.
    INFO(out.right(4000).toStdString());
    CHECK(child.exitCode == 0);
    // The count proves that the filter found exactly this case; an exit code of 0 alone would not
    // show that anything ran.
    CHECK(out.contains("test cases: 1 | 1 passed"));
}
