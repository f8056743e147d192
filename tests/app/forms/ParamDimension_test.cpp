/*
 * Checks a dimension that stores millimetres but reads and prints in its own display units, set
 * directly or through an expression context. Values go in as text, as display numbers or as plain
 * millimetres, and come back out through value, displayValue and toString. The setters return
 * whether the stored value changed, so the tests call them twice in a row.
 */
#include "forms/ParamDimension.h"

#include "base/Expression.h"

#include "qtstrings.h"

#include <doctest/doctest.h>

TEST_CASE("A dimension from an inch context shows inches with one decimal more")
{
    Param::Dimension d(ExpressionContext::create({}, false), 2, 25.4);
    CHECK_FALSE(d.isMetric());
    CHECK(d.decimals() == 3);
    CHECK(d.toString() == "1.000");
    CHECK(d.displayValue() == doctest::Approx(1.0));

    // 2 in becomes 50.8 mm. The repeat returns false because nothing changed, which is the same
    // result that unreadable text gives below.
    CHECK(d.fromString("2="));
    CHECK(d.value() == doctest::Approx(50.8).epsilon(1e-12));
    CHECK_FALSE(d.fromString("2="));
    CHECK(d.value() == doctest::Approx(50.8).epsilon(1e-12));

    // A text that does not evaluate keeps the value.
    CHECK_FALSE(d.fromString("2+"));
    CHECK_FALSE(d.fromString("nonsense*"));
    CHECK(d.value() == doctest::Approx(50.8).epsilon(1e-12));

    // An expression evaluates to millimetres whatever units its numbers carry.
    CHECK(d.fromString("1+2"));
    CHECK(d.value() == doctest::Approx(76.2).epsilon(1e-12));
    CHECK(d.fromString("10mm"));
    CHECK(d.value() == doctest::Approx(10.0));
}

TEST_CASE("A dimension of its own units converts display values and reports changes")
{
    struct Case
    {
        bool metric;
        int decimals;
        double valueMM;
        const char* shown;
    };
    // Inches print one decimal more than asked for: 12.7 mm with 2 decimals gives 0.500.
    const Case cases[] = {
        {true, 2, 12.345, "12.35"},
        {true, 0, 3.0, "3"},
        {false, 2, 12.7, "0.500"},
        {false, 3, -25.4, "-1.0000"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.shown);
        Param::Dimension d(c.metric, c.decimals, c.valueMM);
        CHECK(d.isMetric() == c.metric);
        CHECK(d.toString() == c.shown);
        CHECK(d.value() == c.valueMM);
    }

    Param::Dimension inch(false, 2, 0.0);
    CHECK(inch.setDisplayValue(2.0));
    CHECK(inch.value() == doctest::Approx(50.8));
    CHECK_FALSE(inch.setDisplayValue(2.0));
    CHECK(inch.setValue(10.0));
    CHECK_FALSE(inch.setValue(10.0));
    CHECK(inch.displayValue() == doctest::Approx(10.0 / 25.4));

    Param::Dimension mm(true, 2, 0.0);
    CHECK(mm.fromString("7.5"));
    CHECK(mm.value() == 7.5);
    // A comma works as the decimal separator, and the unit suffix below overrides the metric
    // default.
    CHECK(mm.fromString("7,25"));
    CHECK(mm.value() == 7.25);
    CHECK(mm.fromString("1in"));
    CHECK(mm.value() == doctest::Approx(25.4));
}
