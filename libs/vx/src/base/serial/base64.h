#pragma once
// Base64 with the standard alphabet, as stored bytes travel in JSON text.

#include <string>

namespace vx {

std::string Base64Encode(const char* data, unsigned length);

// Decodes up to the first '=' or the first character outside the alphabet; nothing is skipped,
// so a line break ends the decoding.
std::string Base64Decode(const std::string& text);

} // namespace vx
