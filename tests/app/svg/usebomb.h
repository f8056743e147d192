#pragma once
// A "billion laughs" of SVG <use>: LEVELS levels of ten uses of the level below, the bottom level a
// group holding LEAF, used once at the top: 10^LEVELS copies of LEAF asked for in a few kilobytes.

#include <string>

namespace svgtests {

inline std::string multiplyingUses(const std::string& leaf, int levels = 9)
{
    std::string text = "<defs><g id='l0'>" + leaf + "</g>";
    for (int level = 1; level <= levels; ++level) {
        text += "<g id='l" + std::to_string(level) + "'>";
        for (int i = 0; i < 10; ++i)
            text += "<use href='#l" + std::to_string(level - 1) + "'/>";
        text += "</g>";
    }
    return text + "</defs><use href='#l" + std::to_string(levels) + "'/>";
}

} // namespace svgtests
