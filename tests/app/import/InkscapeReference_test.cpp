// Inkscape judges the SVG reader and the flattening together: the boxes of the top-level elements
// of drawings Inkscape has written, as its --query-all measures them.
#include "import/StyledPaths.h"
#include "import/SvgReader.h"

#include "testrounds.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>

using namespace importlib;

namespace {

// Running bounds that start inverted, so the first point added sets all four sides. A box that
// never gets a point stays inverted, with minX at 1e300 and maxX at -1e300.
struct Box
{
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    void add(double x, double y)
    {
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }
};

// Steps per curve. An arc turns at most 2π, so one step is about 0.00314 rad and an extremum lies
// at most half a step from a sample. That loses about 1.2e-6 of the radius, far below the 0.01 the
// test allows.
constexpr int kSamples = 2000;

// The SVG endpoint arc sampled in doubles (centre form of SVG's implementation notes).
void addArc(Box& box, double x0, double y0, const ArcTo& arc)
{
    // SVG ignores the sign of a radius. With either radius zero the arc is a straight line, whose
    // start the caller has already put in the box, so adding the end is enough.
    double rx = std::fabs(arc.rx), ry = std::fabs(arc.ry);
    const double x1 = arc.x, y1 = arc.y;
    if (rx == 0 || ry == 0) {
        box.add(x1, y1);
        return;
    }
    const double phi = arc.rotation * M_PI / 180.0, c = std::cos(phi), s = std::sin(phi);
    // Half the chord, turned into the ellipse's own axes. Seen from the chord's midpoint the arc
    // starts at (xp, yp) and ends at (-xp, -yp), which the angles below rely on.
    const double hx = (x0 - x1) / 2, hy = (y0 - y1) / 2;
    const double xp = c * hx + s * hy, yp = -s * hx + c * hy;
    // Above 1 the ellipse is too small to span the chord, and both radii grow by the root. Radii
    // of 10 over a chord of (50, 50) give 12.5, so they become 35.36, half the chord's length.
    // lambda itself keeps its old value, which makes k zero below and puts the centre on the
    // chord's midpoint.
    const double lambda = xp * xp / (rx * rx) + yp * yp / (ry * ry);
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    // num / den equals 1 / lambda - 1, so the centre moves further from the chord as the radii
    // outgrow it.
    const double num = rx * rx * ry * ry - rx * rx * yp * yp - ry * ry * xp * xp;
    const double den = rx * rx * yp * yp + ry * ry * xp * xp;
    // A half turn stored in float (a circle's halves) is a half turn, not an arc whose centre the
    // rounding moved off the chord.
    double k = den > 0 && lambda < 1 - 2e-6 ? std::sqrt(std::max(0.0, num / den)) : 0.0;
    // Two ellipses of these radii pass through both ends, with centres on opposite sides of the
    // chord. Equal flags choose the one, unequal flags the other.
    if (arc.largeArc == arc.sweep)
        k = -k;
    const double cxp = k * rx * yp / ry, cyp = -k * ry * xp / rx;
    const double cx = c * cxp - s * cyp + (x0 + x1) / 2, cy = s * cxp + c * cyp + (y0 + y1) / 2;
    // Dividing by the radii maps the ellipse to a unit circle, where atan2 gives the angle of the
    // start and then of the end.
    const double t1 = std::atan2((yp - cyp) / ry, (xp - cxp) / rx);
    double dt = std::atan2((-yp - cyp) / ry, (-xp - cxp) / rx) - t1;
    // The raw difference may run the wrong way round, so a full turn is added or taken off to
    // match the sweep flag. From 170° to -170° it is -340°, which a set sweep turns into +20°.
    if (arc.sweep && dt < 0)
        dt += 2 * M_PI;
    if (!arc.sweep && dt > 0)
        dt -= 2 * M_PI;
    for (int i = 0; i <= kSamples; ++i) {
        const double t = t1 + dt * i / kSamples;
        box.add(cx + rx * std::cos(t) * c - ry * std::sin(t) * s,
                cy + rx * std::cos(t) * s + ry * std::sin(t) * c);
    }
}

// Box of the bare geometry: no stroke width is added, which fits drawings that set stroke:none. x
// and y hold the current point, and each branch moves it only after using it as the segment's
// start. A closing segment matches no branch, because its line leads back to a start point that is
// already in the box.
Box boundsOf(const StyledPaths& paths)
{
    Box box;
    for (const StyledPath& path : paths.paths) {
        for (const ImportSubpath& subpath : path.subpaths) {
            double x = 0, y = 0;
            for (const PathSegment& segment : subpath.segments) {
                if (const auto* m = std::get_if<MoveTo>(&segment)) {
                    x = m->x;
                    y = m->y;
                    box.add(x, y);
                } else if (const auto* l = std::get_if<LineTo>(&segment)) {
                    x = l->x;
                    y = l->y;
                    box.add(x, y);
                } else if (const auto* c = std::get_if<CubicTo>(&segment)) {
                    // Control points can lie outside the curve, so adding them would make the box
                    // too large. The curve is sampled from both ends inclusive instead, and x and
                    // y must stay at its start until the loop is done.
                    for (int i = 0; i <= kSamples; ++i) {
                        const double t = double(i) / kSamples, u = 1 - t;
                        box.add(
                            u * u * u * x + 3 * u * u * t * c->x1 + 3 * u * t * t * c->x2 + t * t * t * c->x,
                            u * u * u * y + 3 * u * u * t * c->y1 + 3 * u * t * t * c->y2 + t * t * t * c->y);
                    }
                    x = c->x;
                    y = c->y;
                } else if (const auto* q = std::get_if<QuadTo>(&segment)) {
                    for (int i = 0; i <= kSamples; ++i) {
                        const double t = double(i) / kSamples, u = 1 - t;
                        box.add(u * u * x + 2 * u * t * q->x1 + t * t * q->x,
                                u * u * y + 2 * u * t * q->y1 + t * t * q->y);
                    }
                    x = q->x;
                    y = q->y;
                } else if (const auto* a = std::get_if<ArcTo>(&segment)) {
                    addArc(box, x, y, *a);
                    x = a->x;
                    y = a->y;
                }
            }
        }
    }
    return box;
}

// One drawing of a few top-level elements, each with an id: groups with transforms, rounded
// rectangles, circles, ellipses, arcs in path data, curves, polygons, and clones of a symbol.
std::string drawing(std::mt19937_64& rng, std::vector<std::string>& ids)
{
    // Sizes start at 5 and scales at 0.5, so no generated shape, radius or scale collapses to
    // zero.
    std::uniform_real_distribution<double> pos(10, 150), size(5, 40), ang(-180, 180), sc(0.5, 2.0);
    std::uniform_int_distribution<int> pick(0, 1000);
    // Six significant digits. The rounding doesn't affect the comparison, since both sides measure
    // the file Inkscape writes from this text.
    const auto n = [](double v) {
        std::ostringstream s;
        s.precision(6);
        s << v;
        return s.str();
    };
    // No transform, a translation and an equal scale leave arcs to the strict tolerance. The
    // rotation, the matrix and the skew lead to the wider one chosen through convertsArcs.
    const auto transform = [&]() -> std::string {
        switch (pick(rng) % 6) {
        case 0:
            return "";
        case 1:
            return " transform=\"translate(" + n(pos(rng) / 3) + " " + n(pos(rng) / 3) + ")\"";
        case 2:
            return " transform=\"rotate(" + n(ang(rng)) + " " + n(pos(rng)) + " " + n(pos(rng)) + ")\"";
        case 3:
            return " transform=\"scale(" + n(sc(rng)) + ")\"";
        case 4:
            return " transform=\"matrix(" + n(sc(rng)) + " 0.2 -0.3 " + n(sc(rng)) + " 5 7)\"";
        default:
            return " transform=\"skewX(" + n(ang(rng) / 6) + ") scale(" + n(sc(rng)) + " " + n(sc(rng)) +
                   ")\"";
        }
    };
    // Ids are numbered in document order: a group takes its number before its children take
    // theirs.
    int counter = 0;
    std::function<std::string(int)> element = [&](int depth) -> std::string {
        const std::string id = " id=\"e" + std::to_string(counter++) + "\"";
        // The ninth kind is the group, offered only at depths 0 and 1. That ends the recursion, as
        // elements at depth 2 are always leaves.
        const int kind = pick(rng) % (depth < 2 ? 9 : 8);
        switch (kind) {
        case 0:
            // Only rx is given, and SVG then uses it for ry too. It can reach 10 while a side may
            // be as short as 5, so the limit of half a side gets exercised. The next case does the
            // same from ry.
            return "<rect" + id + " x=\"" + n(pos(rng)) + "\" y=\"" + n(pos(rng)) + "\" width=\"" +
                   n(size(rng)) + "\" height=\"" + n(size(rng)) + "\" rx=\"" + n(size(rng) / 4) + "\"" +
                   transform() + "/>";
        case 1:
            return "<rect" + id + " x=\"" + n(pos(rng)) + "\" y=\"" + n(pos(rng)) + "\" width=\"" +
                   n(size(rng)) + "\" height=\"" + n(size(rng)) + "\" ry=\"" + n(size(rng) / 3) + "\"" +
                   transform() + "/>";
        case 2:
            return "<circle" + id + " cx=\"" + n(pos(rng)) + "\" cy=\"" + n(pos(rng)) + "\" r=\"" +
                   n(size(rng)) + "\"" + transform() + "/>";
        case 3:
            return "<ellipse" + id + " cx=\"" + n(pos(rng)) + "\" cy=\"" + n(pos(rng)) + "\" rx=\"" +
                   n(size(rng)) + "\" ry=\"" + n(size(rng) / 2) + "\"" + transform() + "/>";
        case 4:
            // The ends of the first arc can lie up to 198 apart while its radii stay below 40, so
            // radii that must grow are common here.
            return "<path" + id + " d=\"M " + n(pos(rng)) + " " + n(pos(rng)) + " A " + n(size(rng)) + " " +
                   n(size(rng)) + " " + n(ang(rng)) + " " + std::to_string(pick(rng) % 2) + " " +
                   std::to_string(pick(rng) % 2) + " " + n(pos(rng)) + " " + n(pos(rng)) + " a " +
                   n(size(rng)) + " " + n(size(rng) / 2) + " 0 1 0 " + n(size(rng)) + " " + n(-size(rng)) +
                   "\"" + transform() + "/>";
        case 5:
            // Here t continues a quadratic and s a cubic, so both take their first control point
            // by reflection.
            return "<path" + id + " d=\"M " + n(pos(rng)) + " " + n(pos(rng)) +
                   " q 20 -30 40 0 t 30 10 c 10 20 30 20 " + "40 0 s 20 -40 40 -5 l -10 30 h -20 v 10 z\"" +
                   transform() + "/>";
        case 6:
            return "<polygon" + id + " points=\"" + n(pos(rng)) + "," + n(pos(rng)) + " " + n(pos(rng)) +
                   "," + n(pos(rng)) + " " + n(pos(rng)) + "," + n(pos(rng)) + "\"" + transform() + "/>";
        case 7:
            return "<use" + id + " xlink:href=\"#sym\" x=\"" + n(pos(rng) / 2) + "\" y=\"" + n(pos(rng) / 2) +
                   "\"" + transform() + "/>";
        default: {
            std::string g = "<g" + id + transform() + ">";
            for (int i = 0, count = 1 + pick(rng) % 3; i < count; ++i)
                g += element(depth + 1);
            return g + "</g>";
        }
        }
    };
    std::string body;
    for (int i = 0, count = 3 + pick(rng) % 4; i < count; ++i) {
        // The id has to be recorded before element() advances the counter. If the first element is
        // a group of two leaves, it uses up e0 to e2 and the next top-level id is e3. Nested ids
        // are not recorded.
        ids.push_back("e" + std::to_string(counter));
        body += element(0) + "\n";
    }
    // Without a viewBox one user unit stays one pixel, so the measured boxes need no rescaling.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "width=\"300\" "
           "height=\"300\" style=\"stroke:none\">\n<defs><symbol id=\"sym\"><rect x=\"1\" y=\"2\" "
           "width=\"20\" "
           "height=\"10\" rx=\"4\"/><circle cx=\"30\" cy=\"5\" r=\"6\"/><path d=\"M0 0 A 8 4 20 1 1 10 "
           "-12\"/>"
           "</symbol></defs>\n" +
           body + "</svg>\n";
}

// Whether an arc below ELEMENT turns into cubics: under a transform that rotates, skews or scales
// unequally.
bool convertsArcs(const ImportElement& element, const Transform2D& outer)
{
    // Transforms multiply from the outermost group inwards, so a shape is judged by everything
    // above it together with its own transform. One converted arc anywhere in a group marks the
    // whole group.
    if (const auto* group = std::get_if<ImportGroup>(&element.node)) {
        for (const ImportElement& child : group->children) {
            if (convertsArcs(child, outer * group->transform))
                return true;
        }
        return false;
    }
    const auto* shape = std::get_if<ImportShape>(&element.node);
    if (!shape || !(outer * shape->transform).isNotUniformScale())
        return false;
    for (const ImportSubpath& subpath : shape->subpaths) {
        for (const PathSegment& segment : subpath.segments) {
            if (std::holds_alternative<ArcTo>(segment))
                return true;
        }
    }
    return false;
}

} // namespace

// Each round has Inkscape rewrite a generated drawing as plain SVG and then measure that written
// file. The reader parses the same file, so both sides judge identical input.
TEST_CASE("boxes of drawings written by Inkscape equal its --query-all" * doctest::test_suite("slow"))
{
    auto rng = tsupport::MakeRng();
    tsupport::TempDir dir;
    int compared = 0, exact = 0, approximated = 0;
    const int files = tsupport::TestRounds(15, 5);
    for (int file = 0; file < files; ++file) {
        CAPTURE(file);
        std::vector<std::string> ids;
        const std::string source = dir.file("source" + std::to_string(file) + ".svg");
        const std::string written = dir.file("written" + std::to_string(file) + ".svg");
        tsupport::WriteBytes(source, drawing(rng, ids));
        const tsupport::ProcessResult save =
            tsupport::RunProgram("inkscape", {"--export-plain-svg", "--export-filename=" + written, source});
        REQUIRE_MESSAGE(save.exitCode == 0, save.err);
        const tsupport::ProcessResult query = tsupport::RunProgram("inkscape", {"--query-all", written});
        REQUIRE_MESSAGE(query.exitCode == 0, query.err);
        std::map<std::string, std::array<double, 4>> boxes;
        std::istringstream lines(query.out);
        for (std::string line; std::getline(lines, line);) {
            // A line such as "e3,12.5,20,40,10" becomes fields that >> can split: the id, then x,
            // y, width and height. Lines without four numbers after the id are dropped.
            std::replace(line.begin(), line.end(), ',', ' ');
            std::istringstream fields(line);
            std::string id;
            std::array<double, 4> b{};
            if (fields >> id >> b[0] >> b[1] >> b[2] >> b[3])
                boxes[id] = b;
        }
        const ImportResult result = SvgImport::parseFile(written);
        CHECK(result.warnings.empty());
        // Each top-level element of the drawing (defs aside) in order.
        std::size_t child = 0;
        for (const std::string& id : ids) {
            CAPTURE(id);
            // Children pair with ids by position alone, so an extra or missing child would shift
            // every later comparison.
            REQUIRE(child < result.root.children.size());
            // A group of its own isolates the element, so the box covers nothing of its siblings.
            ImportGroup holder;
            holder.children.push_back(result.root.children[child++]);
            const Box mine =
                boundsOf(DxfImport::pathsFromGroup(holder, Transform2D::identity(), ImportStyle()));
            // Checked first because operator[] would insert a zero box for an id Inkscape did not
            // list.
            REQUIRE(boxes.count(id));
            const auto& theirs = boxes[id];
            // Arcs kept as arcs, lines and Béziers are exact. An arc turned into cubics strays up
            // to 1.96e-3 of its radius from the true arc (a quarter turn's controls lie 0.5486 of
            // the radius along its tangents), bounded here through the box's diagonal.
            double tolerance = 0.01;
            // For a circle of radius 20 the box's diagonal is 56.6 and the tolerance becomes
            // 0.151, while the cubics stray only about 0.039.
            if (convertsArcs(holder.children[0], Transform2D::identity()))
                tolerance += 2.5e-3 * std::hypot(theirs[2], theirs[3]);
            CHECK(std::fabs(mine.minX - theirs[0]) < tolerance);
            CHECK(std::fabs(mine.minY - theirs[1]) < tolerance);
            // A width is the difference of two edges, each with its own error, hence twice the
            // tolerance.
            CHECK(std::fabs(mine.maxX - mine.minX - theirs[2]) < 2 * tolerance);
            CHECK(std::fabs(mine.maxY - mine.minY - theirs[3]) < 2 * tolerance);
            // The equality is exact on purpose: tolerance still holds the literal 0.01 unless the
            // arc allowance was added.
            ++(tolerance == 0.01 ? exact : approximated);
            ++compared;
        }
    }
    MESSAGE(compared << " elements compared: " << exact << " within 0.01, " << approximated
                     << " with arcs turned into cubics");
    // More than two exact boxes for every three drawings, as with fifteen.
    CHECK(3 * exact > 2 * files);
}
