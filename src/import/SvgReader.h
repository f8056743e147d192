#pragma once
// The import library's SVG reader: a document into the result tree of groups, shapes and images,
// each with its own style and local transform. Coordinates are user units as written: no unit is
// converted and the viewBox is recorded, not applied. Bad input never throws; every problem is a
// warning in the result and what could be read stays.

#include "import/ImportResult.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace importlib::SvgImport {

// Caps on "use" expansion: a few bytes of nested references can otherwise ask for 10^8 copies.
struct UseLimits
{
    int maxDepth = 32;                   // "use" inside "use"
    std::size_t maxElements = 1000000;   // groups, shapes and images appended by expansion
    std::size_t maxSegments = 16u << 20; // path segments copied by expansion
};

ImportResult parseString(std::string_view text, const UseLimits& limits = {});
ImportResult parseFile(const std::string& path, const UseLimits& limits = {});

} // namespace importlib::SvgImport
