#pragma once
// The cutting settings of a toolpath, edited by the dialogs as one value: the tool, its feeds and
// speeds, tolerance, angles, stepover, stepdown, stock to leave, the depth expressions and the
// ramping switch.

#include "cad2d/Parameter.h"
#include "machining/FeedSpeeds.h"
#include "tools/qvTool.h"

#include <QJsonObject>

#include <cmath>

struct ToolSettings
{
    // Lengths, rates and angles closer than this are the same setting.
    static constexpr double kCompareTolerance = 5e-4;

    ToolSettings() = default;
    ToolSettings(const ToolSettings& other) = default;
    ToolSettings& operator=(const ToolSettings& other) = default;

    // Same cutter, equal speeds, numbers within kCompareTolerance, depth texts equal byte for byte
    // (their evaluated values are not compared), same ramping switch.
    bool operator==(const ToolSettings& other) const;
    bool operator!=(const ToolSettings& other) const { return !(*this == other); }

    static bool sameLength(double a, double b) { return !(std::abs(a - b) >= kCompareTolerance); }
    // A stored depth: a number, or the text of an expression.
    static Parameter depthFromJson(const QJsonValue& value);

    // The number of depth passes for a cut height h at this stepdown, the last pass at full depth
    // without a duplicate; -1 when the stepdown is not a positive finite number.
    static int levelCount(double height, double stepdown);

    // The keys every toolpath of this family writes before its own, in their stored order.
    void writeJson(QJsonObject& object) const;
    // The numbers missing from the object read as the stored defaults (0, angles 20), not as the
    // constructor's. The tool is left to the caller, which compares before replacing it.
    void readJson(const QJsonObject& object);

    qvTool tool;
    FeedSpeeds speeds;
    double tolerance = 0.01;
    double angle = 0.0;
    double ramp_angle = 20.0;
    double stepover = 3.0;
    double stepdown = 3.0;
    double stock_to_leave = 0.5;
    Parameter start_depth{std::string("0")};
    Parameter end_depth{std::string("-10")};
    bool enable_ramping = false;
};
