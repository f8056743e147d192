/*
 * Turns tools into JSON objects and back. Reading goes through small helpers that check a value's
 * type and otherwise hand back a default, so toolFromJson gives a tool for whatever object it
 * gets, even an empty one. Judging the result is left to the list reader, which drops unusable
 * tools and counts those with numbers that are not finite.
 */
#include "tools/ToolJson.h"

#include "base/numeric.h"

#include <cmath>
#include <limits>

namespace {
double numberOr(const QJsonObject& o, const char* key, double fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isDouble() ? v.toDouble() : fallback;
}

// A number with a fraction or outside the int range is not an integer.
int integerOr(const QJsonObject& o, const char* key, int fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble())
        return fallback;
    const double d = v.toDouble();
    // The range test has to come before the cast, which is undefined for a double that int cannot
    // hold. 4.0 gives 4, while 4.5 and 3e9 give the fallback; NaN does too, as it never equals its
    // own floor.
    if (std::floor(d) != d || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
        return fallback;
    return static_cast<int>(d);
}

bool boolOr(const QJsonObject& o, const char* key, bool fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isBool() ? v.toBool() : fallback;
}

QString stringOr(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}
} // namespace

bool toolNumbersFinite(const qvTool& t)
{
    // The stored corner radius is tested, not the one the type implies, which could hide a bad
    // stored number. The integer fields need no test, since an int cannot be NaN or infinite.
    return vx::AllFinite({t.diameter(), t.overallLength(), t.angle(), t.storedCornerRadius(), t.length(),
                          t.slotDepth(), t.slotFeedrate(), t.plungerate(), t.finishAllowance(),
                          t.surfacingFeedrate(), t.surfacingStepover()});
}

QJsonObject toolToJson(const qvTool& t)
{
    QJsonObject o;
    o.insert(QStringLiteral("diameter"), t.diameter());
    o.insert(QStringLiteral("number"), t.number());
    o.insert(QStringLiteral("flutes"), t.flutes());
    o.insert(QStringLiteral("overall_length"), t.overallLength());
    o.insert(QStringLiteral("angle"), t.angle());
    // The implied radius is written, so after a round trip it is also what setCornerRadius
    // receives.
    o.insert(QStringLiteral("corner_radius"), t.cornerRadius());
    o.insert(QStringLiteral("length"), t.length());
    o.insert(QStringLiteral("display_mm"), t.displayMm());
    o.insert(QStringLiteral("name"), t.name());
    o.insert(QStringLiteral("uuid"), t.uuid().toString());
    o.insert(QStringLiteral("type"), t.type());
    o.insert(QStringLiteral("model"), t.model());
    o.insert(QStringLiteral("vendor"), t.vendor());
    o.insert(QStringLiteral("url"), t.url());
    o.insert(QStringLiteral("slot_depth"), t.slotDepth());
    o.insert(QStringLiteral("slot_feedrate"), t.slotFeedrate());
    o.insert(QStringLiteral("slot_rpm"), t.slotRpm());
    o.insert(QStringLiteral("plungerate"), t.plungerate());
    o.insert(QStringLiteral("finish_allowance"), t.finishAllowance());
    o.insert(QStringLiteral("surfacing_feedrate"), t.surfacingFeedrate());
    o.insert(QStringLiteral("surfacing_rpm"), t.surfacingRpm());
    o.insert(QStringLiteral("surfacing_stepover"), t.surfacingStepover());
    o.insert(QStringLiteral("read_only"), t.readOnly());
    return o;
}

qvTool toolFromJson(const QJsonObject& o)
{
    qvTool t(stringOr(o, "uuid"));
    // Missing geometry reads as 0, but the cutting values further down fall back to usable figures
    // such as a feedrate of 100 and 10000 rpm. A missing number becomes 0, which makes
    // toolListFromJson drop the tool.
    t.setDiameter(numberOr(o, "diameter", 0));
    t.setNumber(integerOr(o, "number", 0));
    t.setFlutes(integerOr(o, "flutes", 0));
    t.setOverallLength(numberOr(o, "overall_length", 0));
    t.setAngle(numberOr(o, "angle", 0));
    t.setCornerRadius(numberOr(o, "corner_radius", 0));
    t.setLength(numberOr(o, "length", 0));
    t.setDisplayMm(boolOr(o, "display_mm", false));
    t.setName(stringOr(o, "name"));
    t.setType(integerOr(o, "type", 0));
    t.setModel(stringOr(o, "model"));
    t.setVendor(stringOr(o, "vendor"));
    t.setUrl(stringOr(o, "url"));
    t.setSlotDepth(numberOr(o, "slot_depth", 1.0));
    t.setSlotFeedrate(numberOr(o, "slot_feedrate", 100.0));
    t.setSlotRpm(integerOr(o, "slot_rpm", 10000));
    t.setPlungerate(numberOr(o, "plungerate", 100.0));
    t.setFinishAllowance(numberOr(o, "finish_allowance", 1.0));
    t.setSurfacingFeedrate(numberOr(o, "surfacing_feedrate", 100.0));
    t.setSurfacingRpm(integerOr(o, "surfacing_rpm", 10000));
    t.setSurfacingStepover(numberOr(o, "surfacing_stepover", 20.0));
    // Last, so that a locked tool gets its values before it locks itself.
    t.setReadOnly(boolOr(o, "read_only", false));
    return t;
}

QJsonArray jsonFromToolList(const QVector<qvTool>& tools)
{
    QJsonArray array;
    for (const qvTool& t : tools)
        if (!t.readOnly())
            array.append(toolToJson(t));
    return array;
}

ToolList toolListFromJson(const QJsonArray& array)
{
    ToolList list;
    for (const QJsonValue& v : array) {
        // An entry that is not an object becomes an empty one here, gets number 0 and is dropped
        // without being counted. The finite test comes first, so a tool that fails both tests
        // counts as invalid.
        qvTool t = toolFromJson(v.toObject());
        if (!toolNumbersFinite(t))
            ++list.invalid;
        else if (t.number() > 0)
            list.tools.append(t);
    }
    return list;
}
