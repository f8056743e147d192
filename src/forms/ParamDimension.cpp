/*
 * Keeps a length in millimetres and converts to inches only at the edges, when it is shown or
 * typed. Text and display values end in setValue, whose result tells the caller whether anything
 * changed.
 */
#include "forms/ParamDimension.h"

#include "base/Expression.h"
#include "base/numeric.h"

#include <string>
#include <utility>

namespace {
constexpr double kMillimetresPerInch = 25.4;
}

namespace Param {

Dimension::Dimension(bool metric, int decimals, double valueMM)
    : m_context(ExpressionContext::create(VariableTable(), metric)), m_value(valueMM),
      m_decimals(metric ? decimals : decimals + 1), m_metric(metric)
{}

Dimension::Dimension(std::shared_ptr<const ExpressionContext> context, int decimals, double valueMM)
    : m_context(std::move(context)), m_value(valueMM)
{
    m_metric = m_context ? m_context->metric : true;
    // A null context means metric; the empty one made here lets fromString use m_context without a
    // test.
    if (!m_context)
        m_context = ExpressionContext::create(VariableTable(), true);
    m_decimals = m_metric ? decimals : decimals + 1;
}

double Dimension::displayValue() const
{
    return m_metric ? m_value : m_value / kMillimetresPerInch;
}

QString Dimension::toString() const
{
    return QString::number(displayValue(), 'f', m_decimals);
}

bool Dimension::fromString(const QString& text)
{
    std::string s = text.toStdString();
    if (!s.empty() && s.back() == '=')
        s.pop_back();
    double v = 0.0;
    // A plain number is in display units, so "2" in inches stores 50.8. An expression's result is
    // stored unscaled, as millimetres.
    if (ExpressionContext::isRegularNumber(s)) {
        v = vx::StrToDouble(s.c_str());
        if (!m_metric)
            v *= kMillimetresPerInch;
    } else {
        std::string error;
        if (!m_context->evaluate(s, v, error))
            return false;
    }
    return setValue(v);
}

bool Dimension::setDisplayValue(double value)
{
    return setValue(m_metric ? value : value * kMillimetresPerInch);
}

bool Dimension::setValue(double valueMM)
{
    // The comparison is exact: in inches, 5 mm shown as 0.1969 and typed back counts as a change
    // to 5.00126.
    if (valueMM == m_value)
        return false;
    m_value = valueMM;
    return true;
}

} // namespace Param
