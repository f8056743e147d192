/*
 * Checks the conversion of qvTool to and from JSON, for single tools and for lists. Python serves
 * as the independent other side: it parses what toolToJson writes and prints objects for
 * toolFromJson to read. A single tool with missing or wrong-typed keys still reads, with defaults
 * in their place, whereas the list functions drop whole tools that are locked, badly numbered or
 * not finite.
 */
#include "tools/ToolJson.h"

#include "testsupport.h"

#include <QJsonDocument>

#include <doctest/doctest.h>

#include <limits>
#include <string>

namespace {
// Text that does not parse gives an empty object here, so a typo in a test's JSON shows up as
// default values and not as a parse error.
QJsonObject parsed(const std::string& text)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

// The corner radius is half the diameter (6.35 / 2 = 3.175), the value a ball mill is written with
// whatever was set. The comma and quotes in the name test the escaping.
qvTool sampleTool()
{
    qvTool t;
    t.setName(QStringLiteral("Cutter, \"big\""));
    t.setModel(QStringLiteral("M-1"));
    t.setVendor(QStringLiteral("V"));
    t.setUrl(QStringLiteral("https://x"));
    t.setNumber(12);
    t.setType(qvTool::BallMill);
    t.setDiameter(6.35);
    t.setCornerRadius(3.175);
    t.setLength(19.05);
    t.setOverallLength(25.4);
    t.setFlutes(3);
    t.setDisplayMm(true);
    t.setSlotDepth(2);
    t.setSlotFeedrate(1500);
    t.setSlotRpm(18000);
    t.setPlungerate(500);
    t.setFinishAllowance(0.2);
    t.setSurfacingFeedrate(2000);
    t.setSurfacingRpm(16000);
    t.setSurfacingStepover(12.5);
    return t;
}
} // namespace

TEST_CASE("Python reads the tool object: 23 keys, integers where due, braced lower-case uuid")
{
    const qvTool t = sampleTool();
    const QByteArray text = QJsonDocument(toolToJson(t)).toJson(QJsonDocument::Compact);
    // Python's json makes an int of 12 but a float of 12.0, so the isinstance checks fail if a
    // whole number is written with a fraction.
    const auto r = tsupport::RunPython(R"(
import json, sys, re
o = json.loads(sys.stdin.read())
assert len(o) == 23, len(o)
for k in ("number", "flutes", "type", "slot_rpm", "surfacing_rpm"):
    assert isinstance(o[k], int), k
for k in ("display_mm", "read_only"):
    assert isinstance(o[k], bool), k
assert re.fullmatch(r"\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\}", o["uuid"]), o["uuid"]
assert o["name"] == 'Cutter, "big"'
assert o["corner_radius"] == 3.175 and o["diameter"] == 6.35
print("ok")
)",
                                       {}, text.toStdString());
    CHECK_MESSAGE(r.out == "ok\n", r.err);
}

TEST_CASE("objects built in Python with missing or wrong-typed keys read back the defaults")
{
    // Both objects must give the same tool. Nothing is converted: 12.5 is not cut to 12, "3" is
    // not parsed, 1 does not count as true, nor true as type 1.
    const auto r = tsupport::RunPython(R"(
import json
print(json.dumps({}))
print(json.dumps({"number": 12.5, "flutes": "3", "slot_rpm": 1.5, "display_mm": 1, "name": 5,
                  "diameter": "6", "read_only": "true", "uuid": 7, "type": True}))
)");
    REQUIRE(r.exitCode == 0);
    // Without SkipEmptyParts the newline after the second object would add an empty third line.
    const auto lines = QString::fromStdString(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    REQUIRE(lines.size() == 2);
    for (const QString& line : lines) {
        CAPTURE(line.toStdString());
        const qvTool t = toolFromJson(parsed(line.toStdString()));
        CHECK_FALSE(t.readOnly());
        // A missing or unusable uuid is replaced by a new one, not left null.
        CHECK_FALSE(t.uuid().isNull());
        CHECK(t.flutes() == 0);
        CHECK(t.number() == 0);
        CHECK(t.type() == 0);
        CHECK(t.diameter() == 0);
        CHECK_FALSE(t.displayMm());
        CHECK(t.name().isEmpty());
        // Depths, feeds, speeds and stepover fall back to values other than 0, unlike the
        // diameter, number and flutes above.
        CHECK(t.slotDepth() == 1.0);
        CHECK(t.slotFeedrate() == 100.0);
        CHECK(t.plungerate() == 100.0);
        CHECK(t.surfacingFeedrate() == 100.0);
        CHECK(t.slotRpm() == 10000);
        CHECK(t.surfacingRpm() == 10000);
        CHECK(t.finishAllowance() == 1.0);
        CHECK(t.surfacingStepover() == 20.0);
    }
    CHECK(toolFromJson(parsed(R"({"number": "12"})")).number() == 0);
    // JSON has a single number type, so 12.0 is a whole number and is accepted, while the string
    // "12" is not.
    CHECK(toolFromJson(parsed(R"({"number": 12.0})")).number() == 12);
}

TEST_CASE("round trip, lock, radius by type, angle and uuid forms")
{
    qvTool t = sampleTool();
    t.setReadOnly(true);
    const qvTool back = toolFromJson(toolToJson(t));
    CHECK(back.readOnly());
    CHECK(back.sameCutting(t));
    CHECK(back.name() == t.name());

    // The type decides the radius that is written: 8 / 2 = 4 for a ball mill that never had one
    // set, and 0 for an end mill that was given 1.
    qvTool ball;
    ball.setType(qvTool::BallMill);
    ball.setDiameter(8);
    CHECK(toolToJson(ball).value("corner_radius").toDouble() == 4);
    CHECK(toolFromJson(toolToJson(ball)).storedCornerRadius() == 4);
    qvTool end;
    end.setDiameter(8);
    end.setCornerRadius(1);
    CHECK(toolToJson(end).value("corner_radius").toDouble() == 0);

    qvTool vee;
    vee.setType(qvTool::Vee);
    vee.setAngle(45);
    // JSON holds the tool's own angle; the halving done for CSV cells has no part here.
    CHECK(toolToJson(vee).value("angle").toDouble() == 45);

    qvTool nil(QStringLiteral("not a uuid"));
    CHECK(toolToJson(nil).value("uuid").toString() ==
          QStringLiteral("{00000000-0000-0000-0000-000000000000}"));
    // A null uuid that is written out stays null on reading, so it is told apart from a missing
    // key, which gets a new uuid.
    CHECK(toolFromJson(toolToJson(nil)).uuid().isNull());
    // Upper case without braces is accepted on reading, and writing brings it to the braced
    // lower-case form.
    const qvTool bare = toolFromJson(parsed(R"({"uuid": "0F8FAD5B-D9CB-469F-A165-70867728950E"})"));
    CHECK(toolToJson(bare).value("uuid").toString() ==
          QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
}

TEST_CASE("tool lists leave out locked tools and tools numbered 0 or less")
{
    QVector<qvTool> locked(2);
    locked[0].setReadOnly(true);
    locked[1].setReadOnly(true);
    CHECK(jsonFromToolList(locked).isEmpty());

    QVector<qvTool> mixed(3);
    mixed[0].setNumber(1);
    mixed[1].setNumber(2);
    mixed[1].setReadOnly(true);
    mixed[2].setNumber(3);
    const QJsonArray written = jsonFromToolList(mixed);
    REQUIRE(written.size() == 2);
    // Number 3 at index 1 shows that the locked tool between the others was left out and the order
    // kept.
    CHECK(written.at(1).toObject().value("number").toInt() == 3);

    QJsonArray numbers;
    for (int n : {0, 5, -1}) {
        QJsonObject o;
        o.insert(QStringLiteral("number"), n);
        numbers.append(o);
    }
    // An array element that is not an object is passed over like a tool numbered 0 or -1.
    numbers.append(QStringLiteral("not an object"));
    const ToolList list = toolListFromJson(numbers);
    REQUIRE(list.tools.size() == 1);
    CHECK(list.tools.at(0).number() == 5);
}

// JSON text holds no NaN or infinity (Qt refuses 1e400 with the whole text), but an object built
// in memory can: every number key of the tool, given each of them, leaves the tool out of a list
// and counts it.
TEST_CASE("tool lists leave out tools with a number that is not finite, and count them")
{
    const double inf = std::numeric_limits<double>::infinity();
    const char* const keys[] = {
        "diameter",          "overall_length", "angle",      "corner_radius",    "length",
        "slot_depth",        "slot_feedrate",  "plungerate", "finish_allowance", "surfacing_feedrate",
        "surfacing_stepover"};
    for (const char* key : keys) {
        for (const double bad : {std::numeric_limits<double>::quiet_NaN(), inf, -inf}) {
            CAPTURE(key);
            CAPTURE(bad);
            // The number 7 is valid, so only the bad value can cause the rejection. For the key
            // "diameter" the insert replaces the 6.0.
            QJsonObject tool{{"number", 7}, {"diameter", 6.0}};
            tool.insert(QLatin1String(key), bad);
            const ToolList list = toolListFromJson(QJsonArray{QJsonObject{{"number", 1}}, tool});
            CHECK(list.tools.size() == 1);
            CHECK(list.invalid == 1);
            // toolFromJson itself lets the value through; the refusal happens where lists are
            // read.
            CHECK_FALSE(toolNumbersFinite(toolFromJson(tool)));
        }
    }
    // 1e308 is huge but still below the largest double, about 1.8e308, so it is not counted as
    // invalid.
    CHECK(toolListFromJson(QJsonArray{QJsonObject{{"number", 1}, {"diameter", 1e308}}}).invalid == 0);
    QJsonParseError error;
    QJsonDocument::fromJson(R"([{"number":1,"diameter":1e400}])", &error);
    CHECK(error.error == QJsonParseError::IllegalNumber);
}
