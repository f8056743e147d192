/*
 * Tests CTool through its public interface: construction and setters, unit conversion, cutter kind
 * and validity, equality, the two JSON forms, the binary record, the description texts and the
 * static taper formulas. Most cases build a tool with a factory, change one property and read the
 * effect back, so a failure points at a single rule. The stored forms travel through text or a
 * memory buffer before they are read again, and Python reads the current JSON form and the binary
 * record as well, so a mistake made alike by writer and reader still shows. The test cases share
 * no tools and may run in any order.
 */
#include "machining/Tool.h"

#include "base/serial/binaryfilecrc.h"
#include "base/serial/json_value.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// Parses literal JSON for a test. REQUIRE ends the test case on a syntax error and prints the
// text, so a typo in test data is not mistaken for a tool that refuses its input.
vx::json_value Parsed(const std::string& text)
{
    vx::json_value v;
    REQUIRE_MESSAGE(v.Parse(text), text);
    return v;
}

// Turns a value into text, so that a round trip through Parsed also covers number formatting,
// escaping and parsing instead of handing the live value straight back.
std::string Compact(const vx::json_value& v)
{
    std::string out;
    v.Write(out);
    return out;
}

// A millimetre tool in JSON form with every key; tests remove or replace single keys.
vx::json_value ToolObject()
{
    // The corner radius of 1 lies between 0 and the half diameter of 3, which makes this a bull
    // nose. The snapping tests below depend on that diameter of 6.
    return Parsed(R"({"displayInch": false, "diameter": 6, "cornerRadius": 1, "taperAngle": 0,
        "numFlutes": 3, "fluteLength": 20, "shaftDiameter": 6, "overallLength": 50, "toolNumber": 7,
        "feedrate": 1200, "plungerate": 300, "stepover": 2.4, "depthPerPass": 1.5, "rpm": 18000,
        "uuid": "0123456789abcdef", "automaticParameters": true, "description": "bull 6"})");
}

// Reads into a default-constructed tool, for objects that must be accepted. Tests of refused
// input, or of what an existing tool keeps, call ReadJson themselves.
CTool ReadTool(const vx::json_value& object)
{
    CTool tool;
    REQUIRE(tool.ReadJson(object));
    return tool;
}

} // namespace

TEST_CASE("tool: defaults, factories and clamped setters")
{
    CTool t;
    CHECK(t.GetToolNumber() == 1);
    CHECK(t.GetNumFlutes() == 2);
    CHECK(t.GetRpm() == 5000);
    CHECK(t.GetFeedrate() == 5.0);
    CHECK(t.GetStepover() == 0.01);
    CHECK(t.GetAutomaticParameters());
    CHECK(t.IsInch());
    CHECK(t.GetUuid().size() == 64);
    // Each construction makes its own identifier, while Clone below carries the identifier over.
    CHECK(CTool().GetUuid() != t.GetUuid());
    CHECK_FALSE(t.IsValid());

    // The comma expression runs the setter and then yields the getter's value, so both fit in one
    // CHECK. -5 and 0 both end as 0, while 1 is stored unchanged.
    for (int n : {-5, 0})
        CHECK((t.SetToolNumber(n), t.GetToolNumber()) == 0);
    CHECK((t.SetToolNumber(1), t.GetToolNumber()) == 1);
    CHECK((t.SetRpm(0), t.GetRpm()) == 0);
    CHECK((t.SetRpm(1), t.GetRpm()) == 1);

    auto d101 = CTool::MakeDefault101();
    CHECK(d101->GetToolNumber() == 101);
    CHECK(d101->GetNumFlutes() == 3);
    CHECK(d101->IsFlat());
    CHECK(d101->GetFluteLength() == 0.75);
    CHECK(CTool::MakeDefault101Ball()->IsBallNose());
    CHECK(CTool::MakeDefault101Short()->GetFluteLength() == 0.5);
    CHECK(CTool::MakeDefault102()->GetOverallLength() == 1.25);
    // The factory arguments are number, flutes, diameter, flute length, shaft diameter and overall
    // length. A ball gets its corner radius from the diameter: 6.0 / 2 = 3.0.
    auto ball = CTool::MakeBallMM(4, 2, 6.0, 20.0, 6.0, 50.0);
    CHECK(ball->GetUnits() == Dimension::MM);
    CHECK(ball->GetCornerRadius() == 3.0);
    CHECK(CTool::MakeFlatInch(0, 2, 0.25, 1, 0.25, 2)->GetToolNumber() == 0);

    // A clone is a separate object with the same identifier, so the identifier stands for the tool
    // and not for the object in memory.
    auto copy = CTool::Clone(*ball);
    CHECK(copy.get() != ball.get());
    CHECK(copy->GetUuid() == ball->GetUuid());
    CHECK(*copy == *ball);
}

TEST_CASE("tool: millimetre views of an inch tool")
{
    auto t = CTool::MakeFlatInch(1, 2, 0.25, 1.0, 0.25, 2.0);
    // Lengths are kept in the tool's own unit and converted on access: 0.25 * 25.4 = 6.35 and 2.0
    // * 25.4 = 50.8.
    CHECK(t->GetDiameterMM() == doctest::Approx(6.35));
    CHECK(t->GetOverallLengthMM() == doctest::Approx(50.8));
    // The setter converts the other way, 3.175 / 25.4 = 0.125, and the tool stays an inch tool.
    t->SetDiameterMM(3.175);
    CHECK(t->GetDiameter() == doctest::Approx(0.125));
    CHECK(t->GetDiameter(Dimension::MM) == doctest::Approx(3.175));
    // A Dimension carries its own unit, so 254 mm arrives as 10 in. The feedrate handed back is
    // still in inches.
    t->SetFeedrate(Dimension(Dimension::MM, 254.0));
    CHECK(t->GetFeedrate() == doctest::Approx(10.0));
    CHECK(t->GetFeedrateDimension().IsInch());

    auto mm = CTool::MakeFlatMM(1, 2, 6.0, 20.0, 8.0, 50.0);
    mm->SetShaftDiameterMM(8.0);
    CHECK(mm->GetShaftDiameter() == 8.0);
    // Without a taper the widest cutting diameter is the diameter itself, 6, even though the shaft
    // is 8. With 30 degrees the cone is taken to widen up to the shaft, which gives 8. At 90
    // degrees the shaft no longer counts and the result is 6 again.
    CHECK(mm->GetMaxCuttingDiameter().GetRawValue() == 6.0);
    mm->SetTaperAngle(30.0);
    CHECK(mm->GetMaxCuttingDiameter().GetRawValue() == 8.0);
    mm->SetTaperAngle(90.0);
    CHECK(mm->GetMaxCuttingDiameter().GetRawValue() == 6.0);
}

TEST_CASE("tool: stepover percent, kind and validity")
{
    auto t = CTool::MakeFlatMM(1, 2, 10.0, 20.0, 10.0, 50.0);
    struct Percent
    {
        double percent, stepover;
    };
    // With a diameter of 10, 40 percent gives 4.0. 0.05 percent would give 0.005 and is raised to
    // 0.01, and 250 percent would give 25 and is held at the full diameter.
    for (const Percent& p : {Percent{0.05, 0.01}, Percent{0.1, 0.01}, Percent{0.2, 0.02}, Percent{40, 4.0},
                             Percent{100, 10.0}, Percent{250, 10.0}}) {
        CAPTURE(p.percent);
        t->SetStepoverPercent(p.percent);
        CHECK(t->GetStepover() == doctest::Approx(p.stepover));
    }
    t->SetStepover(2.5);
    CHECK(t->GetStepoverPercent() == doctest::Approx(25.0));

    struct Kind
    {
        double corner;
        const char* text;
    };
    // The values sit just inside and just outside a tolerance of 1e-8 around 0 and around the half
    // diameter of 5. A corner of 0.9e-8 still counts as flat and 1.1e-8 is already a bull nose;
    // the same holds mirrored just below 5.
    for (const Kind& k :
         {Kind{0.0, "End Mill"}, Kind{0.9e-8, "End Mill"}, Kind{1.1e-8, "Bull Mill"}, Kind{2.0, "Bull Mill"},
          Kind{5.0 - 1.1e-8, "Bull Mill"}, Kind{5.0 - 0.9e-8, "Ball Mill"}, Kind{5.0, "Ball Mill"}}) {
        CAPTURE(k.corner);
        t->SetCornerRadius(k.corner);
        CHECK(std::string(t->TypeText()) == k.text);
        // The three predicates must exclude each other and leave no gap, so exactly one of them is
        // true for every corner radius in the table.
        CHECK(int(t->IsBallNose()) + int(t->IsFlat()) + int(t->IsBullNose()) == 1);
    }

    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Validity
    {
        const char* what;
        // A pointer to the setter lets one table drive different properties; all the setters used
        // here take a plain double.
        void (CTool::*set)(double);
        double value;
        bool valid;
    };
    // NaN compares false with everything, so a validity check written only as "diameter below the
    // limit" would let it through. The row with NaN guards against that.
    const Validity cases[] = {
        {"taper 80", &CTool::SetTaperAngle, 80.0, true},
        {"taper 80.5", &CTool::SetTaperAngle, 80.5, false},
        {"taper -0.1", &CTool::SetTaperAngle, -0.1, false},
        {"diameter 2e-8", &CTool::SetDiameter, 2e-8, true},
        {"diameter 0.5e-8", &CTool::SetDiameter, 0.5e-8, false},
        {"diameter -1", &CTool::SetDiameter, -1.0, false},
        {"diameter NaN", &CTool::SetDiameter, nan, false},
        {"corner -0.1", &CTool::SetCornerRadius, -0.1, false},
        {"overall length -1", &CTool::SetOverallLength, -1.0, false},
        {"shaft -1", &CTool::SetShaftDiameter, -1.0, false},
        {"flute length -1 is not checked", &CTool::SetFluteLength, -1.0, true},
    };
    for (const Validity& v : cases) {
        CAPTURE(std::string(v.what));
        // A new valid tool for each row, so that a bad value from one row cannot decide the result
        // of the next.
        auto tool = CTool::MakeFlatMM(1, 2, 10.0, 20.0, 10.0, 50.0);
        ((*tool).*(v.set))(v.value);
        CHECK(tool->IsValid() == v.valid);
    }
}

TEST_CASE("tool: equality compares number, unit, flutes and cutting sizes only")
{
    const auto base = CTool::MakeBallMM(3, 2, 6.0, 20.0, 6.0, 50.0);
    struct Case
    {
        const char* what;
        // Lambdas without captures convert to plain function pointers, so each row can carry its
        // own change.
        void (*change)(CTool&);
        bool equal;
    };
    // The two diameter rows enclose the tolerance on sizes: a difference of 0.0004 still compares
    // equal and 0.0006 does not.
    const Case cases[] = {
        {"shaft", [](CTool& t) { t.SetShaftDiameter(8.0); }, true},
        {"description", [](CTool& t) { t.SetDescription(L"other"); }, true},
        {"rates and rpm", [](CTool& t) { t.SetFeedrate(99.0), t.SetRpm(1); }, true},
        {"diameter +4e-4", [](CTool& t) { t.SetDiameter(6.0004); }, true},
        {"diameter +6e-4", [](CTool& t) { t.SetDiameter(6.0006); }, false},
        {"corner", [](CTool& t) { t.SetCornerRadius(2.0); }, false},
        {"flute length", [](CTool& t) { t.SetFluteLength(21.0); }, false},
        {"overall length", [](CTool& t) { t.SetOverallLength(51.0); }, false},
        {"taper", [](CTool& t) { t.SetTaperAngle(1.0); }, false},
        {"number", [](CTool& t) { t.SetToolNumber(4); }, false},
        {"unit", [](CTool& t) { t.SetUnits(Dimension::Inch); }, false},
        {"flutes", [](CTool& t) { t.SetNumFlutes(3); }, false},
    };
    for (const Case& c : cases) {
        CAPTURE(std::string(c.what));
        // Copying the base means that each row differs from it by its own change only.
        CTool other(*base);
        c.change(other);
        CHECK((other == *base) == c.equal);
        // Inequality is tested next to equality so that the two operators cannot drift apart.
        CHECK((other != *base) != c.equal);
    }
}

TEST_CASE("tool: from the tool parameters of a 2D operation")
{
    // A default Op2dCutter describes tool 102 with a diameter of 3.175 in millimetres. The spindle
    // speed is not part of it and comes in as the second argument.
    const auto plain = CTool::FromToolParams(Op2dCutter(), 1000);
    CHECK(plain->GetToolNumber() == 102);
    CHECK(plain->GetUnits() == Dimension::MM);
    CHECK(plain->GetDiameter() == 3.175);
    CHECK(plain->IsFlat());
    CHECK(plain->GetRpm() == 1000);
    CHECK(plain->GetFluteLength() == 0.0); // the parameters' flute length is not taken over
    CHECK(plain->GetNumFlutes() == 2);

    Op2dCutter ball;
    // Shape code 1 selects a ball, whose corner radius follows from the diameter. The negative
    // tool number ends as 0, just as with SetToolNumber.
    ball.shapeCode = 1;
    ball.toolNumber = -3;
    const auto b = CTool::FromToolParams(ball, 0);
    CHECK(b->IsBallNose());
    CHECK(b->GetCornerRadius() == 3.175 / 2);
    CHECK(b->GetToolNumber() == 0);
    CHECK(b->GetRpm() == 0);

    // For a tapered cutter the given diameter is the wide end. It becomes the shaft diameter,
    // 6.35, while the tool's own diameter is set to a narrow tip of 0.025. GetMaxCuttingDiameter
    // uses the shaft for a taper and so gives the original 6.35 back.
    Op2dCutter vee;
    vee.diameter = 6.35;
    vee.taperAngle = 30.0;
    const auto v = CTool::FromToolParams(vee, 12000);
    CHECK(v->GetDiameter() == 0.025);
    CHECK(v->GetShaftDiameter() == 6.35);
    CHECK(v->GetFluteLength() == 10.0);
    CHECK(v->GetTaperAngle() == 30.0);
    CHECK(v->GetMaxCuttingDiameter().GetMM() == 6.35);
}

TEST_CASE("tool: JSON form in millimetres, checked by Python")
{
    // An inch tool is used because the JSON form stores lengths and feeds in millimetres whatever
    // the tool's unit, with displayInch recording the unit. The feedrate of 40 in is therefore
    // written as 1016.
    auto t = CTool::MakeFlatInch(12, 3, 0.125, 0.5, 0.25, 1.5);
    t->SetCornerRadius(0.01);
    t->SetTaperAngle(15.0);
    t->SetFeedrate(40.0);
    t->SetPlungerate(10.0);
    t->SetStepover(0.05);
    t->SetDepthPerPass(0.02);
    t->SetRpm(16000);
    // The quotation mark needs escaping in JSON and the accented letter lies outside ASCII, so
    // both the escaping and the text encoding are exercised.
    t->SetDescription(L"1/8\" bull \u00e9");
    vx::json_value j;
    t->WriteJson(j);

    const char* script = R"PY(
import json, sys
o = json.loads(sys.stdin.read())
keys = ["displayInch", "diameter", "cornerRadius", "taperAngle", "numFlutes", "fluteLength",
        "shaftDiameter", "overallLength", "toolNumber", "feedrate", "plungerate", "stepover",
        "depthPerPass", "rpm", "uuid", "automaticParameters", "description"]
assert sorted(o) == sorted(keys), sorted(o)
mm = dict(diameter=3.175, cornerRadius=0.254, fluteLength=12.7, shaftDiameter=6.35, overallLength=38.1,
          feedrate=1016, plungerate=254, stepover=1.27, depthPerPass=0.508)
for k, v in mm.items():
    assert abs(o[k] - v) < 1e-6, (k, o[k])
assert o["displayInch"] is True and o["taperAngle"] == 15 and o["numFlutes"] == 3
assert o["toolNumber"] == 12 and o["rpm"] == 16000 and isinstance(o["rpm"], int)
assert o["automaticParameters"] is True and o["description"] == '1/8" bull \u00e9'
assert len(o["uuid"]) == 64
print("ok")
)PY";
    // The JSON text goes to the script's standard input. If an assertion fails, the exit code is
    // not 0 and the REQUIRE below prints Python's error output.
    auto r = tsupport::RunPython(script, {}, Compact(j));
    REQUIRE_MESSAGE(r.exitCode == 0, r.err);
    CHECK(r.out == "ok\n");

    // Converting inches to millimetres and back can change the last bits, so sizes are compared
    // approximately here. The final == has its own tolerance and accepts such differences.
    const CTool back = ReadTool(Parsed(Compact(j)));
    CHECK(back.GetUnits() == Dimension::Inch);
    CHECK(back.GetDiameter() == doctest::Approx(0.125).epsilon(1e-9));
    CHECK(back.GetFeedrate() == doctest::Approx(40.0));
    CHECK(back.GetUuid() == t->GetUuid());
    CHECK(back.GetDescription() == t->GetDescription());
    CHECK(back == *t);
}

TEST_CASE("tool: reading the JSON form")
{
    SUBCASE("rpm rounds up, numbers may come as text or booleans")
    {
        vx::json_value o = ToolObject();
        // 12000.2 must become 12001 and not 12000, so the reader takes the next whole number up. A
        // flute count given as the string "4" is accepted as a number, and the tool number -2.0
        // ends as 0.
        o["rpm"].SetDouble(12000.2);
        o["numFlutes"].SetString("4");
        o["toolNumber"].SetDouble(-2.0);
        const CTool t = ReadTool(o);
        CHECK(t.GetRpm() == 12001);
        CHECK(t.GetNumFlutes() == 4);
        CHECK(t.GetToolNumber() == 0);
        CHECK(t.GetUnits() == Dimension::MM);
        CHECK(t.GetDescription() == L"bull 6");
        CHECK(t.IsBullNose());
    }
    SUBCASE("identifier taken from 5 characters up")
    {
        vx::json_value o = ToolObject();
        CTool t;
        // The same tool is read twice. An identifier of 4 characters is passed over without
        // failing the read, so the one made at construction stays; with 5 characters the stored
        // text replaces it.
        const std::string made = t.GetUuid();
        o["uuid"].SetString("abcd");
        REQUIRE(t.ReadJson(o));
        CHECK(t.GetUuid() == made);
        o["uuid"].SetString("abcde");
        REQUIRE(t.ReadJson(o));
        CHECK(t.GetUuid() == "abcde");
    }
    SUBCASE("corner radius snapped within 1e-8 of 0 and of the half diameter")
    {
        struct Snap
        {
            const char* corner;
            double expected;
        };
        // 3.0000000001 is 1e-10 away from the half diameter and becomes exactly 3.0, while
        // 3.0000001 is 1e-7 away and is kept. Near zero, 5e-9 becomes 0 and 2e-8 is kept.
        for (const Snap& s :
             {Snap{"3.0000000001", 3.0}, Snap{"2.9999999999", 3.0}, Snap{"3.0000001", 3.0000001},
              Snap{"0.000000005", 0.0}, Snap{"0.00000002", 0.00000002}}) {
            CAPTURE(std::string(s.corner));
            vx::json_value o = ToolObject();
            o["cornerRadius"] = Parsed(s.corner);
            const CTool t = ReadTool(o);
            // An approximate comparison would accept 3.0000000001 as 3.0 and pass even if nothing
            // had been snapped.
            CHECK(t.GetCornerRadius() == s.expected); // exact on purpose
        }
        vx::json_value o = ToolObject();
        o["cornerRadius"] = Parsed("3.0000000001");
        CHECK(ReadTool(o).IsBallNose());
    }
    SUBCASE("automatic parameters are optional")
    {
        vx::json_value o = ToolObject();
        // The two optional keys behave differently when absent: automaticParameters becomes false,
        // although a new tool starts with true, whereas the description keeps what the tool
        // already had.
        o.RemoveMember("automaticParameters");
        o.RemoveMember("description");
        CTool t;
        t.SetDescription(L"kept");
        REQUIRE(t.ReadJson(o));
        CHECK_FALSE(t.GetAutomaticParameters());
        CHECK(t.GetDescription() == L"kept");
    }
    SUBCASE("a missing or mistyped required key leaves the tool as it was")
    {
        const char* required[] = {"displayInch", "diameter",      "cornerRadius",  "taperAngle", "numFlutes",
                                  "fluteLength", "shaftDiameter", "overallLength", "toolNumber", "feedrate",
                                  "plungerate",  "stepover",      "depthPerPass",  "rpm",        "uuid"};
        for (const char* key : required) {
            CAPTURE(std::string(key));
            vx::json_value o = ToolObject();
            o.RemoveMember(key);
            // Tool 101 differs from ToolObject in number and sizes, so values stored before the
            // missing key was noticed would show in the comparison.
            auto t = CTool::MakeDefault101();
            const CTool before(*t);
            CHECK_FALSE(t->ReadJson(o));
            CHECK(*t == before);
            // Equality ignores the identifier and the description, so both are compared
            // separately.
            CHECK(t->GetUuid() == before.GetUuid());
            CHECK(t->GetDescription() == before.GetDescription());
        }
        // The leniency towards text in number fields does not extend to this flag: the integer 0
        // is refused. An array in place of a number and a root that is not an object are refused
        // too.
        vx::json_value o = ToolObject();
        o["displayInch"].SetInt(0); // must be a real boolean
        CHECK_FALSE(CTool().ReadJson(o));
        o = ToolObject();
        o["diameter"] = vx::json_value::MakeArray();
        CHECK_FALSE(CTool().ReadJson(o));
        CHECK_FALSE(CTool().ReadJson(Parsed("[]")));
    }
}

TEST_CASE("tool: older JSON form keeps the tool's unit")
{
    // This form writes values in the tool's own unit, so nothing is converted and 0.25 must come
    // back exactly, without a tolerance.
    auto t = CTool::MakeBallInch(5, 2, 0.25, 1.0, 0.25, 2.0);
    t->SetRpm(9000);
    vx::json_value j;
    t->WriteJsonV1(j);
    CHECK(j.Get("diameter").IsDouble());
    double d = 0;
    REQUIRE(j.Get("diameter").GetDouble(d));
    CHECK(d == 0.25);
    // The flute count and the identifier have no place in this form, so a tool read from it cannot
    // recover them.
    CHECK_FALSE(j.HasMember("numFlutes"));
    CHECK_FALSE(j.HasMember("uuid"));

    CTool back;
    REQUIRE(back.ReadJsonV1(Parsed(Compact(j))));
    CHECK(back.GetUnits() == Dimension::Inch);
    CHECK(back.GetDiameter() == 0.25);
    CHECK(back.GetCornerRadius() == 0.125);
    CHECK(back.GetRpm() == 9000);
    CHECK(back.GetToolNumber() == 5);

    j.RemoveMember("rpm");
    CHECK_FALSE(CTool().ReadJsonV1(j));
    // The current form marks the unit with displayInch and this one with isInch, so an object in
    // the current form is refused here instead of being read with the wrong unit.
    CHECK_FALSE(CTool().ReadJsonV1(ToolObject())); // no "isInch"
}

TEST_CASE("tool: binary record of 96 bytes, read by Python's struct")
{
    // The layout is a 4-byte unit flag, six doubles, a 4-byte tool number, four doubles and the
    // spindle speed as a double: 4 + 48 + 4 + 32 + 8 = 96 bytes.
    auto t = CTool::MakeFlatInch(42, 2, 0.25, 0.75, 0.25, 2.0);
    t->SetCornerRadius(0.02);
    t->SetTaperAngle(10.0);
    t->SetFeedrate(60.0);
    t->SetPlungerate(20.0);
    t->SetStepover(0.1);
    t->SetDepthPerPass(0.05);
    t->SetRpm(18000);
    vx::binary_file f;
    f.OpenMemoryWrite(0);
    REQUIRE(t->WriteBinary(f));
    const std::string bytes = f.GetBuffer();
    REQUIRE(bytes.size() == 96);

    // The "<" in the format means little-endian without padding. With native alignment Python
    // would expect gaps before the doubles, and the size would no longer be 96.
    auto r = tsupport::RunPython(
        "import struct,sys; print(struct.unpack('<I6dI4dd', sys.stdin.buffer.read()))", {}, bytes);
    REQUIRE_MESSAGE(r.exitCode == 0, r.err);
    // The values after the flag are diameter, corner radius, taper angle, flute length, shaft
    // diameter and overall length, then the number, feedrate, plungerate, stepover, depth per pass
    // and rpm. This order is the file format.
    CHECK(r.out == "(1, 0.25, 0.02, 10.0, 0.75, 0.25, 2.0, 42, 60.0, 20.0, 0.1, 0.05, 18000.0)\n");

    vx::binary_file in;
    in.OpenMemory(bytes);
    CTool back;
    REQUIRE(back.ReadBinary(in));
    // The record holds no flute count, yet equality compares it. This check relies on the tool
    // having 2 flutes, the same as a new CTool.
    CHECK(back == *t);
    CHECK(back.GetRpm() == 18000);
    CHECK(back.GetStepover() == 0.1);

    // A record cut short leaves the tool untouched.
    vx::binary_file cut;
    // Only the last byte of the spindle speed is missing, so every earlier field is complete. The
    // reader must therefore collect the whole record before it changes the tool.
    cut.OpenMemory(bytes.substr(0, 95));
    CTool untouched;
    const CTool before(untouched);
    CHECK_FALSE(untouched.ReadBinary(cut));
    CHECK(untouched == before);
}

TEST_CASE("tool: binary record flags and rounding")
{
    struct Case
    {
        std::uint32_t flag;
        std::uint32_t number;
        double rpm;
        Dimension::Unit units;
        int expectedNumber, expectedRpm;
    };
    // Only the flag value 1 means inches: 7 has its lowest bit set too and still gives
    // millimetres. The speed is rounded up, 0.2 to 1 and 1000.1 to 1001, and kept between 0 and
    // the largest 32-bit int, so -50 gives 0 and 1e12 gives 2147483647. 0xFFFFFFFF is -1 as a
    // signed number and ends as tool number 0.
    const Case cases[] = {
        {1, 3, 1000.0, Dimension::Inch, 3, 1000}, {0, 3, 1000.1, Dimension::MM, 3, 1001},
        {2, 0, 0.2, Dimension::MM, 0, 1},         {7, 0xFFFFFFFFu, 0.0, Dimension::MM, 0, 0},
        {1, 1, -50.0, Dimension::Inch, 1, 0},     {1, 1, 1e12, Dimension::Inch, 1, 2147483647},
    };
    for (const Case& c : cases) {
        CAPTURE(c.flag);
        CAPTURE(c.rpm);
        vx::binary_file f;
        f.OpenMemoryWrite(0);
        // The record is written by hand in WriteBinary's field order, because a CTool could not
        // produce these flags and speeds. The sizes and rates are all 1.0, as they play no part
        // here.
        f.WriteUInt32(c.flag);
        for (int i = 0; i < 6; ++i)
            f.WriteDouble(1.0);
        f.WriteUInt32(c.number);
        for (int i = 0; i < 4; ++i)
            f.WriteDouble(1.0);
        f.WriteDouble(c.rpm);
        vx::binary_file in;
        in.OpenMemory(f.GetBuffer());
        CTool t;
        REQUIRE(t.ReadBinary(in));
        CHECK(t.GetUnits() == c.units);
        CHECK(t.GetToolNumber() == c.expectedNumber);
        CHECK(t.GetRpm() == c.expectedRpm);
    }
}

TEST_CASE("tool: description texts")
{
    auto flat = CTool::MakeFlatMM(3, 2, 6.0, 20.0, 6.0, 50.0);
    auto ball = CTool::MakeBallInch(12, 2, 0.25, 1.0, 0.25, 2.5);
    // The flute length of 0 is deliberate: it leads to the substitute length in the APT statement
    // below.
    auto bull = CTool::MakeFlatMM(0, 2, 10.0, 0.0, 10.0, 60.0);
    bull->SetCornerRadius(1.5);
    bull->SetTaperAngle(7.0);

    // These texts show the sizes in the tool's own unit without naming it. The corner radius
    // appears only for a bull nose, where the diameter does not already imply it.
    CHECK(flat->Description() == "End Mill Diameter=6.000, Length=50.000, Index=3");
    CHECK(ball->Description() == "Ball End Diameter=0.250, Length=2.500, Index=12");
    CHECK(bull->Description() == "Bull Mill Diameter=10.000, Corner Rad=1.500, Length=60.000, Index=0");

    // The statement lists diameter, corner radius, flute length and taper angle, with the lengths
    // converted to the requested unit: the 0.25 in ball gives 6.3500 in millimetres.
    CHECK(flat->AptToolStatement(Dimension::MM) == "TOOL/MILL,6.0000,0.0000,20.0000,0.0");
    CHECK(ball->AptToolStatement(Dimension::MM) == "TOOL/MILL,6.3500,3.1750,25.4000,0.0");
    CHECK(ball->AptToolStatement(Dimension::Inch) == "TOOL/MILL,0.2500,0.1250,1.0000,0.0");
    // No flute length: 1 in the tool's unit.
    CHECK(bull->AptToolStatement(Dimension::Inch) == "TOOL/MILL,0.3937,0.0591,0.0394,7.0");

    CHECK(flat->ShortDescription() == L"End 6.000 mm, #3");
    CHECK(ball->ShortDescription() == L"Ball 0.250 in, #12");
    CHECK(bull->ShortDescription() == L"Bull 10.000 mm, 1.500 mm, #0");
}

TEST_CASE("tool: taper formulas and radius offsets")
{
    // A flat cone of 45 degrees widens by its height.
    CHECK(CTool::TaperRadiusAtHeight(1.0, 0.0, 45.0, 2.0) == doctest::Approx(3.0));
    // Without a corner the two formulas undo each other: 1 + 2 * tan(45) = 3, and (3 - 1) /
    // tan(45) = 2.
    CHECK(CTool::TaperHeightAtRadius(1.0, 0.0, 45.0, 3.0) == doctest::Approx(2.0));
    CHECK(CTool::TaperRadiusAtHeight(1.0, 0.0, 0.0, 2.0) == doctest::Approx(1.0));
    // With a corner both add m*sin(a) to the radius (so they are not each other's inverse): the
    // drop cutter's construction relies on these very values.
    const double a = 20.0 * M_PI / 180.0;
    // With these numbers the radius comes to about 2.052.
    CHECK(CTool::TaperRadiusAtHeight(0.5, 0.3, 20.0, 4.0) ==
          doctest::Approx(0.5 + 0.3 * std::sin(a) + (4.0 - 0.3 * (1 - std::cos(a))) * std::tan(a)));
    // The height comes to about 4.421, from 1.6026 / 0.36397 + 0.0181.
    CHECK(CTool::TaperHeightAtRadius(0.5, 0.3, 20.0, 2.0) ==
          doctest::Approx((2.0 - 0.5 + 0.3 * std::sin(a)) / std::tan(a) + 0.3 * (1 - std::cos(a))));
    // Angles outside the range from 0 up to but not including 90 give 0 instead of a meaningless
    // tangent.
    for (double angle : {-1.0, 90.0, 120.0}) {
        CAPTURE(angle);
        CHECK(CTool::TaperRadiusAtHeight(1.0, 0.0, angle, 2.0) == 0.0);
        CHECK(CTool::TaperHeightAtRadius(1.0, 0.0, angle, 2.0) == 0.0);
    }
    // An angle of 0 is valid for the radius but not for the height: the wall of a cylinder never
    // reaches another radius, and the formula would divide by tan(0).
    CHECK(CTool::TaperHeightAtRadius(1.0, 0.0, 0.0, 2.0) == 0.0);

    struct Offset
    {
        const char* what;
        double top, tip, corner, offset;
        bool ball;
        double newTop, newTip, newCorner;
    };
    // The offset is added to all three radii. A sharp edge becomes rounded in this way: a corner
    // of 0 with an offset of 0.5 ends as 0.5.
    const Offset cases[] = {
        {"no offset", 3, 3, 1, 0, false, 3, 3, 1},
        {"cylinder", 3, 3, 0, 0.5, false, 3.5, 3.5, 0.5},
        {"bull", 3, 3, 1, 0.5, false, 3.5, 3.5, 1.5},
        {"ball on a taper", 4, 1, 1, 0.5, true, 4.5, 1.5, 1.5},
        {"flat on a taper", 4, 1, 0, 0.5, false, 4.5, 1.5, 0.5},
    };
    for (const Offset& c : cases) {
        CAPTURE(std::string(c.what));
        // OffsetRadii changes its arguments in place, so it works on copies and leaves the table's
        // inputs alone.
        double top = c.top, tip = c.tip, corner = c.corner;
        CTool::OffsetRadii(top, tip, corner, c.offset, c.ball);
        CHECK(top == doctest::Approx(c.newTop));
        CHECK(tip == doctest::Approx(c.newTip));
        CHECK(corner == doctest::Approx(c.newCorner));
    }
}
