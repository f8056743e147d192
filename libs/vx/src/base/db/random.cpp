// Secure random draws over libsodium.
#include "base/db/random.h"
#include "base/require.h"

#include <sodium.h>

#include <new>

namespace db {

namespace {

// Once per process (sodium_init takes a lock on every call); without it the generator has no seed
// to draw from.
void RequireReady()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::bad_alloc();
}

} // namespace

std::uint32_t RandomUniform(std::uint32_t upperBound)
{
    VX_REQUIRE(upperBound > 0, "RandomUniform needs a positive bound");
    RequireReady();
    return randombytes_uniform(upperBound);
}

void RandomBytes(void* dst, std::size_t n)
{
    RequireReady();
    randombytes_buf(dst, n);
}

} // namespace db
