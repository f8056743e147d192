/*
 * Stores a length as text and turns it into millimetres on request. Each reader first asks whether
 * the text is a plain number: if so it is converted directly and no context is needed, otherwise
 * the expression context has to evaluate it. Text typed by the user enters through fromEditString
 * and is shown again by toEditString, the two places where inches are converted. A self-test at
 * the end runs these paths.
 */
#include "cad2d/Parameter.h"

#include "base/numeric.h"

#include <doctest/doctest.h>
#include <fmt/format.h>

#include <memory>
#include <string>

namespace {

constexpr double kMillimetresPerInch = 25.4;

// Three decimals, so setValue(12.34567) stores the text 12.346 while m_value takes the unrounded
// number.
std::string FormatNumber(double v)
{
    return fmt::format("{:0.3f}", v);
}

} // namespace

// Nothing is evaluated here: value() is 0 and isValid() false at first, even for a plain number.
Parameter::Parameter(const std::string& text) : m_text(text) {}

Parameter::Parameter(double millimetres)
{
    setValue(millimetres);
}

void Parameter::setValue(double millimetres)
{
    m_text = FormatNumber(millimetres);
    m_value = millimetres;
    m_valid = true;
}

void Parameter::setText(const std::string& text)
{
    m_text = text;
    // Clears the old result so that it can't pass for the value of the new text.
    m_value = 0.0;
    m_valid = false;
}

bool Parameter::isPlainNumber() const
{
    return ExpressionContext::isRegularNumber(m_text);
}

double Parameter::plainNumber() const
{
    return vx::StrToDouble(m_text.c_str());
}

std::string Parameter::toEditString(bool metric) const
{
    // "25.4" is shown as 25.4 / 25.4 = "1.000" in inches; in metric the text comes back as stored,
    // not reformatted to "25.400".
    if (!metric && isPlainNumber())
        return FormatNumber(plainNumber() / kMillimetresPerInch);
    return m_text;
}

bool Parameter::fromEditString(const std::shared_ptr<ExpressionContext>& context, const std::string& text)
{
    // Text such as "1in" is stored before any unit is looked at, so the context plays no part for
    // expressions.
    if (!ExpressionContext::isRegularNumber(text)) {
        setText(text);
        return true;
    }
    double mm = vx::StrToDouble(text.c_str());
    // No context is read as millimetres, the unit every stored number is in.
    if (context && !context->metric)
        mm *= kMillimetresPerInch;
    m_text = FormatNumber(mm);
    m_valid = true;
    return true;
}

bool Parameter::evaluateExpression(const ExpressionContext& context, std::string& error)
{
    bool ok = false;
    // The result goes through a local, so a failure leaves m_value alone and toValue can still
    // return the last stored value.
    const double v = context.evaluate(m_text, ok, error);
    m_valid = ok;
    if (ok)
        m_value = v;
    return ok;
}

double Parameter::toValue(const std::shared_ptr<ExpressionContext>& context, bool& ok, std::string& error)
{
    error.clear();
    // A plain number is returned without writing m_value or m_valid.
    if (isPlainNumber()) {
        ok = true;
        return plainNumber();
    }
    if (!context) {
        ok = false;
        error = "No expression context";
        return m_value;
    }
    ok = evaluateExpression(*context, error);
    return m_value;
}

bool Parameter::toValue(const std::shared_ptr<ExpressionContext>& context, double& out, std::string& error)
{
    // On failure out keeps what the caller had in it.
    if (!evaluate(context, error))
        return false;
    out = m_value;
    return true;
}

bool Parameter::evaluate(const std::shared_ptr<ExpressionContext>& context, std::string& error)
{
    error.clear();
    if (isPlainNumber()) {
        m_value = plainNumber();
        return true;
    }
    if (!context) {
        m_valid = false;
        error = "No expression context";
        return false;
    }
    m_valid = context->evaluate(m_text, m_value, error);
    return m_valid;
}

bool Parameter::evaluate(const std::shared_ptr<ExpressionContext>& context)
{
    std::string error;
    return evaluate(context, error);
}

// More than a check for an expression: success also stores the result in m_value. A plain number
// passes without any member being written.
bool Parameter::validate(const std::shared_ptr<ExpressionContext>& context, std::string& error)
{
    error.clear();
    if (isPlainNumber())
        return true;
    if (!context) {
        m_valid = false;
        error = "No expression context";
        return false;
    }
    return evaluateExpression(*context, error);
}

// Start-up self-test of parameters; the check texts are quoted as written.
// clang-format off
TEST_CASE("Testing Parameters")
{
    Parameter p("25.4");
    bool ok = false;
    std::string err;
    CHECK(p.toEditString(true) == "25.4");
    CHECK(p.toEditString(false) == "1.000");
    std::shared_ptr<ExpressionContext> ctx = std::make_shared<ExpressionContext>();
    CHECK(p.toValue(ctx, ok, err) == 25.4);
    p = Parameter("1in");
    CHECK(p.toEditString(true) == "1in");
    // An expression reads the same in both units, as dividing its text by 25.4 would have no
    // meaning.
    CHECK(p.toEditString(false) == "1in");
    CHECK(p.toValue(ctx, ok, err) == 25.4);
    // The same input "1.0" is stored as 1.000 with a metric context and as 25.400 with an inch
    // one.
    ctx->metric = true;
    p.fromEditString(ctx, "1.0");
    CHECK(p.getString() == "1.000");
    ctx->metric = false;
    p.fromEditString(ctx, "1.0");
    CHECK(p.getString() == "25.400");
}
// clang-format on
