/*
 * Tests the relief shapes through their shared base: defaults, when a render is reused or redone,
 * placement, undo and outline sampling. A table of callables, one record per kind, lets a single
 * test body drive heightmap, vector, stl and revolve shapes through the same sequence. The state
 * followed there is the render key: 0 before a render, non-zero after it, and back to 0 when an
 * input is replaced. Whether a render really ran shows in the address of its result. The outline
 * test also runs a Python script that needs potrace and shapely installed.
 */
#include "relief/shapes/ModelShape.h"

#include "relief/ReliefOperations.h"
#include "relief/shapes/HeightmapShape.h"
#include "relief/shapes/RevolveShape.h"
#include "relief/shapes/StlShape.h"
#include "relief/shapes/VectorShape.h"

#include "base/threads/progress.h"
#include "cad2d/PathGeometry.h"
#include "testsupport.h"

#include "shape_fixtures.h"

#include <cstring>
#include <functional>
#include <sstream>

namespace {

using ShapePtr = std::shared_ptr<ModelShape>;

// Grey rises from 0 in the left column to 255 in the right one, the same in each row. With w = 8,
// column 1 gets 1 * 255 / 7 = 36. The division by w - 1 means w must be at least 2.
QImage gradientImage(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 255 / (w - 1), x * 255 / (w - 1), x * 255 / (w - 1)));
    return image;
}

// Builds a pyramid-like roof: a cell's height grows with its distance to the nearest edge, so the
// border is 0. For 20 x 10 with top 4, rows 4 and 5 reach 4 * 4 / 5 = 3.2, so an even h stays
// below top. h must be at least 2, because h / 2 is an integer divisor.
std::shared_ptr<art::relief> meshGrid(int w, int h, float top)
{
    auto g = std::make_shared<art::relief>();
    // A failed allocation ends the test here, before the loops write to the grid.
    REQUIRE(g->allocate(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            g->Setf(x, y,
                    top * float(std::min(std::min(x, w - 1 - x), std::min(y, h - 1 - y))) / float(h / 2));
    return g;
}

// The profile is one slanted line, left open. The call below with (20, 20, 8, 4) gives (20, 20) to
// (28, 24).
CPolyline2d coneProfile(double x0, double y0, double radius, double height)
{
    CPolyline2d p;
    p.Add(x0, y0).Add(x0 + radius, y0 + height);
    return p;
}

// What a rendered shape holds that a new render replaces: the relief, or the revolve's arrays.
const void* renderedWork(const ShapePtr& s)
{
    // The revolve is tested first because its result is an array of points, while the other kinds
    // are judged by their relief. The address serves for comparison and is not dereferenced.
    if (auto r = std::dynamic_pointer_cast<RevolveShape>(s))
        return r->points().data();
    return s->reliefGrid().get();
}

// One shape kind as a set of callables. They downcast with static_pointer_cast, which checks
// nothing, so a shape may be passed only to the callables of the record whose make built it, or to
// those of its clone.
struct KindCase
{
    const char* name;
    std::function<ShapePtr()> make;
    std::function<bool(const ShapePtr&, qvArtDoc&, std::shared_ptr<vx::progress>)> render;
    std::function<ShapePtr(const ShapePtr&)> clone;
    std::function<void(const ShapePtr&)> changeInput; // empty when every input is in the key
    // Passes an equal copy of the current settings, so the key has to stay the same.
    std::function<void(const ShapePtr&)> resetSameSettings;
    // Must pick a value different from the one make leaves in place, otherwise the key would not
    // change and the test would fail.
    std::function<void(const ShapePtr&)> changeSetting;
};

// Builds the records anew on each call. A new shape kind joins the render test by adding a record
// here, with changeInput left empty if its key covers all its inputs.
std::vector<KindCase> kindCases()
{
    std::vector<KindCase> cases;
    cases.push_back(
        {"heightmap",
         [] {
             auto s = std::make_shared<HeightmapShape>();
             s->setImage(gradientImage(8, 8));
             s->setBoundary({squareOutline(10, 10, 30, 30)});
             return ShapePtr(s);
         },
         [](const ShapePtr& s, qvArtDoc& m, std::shared_ptr<vx::progress> p) {
             return std::static_pointer_cast<HeightmapShape>(s)->renderRelief(m, p);
         },
         [](const ShapePtr& s) { return ShapePtr(std::static_pointer_cast<HeightmapShape>(s)->clone()); },
         [](const ShapePtr& s) {
             // The new image differs in size as well, yet the test expects the old key after
             // rendering again: the image is not part of the key, so setting it has to clear the
             // key instead.
             std::static_pointer_cast<HeightmapShape>(s)->setImage(gradientImage(6, 6));
         },
         [](const ShapePtr& s) {
             auto h = std::static_pointer_cast<HeightmapShape>(s);
             h->setSettings(HeightmapShape::Settings(h->settings()));
         },
         [](const ShapePtr& s) {
             auto h = std::static_pointer_cast<HeightmapShape>(s);
             auto st = h->settings();
             st.angle = 30;
             h->setSettings(st);
         }});
    cases.push_back(
        {"vector",
         [] {
             auto s = std::make_shared<VectorShape>();
             s->setGeometry({squareOutline(5, 5, 25, 20)});
             return ShapePtr(s);
         },
         [](const ShapePtr& s, qvArtDoc& m, std::shared_ptr<vx::progress> p) {
             return std::static_pointer_cast<VectorShape>(s)->renderRelief(m, p);
         },
         [](const ShapePtr& s) { return ShapePtr(std::static_pointer_cast<VectorShape>(s)->clone()); },
         [](const ShapePtr& s) {
             auto v = std::static_pointer_cast<VectorShape>(s);
             v->setGeometry(v->geometry()); // the same outlines again still count as new
         },
         [](const ShapePtr& s) {
             auto v = std::static_pointer_cast<VectorShape>(s);
             v->setSettings(VectorShape::Settings(v->settings()));
         },
         [](const ShapePtr& s) {
             auto v = std::static_pointer_cast<VectorShape>(s);
             auto st = v->settings();
             st.shapeType = art::ShapeFlat;
             v->setSettings(st);
         }});
    cases.push_back(
        {"stl",
         [] {
             auto s = std::make_shared<StlShape>();
             s->setMesh(meshGrid(20, 10, 4.0f), 1.0);
             s->setPlacement({0, 1, 1, 20, 20});
             return ShapePtr(s);
         },
         [](const ShapePtr& s, qvArtDoc& m, std::shared_ptr<vx::progress> p) {
             return std::static_pointer_cast<StlShape>(s)->renderRelief(m, p);
         },
         [](const ShapePtr& s) { return ShapePtr(std::static_pointer_cast<StlShape>(s)->clone()); },
         [](const ShapePtr& s) {
             // The new grid has the same heights as the first but is another object, and it must
             // still force a render.
             std::static_pointer_cast<StlShape>(s)->setMesh(meshGrid(20, 10, 4.0f), 1.0);
         },
         [](const ShapePtr& s) {
             auto t = std::static_pointer_cast<StlShape>(s);
             t->setPlacement(StlShape::Placement(t->placement()));
         },
         [](const ShapePtr& s) {
             auto t = std::static_pointer_cast<StlShape>(s);
             auto p = t->placement();
             p.zScale = 0.5;
             t->setPlacement(p);
         }});
    cases.push_back(
        {"revolve",
         [] {
             auto s = std::make_shared<RevolveShape>();
             CPolyline2d p = coneProfile(20, 20, 8, 4);
             s->setProfileFromPolyline(p);
             return ShapePtr(s);
         },
         [](const ShapePtr& s, qvArtDoc& m, std::shared_ptr<vx::progress> p) {
             return std::static_pointer_cast<RevolveShape>(s)->renderRelief(m, p);
         },
         [](const ShapePtr& s) { return ShapePtr(std::static_pointer_cast<RevolveShape>(s)->clone()); },
         {},
         [](const ShapePtr& s) {
             auto r = std::static_pointer_cast<RevolveShape>(s);
             r->setProfile(RevolveShape::Settings(r->settings()));
         },
         [](const ShapePtr& s) {
             auto r = std::static_pointer_cast<RevolveShape>(s);
             auto st = r->settings();
             st.spin = false;
             r->setProfile(st);
         }});
    return cases;
}

} // namespace

TEST_CASE("a new shape of every kind has a 1 x 1 relief of 0 at scale 0.1 and names its command")
{
    struct Case
    {
        ShapePtr shape;
        std::int32_t type;
        const char* command;
        const char* namePrefix;
    };
    // The shapes get no image, outline, mesh or profile, so the checks see what the constructors
    // alone set up. Types and command names are written as literals, so a changed value in the
    // code fails here.
    const Case cases[] = {
        {std::make_shared<HeightmapShape>(), 1, "TextureModel", "Heightmap"},
        {std::make_shared<VectorShape>(), 2, "ShapeSelected", "Shape"},
        {std::make_shared<StlShape>(), 3, "ImportStl", "STL"},
        {std::make_shared<RevolveShape>(), 5, "ModelSpin", "Revolve"},
    };
    // The nine values run row by row: 0.1 scales x and y, and the offsets at indexes 2 and 5 are
    // 0.
    const mat3 expected{{0.1, 0, 0, 0, 0.1, 0, 0, 0, 1}};
    for (const Case& c : cases) {
        CAPTURE(c.command);
        const auto grid = c.shape->reliefGrid();
        REQUIRE(grid);
        CHECK(grid->width() == 1);
        CHECK(grid->height() == 1);
        CHECK(grid->Get(0, 0) == 0.0f);
        CHECK(c.shape->transform() == expected);
        CHECK(c.shape->shapeType() == c.type);
        // Wrapping in std::string compares the text, not the pointers.
        CHECK(std::string(c.shape->editCommand()) == c.command);
        // With a start position of 0, rfind can match at index 0 only, which makes this a
        // starts-with test and leaves the rest of the name free.
        CHECK(c.shape->name().rfind(c.namePrefix, 0) == 0);
        CHECK(c.shape->renderKey() == 0);
    }
}

// The steps build on one another: key and work hold the last accepted render of s, and later
// checks compare against them, so the order matters.
TEST_CASE("a render runs once per settings and again after an input change, a copy or a new setting")
{
    for (const KindCase& k : kindCases()) {
        CAPTURE(k.name);
        ModelFixture f;
        ShapePtr s = k.make();
        auto node = std::make_shared<vx::progress>();

        REQUIRE(k.render(s, *f.model, node));
        const std::uint64_t key = s->renderKey();
        // 0 is kept for "not rendered", so a finished render must never leave it as the key.
        CHECK(key != 0);
        const void* work = renderedWork(s);

        // Unchanged: only the progress is marked.
        node->Reset(5);
        CHECK(k.render(s, *f.model, node));
        CHECK(renderedWork(s) == work);
        CHECK(node->GetPercentComplete() == doctest::Approx(1.0));

        // The same record set again keeps the key.
        k.resetSameSettings(s);
        CHECK(k.render(s, *f.model, node));
        CHECK(renderedWork(s) == work);

        if (k.changeInput) {
            // New input clears the key at once, before any render. Afterwards the same key
            // returns, as the settings are unchanged, while the result is a new object.
            k.changeInput(s);
            CHECK(s->renderKey() == 0);
            CHECK(k.render(s, *f.model, node));
            CHECK(renderedWork(s) != work);
            CHECK(s->renderKey() == key);
            // Needed because the render above replaced the result; the last block must compare
            // with the current one.
            work = renderedWork(s);
        }

        // A copy keeps the id but starts with key 0, so it renders for itself. Both shapes are
        // alive at the comparison, so different addresses prove that they do not share a result.
        ShapePtr copy = k.clone(s);
        CHECK(copy->id() == s->id());
        CHECK(copy->renderKey() == 0);
        CHECK(k.render(copy, *f.model, node));
        CHECK(renderedWork(copy) != renderedWork(s));
        CHECK(copy->renderKey() == key);

        // Here the key is read only after the render: it must be a new non-zero value, and the
        // work must be new too.
        k.changeSetting(s);
        CHECK(k.render(s, *f.model, node));
        CHECK(renderedWork(s) != work);
        CHECK(s->renderKey() != key);
        CHECK(s->renderKey() != 0);
    }
}

TEST_CASE("the render key reads the settings field by field, not the bytes between them")
{
    // Records filled with different garbage before their fields are set: equal fields must give
    // equal keys even though the padding after the flags differs.
    alignas(HeightmapShape::Settings) unsigned char a[sizeof(HeightmapShape::Settings)];
    // alignas is required because a Settings record is constructed in place inside these plain
    // byte arrays.
    alignas(HeightmapShape::Settings) unsigned char b[sizeof(HeightmapShape::Settings)];
    std::memset(a, 0x00, sizeof a);
    std::memset(b, 0xA5, sizeof b);
    auto* sa = new (a) HeightmapShape::Settings();
    auto* sb = new (b) HeightmapShape::Settings();
    sa->invert = sb->invert = true;
    HeightmapShape x;
    HeightmapShape y;
    x.setSettings(*sa);
    y.setSettings(*sb);
    CHECK(x.settingsKey() == y.settingsKey());
    // The counterpart to the equality above: one differing flag must change the key, so a key that
    // ignored this field would fail.
    sb->includeAmbient = true;
    y.setSettings(*sb);
    CHECK(x.settingsKey() != y.settingsKey());
}

// QTransform multiplies a row vector from the left, mat3 a column vector from the right, so the
// same map has rows and columns exchanged. The offset at mat3 index 2 becomes dx.
TEST_CASE("placements convert to and from the row-vector transform by transposing")
{
    // All nine values differ, so any two swapped entries show up. The 0.01 and 0.02 make the map
    // projective, which also tests the division by w.
    const mat3 m{{2, -0.5, 7, 0.25, 3, -4, 0.01, 0.02, 1}};
    const QTransform t = toQTransform(m);
    CHECK(t.m11() == 2);
    CHECK(t.m21() == -0.5);
    CHECK(t.dx() == 7);
    CHECK(t.m12() == 0.25);
    CHECK(t.dy() == -4);
    CHECK(t.m13() == 0.01);
    CHECK(t.m23() == 0.02);
    CHECK(fromQTransform(t) == m);
    // For (3, -2), x is 6 + 1 + 7 = 14 and w is 0.03 - 0.04 + 1 = 0.99, so both sides must give
    // about 14.14.
    for (const QPointF p : {QPointF(0, 0), QPointF(3, -2), QPointF(-10, 5)}) {
        const QPointF q = t.map(p);
        const Point2d r = m.Apply(p.x(), p.y());
        CHECK(q.x() == doctest::Approx(r.x));
        CHECK(q.y() == doctest::Approx(r.y));
    }
    // A handle dragged by (5, 3) mm from a placement of scale 0.5.
    const QTransform moved =
        toQTransform(mat3{{0.5, 0, 0, 0, 0.5, 0, 0, 0, 1}}) * QTransform::fromTranslate(5, 3);
    // With row vectors the left factor acts first: scale, then translate. The drag therefore stays
    // (5, 3); the opposite order would give (2.5, 1.5).
    CHECK(fromQTransform(moved) == mat3{{0.5, 0, 5, 0, 0.5, 3, 0, 0, 1}});
}

// doctest runs the body from the top for each subcase, so both start with a fresh fixture, an
// empty undo stack and the unmoved shape.
TEST_CASE("releasing the transform handle is one undo entry that moves the component and rebuilds")
{
    ModelFixture f;
    auto s = std::make_shared<VectorShape>();
    s->setGeometry({squareOutline(5, 5, 15, 15)});
    auto flat = s->settings();
    flat.shapeType = art::ShapeFlat;
    flat.height = 2.0;
    s->setSettings(flat);
    // The settings are in place before this render, so the composite shows the flat height of 2.
    // The progress argument may be null.
    REQUIRE(s->renderRelief(*f.model, nullptr));
    f.model->addComponent(s, true);
    REQUIRE(f.composite()->Get(10, 10) == 2.0f);
    const mat3 original = s->transform();
    // Taken after the component is added, so that only marks made by the transform change are
    // counted.
    const int marks = f.owner.marks;

    SUBCASE("an unchanged placement makes no entry")
    {
        CHECK_FALSE(replaceMatrixAction(*f.model, s, original));
        CHECK_FALSE(f.owner.stack.canUndo());
        CHECK(f.owner.marks == marks);
    }
    SUBCASE("a move, its undo and its redo")
    {
        mat3 moved = original;
        // Index 2 is the x offset. The cells read below, (10, 10) and (30, 10), lie 20 apart to
        // match this move.
        moved.m[2] += 20.0;
        // The call itself applies the matrix, rebuilds the composite and records the undo entry;
        // nothing else is called before the checks.
        const UndoActionPtr entry = replaceMatrixAction(*f.model, s, moved);
        REQUIRE(entry);
        CHECK(entry->name == "Replace Model Component Transform");
        CHECK(f.owner.stack.canUndo());
        CHECK(s->transform() == moved);
        CHECK(art::isEmptyCell(f.composite()->Get(10, 10)));
        CHECK(f.composite()->Get(30, 10) == 2.0f);
        CHECK(f.owner.marks == marks + 1);

        // Undo must restore both the matrix and the composite; a matrix put back without a rebuild
        // would leave the height at (30, 10).
        REQUIRE(f.owner.stack.undo());
        CHECK(s->transform() == original);
        CHECK(f.composite()->Get(10, 10) == 2.0f);
        CHECK(art::isEmptyCell(f.composite()->Get(30, 10)));

        REQUIRE(f.owner.stack.redo());
        CHECK(s->transform() == moved);
        CHECK(f.composite()->Get(30, 10) == 2.0f);
    }
}

TEST_CASE("outline sampling: nothing above the top, and the raised areas as closed paths")
{
    // Two raised areas on a grid placed at 0.5 mm per cell from (3, 2): a disc and a square ring.
    auto grid = std::make_shared<art::relief>();
    REQUIRE(grid->allocate(80, 50));
    // Cells outside both areas stay at 0, below the threshold used later.
    grid->fill(0.0f);
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 80; ++x) {
            const double d = std::hypot(x - 20.0, y - 25.0);
            // The disc is a cone from 5.0 at its centre cell to 2.0 at distance 12. The ring is 30
            // cells wide outside and 14 inside, flat at 3.0.
            if (d <= 12.0)
                grid->Setf(x, y, float(5.0 - d / 4.0));
            const bool inOuter = x >= 45 && x < 75 && y >= 10 && y < 40;
            const bool inInner = x >= 53 && x < 67 && y >= 18 && y < 32;
            if (inOuter && !inInner)
                grid->Setf(x, y, 3.0f);
        }
    }
    VectorShape shape;
    shape.setRelief(grid, 1.0);
    shape.setTransform(mat3{{0.5, 0, 3, 0, 0.5, 2, 0, 0, 1}});

    // The highest cell is exactly 5.0, so 5.01 lies just above everything.
    CHECK(shape.sampleOutline(5.01).empty());

    // Equals the height of the disc's outermost cells, such as (8, 25) with 5 - 12 / 4 = 2. The
    // bitmap below includes them through >=.
    const double threshold = 2.0;
    const auto outlines = shape.sampleOutline(threshold);
    // The disc, the ring's outside and its hole.
    REQUIRE(outlines.size() == 3);
    for (const auto& g : outlines) {
        REQUIRE(std::dynamic_pointer_cast<const PathGeometry>(g));
        CHECK_FALSE(g->isOpen());
    }

    // Areas in cells against potrace on the same bitmap, measured by shapely.
    std::ostringstream pbm;
    pbm << "P1\n80 50\n";
    // PBM stores the top row first, so y runs downwards. The later comparison uses areas, which a
    // flip would not alter.
    for (int y = 49; y >= 0; --y) {
        for (int x = 0; x < 80; ++x)
            pbm << (grid->Get(x, y) >= threshold ? '1' : '0');
        pbm << '\n';
    }
    tsupport::TempDir dir;
    tsupport::WriteBytes(dir.file("t.pbm"), pbm.str());
    std::ostringstream ours;
    for (const auto& g : outlines) {
        bool closed = false;
        const CPolyline2d p = g->polyline(0, closed);
        // Undoes the placement to get back to cells: x = 7 mm becomes (7 - 3) / 0.5 = 8. Each
        // outline goes out as one line of x y pairs.
        for (const Point2d& q : p.GetPoints())
            ours << (q.x - 3.0) / 0.5 << ' ' << (q.y - 2.0) / 0.5 << ' ';
        ours << '\n';
    }
    // Splits potrace's polygons so that each hole is a ring of its own, as in the sampled
    // outlines. Both lists are sorted by area and paired: hole about 196, disc about 450, ring
    // outside about 900. A pair is bad if our polygon is invalid or the areas differ by more than
    // the perimeter times one cell, for the hole about 56. zip stops at the shorter list, hence
    // the two counts printed as well.
    const char* script = R"(
import json, subprocess, sys
from shapely.geometry import Polygon, shape
out = subprocess.run(['potrace', '-b', 'geojson', '-o', '-', sys.argv[1]], capture_output=True, check=True).stdout
rings = []
for feat in json.loads(out)['features']:
    geom = shape(feat['geometry'])
    polys = list(geom.geoms) if geom.geom_type == 'MultiPolygon' else [geom]
    for p in polys:
        rings.append(Polygon(p.exterior))
        rings += [Polygon(i) for i in p.interiors]
mine = []
for line in sys.stdin.read().split('\n'):
    v = [float(t) for t in line.split()]
    if v:
        mine.append(Polygon(list(zip(v[0::2], v[1::2]))))
ref = sorted(rings, key=lambda p: p.area)
mine = sorted(mine, key=lambda p: p.area)
bad = 0
for a, b in zip(mine, ref):
    if not a.is_valid or abs(a.area - b.area) > b.length * 1.0:
        bad += 1
        print('area', a.area, b.area, b.length, file=sys.stderr)
print(len(mine), len(ref), bad)
)";
    // The bitmap path goes in as the argument, the outlines through stdin. If potrace or shapely
    // is missing the script exits with an error and the test fails rather than being skipped.
    const auto py = tsupport::RunPython(script, {dir.file("t.pbm")}, ours.str());
    REQUIRE_MESSAGE(py.exitCode == 0, py.err);
    // bad starts at -1, so it cannot pass for a good result unless the script's output is parsed.
    int mine = 0, ref = 0, bad = -1;
    REQUIRE(std::sscanf(py.out.c_str(), "%d %d %d", &mine, &ref, &bad) == 3);
    CHECK(mine == ref);
    CHECK_MESSAGE(bad == 0, py.err);

    // The placement brings them to millimetres: the disc's pixels span x 8 to 33, the ring's 45
    // to 75 (within a cell, as the fitted curves round the staircase).
    double minX = 1e9;
    // Both limits start far outside the model, so the first outline replaces them.
    double maxX = -1e9;
    for (const auto& g : outlines) {
        minX = std::min(minX, g->boundingRect().left());
        maxX = std::max(maxX, g->boundingRect().right());
    }
    // The expected edges are 3 + 8 * 0.5 = 7 mm and 3 + 75 * 0.5 = 40.5 mm; the tolerance of 0.5
    // mm is one cell.
    CHECK(std::abs(minX - (3.0 + 8.0 * 0.5)) <= 0.5);
    CHECK(std::abs(maxX - (3.0 + 75.0 * 0.5)) <= 0.5);
}
