/*
 * Drives a cursor-based text scanner through a table of single operations, pins what discarding
 * does at the end of the text, then takes a real SVG apart with a chain of calls. The operations
 * share two public fields, the buffer and the position in it, so a call starts where the last
 * successful one stopped. In the table a failed call changes neither field, and a successful one
 * with discard drops the text before the position and puts it back to 0. The SVG case relies on
 * that order and has Python decode the text it cut out.
 */
#include "widgets/TextScanner.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <QString>

#include <string>

namespace {

enum class Op
{
    // Searches ahead from the position and stops behind the marker.
    SkipPast,
    // Tests the text at the position and does not search: "image" at 0 fails in "data:image/png;"
    // although it occurs at 5.
    MatchHere,
    // Stops in front of the marker, which is still there for the next call.
    ReadUntil,
};

} // namespace

TEST_CASE("TextScanner: each operation from a start position, with and without discarding")
{
    // In "abc<x>def" the marker starts at 3 and is 3 long, so skipping past it gives position 6;
    // with discard those 6 characters go, leaving "def" at position 0.
    const struct
    {
        const char* text;
        int start;
        Op op;
        const char* marker;
        bool discard;
        bool found;        // the boolean answer, or whether the read text is not null
        const char* read;  // the text read (ReadUntil only)
        int pos;           // the position afterwards
        const char* after; // the buffer afterwards
    } cases[] = {
        {"abc<x>def", 0, Op::SkipPast, "<x>", false, true, "", 6, "abc<x>def"},
        {"abc<x>def", 0, Op::SkipPast, "<x>", true, true, "", 0, "def"},
        {"abc<x>def", 6, Op::SkipPast, "<x>", true, false, "", 6, "abc<x>def"},
        {"abc<X>def", 0, Op::SkipPast, "<x>", false, false, "", 0, "abc<X>def"},
        {"abc<x>", 0, Op::SkipPast, "<x>", true, true, "", 0, ""},
        {"data:image/png;", 0, Op::MatchHere, "image", false, false, "", 0, "data:image/png;"},
        {"data:image/png;", 0, Op::MatchHere, "data:", false, true, "", 5, "data:image/png;"},
        {"data:image/png;", 5, Op::MatchHere, "image/", true, true, "", 0, "png;"},
        {"data:image/png;", 3, Op::MatchHere, "", false, true, "", 3, "data:image/png;"},
        {"abc\"rest", 0, Op::ReadUntil, "\"", false, true, "abc", 3, "abc\"rest"},
        {"abc\"rest", 1, Op::ReadUntil, "\"", true, true, "bc", 0, "\"rest"},
        {"abc\"rest", 3, Op::ReadUntil, "\"", false, true, "", 3, "abc\"rest"},
        {"abcrest", 1, Op::ReadUntil, "\"", false, false, "", 1, "abcrest"},
        // Found at index 0 counts as not found, also with the position there.
        {"\"abc", 0, Op::ReadUntil, "\"", false, false, "", 0, "\"abc"},
    };
    for (const auto& c : cases) {
        CAPTURE(c.text);
        CAPTURE(c.start);
        CAPTURE(c.marker);
        TextScanner scanner(QString::fromUtf8(c.text));
        scanner.pos = c.start;
        const QString marker = QString::fromUtf8(c.marker);
        switch (c.op) {
        case Op::SkipPast:
            CHECK(scanner.skipPast(marker, c.discard) == c.found);
            break;
        case Op::MatchHere:
            CHECK(scanner.matchHere(marker, c.discard) == c.found);
            break;
        case Op::ReadUntil: {
            const QString read = scanner.readUntil(marker, c.discard);
            // A null and an empty QString compare equal, so isNull is what tells a missing marker
            // from one found with no text before it, as when the read starts at 3 in abc"rest.
            CHECK(read.isNull() == !c.found);
            CHECK(read == QString::fromUtf8(c.read));
            break;
        }
        }
        CHECK(scanner.pos == c.pos);
        CHECK(scanner.buffer == QString::fromUtf8(c.after));
    }
}

TEST_CASE("TextScanner: discarding at the end leaves a null buffer, and later searches fail")
{
    TextScanner scanner(QStringLiteral("ab"));
    scanner.pos = 2;
    scanner.discardConsumed();
    CHECK(scanner.buffer.isNull());
    CHECK(scanner.pos == 0);
    CHECK_FALSE(scanner.skipPast(QStringLiteral("a")));
    CHECK_FALSE(scanner.matchHere(QStringLiteral("a")));
    CHECK(scanner.readUntil(QStringLiteral("a")).isNull());

    // A position beyond the end, 7 in a text of 2, must end the same way as one exactly at the
    // end.
    TextScanner past(QStringLiteral("ab"));
    past.pos = 7;
    past.discardConsumed();
    CHECK(past.buffer.isNull());
    CHECK(past.pos == 0);
}

TEST_CASE("TextScanner cuts the base64 PNG out of an SVG written by Inkscape, which Pillow opens")
{
    // Inkscape 1.2 wrote this file (its image embedding, then a plain-SVG export): it breaks the
    // base64 text into lines inside the attribute.
    const std::string svg = tsupport::ReadBytes(QUARVEL_TEST_DATA_DIR "/inkscape_embedded_png.svg");
    TextScanner scanner(QString::fromStdString(svg));
    REQUIRE(scanner.skipPast(QStringLiteral("<image"), true));
    REQUIRE(scanner.skipPast(QStringLiteral("href=\""), true));
    REQUIRE(scanner.matchHere(QStringLiteral("data:")));
    // The refused type must leave the position behind "data:", or the PNG match that follows would
    // fail.
    CHECK_FALSE(scanner.matchHere(QStringLiteral("image/jpeg;")));
    REQUIRE(scanner.matchHere(QStringLiteral("image/png;")));
    REQUIRE(scanner.matchHere(QStringLiteral("base64,")));
    // Discarding leaves the closing quote at the front of the buffer, where the matchHere below
    // expects it.
    const QString data = scanner.readUntil(QStringLiteral("\""), true);
    REQUIRE_FALSE(data.isNull());
    CHECK(data.contains(QLatin1Char('\n')));
    CHECK(scanner.matchHere(QStringLiteral("\"")));
    CHECK(scanner.skipPast(QStringLiteral("</svg>")));

    // b64decode skips the line breaks by default, and load forces the decoding that Image.open
    // puts off. Pixel (3, 2) must be (3 * 8, 2 * 10, 200) = (24, 20, 200).
    const tsupport::ProcessResult r =
        tsupport::RunPython("import base64, io, sys\n"
                            "from PIL import Image\n"
                            "im = Image.open(io.BytesIO(base64.b64decode(sys.stdin.read())))\n"
                            "im.load()\n"
                            "print(im.format, im.size[0], im.size[1], im.convert('RGB').getpixel((3, 2)))\n",
                            {}, data.toStdString());
    INFO(r.err);
    CHECK(r.exitCode == 0);
    // Made by Pillow as a 32 x 24 gradient with (x * 8, y * 10, 200) in every pixel.
    CHECK(r.out == "PNG 32 24 (24, 20, 200)\n");
}
