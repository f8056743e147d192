#pragma once
// Lower-case hex of a byte string, for comparing binary forms with readable expectations.

#include <string>

inline std::string HexOf(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}
