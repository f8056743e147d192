#include "svg/PathDataCursor.h"

#include <doctest/doctest.h>

#include <cstdio>
#include <string>

using svg::PathDataCursor;

namespace {

// Every number read until the text ends; a failed read shows as "x".
std::string readAll(const char* text)
{
    PathDataCursor cursor(text);
    std::string out;
    while (!cursor.atEnd()) {
        double value = 0.0;
        const bool ok = cursor.readNumber(value);
        char number[32];
        std::snprintf(number, sizeof number, "%.2f ", value);
        out += ok ? number : "x ";
        cursor.skipSeparators();
    }
    return out;
}

} // namespace

TEST_CASE("numbers split where SVG path data splits them")
{
    struct Case
    {
        const char* text;
        const char* numbers;
    };
    const Case cases[] = {
        {"10-5", "10.00 -5.00 "},
        {".5.5", "0.50 0.50 "},
        {"1e2,+3 -.25", "100.00 3.00 -0.25 "},
        {" \t\n\v\f\r7", "7.00 "},
        {"1e", "1.00 x "}, // the dangling exponent is no part of the number
        {"inf", "x x x "}, // neither inf nor nan is an SVG number: one character each
        {"-nan", "x x x x "},
        {"+", "x "},
        {"1e999 2", "x 2.00 "}, // out of range fails, the reading goes on after it
        {"3.", "3.00 "},
    };
    for (const Case& c : cases) {
        CAPTURE(c.text);
        CHECK(readAll(c.text) == c.numbers);
    }
}

TEST_CASE("flags are single characters and numbers follow only digits, signs and points")
{
    PathDataCursor cursor("1150 x");
    bool large = false, sweep = false;
    double value = 0.0;
    CHECK(cursor.readFlag(large));
    CHECK(cursor.readFlag(sweep));
    CHECK(cursor.readNumber(value));
    CHECK((large && sweep && value == 50.0));
    CHECK_FALSE(cursor.numberFollows());
    CHECK_FALSE(cursor.readFlag(large)); // 'x' is consumed but is no flag
    CHECK(cursor.atEnd());
    CHECK_FALSE(cursor.readFlag(large)); // nothing left: false, position unchanged
    CHECK_FALSE(cursor.readNumber(value));
    CHECK(value == 0.0);
}
