#pragma once
// SVG path data into subpaths that keep the path's own vocabulary: lines, cubics, quadratics and
// arcs with their control values, made absolute, shorthand controls reflected. Nothing is
// flattened and no transform is applied.

#include "import/ImportResult.h"

#include <string>
#include <string_view>
#include <vector>

namespace importlib::SvgImport {

// Appends "Unknown path command: X" to WARNINGS for each unknown letter met; text that is neither
// a command, a number after one nor a separator ends the reading with what was read so far.
std::vector<ImportSubpath> parsePathData(std::string_view data, std::vector<std::string>& warnings);

} // namespace importlib::SvgImport
