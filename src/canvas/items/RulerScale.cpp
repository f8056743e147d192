/*
 * Turns a stretch of ruler in millimetres and a zoom into numbered steps and minor ticks. The
 * layout starts from the shortest step the zoom permits, climbs the series until the widest number
 * fits, then divides that step as finely as the tick spacing allows. Steps and positions are held
 * in millimetres; the display unit matters where a step is chosen or a number is written. The
 * functions share no state, and a step of zero length stands for unusable input.
 */
#include "canvas/items/RulerScale.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

namespace RulerScale {

namespace {

constexpr double kMmPerInch = 25.4;
// Binary fractions of an inch run from a half down to this denominator; below it the inch series
// goes on in thousandths.
constexpr int kFinestFraction = 64;
constexpr double kLastDecimalInch = 0.01;
// Rounding of the unit conversion must not push a step of the series to the next one.
constexpr double kSeriesSlack = 1e-9;
// No ruler holds more than this many ticks; a strip of absurd length at the finest zoom keeps
// painting finite.
constexpr long long kMaxTicks = 20000;

double unitMm(bool metric)
{
    return metric ? 1.0 : kMmPerInch;
}

// The divisions put minor ticks on round values: a step of 2 splits into 0.2, 0.5 or 1. A negative
// exponent sets the decimals, so 5 with exponent -2 is 0.05 and needs two.
Step decimalStep(int mantissa, int exponent, bool metric)
{
    Step step;
    step.mm = mantissa * std::pow(10.0, exponent) * unitMm(metric);
    step.decimals = std::max(0, -exponent);
    if (!metric && mantissa == 1 && exponent == 0)
        step.divisions = {16, 8, 4, 2}; // a whole inch in its sixteenths, eighths ...
    else if (mantissa == 1)
        step.divisions = {10, 5, 2};
    else if (mantissa == 2)
        step.divisions = {10, 4, 2};
    else
        step.divisions = {10, 5};
    return step;
}

Step fractionStep(int denominator)
{
    Step step;
    step.mm = kMmPerInch / denominator;
    step.fraction = denominator;
    step.divisions = {8, 4, 2};
    return step;
}

QString trimmedDecimal(double value, int decimals)
{
    QString text = QString::fromStdString(fmt::format("{:.{}f}", value, decimals));
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    // A tiny negative value rounds to minus zero, which must read as plain zero.
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

} // namespace

Step stepAtLeast(double mm, bool metric)
{
    // Written as a negation so that NaN is rejected too.
    if (!(mm > 0.0) || !std::isfinite(mm))
        return Step{};
    const double v = mm / unitMm(metric);
    if (!metric && v > kLastDecimalInch * (1 + kSeriesSlack) && v <= 1.0 * (1 + kSeriesSlack)) {
        // Denominators run from the shortest step up, so the first that is long enough is the
        // smallest: 0.02 inch passes over 1/64 (0.0156) and takes 1/32 (0.03125). Above a half,
        // the whole inch follows.
        for (int denominator = kFinestFraction; denominator >= 2; denominator /= 2)
            if (1.0 / denominator >= v * (1 - kSeriesSlack))
                return fractionStep(denominator);
        return decimalStep(1, 0, false);
    }
    const int exponent = static_cast<int>(std::floor(std::log10(v)));
    for (const int mantissa : {1, 2, 5})
        if (mantissa * std::pow(10.0, exponent) >= v * (1 - kSeriesSlack))
            return decimalStep(mantissa, exponent, metric);
    // Nothing in this decade was long enough: 7 mm exceeds 1, 2 and 5, so the step is 10 mm.
    return decimalStep(1, exponent + 1, metric);
}

Step stepAfter(const Step& step, bool metric)
{
    // The nudge must exceed the series slack, or the same step would come back and the search in
    // layout would not advance.
    return stepAtLeast(step.mm * (1 + 1e-6), metric);
}

QString labelText(long long k, const Step& step, bool metric)
{
    if (step.fraction > 0) {
        const long long whole = std::llabs(k) / step.fraction;
        const long long rest = std::llabs(k) % step.fraction;
        if (whole == 0 && rest == 0)
            return QStringLiteral("0");
        QString text = k < 0 ? QStringLiteral("-") : QString();
        if (whole > 0)
            text += QString::number(whole);
        if (rest > 0) {
            // The remainder is reduced to lowest terms: k = -24 in sixteenths is one whole and
            // 8/16, written "-1 1/2".
            const long long common = std::gcd(rest, static_cast<long long>(step.fraction));
            if (whole > 0)
                text += QLatin1Char(' ');
            text += QStringLiteral("%1/%2").arg(rest / common).arg(step.fraction / common);
        }
        return text;
    }
    const double units = static_cast<double>(k) * (step.mm / unitMm(metric));
    return trimmedDecimal(units, step.decimals);
}

Layout layout(double start, double end, double labelStart, double labelEnd, double pixelSize, bool metric,
              const TextWidth& width)
{
    Layout out;
    // The negated comparisons also turn away NaN, and the result stays empty.
    if (!(pixelSize > 0.0) || !std::isfinite(pixelSize) || !std::isfinite(start) || !std::isfinite(end) ||
        !(end > start))
        return out;

    // The shortest step whose numbers, as wide as the widest of them, leave the gap free.
    Step step = stepAtLeast(RulerScale::kMinLabelPixels * pixelSize, metric);
    QVector<Label> labels;
    for (int tries = 0; tries < 64 && step.mm > 0.0; ++tries, step = stepAfter(step, metric)) {
        const double k0 = std::ceil(start / step.mm);
        const double k1 = std::floor(end / step.mm);
        // Too many numbers at this step: try a longer one. The index limit keeps the casts in
        // range and whole numbers exact in a double.
        if (!(k1 - k0 < kMaxTicks) || std::abs(k0) > 1e15 || std::abs(k1) > 1e15)
            continue;
        labels.clear();
        double widest = 0.0;
        for (auto k = static_cast<long long>(k0); k <= static_cast<long long>(k1); ++k) {
            const QString text = labelText(k, step, metric);
            const double w = width ? width(text) * pixelSize : 0.0;
            const double p = static_cast<double>(k) * step.mm;
            widest = std::max(widest, w);
            labels.append(Label{p, text, p - w / 2, p + w / 2});
        }
        // Widths are measured over the whole range, including numbers dropped later. At 0.1 mm per
        // pixel, a 60 pixel text needs 6.4 mm, so a 5 mm step fails and 10 mm is tried.
        if (widest + kLabelGapPixels * pixelSize <= step.mm)
            break;
        labels.clear();
    }
    // A range that falls between two numbers has a valid step and still gets its ticks.
    if (labels.isEmpty() && !(step.mm > 0.0))
        return out;
    out.step = step;
    for (const Label& label : labels)
        if (label.start >= labelStart && label.end <= labelEnd)
            out.labels.append(label);

    out.divisions = 1;
    // At 0.4 mm per pixel ticks need 2 mm: sixteenths of an inch (1.5875 mm) fail, eighths (3.175
    // mm) pass.
    for (const int d : step.divisions)
        if (step.mm / d >= kMinTickPixels * pixelSize) {
            out.divisions = d;
            break;
        }
    const double minor = step.mm / out.divisions;
    const double j0 = std::ceil(start / minor);
    const double j1 = std::floor(end / minor);
    if (!(j1 - j0 < kMaxTicks) || std::abs(j0) > 1e15 || std::abs(j1) > 1e15)
        return out;
    // Multiplying the index avoids accumulated rounding, and its multiples of the divisions,
    // negative ones included, fall on the numbered steps.
    for (auto j = static_cast<long long>(j0); j <= static_cast<long long>(j1); ++j)
        out.ticks.append(Tick{static_cast<double>(j) * minor, j % out.divisions == 0});
    return out;
}

} // namespace RulerScale
