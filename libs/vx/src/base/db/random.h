#pragma once
// Draws from the system's secure random generator (libsodium, wrapped in random.cpp), for
// identifiers and tokens that an outsider must not be able to guess.

#include <cstdint>

namespace db {

// A uniform integer in [0, upperBound), without modulo bias. upperBound must be positive.
std::uint32_t RandomUniform(std::uint32_t upperBound);

} // namespace db
