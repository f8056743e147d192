#pragma once
// Where a ruler puts its ticks and numbers at a zoom: the labelled step is the smallest of a 1-2-5
// series of the display unit whose numbers fit between each other with room to spare, so that a
// ruler carries numbers at every zoom and none overlap. Millimetres go ... 0.5, 1, 2, 5, 10 ...;
// inches go 0.001, 0.002, 0.005, 0.01, then 1/64, 1/32 ... 1/2 (read as fractions), then 1, 2, 5,
// 10 ... Plain logic: the width of a text is asked of the caller.

#include <QString>
#include <QVector>

#include <functional>

namespace RulerScale {

// Numbers stand at least this many screen pixels apart, centre to centre, and keep this gap free
// between their ends.
constexpr double kMinLabelPixels = 50.0;
constexpr double kLabelGapPixels = 4.0;
// Minor ticks stand at least this many screen pixels apart.
constexpr double kMinTickPixels = 5.0;

// One step of the series, in the display unit: numerator / denominator units.
struct Step
{
    // The step in millimetres.
    double mm = 0.0;
    // Binary fractions of an inch are labelled as fractions, with this denominator; 0 otherwise.
    int fraction = 0;
    // Decimals a label of this step needs.
    int decimals = 0;
    // How many minor spacings one step may be divided into, finest first.
    QVector<int> divisions;
};

// The smallest step of the series that is at least `mm` millimetres long.
Step stepAtLeast(double mm, bool metric);
// The next longer step of the series.
Step stepAfter(const Step& step, bool metric);

// The number at index k of the step (at k × step millimetres), in the display unit.
QString labelText(long long k, const Step& step, bool metric);

struct Tick
{
    double position; // millimetres along the ruler
    bool major;      // a labelled step, not a minor division
};

struct Label
{
    double position; // millimetres along the ruler, the number's centre
    QString text;
    double start, end; // the extent the number covers along the ruler, millimetres
};

struct Layout
{
    Step step;
    int divisions = 0;
    QVector<Tick> ticks;
    QVector<Label> labels;
};

// Text width in screen pixels.
using TextWidth = std::function<double(const QString&)>;

// The ticks and numbers of a ruler that measures from `start` to `end` millimetres at `pixelSize`
// millimetres per screen pixel. Numbers are kept only where they lie whole between labelStart and
// labelEnd (the free part of the strip). Empty for a length or pixel size that is not finite and
// positive.
Layout layout(double start, double end, double labelStart, double labelEnd, double pixelSize, bool metric,
              const TextWidth& width);

} // namespace RulerScale
