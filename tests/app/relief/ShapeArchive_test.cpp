/*
 * Writes each kind of relief shape to a string, rebuilds it from those bytes and compares the two,
 * then feeds in wrong or damaged data and expects a null pointer. bytesOf serialises a shape;
 * readBack passes the string to shapeFromArchive together with a type number, which is a separate
 * argument: 1 heightmap, 2 vector, 3 STL, 5 revolve. The tests cast the result to the concrete
 * class first, so a shape of the wrong kind fails there.
 */
#include "relief/shapes/ShapeArchive.h"

#include "relief/ReliefOperations.h"
#include "relief/shapes/HeightmapShape.h"
#include "relief/shapes/RevolveShape.h"
#include "relief/shapes/StlShape.h"
#include "relief/shapes/VectorShape.h"

#include "base/serial/binaryfile.h"

#include "shape_fixtures.h"

namespace {

std::string bytesOf(const ModelShape& s)
{
    vx::binary_file_writer_string out;
    REQUIRE(s.write(out));
    return out.GetData();
}

std::shared_ptr<art::Component> readBack(std::int32_t type, const std::string& bytes)
{
    vx::binary_file_reader_string in(bytes);
    return shapeFromArchive(type, in);
}

// Points are compared exactly and in order, with no tolerance, because a binary round trip should
// not change a single bit.
bool samePolylines(const std::vector<CPolyline2d>& a, const std::vector<CPolyline2d>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].GetPoints() != b[i].GetPoints())
            return false;
    return true;
}

// Renders before returning so that the archive has a relief grid to carry, not just settings. The
// fixture is local, so it is gone by the time a test uses the shape.
std::shared_ptr<HeightmapShape> heightmap()
{
    ModelFixture f(1.0, 40, 30);
    auto s = std::make_shared<HeightmapShape>();
    QImage image(5, 4, QImage::Format_ARGB32);
    // Red follows x, green follows y and alpha falls with x, so swapped axes or a lost alpha
    // channel would show: pixel (4, 3) is red 160, green 180, blue 7, alpha 215.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            image.setPixel(x, y, qRgba(40 * x, 60 * y, 7, 255 - 10 * x));
    s->setImage(image);
    s->setBoundary({squareOutline(2, 3, 20.5, 17.25)});
    s->setSettings({2.5, 15.0, 1.5, true, true, false});
    s->setName("Heightmap 7");
    s->setOffset(1.25);
    s->setMode(art::CombineMax);
    REQUIRE(s->renderRelief(*f.model, nullptr));
    return s;
}

} // namespace

TEST_CASE("every kind reads back what it wrote, under a new id")
{
    SUBCASE("heightmap")
    {
        const auto s = heightmap();
        const auto c = readBack(1, bytesOf(*s));
        const auto h = std::dynamic_pointer_cast<HeightmapShape>(c);
        REQUIRE(bool(h));
        CHECK(h->id() != s->id());
        CHECK(h->name() == "Heightmap 7");
        CHECK(h->offset() == 1.25);
        CHECK(h->mode() == art::CombineMax);
        CHECK(h->transform() == s->transform());
        CHECK(h->settingsKey() == s->settingsKey());
        // The key is expected to be 0 after reading even though the relief grid itself is
        // restored.
        CHECK(h->renderKey() == 0);
        CHECK(samePolylines(h->boundary(), s->boundary()));
        // QImage treats images of different formats as unequal, so the picture read back is
        // converted to the format of the source first.
        CHECK(h->image().convertToFormat(QImage::Format_ARGB32) == s->image());
        // Must stop the test on a mismatch: std::equal below takes its length from the first grid
        // alone and would run past a smaller second one.
        REQUIRE(h->reliefGrid()->cellCount() == s->reliefGrid()->cellCount());
        CHECK(std::equal(h->reliefGrid()->data(), h->reliefGrid()->data() + h->reliefGrid()->cellCount(),
                         s->reliefGrid()->data()));
    }
    SUBCASE("vector")
    {
        // Never rendered, so this also covers a shape written without a relief.
        VectorShape s;
        s.setGeometry({squareOutline(1, 2, 3, 4), squareOutline(-5, -5, 5.5, 5.5)});
        s.setSettings({art::ShapeAngle, art::HeightLimitScale, 30.0, 6.5});
        const auto v = std::dynamic_pointer_cast<VectorShape>(readBack(2, bytesOf(s)));
        REQUIRE(bool(v));
        CHECK(v->settingsKey() == s.settingsKey());
        CHECK(samePolylines(v->geometry(), s.geometry()));
        CHECK(v->renderKey() == 0);
    }
    SUBCASE("STL")
    {
        StlShape s;
        auto mesh = std::make_shared<art::relief>();
        REQUIRE(mesh->allocate(3, 2));
        mesh->fill(1.5f);
        // One empty cell among solid ones shows that the marker value survives beside ordinary
        // heights.
        mesh->Setf(2, 1, art::kEmptyCell);
        // 0.4 has no exact binary form, so a detour through float would break the exact comparison
        // below.
        s.setMesh(mesh, 0.4);
        s.setPlacement({12, 1.5, 0.75, -3, 4});
        const auto t = std::dynamic_pointer_cast<StlShape>(readBack(3, bytesOf(s)));
        REQUIRE(bool(t));
        CHECK(t->settingsKey() == s.settingsKey());
        CHECK(t->meshCellSize() == 0.4);
        REQUIRE(bool(t->mesh()));
        CHECK(t->mesh()->Get(0, 0) == 1.5f);
        CHECK(t->mesh()->Get(2, 1) == art::kEmptyCell);
    }
    SUBCASE("revolve")
    {
        RevolveShape s;
        CPolyline2d p;
        p.Add(0, 0).Add(3, 1).Add(6, 4);
        s.setProfileFromPolyline(p);
        // Copied after the profile is set, so that handing the settings back through setProfile
        // keeps the polyline.
        auto st = s.settings();
        st.spin = false;
        st.baseHeight = 2.5;
        st.useBaseHeight = true;
        s.setProfile(st);
        const auto r = std::dynamic_pointer_cast<RevolveShape>(readBack(5, bytesOf(s)));
        REQUIRE(bool(r));
        CHECK(r->settingsKey() == s.settingsKey());
        CHECK(r->settings().profile.GetPoints() == s.settings().profile.GetPoints());
    }
}

TEST_CASE("a heightmap without a picture is stored as an empty string and comes back without one")
{
    HeightmapShape s;
    const auto h = std::dynamic_pointer_cast<HeightmapShape>(readBack(1, bytesOf(s)));
    REQUIRE(bool(h));
    CHECK(h->image().isNull());
}

TEST_CASE("unknown types, another tag and streams cut short are refused")
{
    const std::string bytes = bytesOf(*heightmap());
    // The bytes are a valid heightmap, so only the type number can cause the refusal.
    for (const std::int32_t type : {0, 4, 6, 7})
        CHECK_FALSE(bool(readBack(type, bytes)));
    // The heightmap's payload opens with its own tag; the vector kind's does not.
    CHECK_FALSE(bool(readBack(1, bytesOf(VectorShape()))));

    VectorShape v;
    v.setGeometry({squareOutline(0, 0, 1, 1)});
    StlShape t;
    // The temporary heightmap lives until the end of the statement, long enough for its grid to be
    // copied.
    t.setMesh(std::make_shared<art::relief>(*heightmap()->reliefGrid()), 0.5);
    RevolveShape r;
    CPolyline2d p;
    p.Add(0, 0).Add(2, 2);
    r.setProfileFromPolyline(p);
    const std::pair<std::int32_t, std::string> all[] = {
        {1, bytes}, {2, bytesOf(v)}, {3, bytesOf(t)}, {5, bytesOf(r)}};
    for (const auto& [type, whole] : all) {
        CAPTURE(type);
        // The whole payload must be accepted first, or the refusals below would prove nothing
        // about the cut.
        REQUIRE(bool(readBack(type, whole)));
        int accepted = 0;
        // The step limits the loop to at most 97 cuts: 1000 bytes give a step of 11 and 91 cuts,
        // while payloads under 97 bytes are cut at every length. The step can jump over the cut
        // one byte short of the end, so that one is checked separately.
        for (std::size_t cut = 0; cut < whole.size(); cut += 1 + whole.size() / 97)
            accepted += readBack(type, whole.substr(0, cut)) != nullptr;
        CHECK(accepted == 0);
        CHECK_FALSE(bool(readBack(type, whole.substr(0, whole.size() - 1))));
    }
}

TEST_CASE("a polyline count larger than the data fails instead of allocating it")
{
    vx::binary_file_writer_string out;
    // Announces 2147483647 polylines with only eight bytes behind the count.
    out.WriteInt32(0x7fffffff);
    out.WriteDouble(1.0);
    vx::binary_file_reader_string in(out.GetData());
    std::vector<CPolyline2d> lines;
    CHECK_FALSE(readPolylines(in, lines));
    vx::binary_file_writer_string neg;
    // A negative count must be refused before it becomes a size: as an unsigned 32-bit number, -3
    // would be 4294967293.
    neg.WriteInt32(-3);
    vx::binary_file_reader_string in2(neg.GetData());
    CPolyline2d line;
    CHECK_FALSE(readPolyline(in2, line));
}
