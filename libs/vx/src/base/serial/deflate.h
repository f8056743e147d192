#pragma once
// Deflate and inflate of byte strings as zlib streams (RFC 1950). This unit is the only one that
// talks to zlib and libdeflate: one-call forms for buffers of known size, streaming forms for
// callers that feed or drain data piece by piece, and the string and array helpers of the document
// and the sender.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx {

class progress;

// Nothing we inflate may grow past this, whatever sizes the data claims: a crafted document must
// not be able to exhaust memory. It is also SQLite's default limit for one value.
constexpr std::size_t kInflateLimit = std::size_t(1) << 30;

constexpr int kDeflateDefaultLevel = -1; // zlib's default, level 6
constexpr int kDeflateBestLevel = 9;
constexpr int kDeflateFastLevel = 1;

// Largest zlib stream that deflate can make of n bytes.
std::uint64_t DeflateBound(std::uint64_t n);

// Most bytes a zlib stream of n bytes can inflate to: deflate never expands more than 1032 to 1.
std::uint64_t InflateBound(std::uint64_t n);

// Compresses n bytes into dst (capacity bytes) as one zlib stream. False when it does not fit or
// zlib fails; produced then means nothing.
bool DeflateInto(const void* src, std::size_t n, void* dst, std::size_t capacity, std::size_t& produced,
                 int level = kDeflateDefaultLevel);

// Inflates the zlib stream at the start of src into dst. True when the stream ends within capacity
// bytes; bytes after the end of the stream are ignored. A damaged or truncated stream, or one that
// needs more room, gives false.
bool InflateInto(const void* src, std::size_t n, void* dst, std::size_t capacity, std::size_t& produced);

// Inflates the zlib stream at the start of src into out, which grows as the output arrives and
// never past limit bytes: a stream that would give more fails as soon as it does, so a crafted
// size or a bomb costs no more memory than its limit, and one that gives less costs what it gives.
// False for a damaged or truncated stream, one past the limit, or when memory runs out (no
// exception leaves); out is then empty.
bool InflateWithin(const void* src, std::size_t n, std::size_t limit, std::string& out);

// Incremental deflate: feed input in pieces, collect the zlib stream as it comes.
class zlib_deflater
{
public:
    explicit zlib_deflater(int level = kDeflateDefaultLevel);
    ~zlib_deflater();
    zlib_deflater(const zlib_deflater&) = delete;
    zlib_deflater& operator=(const zlib_deflater&) = delete;

    // False when zlib could not be set up or has reported an error.
    bool good() const { return m_good; }
    bool finished() const { return m_finished; }

    // Compresses n bytes and appends the output produced so far to out; with finish the stream is
    // completed (n may be 0). False on an error, or when called after the stream was finished.
    bool Write(const void* data, std::size_t n, bool finish, std::string& out);

    // One step of compression for callers that count windows: compresses what it can of the input
    // into window (at most windowSize bytes) and reports how much of each was used.
    enum class step_result
    {
        more,  // call again: input is left or output is pending
        done,  // the stream is complete
        error, // zlib failed; the deflater is no longer good
    };
    step_result Step(const void* in, std::size_t inSize, std::size_t& consumed, void* window,
                     std::size_t windowSize, std::size_t& produced, bool finish);

private:
    struct state;
    std::unique_ptr<state> m_state;
    bool m_good = false;
    bool m_finished = false;
};

// Incremental inflate over an input that the caller keeps alive.
class zlib_inflater
{
public:
    zlib_inflater();
    ~zlib_inflater();
    zlib_inflater(const zlib_inflater&) = delete;
    zlib_inflater& operator=(const zlib_inflater&) = delete;

    bool good() const { return m_good; }
    // True once the end of the zlib stream has been read.
    bool finished() const { return m_finished; }

    // The whole compressed input; it is consumed by later reads and must outlive them.
    void SetInput(const void* data, std::size_t n);

    // Inflates into dst until len bytes came out, the stream ended, or an error (including input
    // that runs out before the stream ends). Returns the bytes produced; good() tells errors apart.
    std::size_t Read(void* dst, std::size_t len);

private:
    struct state;
    std::unique_ptr<state> m_state;
    bool m_good = false;
    bool m_finished = false;
};

// out receives the zlib stream of in at level 9.
bool deflateString(const std::string& in, std::string& out);
// out receives the bytes inflated from the zlib stream in; false for a damaged or truncated
// stream (out then holds what was inflated before) or output beyond kInflateLimit.
bool inflateString(const std::string& in, std::string& out);
// As deflateString, one step of the node per 32 KiB window of output against a total of the
// input's 32 KiB windows; the node is marked complete at the end. When the node is killed, out is
// emptied and the result is false.
bool deflateStringWithProgress(const std::string& in, std::string& out,
                               std::shared_ptr<vx::progress>& progress);

// Arrays of 4- and 2-byte elements taken as raw bytes in memory order. count must not be negative.
bool deflateArray(const float* data, int count, std::vector<std::uint8_t>& out);
bool deflateArray(const float* data, int count, std::vector<std::uint8_t>& out, bool best);
bool deflateArray(const std::uint16_t* data, int count, std::vector<std::uint8_t>& out, bool best);

// Inflates straight into the caller's array; true only when the stream ends exactly after
// count elements.
bool inflateArray(const std::vector<std::uint8_t>& in, float* data, std::size_t count);
bool inflateArray(const std::vector<std::uint8_t>& in, std::int32_t* data, std::size_t count);
bool inflateArray(const std::vector<std::uint8_t>& in, std::uint16_t* data, std::size_t count);

} // namespace vx
