/*
 * Checks the height grid at the level of single cells, whole-grid operations, stored records,
 * pictures and the mapping from document to cell coordinates. makeGrid() fills a grid from a
 * row-by-row list and cells() reads it back in the same order, so most results are compared as
 * whole vectors. The stored forms are tested both by round trips and by hand-built bytes whose
 * headers disagree with their data. Throughout, the marker kEmptyCell stands for a cell without
 * height and has to survive operations that treat the rest as numbers.
 */
#include "relief/relief2.h"

#include "base/serial/binaryfile.h"
#include "base/serial/binaryfilecrc.h"
#include "testsupport.h"

#include <QImage>

#include <doctest/doctest.h>

#include <cmath>
#include <string>
#include <vector>

using art::kEmptyCell;
using art::relief;

namespace {

// Needs at least w × h values, listed row by row from row 0. With w = 3, value 4 lands in column 1
// of row 1.
relief makeGrid(std::int64_t w, std::int64_t h, const std::vector<float>& values)
{
    relief r;
    REQUIRE(r.allocate(w, h));
    for (std::int64_t i = 0; i < w * h; ++i)
        r.Setf(i % w, i / w, values[static_cast<std::size_t>(i)]);
    return r;
}

// Empty cells are included as the marker value, so a comparison also covers where the holes are.
std::vector<float> cells(const relief& r)
{
    std::vector<float> out;
    r.visitValues([&](float v) { out.push_back(v); });
    return out;
}

// A relief record in memory, built by hand so that sizes and lengths can lie.
std::string rlfRecord(const std::string& magic, int version, int w, int h, std::int64_t floats)
{
    // The float count is separate from w and h, which lets a record promise more cells than it
    // carries. The values are multiples of 0.25 and exact in a float, so readers can compare with
    // ==: float 11 is 2.75.
    vx::binary_file f;
    f.OpenMemoryWrite(0);
    f.WriteString(magic);
    f.WriteInt32(version);
    f.WriteString("dome");
    f.WriteInt32(w);
    f.WriteInt32(h);
    for (std::int64_t i = 0; i < floats; ++i)
        f.WriteFloat(static_cast<float>(i % 97) * 0.25f);
    return f.GetBuffer();
}

} // namespace

TEST_CASE("single-cell writers treat the marker and the empty range as the grid always has")
{
    struct Row
    {
        const char* op;
        float cell;
        float v;
        float expected;
    };
    // Max and min overwrite only the exact marker; -9950 is "empty" but compares as a number.
    const Row rows[] = {
        {"max", kEmptyCell, -20000.0f, -20000.0f},
        {"max", -9950.0f, -9960.0f, -9950.0f},
        {"max", -9950.0f, -9950.0f, -9950.0f},
        {"max", -9950.0f, -9940.0f, -9940.0f},
        {"max", 2.0f, 1.0f, 2.0f},
        {"min", kEmptyCell, 50.0f, 50.0f},
        {"min", -9950.0f, 50.0f, -9950.0f},
        {"min", 2.0f, 1.0f, 1.0f},
        {"add", kEmptyCell, 3.0f, 3.0f},
        {"add", -9950.0f, 3.0f, -9947.0f},
        {"add", 2.0f, -0.5f, 1.5f},
    };
    for (const Row& row : rows) {
        CAPTURE(row.op);
        CAPTURE(row.cell);
        CAPTURE(row.v);
        relief r;
        REQUIRE(r.allocate(2, 2));
        // A filled grid counts as uniform, so each row starts from that state and the write has to
        // turn it into individual cells.
        r.fill(row.cell);
        CHECK(r.uniform());
        const std::string op = row.op;
        // Any op other than "max" and "min" is taken as "add".
        const bool inside = op == "max" ? r.TrySetMaxf(1, 1, row.v)
                                        : (op == "min" ? r.TrySetMinf(1, 1, row.v) : r.TryAddf(1, 1, row.v));
        CHECK(inside);
        CHECK(r.Get(1, 1) == row.expected);
        // The uniform state ends with the write, even when the value stays the same, as for the
        // maximum of 2 and 1.
        CHECK_FALSE(r.uniform());
        // A neighbour must keep the fill value when the uniform grid is split into cells.
        CHECK(r.Get(0, 0) == row.cell);
    }
}

TEST_CASE("reads and writes outside the grid are refused without touching it")
{
    relief r = makeGrid(3, 2, {1, 2, 3, 4, 5, 6});
    // A value that is not in the grid, so the check after the loop shows that a failed TryGet()
    // leaves its output alone.
    float v = 99.0f;
    // One step past each border, plus a point past both. For 3 × 2 cells the first invalid column
    // is 3 and the first invalid row is 2.
    const std::int64_t outside[][2] = {{-1, 0}, {0, -1}, {3, 0}, {0, 2}, {3, 2}};
    for (const auto& p : outside) {
        CAPTURE(p[0]);
        CAPTURE(p[1]);
        CHECK_FALSE(r.TryGet(p[0], p[1], v));
        CHECK(r.GetOr(p[0], p[1], -7.0f) == -7.0f);
        CHECK_FALSE(r.TrySetf(p[0], p[1], 0.0f));
        CHECK_FALSE(r.TrySetMaxf(p[0], p[1], 0.0f));
        CHECK_FALSE(r.TrySetMinf(p[0], p[1], 0.0f));
        CHECK_FALSE(r.TryAddf(p[0], p[1], 0.0f));
    }
    CHECK(v == 99.0f);
    // If the index were simply computed as 1 × 3 - 1 = 2, this would hit the cell at column 2, row
    // 0 and raise its 3 to 100.
    r.SetMaxf(-1, 1, 100.0f); // negative indices are ignored
    CHECK(cells(r) == std::vector<float>{1, 2, 3, 4, 5, 6});
    CHECK(r.TryGet(2, 1, v));
    CHECK(v == 6.0f);
    CHECK(r.GetOr(1, 0, -7.0f) == 2.0f);
}

TEST_CASE("sizes, copies and extremes")
{
    relief r;
    CHECK_FALSE(r.hasData());
    CHECK(r.MinValue() == 0.0f);
    CHECK(r.MaxValue() == 0.0f);
    // Zero, negative and overflowing sizes. A refusal must leave a grid of 0 × 0 without data, not
    // half-set dimensions.
    for (const auto& size : {std::pair<std::int64_t, std::int64_t>{0, 4}, {4, 0}, {-1, 4}, {INT64_MAX, 2}}) {
        CHECK_FALSE(r.allocate(size.first, size.second));
        CHECK(r.width() == 0);
        CHECK(r.height() == 0);
        CHECK_FALSE(r.hasData());
    }

    // With a single real height among empty cells, both extremes are that height; counting the
    // marker would make the minimum -10000.
    relief g = makeGrid(3, 2, {kEmptyCell, kEmptyCell, 3.5f, kEmptyCell, kEmptyCell, kEmptyCell});
    CHECK(g.MaxValue() == 3.5f);
    CHECK(g.MinValue() == 3.5f);
    g.Setf(2, 0, kEmptyCell);
    // With all cells empty the minimum is the marker itself, unlike the 0 returned by a relief
    // that has no data.
    CHECK(g.MinValue() == kEmptyCell);

    relief a = makeGrid(2, 2, {1, 2, 3, 4});
    auto copy = a.clone();
    // Written after cloning, so the copy's unchanged first cell shows that the two do not share
    // storage.
    a.Setf(0, 0, 9.0f);
    CHECK(cells(*copy) == std::vector<float>{1, 2, 3, 4});
    CHECK_FALSE(copy->uniform());
    // Takes over the dimensions but not the heights: all cells start at 0, not at the marker.
    auto zero = a.sameSize();
    CHECK(zero->width() == 2);
    CHECK(cells(*zero) == std::vector<float>(4, 0.0f));
    CHECK(relief().clone()->hasData() == false);
}

TEST_CASE("whole-grid operations leave empty cells empty")
{
    relief r = makeGrid(2, 2, {1, kEmptyCell, 3, 5});
    // Scaling skips the marker; multiplied like a height it would become -20000 and no longer be
    // recognised by an exact comparison.
    r.scale(2.0f);
    CHECK(cells(r) == std::vector<float>{2, kEmptyCell, 6, 10});
    r.clampAbove(5.0f);
    CHECK(cells(r) == std::vector<float>{2, kEmptyCell, 5, 5});
    r.map([](float v) { return v + 1.0f; });
    // map() hands over the stored values as they are, marker included, so the function turns
    // -10000 into -9999. A function passed to it has to treat empty cells itself if they are to
    // remain.
    CHECK(cells(r) == std::vector<float>{3, kEmptyCell + 1.0f, 6, 6});

    relief u;
    REQUIRE(u.allocate(3, 3));
    u.fill(4.0f);
    int calls = 0;
    u.forEachCell([&](std::int64_t, std::int64_t, float v) {
        ++calls;
        return v;
    });
    // The function is called for each of the 9 cells even though the grid is uniform, because its
    // result may depend on the position.
    CHECK(calls == 9);
    CHECK(u.uniform()); // nothing changed, nothing written
    u.forEachCell([](std::int64_t x, std::int64_t y, float v) { return x == 1 && y == 2 ? 7.0f : v; });
    // One differing result is enough to leave the uniform state; the cell at column 1, row 2
    // proves that x is the column and y the row.
    CHECK_FALSE(u.uniform());
    CHECK(u.Get(1, 2) == 7.0f);
}

TEST_CASE("smooth: pass count, weights, and the empty cells around a relief")
{
    // One pass on a corner: weights 5, 1, 1, 1 over the cells in the grid.
    relief one = makeGrid(3, 3, {8, 0, 0, 0, 0, 0, 0, 0, 0});
    // The cell itself weighs 5 and each neighbour 1, so the corner becomes 5 × 8 / (5 + 3) = 5.
    one.smooth(0.01f, false);
    CHECK(one.Get(0, 0) == doctest::Approx(5.0));
    // (1, 0) already sees the smoothed corner: (5 + 0 + ... ) / 10 over six neighbours.
    CHECK(one.Get(1, 0) == doctest::Approx(5.0 / 10.0));

    struct Row
    {
        float amount;
        int passes;
    };
    // The pass count is the amount divided by 0.01, rounded up: 0.015 gives 2 and 0.021 gives 3.
    // Zero and negative amounts do nothing.
    const Row rows[] = {{0.0f, 0}, {-1.0f, 0}, {0.001f, 1}, {0.01f, 1}, {0.015f, 2}, {0.02f, 2}, {0.021f, 3}};
    const std::vector<float> start = {8, 1, 0, 2, 6, 3, 0, 4, 9};
    for (const Row& row : rows) {
        CAPTURE(row.amount);
        relief smoothed = makeGrid(3, 3, start);
        smoothed.smooth(row.amount, false);
        relief stepped = makeGrid(3, 3, start);
        for (int i = 0; i < row.passes; ++i)
            stepped.smooth(0.01f, false);
        // Compared exactly, since a call with several passes must do the same arithmetic as that
        // many single calls.
        CHECK(cells(smoothed) == cells(stepped));
    }

    // A 2 mm edge cell beside empty cells keeps its height; the empty cells stay empty.
    relief edge = makeGrid(3, 1, {2.0f, kEmptyCell, kEmptyCell});
    edge.smooth(0.05f, false);
    // Empty neighbours add neither height nor weight, so the cell averages with itself alone: 5 ×
    // 2 / 5 = 2.
    CHECK(cells(edge) == std::vector<float>{2.0f, kEmptyCell, kEmptyCell});
    relief mixed = makeGrid(3, 1, {2.0f, 4.0f, kEmptyCell});
    mixed.smooth(0.01f, false);
    CHECK(mixed.Get(0, 0) == doctest::Approx((5.0 * 2 + 4) / 6));
    CHECK(mixed.Get(2, 0) == kEmptyCell);

    // onlyLower lowers a peak but never raises a pit.
    relief peak = makeGrid(3, 1, {0.0f, 6.0f, 0.0f});
    peak.smooth(0.01f, true);
    // Its average would be (5 × 0 + 6) / 6 = 1, which is higher, so it stays at 0. The middle then
    // becomes 5 × 6 / 7, about 4.29.
    CHECK(peak.Get(0, 0) == 0.0f);
    CHECK(peak.Get(1, 0) < 6.0f);
}

TEST_CASE("downsample averages full blocks and leaves empty cells out")
{
    std::vector<float> values;
    for (int i = 0; i < 70; ++i)
        values.push_back(static_cast<float>(i));
    relief src = makeGrid(10, 7, values);
    relief out;
    REQUIRE(out.downsample(src, 3));
    // 10 / 3 and 7 / 3 are cut to 3 and 2, so column 9 and row 6 of the source go unused.
    CHECK(out.width() == 3);
    CHECK(out.height() == 2);
    for (std::int64_t by = 0; by < 2; ++by)
        for (std::int64_t bx = 0; bx < 3; ++bx) {
            double sum = 0;
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 3; ++x)
                    sum += src.Get(bx * 3 + x, by * 3 + y);
            // Block (0, 0) covers the values 0 to 2, 10 to 12 and 20 to 22, whose mean is 11.
            CHECK(out.Get(bx, by) == doctest::Approx(sum / 9));
        }

    relief holes =
        makeGrid(4, 2, {2, kEmptyCell, kEmptyCell, kEmptyCell, 4, kEmptyCell, kEmptyCell, kEmptyCell});
    // Source and target are the same object, so the averages have to be taken before the old cells
    // are replaced.
    REQUIRE(holes.downsample(holes, 2)); // onto itself
    // The left block averages its two real heights, (2 + 4) / 2 = 3. The right block holds nothing
    // but empty cells and stays empty instead of becoming 0.
    CHECK(cells(holes) == std::vector<float>{3.0f, kEmptyCell});

    CHECK_FALSE(out.downsample(src, 0));
    CHECK_FALSE(out.downsample(src, -2));
    CHECK_FALSE(out.downsample(src, 11)); // no whole block
}

TEST_CASE("the cell cap admits every preset grid and nothing larger")
{
    struct Row
    {
        std::int64_t w, h;
        bool accepted;
    };
    // The limit applies to the product, not to a single side, so a strip one cell high may be as
    // long as the cap. Of the wrapping sizes, 2^40 × 2^40 would come out as 0 in 64 bits and look
    // small if it were multiplied unchecked.
    const Row rows[] = {
        {8165, 6124, true},                                    // the largest preset on a 4:3 stock
        {10000, 5000, true},                                   // the same preset, 2:1
        {8192, 8192, true},                                    // exactly the cap
        {8193, 8192, false},                                   //
        {art::kMaxReliefCells, 1, true},                       //
        {art::kMaxReliefCells + 1, 1, false},                  //
        {1, art::kMaxReliefCells + 1, false},                  //
        {0, 5, false},                                         //
        {5, -1, false},                                        //
        {INT32_MAX, INT32_MAX, false},                         // a product that wraps in 32 bits
        {std::int64_t(1) << 40, std::int64_t(1) << 40, false}, // and one that wraps in 64 bits
    };
    for (const Row& row : rows) {
        CAPTURE(row.w);
        CAPTURE(row.h);
        CHECK(art::acceptableReliefSize(row.w, row.h) == row.accepted);
    }
}

TEST_CASE("the RLF1 record as an outside reader sees it")
{
    tsupport::TempDir dir;
    const std::string path = dir.file("grid.rlf");
    relief r = makeGrid(3, 2, {0.5f, 1.5f, kEmptyCell, -2.0f, 4.0f, 8.25f});
    {
        // The inner scope ends the writer's life after an explicit Close(), so the outside reader
        // sees the complete file.
        vx::binary_file f;
        REQUIRE(f.Open(path, true));
        REQUIRE(r.writeFile(f, "Dôme"));
        REQUIRE(f.Close());
    }
    // Parses the bytes without the program's own reader, so that a mistake made alike in writing
    // and reading still shows. Strings are a 32-bit little-endian byte count followed by the
    // bytes; the last printed value confirms that nothing follows the heights.
    const auto py = tsupport::RunPython(R"(
import struct, sys
b = open(sys.argv[1], 'rb').read()
def s(o):
    n, = struct.unpack_from('<i', b, o); return b[o+4:o+4+n], o+4+n
magic, o = s(0)
ver, = struct.unpack_from('<i', b, o); o += 4
name, o = s(o)
w, h = struct.unpack_from('<ii', b, o); o += 8
vals = struct.unpack_from('<%df' % (w*h), b, o); o += 4*w*h
print(magic.decode(), ver, name.decode('utf-8'), w, h, ' '.join(repr(v) for v in vals), o == len(b))
)",
                                        {path});
    REQUIRE(py.exitCode == 0);
    CHECK(py.out == "RLF1 0 Dôme 3 2 0.5 1.5 -10000.0 -2.0 4.0 8.25 True\n");

    vx::binary_file in;
    REQUIRE(in.Open(path, false));
    std::string name;
    auto back = relief::readFile(in, name);
    REQUIRE(back.get());
    CHECK(name == "Dôme");
    CHECK(back->width() == 3);
    CHECK(cells(*back) == cells(r));
}

TEST_CASE("RLF1 records with other headers, refused sizes and short data")
{
    const std::int64_t cap = art::kMaxReliefCells;
    struct Row
    {
        const char* what;
        std::string bytes;
        int result; // 0 null, 1 relief without cells, 2 cells
    };
    // A foreign magic or version gives a relief without cells, while bad sizes and missing data
    // give null, so callers can tell the two apart. 65536 × 65536 is 2^32, which would wrap to 0
    // in 32 bits. The cut at 14 bytes falls inside the length of the name, after 8 bytes of magic
    // and 4 of version.
    const Row rows[] = {
        {"good", rlfRecord("RLF1", 0, 4, 3, 12), 2},
        {"preset-4 width", rlfRecord("RLF1", 0, 10000, 2, 20000), 2},
        {"other magic", rlfRecord("RLF2", 0, 4, 3, 12), 1},
        {"longer magic", rlfRecord("RLF10", 0, 4, 3, 12), 1},
        {"other version", rlfRecord("RLF1", 1, 4, 3, 12), 1},
        {"zero columns", rlfRecord("RLF1", 0, 0, 3, 0), 0},
        {"negative rows", rlfRecord("RLF1", 0, 4, -3, 12), 0},
        {"at the cap, data missing", rlfRecord("RLF1", 0, 8192, 8192, 100), 0},
        {"beyond the cap", rlfRecord("RLF1", 0, 8193, 8192, 100), 0},
        {"one float short", rlfRecord("RLF1", 0, 4, 3, 11), 0},
        {"sides whose int32 product wraps", rlfRecord("RLF1", 0, 65536, 65536, 4), 0},
        {"truncated header", rlfRecord("RLF1", 0, 4, 3, 0).substr(0, 14), 0},
    };
    // Ties the literal sides in the rows above to the constant: if the cap changes, this fails and
    // shows that those rows need new sizes.
    CHECK(8192LL * 8192LL == cap);
    tsupport::TempDir dir;
    for (const Row& row : rows) {
        CAPTURE(row.what);
        // From memory the reader can tell what remains; from a file it reads piece by piece.
        for (bool fromFile : {false, true}) {
            CAPTURE(fromFile);
            vx::binary_file f;
            if (fromFile) {
                tsupport::WriteBytes(dir.file("r.rlf"), row.bytes);
                REQUIRE(f.Open(dir.file("r.rlf"), false));
            } else {
                f.OpenMemory(row.bytes);
            }
            std::string name;
            auto r = relief::readFile(f, name);
            if (row.result == 0) {
                CHECK_FALSE(r.get());
                continue;
            }
            REQUIRE(r.get());
            CHECK(r->hasData() == (row.result == 2));
            if (row.result == 2) {
                CHECK(name == "dome");
                // The last cell proves that all of the data was read and in order: index 11 of the
                // 4 × 3 grid holds 2.75, and index 19999 of the wide one holds 17 × 0.25 = 4.25.
                CHECK(r->Get(r->width() - 1, r->height() - 1) ==
                      static_cast<float>((r->cellCount() - 1) % 97) * 0.25f);
            }
        }
    }
}

TEST_CASE("archived grid: magic, sizes and data that ends early")
{
    relief r = makeGrid(2, 2, {1, kEmptyCell, 3, 4});
    vx::binary_file_writer_string out;
    REQUIRE(r.write(out));
    const std::string bytes = out.GetData();
    // Three 32-bit header fields, then four floats.
    REQUIRE(bytes.size() == 12 + 16);
    // The magic 9029 is 0x2345, stored low byte first. The explicit length is needed because the
    // literal contains zero bytes.
    CHECK(bytes.substr(0, 4) == std::string("\x45\x23\x00\x00", 4));
    {
        vx::binary_file_reader_string in(bytes);
        auto back = relief::read(in);
        REQUIRE(back.get());
        CHECK(cells(*back) == cells(r));
    }

    // Writes one float whatever the size says, so the data is complete for a 1 × 1 grid alone.
    auto header = [](unsigned magic, int w, int h) {
        vx::binary_file_writer_string o;
        o.WriteUInt32(magic);
        o.WriteInt32(w);
        o.WriteInt32(h);
        o.WriteFloat(1.0f);
        return o.GetData();
    };
    // Unlike readFile(), read() returns null for a wrong magic too. The 10000 × 5 grid is within
    // the cap and fails for lack of data; the last two cut into the height field and into the
    // final float.
    const std::string refused[] = {header(9030, 1, 1),
                                   header(9029, 0, 1),
                                   header(9029, 1, -1),
                                   header(9029, 8193, 8193),
                                   header(9029, 10000, 5),
                                   bytes.substr(0, 10),
                                   bytes.substr(0, bytes.size() - 1)};
    for (const std::string& b : refused) {
        vx::binary_file_reader_string in(b);
        CHECK_FALSE(relief::read(in).get());
    }
    vx::binary_file_reader_string one(header(9029, 1, 1));
    // The same helper with valid fields is accepted, which shows that the refusals above come from
    // the altered values.
    CHECK(relief::read(one).get());

    // A preset-4 width, beyond the old 8000-per-side limit.
    relief wide;
    REQUIRE(wide.allocate(10000, 3));
    wide.Setf(9999, 2, 6.5f);
    vx::binary_file_writer_string wideOut;
    REQUIRE(wide.write(wideOut));
    vx::binary_file_reader_string wideIn(wideOut.GetData());
    const auto wideBack = relief::read(wideIn);
    REQUIRE(wideBack.get());
    CHECK(wideBack->width() == 10000);
    CHECK(wideBack->Get(9999, 2) == 6.5f);
}

TEST_CASE("savePng: grey levels over the non-empty range, red empty cells, row 0 at the bottom")
{
    tsupport::TempDir dir;
    const std::string path = dir.file("relief.png");
    // Lowest 1, highest 3: k = 127.5.
    relief r = makeGrid(3, 2, {1.0f, 2.0f, 3.0f, kEmptyCell, 1.5f, 2.9f});
    REQUIRE(r.savePng(path));

    // Relies on an installed pngcheck; Pillow is needed for the pixel comparison further down.
    const auto check = tsupport::RunProgram("/usr/bin/pngcheck", {path});
    CHECK_MESSAGE(check.exitCode == 0, check.out);
    CHECK(check.out.find("RGB") != std::string::npos);

    const auto py = tsupport::RunPython(R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
print(im.mode, im.size, [list(im.getpixel((x, y))) for y in range(im.size[1]) for x in range(im.size[0])])
)",
                                        {path});
    REQUIRE(py.exitCode == 0);
    // Top image row is grid row 1.
    CHECK(py.out == "RGB (3, 2) [[255, 0, 0], [63, 63, 63], [242, 242, 242], "
                    "[0, 0, 0], [127, 127, 127], [255, 255, 255]]\n");

    // Lowest and highest are equal here, so the range is zero; saving still has to succeed.
    relief flat = makeGrid(2, 1, {5.0f, 5.0f});
    REQUIRE(flat.savePng(path));
    CHECK(relief().savePng(path) == false);
}

TEST_CASE("toImage mirrors rows and marks empty cells blue and transparent")
{
    relief r = makeGrid(2, 2, {0.0f, 4.0f, kEmptyCell, 2.0f});
    const QImage image = r.toImage();
    REQUIRE(image.width() == 2);
    REQUIRE(image.height() == 2);
    CHECK(image.format() == QImage::Format_ARGB32);
    // Image row 1 is grid row 0. Red, green and alpha all follow the height relative to the
    // highest cell, so height 0 is fully transparent and 2 out of 4 gives 127.
    CHECK(image.pixel(0, 1) == qRgba(0, 0, 0, 0));
    CHECK(image.pixel(1, 1) == qRgba(255, 255, 0, 255));
    CHECK(image.pixel(0, 0) == qRgba(0, 0, 255, 0));
    CHECK(image.pixel(1, 0) == qRgba(127, 127, 0, 127));
    CHECK(relief().toImage().isNull());
}

TEST_CASE("grid frame: nearest cell, clamping on both sides of each border")
{
    // Cells are 0.5 apart along both axes and the centre of cell (0, 0) lies at (10, -2). With 4
    // columns and 3 rows the last centre is at (11.5, -1).
    art::GridFrame f{0.5, 1.0, 10.0, -2.0, 4, 3};
    struct Row
    {
        double x, y;
        std::int64_t i, j;
        bool inside;
    };
    // The index is the distance from the origin divided by 0.5, rounded to nearest: 9.74 gives
    // -0.52, hence column -1, which is reported as outside and clamped to 0. Huge values have to
    // be clamped before the conversion to an integer, which is undefined for them, and NaN ends up
    // in cell 0 as outside.
    const Row rows[] = {
        {10.0, -2.0, 0, 0, true},                               // first cell centre
        {9.76, -2.0, 0, 0, true},                               // less than half a cell left of it
        {9.74, -2.0, 0, 0, false},                              // more than half a cell left
        {11.74, -1.0, 3, 2, true},                              // within half a cell of the last centre
        {11.76, -1.0, 3, 2, false},                             // more than half a cell past it
        {11.5, -0.74, 3, 2, false}, {10.26, -1.76, 1, 0, true}, // rounding +0.5
        {10.24, -1.74, 0, 1, true}, {std::nan(""), -2.0, 0, 0, false}, {1e300, -1e300, 3, 0, false},
    };
    for (const Row& row : rows) {
        CAPTURE(row.x);
        CAPTURE(row.y);
        // Starting at -1, which is no valid cell, shows that both outputs are written even when
        // the point is outside.
        std::int64_t i = -1;
        std::int64_t j = -1;
        CHECK(f.toCell(row.x, row.y, i, j) == row.inside);
        CHECK(i == row.i);
        CHECK(j == row.j);
    }
    CHECK(f.cellToDoc(3, 2).x == 11.5);
    CHECK(f.cellToDoc(3, 2).y == -1.0);
    // x = 20 is clamped to the last column; y = -1.6 is 0.8 cells from the origin and rounds to 1.
    // The centre variant adds half a cell, and both answer in cell units, not document units.
    CHECK(f.snapToCell({20.0, -1.6}).x == 3.0);
    CHECK(f.snapToCell({20.0, -1.6}).y == 1.0);
    CHECK(f.toCellCentre({20.0, -1.6}).x == 3.5);
    CPolyline2d line;
    line.Add(Point2d(10.6, -1.0));
    line.Add(Point2d(0.0, 0.0));
    // Copied first because both conversions change the polyline in place.
    CPolyline2d centres = line;
    f.toCells(line);
    f.toCellCentres(centres);
    // The first point lies 1.2 and 2 cells from the origin and becomes (1, 2). The second is
    // clamped on both axes, to column 0 and row 2, so points outside are moved to the border and
    // not dropped.
    const double expected[][4] = {{1, 2, 1.5, 2.5}, {0, 2, 0.5, 2.5}};
    for (std::size_t k = 0; k < 2; ++k) {
        CHECK(line.GetPointAt(k).x == expected[k][0]);
        CHECK(line.GetPointAt(k).y == expected[k][1]);
        CHECK(centres.GetPointAt(k).x == expected[k][2]);
        CHECK(centres.GetPointAt(k).y == expected[k][3]);
    }
}
