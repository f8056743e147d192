#pragma once
// A length with its display units and count of decimals, converted to and from the text of a
// numeric field; the text may be an expression, evaluated with the parameter's context.

#include <QString>

#include <memory>

class ExpressionContext;

namespace Param {

class Dimension
{
public:
    // A context of its own, without variables, in the given units. Inches show one decimal more.
    Dimension(bool metric, int decimals, double valueMM);
    // Shares the context and takes its units.
    Dimension(std::shared_ptr<const ExpressionContext> context, int decimals, double valueMM);
    virtual ~Dimension() = default;
    Dimension(const Dimension&) = default;
    Dimension& operator=(const Dimension&) = default;

    double value() const { return m_value; }
    double displayValue() const;
    bool isMetric() const { return m_metric; }
    int decimals() const { return m_decimals; }
    QString toString() const;

    // A plain number in display units or an expression, a trailing "=" ignored. True when the
    // value changed; a text that does not evaluate keeps the value.
    virtual bool fromString(const QString& text);
    // True when the value changed.
    virtual bool setDisplayValue(double value);
    virtual bool setValue(double valueMM);

private:
    std::shared_ptr<const ExpressionContext> m_context;
    double m_value = 0.0;
    int m_decimals = 3;
    bool m_metric = true;
};

} // namespace Param
