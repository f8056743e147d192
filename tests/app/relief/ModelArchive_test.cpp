/*
 * Saves relief models, loads them into other models and compares the two sides, reliefs bit for
 * bit. saveModelBlock and loadModelBlock work on a zlib-compressed block, while save and load work
 * on the plain bytes inside it, where single fields can be crafted or damaged. The helpers build a
 * model with four kinds of component, write headers and entries by hand and compare the results. A
 * Python parser reads the same bytes on its own, so a layout that writer and reader both get wrong
 * still shows. Other cases cover refused input, failing writers and what a model holds after a
 * failed load.
 */
#include "relief/ModelArchive.h"

#include "base/serial/BinaryfileCompressed.h"
#include "base/threads/progress.h"
#include "relief/qvArtDoc.h"
#include "relief/shapes/HeightmapShape.h"
#include "relief/shapes/RevolveShape.h"
#include "relief/shapes/StlShape.h"
#include "relief/shapes/VectorShape.h"

#include "shape_fixtures.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <QImage>

#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// A picture with a different colour in every pixel, so that any change of pixels shows.
QImage patternImage(int w, int h)
{
    // At the 9 x 7 pixels used here red reaches 160 and green 180; neither wraps at 256, so the
    // two together identify a pixel.
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 20 % 256, y * 30 % 256, (x * y * 7) % 256));
    return image;
}

// Fills every cell with a tilted plane, so that swapped axes or shifted rows change the values.
// With base 1, cell (5, 4) holds about 1 + 0.6173 - 0.1484 = 1.4689; such fractions also lose bits
// if a value passes through rounded text.
std::shared_ptr<art::relief> filledGrid(std::int64_t w, std::int64_t h, float base)
{
    auto g = std::make_shared<art::relief>();
    REQUIRE(g->allocate(w, h));
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x)
            g->Setf(x, y, base + 0.1234567f * float(x) - 0.0371f * float(y));
    return g;
}

// Keeps typed pointers to the components handed to the model, so that a test can compare the
// originals with what was loaded. The model receives them in the order of these fields, which is
// why component(0) is expected to be the heightmap and component(3) the revolved shape.
struct FourKinds
{
    std::shared_ptr<HeightmapShape> heightmap;
    std::shared_ptr<VectorShape> vector;
    std::shared_ptr<StlShape> stl;
    std::shared_ptr<RevolveShape> revolve;
};

// One rendered component of each kind, with settings away from their defaults.
FourKinds addFourKinds(qvArtDoc& model)
{
    FourKinds k;
    k.heightmap = std::make_shared<HeightmapShape>();
    k.heightmap->setImage(patternImage(9, 7));
    HeightmapShape::Settings hs;
    hs.height = 2.5;
    hs.angle = 12.0;
    hs.invert = true;
    hs.includeAmbient = true;
    k.heightmap->setSettings(hs);
    k.heightmap->setBoundary({squareOutline(1, 1, 8, 6)});
    REQUIRE(k.heightmap->renderRelief(model, nullptr));
    k.heightmap->setMode(3);
    k.heightmap->setOffset(0.75);

    k.vector = std::make_shared<VectorShape>();
    VectorShape::Settings vs;
    vs.shapeType = 1;
    vs.heightLimit = 2;
    vs.angle = 30.0;
    vs.height = 4.0;
    k.vector->setSettings(vs);
    k.vector->setGeometry({squareOutline(20, 5, 35, 20), squareOutline(24, 9, 28, 13)});
    REQUIRE(k.vector->renderRelief(model, nullptr));
    k.vector->setVisible(false);

    k.stl = std::make_shared<StlShape>();
    k.stl->setMesh(filledGrid(6, 5, 1.0f), 0.5);
    StlShape::Placement sp;
    sp.angle = 15.0;
    sp.zScale = 2.0;
    sp.x = 45.0;
    sp.y = 20.0;
    k.stl->setPlacement(sp);
    REQUIRE(k.stl->renderRelief(model, nullptr));

    k.revolve = std::make_shared<RevolveShape>();
    CPolyline2d profile;
    profile.Add(10, 30).Add(14, 30).Add(14, 33).Add(10, 36);
    k.revolve->setProfileFromPolyline(profile);
    auto rs = k.revolve->settings();
    rs.baseHeight = 1.5;
    rs.useBaseHeight = true;
    k.revolve->setProfile(rs);
    REQUIRE(k.revolve->renderRelief(model, std::make_shared<vx::progress>()));

    for (const ComponentPtr& c : std::vector<ComponentPtr>{k.heightmap, k.vector, k.stl, k.revolve})
        model.addComponent(c, false);
    // Rebuilt once all four are in, because the loaded model's composite is compared with this
    // one.
    model.rebuildCompositeModel();
    return k;
}

// Compares cells as bytes, without tolerance: storing a relief must not change a single bit. The
// sizes are required first, since memcmp reads as many cells from b as a has and would run past a
// smaller grid.
void requireSameRelief(const art::relief& a, const art::relief& b)
{
    REQUIRE(a.width() == b.width());
    REQUIRE(a.height() == b.height());
    CHECK(std::memcmp(a.data(), b.data(), std::size_t(a.width() * a.height()) * sizeof(float)) == 0);
}

// Everything stored must match except the id, which must differ: a loaded component gets a new one
// even though the block carries the old. The transform is compared as raw bytes, so even a
// last-bit change in a matrix entry counts.
void requireSameComponent(const art::Component& a, const art::Component& b)
{
    CHECK(a.name() == b.name());
    CHECK(a.id() != b.id());
    CHECK(a.offset() == b.offset());
    CHECK(a.mode() == b.mode());
    CHECK(a.visible() == b.visible());
    CHECK(std::memcmp(a.transform().m, b.transform().m, sizeof(a.transform().m)) == 0);
    requireSameRelief(*a.reliefGrid(), *b.reliefGrid());
}

bool samePolyline(const CPolyline2d& a, const CPolyline2d& b)
{
    if (a.Size() != b.Size())
        return false;
    for (std::size_t i = 0; i < a.Size(); ++i)
        if (a.GetPoints()[i].x != b.GetPoints()[i].x || a.GetPoints()[i].y != b.GetPoints()[i].y)
            return false;
    return true;
}

// Gives the plain bytes without the zlib layer. In these a changed byte alters one field, while in
// a compressed block it mostly ends the inflating.
std::string uncompressedBlock(const qvArtDoc& model)
{
    vx::binary_file_writer_string out;
    REQUIRE(model.save(out));
    return out.GetData();
}

bool loadUncompressed(qvArtDoc& model, const std::string& bytes)
{
    vx::binary_file_reader_string in(bytes);
    return model.load(in);
}

// Header fields of a crafted model block.
struct Header
{
    // These defaults differ from the models the blocks are loaded into, which start with
    // resolution 0 and other column counts. That makes it visible whether a load took over the
    // resolution and the frame.
    int version = 2;
    int resolution = 3;
    art::GridFrame frame{0.5, 1.0, 2.0, -1.0, 30, 20};
    int count = 0;
};

// Writes the fields in the order load reads them. The count is written as given, whether or not
// that many entries follow, so a test can make it lie.
std::string headerBytes(const Header& h)
{
    vx::binary_file_writer_string out;
    out.WriteInt32(h.version);
    out.WriteInt32(h.resolution);
    out.WriteDouble(h.frame.cellSize);
    out.WriteDouble(h.frame.secondScale);
    out.WriteDouble(h.frame.originX);
    out.WriteDouble(h.frame.originY);
    out.WriteInt32(h.frame.columns);
    out.WriteInt32(h.frame.rows);
    out.WriteInt32(h.count);
    return out.GetData();
}

// The type number is independent of the shape's real class, and the tag can be replaced. A valid
// record can thus be filed under type 7 or behind a wrong checkpoint, leaving just that one field
// at odds.
std::string entryBytes(const ModelShape& shape, int type, const char* tag = "COMPONENT_CHECKPOINT")
{
    vx::binary_file_writer_string out;
    out.WriteTag(tag);
    out.WriteInt32(type);
    REQUIRE(shape.write(out));
    return out.GetData();
}

std::shared_ptr<VectorShape> gridShape(std::int64_t w, std::int64_t h, double cell)
{
    auto s = std::make_shared<VectorShape>();
    s->setRelief(filledGrid(w, h, 2.0f), cell);
    return s;
}

// A writer that takes `limit` bytes and then refuses everything.
class FailingWriter : public vx::binary_file_writer
{
public:
    explicit FailingWriter(std::size_t limit) : m_limit(limit) {}
    bool good() const override { return !m_failed; }
    std::size_t Write(std::size_t len, const void*) override
    {
        // A write is taken whole or not at all, and the first refusal is final. With a limit of 3,
        // a 4-byte integer is refused, and a single byte after it is refused too although it would
        // fit; a save therefore cannot recover by accident. Only lengths are counted, the data is
        // never looked at.
        if (m_failed || m_written + len > m_limit) {
            m_failed = true;
            return 0;
        }
        m_written += len;
        return len;
    }

private:
    std::size_t m_limit;
    std::size_t m_written = 0;
    bool m_failed = false;
};

} // namespace

TEST_CASE("every kind of component comes back from the compressed block with a fresh id")
{
    ModelFixture f(0.5, 120, 80);
    const FourKinds k = addFourKinds(*f.model);
    std::string block;
    REQUIRE(saveModelBlock(*f.model, block));

    std::set<std::string> ids;
    // The same block is loaded twice into separate models. The set must end with 2 x 4 = 8 ids, so
    // ids are new on each load and not derived from the stored ones.
    for (int pass = 0; pass < 2; ++pass) {
        ModelFixture g;
        const int marksBefore = g.owner.marks;
        REQUIRE(loadModelBlock(*g.model, block));
        // Loading a block must leave the owner's mark count as it was.
        CHECK(g.owner.marks == marksBefore);
        REQUIRE(g.model->componentCount() == 4);
        CHECK(g.model->resolution() == f.model->resolution());
        const art::GridFrame& a = f.doc().frame();
        const art::GridFrame& b = g.doc().frame();
        CHECK(std::memcmp(&a.cellSize, &b.cellSize, sizeof(double)) == 0);
        // The inner parentheses are needed because doctest cannot take apart an expression joined
        // with &&.
        CHECK((a.originX == b.originX && a.originY == b.originY && a.secondScale == b.secondScale));
        CHECK((a.columns == b.columns && a.rows == b.rows));

        auto hm = std::dynamic_pointer_cast<HeightmapShape>(g.model->component(0));
        auto vec = std::dynamic_pointer_cast<VectorShape>(g.model->component(1));
        auto stl = std::dynamic_pointer_cast<StlShape>(g.model->component(2));
        auto rev = std::dynamic_pointer_cast<RevolveShape>(g.model->component(3));
        REQUIRE((hm && vec && stl && rev));

        requireSameComponent(*k.heightmap, *hm);
        CHECK(hm->settings().height == k.heightmap->settings().height);
        CHECK(hm->settings().angle == k.heightmap->settings().angle);
        CHECK(hm->settings().invert);
        CHECK(hm->settings().includeAmbient);
        CHECK_FALSE(hm->settings().repeatAsTexture);
        REQUIRE(hm->boundary().size() == 1);
        CHECK(samePolyline(hm->boundary()[0], k.heightmap->boundary()[0]));
        // QImage equality also depends on the pixel format, and a decoded PNG may come back in
        // another one, so both sides are brought to RGB32 first.
        CHECK(hm->image().convertToFormat(QImage::Format_RGB32) ==
              k.heightmap->image().convertToFormat(QImage::Format_RGB32));

        requireSameComponent(*k.vector, *vec);
        CHECK(vec->settings().shapeType == 1);
        CHECK(vec->settings().heightLimit == 2);
        CHECK(vec->settings().angle == 30.0);
        CHECK(vec->settings().height == 4.0);
        CHECK(vec->geometry().size() == 2);
        // The stored record has no field for the render key, as the parser further down shows, so
        // a loaded shape starts at 0 whatever the saved one had.
        CHECK(vec->renderKey() == 0);

        requireSameComponent(*k.stl, *stl);
        CHECK(stl->meshCellSize() == 0.5);
        CHECK(stl->placement().angle == 15.0);
        CHECK(stl->placement().zScale == 2.0);
        CHECK((stl->placement().x == 45.0 && stl->placement().y == 20.0));
        requireSameRelief(*stl->mesh(), *k.stl->mesh());

        requireSameComponent(*k.revolve, *rev);
        CHECK(samePolyline(rev->settings().profile, k.revolve->settings().profile));
        CHECK(rev->settings().baseHeight == 1.5);
        CHECK(rev->settings().useBaseHeight);
        CHECK(rev->settings().spin);
        // The body is made again from the profile on loading.
        CHECK(rev->points() == k.revolve->points());
        CHECK(rev->triangles() == k.revolve->triangles());

        // The loaded model combines into the same composite.
        requireSameRelief(*g.composite(), *f.composite());
        for (int i = 0; i < 4; ++i)
            ids.insert(g.model->component(i)->id());
    }
    CHECK(ids.size() == 8);
}

TEST_CASE("a block that inflates past the limit it is given is refused; one at the limit loads")
{
    ModelFixture f(0.5, 120, 80);
    addFourKinds(*f.model);
    std::string block;
    REQUIRE(saveModelBlock(*f.model, block));
    const auto inflated = tsupport::RunPython(
        "import sys, zlib; print(len(zlib.decompress(sys.stdin.buffer.read())))", {}, block);
    REQUIRE(inflated.exitCode == 0);
    const std::uint64_t size = std::stoull(inflated.out);
    // The limit is inclusive: a block of exactly that many inflated bytes loads, and one byte less
    // is too little. The size comes from Python's zlib, not from the code being tested.
    for (const std::uint64_t limit : {size, size - 1}) {
        CAPTURE(limit);
        ModelFixture g;
        CHECK(loadModelBlock(*g.model, block, limit) == (limit == size));
    }
}

TEST_CASE("the block inflates with zlib and parses field by field; its picture is a valid PNG")
{
    ModelFixture f(0.5, 120, 80);
    const FourKinds k = addFourKinds(*f.model);
    std::string block;
    REQUIRE(saveModelBlock(*f.model, block));

    tsupport::TempDir dir;
    const std::string png = dir.file("embedded.png");
    // The parser spells out the layout: little-endian fields without padding, tags stored as the
    // CRC-32 of their name, strings and lists led by a 4-byte count, and a relief led by its magic
    // number and size. Any change of the stored form has to be repeated here. The final assertion
    // makes sure no byte is left unread, so an added field cannot slip by.
    const char* script = R"PY(
import sys, zlib, struct, io
from PIL import Image
d = zlib.decompress(sys.stdin.buffer.read())
p = 0
def u(fmt):
    global p
    v = struct.unpack_from('<' + fmt, d, p)
    p += struct.calcsize('<' + fmt)
    return v if len(v) > 1 else v[0]
def tag(name):
    assert u('I') == zlib.crc32(name.encode()), name
def s():
    global p
    n = u('i'); b = d[p:p + n]; assert len(b) == n; p += n
    return b
def poly():
    return [u('dd') for _ in range(u('i'))]
def polys():
    return [poly() for _ in range(u('i'))]
def grid():
    global p
    assert u('I') == 9029
    w = u('i'); h = u('i'); p += 4 * w * h
    return '%dx%d' % (w, h)
def comp():
    tag('COMPONENT1'); assert u('i') == 1
    cid = s().decode(); name = s().decode(); u('d'); mode = u('i'); vis = u('B'); u('9d')
    assert cid.startswith('UUID-COMP-') and vis in (0, 1)
    return '%s|%d|%d|%s' % (name, mode, vis, grid())
assert u('i') == 2
out = ['res=%d' % u('i'), 'frame=%g,%g,%g,%g,%d,%d' % (u('4d') + u('ii'))]
for _ in range(u('i')):
    tag('COMPONENT_CHECKPOINT'); t = u('i')
    if t == 1:
        tag('HeightmapShape'); assert u('i') == 1
        c = comp(); st = u('dddBBB'); nb = len(polys()); b = s()
        open(sys.argv[1], 'wb').write(b)
        im = Image.open(io.BytesIO(b)); im.load()
        out.append('1:%s:%g,%g,%d:%d:%dx%d' % (c, st[0], st[1], st[3], nb, im.size[0], im.size[1]))
    elif t == 2:
        assert u('i') == 1
        c = comp(); st = u('iidd'); out.append('2:%s:%d,%d,%g,%g:%d' % ((c,) + st + (len(polys()),)))
    elif t == 3:
        assert u('i') == 1
        c = comp(); st = u('6d'); out.append('3:%s:%g,%g,%g:%s' % (c, st[0], st[1], st[3], grid()))
    elif t == 5:
        assert u('i') == 1
        c = comp(); st = u('BBd'); out.append('5:%s:%d,%d,%g:%d' % ((c,) + st + (len(poly()),)))
    else:
        raise SystemExit('type %d' % t)
assert p == len(d), 'trailing bytes'
print(';'.join(out))
)PY";
    const auto r = tsupport::RunPython(script, {png}, block);
    INFO(r.err);
    REQUIRE(r.exitCode == 0);

    const auto gridText = [](const ComponentPtr& c) {
        return std::to_string(c->reliefGrid()->width()) + "x" + std::to_string(c->reliefGrid()->height());
    };
    const auto compText = [&](const ComponentPtr& c) {
        return c->name() + "|" + std::to_string(c->mode()) + "|" + (c->visible() ? "1" : "0") + "|" +
               gridText(c);
    };
    // One section per entry, led by its type number: 1, 2, 3 and 5. After the common part come the
    // kind's own values, for the heightmap height 2.5, angle 12, inverted 1, one boundary and a 9
    // x 7 picture. The sizes of rendered grids are taken from the live components, since rendering
    // decides them.
    const std::string expected = "res=0;frame=0.5,1,0,0,120,80;1:" + compText(k.heightmap) +
                                 ":2.5,12,1:1:9x7;2:" + compText(k.vector) +
                                 ":1,2,30,4:2;3:" + compText(k.stl) +
                                 ":0.5,15,2:6x5;5:" + compText(k.revolve) +
                                 ":1,1,1.5:" + std::to_string(k.revolve->settings().profile.Size());
    CHECK(r.out == expected + "\n");

    const auto check = tsupport::RunProgram("/usr/bin/pngcheck", {png});
    INFO(check.out);
    CHECK(check.exitCode == 0);
}

TEST_CASE("fixed byte forms: the empty model's header and a 1 x 1 relief record")
{
    ModelFixture f(0.25, 7, 5);
    const std::string header = uncompressedBlock(*f.model);
    // Two 4-byte integers, four 8-byte doubles and three more integers: 8 + 32 + 12 = 52.
    CHECK(header.size() == 52);
    Header h;
    h.resolution = 0;
    h.frame = art::GridFrame{0.25, 1.0, 0.0, 0.0, 7, 5};
    CHECK(header == headerBytes(h));

    art::relief one;
    REQUIRE(one.allocate(1, 1));
    vx::binary_file_writer_string out;
    REQUIRE(one.write(out));
    // Magic number, width, height and one cell, four bytes each. The magic reads 0x2345 in
    // little-endian order, the 9029 the parser expects, and the cell of a newly allocated relief
    // is 0.0, not the empty marker. The explicit length of 16 is needed, as the string would
    // otherwise end at its first zero byte.
    const std::string expected("\x45\x23\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00", 16);
    CHECK(out.GetData() == expected);

    // The header alone loads as an empty model on the stored grid.
    ModelFixture g;
    g.model->addComponent(gridShape(3, 3, 1.0), true);
    REQUIRE(loadUncompressed(*g.model, header));
    CHECK(g.model->componentCount() == 0);
    CHECK((g.doc().frame().columns == 7 && g.doc().frame().rows == 5 && g.doc().frame().cellSize == 0.25));
}

TEST_CASE("damaged and unusual blocks: what is refused and what the model keeps")
{
    const auto good = gridShape(4, 3, 1.0);
    const std::string goodEntry = entryBytes(*good, 2);

    // A heightmap that never had a picture.
    HeightmapShape noImage;
    const std::string noImageEntry = entryBytes(noImage, 1);

    // A relief record one cell beyond what any preset's grid can need.
    vx::binary_file_writer_string huge;
    // Written field by field, because a real relief of this size would take 256 MB. The order is
    // that of a vector shape's record: shape version, component tag and version, id, name, offset,
    // mode, visibility, transform, then the relief with its magic, width and height.
    huge.WriteInt32(1);
    huge.WriteTag("COMPONENT1");
    huge.WriteInt32(1);
    huge.WriteString("UUID-COMP-1");
    huge.WriteString("big");
    huge.WriteDouble(0);
    huge.WriteInt32(0);
    huge.WriteBool(true);
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    huge.WriteDoubleArray(9, identity);
    huge.WriteUInt32(art::kReliefMagic);
    huge.WriteInt32(static_cast<int>(art::kMaxReliefCells + 1));
    huge.WriteInt32(1);
    std::string hugeEntry = huge.GetData();
    hugeEntry.append(64, '\0');
    {
        vx::binary_file_writer_string t;
        t.WriteTag("COMPONENT_CHECKPOINT");
        t.WriteInt32(2);
        hugeEntry = t.GetData() + hugeEntry;
    }

    // A tag is stored as a 4-byte checksum of its name, so the longer name changes those bytes
    // without shifting the fields behind them.
    const std::string badTagEntry = entryBytes(*good, 2, "COMPONENT_CHECKPOINTX");

    struct Case
    {
        const char* name;
        Header header;
        std::string entries;
        bool result;
        int components; // -1: the list from before the load
        // In this table the frame is taken over only when the whole load succeeds.
        bool gridApplied;
        // Unlike the frame, the resolution is taken over even by loads that fail later; only the
        // refused version leaves it at 0.
        int resolution; // resolution afterwards
    };
    Header v1;
    v1.version = 1;
    Header one;
    one.count = 1;
    Header two;
    two.count = 2;
    Header zeroCell;
    zeroCell.frame.cellSize = 0.0;
    Header tooWide;
    tooWide.frame.columns = static_cast<int>(art::kMaxReliefCells);
    // The rows show what a failed load leaves behind. If the first entry cannot be read, the old
    // list stays. If a later entry, the frame or the end of the data is at fault, the entries read
    // so far replace the old list: two promised and one readable gives 1 component and a result of
    // false. Callers must therefore look at the result and not at the count.
    const Case cases[] = {
        {"version 1 is refused untouched", v1, goodEntry, false, -1, false, 0},
        {"header alone", Header{}, "", true, 0, true, 3},
        {"one good entry", one, goodEntry, true, 1, true, 3},
        {"second checkpoint damaged", two, goodEntry + badTagEntry, false, 1, false, 3},
        {"count promises more than there is", two, goodEntry, false, 1, false, 3},
        {"type 7", one, entryBytes(*good, 7), false, -1, false, 3},
        {"type 4 is never a shape", one, entryBytes(*good, 4), false, -1, false, 3},
        {"relief beyond any preset", one, hugeEntry, false, -1, false, 3},
        {"heightmap without a picture", one, noImageEntry, true, 1, true, 3},
        {"cell size 0", one, goodEntry, false, 1, false, 3},
        {"frame beyond any preset", one, goodEntry, false, 1, false, 3},
        // A damaged count that names fewer components than follow must not read as a smaller model.
        {"count names fewer than follow", one, goodEntry + goodEntry, false, 1, false, 3},
        {"count 0 with an entry after it", Header{}, goodEntry, false, 0, false, 3},
        {"one stray byte after the last entry", one, goodEntry + "x", false, 1, false, 3},
    };
    // Runs parallel to the table by index: rows 9 and 10 get the crafted frames. A row inserted
    // above them needs an entry here as well.
    Header* frames[] = {nullptr, nullptr, nullptr,   nullptr,  nullptr, nullptr, nullptr,
                        nullptr, nullptr, &zeroCell, &tooWide, nullptr, nullptr, nullptr};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        Case c = cases[i];
        if (frames[i]) {
            // The crafted headers have count 0. Without putting the row's own count back, the load
            // would fail on the unexpected entry and not on the frame.
            const int count = c.header.count;
            c.header = *frames[i];
            c.header.count = count;
        }
        const std::string name = c.name;
        CAPTURE(name);
        ModelFixture g(1.0, 10, 10);
        g.model->addComponent(gridShape(2, 2, 1.0), true);
        g.model->addComponent(gridShape(2, 3, 1.0), true);
        const std::string before0 = g.model->component(0)->id();
        CHECK(loadUncompressed(*g.model, headerBytes(c.header) + c.entries) == c.result);
        if (c.components < 0) {
            // Two components were there before and no row loads two, so 2 with the first id
            // unchanged means the old list was kept.
            REQUIRE(g.model->componentCount() == 2);
            CHECK(g.model->component(0)->id() == before0);
        } else {
            CHECK(g.model->componentCount() == c.components);
        }
        CHECK(g.model->resolution() == c.resolution);
        CHECK(g.doc().frame().columns == (c.gridApplied ? c.header.frame.columns : 10));
    }

    SUBCASE("a compressed block whose checksum does not match is refused")
    {
        ModelFixture f(1.0, 10, 10);
        f.model->addComponent(gridShape(2, 2, 1.0), true);
        std::string block;
        REQUIRE(saveModelBlock(*f.model, block));
        ModelFixture g;
        REQUIRE(loadModelBlock(*g.model, block));
        // The zlib stream ends with the Adler-32 checksum of what it holds.
        block.back() = static_cast<char>(block.back() ^ 0x01);
        // Only the checksum is changed and the model data still inflates in full, so the load has
        // to read the stream to its very end to notice.
        CHECK_FALSE(loadModelBlock(*g.model, block));
    }

    SUBCASE("a stream that ends before the count installs an empty list")
    {
        ModelFixture g;
        g.model->addComponent(gridShape(2, 2, 1.0), true);
        const std::string header = headerBytes(Header{});
        // Cutting 2 of the 52 bytes leaves the frame whole and half of the 4-byte count. Here the
        // old component is gone after the failure.
        CHECK_FALSE(loadUncompressed(*g.model, header.substr(0, header.size() - 2)));
        CHECK(g.model->componentCount() == 0);
    }
}

TEST_CASE("a heightmap without a picture saves and loads as one without a picture")
{
    ModelFixture f;
    auto hm = std::make_shared<HeightmapShape>();
    hm->setBoundary({squareOutline(0, 0, 3, 3)});
    f.model->addComponent(hm, true);
    std::string block;
    REQUIRE(saveModelBlock(*f.model, block));
    ModelFixture g;
    REQUIRE(loadModelBlock(*g.model, block));
    auto back = std::dynamic_pointer_cast<HeightmapShape>(g.model->component(0));
    REQUIRE(back.get() != nullptr);
    CHECK(back->image().isNull());
    // The boundary comes before the picture in the record, so an empty picture must not cost it.
    CHECK(back->boundary().size() == 1);
}

TEST_CASE("a writer that fails anywhere makes the save report failure")
{
    ModelFixture f(0.5, 120, 80);
    addFourKinds(*f.model);
    const std::size_t total = uncompressedBlock(*f.model).size();
    // The limits fall at different places: 0 and 3 before the first integer is complete, 51 inside
    // the last header field, 52 right after the header, 200 within the first entry, and total - 1
    // at the very last write. A failure that goes unreported at one of them would leave a cut-off
    // model that looks saved.
    for (std::size_t limit : {std::size_t(0), std::size_t(3), std::size_t(51), std::size_t(52),
                              std::size_t(200), total / 2, total - 1}) {
        CAPTURE(limit);
        FailingWriter out(limit);
        CHECK_FALSE(f.model->save(out));
    }
    FailingWriter enough(total);
    CHECK(f.model->save(enough));

    // A closed writer takes nothing.
    vx::binary_file_writer_string closed;
    closed.Close();
    CHECK_FALSE(f.model->save(closed));

    // A component that is not a model shape cannot be stored: the save says so, and the others
    // still load.
    f.model->addComponent(std::make_shared<art::Component>("plain"), false);
    std::string block = "untouched";
    CHECK_FALSE(saveModelBlock(*f.model, block));
    // The caller's string is replaced only by a save that succeeded.
    CHECK(block == "untouched");
    vx::binary_file_writer_string partial;
    CHECK_FALSE(f.model->save(partial));
    ModelFixture g;
    // Since a load refuses a count that does not match the entries, success here means the partial
    // save counted just the four components it could store.
    CHECK(loadUncompressed(*g.model, partial.GetData()));
    CHECK(g.model->componentCount() == 4);
}

TEST_CASE("a strip as wide as the largest preset's grid on a 4:3 stock saves and loads")
{
    std::int64_t columns = 0;
    std::int64_t rows = 0;
    art::Doc::getDimensionsFromResolution(4, 400.0, 300.0, columns, rows);
    REQUIRE(columns == 8165);
    // Chosen so that the 8165 columns span the 400 mm of stock, about 0.049 mm a cell.
    const double cell = 400.0 / double(columns);
    // Only a few rows of the grid, to keep the test small; the width is what a reader must allow.
    ModelFixture f(cell, int(columns), 4);
    auto strip = gridShape(columns, 2, cell);
    REQUIRE(strip->reliefGrid()->width() == columns);
    f.model->addComponent(strip, true);
    std::string block;
    REQUIRE(saveModelBlock(*f.model, block));
    ModelFixture g;
    REQUIRE(loadModelBlock(*g.model, block));
    REQUIRE(g.model->componentCount() == 1);
    requireSameRelief(*g.model->component(0)->reliefGrid(), *strip->reliefGrid());
    CHECK(g.doc().frame().columns == columns);
}

namespace {

// Truncates or flips bytes of a saved model block 60 times with draws from RNG and loads each.
void loadDamagedBlocks(std::mt19937_64& rng)
{
    ModelFixture f(0.5, 120, 80);
    addFourKinds(*f.model);
    std::string block;
    REQUIRE(saveModelBlock(*f.model, block));
    const std::string raw = uncompressedBlock(*f.model);

    // One model takes all 60 loads, so each starts from whatever the one before left, including
    // the remains of a refused block.
    ModelFixture g;
    for (int i = 0; i < 60; ++i) {
        // Even rounds damage the compressed block and odd ones the plain bytes. As every third
        // round truncates, each form gets 10 truncations and 20 rounds of flips.
        const bool compressed = i % 2 == 0;
        std::string bytes = compressed ? block : raw;
        if (i % 3 == 0) {
            bytes.resize(std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(rng));
        } else {
            const int flips = std::uniform_int_distribution<int>(1, 4)(rng);
            // The same bit may be drawn twice and flip back, so a round can end with an undamaged
            // block that rightly loads.
            for (int k = 0; k < flips; ++k) {
                const std::size_t at = std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(rng);
                bytes[at] =
                    static_cast<char>(bytes[at] ^ (1 << std::uniform_int_distribution<int>(0, 7)(rng)));
            }
        }
        CAPTURE(i);
        const bool ok = compressed ? loadModelBlock(*g.model, bytes) : loadUncompressed(*g.model, bytes);
        // A flip inside a value may still read; whatever loaded must be a usable model.
        if (ok)
            CHECK(g.model->componentCount() == 4);
        // Holds after a refused load too: what remains is the earlier list or the entries read so
        // far, at most four.
        CHECK(g.model->componentCount() <= 4);
    }
}

} // namespace

TEST_CASE("truncated and byte-flipped blocks are refused without a crash")
{
    auto rng = tsupport::MakeRng();
    loadDamagedBlocks(rng);
}

TEST_CASE("a flipped byte that makes a shape's extent huge draws nothing instead of overflowing")
{
    // Seed 228's draws flip a bound of a revolved shape to about 1e300: its drawing window's start
    // was converted to an integer out of range.
    std::mt19937_64 rng(228);
    // The seed reaches its case only through the exact sequence of draws and the lengths of the
    // saved bytes. Changing addFourKinds, the number of rounds before it or the order of draws
    // makes seed 228 damage something else, and the test would pass without covering this. The
    // standard distributions may also draw differently in another library.
    loadDamagedBlocks(rng);
}
