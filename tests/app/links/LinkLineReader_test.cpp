/*
 * Feeds LinkLineReader streams cut into pieces and compares the lines it hands to the callback
 * with what the whole stream holds. The reader carries an unfinished line from one feed to the
 * next, and gives up a line that outgrows the cap along with its remaining bytes. A table covers
 * the edges, random streams are held against a simple reference splitter, and a flood of line
 * feeds bounds the running time.
 */
#include "links/LinkLineReader.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <ctime>
#include <string>
#include <vector>

namespace {

// Copies each line inside the callback, by pointer and size, so nothing depends on the pointer
// afterwards. The reader is not cleared, so what an earlier call left unfinished still counts.
std::vector<std::string> readAll(LinkLineReader& reader, const std::vector<std::string>& pieces)
{
    std::vector<std::string> lines;
    for (const std::string& piece : pieces)
        reader.feed(piece.data(), int(piece.size()),
                    [&](const char* line, int size) { lines.emplace_back(line, size_t(size)); });
    return lines;
}

// What the reader must give: the ended lines, those over the cap left out.
std::vector<std::string> expectedLines(const std::string& stream, size_t cap)
{
    std::vector<std::string> lines;
    size_t start = 0, lf;
    while ((lf = stream.find('\n', start)) != std::string::npos) {
        // The length excludes the line feed. With cap 8, "123456789\nok\n" has its first line feed
        // at 9, so that line is left out and the search goes on at 10. Text after the last line
        // feed is never returned.
        if (lf - start <= cap)
            lines.push_back(stream.substr(start, lf - start));
        start = lf + 1;
    }
    return lines;
}

} // namespace

TEST_CASE("lines up to the cap are read whole, longer ones dropped up to their line feed")
{
    constexpr int kCap = 8;
    struct Case
    {
        std::vector<std::string> pieces;
        std::vector<std::string> lines;
        // Bytes the reader still holds once all pieces are in.
        int pending;
    };
    const Case cases[] = {
        {{"a\nbb\n"}, {"a", "bb"}, 0},
        {{"\n\n\n"}, {"", "", ""}, 0},
        {{"12345678\n"}, {"12345678"}, 0},                // at the cap
        {{"123456789\nok\n"}, {"ok"}, 0},                 // one over
        {{"1234", "5678", "\n"}, {"12345678"}, 0},        // reaching the cap in pieces
        {{"1234", "56789", "\nok\n"}, {"ok"}, 0},         // passing it in pieces
        {{"123456789", "STATE: X", "\nok\n"}, {"ok"}, 0}, // the tail of a cut line is no line
        {{"1234567"}, {}, 7},                             // unfinished, held
        {{"123456789"}, {}, 0},                           // unfinished and over: nothing held
        {{"x\n123", "\r\n"}, {"x", "123\r"}, 0},
    };
    for (const Case& c : cases) {
        CAPTURE(c.pieces.front());
        LinkLineReader reader(kCap);
        CHECK(readAll(reader, c.pieces) == c.lines);
        CHECK(reader.pendingBytes() == c.pending);
    }

    // Nine bytes pass the cap of 8, so the reader is now skipping to the next line feed. clear()
    // must end that skipping too, or "ok" would be lost as the tail of the cut line.
    LinkLineReader reader(kCap);
    readAll(reader, {"123456789"});
    reader.clear();
    CHECK(readAll(reader, {"ok\n"}) == std::vector<std::string>{"ok"});
}

TEST_CASE("random streams cut at random places read as the whole stream would" * doctest::test_suite("slow"))
{
    auto rng = tsupport::MakeRng();
    for (int round = 0; round < 2000; ++round) {
        // Runs from 0 to 19; with a cap of 0 only empty lines get through.
        const size_t cap = rng() % 20;
        std::string stream;
        const int lines = int(rng() % 12);
        for (int i = 0; i < lines; ++i) {
            // Lengths run from 0 to cap + 2, so lines at the cap and just over it come up often.
            stream.append(rng() % (cap + 3), char('a' + rng() % 3));
            stream += '\n';
        }
        // Up to four bytes without a line feed, which neither side may report as a line.
        stream.append(rng() % 5, 'z');
        std::vector<std::string> pieces;
        for (size_t at = 0; at < stream.size();) {
            // substr stops at the end of the stream, so the last piece may be shorter than n.
            const size_t n = 1 + rng() % 7;
            pieces.push_back(stream.substr(at, n));
            at += n;
        }
        CAPTURE(stream);
        CAPTURE(cap);
        // Braces are needed: with parentheses this line would declare a function.
        LinkLineReader reader{int(cap)};
        CHECK(readAll(reader, pieces) == expectedLines(stream, cap));
    }
}

TEST_CASE("a flood of line feeds costs time linear in its length")
{
    // Taking each line off the front of one buffer made 200 kB of line feeds cost seconds.
    const std::string flood(4 << 20, '\n');
    LinkLineReader reader(64 * 1024);
    long count = 0;
    const std::clock_t start = std::clock();
    // The flood is 4194304 bytes, exactly 64 pieces of 65536. A length that is no multiple would
    // make the last feed read past the end.
    for (size_t at = 0; at < flood.size(); at += 65536)
        reader.feed(flood.data() + at, 65536, [&](const char*, int) { ++count; });
    CHECK(double(std::clock() - start) / CLOCKS_PER_SEC < 1.0);
    CHECK(count == long(flood.size()));
}
