/*
 * Turns each three bytes into four characters of six bits, and back. Alphabet maps a value to its
 * character and AlphabetIndex undoes that by ranges, so the two must change together. A last group
 * of one or two bytes is padded with '=' on encoding; decoding does not need the padding.
 */
#include "base/serial/base64.h"

#include <array>

namespace vx {

namespace {

const std::string& Alphabet()
{
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    return alphabet;
}

int AlphabetIndex(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

std::string Base64Encode(const char* data, unsigned length)
{
    const std::string& abc = Alphabet();
    // Unsigned, because a byte above 127 taken as a signed char would spread its sign over the
    // upper bits of v.
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    std::string out;
    out.reserve((static_cast<std::size_t>(length) + 2) / 3 * 4);
    unsigned i = 0;
    for (; i + 3 <= length; i += 3) {
        const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += abc[(v >> 18) & 63];
        out += abc[(v >> 12) & 63];
        out += abc[(v >> 6) & 63];
        out += abc[v & 63];
    }
    const unsigned rest = length - i;
    if (rest > 0) {
        // One byte left, "M" (77), gives the values 19 and 16 and so "TQ=="; two left, "Ma", give
        // "TWE=".
        const unsigned v = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
        out += abc[(v >> 18) & 63];
        out += abc[(v >> 12) & 63];
        if (rest == 2) {
            out += abc[(v >> 6) & 63];
            out += '=';
        } else {
            out += "==";
        }
    }
    return out;
}

std::string Base64Decode(const std::string& text)
{
    std::string out;
    out.reserve(text.size() / 4 * 3 + 2);
    std::array<int, 4> group{};
    int count = 0;
    for (char c : text) {
        const int index = AlphabetIndex(c);
        if (index < 0) // '=' and everything else outside the alphabet end the data
            break;
        group[count++] = index;
        if (count == 4) {
            out += static_cast<char>((group[0] << 2) | (group[1] >> 4));
            out += static_cast<char>(((group[1] & 15) << 4) | (group[2] >> 2));
            out += static_cast<char>(((group[2] & 3) << 6) | group[3]);
            count = 0;
        }
    }
    // Two leftover characters hold one whole byte and three hold two; a single one has just 6 bits
    // and yields nothing.
    if (count >= 2)
        out += static_cast<char>((group[0] << 2) | (group[1] >> 4));
    if (count == 3)
        out += static_cast<char>(((group[1] & 15) << 4) | (group[2] >> 2));
    return out;
}

} // namespace vx
