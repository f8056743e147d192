#pragma once
// The decoder's own message for a text that does not parse: json_value::Parse reports only
// "No JSON decoded", but a tool or a test may want to say why.

#include <string>

namespace vx {

// Empty when the text decodes.
std::string JsonDecodeError(const std::string& text);

} // namespace vx
