/*
 * Pins down how Parameter relates its text, its value and its validity. Numbers typed into an edit
 * field are stored as millimetre text with three decimals, while expressions are kept verbatim and
 * evaluated later against a context. That context's metric flag decides the unit of bare numbers
 * inside an expression and of typed numbers, but not of a plain number already stored. The last
 * case compares the number formatting with Python's.
 */
#include "cad2d/Parameter.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <sstream>
#include <vector>

namespace {

// The variable table is empty, so an expression that names a variable cannot be evaluated with
// this context.
std::shared_ptr<ExpressionContext> Context(bool metric)
{
    return ExpressionContext::create(VariableTable{}, metric);
}

} // namespace

TEST_CASE("Testing Parameters")
{
    Parameter p("25.4");
    bool ok = false;
    std::string err;
    CHECK(p.toEditString(true) == "25.4");
    CHECK(p.toEditString(false) == "1.000");
    auto ctx = std::make_shared<ExpressionContext>();
    CHECK(p.toValue(ctx, ok, err) == 25.4);
    p = Parameter("1in");
    CHECK(p.toEditString(true) == "1in");
    CHECK(p.toEditString(false) == "1in");
    CHECK(p.toValue(ctx, ok, err) == 25.4);
    // The same typed text is stored differently once the flag changes: 1.0 stays 1.000 in metric,
    // but becomes 1.0 * 25.4 = 25.400 in inches.
    ctx->metric = true;
    p.fromEditString(ctx, "1.0");
    CHECK(p.getString() == "1.000");
    ctx->metric = false;
    p.fromEditString(ctx, "1.0");
    CHECK(p.getString() == "25.400");
}

TEST_CASE("Parameter values in millimetre and inch contexts")
{
    struct Case
    {
        const char* text;
        bool metric;
        double value;
        const char* inchEdit;
    };
    // The flag changes the value of "2+2", which is 4 in metric and 4 * 25.4 = 101.6 in inches,
    // but not that of "25.4" or "1in". A comma counts as a decimal point: "1,5" is 1.5 mm, and 1.5
    // / 25.4 shows as 0.059.
    const Case cases[] = {
        {"25.4", true, 25.4, "1.000"},   {"25.4", false, 25.4, "1.000"}, // a plain number is millimetres
        {"1in", true, 25.4, "1in"},      {"1in", false, 25.4, "1in"},
        {"2+2", false, 101.6, "2+2"},    {"2+2", true, 4.0, "2+2"},
        {"1,5", true, 1.5, "0.059"},     {" 12 ", false, 12.0, "0.472"}, // blanks around digits: plain
        {"12 mm", false, 12.0, "12 mm"}, {"-1e1", true, -10.0, "-0.394"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.text);
        CAPTURE(c.metric);
        Parameter p{std::string(c.text)};
        bool ok = false;
        // Filled beforehand to prove that success clears an old message.
        std::string err = "stale";
        CHECK(p.toValue(Context(c.metric), ok, err) == doctest::Approx(c.value).epsilon(1e-12));
        CHECK(ok);
        CHECK(err.empty());
        CHECK(p.toEditString(false) == c.inchEdit);
        CHECK(p.toEditString(true) == c.text);
        // The type of the second argument picks the overload: a double receives the value and the
        // call returns success, whereas a bool receives success and the call returns the value.
        double out = 0;
        CHECK(p.toValue(Context(c.metric), out, err));
        CHECK(out == doctest::Approx(c.value).epsilon(1e-12));
        CHECK(p.validate(Context(c.metric), err));
    }
}

TEST_CASE("Parameter edit texts: plain numbers stored in millimetres, expressions verbatim")
{
    Parameter p(0.0);
    CHECK(p.fromEditString(Context(true), "1.0"));
    CHECK(p.getString() == "1.000");
    CHECK(p.isValid());
    CHECK(p.fromEditString(Context(false), "1.0"));
    CHECK(p.getString() == "25.400");
    CHECK(p.fromEditString(Context(false), "1,5"));
    CHECK(p.getString() == "38.100");
    CHECK(p.fromEditString(Context(false), "2+2"));
    CHECK(p.getString() == "2+2");
    // Accepting a text is not evaluating it: the expression is stored and the call succeeds, but
    // the parameter is not valid and its value is 0 until it is evaluated.
    CHECK_FALSE(p.isValid());
    CHECK(p.value() == 0.0);
    CHECK(p.fromEditString(Context(true), "2*(3")); // stored now, found wrong when evaluated
    CHECK(p.getString() == "2*(3");
}

TEST_CASE("Parameter from a number, setText and evaluate")
{
    Parameter p(2.5);
    CHECK(p.getString() == "2.500");
    CHECK(p.value() == 2.5);
    CHECK(p.isValid());
    // Setting a text discards the earlier value of 2.5, even when the new text is a plain number.
    // It takes evaluate() to bring value and validity back.
    p.setText("3");
    CHECK(p.value() == 0.0);
    CHECK_FALSE(p.isValid());
    CHECK(p.evaluate(Context(true)));
    CHECK(p.value() == 3.0);
    p.setValue(-1);
    CHECK(p.getString() == "-1.000");
    p.setText("1in + 1");
    std::string err = "stale";
    CHECK(p.evaluate(Context(false), err));
    CHECK(err.empty());
    // The bare 1 is an inch in this context, so the sum is 25.4 + 25.4.
    CHECK(p.value() == doctest::Approx(50.8));
    CHECK(p.isValid());
}

TEST_CASE("A Parameter that does not evaluate keeps its last value and says why")
{
    Parameter p("2*3");
    bool ok = false;
    std::string err;
    CHECK(p.toValue(Context(true), ok, err) == 6.0);
    CHECK(ok);

    Parameter bad("2*(3");
    // Set to true first, so that the failing call has to write false.
    ok = true;
    CHECK(bad.toValue(Context(true), ok, err) == 0.0);
    CHECK_FALSE(ok);
    CHECK_FALSE(err.empty());
    CHECK_FALSE(bad.isValid());
    // On failure this overload leaves the caller's number untouched, while the other one returns
    // 0.
    double out = 42;
    CHECK_FALSE(bad.toValue(Context(true), out, err));
    CHECK(out == 42);
    CHECK_FALSE(bad.validate(Context(true), err));
    CHECK_FALSE(err.empty());
    CHECK_FALSE(bad.evaluate(Context(true)));

    // A variable the context does not hold comes to light only here.
    Parameter unknown("width/2");
    CHECK(unknown.fromEditString(Context(true), "width/2"));
    CHECK_FALSE(unknown.validate(Context(true), err));
    CHECK_FALSE(err.empty());

    // No context: a plain number still reads, an expression fails without a crash.
    Parameter plain("4");
    CHECK(plain.toValue(nullptr, ok, err) == 4.0);
    CHECK(ok);
    CHECK(bad.toValue(nullptr, ok, err) == 0.0);
    CHECK_FALSE(ok);
}

TEST_CASE("Parameter texts are Python's %.3f of the same numbers")
{
    // Many of these lie near a rounding boundary in the third decimal. Values such as 2.675 have
    // no exact binary form, so the result depends on the double actually stored. -0.0004 covers a
    // negative number that rounds to zero.
    const std::vector<double> values{25.4,    -1.0,       0.0004,      0.0005,    0.0015,  2.675, 1e6 / 3,
                                     -0.0004, 1.5 / 25.4, 123456.7895, 0.1 + 0.2, -2.0005, 1e15};
    std::ostringstream in;
    // Seventeen significant digits identify a double uniquely, so Python formats the very same
    // number. The default of six would send 123456.7895 as 123457.
    in.precision(17);
    for (double v : values)
        in << v << "\n";
    const auto r = tsupport::RunPython("import sys\n"
                                       "for l in sys.stdin.read().split():\n"
                                       "    print('%.3f' % float(l))\n",
                                       {}, in.str());
    // Stops here if the script failed, since there would be no reliable output to compare with.
    REQUIRE(r.exitCode == 0);
    std::istringstream out(r.out);
    for (double v : values) {
        std::string expected;
        out >> expected;
        CAPTURE(v);
        CHECK(Parameter(v).getString() == expected);
    }
    CHECK(Parameter(1.5).toEditString(false) == "0.059");
    CHECK(Parameter(0.0004).getString() == "0.000");
}
