#pragma once
// The values a toolpath record's numbers may take. The toolpath editing pane and the tool dialog
// test what is typed against these ranges, and the records of a design file are held to what they
// accept in either unit when it is opened, so that a damaged file never reaches a calculation with
// a number no form would have let through, while a saved one opens as it was.

#include "base/numeric.h"
#include "toolpaths/LengthLimit.h"

#include <QJsonObject>
#include <QString>

#include <limits>

#include <string>
#include <vector>

enum class NumberUnit
{
    Length,
    Angle,
    Plain,
};

// One number that failed its range, and what took its place.
struct ReplacedNumber
{
    // As a user reads it: "stepover".
    QString name;
    // Not a finite number at all: an infinity when infinite, else NaN or no number; else a number
    // outside the range.
    bool notNumber = false;
    bool infinite = false;
    double was = 0.0;
    double now = 0.0;
    // False when the record's own reader chose the value, which is then not known here.
    bool nowKnown = true;
    vx::NumberRange range;
    NumberUnit unit = NumberUnit::Plain;
};

namespace toolpathlimits {

// The fields' ranges. Lengths are millimetres, with the pane's own inch bounds where it has them
// (the tool dialog converts the millimetre ones). A record is held to what the fields accept in
// either unit: whatever a form wrote opens as it was saved.
inline constexpr vx::NumberRange kDepthPerPass{0.01, 100.0, 1.0};
inline constexpr LengthLimit kStepover{{0.01, 100.0, 1.0}, 0.001, 4.0};
inline constexpr LengthLimit kStockToLeave{{-20.0, 20.0, 0.0}, -1.0, 1.0};
// Where no offset side is offered (the 3D kinds), stock to leave cannot be negative.
inline constexpr LengthLimit kStockToLeave3D{{0.0, 25.0, 0.0}, 0.0, 1.0};
inline constexpr vx::NumberRange kAngle{0.0, 180.0, 0.0};
inline constexpr vx::NumberRange kRampAngle{0.0, 90.0, 20.0};
inline constexpr LengthLimit kTabSize{{0.1, 100.0, 10.0}, 0.01, 4.0};
inline constexpr LengthLimit kRestDiameter{{0.25, 50.0, 6.35}, 0.01, 2.0};
inline constexpr vx::NumberRange kStepoverVariation{0.0, 500.0, 0.0};
inline constexpr vx::NumberRange kOverlap{0.0, 500.0, 0.0};
inline constexpr LengthLimit kTextureLength{{0.5, 500.0, 30.0}, 0.01, 100.0};
// A depth is measured as its kind measures it (some below the stock's top, some as Z, which is
// negative there), so it is held only to being a number.
inline constexpr vx::NumberRange kDepth{std::numeric_limits<double>::lowest(),
                                        std::numeric_limits<double>::max(), 0.0};

// What a record's reader meets in place of a number the file held as NaN, an infinity or one past
// the range of a double, which JSON cannot hold and the record's text then marks so: the first for
// NaN, the second for an infinity either way.
QString notANumberMark();
QString infinityMark();
bool isNumberMark(const QJsonValue& value);

// Holds the numbers of a record of the kind to the ranges its forms allow, in place. A value that
// is no number takes the kind's own value in `defaults` (the record of a new toolpath of the kind),
// held to the range; a number outside the range takes the nearest bound. Depths written as
// expressions are left to their evaluation. A marked value the table does not know is removed, so
// that the reader takes its own default (in a list, where that would move the others, it becomes
// 0). Every replaced value is listed: those of the table in its order, then the others.
std::vector<ReplacedNumber> holdToolpathNumbers(const std::string& typeKey, QJsonObject& record,
                                                const QJsonObject& defaults);

} // namespace toolpathlimits
