#include "forms/EvaluateExpression.h"
#include "forms/FormFields.h"

#include "messagecapture.h"
#include "qtstrings.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>
#include <QWidget>

#include <doctest/doctest.h>

namespace {

// Makes the default locale one with a decimal comma for one scope.
struct CommaLocale
{
    QLocale previous;
    CommaLocale() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    ~CommaLocale() { QLocale::setDefault(previous); }
};

// Stands in for the expression filter: answers the evaluation event by replacing the text.
struct Evaluator : QObject
{
    QString result;
    int seen = 0;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != EvaluateExpression::kType)
            return false;
        ++seen;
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
    CHECK(changed.count() == 0);

    setIntText(&edit, 7);
    CHECK(edit.text() == "7");
    CHECK(changed.count() == 1);
    setIntText(&edit, 7);
    CHECK(changed.count() == 1);
}

TEST_CASE("readNumberInRange: leading number, inclusive bounds, message with its trailing blank")
{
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
        double out = -1;
        CHECK(readNumberField(&window, edit, out, &label, false, 0.5, 100) == c.accepted);
        CHECK(out == doctest::Approx(c.out));
        CHECK(edit->text() == QString::fromLatin1(c.text));
        if (c.accepted) {
            CHECK(captured.messages.isEmpty());
        } else {
            REQUIRE(captured.messages.size() == 1);
            CHECK(captured.messages[0].title == "Error");
            CHECK(captured.messages[0].text == "'Feedrate' must be between 0.500 and 100.000 ");
            CHECK(edit->selectedText() == edit->text());
        }
    }
}

TEST_CASE("readNumberInRange: refusal blocks the field's signals and focuses it; clamp writes back")
{
    QWidget window;
    auto* edit = new QLineEdit(&window);
    auto* other = new QLineEdit(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    other->setFocus();
    QSignalSpy edited(edit, &QLineEdit::editingFinished);
    QSignalSpy changed(edit, &QLineEdit::textChanged);

    {
        const CapturedMessages captured;
        edit->setText(QStringLiteral("60"));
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
        CHECK(readNumberInRange(&window, edit, out, QStringLiteral("Width"), true, 0.001, 50));
        CHECK(out == 50);
        CHECK(edit->text() == "50.000");
        CHECK(captured.messages.isEmpty());
        CHECK(changed.count() == 0);
    }
    CHECK(edited.count() == 0);
}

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
