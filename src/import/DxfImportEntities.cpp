// One DXF entity into at most one element: shapes keep arcs and Bézier segments, insertions
// become groups holding a copy of their block.

#include "import/DxfImport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace importlib::DxfImport {

namespace {

// Turns the reader's code/value pairs into import elements, one entity per call of readEntity. An
// entity's pairs are first gathered into a flat record, the type name then picks a builder, and
// the builder looks up group codes in that record and returns a shape or nothing. Colour and the
// extrusion warning are added afterwards, because they need the layer the builder has stored. The
// Parser carries what outlives one entity: warnings, the count of invalid entities, the layer and
// block tables and the budget for block copies. Blocks must be in their table before an insertion
// names them.
constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;

// Entries 0 to 9 and 250 to 255 come from tables; 10 to 249 are computed as 24 hues of ten shades
// each. The tens of the index choose the hue, the last digit the brightness and, when odd, half
// saturation.
std::array<std::array<std::uint8_t, 3>, 256> makePalette()
{
    std::array<std::array<std::uint8_t, 3>, 256> p{};
    const std::uint8_t fixed[10][3] = {{0, 0, 0},       {255, 0, 0},    {255, 255, 0}, {0, 255, 0},
                                       {0, 255, 255},   {0, 0, 255},    {255, 0, 255}, {255, 255, 255},
                                       {128, 128, 128}, {192, 192, 192}};
    for (int i = 0; i < 10; ++i)
        p[i] = {fixed[i][0], fixed[i][1], fixed[i][2]};
    const std::uint8_t greys[6] = {51, 91, 132, 173, 214, 255};
    for (int i = 0; i < 6; ++i)
        p[250 + i] = {greys[i], greys[i], greys[i]};
    // Value in hundredths, so every channel below is a ratio of integers and truncates exactly.
    const int valuePercent[10] = {100, 100, 65, 65, 50, 50, 30, 30, 15, 15};
    for (int index = 10; index < 250; ++index) {
        const int k = index / 10;
        const int j = index % 10;
        // Tens 1 to 24 give 0 to 345 degrees in steps of 15.
        const int hue = (k - 1) * 15;
        // Channels scaled by 100 * 2 * 60 = 12000 to stay integral.
        const long v = 255L * valuePercent[j] * 120;     // V × 12000
        const long c = (j % 2 == 0) ? v : v / 2;         // chroma
        const long m = v - c;                            // the smallest channel
        const int h = hue % 120;                         // position inside a pair of sectors
        // The middle channel rises from 0 to c over the first 60 degrees of the pair and falls
        // back over the next 60. At hue 30 it is c / 2.
        const long x = c * (60 - std::abs(h - 60)) / 60; // exact: c is a multiple of 60
        long r = 0, g = 0, b = 0;
        switch (hue / 60) {
        case 0:
            r = c;
            g = x;
            break;
        case 1:
            r = x;
            g = c;
            break;
        case 2:
            g = c;
            b = x;
            break;
        case 3:
            g = x;
            b = c;
            break;
        case 4:
            r = x;
            b = c;
            break;
        default:
            r = c;
            b = x;
            break;
        }
        // Index 30 (hue 30, full value) gives 255, 127, 0. Index 11 (hue 0, half chroma) has m = v
        // / 2 and gives 255, 127, 127.
        p[index] = {std::uint8_t((r + m) / 12000), std::uint8_t((g + m) / 12000),
                    std::uint8_t((b + m) / 12000)};
    }
    return p;
}

// Stores the layer before anything else looks at the shape: applyEntityColor later uses it to
// resolve a colour taken from the layer.
ImportShape newShape(const Entity& entity, ImportSubpath subpath)
{
    ImportShape shape;
    shape.layer = entity.getString(8, std::string());
    shape.line = entity.line;
    shape.subpaths.push_back(std::move(subpath));
    return shape;
}

// A missing or unreadable coordinate counts as 0. Mirroring negates x alone, so builders that use
// it must also reverse the direction of their arcs.
Vec2 point(const Entity& entity, std::int32_t xCode, std::int32_t yCode, bool mirrored)
{
    const double x = entity.getFloat(xCode, 0.0);
    return {mirrored ? -x : x, entity.getFloat(yCode, 0.0)};
}

struct Vertex
{
    double x = 0.0;
    double y = 0.0;
    // Tangent of a quarter of the arc's angle, for the edge from this vertex to the next. 0 is a
    // straight edge, 1 a half circle, and a positive value turns counterclockwise.
    double bulge = 0.0;
};

// Draws one edge per vertex, straight or circular, and needs at least two vertices. The bulge of
// the last vertex counts only when the polyline is closed, since an open one has no edge leaving
// it.
std::optional<ImportShape> polylineFromVertices(const Entity& entity, const std::vector<Vertex>& vertices,
                                                bool closed)
{
    if (vertices.size() < 2)
        return std::nullopt;
    ImportSubpath path;
    path.closed = closed;
    path.segments.push_back(MoveTo{vertices[0].x, vertices[0].y});
    const std::size_t n = vertices.size();
    // A closed polyline gets an edge from the last vertex back to the first, which may itself be
    // an arc; ClosePath alone could only draw it straight. The size check above keeps n - 2 from
    // wrapping around.
    const std::size_t last = closed ? n - 1 : n - 2;
    for (std::size_t i = 0; i <= last; ++i) {
        const Vertex& v = vertices[i];
        const Vertex& w = vertices[(i + 1) % n];
        const double bulge = v.bulge;
        // The radius formula divides by the bulge, so a nearly flat edge becomes a line.
        if (std::fabs(bulge) < 1e-10) {
            path.segments.push_back(LineTo{w.x, w.y});
            continue;
        }
        const double chord = std::hypot(w.x - v.x, w.y - v.y);
        // With bulge 0.5 and chord 4 the radius is 1.25 * 4 / 2 = 2.5. Beyond a bulge of 1 the arc
        // exceeds a half circle, hence the large-arc flag below.
        const double radius = (bulge * bulge + 1.0) * chord / (4.0 * std::fabs(bulge));
        path.segments.push_back(ArcTo{radius, radius, 0.0, std::fabs(bulge) > 1.0, bulge > 0.0, w.x, w.y});
    }
    if (closed)
        path.segments.push_back(ClosePath{});
    return newShape(entity, std::move(path));
}

// Boehm's insertion of knot f into span k of a cubic (knots[k] <= f <= knots[k + 1], 3 <= k < n).
void insertKnot(std::vector<Vec2>& points, std::vector<double>& knots, double f, std::size_t k)
{
    std::vector<Vec2> next;
    next.reserve(points.size() + 1);
    next.insert(next.end(), points.begin(), points.begin() + static_cast<std::ptrdiff_t>(k - 2));
    for (std::size_t j = k - 2; j <= k; ++j) {
        const double denominator = knots[j + 3] - knots[j];
        // A span of no length would divide by zero; alpha 0 then takes the earlier point
        // unchanged.
        const double alpha = denominator > 1e-10 ? (f - knots[j]) / denominator : 0.0;
        next.push_back({(1.0 - alpha) * points[j - 1].x + alpha * points[j].x,
                        (1.0 - alpha) * points[j - 1].y + alpha * points[j].y});
    }
    next.insert(next.end(), points.begin() + static_cast<std::ptrdiff_t>(k), points.end());
    points = std::move(next);
    knots.insert(knots.begin() + static_cast<std::ptrdiff_t>(k + 1), f);
}

// An unclamped cubic starts at knot 3, not at its first control point: insert that knot until it
// is triple and drop what lies before it, so the chain below starts on the curve.
void clampStart(std::vector<Vec2>& points, std::vector<double>& knots)
{
    // Knots closer than this count as one, so rounding in the file does not split a multiple knot.
    const auto same = [](double a, double b) { return std::fabs(a - b) <= 1e-8; };
    const double a = knots[3];
    if (same(knots[0], a) && same(knots[1], a) && same(knots[2], a))
        return;
    for (int guard = 0; guard < 3; ++guard) {
        std::size_t copies = 0;
        std::size_t last = 3;
        for (std::size_t i = 0; i < knots.size(); ++i)
            if (same(knots[i], a)) {
                ++copies;
                last = i;
            }
        // Three copies put a control point on the curve. The second test keeps the span index
        // handed to insertKnot below the number of points.
        if (copies >= 3 || last >= points.size())
            break;
        insertKnot(points, knots, a, last);
    }
    std::size_t first = 0;
    while (first < knots.size() && !same(knots[first], a))
        ++first;
    // Keeps one knot ahead of the triple, which is then overwritten to make the fourth copy. Knots
    // 0 to 7 with four points: 3 is inserted twice, first is 3, and two points and two knots go,
    // leaving 3,3,3,3,4,5,6,7 and four points again.
    if (first > 1 && first - 1 < points.size()) {
        points.erase(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(first - 1));
        knots.erase(knots.begin(), knots.begin() + static_cast<std::ptrdiff_t>(first - 1));
    }
    knots[0] = a;
}

// Both ends: the end is the start of the reversed spline.
void clampEnds(std::vector<Vec2>& points, std::vector<double>& knots)
{
    // Works on exactly four more knots than points and on a parameter range that is not empty;
    // otherwise the spline stays as it was read.
    if (points.size() < 4 || knots.size() != points.size() + 4 || !(knots[3] < knots[points.size()]))
        return;
    clampStart(points, knots);
    std::reverse(points.begin(), points.end());
    std::reverse(knots.begin(), knots.end());
    // Reversal makes the knots descend, and negation makes them ascend again as clampStart
    // expects: 0,1,2 becomes -2,-1,0. The second pass below undoes both.
    for (double& k : knots)
        k = -k;
    clampStart(points, knots);
    std::reverse(points.begin(), points.end());
    std::reverse(knots.begin(), knots.end());
    for (double& k : knots)
        k = -k;
}

// Inserts knots until every interior one has multiplicity three, so the control points become a
// chain of cubic Bézier segments.
void insertKnots(std::vector<Vec2>& points, std::vector<double>& knots)
{
    for (int insertions = 0; insertions < 100 && knots.size() > 8; ++insertions) {
        const std::size_t m = knots.size();
        bool inserted = false;
        // The range leaves out the first four and the last four knots, which belong to the clamped
        // ends.
        for (std::size_t l = 4; l + 5 <= m && !inserted; ++l) {
            // Looks at the first knot of a run only, so a multiple knot is counted once and in
            // full.
            if (l != 4 && !(std::fabs(knots[l - 1] - knots[l]) >= 1e-8))
                continue;
            std::size_t run = 0;
            for (std::size_t i = l; i < m && std::fabs(knots[i] - knots[l]) <= 1e-8; ++i)
                ++run;
            if (run > 2)
                continue;
            const std::size_t n = points.size();
            const double f = knots[l];
            // Searching just below f finds the span that ends at f, not the empty one between its
            // copies.
            const double s = double(f) - 1e-10;
            std::size_t k = 0;
            // Picks k with knots[k] <= s < knots[k + 1] by bisection, and the first or last usable
            // span when s lies at or beyond the ends.
            if (knots[n] <= s) {
                k = n - 1;
            } else if (s <= knots[3]) {
                k = 3;
            } else {
                std::size_t lo = 3;
                std::size_t hi = n;
                while (hi - lo > 1) {
                    const std::size_t mid = (lo + hi) / 2;
                    if (s < knots[mid])
                        hi = mid;
                    else
                        lo = mid;
                }
                k = lo;
            }
            if (k < 3 || k > n - 1)
                continue;
            insertKnot(points, knots, f, k);
            inserted = true;
        }
        if (!inserted)
            return;
    }
}

// Places a block as a group with its own transform; the children keep the block's coordinates. An
// unnamed or unknown block gives a warning and no element.
std::optional<ImportElement> expandInsert(Parser& parser, const Entity& entity)
{
    const std::string name = entity.getString(2, std::string());
    if (name.empty()) {
        parser.warnings.emplace_back("INSERT with empty block name");
        return std::nullopt;
    }
    const auto found = parser.blocks.find(name);
    if (found == parser.blocks.end()) {
        parser.warnings.push_back("INSERT references missing block: " + name);
        return std::nullopt;
    }
    const Block& block = found->second;
    // The extra one stands for the group itself, so even an empty block uses up some of the
    // budget.
    const std::size_t added = block.weight + 1;
    // Subtracting from the limit, clamped at zero, avoids an overflow that adding to the count
    // could cause. With limit 10 and 8 spent, an insertion costing 3 is refused. The flag merely
    // silences repeated warnings: a later, smaller insertion can still fit here.
    if (added > parser.expansionLimit - std::min(parser.expandedElements, parser.expansionLimit)) {
        if (!parser.expansionTruncated)
            parser.warnings.emplace_back("Too many block insertions; drawing truncated");
        parser.expansionTruncated = true;
        return std::nullopt;
    }
    parser.expandedElements += added;

    // The order of the factors matters. Read from right to left, the block's base point goes to
    // the origin, then come scale and rotation about it, and last the move to the insertion point.
    // Factors that would change nothing are left out.
    Transform2D m = Transform2D::translation(entity.getFloat(10, 0.0), entity.getFloat(20, 0.0));
    const double rotation = entity.getFloat(50, 0.0);
    if (std::fabs(rotation) > 1e-6)
        m = m * Transform2D::rotation(rotation);
    const double sx = entity.getFloat(41, 1.0);
    const double sy = entity.getFloat(42, 1.0);
    if (std::fabs(sx - 1.0) > 1e-6 || std::fabs(sy - 1.0) > 1e-6)
        m = m * Transform2D::scaling(sx, sy);
    if (std::fabs(block.baseX) > 1e-6 || std::fabs(block.baseY) > 1e-6)
        m = m * Transform2D::translation(-block.baseX, -block.baseY);

    ImportGroup group;
    group.transform = m;
    group.children = block.elements;
    return ImportElement(std::move(group));
}

// The kind of mesh a POLYLINE's flags (group 70) make it, or none for a 2D or 3D polyline.
const char* meshKind(const Entity& polyline)
{
    const std::int32_t flags = polyline.getInt(70, 0);
    if (flags & 64)
        return "polyface mesh";
    if (flags & 16)
        return "polygon mesh";
    return nullptr;
}

// Runs on a finished shape. An extrusion of kind 2 is reported, yet the shape stays, with its
// coordinates taken as written.
void finishShape(Parser& parser, ImportShape& shape, const Entity& entity)
{
    applyEntityColor(parser.layers, shape, entity);
    if (extrusionKind(entity) == 2)
        parser.warnings.push_back("Entity on layer '" + shape.layer +
                                  "' has non-standard OCS extrusion direction");
}

} // namespace

// Indexed by colour number. It is filled during static initialisation, so initialisers of globals
// in other source files must not rely on it.
const std::array<std::array<std::uint8_t, 3>, 256> aciPalette = makePalette();

// The first pair with the code decides: if its value cannot be read, the fallback is returned and
// later pairs with the same code are not tried.
double Entity::getFloat(std::int32_t code, double fallback) const
{
    for (const auto& [c, value] : groups)
        if (c == code) {
            double f = 0.0;
            return readNumber(value, f) ? f : fallback;
        }
    return fallback;
}

std::int32_t Entity::getInt(std::int32_t code, std::int32_t fallback) const
{
    for (const auto& [c, value] : groups)
        if (c == code)
            return GroupPair{0, value, 0}.toInt(fallback);
    return fallback;
}

// A pair that is present but empty returns its empty value, not the fallback.
std::string Entity::getString(std::int32_t code, const std::string& fallback) const
{
    for (const auto& [c, value] : groups)
        if (c == code)
            return value;
    return fallback;
}

// Collects repeated codes in file order, as the control points and knots of a spline need, and
// drops unreadable values.
std::vector<double> Entity::getFloats(std::int32_t code) const
{
    std::vector<double> out;
    for (const auto& [c, value] : groups) {
        double f = 0.0;
        if (c == code && readNumber(value, f))
            out.push_back(f);
    }
    return out;
}

// Pairs the i-th x with the i-th y; the surplus of the longer list is ignored.
std::vector<Vec2> Entity::getPoints(std::int32_t xCode, std::int32_t yCode) const
{
    const std::vector<double> xs = getFloats(xCode);
    const std::vector<double> ys = getFloats(yCode);
    std::vector<Vec2> out;
    for (std::size_t i = 0; i < xs.size() && i < ys.size(); ++i)
        out.push_back({xs[i], ys[i]});
    return out;
}

// Expects the reader to stand on a pair with code 0, which holds the type. It peeks before
// consuming, so the code 0 pair of the next entity stays in the reader. If the first pair has
// another code, that pair is used up and an empty record comes back.
Entity readEntityRecord(Reader& reader)
{
    Entity entity;
    const auto first = reader.readPair();
    if (!first || first->code != 0)
        return entity;
    entity.type = first->value;
    entity.line = first->line;
    while (!reader.atEnd()) {
        auto next = reader.peekPair();
        if (!next || next->code == 0)
            break;
        reader.readPair();
        entity.groups.emplace_back(next->code, std::move(next->value));
    }
    return entity;
}

// The two ranges cover every code the builders here read as a floating-point number. Integer codes
// such as 62, 70 and 71 lie outside and use their fallbacks instead.
bool hasInvalidNumber(const Entity& entity)
{
    for (const auto& [code, value] : entity.groups)
        if (((code >= 10 && code <= 51) || (code >= 210 && code <= 230)) && isInvalidNumber(value))
            return true;
    return false;
}

void countInvalidEntity(Parser& parser, std::int32_t line)
{
    // The increment yields the old count, so the line is stored for the first invalid entity and
    // kept from then on.
    if (parser.invalidEntities++ == 0)
        parser.firstInvalidLine = line;
}

// Returns 0 for the usual plane, 1 for a normal along negative z, where callers negate x, and 2
// for other directions. Without these groups the default (0, 0, 1) gives 0.
int extrusionKind(const Entity& entity)
{
    const double ex = entity.getFloat(210, 0.0);
    const double ey = entity.getFloat(220, 0.0);
    const double ez = entity.getFloat(230, 1.0);
    // Written as a negated "less than" so that a NaN would also end up as kind 2.
    if (!(std::fabs(ex) < 1e-6) || !(std::fabs(ey) < 1e-6))
        return 2;
    // A zero vector names no direction: CAD programs write it on splines without a plane normal.
    if (std::fabs(ez - 1.0) < 1e-6 || std::fabs(ez) < 1e-6)
        return 0;
    if (std::fabs(ez + 1.0) < 1e-6)
        return 1;
    return 2;
}

void applyEntityColor(const LayerTable& layers, ImportShape& shape, const Entity& entity)
{
    shape.style.hasFill = false;
    shape.style.fill = RgbaColor{0, 0, 0, 255};
    shape.style.hasStroke = true;
    shape.style.strokeWidth = 1.0;
    // 256, also the default, takes the layer's colour, and 0 is drawn as 7, as is a shape whose
    // layer is not in the table.
    std::int32_t n = entity.getInt(62, 256);
    if (n == 0) {
        n = 7;
    } else if (n == 256) {
        const auto layer = layers.find(shape.layer);
        n = layer != layers.end() ? layer->second.color : 7;
    }
    // The cast turns negative numbers into huge ones, so a single comparison catches both sides of
    // the palette: -3 becomes 4294967293 and is drawn white.
    if (static_cast<std::uint32_t>(n) > 255u) {
        shape.style.stroke = RgbaColor{255, 255, 255, 255};
    } else {
        const auto& rgb = aciPalette[static_cast<std::size_t>(n)];
        shape.style.stroke = RgbaColor{rgb[0], rgb[1], rgb[2], 255};
    }
}

std::optional<ImportShape> lineShape(const Entity& entity)
{
    const bool mirrored = extrusionKind(entity) == 1;
    const Vec2 p1 = point(entity, 10, 20, mirrored);
    const Vec2 p2 = point(entity, 11, 21, mirrored);
    ImportSubpath path;
    path.segments = {MoveTo{p1.x, p1.y}, LineTo{p2.x, p2.y}};
    return newShape(entity, std::move(path));
}

std::optional<ImportShape> circleShape(const Entity& entity)
{
    const bool mirrored = extrusionKind(entity) == 1;
    const Vec2 c = point(entity, 10, 20, mirrored);
    double r = 0.0;
    bool hasRadius = false;
    for (const auto& [code, value] : entity.groups)
        if (code == 40) {
            hasRadius = readNumber(value, r);
            break;
        }
    // A missing, unreadable, zero or negative radius gives no shape.
    if (!hasRadius || !(r > 0.0))
        return std::nullopt;
    const bool sweep = !mirrored;
    ImportSubpath path;
    path.closed = true;
    // Two half circles, because an endpoint arc that returns to its start is not drawn. Centre (5,
    // 0) with radius 2 runs from x = 7 to 3 and back.
    path.segments = {MoveTo{c.x + r, c.y}, ArcTo{r, r, 0.0, false, sweep, c.x - r, c.y},
                     ArcTo{r, r, 0.0, false, sweep, c.x + r, c.y}, ClosePath{}};
    return newShape(entity, std::move(path));
}

std::optional<ImportShape> arcShape(const Entity& entity)
{
    const bool mirrored = extrusionKind(entity) == 1;
    const double cx = entity.getFloat(10, 0.0);
    const double cy = entity.getFloat(20, 0.0);
    const double r = entity.getFloat(40, 0.0);
    const double a0 = entity.getFloat(50, 0.0);
    const double a1 = entity.getFloat(51, 0.0);
    if (!(r > 0.0))
        return std::nullopt;
    // The angles are in degrees and refer to the unmirrored plane, so the end points are computed
    // first and only then mirrored.
    Vec2 s{cx + r * std::cos(a0 * kRadiansPerDegree), cy + r * std::sin(a0 * kRadiansPerDegree)};
    Vec2 e{cx + r * std::cos(a1 * kRadiansPerDegree), cy + r * std::sin(a1 * kRadiansPerDegree)};
    if (mirrored) {
        s.x = -s.x;
        e.x = -e.x;
    }
    double sweepAngle = a1 - a0;
    // Arcs run counterclockwise from a0 to a1, so a difference of zero or less passes through 0
    // degrees and is brought into the range above 0 up to 360. From 350 to 10 it is -340, which
    // becomes 20, a small arc.
    if (sweepAngle <= 0.0) {
        // fmod rather than a loop of +360: huge angles would never get past zero.
        sweepAngle = std::fmod(sweepAngle, 360.0);
        if (sweepAngle <= 0.0)
            sweepAngle += 360.0;
    }
    ImportSubpath path;
    path.segments = {MoveTo{s.x, s.y}, ArcTo{r, r, 0.0, sweepAngle > 180.0, !mirrored, e.x, e.y}};
    return newShape(entity, std::move(path));
}

// Builds the ellipse from its centre, the vector to the end of its major axis and the ratio of the
// axes. Parameters t0 and t1 are in radians and are not true angles unless both axes are equal.
std::optional<ImportShape> ellipseShape(const Entity& entity)
{
    const int kind = extrusionKind(entity);
    const bool mirrored = kind == 1;
    const Vec2 c = point(entity, 10, 20, mirrored);
    const Vec2 m = point(entity, 11, 21, mirrored);
    const double q = entity.getFloat(40, 1.0);
    const double t0 = entity.getFloat(41, 0.0);
    const double t1 = entity.getFloat(42, kTwoPi);
    const double a = std::hypot(m.x, m.y);
    if (!(a >= 1e-9))
        return std::nullopt;
    // For major axis (3, 4) and ratio 0.5, a is 5, b is 2.5 and the rotation about 53.13 degrees.
    const double b = std::fabs(q) * a;
    const double theta = std::atan2(m.y, m.x);
    const double rotation = theta / kRadiansPerDegree;
    const Vec2 u{std::cos(theta), std::sin(theta)};
    // Unit vector of the minor axis. Mirroring reverses the sense of rotation, so it turns the
    // other way, and the sweep flag below follows.
    const Vec2 v = mirrored ? Vec2{u.y, -u.x} : Vec2{-u.y, u.x};
    // Point at parameter t. With the axes above and the centre at the origin, t = pi / 2 gives 2.5
    // * (-0.8, 0.6) = (-2, 1.5).
    const auto at = [&](double t) {
        const double ca = a * std::cos(t);
        const double sb = b * std::sin(t);
        return Vec2{c.x + ca * u.x + sb * v.x, c.y + ca * u.y + sb * v.y};
    };
    const bool sweep = !mirrored;
    ImportSubpath path;
    const double span = t1 - t0;
    // Equal parameters or a full turn mean the whole ellipse, drawn as two halves for the same
    // reason as a circle.
    if (std::fabs(span) < 1e-4 || std::fabs(span - kTwoPi) < 1e-4) {
        const Vec2 p0 = at(0.0);
        const Vec2 p1 = at(kPi);
        path.closed = true;
        path.segments = {MoveTo{p0.x, p0.y}, ArcTo{a, b, rotation, false, sweep, p1.x, p1.y},
                         ArcTo{a, b, rotation, false, sweep, p0.x, p0.y}, ClosePath{}};
    } else {
        double d = span;
        if (d < 0.0) {
            // fmod keeps the sign, so a negative rest needs one more turn. From 6 to 1 the span is
            // -5 and d about 1.28, below pi, hence the small arc.
            d = std::fmod(d, kTwoPi);
            if (d < 0.0)
                d += kTwoPi;
        }
        const Vec2 p0 = at(t0);
        const Vec2 p1 = at(t1);
        path.segments = {MoveTo{p0.x, p0.y}, ArcTo{a, b, rotation, d > kPi, sweep, p1.x, p1.y}};
    }
    return newShape(entity, std::move(path));
}

// Walks the pairs in order, since code 10 opens a vertex and the 20 and 42 that follow belong to
// it. Separate lists per code would not show which vertex has a bulge, as that group is optional.
std::optional<ImportShape> lwPolylineShape(const Entity& entity)
{
    const bool mirrored = extrusionKind(entity) == 1;
    std::vector<Vertex> vertices;
    for (const auto& [code, value] : entity.groups) {
        double f = 0.0;
        if (code == 10) {
            if (readNumber(value, f))
                vertices.push_back({f, 0.0, 0.0});
        } else if (code == 20 && !vertices.empty()) {
            if (readNumber(value, f))
                vertices.back().y = f;
        } else if (code == 42 && !vertices.empty()) {
            if (readNumber(value, f))
                vertices.back().bulge = f;
        }
    }
    if (mirrored)
        for (Vertex& v : vertices) {
            v.x = -v.x;
            // A mirrored arc turns the other way, so its bulge changes sign along with x.
            v.bulge = -v.bulge;
        }
    return polylineFromVertices(entity, vertices, (entity.getInt(70, 0) & 1) != 0);
}

// Layer, extrusion and the closed flag come from the POLYLINE record; the vertex records supply
// just position and bulge.
std::optional<ImportShape> polylineShape(const Entity& polyline, const std::vector<Entity>& vertexEntities)
{
    const bool mirrored = extrusionKind(polyline) == 1;
    std::vector<Vertex> vertices;
    for (const Entity& e : vertexEntities) {
        const double x = e.getFloat(10, 0.0);
        const double bulge = e.getFloat(42, 0.0);
        vertices.push_back({mirrored ? -x : x, e.getFloat(20, 0.0), mirrored ? -bulge : bulge});
    }
    return polylineFromVertices(polyline, vertices, (polyline.getInt(70, 0) & 1) != 0);
}

std::optional<ImportShape> splineShape(const Entity& entity)
{
    const bool mirrored = extrusionKind(entity) == 1;
    const std::int32_t degree = entity.getInt(71, 3);
    const bool closed = (entity.getInt(70, 0) & 1) != 0;
    std::vector<Vec2> points = entity.getPoints(10, 20);
    std::vector<double> knots = entity.getFloats(40);
    if (points.size() < 2)
        return std::nullopt;
    if (mirrored)
        for (Vec2& p : points)
            p.x = -p.x;
    ImportSubpath path;
    path.closed = closed;
    // Count as read. The cubic branch adds points, so its loop asks for the size again.
    const std::size_t n = points.size();
    if (degree == 3 && knots.size() >= n + 4) {
        // Clamping comes first: insertKnots leaves the outer knots alone, and the path starts at
        // points[0], which lies on the curve only once the start is clamped.
        clampEnds(points, knots);
        insertKnots(points, knots);
        path.segments.push_back(MoveTo{points[0].x, points[0].y});
        // Each step uses two handles and an end point, which also starts the next segment: seven
        // points give segments ending at 3 and 6.
        for (std::size_t l = 3; l < points.size(); l += 3)
            path.segments.push_back(CubicTo{points[l - 2].x, points[l - 2].y, points[l - 1].x,
                                            points[l - 1].y, points[l].x, points[l].y});
    } else if (degree == 2 && knots.size() >= n + 3) {
        path.segments.push_back(MoveTo{points[0].x, points[0].y});
        for (std::size_t l = 2; l < n; l += 2) {
            const Vec2& p0 = points[l - 2];
            const Vec2& p1 = points[l - 1];
            const Vec2& p2 = points[l];
            // Raises a quadratic segment to a cubic of the same form, each handle lying two thirds
            // of the way to p1. With x values 0, 3 and 6 the cubic has 0, 2, 4 and 6.
            path.segments.push_back(CubicTo{(p0.x + 2.0 * p1.x) / 3.0, (p0.y + 2.0 * p1.y) / 3.0,
                                            (p2.x + 2.0 * p1.x) / 3.0, (p2.y + 2.0 * p1.y) / 3.0, p2.x,
                                            p2.y});
        }
    } else {
        // Other degrees, or too few knots, give straight lines through the control points.
        path.segments.push_back(MoveTo{points[0].x, points[0].y});
        for (std::size_t i = 1; i < n; ++i)
            path.segments.push_back(LineTo{points[i].x, points[i].y});
    }
    if (closed)
        path.segments.push_back(ClosePath{});
    return newShape(entity, std::move(path));
}

// Consumes at least one pair when the reader has one, so a calling loop moves on. An empty result
// does not mean the end of input: it also stands for skipped, invalid and unsupported entities.
std::optional<ImportElement> readEntity(Parser& parser)
{
    Reader& reader = parser.reader;
    const auto next = reader.peekPair();
    if (!next || next->code != 0) {
        reader.readPair();
        return std::nullopt;
    }
    if (next->value == "POLYLINE") {
        const Entity polyline = readEntityRecord(reader);
        // The vertices are records of their own that follow the POLYLINE. They are consumed before
        // any check, so a rejected polyline leaves none behind for the next call.
        std::vector<Entity> vertices;
        while (!reader.atEnd()) {
            const auto pair = reader.peekPair();
            if (!pair || pair->code != 0) {
                reader.readPair();
                continue;
            }
            if (pair->value == "VERTEX") {
                vertices.push_back(readEntityRecord(reader));
            } else if (pair->value == "SEQEND") {
                readEntityRecord(reader);
                break;
            } else {
                // Another entity ends the list without a SEQEND and stays in the reader for the
                // next call.
                break;
            }
        }
        // A mesh's vertex list holds face records, which are no positions: drawn through them, a
        // mesh would run to the origin and back. Its outline is not read.
        if (const char* mesh = meshKind(polyline)) {
            parser.warnings.push_back(std::string("Skipping unsupported DXF entity: POLYLINE (") + mesh +
                                      ")");
            return std::nullopt;
        }
        const bool invalid = hasInvalidNumber(polyline) ||
                             std::any_of(vertices.begin(), vertices.end(),
                                         [](const Entity& vertex) { return hasInvalidNumber(vertex); });
        if (invalid) {
            countInvalidEntity(parser, polyline.line);
            return std::nullopt;
        }
        auto shape = polylineShape(polyline, vertices);
        if (!shape)
            return std::nullopt;
        finishShape(parser, *shape, polyline);
        return ImportElement(std::move(*shape));
    }
    const Entity entity = readEntityRecord(reader);
    const std::string& type = entity.type;
    // Invalid numbers are counted for these types alone; an unsupported entity gets its warning
    // below, whatever its numbers.
    const bool drawn = type == "INSERT" || type == "LINE" || type == "CIRCLE" || type == "ARC" ||
                       type == "ELLIPSE" || type == "LWPOLYLINE" || type == "SPLINE";
    if (drawn && hasInvalidNumber(entity)) {
        // One such number would carry into toolpaths and G-code: the whole entity goes.
        countInvalidEntity(parser, entity.line);
        return std::nullopt;
    }
    // Returns before finishShape: the group gets no colour from the INSERT, and its shapes keep
    // the ones they were given when the block was read.
    if (type == "INSERT")
        return expandInsert(parser, entity);
    std::optional<ImportShape> shape;
    if (type == "LINE") {
        shape = lineShape(entity);
    } else if (type == "CIRCLE") {
        shape = circleShape(entity);
    } else if (type == "ARC") {
        shape = arcShape(entity);
    } else if (type == "ELLIPSE") {
        shape = ellipseShape(entity);
    } else if (type == "LWPOLYLINE") {
        shape = lwPolylineShape(entity);
    } else if (type == "SPLINE") {
        shape = splineShape(entity);
    } else if (type == "TEXT" || type == "MTEXT" || type == "HATCH" || type == "SOLID" ||
               type == "DIMENSION" || type == "LEADER" || type == "3DFACE" || type == "MESH" ||
               type == "SURFACE") {
        // Types named neither here nor above are dropped without a warning.
        parser.warnings.push_back("Skipping unsupported DXF entity: " + type);
    }
    if (!shape)
        return std::nullopt;
    finishShape(parser, *shape, entity);
    return ImportElement(std::move(*shape));
}

} // namespace importlib::DxfImport
