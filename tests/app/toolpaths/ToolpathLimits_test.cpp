/*
 * Checks the function that edits a toolpath's JSON record in place, so that its numbers fit the
 * ranges of its kind, and reports each value it replaced. JSON cannot write NaN or infinity, so
 * marks stand in for them here. The first case puts one value at a time through a table, on both
 * sides of the bounds; the second hides marks inside objects and arrays.
 */
#include "toolpaths/ToolpathLimits.h"

#include <doctest/doctest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <vector>

namespace {

QJsonValue markedNumber()
{
    return toolpathlimits::notANumberMark();
}

} // namespace

TEST_CASE("toolpath numbers: held to their forms' ranges by kind, on both sides of a bound")
{
    struct Case
    {
        const char* name;
        const char* kind;
        const char* key;
        QJsonValue value;
        // The value the record then holds, and whether it was named.
        QJsonValue held;
        bool named;
    };
    // The stepdown is out of range on purpose: a marked stepdown first falls back to -4.0 and is
    // then raised to the least value, 0.01. The end depth "t" is not used as a fallback, since a
    // depth of "nan" is expected to become 0.0.
    const QJsonObject defaults{{"stepover", 2.5}, {"stepdown", -4.0}, {"end_depth", "t"}};
    // The bounds are inches in millimetres: 4 * 25.4 = 101.6, 2 * 25.4 = 50.8 and 0.01 * 25.4 =
    // 0.254. A value on the bound stays as it is and is not reported; one just past it moves to
    // the bound and is.
    const std::vector<Case> cases = {
        {"stepover at its least", "pocket_toolpath", "stepover", 0.01, 0.01, false},
        {"stepover just under it", "pocket_toolpath", "stepover", 0.0099, 0.01, true},
        // The pane takes up to 4 inches: what a form wrote in either unit opens as saved.
        {"stepover at its most, 4 inches", "pocket_toolpath", "stepover", 101.6, 101.6, false},
        {"stepover past it", "pocket_toolpath", "stepover", 101.7, 101.6, true},
        {"rest diameter of 2 inches", "pocket_toolpath", "rest_diameter", 50.8, 50.8, false},
        {"rest diameter past it", "pocket_toolpath", "rest_diameter", 50.9, 50.8, true},
        {"3D stock to leave of 1 inch", "finish_3d_toolpath", "stock_to_leave", 25.4, 25.4, false},
        {"texture length of a hundredth of an inch", "texture_toolpath", "min_length", 0.254, 0.254, false},
        {"texture length under it", "texture_toolpath", "min_length", 0.25, 0.254, true},
        {"no number takes the kind's own", "pocket_toolpath", "stepover", markedNumber(), 2.5, true},
        {"an infinity takes the kind's own", "pocket_toolpath", "stepover", toolpathlimits::infinityMark(),
         2.5, true},
        {"text takes the kind's own", "pocket_toolpath", "stepover", "wide", 2.5, true},
        {"the kind's own is held to the range too", "pocket_toolpath", "stepdown", markedNumber(), 0.01,
         true},
        // The contour's form has no stepover: its number is the contour's business.
        {"a field the kind's form lacks", "contour", "stepover", 0.0, 0.0, false},
        {"3D stock to leave is never negative", "rough_3d_toolpath", "stock_to_leave", -0.5, 0.0, true},
        {"a contour's may be", "contour", "stock_to_leave", -0.5, -0.5, false},
        {"a depth as an expression", "pocket_toolpath", "end_depth", "t - 1", "t - 1", false},
        {"a depth as a negative number", "pocket_toolpath", "end_depth", "-10", "-10", false},
        {"a depth that is no number", "pocket_toolpath", "end_depth", "nan", 0.0, true},
        {"a drilling record is not the pane's", "drilling_toolpath", "stepover", 1e300, 1e300, false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        QJsonObject record{{"name", "T"}, {c.key, c.value}};
        const std::vector<ReplacedNumber> replaced =
            toolpathlimits::holdToolpathNumbers(c.kind, record, defaults);
        CHECK(record.value(c.key) == c.held);
        REQUIRE(replaced.size() == (c.named ? 1u : 0u));
        // Only the infinity mark may be reported as infinite; a NaN mark, text or a number out of
        // range is reported without that flag.
        if (c.named)
            CHECK(replaced[0].infinite == (c.value == QJsonValue(toolpathlimits::infinityMark())));
    }
}

TEST_CASE("toolpath numbers: marks the table does not know are taken out wherever they stand")
{
    QJsonObject record{{"name", "T"},
                       {"tool", QJsonObject{{"diameter", markedNumber()}, {"flutes", 2}}},
                       {"tabs", QJsonArray{1.5, markedNumber(), QJsonObject{{"x", markedNumber()}}}},
                       {"peck_distance", markedNumber()}};
    const std::vector<ReplacedNumber> replaced =
        toolpathlimits::holdToolpathNumbers("drilling_toolpath", record, QJsonObject());
    QStringList names;
    for (const ReplacedNumber& r : replaced) {
        CHECK(r.notNumber);
        names << r.name;
    }
    // Sorted, so that the test does not depend on the order in which the record is walked.
    names.sort();
    CHECK(names == QStringList{"peck_distance", "tabs[1]", "tabs[2].x", "tool.diameter"});
    // In an object the marked key goes altogether. In an array the mark becomes 0.0 instead,
    // because dropping it would shift the entries behind it: tabs[2] has to stay at index 2.
    CHECK_FALSE(record.contains("peck_distance"));
    CHECK(record.value("tool").toObject() == QJsonObject{{"flutes", 2}});
    CHECK(record.value("tabs").toArray() == QJsonArray{1.5, 0.0, QJsonObject()});
}
