#include "base/db/sqlite_functions.h"

#include "base/serial/deflate.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>

// The functions are not flagged SQLITE_INNOCUOUS: documents come from outside, and with the
// untrusted schema of our connections a view or trigger in a crafted file cannot call them.

namespace {

constexpr int kMaxPrefixBytes = 5;

// The largest value the connection accepts; nothing we inflate is allowed to grow past it.
std::uint64_t LengthLimit(sqlite3_context* ctx)
{
    const int limit = sqlite3_limit(sqlite3_context_db_handle(ctx), SQLITE_LIMIT_LENGTH, -1);
    return std::min<std::uint64_t>(limit > 0 ? std::uint64_t(limit) : 0, vx::kInflateLimit);
}

// Inflates the zlib stream [data, data + n) that claims to hold `stated` bytes into the result.
// On damage the result is the error text, or SQL NULL when error is null.
void InflateResult(sqlite3_context* ctx, const void* data, std::uint64_t n, std::uint64_t stated,
                   const char* error)
{
    // Room for what the data can really produce: a crafted size must not make us allocate what
    // the stream can never fill.
    const std::uint64_t capacity = std::min({stated, vx::InflateBound(n), LengthLimit(ctx)});
    void* buf = capacity > 0 ? sqlite3_malloc64(capacity) : nullptr;
    if (capacity > 0 && !buf) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    std::size_t produced = 0;
    const bool ok = vx::InflateInto(data, std::size_t(n), buf, std::size_t(capacity), produced);
    if (ok && produced > 0) {
        sqlite3_result_blob64(ctx, buf, produced, sqlite3_free);
        return;
    }
    sqlite3_free(buf);
    if (ok)
        sqlite3_result_zeroblob(ctx, 0);
    else if (error)
        sqlite3_result_error(ctx, error, -1);
}

// Big-endian base-128 size, at least one byte, the last marked with 0x80.
int WriteSizePrefix(std::uint32_t n, unsigned char* out)
{
    int count = 0;
    for (int shift = 28; shift > 0; shift -= 7) {
        const unsigned group = (n >> shift) & 0x7F;
        if (group != 0 || count > 0)
            out[count++] = static_cast<unsigned char>(group);
    }
    out[count++] = static_cast<unsigned char>((n & 0x7F) | 0x80);
    return count;
}

void CompressFunc(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    const void* data = sqlite3_value_blob(argv[0]);
    const int n = sqlite3_value_bytes(argv[0]);
    const std::uint64_t bound = vx::DeflateBound(std::uint64_t(n));
    auto* buf = static_cast<unsigned char*>(sqlite3_malloc64(kMaxPrefixBytes + bound));
    if (!buf) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    const int prefix = WriteSizePrefix(static_cast<std::uint32_t>(n), buf);
    std::size_t produced = 0;
    if (!vx::DeflateInto(data, std::size_t(n), buf + prefix, std::size_t(bound), produced)) {
        sqlite3_free(buf);
        return;
    }
    sqlite3_result_blob64(ctx, buf, sqlite3_uint64(prefix) + produced, sqlite3_free);
}

void UncompressFunc(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    const auto* data = static_cast<const unsigned char*>(sqlite3_value_blob(argv[0]));
    const int m = sqlite3_value_bytes(argv[0]);
    std::uint64_t size = 0;
    int read = 0;
    while (read < std::min(m, kMaxPrefixBytes)) {
        const unsigned char b = data[read++];
        size = (size << 7) | (b & 0x7F);
        if (b & 0x80)
            break;
    }
    InflateResult(ctx, data + read, std::uint64_t(m - read), size, nullptr);
}

void SqlarCompressFunc(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    sqlite3_value* value = argv[0];
    if (sqlite3_value_type(value) != SQLITE_BLOB) {
        sqlite3_result_value(ctx, value);
        return;
    }
    const void* data = sqlite3_value_blob(value);
    const int n = sqlite3_value_bytes(value);
    const std::uint64_t bound = vx::DeflateBound(std::uint64_t(n));
    void* buf = sqlite3_malloc64(bound);
    if (!buf) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    std::size_t produced = 0;
    if (!vx::DeflateInto(data, std::size_t(n), buf, std::size_t(bound), produced))
        sqlite3_result_error(ctx, "error in compress()", -1);
    else if (produced < std::size_t(n))
        sqlite3_result_blob64(ctx, buf, produced, SQLITE_TRANSIENT);
    else
        sqlite3_result_value(ctx, value);
    sqlite3_free(buf);
}

void SqlarUncompressFunc(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    sqlite3_value* value = argv[0];
    const int sz = sqlite3_value_int(argv[1]);
    const int n = sqlite3_value_bytes(value);
    if (sz == 0 || sz == n) {
        sqlite3_result_value(ctx, value);
        return;
    }
    if (sz < 0) {
        sqlite3_result_error(ctx, "error in uncompress()", -1);
        return;
    }
    InflateResult(ctx, sqlite3_value_blob(value), std::uint64_t(n), std::uint64_t(sz),
                  "error in uncompress()");
}

} // namespace

int sqlite3_compress_init(sqlite3* db, char** errorMessage, const sqlite3_api_routines* api)
{
    int rc = sqlite3_create_function(db, "compress", 1, SQLITE_UTF8, nullptr, CompressFunc, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function(db, "uncompress", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                     UncompressFunc, nullptr, nullptr);
    return rc;
}

int sqlite3_sqlar_init(sqlite3* db, char** errorMessage, const sqlite3_api_routines* api)
{
    int rc = sqlite3_create_function(db, "sqlar_compress", 1, SQLITE_UTF8, nullptr, SqlarCompressFunc,
                                     nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function(db, "sqlar_uncompress", 2, SQLITE_UTF8, nullptr, SqlarUncompressFunc,
                                     nullptr, nullptr);
    return rc;
}
