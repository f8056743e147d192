/*
 * Repairs the numbers of a toolpath record in place and reports each replacement. A table ties
 * record keys to ranges and to the toolpath kinds that show the field. holdToolpathNumbers first
 * walks that table, reading each value with numberOf and replacing those that fail, then lets
 * removeMarks search the whole record for marked values that are left. The table must go first: a
 * marked field it knows would otherwise be erased before it could get a proper value.
 */
#include "toolpaths/ToolpathLimits.h"

#include <QJsonArray>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace toolpathlimits {

namespace {

// The kinds the toolpath editing pane and its tool dialog offer a field to, by record key.
const char* const kPaneKinds = " contour pocket_toolpath facing_toolpath texture_toolpath rough_3d_toolpath "
                               "finish_3d_toolpath ";

// One field with its range for some kinds. A key may have several rows, as stock_to_leave has,
// provided their kinds do not overlap; otherwise one value would be held to two ranges.
struct LimitEntry
{
    const char* key;
    const char* name;
    vx::NumberRange range;
    NumberUnit unit;
    // Space-framed record keys of the kinds whose forms show the field.
    const char* kinds;
    // Written as an expression or a number.
    bool depth = false;
};

// The order of the rows is the order in which replacements are reported.
const LimitEntry kLimitEntries[] = {
    {"stepdown", "depth per pass", kDepthPerPass, NumberUnit::Length,
     " contour pocket_toolpath facing_toolpath texture_toolpath rough_3d_toolpath "},
    {"stepover", "stepover", kStepover.eitherUnit(), NumberUnit::Length,
     " pocket_toolpath facing_toolpath texture_toolpath rough_3d_toolpath finish_3d_toolpath "},
    {"stock_to_leave", "stock to leave", kStockToLeave.eitherUnit(), NumberUnit::Length, " contour "},
    {"stock_to_leave", "stock to leave", kStockToLeave3D.eitherUnit(), NumberUnit::Length,
     " rough_3d_toolpath finish_3d_toolpath "},
    {"angle", "angle", kAngle, NumberUnit::Angle, " facing_toolpath texture_toolpath finish_3d_toolpath "},
    {"ramp_angle", "ramp angle", kRampAngle, NumberUnit::Angle, " contour pocket_toolpath "},
    {"tab_width", "tab width", kTabSize.eitherUnit(), NumberUnit::Length, " contour "},
    {"tab_height", "tab height", kTabSize.eitherUnit(), NumberUnit::Length, " contour "},
    {"rest_diameter", "rest diameter", kRestDiameter.eitherUnit(), NumberUnit::Length, " pocket_toolpath "},
    {"stepover_variation", "stepover variation", kStepoverVariation, NumberUnit::Plain, " texture_toolpath "},
    {"min_overlap", "minimum overlap", kOverlap, NumberUnit::Plain, " texture_toolpath "},
    {"max_overlap", "maximum overlap", kOverlap, NumberUnit::Plain, " texture_toolpath "},
    {"min_length", "minimum length", kTextureLength.eitherUnit(), NumberUnit::Length, " texture_toolpath "},
    {"max_length", "maximum length", kTextureLength.eitherUnit(), NumberUnit::Length, " texture_toolpath "},
    {"start_depth", "start depth", kDepth, NumberUnit::Length, " contour pocket_toolpath facing_toolpath ",
     true},
    {"end_depth", "maximum depth", kDepth, NumberUnit::Length, " contour pocket_toolpath facing_toolpath ",
     true},
};

bool ofKind(const char* kinds, const std::string& typeKey)
{
    // The spaces make only whole keys match: "toolpath" is not found inside " pocket_toolpath ",
    // because no space stands before it there. An empty key becomes two spaces, which no list
    // contains.
    const std::string framed = " " + typeKey + " ";
    return std::strstr(kinds, framed.c_str()) != nullptr;
}

// A text that is one number and nothing else, as a depth may be written.
bool plainNumber(const QString& text, double& value)
{
    const QByteArray bytes = text.trimmed().toLatin1();
    const char* first = bytes.constData();
    const char* last = first + bytes.size();
    // std::from_chars accepts neither a leading plus nor leading spaces, hence this step and the
    // trimming above.
    if (first != last && *first == '+')
        ++first;
    const auto read = std::from_chars(first, last, value);
    // The whole text must be used up: "10mm" stops at the m and is therefore no plain number.
    return first != last && read.ec == std::errc() && read.ptr == last;
}

// The number of the value; false when the value is no finite number, and then number is the
// infinity it stood for or NaN.
bool numberOf(const QJsonValue& value, bool depth, double& number, bool& expression)
{
    expression = false;
    if (value.isDouble()) {
        number = value.toDouble();
        return std::isfinite(number);
    }
    // Set before the depth test, so that every value that is not a number leaves here as infinity
    // or NaN.
    number = value.isString() && value.toString() == infinityMark()
                 ? std::numeric_limits<double>::infinity()
                 : std::numeric_limits<double>::quiet_NaN();
    // Marks are strings too, so they are excluded here; otherwise a marked depth would pass as an
    // expression and stay in the record.
    if (depth && value.isString() && !isNumberMark(value)) {
        // Texts such as "inf" and "nan" parse as numbers but are not finite, so they count as
        // failed numbers, not expressions.
        if (plainNumber(value.toString(), number))
            return std::isfinite(number);
        expression = true;
        return false;
    }
    return false;
}

// Declared ahead because the list and object versions call each other for nested values.
void removeMarks(QJsonObject& object, const QString& path, std::vector<ReplacedNumber>& replaced);

ReplacedNumber unknownMark(const QString& name, const QJsonValue& mark)
{
    ReplacedNumber r;
    r.name = name;
    r.notNumber = true;
    r.infinite = mark.toString() == infinityMark();
    r.nowKnown = false;
    return r;
}

// In a list a marked value cannot go without moving the others, so it becomes 0.
void removeMarks(QJsonArray& array, const QString& path, std::vector<ReplacedNumber>& replaced)
{
    for (int i = 0; i < array.size(); ++i) {
        // Names show where the value stood: the third entry of a list "points" is "points[2]", and
        // a field x inside it "points[2].x".
        const QString name = QStringLiteral("%1[%2]").arg(path).arg(i);
        const QJsonValue value = array.at(i);
        if (isNumberMark(value)) {
            ReplacedNumber r = unknownMark(name, value);
            // Unlike an erased field, the new value is known: it is the 0 written below, which is
            // also what now starts as.
            r.nowKnown = true;
            replaced.push_back(r);
            array.replace(i, 0.0);
        } else if (value.isObject() || value.isArray()) {
            // The nested value is worked on as a copy, so it must be put back, and a grown report
            // list tells that it changed. Only the copy matching the value's type is used; the
            // other is empty.
            const std::size_t before = replaced.size();
            QJsonObject innerObject = value.toObject();
            QJsonArray innerArray = value.toArray();
            if (value.isObject())
                removeMarks(innerObject, name, replaced);
            else
                removeMarks(innerArray, name, replaced);
            if (replaced.size() != before)
                array.replace(i, value.isObject() ? QJsonValue(innerObject) : QJsonValue(innerArray));
        }
    }
}

// Marked values the table does not know, wherever they stand.
void removeMarks(QJsonObject& object, const QString& path, std::vector<ReplacedNumber>& replaced)
{
    for (auto it = object.begin(); it != object.end();) {
        const QString name = path.isEmpty() ? it.key() : path + QLatin1Char('.') + it.key();
        if (isNumberMark(it.value())) {
            replaced.push_back(unknownMark(name, it.value()));
            // erase returns the next entry, so the increment at the end of the loop must be
            // skipped or that entry would be missed.
            it = object.erase(it);
            continue;
        }
        if (it.value().isObject()) {
            QJsonObject inner = it.value().toObject();
            const std::size_t before = replaced.size();
            removeMarks(inner, name, replaced);
            if (replaced.size() != before)
                it.value() = inner;
        } else if (it.value().isArray()) {
            QJsonArray inner = it.value().toArray();
            const std::size_t before = replaced.size();
            removeMarks(inner, name, replaced);
            if (replaced.size() != before)
                it.value() = inner;
        }
        ++it;
    }
}

} // namespace

// The leading zero character sets a mark apart from ordinary text: a string "infinite" without it
// is not a mark.
QString notANumberMark()
{
    return QString(QChar(0)) + QStringLiteral("not a number");
}

QString infinityMark()
{
    return QString(QChar(0)) + QStringLiteral("infinite");
}

bool isNumberMark(const QJsonValue& value)
{
    if (!value.isString())
        return false;
    const QString text = value.toString();
    return text == notANumberMark() || text == infinityMark();
}

std::vector<ReplacedNumber> holdToolpathNumbers(const std::string& typeKey, QJsonObject& record,
                                                const QJsonObject& defaults)
{
    std::vector<ReplacedNumber> replaced;
    // Kinds outside the pane's list skip the table, but their marked values are still removed
    // below.
    if (ofKind(kPaneKinds, typeKey)) {
        for (const LimitEntry& entry : kLimitEntries) {
            const QString key = QLatin1String(entry.key);
            // An absent field is left absent, and nothing is reported for it.
            if (!ofKind(entry.kinds, typeKey) || !record.contains(key))
                continue;
            double number = 0.0;
            bool expression = false;
            const bool isNumber = numberOf(record.value(key), entry.depth, number, expression);
            // Expressions cannot be judged before they are evaluated, so they stay as written.
            if (expression || (isNumber && entry.range.holds(number)))
                continue;
            ReplacedNumber r;
            r.name = QLatin1String(entry.name);
            r.notNumber = !isNumber;
            r.infinite = !isNumber && std::isinf(number);
            r.was = number;
            r.range = entry.range;
            r.unit = entry.unit;
            if (isNumber) {
                // For example, a ramp_angle of 120 has the range 0 to 90 and becomes 90.
                r.now = entry.range.nearest(number);
            } else {
                double own = entry.range.fallback;
                bool ownExpression = false;
                // numberOf may have overwritten own with NaN or infinity, so the fallback is set
                // again. This also covers a default that is missing or is itself an expression.
                if (!numberOf(defaults.value(key), entry.depth, own, ownExpression))
                    own = entry.range.fallback;
                // The kind's default is held to the range as well, as it may lie outside it.
                r.now = entry.range.nearest(own);
            }
            // A depth that was text becomes a JSON number here, a form ToolSettings::depthFromJson
            // also reads.
            record.insert(key, r.now);
            replaced.push_back(r);
        }
    }
    // The empty path makes top-level names plain keys without a leading dot.
    removeMarks(record, QString(), replaced);
    return replaced;
}

} // namespace toolpathlimits
