/*
 * Packs binary values into a zlib stream held in memory and unpacks them again. The writer gathers
 * bytes in a staging block, and Compress passes each full block through the deflater into
 * m_output. Asking for the data ends the stream, so it must come after the last write. The reader
 * keeps the compressed bytes and inflates them as Read asks. On both sides a failure is lasting:
 * later calls move no more data. The self-tests at the end run both classes against each other.
 */
#include "base/serial/BinaryfileCompressed.h"

#include "base/serial/deflate.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace vx {
namespace {

// Staging many small values into blocks keeps the compressor from being called per value.
constexpr std::size_t kStagingSize = 32768;

} // namespace

binary_file_writer_compressed::binary_file_writer_compressed()
    : m_deflater(std::make_unique<zlib_deflater>(kDeflateBestLevel))
{
    m_staging.reserve(kStagingSize);
    // A deflater that did not start makes the writer fail from the outset: Write returns 0 and
    // GetData gives an empty string.
    m_failed = !m_deflater->good();
}

// Defined here because the header merely declares zlib_deflater, and unique_ptr needs the complete
// type to destroy it.
binary_file_writer_compressed::~binary_file_writer_compressed() = default;

bool binary_file_writer_compressed::Compress(bool finish) const
{
    if (m_failed || !m_deflater)
        return false;
    if (!m_deflater->Write(m_staging.data(), m_staging.size(), finish, m_output))
        m_failed = true;
    // Cleared on failure too, so the staged bytes are lost. Clearing keeps the reserved capacity
    // for the next block.
    m_staging.clear();
    // A finished or failed stream takes no more input.
    if (m_failed || finish)
        m_deflater.reset();
    if (finish)
        m_finished = true;
    return !m_failed;
}

void binary_file_writer_compressed::Finish() const
{
    if (m_finished)
        return;
    // Runs even with nothing staged, so that a writer which received no bytes still ends its
    // stream.
    Compress(true);
    // Set here as well because Compress returns early on a failed writer without marking it
    // finished.
    m_finished = true;
    m_deflater.reset();
}

// With empty staging, 70000 bytes become two compressed blocks of 32768 and 4464 bytes left
// staged. A full count means accepted, not yet compressed, so an error may show up at a later
// call; good() after GetData gives the final answer.
std::size_t binary_file_writer_compressed::Write(std::size_t len, const void* data)
{
    if (m_failed || m_finished || len == 0)
        return 0;
    const auto* in = static_cast<const char*>(data);
    std::size_t taken = 0;
    while (taken < len) {
        // Never zero: a block that reaches kStagingSize is compressed and cleared before the next
        // pass, so the loop advances.
        const std::size_t n = std::min(len - taken, kStagingSize - m_staging.size());
        m_staging.insert(m_staging.end(), in + taken, in + taken + n);
        if (m_staging.size() == kStagingSize && !Compress(false))
            return taken; // the bytes of the failed block were not taken
        taken += n;
    }
    return len;
}

void binary_file_writer_compressed::Close()
{
    Finish();
}

const std::string& binary_file_writer_compressed::GetData() const
{
    Finish();
    return m_output;
}

std::string& binary_file_writer_compressed::GetData()
{
    Finish();
    return m_output;
}

bool binary_file_writer_compressed::Flush(bool finish)
{
    // The deflater is gone by now, so the answer is how the stream ended.
    if (m_finished)
        return !m_failed;
    return Compress(finish);
}

binary_file_reader_compressed::binary_file_reader_compressed(std::vector<char>&& data)
    : m_input(std::move(data))
{
    Start();
}

binary_file_reader_compressed::binary_file_reader_compressed(const std::string& data)
    : m_input(data.begin(), data.end())
{
    Start();
}

binary_file_reader_compressed::~binary_file_reader_compressed() = default;

void binary_file_reader_compressed::Start()
{
    m_inflater = std::make_unique<zlib_inflater>();
    m_failed = !m_inflater->good();
    // The bytes stay in m_input, unchanged, so this pointer remains valid for the life of the
    // reader.
    m_inflater->SetInput(m_input.data(), m_input.size());
    // Empty input counts as the end of the data rather than as damage: Read gives 0 while good()
    // still holds.
    m_atEnd = m_input.empty();
}

std::size_t binary_file_reader_compressed::Read(std::size_t len, void* dst)
{
    if (m_failed || m_atEnd || len == 0 || !m_inflater)
        return 0;
    const std::size_t n = m_inflater->Read(dst, len);
    m_produced += n;
    // Checked after inflating, so dst may already hold bytes although 0 is returned. Reaching the
    // limit exactly is allowed: with a limit of 120, two reads of 60 pass and the next byte fails.
    if (m_produced > m_limit) {
        m_failed = true;
        return 0;
    }
    // Bytes inflated before the damage was met are still returned; the failure shows in good() and
    // stops the next read.
    if (!m_inflater->good())
        m_failed = true;
    else if (m_inflater->finished())
        m_atEnd = true;
    return n;
}

// m_failed is left alone, so good() still tells how reading went.
void binary_file_reader_compressed::Close()
{
    m_atEnd = true;
    m_inflater.reset();
}

} // namespace vx

// Start-up self-test: data of many sizes, in runs of equal bytes, through the deflating writer
// and back. The bytes come from the C library's generator seeded per size, so they differ between
// platforms; the round trip must hold for any of them.
namespace {

// The length must be a multiple of 4, because the loops below take four bytes at a time without
// checking for a shorter tail.
bool test_round_trip(int length, unsigned int seed)
{
    std::srand(seed);
    const std::size_t size = static_cast<std::size_t>(length);
    std::vector<unsigned char> data(size, 0);
    for (std::size_t i = 0; i < size;) {
        const int v = std::rand();
        // May be 0, in which case i stays put and the next pass draws again.
        std::size_t n = static_cast<std::size_t>(std::rand() % 16);
        if (i + n > size)
            n = size - i;
        std::fill(data.begin() + std::ptrdiff_t(i), data.begin() + std::ptrdiff_t(i + n),
                  static_cast<unsigned char>(v & 0xFF));
        i += n;
    }

    vx::binary_file_writer_compressed writer;
    for (std::size_t i = 0; i < size; i += 4) {
        // Packed and unpacked with the same shifts, so bytes 01 02 03 04 travel as 0x01020304
        // whatever the machine's byte order.
        const unsigned int word = (unsigned(data[i]) << 24) | (unsigned(data[i + 1]) << 16) |
                                  (unsigned(data[i + 2]) << 8) | unsigned(data[i + 3]);
        writer.WriteUInt32(word);
    }
    const std::string& compressed = writer.GetData();
    std::vector<char> bytes(compressed.begin(), compressed.end());
    vx::binary_file_reader_compressed reader(std::move(bytes));

    std::vector<unsigned char> back(size, 0);
    for (std::size_t i = 0; i < size; i += 4) {
        unsigned int word = 0;
        reader.ReadUInt32(word);
        back[i] = static_cast<unsigned char>(word >> 24);
        back[i + 1] = static_cast<unsigned char>(word >> 16);
        back[i + 2] = static_cast<unsigned char>(word >> 8);
        back[i + 3] = static_cast<unsigned char>(word);
    }
    return size == 0 || data == back;
}

} // namespace

// clang-format off
TEST_CASE("Binary file compressed round trip test")
{
    const std::pair<unsigned int, std::uint64_t> cases[] = {
        {12345, 1000},    {67890, 5000},    {24680, 10000},   {13579, 50000},
        {98765, 100000},  {11111, 250000},  {22222, 500000},  {33333, 750000},
        {44444, 1000000}, {55555, 2000000}, {55555, 20000000},
    };
    for (const auto& c : cases) {
        const unsigned int seed = c.first;
        const int length = static_cast<int>(c.second);
        // The seed and length make each name distinct, which doctest needs to tell apart subcases
        // declared on one line of a loop.
        SUBCASE(("Seed: " + std::to_string(seed) + ", Length: " + std::to_string(c.second)).c_str()) {
            CHECK(test_round_trip(length, seed));
        }
    }

    SUBCASE("Large string test") {
        // About 305 staging blocks long, and highly compressible, so a small stream must inflate
        // to a large result.
        const std::size_t large_string_size = 10000000;
        const std::string large_string(large_string_size, 'A');
        vx::binary_file_writer_compressed writer;
        const bool writeOK = writer.WriteString(large_string);
        const std::string compressed = writer.GetData();
        CHECK(writeOK);
        vx::binary_file_reader_compressed reader(compressed);
        std::string decompressed_string;
        const bool readOk = reader.ReadString(decompressed_string);
        const std::size_t bytes_read = decompressed_string.size();
        CHECK(readOk);
        CHECK(bytes_read == large_string_size);
        CHECK(decompressed_string == large_string);
    }
}
// clang-format on
