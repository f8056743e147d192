#include "base/serial/deflate.h"

#include "base/threads/progress.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>

namespace vx {

namespace {

// zlib counts input and output in unsigned int; longer buffers go through in pieces.
constexpr std::size_t kMaxPiece = std::size_t(1) << 30;
// Output window of the whole-buffer loops.
constexpr std::size_t kWindow = 32768;

uInt Piece(std::size_t n)
{
    return static_cast<uInt>(std::min(n, kMaxPiece));
}

const Bytef* AsBytes(const void* p)
{
    return static_cast<const Bytef*>(p);
}

// Deflates [data, data + n) window by window; each window's bytes go to sink. afterWindow, when
// given, runs after each window and stops the loop by returning false. False on a zlib error or
// when stopped; true when the stream was completed.
bool DeflateWindows(const void* data, std::size_t n, int level,
                    const std::function<void(const unsigned char*, std::size_t)>& sink,
                    const std::function<bool()>& afterWindow, bool& initFailed)
{
    zlib_deflater deflater(level);
    initFailed = !deflater.good();
    if (initFailed)
        return false;
    unsigned char window[kWindow];
    const auto* in = static_cast<const unsigned char*>(data);
    std::size_t left = n;
    for (;;) {
        std::size_t used = 0, made = 0;
        const auto r = deflater.Step(in, left, used, window, sizeof window, made, true);
        in += used;
        left -= used;
        sink(window, made);
        if (r == zlib_deflater::step_result::error)
            return false;
        if (afterWindow && !afterWindow())
            return false;
        if (r == zlib_deflater::step_result::done)
            return true;
    }
}

template <typename Element>
bool DeflateElements(const Element* data, int count, std::vector<std::uint8_t>& out, int level)
{
    if (count < 0 || (count > 0 && data == nullptr))
        return false;
    const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(Element);
    bool initFailed = false;
    std::vector<std::uint8_t> result;
    const bool ok = DeflateWindows(
        data, bytes, level,
        [&result](const unsigned char* p, std::size_t k) { result.insert(result.end(), p, p + k); }, {},
        initFailed);
    if (initFailed)
        return false;
    out = std::move(result);
    return ok;
}

template <typename Element>
bool InflateElements(const std::vector<std::uint8_t>& in, Element* data, std::size_t count)
{
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(Element) || (count > 0 && data == nullptr))
        return false;
    const std::size_t bytes = count * sizeof(Element);
    std::size_t produced = 0;
    return InflateInto(in.data(), in.size(), data, bytes, produced) && produced == bytes;
}

} // namespace

std::uint64_t DeflateBound(std::uint64_t n)
{
    // zlib's compressBound, kept in 64 bits whatever uLong is.
    return n + (n >> 12) + (n >> 14) + (n >> 25) + 13;
}

std::uint64_t InflateBound(std::uint64_t n)
{
    // A length-258 match coded in two bits is the densest deflate can get: 1032 bytes per byte.
    // The slack covers streams too short for the ratio to apply.
    if (n > std::numeric_limits<std::uint64_t>::max() / 1032 - 1)
        return std::numeric_limits<std::uint64_t>::max();
    return n * 1032 + 1032;
}

namespace {

// One deflate stream per thread, reset between calls: a document save compresses thousands of
// small records, and each new stream (some 270 KiB of tables, freed again at once) made the
// allocator hand memory back to the system and fault it in again for every record.
class ThreadDeflater
{
public:
    ThreadDeflater() = default;
    ~ThreadDeflater() { drop(); }
    ThreadDeflater(const ThreadDeflater&) = delete;
    ThreadDeflater& operator=(const ThreadDeflater&) = delete;

    // The stream ready for a new input at this level; null when zlib could not be set up.
    z_stream* fresh(int level)
    {
        if (m_good && (m_level != level || deflateReset(&m_zs) != Z_OK))
            drop();
        if (!m_good) {
            m_zs = z_stream{};
            m_good = deflateInit(&m_zs, level) == Z_OK;
            m_level = level;
        }
        return m_good ? &m_zs : nullptr;
    }

private:
    void drop()
    {
        if (m_good)
            deflateEnd(&m_zs);
        m_good = false;
    }

    z_stream m_zs{};
    int m_level = 0;
    bool m_good = false;
};

} // namespace

bool DeflateInto(const void* src, std::size_t n, void* dst, std::size_t capacity, std::size_t& produced,
                 int level)
{
    produced = 0;
    thread_local ThreadDeflater deflater;
    z_stream* stream = deflater.fresh(level);
    if (!stream)
        return false;
    z_stream& zs = *stream;
    const Bytef* in = AsBytes(src);
    std::size_t inLeft = n;
    auto* out = static_cast<Bytef*>(dst);
    std::size_t outLeft = capacity;
    bool ended = false;
    while (outLeft > 0) {
        zs.next_in = const_cast<Bytef*>(in);
        zs.avail_in = Piece(inLeft);
        zs.next_out = out;
        zs.avail_out = Piece(outLeft);
        const uInt inBefore = zs.avail_in, outBefore = zs.avail_out;
        const int ret = deflate(&zs, zs.avail_in == inLeft ? Z_FINISH : Z_NO_FLUSH);
        in += inBefore - zs.avail_in;
        inLeft -= inBefore - zs.avail_in;
        out += outBefore - zs.avail_out;
        outLeft -= outBefore - zs.avail_out;
        produced += outBefore - zs.avail_out;
        if (ret == Z_STREAM_END) {
            ended = true;
            break;
        }
        if (ret != Z_OK)
            break;
    }
    // The caller's buffers must not stay referenced by the kept stream.
    zs.next_in = nullptr;
    zs.next_out = nullptr;
    return ended;
}

namespace {

// One decompressor per thread, kept: a document load inflates thousands of small records.
struct ThreadDecompressor
{
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    ThreadDecompressor() = default;
    ~ThreadDecompressor() { libdeflate_free_decompressor(d); }
    ThreadDecompressor(const ThreadDecompressor&) = delete;
    ThreadDecompressor& operator=(const ThreadDecompressor&) = delete;
};

} // namespace

// The whole stream is in memory and the output has a known bound, so libdeflate decodes it in one
// call, checksum included, and faster than zlib's stream: inflating the records was a sixth of
// opening a large design.
bool InflateInto(const void* src, std::size_t n, void* dst, std::size_t capacity, std::size_t& produced)
{
    produced = 0;
    thread_local ThreadDecompressor decompressor;
    if (!decompressor.d || (!src && n > 0))
        return false;
    unsigned char none = 0;
    std::size_t used = 0, made = 0;
    const libdeflate_result result = libdeflate_zlib_decompress_ex(
        decompressor.d, src ? src : &none, src ? n : 0, dst ? dst : &none, dst ? capacity : 0, &used, &made);
    if (result != LIBDEFLATE_SUCCESS)
        return false;
    produced = made;
    return true;
}

namespace {

// Up to this much output is made room for at once and inflated in one call; beyond it the
// buffer grows with what the stream really gives.
constexpr std::size_t kWholeBuffer = std::size_t(1) << 20;

// Moves the first `made` bytes of out into a buffer of exactly `room` bytes: a string's own
// growth doubles its capacity, which near the limit held three times the output at once.
void GrowTo(std::string& out, std::size_t made, std::size_t room)
{
    std::string bigger(room, '\0');
    if (made > 0)
        std::memcpy(&bigger[0], out.data(), made);
    out.swap(bigger);
}

bool InflateGrowing(const void* src, std::size_t n, std::size_t limit, std::string& out)
{
    zlib_inflater inflater;
    if (!inflater.good())
        return false;
    inflater.SetInput(src, n);
    std::size_t room = std::min(limit, std::max(kWholeBuffer, n < limit / 4 ? 4 * n : limit));
    std::size_t made = 0;
    GrowTo(out, made, room);
    for (;;) {
        made += inflater.Read(&out[made], room - made);
        if (!inflater.good())
            return false;
        if (inflater.finished())
            break;
        if (made == limit) {
            // Full at the limit: only the end of the stream may follow.
            char probe = 0;
            if (inflater.Read(&probe, 1) != 0 || !inflater.finished())
                return false;
            break;
        }
        room = room > limit / 2 ? limit : 2 * room;
        GrowTo(out, made, room);
    }
    out.resize(made);
    return true;
}

} // namespace

bool InflateWithin(const void* src, std::size_t n, std::size_t limit, std::string& out)
{
    out.clear();
    if (!src && n > 0)
        return false;
    try {
        bool ok = false;
        if (limit <= kWholeBuffer) {
            out.resize(limit);
            std::size_t made = 0;
            ok = InflateInto(src, n, out.empty() ? nullptr : &out[0], limit, made);
            if (ok)
                out.resize(made);
        } else {
            ok = InflateGrowing(src, n, limit, out);
        }
        if (!ok)
            std::string().swap(out);
        return ok;
    } catch (const std::bad_alloc&) {
        std::string().swap(out);
        return false;
    } catch (const std::length_error&) {
        std::string().swap(out);
        return false;
    }
}

struct zlib_deflater::state
{
    z_stream zs{};
};

zlib_deflater::zlib_deflater(int level) : m_state(std::make_unique<state>())
{
    m_good = deflateInit(&m_state->zs, level) == Z_OK;
    if (!m_good)
        m_state.reset();
}

zlib_deflater::~zlib_deflater()
{
    if (m_state)
        deflateEnd(&m_state->zs);
}

zlib_deflater::step_result zlib_deflater::Step(const void* in, std::size_t inSize, std::size_t& consumed,
                                               void* window, std::size_t windowSize, std::size_t& produced,
                                               bool finish)
{
    consumed = 0;
    produced = 0;
    if (!m_good)
        return step_result::error;
    if (m_finished)
        return step_result::done;
    z_stream& zs = m_state->zs;
    zs.next_in = const_cast<Bytef*>(AsBytes(in));
    zs.avail_in = in ? Piece(inSize) : 0;
    zs.next_out = static_cast<Bytef*>(window);
    zs.avail_out = Piece(windowSize);
    const uInt inBefore = zs.avail_in, outBefore = zs.avail_out;
    const bool lastPiece = zs.avail_in == (in ? inSize : 0);
    const int ret = deflate(&zs, finish && lastPiece ? Z_FINISH : Z_NO_FLUSH);
    consumed = inBefore - zs.avail_in;
    produced = outBefore - zs.avail_out;
    if (ret == Z_STREAM_END) {
        m_finished = true;
        return step_result::done;
    }
    if (ret == Z_OK || ret == Z_BUF_ERROR)
        return step_result::more;
    m_good = false;
    return step_result::error;
}

bool zlib_deflater::Write(const void* data, std::size_t n, bool finish, std::string& out)
{
    if (!m_good || m_finished)
        return false;
    const auto* in = static_cast<const unsigned char*>(data);
    std::size_t left = data ? n : 0;
    for (;;) {
        const std::size_t old = out.size();
        out.resize(old + kWindow);
        std::size_t used = 0, made = 0;
        const auto r = Step(in, left, used, &out[old], kWindow, made, finish);
        out.resize(old + made);
        in += used;
        left -= used;
        if (r == step_result::error)
            return false;
        if (r == step_result::done)
            return true;
        if (!finish && left == 0 && made < kWindow)
            return true;
    }
}

struct zlib_inflater::state
{
    z_stream zs{};
    const Bytef* input = nullptr;
    std::size_t inputLeft = 0;
};

zlib_inflater::zlib_inflater() : m_state(std::make_unique<state>())
{
    m_good = inflateInit(&m_state->zs) == Z_OK;
    if (!m_good)
        m_state.reset();
}

zlib_inflater::~zlib_inflater()
{
    if (m_state)
        inflateEnd(&m_state->zs);
}

void zlib_inflater::SetInput(const void* data, std::size_t n)
{
    if (!m_state)
        return;
    m_state->input = AsBytes(data);
    m_state->inputLeft = data ? n : 0;
}

std::size_t zlib_inflater::Read(void* dst, std::size_t len)
{
    if (!m_good || m_finished || len == 0 || dst == nullptr)
        return 0;
    z_stream& zs = m_state->zs;
    auto* out = static_cast<Bytef*>(dst);
    std::size_t done = 0;
    while (done < len) {
        zs.next_in = const_cast<Bytef*>(m_state->input);
        zs.avail_in = Piece(m_state->inputLeft);
        zs.next_out = out + done;
        zs.avail_out = Piece(len - done);
        const uInt inBefore = zs.avail_in, outBefore = zs.avail_out;
        const int ret = inflate(&zs, Z_NO_FLUSH);
        const std::size_t used = inBefore - zs.avail_in, made = outBefore - zs.avail_out;
        m_state->input += used;
        m_state->inputLeft -= used;
        done += made;
        if (ret == Z_STREAM_END) {
            m_finished = true;
            break;
        }
        if (ret != Z_OK || (used == 0 && made == 0)) {
            // Output room is left here, so no progress means the input ended early.
            m_good = false;
            break;
        }
    }
    return done;
}

bool deflateString(const std::string& in, std::string& out)
{
    std::string result;
    bool initFailed = false;
    const bool ok = DeflateWindows(
        in.data(), in.size(), kDeflateBestLevel,
        [&result](const unsigned char* p, std::size_t k) {
            result.append(reinterpret_cast<const char*>(p), k);
        },
        {}, initFailed);
    if (initFailed)
        return false;
    out = std::move(result);
    return ok;
}

bool deflateStringWithProgress(const std::string& in, std::string& out,
                               std::shared_ptr<vx::progress>& progress)
{
    if (!progress)
        return deflateString(in, out);
    // Reset clears the kill mark; a cancel that came before the work started must still count.
    if (progress->IsKilled()) {
        out.clear();
        return false;
    }
    // Steps count output windows against a total of input windows; at least one step, so that a
    // short input does not report 0 / 0.
    progress->Reset(std::max<std::int64_t>(1, std::int64_t(in.size() / kWindow)));
    std::string result;
    bool initFailed = false, killed = false;
    const bool ok = DeflateWindows(
        in.data(), in.size(), kDeflateBestLevel,
        [&result](const unsigned char* p, std::size_t k) {
            result.append(reinterpret_cast<const char*>(p), k);
        },
        [&progress, &killed] {
            progress->Step();
            killed = progress->IsKilled();
            return !killed;
        },
        initFailed);
    if (initFailed)
        return false;
    if (killed) {
        out.clear();
        return false;
    }
    out = std::move(result);
    if (ok)
        progress->MarkComplete();
    return ok;
}

bool inflateString(const std::string& in, std::string& out)
{
    zlib_inflater inflater;
    if (!inflater.good())
        return false;
    out.clear();
    inflater.SetInput(in.data(), in.size());
    char window[kWindow];
    while (inflater.good() && !inflater.finished()) {
        const std::size_t made = inflater.Read(window, sizeof window);
        if (out.size() + made > kInflateLimit)
            return false;
        out.append(window, made);
    }
    return inflater.finished();
}

bool deflateArray(const float* data, int count, std::vector<std::uint8_t>& out)
{
    return DeflateElements(data, count, out, kDeflateBestLevel);
}

bool deflateArray(const float* data, int count, std::vector<std::uint8_t>& out, bool best)
{
    return DeflateElements(data, count, out, best ? kDeflateBestLevel : kDeflateFastLevel);
}

bool deflateArray(const std::uint16_t* data, int count, std::vector<std::uint8_t>& out, bool best)
{
    return DeflateElements(data, count, out, best ? kDeflateBestLevel : kDeflateFastLevel);
}

bool inflateArray(const std::vector<std::uint8_t>& in, float* data, std::size_t count)
{
    return InflateElements(in, data, count);
}

bool inflateArray(const std::vector<std::uint8_t>& in, std::int32_t* data, std::size_t count)
{
    return InflateElements(in, data, count);
}

bool inflateArray(const std::vector<std::uint8_t>& in, std::uint16_t* data, std::size_t count)
{
    return InflateElements(in, data, count);
}

} // namespace vx
