#pragma once
// Draws from the system's secure random generator (libsodium, wrapped in random.cpp), for
// identifiers and tokens that an outsider must not be able to guess.

#include <cstddef>
#include <cstdint>

namespace db {

// A uniform integer in [0, upperBound), without modulo bias. upperBound must be positive.
std::uint32_t RandomUniform(std::uint32_t upperBound);

// Fills n bytes at dst with one draw (one system call, where a byte at a time made one each).
void RandomBytes(void* dst, std::size_t n);

} // namespace db
