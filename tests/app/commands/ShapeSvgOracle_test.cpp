// Drawn and scripted shapes judged from outside: the design's SVG export read by svgelements, the
// flattened outlines measured by shapely against the exact areas.
#include "support/CommandDriver.h"

#include "docfile/DocWriters.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <cmath>
#include <sstream>
#include <vector>

using namespace cmdtests;

TEST_CASE("the SVG export of a drawn circle, a scripted pentagon and a drawn hexagon has their exact areas")
{
    CommandDriver d;
    d.setSnap(false, false);
    // The second click lies 6 and 8 away from the centre, so the radius is 10. The hexagon's
    // second click below has the same offsets with y negated, and the pentagon is given the radius
    // 10 directly.
    d.run("CreateCircle", [&] {
        d.click({-20, 0});
        d.click({-14, 8});
    });
    REQUIRE(d.run("CreatePolygon", {"0", "0", "10", "5"}).status == CommandResult::Ok);
    d.run("CreatePolygon", [&] {
        d.click({20, 0});
        d.click({26, -8});
    });
    REQUIRE(d.doc()->elements().size() == 3);

    tsupport::TempDir dir;
    const QString path = QString::fromStdString(dir.path()) + "/shapes.svg";
    int count = 0;
    REQUIRE(DocWriters::saveSvgFile(d.doc(), path, 0, count));
    CHECK(count == 3);

    // Lines keep their ends; curves are cut into 4096 pieces each. The page has 96 px per inch.
    const char* script = R"py(
import sys
import numpy as np
from shapely.geometry import Polygon
from svgelements import SVG, Shape, Path, Move, Line, Close
k = 25.4 / 96
for element in SVG.parse(sys.argv[1]).elements():
    if not isinstance(element, Shape):
        continue
    points = []
    for segment in Path(element):
        if isinstance(segment, Move):
            points.append(segment.end)
        elif isinstance(segment, (Line, Close)):
            points.append(segment.end)
        else:
            points.extend(segment.npoint(np.linspace(0, 1, 4097))[1:])
    outline = Polygon([(float(p[0]), float(p[1])) for p in points])
    print(repr(outline.area * k * k))
)py";
    // The script prints one area per shape, in the order of the SVG file, already converted from
    // square pixels to square millimetres.
    const tsupport::ProcessResult r = tsupport::RunPython(script, {path.toStdString()});
    REQUIRE_MESSAGE(r.exitCode == 0, r.err);
    std::istringstream out(r.out);
    std::vector<double> areas;
    // Reading stops at the first text that isn't a number, so stray output shows up as a wrong
    // count below.
    for (double a = 0; out >> a;)
        areas.push_back(a);
    REQUIRE(areas.size() == 3);
    const double pi = std::acos(-1.0);
    // In drawing order: pi r² for the circle, then n/2 · r² · sin(360°/n) for the polygons. With r
    // = 10 that is about 314.16, 237.76 and 259.81.
    const double expected[] = {pi * 100, 2.5 * 100 * std::sin(72 * pi / 180), 1.5 * std::sqrt(3.0) * 100};
    for (int i = 0; i < 3; ++i) {
        CAPTURE(i);
        // The error is relative, so 1e-4 allows the circle about 0.03 square millimetres.
        CHECK(std::fabs(areas[i] - expected[i]) / expected[i] < 1e-4);
    }
}
