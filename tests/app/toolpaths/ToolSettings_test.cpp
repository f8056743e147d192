/*
 * Pins down the settings a toolpath carries: its defaults, which edits count as a change, how two
 * records compare, how many depth levels they give and what JSON they write and read. Where a
 * toolpath is needed, the document is declared first, so that it outlives the toolpath made
 * against it. Edits are judged from outside, by the toolpathChanged signal, the valid flag and the
 * getter. The JSON case also hands the written text to a Python script, so keys and types are
 * checked by a parser other than Qt's.
 */
#include "toolpath_fixture.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <QJsonDocument>

#include <cmath>
#include <limits>

using namespace fixture;

TEST_CASE("tool settings: a new toolpath's defaults")
{
    TestDocument doc;
    auto t = LoopToolpath::create(&doc);
    const ToolSettings s = t->settings();
    CHECK(s.tool.diameter() == 3.0);
    CHECK(s.tool.storedCornerRadius() == 1.5);
    CHECK(s.tool.overallLength() == 20.0);
    CHECK(s.stepover == 0.5);
    CHECK(s.stepdown == 3.0);
    CHECK(s.stock_to_leave == 0.5);
    CHECK(s.start_depth.getString() == "0");
    CHECK(s.end_depth.getString() == "-10");
    CHECK_FALSE(s.enable_ramping);
    CHECK(s.ramp_angle == 20.0);
    CHECK(s.tolerance == 0.01);
    CHECK(t->automaticParameters());
}

TEST_CASE("tool settings: setters store only a real change")
{
    TestDocument doc;
    doc.addSquare("a", 0, 0, 10);
    auto t = LoopToolpath::create(&doc);
    t->setElementIds({"a"});

    // The std::function members take the member function pointers as they are and call them with
    // the toolpath as first argument, so one loop drives every setter and getter pair.
    struct Case
    {
        const char* what;
        std::function<void(LinkedToolpath&, double)> set;
        std::function<double(const LinkedToolpath&)> get;
    };
    const Case cases[] = {
        {"feedrate", &LinkedToolpath::setFeedrate, &LinkedToolpath::feedrate},
        {"plunge rate", &LinkedToolpath::setPlungeRate, &LinkedToolpath::plungeRate},
        {"stepover", &LinkedToolpath::setStepover, &LinkedToolpath::stepover},
        {"stepdown", &LinkedToolpath::setStepdown, &LinkedToolpath::stepdown},
        {"stock to leave", &LinkedToolpath::setStockToLeave, &LinkedToolpath::stockToLeave},
        {"angle", &LinkedToolpath::setAngle, &LinkedToolpath::angle},
        {"ramp angle", &LinkedToolpath::setRampAngle, &LinkedToolpath::rampAngle},
    };
    QObject scope;
    for (const Case& c : cases) {
        CAPTURE(c.what);
        // Each pass needs a valid toolpath to start from, because the real change at the end of
        // the pass before has cleared the flag.
        t->steps = 1;
        t->calculate(ToolpathTile(), metricContext(), true);
        REQUIRE(t->isValid());
        int changed = 0;
        auto connection = QObject::connect(t.get(), &IToolpath::toolpathChanged, &scope, [&] { ++changed; });
        const double base = c.get(*t);
        c.set(*t, base + 0.0001); // under the 5e-4 tolerance
        CHECK(c.get(*t) == base);
        CHECK(t->isValid());
        CHECK(changed == 0);
        // Measured from base, which still stands because the small step was dropped. 0.001 is
        // twice the tolerance, so it is stored, clears the valid flag and signals once.
        c.set(*t, base + 0.001);
        CHECK(c.get(*t) == doctest::Approx(base + 0.001));
        CHECK_FALSE(t->isValid());
        CHECK(changed == 1);
        // The lambda refers to this pass's own counter. Left connected, it would write to a dead
        // variable in the next pass.
        QObject::disconnect(connection);
    }
}

TEST_CASE("tool settings: record equality and replacement")
{
    TestDocument doc;
    auto t = LoopToolpath::create(&doc);
    ToolSettings s = t->settings();
    CHECK(s == t->settings());

    // The same number written another way is another text.
    s.end_depth.setText("-10.0");
    CHECK(s != t->settings());
    int changed = 0;
    QObject scope;
    QObject::connect(t.get(), &IToolpath::toolpathChanged, &scope, [&] { ++changed; });
    // The record differs from the stored one only in the text of one depth, and that is enough for
    // a signal. Applied a second time it changes nothing, so the count stays at 1.
    t->setToolSettings(s);
    CHECK(changed == 1);
    CHECK(t->endDepth().getString() == "-10.0");
    t->setToolSettings(s);
    CHECK(changed == 1);

    ToolSettings near = s;
    near.stepover += 0.0004;
    CHECK(near == s);
    // The stepover keeps its 0.0004 offset, which equality has just let pass, so the difference
    // found next comes from the feedrate alone.
    near.speeds.feedrate += 1e-9; // rates compare exactly in the record
    CHECK(near != s);

    // Another tool identity is another cutter.
    ToolSettings other = s;
    other.tool.setUuid(QUuid::createUuid());
    CHECK(other != s);
    // The size of the cutter is the same and only its uuid is new, yet the setter has to store it
    // and signal.
    t->setTool(other.tool);
    CHECK(changed == 2);
}

TEST_CASE("tool settings: depth levels and the stepdown guard")
{
    struct Case
    {
        double height, stepdown;
        int levels;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The count rounds up: 9.0000001 / 3 is just over 3 and gives 4, while 0.3 * 3, which is not
    // exactly 0.9 in binary, must still give 3. A height below one stepdown, or of zero, gives one
    // level. A stepdown that is zero, negative, NaN or infinite gives -1.
    const Case cases[] = {
        {9.0, 3.0, 3},   {9.0000001, 3.0, 4}, {0.3 * 3, 0.3, 3}, {1.0, 3.0, 1},   {0.0, 3.0, 1},
        {10.0, 0.0, -1}, {10.0, -1.0, -1},    {10.0, nan, -1},   {10.0, inf, -1},
    };
    for (const Case& c : cases) {
        CAPTURE(c.height);
        CAPTURE(c.stepdown);
        CHECK(ToolSettings::levelCount(c.height, c.stepdown) == c.levels);
    }
}

TEST_CASE("tool settings JSON: written keys and types, read defaults")
{
    TestDocument doc;
    auto t = LoopToolpath::create(&doc);
    t->setElementIds({"e"});
    const QByteArray json = QJsonDocument(t->toJson()).toJson(QJsonDocument::Compact);

    // Unknown keys count as bad too, so a key added to toJson has to be added to the table here.
    // Numbers may be int or float, because a whole value such as 20.0 is written as 20 and Python
    // reads that as an int.
    const char* script = R"(
import json, sys
o = json.load(sys.stdin)
want = {"enabled": bool, "name": str, "uuid": str, "type": str, "version": int,
        "toolpath_layers": list, "elements": list, "speeds": dict, "tool": dict,
        "stepover": (int, float), "stepdown": (int, float), "stock_to_leave": (int, float),
        "angle": (int, float), "start_depth": str, "end_depth": str, "tolerance": (int, float),
        "enable_ramping": bool, "ramp_angle": (int, float), "automatic_parameters": bool}
bad = [k for k, t in want.items() if k not in o or not isinstance(o[k], t)]
bad += [k for k in o if k not in want]
bad += [k for k in ("feedrate", "plungerate", "rpm") if k not in o["speeds"]]
if "uuid" not in o["tool"] or o["elements"] != [{"uuid": "e"}]:
    bad.append("nested")
print("OK" if not bad else bad)
)";
    const tsupport::ProcessResult r = tsupport::RunPython(script, {}, json.toStdString());
    CHECK(r.err == "");
    CHECK(r.out == "OK\n");

    // doctest runs the case from the top for each subcase, so every one gets its own document and
    // toolpath, and the script check runs again each time.
    SUBCASE("missing keys read as the stored defaults, not the constructor's")
    {
        auto u = LoopToolpath::create(&doc);
        u->readParameters(QJsonObject(), 1);
        const ToolSettings s = u->settings();
        CHECK(s.angle == 20.0);
        CHECK(s.ramp_angle == 20.0);
        CHECK(s.stepdown == 0.0);
        CHECK(s.stepover == 0.0);
        CHECK(s.start_depth.getString() == "");
        CHECK_FALSE(u->automaticParameters());
        CHECK_FALSE(u->isValid());
    }
    SUBCASE("a numeric depth becomes a three-decimal text, a string stays as written")
    {
        auto u = LoopToolpath::create(&doc);
        QJsonObject o{{"start_depth", 2.5}, {"end_depth", "T/2 + 1mm"}};
        u->readParameters(o, 1);
        CHECK(u->startDepth().getString() == "2.500");
        CHECK(u->startDepth().value() == 2.5);
        CHECK(u->endDepth().getString() == "T/2 + 1mm");
    }
    SUBCASE("a round trip keeps every setting")
    {
        // These values differ from the defaults (stepdown 3.0, ramping off, start depth "0"), so a
        // key lost on the way cannot pass by luck.
        t->setStepdown(1.25);
        t->setRampingEnabled(true);
        t->setStartDepth(Parameter(std::string("1")));
        t->setRpm(18000);
        auto u = LoopToolpath::create(&doc);
        u->fromJson(t->toJson());
        ToolSettings read = u->settings();
        const ToolSettings written = t->settings();
        // The tool has to be compared before it is overwritten below; afterwards these checks
        // would only compare the written tool with itself.
        CHECK(read.tool.uuid() == written.tool.uuid());
        CHECK(read.tool.diameter() == written.tool.diameter());
        // The tool's own JSON stores the radius its type implies; the rest must match exactly.
        read.tool = written.tool;
        CHECK(read == written);
        CHECK(read.start_depth.getString() == "1");
        CHECK(read.speeds.rpm == 18000);
    }
}
