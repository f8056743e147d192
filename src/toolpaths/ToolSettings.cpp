/*
 * Compares toolpath settings, counts depth passes and moves the settings to and from JSON. Reading
 * mirrors writing except for the tool, which is written here but not read back. Depths are written
 * as text, so an expression is stored as such and not as its result, while lengths and angles are
 * stored as JSON numbers. A missing stepdown reads as 0, for which levelCount answers -1.
 */
#include "toolpaths/ToolSettings.h"

#include "cad2d/JsonForms.h"
#include "tools/ToolJson.h"

#include <algorithm>
#include <cmath>

bool ToolSettings::operator==(const ToolSettings& other) const
{
    return tool.sameCutting(other.tool) && speeds == other.speeds && sameLength(tolerance, other.tolerance) &&
           sameLength(angle, other.angle) && sameLength(ramp_angle, other.ramp_angle) &&
           sameLength(stepover, other.stepover) && sameLength(stepdown, other.stepdown) &&
           sameLength(stock_to_leave, other.stock_to_leave) &&
           start_depth.getString() == other.start_depth.getString() &&
           end_depth.getString() == other.end_depth.getString() && enable_ramping == other.enable_ramping;
}

int ToolSettings::levelCount(double height, double stepdown)
{
    // The negated test refuses NaN as well as zero and negative stepdowns.
    if (!(stepdown > 0.0) || !std::isfinite(stepdown))
        return -1;
    // A zero, negative or NaN height still gets one pass.
    if (!(height > 0.0))
        return 1;
    // The small allowance keeps a height that is an exact multiple of the stepdown from getting a
    // second pass at the bottom through rounding.
    const double levels = std::ceil(height / stepdown - 1e-9);
    // Height 10 at stepdown 3 gives 3.33 and so 4 passes; 9 at 3 stays at 3. The lower bound
    // catches heights so small that the allowance takes the quotient below zero, and the cap keeps
    // the cast within int.
    return levels < 1.0 ? 1 : static_cast<int>(std::min(levels, 1e9));
}

void ToolSettings::writeJson(QJsonObject& object) const
{
    object.insert("speeds", jsonFromFeeds(speeds));
    object.insert("tool", toolToJson(tool));
    object.insert("stepover", stepover);
    object.insert("stepdown", stepdown);
    object.insert("stock_to_leave", stock_to_leave);
    object.insert("angle", angle);
    object.insert("start_depth", QString::fromStdString(start_depth.getString()));
    object.insert("end_depth", QString::fromStdString(end_depth.getString()));
    object.insert("tolerance", tolerance);
    object.insert("enable_ramping", enable_ramping);
    object.insert("ramp_angle", ramp_angle);
}

Parameter ToolSettings::depthFromJson(const QJsonValue& value)
{
    Parameter depth(0.0);
    if (value.isDouble())
        depth.setValue(value.toDouble());
    else
        depth.setText(value.toString().toStdString());
    return depth;
}

void ToolSettings::readJson(const QJsonObject& object)
{
    speeds = feedsFromJson(object.value("speeds").toObject());
    start_depth = depthFromJson(object.value("start_depth"));
    end_depth = depthFromJson(object.value("end_depth"));
    // The defaults here and below also replace a value of the wrong type, such as a number stored
    // as a string.
    tolerance = object.value("tolerance").toDouble(0.0);
    stepover = object.value("stepover").toDouble(0.0);
    stepdown = object.value("stepdown").toDouble(0.0);
    stock_to_leave = object.value("stock_to_leave").toDouble(0.0);
    angle = object.value("angle").toDouble(20.0);
    enable_ramping = object.value("enable_ramping").toBool(false);
    ramp_angle = object.value("ramp_angle").toDouble(20.0);
}
