/*
 * Checks readNumberText, which sorts a text into finite, infinite or not a number and hands the
 * double back through its second argument. One table fixes the kind, value and sign for each text;
 * a second test repeats a reading under a locale whose decimal mark is a comma, then puts the
 * process's locale back.
 */
#include "docfile/NumberText.h"

#include <doctest/doctest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

TEST_CASE("number text: read as a reader of doubles reads it, an infinity and NaN told apart")
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* text;
        NumberText kind;
        double value;
    };
    const Case cases[] = {
        {"2.5", NumberText::Finite, 2.5},
        {" -1.5\t", NumberText::Finite, -1.5},
        {"+3", NumberText::Finite, 3},
        {"1e308", NumberText::Finite, 1e308},
        {"inf", NumberText::Infinite, inf},
        {"-Infinity", NumberText::Infinite, -inf},
        {"1e999", NumberText::Infinite, inf},
        {"-1e999", NumberText::Infinite, -inf},
        // Past a double's range by its digits, not its exponent.
        {"0.0001e320", NumberText::Infinite, inf},
        {"1e99999999999999999999999", NumberText::Infinite, inf},
        // Too small for a double: zero, which it all but is.
        {"1e-999", NumberText::Finite, 0},
        {"-1000e-330", NumberText::Finite, -0.0},
        {"1e-99999999999999999999999", NumberText::Finite, 0},
        {"5e-324", NumberText::Finite, 5e-324},
        {"NaN", NumberText::NotNumber, nan},
        {"12 mm", NumberText::NotNumber, nan},
        {"", NumberText::NotNumber, nan},
        {"0x10", NumberText::NotNumber, nan},
    };
    for (const Case& c : cases) {
        CAPTURE(c.text);
        // A start value that no row expects, so a call that leaves it unwritten fails.
        double value = 7.0;
        CHECK(readNumberText(c.text, value) == c.kind);
        // NaN compares unequal even to itself, so its rows need isnan.
        if (std::isnan(c.value)) {
            CHECK(std::isnan(value));
        } else {
            CHECK(value == c.value);
            // -0.0 == 0.0 holds, so only the sign bit tells whether "-1000e-330" kept its minus.
            CHECK(std::signbit(value) == std::signbit(c.value));
        }
    }
}

TEST_CASE("number text: the decimal point whatever the locale")
{
    // Copied into a string, because the next setlocale may overwrite the buffer the returned
    // pointer names.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    double value = 0.0;
    CHECK(readNumberText("2.5", value) == NumberText::Finite);
    CHECK(value == 2.5);
    CHECK(readNumberText("2,5", value) == NumberText::NotNumber);
    std::setlocale(LC_NUMERIC, before.c_str());
    if (!german)
        MESSAGE("de_DE.UTF-8 is not installed; read in the C locale only");
}
