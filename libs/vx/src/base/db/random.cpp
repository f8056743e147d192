// Secure random draws over libsodium.
#include "base/db/random.h"
#include "base/require.h"

#include <sodium.h>

#include <new>

namespace db {

std::uint32_t RandomUniform(std::uint32_t upperBound)
{
    VX_REQUIRE(upperBound > 0, "RandomUniform needs a positive bound");
    // Once per process (sodium_init takes a lock on every call); without it the generator has
    // no seed to draw from.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::bad_alloc();
    return randombytes_uniform(upperBound);
}

} // namespace db
