// Throughput of the binary forms: the CRC that every archive feeds, typed values into the plain
// and the compressed tagged writers, and one-call deflate of the same bytes as the baseline the
// compressed writer's staging has to stay close to.

#include "base/serial/archive.h"
#include "base/serial/BinaryfileCompressed.h"
#include "base/serial/binaryfile.h"
#include "base/serial/crc32.h"
#include "base/serial/deflate.h"

#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <string>

namespace {

// Builds the heights as a random walk from a fixed seed, so the writer, deflate and reader
// benchmarks all work on the same bytes for the same count.
std::string HeightBytes(std::size_t count)
{
    // Heights of a gently varying relief: compressible, but not trivially.
    vx::binary_file_writer_string w;
    std::mt19937 rng(7);
    double z = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // The remainder is cast to int before 4 is subtracted, since the generator's unsigned type
        // would wrap below zero. Remainders 0 to 8 give steps of -0.04 to 0.04.
        z += static_cast<double>(static_cast<int>(rng() % 9) - 4) * 0.01;
        w.WriteFloat(static_cast<float>(z));
    }
    return w.GetData();
}

void BM_UpdateCRC32(benchmark::State& state)
{
    const std::string data(static_cast<std::size_t>(state.range(0)), 'x');
    for (auto _ : state) {
        std::uint32_t crc = 0;
        vx::UpdateCRC32(crc, data.data(), static_cast<std::ptrdiff_t>(data.size()));
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_UpdateCRC32)->Arg(64)->Arg(1 << 20);

// Baseline: the plain byte-at-a-time loop over the 256-entry table.
std::uint32_t ByteWiseCRC32(const unsigned char* p, std::size_t n)
{
    // The table is built on the first call and kept, so later calls pay only for the check that it
    // exists.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            // Eight shifts, one for each bit of the index, lowest bit first to suit the reflected
            // polynomial. Index 128 shifts down to 1 in seven rounds, and the eighth turns it into
            // 0xEDB88320.
            for (int k = 0; k < 8; ++k)
                c = (c & 1u) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
            t[i] = c;
        }
        return t;
    }();
    // CRC-32 starts from all ones and ends with a complement, so empty input gives 0.
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i)
        c = table[(c ^ p[i]) & 0xFFu] ^ (c >> 8);
    return ~c;
}

void BM_ByteWiseCRC32(benchmark::State& state)
{
    const std::string data(static_cast<std::size_t>(state.range(0)), 'x');
    for (auto _ : state)
        benchmark::DoNotOptimize(
            ByteWiseCRC32(reinterpret_cast<const unsigned char*>(data.data()), data.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ByteWiseCRC32)->Arg(64)->Arg(1 << 20);

void BM_ArchiveBufferOutDoubles(benchmark::State& state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        // A new archive in each iteration keeps the output from growing across passes, and its
        // construction is part of the measured time. For 262144 doubles the payload is 2097152
        // bytes.
        vx::archive_buffer_out out(count * 8);
        for (std::size_t i = 0; i < count; ++i)
            out << static_cast<double>(i);
        benchmark::DoNotOptimize(out.GetBuffer().data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * count * 8));
}
BENCHMARK(BM_ArchiveBufferOutDoubles)->Arg(1 << 18);

// Many small typed values, as the relief model writes them.
template <class Writer> void WriteFloats(benchmark::State& state)
{
    const std::string bytes = HeightBytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        Writer w;
        // Makes one call for every four bytes, 1048576 calls for the registered argument, so the
        // cost per call dominates over copying. The length must be a multiple of four, or the last
        // call would read past the end of the string.
        for (std::size_t at = 0; at < bytes.size(); at += 4)
            w.WriteBytes(4, bytes.data() + at);
        // Fetching the data belongs to the timed work, so anything a writer puts off until then is
        // counted too.
        benchmark::DoNotOptimize(w.GetData().data());
    }
    // Counts the bytes before compression, which makes the rates of the plain writer, the
    // compressed writer and the one-call deflate directly comparable.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_PlainWriterFloats(benchmark::State& state)
{
    WriteFloats<vx::binary_file_writer_string>(state);
}
BENCHMARK(BM_PlainWriterFloats)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_CompressedWriterFloats(benchmark::State& state)
{
    WriteFloats<vx::binary_file_writer_compressed>(state);
}
BENCHMARK(BM_CompressedWriterFloats)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_DeflateOneCall(benchmark::State& state)
{
    const std::string bytes = HeightBytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // The output string is new in each pass, so its allocation is timed as well.
        std::string out;
        vx::deflateString(bytes, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_DeflateOneCall)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_CompressedReaderFloats(benchmark::State& state)
{
    const std::string bytes = HeightBytes(static_cast<std::size_t>(state.range(0)));
    vx::binary_file_writer_compressed w;
    // The input is compressed once, before the loop, so only reading is measured.
    w.WriteBytes(bytes.size(), bytes.data());
    const std::string z = w.GetData();
    for (auto _ : state) {
        // Reading runs until ReadFloat fails, which leaves the reader used up, so each pass needs
        // a new one over the same compressed string.
        vx::binary_file_reader_compressed r(z);
        float f = 0;
        while (r.ReadFloat(f))
            benchmark::DoNotOptimize(f);
    }
    // The rate refers to the uncompressed bytes, not to the shorter string that is read.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_CompressedReaderFloats)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

} // namespace
