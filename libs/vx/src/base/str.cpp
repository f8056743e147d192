/*
 * Converts text between UTF-8 and wide strings, trims and lower-cases it, prints numbers in fixed
 * notation and splits text into lines. The work is done by templates and helpers in the unnamed
 * namespace; the public overloads mostly choose the character type and whether the result goes
 * into an argument or is returned. Both converters clear their output first, so nothing is ever
 * appended to what the caller passed in. The stream operators at the end go through the same
 * converters.
 */
#include "base/str.h"

#include <doctest/doctest.h>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <iterator>
#include <ostream>

namespace vx {

namespace {

// A small state machine: a lead byte sets how many continuation bytes must follow and supplies the
// top bits, and each continuation byte shifts in six more. For C3 A9 the lead leaves bits = 3 and
// pending = 1, then (3 << 6) | 0x29 gives 0xE9, which is written as pending reaches 0.
template <typename Bytes> void DecodeUTF8(std::wstring& out, Bytes begin, Bytes end)
{
    out.clear();
    int pending = 0; // continuation bytes still expected
    std::uint32_t bits = 0;
    for (Bytes p = begin; p != end; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        if (byte < 0x80) {
            // An ASCII byte cuts an unfinished sequence short: the sequence becomes one "?" and
            // the ASCII character itself is kept.
            if (pending > 0)
                out.push_back(L'?');
            out.push_back(static_cast<wchar_t>(byte));
            pending = 0;
        } else if (byte < 0xC0) {
            // A continuation byte that no lead byte announced stands for itself as one "?".
            if (pending == 0) {
                out.push_back(L'?');
                continue;
            }
            bits = (bits << 6) | (byte & 0x3Fu);
            if (--pending == 0)
                out.push_back(static_cast<wchar_t>(bits));
        } else if (byte < 0xE0) {
            pending = 1;
            bits = byte & 0x1Fu;
        } else if (byte < 0xF0) {
            pending = 2;
            bits = byte & 0x0Fu;
        } else if (byte < 0xF8) {
            pending = 3;
            bits = byte & 0x07u;
        } else {
            out.push_back(L'?');
            pending = 0;
        }
    }
    // The text ended in the middle of a sequence, so its missing character is marked too.
    if (pending > 0)
        out.push_back(L'?');
}

// The value picks the length, and each byte after the first carries six bits under the mark 0x80.
// For 0x20AC the three bytes are 0xE0 | 2 = E2, 0x80 | 2 = 82 and 0x80 | 0x2C = AC.
template <typename Chars> void EncodeUTF8(std::string& out, Chars begin, Chars end)
{
    out.clear();
    for (Chars p = begin; p != end; ++p) {
        // As an unsigned value a negative wchar_t becomes very large and ends in the "?" branch
        // instead of passing as ASCII.
        const auto c = static_cast<std::uint32_t>(*p);
        if (c <= 0x7F) {
            out.push_back(static_cast<char>(c));
        } else if (c <= 0x7FF) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c <= 0xFFFF) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c <= 0x10FFFF) {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back('?');
        }
    }
}

// The white space of the trims: ASCII only, never a byte or code point of 0x80 and above.
template <typename Char> bool IsAsciiSpace(Char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Finds both ends before changing anything. The second loop stops at end, so text made only of
// white space gives begin = end = 0 and comes out empty.
template <typename String> void TrimBoth(String& text)
{
    std::size_t end = text.size();
    while (end > 0 && IsAsciiSpace(text[end - 1]))
        --end;
    std::size_t begin = 0;
    while (begin < end && IsAsciiSpace(text[begin]))
        ++begin;
    // The tail goes first, because erasing the front would shift the position that end refers to.
    // For " a b " end is 4 and begin is 1, which leaves "a b".
    text.erase(end);
    text.erase(0, begin);
}

int LowerCodePoint(int c)
{
    if (c >= 'A' && c <= 'Z')
        return c + ('a' - 'A');
    // tolower is only defined for unsigned char values; beyond them nothing is mapped anyway.
    if (c >= 0x80 && c <= 0xFF)
        return std::tolower(c);
    return c;
}

// "-0.000" and the like: a minus, a zero, the separator, and only zeros after it.
bool IsNegativeZeroText(const char* text, std::size_t size)
{
    // Four characters is the shortest match, "-0.0"; a plain "-0" is therefore left alone. The
    // separator at index 2 is not looked at, and "-0.5" fails at index 3.
    if (size < 4 || text[0] != '-' || text[1] != '0')
        return false;
    for (std::size_t i = 3; i < size; ++i)
        if (text[i] != '0')
            return false;
    return true;
}

// The sign of the count is ignored, so -3 means 3 decimals. INT_MIN is handled apart because its
// absolute value does not fit in an int.
int DecimalCount(int decimals)
{
    return decimals == INT_MIN ? INT_MAX : std::abs(decimals);
}

// fmt never consults the process locale, so the separator is always a point.
template <typename Out> void FormatFixed(Out& out, double value, int decimals)
{
    const int precision = DecimalCount(decimals);
    fmt::memory_buffer buffer;
    fmt::format_to(std::back_inserter(buffer), "{:.{}f}", value, precision);
    // Tested on the printed text, since rounding can create the zero: -0.0004 with 3 decimals
    // prints as "-0.000" and is printed again from 0.0 as "0.000".
    if (IsNegativeZeroText(buffer.data(), buffer.size())) {
        buffer.clear();
        fmt::format_to(std::back_inserter(buffer), "{:.{}f}", 0.0, precision);
    }
    // The buffer has no terminating null, so its length sets the end. Assigning by range also
    // widens each character when out is a wide string.
    out.assign(buffer.data(), buffer.data() + buffer.size());
}

} // namespace

void FromUTF8(std::wstring& out, const std::string& in)
{
    DecodeUTF8(out, in.begin(), in.end());
}

void FromUTF8(std::wstring& out, const char* in)
{
    // A null pointer counts as empty text; strlen must not see it.
    if (!in) {
        out.clear();
        return;
    }
    DecodeUTF8(out, in, in + std::strlen(in));
}

void ToUTF8(std::string& out, const std::wstring& in)
{
    EncodeUTF8(out, in.begin(), in.end());
}

void ToUTF8(std::string& out, const wchar_t* in)
{
    if (!in) {
        out.clear();
        return;
    }
    EncodeUTF8(out, in, in + std::wcslen(in));
}

std::string ToUTF8(const std::wstring& in)
{
    std::string out;
    ToUTF8(out, in);
    return out;
}

std::string ToUTF8(const wchar_t* in)
{
    std::string out;
    ToUTF8(out, in);
    return out;
}

// The bytes pass through unchecked, so malformed UTF-8 is not replaced by "?" here.
std::string ToUTF8(const std::string& in)
{
    return in;
}

std::string WideToUTF8(const std::wstring& in)
{
    return ToUTF8(in);
}

std::wstring ToWide(const std::string& in)
{
    std::wstring out;
    FromUTF8(out, in);
    return out;
}

std::wstring ToWide(const char* in)
{
    std::wstring out;
    FromUTF8(out, in);
    return out;
}

std::wstring ToWide(const std::wstring& in)
{
    return in;
}

std::wstring UTF8ToWide(const std::string& in)
{
    return ToWide(in);
}

void Trim(std::string& text)
{
    TrimBoth(text);
}

std::string Trimmed(const std::string& text)
{
    std::string copy = text;
    TrimBoth(copy);
    return copy;
}

void TrimW(std::wstring& text)
{
    TrimBoth(text);
}

std::wstring TrimmedW(const std::wstring& text)
{
    std::wstring copy = text;
    TrimBoth(copy);
    return copy;
}

void ToLower(std::string& text)
{
    for (char& c : text) {
        // Through unsigned char, because a plain char may be signed and bytes of 0x80 and above
        // would then look like ASCII. Those bytes are parts of longer sequences and changing one
        // would alter the character, so U+00C9 stays as it is in narrow text.
        const int byte = static_cast<unsigned char>(c);
        if (byte < 0x80)
            c = static_cast<char>(LowerCodePoint(byte));
    }
}

void ToLower(std::wstring& text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(LowerCodePoint(static_cast<int>(c)));
}

void RemoveChar(std::string& text, char ch)
{
    // std::remove only moves the kept characters to the front and returns their new end; erase
    // then cuts off the leftover tail.
    text.erase(std::remove(text.begin(), text.end(), ch), text.end());
}

std::string FormatNumber(double value, int decimals)
{
    std::string out;
    FormatFixed(out, value, decimals);
    return out;
}

std::wstring FormatNumberW(double value, int decimals)
{
    std::wstring out;
    FormatFixed(out, value, decimals);
    return out;
}

} // namespace vx

bool endsWith(const std::string& text, char ch)
{
    // The empty test must come first, since back() is undefined on an empty string.
    return !text.empty() && text.back() == ch;
}

std::vector<std::string> separateIntoLines(std::string text)
{
    // Drops every carriage return, not just those before a line feed: "a\rb" becomes "ab".
    vx::RemoveChar(text, '\r');
    std::vector<std::string> lines;
    std::size_t start = 0;
    // start is the first character not yet put into a line. In "1\n12\n123" the feeds at 1 and 4
    // give "1" and "12", and start = 5 leaves "123" for the code after the loop.
    for (std::size_t feed = text.find('\n'); feed != std::string::npos; feed = text.find('\n', start)) {
        lines.emplace_back(text, start, feed - start);
        start = feed + 1;
    }
    // After a final line feed start equals the size, so no empty line is added.
    if (start < text.size())
        lines.emplace_back(text, start);
    return lines;
}

// Start-up self-tests of the two line helpers; the check texts are quoted as written.
// clang-format off
TEST_CASE("endsWith")
{
    CHECK(endsWith("1",'1') == true);
    CHECK(endsWith("1\n2",'2') == true);
    CHECK(endsWith("1\n1\n", '\r') == false);
    CHECK(endsWith("",' ') == false);
}

TEST_CASE("separateIntoLines")
{
    CHECK(separateIntoLines("1").size() == 1);
    CHECK(separateIntoLines("1\n1").size() == 2);
    CHECK(separateIntoLines("1\n1\n").size() == 2);
    CHECK(separateIntoLines("1\n12\n")[0].size() == 1);
    CHECK(separateIntoLines("1\n12\n")[1].size() == 2);
    CHECK(separateIntoLines("1\n12\n123")[2].size() == 3);
    CHECK(separateIntoLines("1\n12\n123")[0] == "1");
    CHECK(separateIntoLines("1\n12\n123")[1] == "12");
    CHECK(separateIntoLines("1\n12\n123")[2] == "123");
    CHECK(separateIntoLines("1\n12\n123\r")[2] == "123");
    CHECK(separateIntoLines("1\n12\n123\r\n")[2] == "123");
    // Empty lines before a feed are kept: three feeds give three lines and no fourth.
    CHECK(separateIntoLines("\n\n\n").size() == 3);
    CHECK(separateIntoLines("\n\n\n")[0].size() == 0);
    CHECK(separateIntoLines("\n\n\n")[1].size() == 0);
    CHECK(separateIntoLines("\n\n\n")[2].size() == 0);
}
// clang-format on

std::ostream& operator<<(std::ostream& stream, const std::wstring& text)
{
    return stream << vx::ToUTF8(text);
}

// Reads one word, because the narrow extraction stops at white space; wide text with spaces
// written by the operator above comes back a word at a time. On failure text is emptied and the
// stream keeps its error state for the caller.
std::istream& operator>>(std::istream& stream, std::wstring& text)
{
    std::string word;
    if (stream >> word)
        vx::FromUTF8(text, word);
    else
        text.clear();
    return stream;
}
