/*
 * Tests the zlib layer in its several forms: whole strings, one call into a given buffer, output
 * held to a limit, streaming in pieces, typed arrays, and deflating with progress and
 * cancellation. Most inputs come from Sample, and Python's zlib acts as the second opinion in both
 * directions, so an error shared by our own two halves would still show. The one-call forms are
 * also run after failures and on several threads at once, because nothing left from one call may
 * reach the next. Failure cases check the result and, where a form promises it, that the output is
 * left empty.
 */
#include "base/serial/deflate.h"
#include "base/threads/progress.h"

#include "liveheap.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <atomic>
#include <cstring>
#include <numeric>
#include <thread>

namespace {

std::string Sample(std::mt19937_64& rng, std::size_t n)
{
    // Half text that deflate shrinks, half noise.
    std::string s;
    // Whole lines are added, so the text can pass n / 2 and is cut back below. For n = 1 the half
    // is 0, no text is made and the single byte is noise.
    while (s.size() < n / 2)
        s += "G1 X" + std::to_string(s.size() % 1000) + " Y12.5 Z-0.3\n";
    s.resize(n / 2);
    while (s.size() < n)
        s.push_back(char(rng()));
    return s;
}

std::string PythonInflate(const std::string& stream)
{
    const auto r = tsupport::RunPython(
        "import sys, zlib; sys.stdout.buffer.write(zlib.decompress(sys.stdin.buffer.read()))", {}, stream);
    // Python's decompress raises an error on a damaged stream, which shows up here as a nonzero
    // exit code.
    REQUIRE(r.exitCode == 0);
    return r.out;
}

} // namespace

TEST_CASE("deflate: strings round trip and match an outside decoder")
{
    auto rng = tsupport::MakeRng();
    // The sizes step across 32768, the reach of deflate's window, and include empty input.
    for (std::size_t n : {0, 1, 100, 32767, 32768, 32769, 300000}) {
        CAPTURE(n);
        const std::string in = Sample(rng, n);
        // Starts with content, so a call that appended instead of replacing would be caught.
        std::string packed = "stale";
        REQUIRE(vx::deflateString(in, packed));
        CHECK(packed.substr(0, 2) == "\x78\xDA"); // level 9 header
        CHECK(PythonInflate(packed) == in);
        std::string out = "stale";
        REQUIRE(vx::inflateString(packed, out));
        CHECK(out == in);
        // A stream written by Python reads back too.
        const auto py = tsupport::RunPython(
            "import sys, zlib; sys.stdout.buffer.write(zlib.compress(sys.stdin.buffer.read(), 1))", {}, in);
        REQUIRE(py.exitCode == 0);
        REQUIRE(vx::inflateString(py.out, out));
        CHECK(out == in);
    }
}

TEST_CASE("deflate: damaged and truncated streams fail without crashing")
{
    auto rng = tsupport::MakeRng();
    const std::string in = Sample(rng, 100000);
    std::string packed;
    REQUIRE(vx::deflateString(in, packed));
    std::string out;
    // The missing byte belongs to the four-byte checksum at the end. All data can be decoded, yet
    // the stream must be refused because it cannot be confirmed.
    CHECK_FALSE(vx::inflateString(packed.substr(0, packed.size() - 1), out));
    CHECK_FALSE(vx::inflateString("", out));
    CHECK_FALSE(vx::inflateString("not a zlib stream", out));
    std::vector<float> floats(100);
    std::vector<std::uint8_t> bytes(packed.begin(), packed.end());
    for (int round = 0; round < 300; ++round) {
        std::string bad = packed;
        // Odd rounds cut the stream by at least one byte. Even rounds xor one byte with a value
        // from 1 to 255, never 0, so the byte really changes.
        if (round % 2)
            bad.resize(std::size_t(rng() % bad.size()));
        else
            bad[std::size_t(rng() % bad.size())] ^= char(1 + rng() % 255);
        if (vx::inflateString(bad, out))
            CHECK(out == in); // only a change the checksum cannot see gets through
        std::size_t produced = 0;
        std::vector<char> room(in.size());
        if (vx::InflateInto(bad.data(), bad.size(), room.data(), room.size(), produced))
            CHECK(std::string(room.data(), produced) == in);
        // The array wants exactly 400 bytes and the stream stands for 100000, so this fails even
        // if the damage itself went unseen.
        CHECK_FALSE(vx::inflateArray(std::vector<std::uint8_t>(bad.begin(), bad.end()), floats.data(),
                                     floats.size()));
    }
}

TEST_CASE("deflate: InflateInto starts clean after a damaged stream or a full output, on every thread")
{
    auto rng = tsupport::MakeRng();
    std::vector<std::string> inputs, packed;
    for (std::size_t n : {0, 1, 5000, 70000}) {
        inputs.push_back(Sample(rng, n));
        packed.emplace_back();
        REQUIRE(vx::deflateString(inputs.back(), packed.back()));
    }
    // Inflates stream i, damaged or in too little room on request; true when it came out whole.
    const auto inflate = [&](std::size_t i, bool damaged, bool cramped) {
        std::string stream = packed[i];
        if (damaged)
            stream.resize(stream.size() / 2);
        // The 16 spare bytes give the empty input a real buffer too, and show that the length
        // comes from produced, not from the room.
        std::vector<char> room(inputs[i].size() + 16);
        const std::size_t capacity = cramped ? inputs[i].size() / 2 : room.size();
        std::size_t produced = 0;
        return vx::InflateInto(stream.data(), stream.size(), room.data(), capacity, produced) &&
               std::string(room.data(), produced) == inputs[i];
    };
    // The order matters: each refused call is followed by a sound one on the same thread, so state
    // left by the failure would spoil that result.
    CHECK(inflate(3, false, false));
    CHECK_FALSE(inflate(3, true, false));
    CHECK(inflate(2, false, false));
    CHECK_FALSE(inflate(3, false, true));
    CHECK(inflate(1, false, false));
    CHECK(inflate(0, false, false));
    CHECK(inflate(3, false, false));

    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < 200; ++k) {
                // The offset t starts the threads on different streams, so they work on unlike
                // data side by side.
                const std::size_t i = std::size_t(k + t) % packed.size();
                const bool damaged = i > 0 && k % 7 == 0;
                // The call must succeed exactly when the stream is undamaged, so equal values mean
                // a wrong outcome. Threads count these, and the check is made after the join.
                if (inflate(i, damaged, false) == damaged)
                    ++wrong;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    CHECK(wrong == 0);
}

TEST_CASE("deflate: one-call forms keep to the room they are given")
{
    const std::string in(10000, 'a');
    std::vector<char> packed(std::size_t(vx::DeflateBound(in.size())));
    std::size_t n = 0;
    REQUIRE(vx::DeflateInto(in.data(), in.size(), packed.data(), packed.size(), n));
    std::size_t tooSmall = 0;
    // A zlib stream has a two-byte header and a four-byte checksum, so five bytes cannot hold even
    // an empty one.
    CHECK_FALSE(vx::DeflateInto(in.data(), in.size(), packed.data(), 5, tooSmall));
    std::vector<char> out(in.size());
    std::size_t made = 0;
    REQUIRE(vx::InflateInto(packed.data(), n, out.data(), out.size(), made));
    CHECK(made == in.size());
    // One byte too little is a failure, not a shortened success.
    CHECK_FALSE(vx::InflateInto(packed.data(), n, out.data(), out.size() - 1, made));
    CHECK(vx::InflateBound(n) >= in.size());
    // Nothing fits nothing only when the stream is empty.
    std::string empty;
    REQUIRE(vx::deflateString("", empty));
    // Deflating an empty string still gives a stream with header and checksum. It inflates to zero
    // bytes, so a null buffer of size 0 is enough.
    CHECK(vx::InflateInto(empty.data(), empty.size(), nullptr, 0, made));
    CHECK_FALSE(vx::InflateInto(packed.data(), n, nullptr, 0, made));
}

TEST_CASE("deflate: InflateWithin gives the stream when it ends within the limit, on both sides of the "
          "one-call size")
{
    auto rng = tsupport::MakeRng();
    const std::size_t whole = std::size_t(1) << 20;
    // The sizes lie just below, at and just above 1 MiB, and well beyond it, so both ways of
    // working inside InflateWithin are taken.
    for (std::size_t n : {std::size_t(0), std::size_t(1), whole - 1, whole, whole + 1, 3 * whole + 7}) {
        CAPTURE(n);
        const std::string in = Sample(rng, n);
        const auto py = tsupport::RunPython(
            "import sys, zlib; sys.stdout.buffer.write(zlib.compress(sys.stdin.buffer.read(), 6))", {}, in);
        REQUIRE(py.exitCode == 0);
        const std::string& packed = py.out;
        std::string out = "stale";
        // The limit is inclusive: a stream of exactly n bytes passes at n, and the larger limit
        // below must not pad the result.
        REQUIRE(vx::InflateWithin(packed.data(), packed.size(), n, out));
        CHECK(out == in);
        REQUIRE(vx::InflateWithin(packed.data(), packed.size(), n + 1000, out));
        CHECK(out == in);
        if (n > 0) {
            CHECK_FALSE(vx::InflateWithin(packed.data(), packed.size(), n - 1, out));
            // The output held the full data from the call before, so this shows that a failure
            // clears it.
            CHECK(out.empty());
            // Damage anywhere is caught, at the latest by the checksum.
            std::string bad = packed;
            bad[bad.size() / 2] ^= 0x55;
            CHECK_FALSE(vx::InflateWithin(bad.data(), bad.size(), n, out));
            CHECK(out.empty());
            CHECK_FALSE(vx::InflateWithin(packed.data(), packed.size() - 1, n, out));
            CHECK(out.empty());
        }
    }
    std::string out;
    // A null pointer with a nonzero size is refused like a bad stream.
    CHECK_FALSE(vx::InflateWithin(nullptr, 5, 100, out));
    CHECK_FALSE(vx::InflateWithin("not a zlib stream", 17, 100, out));
}

TEST_CASE("deflate: InflateWithin makes room as the output arrives, never for a size the data does not hold")
{
    const std::size_t mib = std::size_t(1) << 20;
    // 256 MiB of zeros in some 250 KiB: the densest deflate gets. Python takes seconds to pack it,
    // so the subcases share one run; none of them changes it.
    static const auto bomb = tsupport::RunPython(
        "import sys, zlib; sys.stdout.buffer.write(zlib.compress(bytes(256 << 20), 9))", {}, "");
    REQUIRE(bomb.exitCode == 0);
    const std::string& packed = bomb.out;
    std::string out;

    SUBCASE("a limit of 1 GiB over data that breaks off early takes a few MiB, not the limit")
    {
        // A sound start, then noise: what a record that claims far more than it holds looks like.
        auto rng = tsupport::MakeRng();
        // Deflate expands at most about 1030 to 1, so these 1024 bytes yield roughly 1 MiB before
        // the noise breaks the stream. That leaves 16 MiB as a generous bound.
        std::string lying = packed.substr(0, 1024);
        while (lying.size() < mib)
            lying.push_back(char(rng()));
        // Starts after the input is built, so that the input's own megabyte stays out of the
        // measurement.
        tsupport::HeapWatch watch;
        CHECK_FALSE(vx::InflateWithin(lying.data(), lying.size(), std::size_t(1) << 30, out));
        const std::size_t growth = watch.stop();
        CAPTURE(growth);
        CHECK(growth < 16 * mib);
        CHECK(out.empty());
    }
    SUBCASE("a bomb past its limit stops at the limit")
    {
        tsupport::HeapWatch watch;
        // The data would run to 256 MiB, four times the limit, so the call has to give up part
        // way.
        CHECK_FALSE(vx::InflateWithin(packed.data(), packed.size(), 64 * mib, out));
        const std::size_t growth = watch.stop();
        CAPTURE(growth);
        // The last step of growth holds the old half beside the new whole: 96 MiB.
        CHECK(growth < 104 * mib);
        CHECK(out.empty());
    }
    SUBCASE("the same bomb within its limit is read whole")
    {
        // The limit equals the real size, so the last byte must still be accepted.
        REQUIRE(vx::InflateWithin(packed.data(), packed.size(), 256 * mib, out));
        CHECK(out.size() == 256 * mib);
        CHECK(out.find_first_not_of('\0') == std::string::npos);
    }
}

TEST_CASE("deflate: DeflateInto starts clean after a full output or another level, on every thread")
{
    auto rng = tsupport::MakeRng();
    const std::string in = Sample(rng, 20000);
    std::vector<char> room(std::size_t(vx::DeflateBound(in.size())));
    // The stream of `in` at a level, made after whatever the thread deflated before.
    const auto pack = [&](int level, std::size_t capacity) {
        std::size_t n = 0;
        // An empty string stands for failure. It cannot be mistaken for a result, as a finished
        // stream has at least its header and checksum.
        if (!vx::DeflateInto(in.data(), in.size(), room.data(), std::min(capacity, room.size()), n, level))
            return std::string();
        return std::string(room.data(), n);
    };
    const std::string first = pack(vx::kDeflateDefaultLevel, room.size());
    const std::string best = pack(vx::kDeflateBestLevel, room.size());
    REQUIRE_FALSE(first.empty());
    CHECK(PythonInflate(first) == in);
    CHECK(PythonInflate(best) == in);
    // Forty bytes are too few for this input, so the compressor is stopped in the middle of a
    // stream.
    CHECK(pack(vx::kDeflateDefaultLevel, 40).empty());
    const std::string fast = pack(vx::kDeflateFastLevel, room.size());
    // Proves that the level changes the bytes. Without that, the next two comparisons could not
    // tell a leftover level from the right one.
    CHECK(fast != first);
    CHECK(PythonInflate(fast) == in);
    CHECK(pack(vx::kDeflateDefaultLevel, room.size()) == first);
    CHECK(pack(vx::kDeflateBestLevel, room.size()) == best);

    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            std::vector<char> mine(room.size());
            for (int k = 0; k < 100; ++k) {
                const bool cramped = (k + t) % 5 == 0;
                std::size_t n = 0;
                const bool ok =
                    vx::DeflateInto(in.data(), in.size(), mine.data(), cramped ? 40 : mine.size(), n);
                // Success is wanted exactly when the call is not cramped. The level is left out
                // here, so the match with first also ties the default argument to
                // kDeflateDefaultLevel.
                if (ok == cramped || (ok && std::string(mine.data(), n) != first))
                    ++wrong;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    CHECK(wrong == 0);
}

TEST_CASE("deflate: streaming deflater and inflater in uneven pieces")
{
    auto rng = tsupport::MakeRng();
    const std::string in = Sample(rng, 200000);
    vx::zlib_deflater deflater(vx::kDeflateBestLevel);
    REQUIRE(deflater.good());
    std::string packed;
    for (std::size_t pos = 0; pos < in.size();) {
        // A piece has at least one byte, so the loop moves on each time, and the minimum stops it
        // at the end of the input.
        const std::size_t k = std::min<std::size_t>(in.size() - pos, 1 + rng() % 70000);
        REQUIRE(deflater.Write(in.data() + pos, k, false, packed));
        pos += k;
    }
    // The last call brings no data, just the end flag, which writes out what is still held back
    // and the checksum.
    REQUIRE(deflater.Write(nullptr, 0, true, packed));
    CHECK(deflater.finished());
    CHECK_FALSE(deflater.Write("x", 1, false, packed));
    // Checked after the refused write, so it also shows that the refusal added nothing to the
    // stream.
    CHECK(PythonInflate(packed) == in);

    vx::zlib_inflater inflater;
    inflater.SetInput(packed.data(), packed.size());
    std::string out;
    // Testing good() as well keeps a failed stream from looping forever.
    while (!inflater.finished() && inflater.good()) {
        std::string piece(1 + rng() % 50000, '\0');
        // Read may deliver less than asked, so the piece is cut to the count it returns before it
        // is joined on.
        piece.resize(inflater.Read(&piece[0], piece.size()));
        out += piece;
    }
    CHECK(inflater.good());
    CHECK(out == in);

    vx::zlib_inflater cut;
    cut.SetInput(packed.data(), packed.size() / 2);
    std::string sink(in.size(), '\0');
    // With half the input Read hands over what it can decode, and good() turns false because the
    // stream has not reached its end.
    CHECK(cut.Read(&sink[0], sink.size()) < in.size());
    CHECK_FALSE(cut.good());
}

TEST_CASE("deflate: arrays of 4- and 2-byte elements")
{
    std::vector<float> heights(1000);
    std::iota(heights.begin(), heights.end(), -3.5f);
    std::vector<std::uint8_t> fast, best;
    REQUIRE(vx::deflateArray(heights.data(), int(heights.size()), fast, false));
    REQUIRE(vx::deflateArray(heights.data(), int(heights.size()), best, true));
    CHECK((fast[0] == 0x78 && fast[1] == 0x01));
    CHECK((best[0] == 0x78 && best[1] == 0xDA));
    std::vector<std::uint8_t> plain;
    REQUIRE(vx::deflateArray(heights.data(), int(heights.size()), plain));
    // Leaving out the last argument means the best level.
    CHECK(plain == best);
    for (const auto* stream : {&fast, &best}) {
        std::vector<float> back(1000);
        REQUIRE(vx::inflateArray(*stream, back.data(), back.size()));
        CHECK(back == heights);
        // The stream records no element type: the same 4000 bytes read as integers with the bits
        // of the floats.
        std::vector<std::int32_t> asInts(1000);
        REQUIRE(vx::inflateArray(*stream, asInts.data(), asInts.size()));
        CHECK(std::memcmp(asInts.data(), heights.data(), 4000) == 0);
    }

    std::vector<std::uint16_t> counts(100);
    std::iota(counts.begin(), counts.end(), std::uint16_t(7));
    // The target holds 100 elements, or 200 bytes. Streams of 198 and 202 bytes are both refused:
    // the array must be filled exactly.
    for (int n : {99, 100, 101}) {
        CAPTURE(n);
        std::vector<std::uint8_t> packed;
        std::vector<std::uint16_t> source(std::size_t(n), 3);
        REQUIRE(vx::deflateArray(source.data(), n, packed, true));
        std::vector<std::uint16_t> back(100);
        CHECK(vx::inflateArray(packed, back.data(), back.size()) == (n == 100));
    }
    std::vector<std::uint8_t> untouched{1, 2, 3};
    // A negative count fails before the output is touched.
    CHECK_FALSE(vx::deflateArray(heights.data(), -1, untouched));
    CHECK(untouched == std::vector<std::uint8_t>{1, 2, 3});
    std::vector<std::uint8_t> none;
    // Zero elements may come with a null pointer, and the result is a valid stream that reads back
    // as zero elements.
    REQUIRE(vx::deflateArray(static_cast<const float*>(nullptr), 0, none));
    CHECK(vx::inflateArray(none, static_cast<float*>(nullptr), 0));
}

TEST_CASE("deflate: with progress and cancellation")
{
    auto rng = tsupport::MakeRng();
    const std::string in = Sample(rng, 400000);
    auto node = std::make_shared<vx::progress>();
    std::string out;
    REQUIRE(vx::deflateStringWithProgress(in, out, node));
    CHECK(node->GetPercentComplete() == 1.0);
    std::string plain;
    REQUIRE(vx::deflateString(in, plain));
    // Reporting progress must not alter the bytes.
    CHECK(out == plain);

    // Cancelled before the work started.
    auto parent = std::make_shared<vx::progress>();
    parent->SetChildCount(1);
    auto child = parent->GetChild(0);
    // The parent is killed while the work gets the child, so the cancellation has to reach down to
    // it.
    parent->Kill();
    out = "stale";
    CHECK_FALSE(vx::deflateStringWithProgress(in, out, child));
    CHECK(out.empty());

    // Cancelled from another thread while it runs.
    std::string noise(16 << 20, '\0');
    for (auto& c : noise)
        c = char(rng());
    auto running = std::make_shared<vx::progress>();
    std::atomic<bool> done{false};
    std::thread killer([&] {
        // Waits for the first sign of progress, so that Kill lands in running work. The done flag
        // ends the wait if the call returns without reporting any.
        while (!done && running->GetPercentComplete() == 0.0)
            std::this_thread::yield();
        running->Kill();
    });
    out = "stale";
    const bool finished = vx::deflateStringWithProgress(noise, out, running);
    // Must be set before the join, or a killer still waiting for progress would never return.
    done = true;
    killer.join();
    CHECK_FALSE(finished);
    CHECK(out.empty());
}
