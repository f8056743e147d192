#pragma once
// The one way an SVG document's XML is loaded, for the shape layer and the import library alike:
// the caps of ParseLimits are applied before and after tinyxml2 parses. tinyxml2 reads no DTD,
// so a declared entity is never expanded (no "billion laughs"); only the five predefined entities
// and character references are replaced.

#include "svg/SvgImage.h"

#include <string>
#include <string_view>

namespace tinyxml2 {
class XMLDocument;
}

namespace svg {

enum class XmlLoadStatus
{
    Ok,
    TooLarge,  // more bytes than limits.maxBytes
    Malformed, // tinyxml2 refused the text
    TooDeep,   // elements nested deeper than limits.maxDepth
};

struct XmlLoadResult
{
    XmlLoadStatus status = XmlLoadStatus::Ok;
    std::string reason; // empty on success; tinyxml2's own text for malformed XML

    bool ok() const { return status == XmlLoadStatus::Ok; }
};

// DOCUMENT should be fresh: constructed with entity processing on and whitespace preserved (the
// defaults).
XmlLoadResult loadXml(std::string_view text, const ParseLimits& limits, tinyxml2::XMLDocument& document);

// Whether TEXT loads as above and its root element is "svg" (with or without a prefix).
bool hasSvgRoot(std::string_view text, const ParseLimits& limits = {});

} // namespace svg
