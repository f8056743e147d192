/*
 * Checks the offsets of a closed reference path and its JSON form. The area inside the offset
 * loops is compared with the area that shapely's buffer gives for the same shape, run through
 * Python, for both windings and both values of flip. The JSON part writes a path, reads it back,
 * and then reads values with missing keys or wrong types to fix what is refused and what is kept.
 */
#include "base/serial/json_value.h"
#include "mops/PathReference.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <fmt/format.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Shoelace formula, positive for counter-clockwise loops. No edge is added from the last point
// back to the first, so the loop must repeat its first point: (0,0), (1,0), (1,1), (0,1), (0,0)
// gives 1.
double Area(const CPolylinef& p)
{
    double a = 0.0;
    for (std::size_t i = 0; i + 1 < p.Size(); ++i)
        a += double(p[i].x) * p[i + 1].y - double(p[i + 1].x) * p[i].y;
    return a / 2.0;
}

} // namespace

TEST_CASE("PathReference offsets agree in area with shapely's buffer")
{
    // An L shape, counter-clockwise and clockwise: the side depends on distance and flip only.
    std::vector<Pointf> shape = {{0, 0, 2}, {40, 0, 2}, {40, 10, 2}, {10, 10, 2}, {10, 30, 2}, {0, 30, 2}};
    // Built from the unreversed shape for every case, as the sign of shapely's buffer does not
    // depend on the winding. Python accepts the trailing comma in the list.
    std::string coords;
    for (const Pointf& p : shape)
        coords += fmt::format("({},{}),", p.x, p.y);

    struct Case
    {
        bool reversed;
        double distance;
        bool flip;
        double buffer; // shapely's signed buffer distance
    };
    // A positive distance shrinks the shape and a negative one grows it; flip swaps the two, so -3
    // with flip shrinks again.
    const Case cases[] = {
        {false, 2.0, false, -2.0}, {true, 2.0, false, -2.0},  {false, 2.0, true, 2.0},
        {false, -3.0, false, 3.0}, {false, -3.0, true, -3.0}, {false, 6.0, false, -6.0},
    };
    for (const Case& c : cases) {
        CAPTURE(c.distance);
        CAPTURE(c.flip);
        CAPTURE(c.reversed);
        std::vector<Pointf> points = shape;
        if (c.reversed)
            points.assign(shape.rbegin(), shape.rend());
        PathReference ref(points);
        ref.flip = c.flip;
        ref.Offset(c.distance);
        double area = 0.0;
        double perimeter = 0.0;
        for (const CPolylinef& p : ref.offsets) {
            area += Area(p);
            for (std::size_t i = 0; i + 1 < p.Size(); ++i)
                perimeter += std::hypot(double(p[i + 1].x - p[i].x), double(p[i + 1].y - p[i].y));
            // The offsets keep the height of the path, which is 2 at all its points.
            CHECK(p.GetFront().z == 2.0f);
        }
        const auto result = tsupport::RunPython(
            fmt::format("from shapely.geometry import Polygon\n"
                        "print(Polygon([{}]).buffer({}, resolution=256, join_style=1).area)",
                        coords, c.buffer));
        INFO(result.err);
        REQUIRE(result.exitCode == 0);
        const double expected = std::stod(result.out);
        // The first abs removes the winding of the loops. A boundary that is off by 0.002 along
        // its whole length changes the area by 0.002 times the perimeter; the 0.01 leaves a margin
        // when the offset is empty and the perimeter is 0.
        CHECK(std::abs(std::abs(area) - expected) <= 0.002 * perimeter + 0.01);
    }
    PathReference ref(shape);
    ref.Offset(6.0); // the 10 mm arms vanish; the corner square of 10 x 10 shrinks to nothing too
    CHECK(ref.offsets.empty());
    // A second Offset on the same object starts again from the points, not from the empty result
    // before it.
    ref.Offset(1.0);
    CHECK(ref.offsets.size() == 1);
}

TEST_CASE("PathReference JSON")
{
    PathReference ref({{1, 2, 3}, {4.5f, 5, 6}});
    ref.uuid = "element-7";
    ref.flip = true;
    std::string text;
    REQUIRE(ref.WriteJson().Write(text));
    // The three keys, in the value's byte order, the path as points.
    CHECK(text.rfind(R"({"flip":true,"path":[{"x":1)", 0) == 0);
    // The searched text is 19 characters long, so a match at this place means that the document
    // ends with it.
    CHECK(text.find(R"("uuid":"element-7"})") == text.size() - 19);

    PathReference back;
    vx::json_value v;
    REQUIRE(v.Parse(text));
    CHECK(back.ReadJson(v));
    CHECK(back.points.size() == 2);
    CHECK(back.points[1].x == 4.5f);
    CHECK(back.uuid == "element-7");
    CHECK(back.flip);

    struct Case
    {
        const char* text;
        bool ok;
    };
    // The flag may be a bool or a number but not a string; the path must be present, and a point
    // without y and z makes it unreadable.
    const Case cases[] = {
        {R"({"path": [], "uuid": "", "flip": 0})", true},
        {R"({"path": [], "uuid": "", "flip": 1.5})", true},
        {R"({"uuid": "", "flip": false})", false},
        {R"({"path": [{"x": 1}], "uuid": "", "flip": false})", false},
        {R"({"path": [], "uuid": 3, "flip": false})", false},
        {R"({"path": [], "uuid": "", "flip": "true"})", false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.text);
        PathReference r({{9, 9, 9}});
        vx::json_value in;
        REQUIRE(in.Parse(c.text));
        CHECK(r.ReadJson(in) == c.ok);
    }
    PathReference kept({{9, 9, 9}});
    vx::json_value broken;
    REQUIRE(broken.Parse(R"({"path": [{"x": 1}], "uuid": "u", "flip": true})"));
    CHECK_FALSE(kept.ReadJson(broken));
    CHECK(kept.points.size() == 1); // an unreadable path leaves the old one
    // One bad key does not stop the others: the uuid is taken over even though ReadJson answers
    // false.
    CHECK(kept.uuid == "u");
}
