// Pictures stored in heightmap shapes are checked on their header before they are decoded: a
// few hundred kilobytes of PNG can declare more pixels than any relief has cells.

#include "relief/relief2.h"
#include "relief/shapes/HeightmapShape.h"
#include "relief/shapes/ShapeArchive.h"

#include "base/serial/binaryfile.h"
#include "base/serial/crc32.h"

#include "shape_fixtures.h"
#include "testsupport.h"

#include <QBuffer>

#include <sys/resource.h>

#include <cstdint>
#include <ctime>
#include <string>

namespace {

double cpuSeconds()
{
    return double(std::clock()) / CLOCKS_PER_SEC;
}

// The most memory the process has held, in bytes; a growth of it is a lower bound of what a
// step took.
long peakBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss * 1024L;
}

constexpr long kMaxGrowth = 64L << 20;

std::string bigEndian32(std::uint32_t v)
{
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string littleEndian(std::uint32_t v, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += char(v >> (8 * i));
    return out;
}

std::string pngChunk(const std::string& type, const std::string& data)
{
    std::uint32_t crc = 0;
    const std::string body = type + data;
    vx::UpdateCRC32(crc, body.data(), std::ptrdiff_t(body.size()));
    return bigEndian32(std::uint32_t(data.size())) + body + bigEndian32(crc);
}

// A grey PNG declaring W x H pixels whose data stops short: all a reader learns is the header.
std::string pngHeader(std::uint32_t w, std::uint32_t h)
{
    const std::string ihdr = bigEndian32(w) + bigEndian32(h) + std::string("\x08\x00\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) +
           pngChunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) + pngChunk("IEND", "");
}

std::string jpegHeader(std::uint32_t w, std::uint32_t h)
{
    std::string sof = std::string("\xFF\xC0\x00\x0B\x08", 5);
    sof += char(h >> 8);
    sof += char(h);
    sof += char(w >> 8);
    sof += char(w);
    sof += std::string("\x01\x01\x11\x00", 4);
    return std::string("\xFF\xD8", 2) + sof + std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10) +
           std::string("\xFF\xD9", 2);
}

std::string bmpHeader(std::uint32_t w, std::uint32_t h)
{
    const std::string info = littleEndian(40, 4) + littleEndian(w, 4) + littleEndian(h, 4) +
                             littleEndian(1, 2) + littleEndian(24, 2) + littleEndian(0, 4) +
                             littleEndian(0, 4) + littleEndian(2835, 4) + littleEndian(2835, 4) +
                             littleEndian(0, 4) + littleEndian(0, 4);
    return "BM" + littleEndian(14 + 40 + 16, 4) + littleEndian(0, 4) + littleEndian(14 + 40, 4) + info +
           std::string(16, '\0');
}

std::string pngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    REQUIRE(image.save(&buffer, "PNG"));
    return bytes.toStdString();
}

struct Read
{
    bool ok = false;
    QImage image;
    std::string error;
    double cpu = 0.0;
    long growth = 0;
};

Read readPicture(const std::string& picture)
{
    vx::binary_file_writer_string out;
    REQUIRE(out.WriteString(picture));
    vx::binary_file_reader_string in(out.GetData());
    Read r;
    const long peak = peakBytes();
    const double start = cpuSeconds();
    r.ok = readImage(in, r.image, &r.error);
    r.cpu = cpuSeconds() - start;
    r.growth = peakBytes() - peak;
    return r;
}

// The stored form of a heightmap shape holding PICTURE.
std::string heightmapHolding(const std::string& picture)
{
    HeightmapShape shape;
    shape.setBoundary({squareOutline(0, 0, 10, 10)});
    vx::binary_file_writer_string out;
    REQUIRE(shape.write(out)); // without a picture: its string comes last, empty
    std::string bytes = out.GetData();
    REQUIRE(bytes.substr(bytes.size() - 4) == std::string(4, '\0'));
    bytes.resize(bytes.size() - 4);
    vx::binary_file_writer_string picked;
    REQUIRE(picked.WriteString(picture));
    return bytes + picked.GetData();
}

} // namespace

TEST_CASE("a 12000 x 12000 PNG of a few hundred kilobytes in a heightmap shape is refused unread")
{
    // A whole, valid picture: black rows, deflated by Python.
    tsupport::TempDir dir;
    const std::string path = dir.file("bomb.png");
    const auto made = tsupport::RunPython(R"PY(
import struct, sys, zlib
w = h = 12000
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
z = zlib.compressobj(9)
row = b'\0' * (w + 1)
data = b''.join(z.compress(row) for _ in range(h)) + z.flush()
with open(sys.argv[1], 'wb') as f:
    f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 0, 0, 0, 0)) +
            chunk(b'IDAT', data) + chunk(b'IEND', b''))
)PY",
                                          {path});
    REQUIRE(made.exitCode == 0);
    const std::string png = tsupport::ReadBytes(path);
    CHECK(png.size() < 1000000);

    const Read r = readPicture(png);
    CHECK_FALSE(r.ok);
    CHECK(r.image.isNull());
    CHECK(r.error ==
          "the picture declares 12000 x 12000 pixels, more than the largest relief (67108864 cells)");
    CHECK(r.cpu < 1.0);
    CHECK(r.growth < kMaxGrowth);

    // Inside a shape, the read fails: the model holding it does not load as if it were whole.
    const long peak = peakBytes();
    vx::binary_file_reader_string in(heightmapHolding(png));
    const bool refused = shapeFromArchive(1, in) == nullptr;
    CHECK(refused);
    CHECK(peakBytes() - peak < kMaxGrowth);
}

TEST_CASE("a picture may have as many pixels as the largest relief has cells, and no more")
{
    const std::int64_t limit = art::kMaxReliefCells;
    struct Case
    {
        std::int64_t w, h;
        bool acceptable;
    } cases[] = {
        {8192, 8192, true}, // 2^26, the limit
        {8192, 8193, false}, {limit, 1, true}, {1, limit + 1, false},
        {1, 1, true},        {0, 5, false},    {65535, 65535, false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.w);
        CAPTURE(c.h);
        CHECK(pictureSizeAcceptable(QSize(int(c.w), int(c.h))) == c.acceptable);
    }

    // On the side within it, a picture reads whole; a header past it is refused before decoding.
    QImage small(64, 48, QImage::Format_ARGB32);
    small.fill(qRgba(10, 200, 30, 255));
    const Read fine = readPicture(pngOf(small));
    REQUIRE(fine.ok);
    CHECK(fine.image.size() == QSize(64, 48));
    CHECK(fine.image.pixel(5, 5) == small.pixel(5, 5));
    const Read over = readPicture(pngHeader(8192, 8193));
    CHECK_FALSE(over.ok);
    CHECK(over.error ==
          "the picture declares 8192 x 8193 pixels, more than the largest relief (67108864 cells)");

    const Read damaged = readPicture("not a picture");
    CHECK_FALSE(damaged.ok);
    CHECK(damaged.error == "the picture is damaged or not a PNG image");
}

TEST_CASE("PNG, JPEG and BMP headers declaring up to 65535 x 65535 pixels are refused cheaply" *
          doctest::test_suite("slow"))
{
    auto rng = tsupport::MakeRng();
    double slowest = 0.0;
    long largest = 0;
    for (int n = 0; n < 600; ++n) {
        // Beyond the limit on both sides at once or on one side alone.
        std::uint32_t w = 1 + std::uint32_t(rng() % 65535), h = 1 + std::uint32_t(rng() % 65535);
        if (std::int64_t(w) * h <= art::kMaxReliefCells)
            h = std::uint32_t(art::kMaxReliefCells / w + 1 > 65535 ? 65535 : art::kMaxReliefCells / w + 1);
        if (std::int64_t(w) * h <= art::kMaxReliefCells)
            continue;
        const int kind = n % 3;
        const std::string header = kind == 0   ? pngHeader(w, h)
                                   : kind == 1 ? jpegHeader(w, h)
                                               : bmpHeader(w, h);
        CAPTURE(kind);
        CAPTURE(w);
        CAPTURE(h);
        const Read r = readPicture(header);
        CHECK_FALSE(r.ok);
        CHECK(r.image.isNull());
        CHECK_FALSE(r.error.empty());
        CHECK(r.cpu < 1.0);
        CHECK(r.growth < kMaxGrowth);
        slowest = std::max(slowest, r.cpu);
        largest = std::max(largest, r.growth);
    }
    MESSAGE("slowest refusal " << slowest << " s of CPU, largest growth " << largest << " bytes");
}
