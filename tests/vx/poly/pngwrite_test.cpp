/*
 * Has Pillow decode what EncodePng and WritePng produce, so the encoder is judged by an
 * independent reader. Pixels are wrapped by View, encoded, put in a temporary folder and decoded
 * by a Python script, whose printed line is compared with one built from the original bytes.
 * Running these tests therefore takes a Python with Pillow installed.
 */
#include "poly/pngwrite.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <cstring>

namespace {

// Decodes a PNG file with Pillow and prints mode, size and the hex of the RGBA bytes.
const char* kDecode = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
im.verify()
im = Image.open(sys.argv[1])
print(im.mode, im.size[0], im.size[1], im.tobytes().hex())
)";

// Writes the high half of each byte first and in lower case, to match Python's bytes.hex(): 0x0a
// becomes 0a.
std::string Hex(const void* data, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// The buffer points into pixels, so the vector must outlive it and not be resized meanwhile. The
// size is not checked against the vector.
vx::raster_buffer<std::uint32_t> View(std::vector<std::uint32_t>& pixels, int w, int h)
{
    vx::raster_buffer<std::uint32_t> b;
    b.width = w;
    b.height = h;
    b.data = pixels.data();
    return b;
}

} // namespace

TEST_CASE("PNG: one opaque red pixel")
{
    std::vector<std::uint32_t> pixels(1);
    const unsigned char red[4] = {0xff, 0x00, 0x00, 0xff};
    // Copying bytes fixes the order red, green, blue, alpha in memory, whatever the machine's byte
    // order.
    std::memcpy(pixels.data(), red, 4);
    const auto png = vx::EncodePng(View(pixels, 1, 1));
    REQUIRE(png.size() > 8);
    // Bytes 1 to 3 of the PNG signature spell the name; byte 0 is not a letter.
    CHECK(std::string(png.begin() + 1, png.begin() + 4) == "PNG");

    tsupport::TempDir dir;
    tsupport::WriteBytes(dir.file("red.png"), std::string(png.begin(), png.end()));
    const auto r = tsupport::RunPython(kDecode, {dir.file("red.png")});
    REQUIRE(r.exitCode == 0);
    CHECK(r.out == "RGBA 1 1 ff0000ff\n");
}

TEST_CASE("PNG: written and encoded images decode to the exact pixels, row 0 first")
{
    auto rng = tsupport::MakeRng();
    // Unequal sides, so that swapped dimensions or rows would change the output.
    const int w = 13, h = 7;
    std::vector<std::uint32_t> pixels(w * h);
    for (auto& p : pixels)
        p = static_cast<std::uint32_t>(rng());
    pixels[3] &= 0x00ffffffu; // a transparent pixel keeps its colour bytes
    const auto buffer = View(pixels, w, h);
    const std::string expected = "RGBA " + std::to_string(w) + " " + std::to_string(h) + " " +
                                 Hex(pixels.data(), pixels.size() * 4) + "\n";

    tsupport::TempDir dir;
    REQUIRE(vx::WritePng(buffer, dir.file("written.png")));
    const auto written = tsupport::RunPython(kDecode, {dir.file("written.png")});
    REQUIRE(written.exitCode == 0);
    CHECK(written.out == expected);

    const auto png = vx::EncodePng(buffer);
    // The file and the in-memory form must agree byte for byte.
    CHECK(std::string(png.begin(), png.end()) == tsupport::ReadBytes(dir.file("written.png")));
    tsupport::WriteBytes(dir.file("encoded.png"), std::string(png.begin(), png.end()));
    const auto encoded = tsupport::RunPython(kDecode, {dir.file("encoded.png")});
    REQUIRE(encoded.exitCode == 0);
    CHECK(encoded.out == expected);
}

TEST_CASE("PNG: failures")
{
    std::vector<std::uint32_t> pixels(4, 0xffffffffu);
    tsupport::TempDir dir;
    CHECK_FALSE(vx::WritePng(View(pixels, 2, 2), dir.file("missing/folder/x.png")));
    // The target is the folder itself, which cannot be opened as a file.
    CHECK_FALSE(vx::WritePng(View(pixels, 2, 2), dir.path()));
    CHECK_FALSE(vx::WritePng(View(pixels, 0, 2), dir.file("empty.png")));
    CHECK(vx::EncodePng(View(pixels, 2, 0)).empty());
    CHECK(vx::EncodePng(vx::raster_buffer<std::uint32_t>{}).empty());
    // At four bytes per pixel this is 3.6e9 bytes, more than a signed 32-bit size holds. The
    // vector has just four pixels, so the refusal must come before any pixel is read.
    CHECK(vx::EncodePng(View(pixels, 30000, 30000)).empty()); // beyond what the encoder can size
}
