#pragma once
// One length setting as the user gave it: a plain number, kept in millimetres whatever unit the
// user works in, or an expression kept verbatim and evaluated in the context's display unit when
// the value is needed. Every value that leaves a parameter is in millimetres, so a document can
// switch its display unit without touching stored numbers.
//
// Evaluation writes `value` and `valid`: evaluate a copy when another thread may read it.

#include "base/Expression.h"

#include <memory>
#include <string>

class Parameter
{
public:
    explicit Parameter(const std::string& text);
    explicit Parameter(double millimetres);
    Parameter(const Parameter&) = default;
    Parameter& operator=(const Parameter&) = default;

    void setValue(double millimetres);
    void setText(const std::string& text);
    const std::string& getString() const { return m_text; }

    // A plain number shown in inches is divided by 25.4; an expression is shown as typed.
    std::string toEditString(bool metric) const;
    // A plain number typed in inches is stored in millimetres; anything else is kept verbatim for
    // later evaluation. Always true.
    bool fromEditString(const std::shared_ptr<ExpressionContext>& context, const std::string& text);

    // The value in millimetres. A failed evaluation gives the last stored value with ok false and
    // the context's message in error.
    double toValue(const std::shared_ptr<ExpressionContext>& context, bool& ok, std::string& error);
    bool toValue(const std::shared_ptr<ExpressionContext>& context, double& out, std::string& error);
    bool evaluate(const std::shared_ptr<ExpressionContext>& context, std::string& error);
    bool evaluate(const std::shared_ptr<ExpressionContext>& context);
    bool validate(const std::shared_ptr<ExpressionContext>& context, std::string& error);

    double value() const { return m_value; }
    bool isValid() const { return m_valid; }

private:
    bool isPlainNumber() const;
    double plainNumber() const;
    // Evaluates an expression text; on success value receives the result.
    bool evaluateExpression(const ExpressionContext& context, std::string& error);

    std::string m_text;
    double m_value = 0.0;
    bool m_valid = false;
};
