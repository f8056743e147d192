#pragma once
// Reading SVG colours, styles and transform lists into the import library's records. The rules
// are the import library's own, single precision and a table of 44 colour names; the SVG shape
// layer (svg/) reads styles its own way for thumbnails and the document import.

#include "import/ImportStyle.h"
#include "import/Transform2D.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tinyxml2 {
class XMLElement;
}

namespace importlib::SvgImport {

// The 44 colour names the reader knows, with their CSS values; built on the first lookup (the
// runtime guards that one-time construction) and only read afterwards.
const std::unordered_map<std::string, RgbaColor>& namedColors();

// "#rgb", "#rrggbb", "rgb(...)" with numbers or percentages, a name of the table; "none",
// "transparent" and the empty text are transparent black; anything else is opaque black.
RgbaColor parseColor(std::string_view text);

// The declarations of a "style" attribute: names trimmed and lower-cased, values trimmed; a later
// declaration replaces an earlier one.
std::map<std::string, std::string> styleDeclarations(std::string_view style);

// The declaration of NAME when the style attribute has one, else the presentation attribute.
std::optional<std::string> styleProperty(const std::map<std::string, std::string>& declarations,
                                         const tinyxml2::XMLElement& element, const char* name);

// The element's style over its parent's: everything not declared is inherited.
ImportStyle parseStyle(const tinyxml2::XMLElement& element, const ImportStyle& parent);

// An SVG transform list; the transforms apply to a point from the last to the first. Unknown
// names and short argument lists give the identity for their item; every text ends the reading.
Transform2D parseTransform(std::string_view text);

// Without leading and trailing space, tab, line feed and carriage return.
std::string_view trim(std::string_view text);

// One colour channel from LENGTH (1 or 2) hex digits at POSITION; a single digit counts twice
// ("f" is "ff"). A character that is not a hex digit ends the number; no digits give 0.
int hexComponent(std::string_view text, std::size_t position, int length);

// The leading number of an attribute or property text, as the C library's strtof takes it but
// never by the locale and never infinite; 0 when there is none.
float leadingNumber(std::string_view text);

} // namespace importlib::SvgImport
