/*
 * Draws serial numbers from a locked counter and turns an id into a name by joining it to a random
 * token. The token is made on first use and then stays fixed, so within one process two names
 * differ exactly when their ids do.
 */
#include "base/Entity.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <random>

namespace {

std::string Hex(std::uint64_t v)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(v));
    return buf;
}

std::uint32_t RandomSeed()
{
    std::uint32_t seed = 0;
    if (std::FILE* f = std::fopen("/dev/urandom", "rb")) {
        const bool ok = std::fread(&seed, sizeof seed, 1, f) == 1;
        std::fclose(f);
        if (ok)
            return seed;
    }
    // Without the device the token must still differ between processes.
    std::random_device rd;
    return rd() ^ static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

const std::string& ProcessToken()
{
    // Function-local static: made once, safely, whichever thread asks first.
    static const std::string token = [] {
        std::mt19937_64 gen(RandomSeed());
        const std::uint64_t a = gen();
        const std::uint64_t b = gen();
        return Hex(a) + Hex(b);
    }();
    return token;
}

} // namespace

namespace vx {

std::string MakeProcessUniqueName(int id)
{
    // The cast keeps a negative id to eight digits: -1 gives ffffffff, where widening it directly
    // to 64 bits would give sixteen.
    return ProcessToken() + "-" + Hex(static_cast<std::uint32_t>(id));
}

} // namespace vx

int Entity::NewEntity()
{
    static std::mutex mutex;
    static int next = 1;
    const std::lock_guard<std::mutex> lock(mutex);
    return next++;
}
