/*
 * Fixes how geometry and scalar values are written to and read from JSON, and checks the base64
 * coding against Python's. Most of the archive functions take a mode that selects saving or
 * loading, so one function serves both directions and the tests feed its saved value back to it.
 * Many inputs are incomplete or of the wrong kind, because the functions differ in how they fail:
 * some return false, some throw, and the destination may be kept, cleared or partly filled.
 */
#include "geom/json_archive.h"

#include "base/dimension.h"
#include "base/serial/base64.h"
#include "geom/Bounds.h"
#include "geom/Plane.h"
#include "geom/Primitives.h"
#include "geom/polyline/Polyline.h"
#include "geom/polyline/Polyline2d.h"
#include "geom/polyline/Polylinef.h"

#include "jsontest.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <sstream>

using vx::json_value;
namespace ja = vx::json_archive;

using jsontest::Compact;
using jsontest::Parsed;

TEST_CASE("json archive: points")
{
    json_value v;
    Point p(1, 2, 3);
    CHECK(ja::Point(v, ja::kSave, p));
    CHECK(Compact(v) == R"({"x":1.000000,"y":2.000000,"z":3.000000})");

    json_value partial = Parsed(R"({"x":7,"y":"8"})");
    Point q(0, 0, 9);
    // A failed load is not undone: x and y are already stored, the string "8" having been
    // converted, and z keeps its 9. The lookup also adds an unset "z" to the source value.
    CHECK_FALSE(ja::Point(partial, ja::kLoad, q));
    CHECK(q.x == 7);
    CHECK(q.y == 8);
    CHECK(q.z == 9);
    CHECK(partial.HasMember("z"));
    CHECK_FALSE(partial.Get("z").IsSet());
    CHECK(Compact(partial) == R"({"x":7,"y":"8"})"); // the unset member is left out

    Point r(5, 5, 5);
    CHECK(ja::ToPoint(Parsed("[1,2,3]"), r));
    CHECK(r.IsIdentical(Point(1, 2, 3)));
    // Unlike the load above, ToPoint zeroes the point when an object or array lacks a coordinate.
    // A value that is neither, such as the string below, leaves it untouched.
    CHECK_FALSE(ja::ToPoint(Parsed(R"({"x":1,"z":3})"), r));
    CHECK(r.IsIdentical(Point(0, 0, 0)));
    r = Point(5, 5, 5);
    CHECK_FALSE(ja::ToPoint(Parsed("[1,2]"), r));
    CHECK(r.IsIdentical(Point(0, 0, 0)));
    r = Point(5, 5, 5);
    CHECK_FALSE(ja::ToPoint(Parsed("\"no\""), r));
    CHECK(r.IsIdentical(Point(5, 5, 5)));

    // Single precision: a string converts, anything else throws.
    float f = 0;
    json_value seven(std::string("7"));
    CHECK(ja::Float(seven, ja::kLoad, f));
    CHECK(f == 7.0f);
    json_value arr = json_value::MakeArray();
    try {
        ja::Float(arr, ja::kLoad, f);
        FAIL("no exception");
    } catch (const vx::json_archive_error& e) {
        CHECK(e.Message() == L"Cannot Read Double");
    }
    Pointf pf;
    json_value missing = Parsed(R"({"x":1,"y":2})");
    // A missing coordinate throws here, where the double precision point returns false.
    CHECK_THROWS_AS(ja::Pointf(missing, ja::kLoad, pf), vx::json_archive_error);
}

TEST_CASE("json archive: scalars, flags and expected values")
{
    json_value v;
    int flag = 5;
    // Saving writes to the variable too: 5 is stored as false and flag itself becomes 0.
    ja::IntFlag(v, ja::kSave, flag);
    CHECK(Compact(v) == "false");
    CHECK(flag == 0);
    json_value t(true);
    CHECK(ja::IntFlag(t, ja::kLoad, flag));
    CHECK(flag == 1);

    unsigned char byte = 0x12;
    json_value big(0x1234);
    // A value too large for a byte is cut to its low eight bits and still counts as a success:
    // 0x1234 gives 0x34.
    CHECK(ja::Byte(big, ja::kLoad, byte));
    CHECK(byte == 0x34);
    json_value text(std::string("x"));
    CHECK(ja::Byte(text, ja::kLoad, byte)); // atol of "x" is 0
    CHECK(byte == 0);

    json_value same(std::string("tool"));
    CHECK(ja::ExpectString(same, ja::kLoad, "tool"));
    CHECK_FALSE(ja::ExpectString(same, ja::kLoad, "tools"));
    json_value number(3);
    // No conversion takes place: the number 3 does not match the text "3".
    CHECK_FALSE(ja::ExpectString(number, ja::kLoad, "3"));
    CHECK(ja::ExpectInt(number, ja::kLoad, 3));
    // The value does match, so the false comes from the mode argument 2.
    CHECK_FALSE(ja::ExpectInt(number, 2, 3));
    json_value saved;
    CHECK(ja::ExpectInt(saved, ja::kSave, 4));
    CHECK(Compact(saved) == "4");

    Dimension d = Dimension::FromMM(3.175);
    json_value dv;
    ja::Dimension(dv, ja::kSave, d);
    // The unit is part of the text, which is how the loaded dimension knows that it is metric.
    CHECK(Compact(dv) == "\"3.1750 mm\"");
    Dimension back;
    CHECK(ja::Dimension(dv, ja::kLoad, back));
    CHECK(back.IsMM());
    CHECK(back.GetMM() == doctest::Approx(3.175));

    // The last character lies above U+FFFF, so it takes two units where wchar_t has 16 bits and
    // four bytes in UTF-8.
    std::wstring w = L"\u00e9t\u00e9 \U0001F600";
    json_value wv;
    ja::WString(wv, ja::kSave, w);
    std::wstring wback;
    CHECK(ja::WString(wv, ja::kLoad, wback));
    CHECK(wback == w);
}

TEST_CASE("json archive: boxes, polylines and faces round-trip")
{
    vx::Bounds box(Point(3, -1, 2), Point(-4, 5, 0));
    json_value bv;
    ja::Bounds(bv, ja::kSave, box);
    vx::Bounds loaded;
    CHECK(ja::Bounds(bv, ja::kLoad, loaded));
    CHECK(loaded.min.IsIdentical(box.min));
    CHECK(loaded.max.IsIdentical(box.max));
    vx::Bounds built;
    CHECK(ja::ToBounds(ja::FromBounds(box), built));
    CHECK(built.max.IsIdentical(box.max));
    CHECK_FALSE(ja::ToBounds(Parsed("[]"), built));

    CPolyline pl;
    pl.AddPoint(1, 2, 3);
    pl.AddPoint(-4.5, 0.25, 1e-3);
    json_value plv;
    CHECK(ja::Polyline(plv, ja::kSave, pl));
    CPolyline plBack;
    CHECK(ja::Polyline(plv, ja::kLoad, plBack));
    REQUIRE(plBack.Size() == 2);
    CHECK(plBack.GetPoint(1).IsIdentical(Point(-4.5, 0.25, 1e-3)));
    json_value one = Parsed(R"([{"x":1,"y":2,"z":3}])");
    CHECK(ja::Polyline(one, ja::kLoad, plBack));
    CHECK(plBack.Size() == 1);
    json_value obj = Parsed(R"({"a":1})");
    // A value that is not an array clears the polyline, which held one point from the load before.
    CHECK_FALSE(ja::Polyline(obj, ja::kLoad, plBack));
    CHECK(plBack.Size() == 0);
    json_value second = Parsed(R"([{"x":1,"y":2,"z":3},{"x":1}])");
    // Loading stops short at the incomplete second element but keeps the first point, so a false
    // return does not mean an empty polyline.
    CHECK_FALSE(ja::Polyline(second, ja::kLoad, plBack));
    CHECK(plBack.Size() == 1);
    CPolyline empty;
    json_value ev;
    ja::Polyline(ev, ja::kSave, empty);
    CHECK(Compact(ev) == "[]");

    CPolyline2d p2;
    json_value p2v = Parsed(R"([{"x":1,"y":2},{"x":3,"y":4}])");
    CHECK(ja::Polyline2d(p2v, ja::kLoad, p2));
    CHECK(p2.Size() == 2);
    json_value p2obj = Parsed(R"({"x":1})");
    CHECK_FALSE(ja::Polyline2d(p2obj, ja::kLoad, p2));
    CHECK(p2.Size() == 0);

    CPolylinef pf;
    pf.Add(Pointf(1.5f, 2, 3)).Add(Pointf(4, 5, 6));
    CPolylinef pfBack;
    CHECK(ja::ToPolylinef(ja::FromPolylinef(pf), pfBack));
    CHECK(pfBack.GetPoints() == pf.GetPoints());
    // Points may be arrays or objects in the same list, and an element that is neither is passed
    // over without failing the call: three elements give two points.
    CHECK(ja::ToPolylinef(Parsed(R"([[1,2,3],"skip",{"x":4,"y":5,"z":6}])"), pfBack));
    CHECK(pfBack.Size() == 2);
    // The refusal keeps the two points already there, whereas ja::Polyline clears its destination.
    CHECK_FALSE(ja::ToPolylinef(Parsed("{}"), pfBack));
    CHECK(pfBack.Size() == 2);

    CFace face;
    face.p1 = Pointf(0, 0, 0);
    face.p2 = Pointf(1, 0, 0);
    face.p3 = Pointf(0, 1, 0);
    face.normal = Pointf(0, 0, 1);
    json_value fv;
    CHECK(ja::Face(fv, ja::kSave, face));
    CFace faceBack;
    CHECK(ja::Face(fv, ja::kLoad, faceBack));
    CHECK(faceBack.p2 == face.p2);
    CHECK(faceBack.normal == face.normal);
    // The factor applies to the corners and not to the normal: p2 goes from (1, 0, 0) to (2, 0,
    // 0), while element 3, the normal, stays (0, 0, 1).
    json_value scaled = ja::FromFace(face, 2.0);
    Point corner;
    CHECK(ja::ToPoint(scaled.At(1), corner));
    CHECK(corner.IsIdentical(Point(2, 0, 0)));
    CHECK(ja::ToPoint(scaled.At(3), corner));
    CHECK(corner.IsIdentical(Point(0, 0, 1)));
    json_value three = Parsed(R"([{"x":0,"y":0,"z":0},{"x":1,"y":0,"z":0},{"x":0,"y":1,"z":0}])");
    // Three corners without a normal are refused before anything is stored.
    CHECK_FALSE(ja::Face(three, ja::kLoad, faceBack));
    CHECK(faceBack.normal == face.normal);                           // left as it was
    json_value arrays = Parsed("[[0,0,0],[1,0,0],[0,1,0],[0,0,1]]"); // members are read by name
    CHECK_THROWS_AS(ja::Face(arrays, ja::kLoad, faceBack), vx::json_archive_error);
}

TEST_CASE("base64: agrees with Python for every length up to 300")
{
    auto rng = tsupport::MakeRng();
    std::string all;
    for (int i = 0; i < 300; ++i)
        all += static_cast<char>(rng() & 0xFF);
    std::string ours;
    // Each prefix from 0 to 300 bytes gets a line of its own, 301 in all to match Python's
    // range(301), so every padding case comes up many times.
    for (unsigned n = 0; n <= 300; ++n)
        ours += vx::Base64Encode(all.data(), n) + "\n";
    auto r =
        tsupport::RunPython("import base64,sys\n"
                            "data = sys.stdin.buffer.read()\n"
                            "print('\\n'.join(base64.b64encode(data[:n]).decode() for n in range(301)))\n",
                            {}, all);
    REQUIRE(r.exitCode == 0);
    CHECK(r.out == ours);

    std::istringstream lines(r.out);
    std::string line;
    for (unsigned n = 0; std::getline(lines, line); ++n)
        CHECK(vx::Base64Decode(line) == all.substr(0, n));
}

TEST_CASE("base64: decoding stops where the alphabet ends")
{
    const std::string six = "abcdef";
    const std::string enc = vx::Base64Encode(six.data(), 6);
    // Six bytes make two full groups of four characters without padding, so the cuts below fall
    // between groups and leave "abc" whole.
    CHECK(enc.size() == 8);
    CHECK(vx::Base64Decode(enc.substr(0, 4) + " " + enc.substr(4)) == "abc");
    CHECK(vx::Base64Decode(enc.substr(0, 4) + "\n" + enc.substr(4)) == "abc");
    // One character carries six bits, too few for a byte.
    CHECK(vx::Base64Decode("Q").empty());
    // "QQ==" is "A", and the padding ends the decoding, so the valid group after it is not read.
    CHECK(vx::Base64Decode("QQ==QUJD") == "A");
    CHECK(vx::Base64Encode("ab", 2).back() == '=');

    // Zero, line breaks and values above 127 are bytes that handling as plain text could cut short
    // or alter.
    std::vector<unsigned char> bytes = {0, 255, 10, 13, 128};
    json_value v;
    ja::ByteVector(v, ja::kSave, bytes);
    // The 9 shows that loading replaces the contents and does not append to them.
    std::vector<unsigned char> back = {9};
    CHECK(ja::ByteVector(v, ja::kLoad, back));
    CHECK(back == bytes);
}
