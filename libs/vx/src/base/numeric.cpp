/*
 * Turns text into numbers and back without consulting the process locale, and holds the rounding
 * and angle arithmetic. StrToDouble walks its text once, handing each run of digits to
 * DigitRunValue and what follows an "e" to ReadExponent, then joins the parts. The HexToLong forms
 * end in the HexValue template, where bad digits and overflow are refused. The functions keep no
 * state between calls, so they can be called in any order.
 */
#include "base/numeric.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <locale>
#include <sstream>

namespace vx {

namespace {

// The range from '\t' to '\r' takes in line feed, vertical tab and form feed too. Plain
// comparisons avoid the locale and the negative char values that std::isspace must not be given.
bool IsCSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// A digit run read as a number. Up to 18 digits it is read as a 64-bit integer, as it always
// has been; longer runs would overflow and are read as a correctly rounded double instead.
double DigitRunValue(const char* begin, const char* end, bool fraction)
{
    const std::ptrdiff_t count = end - begin;
    // The largest run of 18 digits, 10^18 - 1, is below the 64-bit limit of about 9.22 * 10^18; a
    // run of 19 may not be.
    if (count <= 18) {
        std::int64_t value = 0;
        for (const char* p = begin; p != end; ++p)
            value = value * 10 + (*p - '0');
        const double v = static_cast<double>(value);
        // The count includes leading zeros, so they keep their weight: "05" as a fraction is 5 /
        // 10^2 = 0.05.
        return fraction ? v / std::pow(10.0, static_cast<double>(count)) : v;
    }
    std::string text(begin, end);
    if (fraction)
        text = "0." + text;
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars leaves value unchanged here, so the result is chosen by hand: a whole number can
    // only be too large, a fraction only too small.
    if (result.ec == std::errc::result_out_of_range)
        return fraction ? 0.0 : HUGE_VAL;
    return value;
}

// The exponent as strtol reads it (white space, a sign, decimal digits), saturating instead of
// overflowing; false when no digit follows.
bool ReadExponent(const char* p, long& exponent)
{
    while (IsCSpace(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    // The exponent stays as the caller set it, so "2em" reads as 2.
    if (!IsDigit(*p))
        return false;
    long value = 0;
    for (; IsDigit(*p); ++p) {
        const int digit = *p - '0';
        // Tests before multiplying, since signed overflow is undefined. Once at LONG_MAX the value
        // stays there for the remaining digits.
        if (value > (LONG_MAX - digit) / 10)
            value = LONG_MAX;
        else
            value = value * 10 + digit;
    }
    exponent = negative ? -value : value;
    return true;
}

int HexDigitValue(std::uint32_t c, bool smallLetters)
{
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<int>(c - 'A' + 10);
    if (smallLetters && c >= 'a' && c <= 'f')
        return static_cast<int>(c - 'a' + 10);
    return -1;
}

template <typename Char> std::int64_t HexValue(const Char* begin, const Char* end, bool smallLetters)
{
    std::uint64_t value = 0;
    for (const Char* p = begin; p != end; ++p) {
        const int digit = HexDigitValue(static_cast<std::uint32_t>(*p), smallLetters);
        if (digit < 0)
            return -1;
        // Beyond the signed 64-bit range the text names no value we can return.
        if (value > (static_cast<std::uint64_t>(INT64_MAX) >> 4))
            return -1;
        // The test above leaves at most 0x07FFFFFFFFFFFFFF to shift, so the sign bit stays clear
        // and no valid text can yield the -1 that marks failure. Leading zeros cost nothing.
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }
    return static_cast<std::int64_t>(value);
}

} // namespace

// "-1,5e2x" gives sign -1, then 1 + 0.5 = 1.5, times 10^2, so -150. One separator is taken:
// "1,234.5" stops at the point and gives 1.234. Either side of the separator may be missing, but
// not both.
double StrToDouble(const char* text)
{
    if (!text || !*text)
        return 0.0;
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    double sign = 1.0;
    if (*p == '+' || *p == '-')
        sign = *p++ == '-' ? -1.0 : 1.0;

    double value = 0.0;
    bool integerPart = false;
    bool fractionPart = false;
    if (IsDigit(*p)) {
        const char* begin = p;
        while (IsDigit(*p))
            ++p;
        value = DigitRunValue(begin, p, false);
        integerPart = true;
    }
    if (*p == '.' || *p == ',') {
        ++p;
        if (IsDigit(*p)) {
            const char* begin = p;
            while (IsDigit(*p))
                ++p;
            value += DigitRunValue(begin, p, true);
            fractionPart = true;
        }
    }
    if (!integerPart && !fractionPart)
        return 0.0;

    long exponent = 0;
    // A zero stays zero whatever the exponent (10^400 would make it NaN).
    if ((*p == 'e' || *p == 'E') && ReadExponent(p + 1, exponent) && value != 0.0)
        value *= std::pow(10.0, static_cast<double>(exponent));
    // The sign is applied last because the fraction was added to an unsigned whole part; applied
    // earlier, "-1.5" would become -1 + 0.5.
    return sign * value;
}

std::string ReplaceCommaWithPoint(std::string text)
{
    std::replace(text.begin(), text.end(), ',', '.');
    return text;
}

std::wstring ReplaceCommaWithPoint(std::wstring text)
{
    std::replace(text.begin(), text.end(), L',', L'.');
    return text;
}

void ReplaceCommaWithPoint(char* text)
{
    for (char* p = text; p && *p; ++p)
        if (*p == ',')
            *p = '.';
}

std::string FloatToString(float value, int precision)
{
    std::ostringstream stream;
    // The classic locale gives a point and no digit grouping, whatever global locale the process
    // has set.
    stream.imbue(std::locale::classic());
    stream.setf(std::ios::fixed, std::ios::floatfield);
    stream.precision(precision);
    stream << value;
    return ReplaceCommaWithPoint(stream.str());
}

// Scales to one digit more than is kept, adds 5 away from zero and cuts that digit off: 2.125 to 2
// decimals goes 2125, 2130, 213, 2.13, and -2.125 mirrors it.
double Round(double value, int decimals)
{
    double t = value * std::pow(10.0, decimals + 1);
    t += value >= 0 ? 5.0 : -5.0;
    t = std::trunc(t / 10.0);
    return t / std::pow(10.0, decimals);
}

double DegToRad(double degrees)
{
    return degrees * 3.141592653589793 / 180.0;
}

double RadToDeg(double radians)
{
    return radians * 180.0 / 3.141592653589793;
}

std::int64_t HexToLong(const char* text)
{
    if (!text)
        return 0;
    return HexValue(text, text + std::strlen(text), true);
}

// Passing c_str() means that the text ends at the first NUL inside it, whereas the wide form below
// uses the full size and returns -1 for such a NUL.
std::int64_t HexToLong(const std::string& text)
{
    return HexToLong(text.c_str());
}

std::int64_t HexToLong(const std::wstring& text)
{
    return HexValue(text.data(), text.data() + text.size(), false);
}

std::string ToHex(std::uint32_t value)
{
    static const char digits[] = "0123456789ABCDEF";
    char buffer[8];
    int n = 0;
    // The body runs before the test so that zero gives "0". Eight places suffice for 32 bits at
    // four bits a digit.
    do {
        buffer[n++] = digits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    // Digits were stored lowest first, so they are read backwards: 0x1F is stored as 'F', '1' and
    // returned as "1F".
    return std::string(std::reverse_iterator<char*>(buffer + n), std::reverse_iterator<char*>(buffer));
}

// Each byte takes two digits, with the separator between bytes but not at the ends: 0A and FF with
// ":" give "0A:FF". A null separator runs them together.
std::string BytesToHex(const std::vector<std::uint8_t>& bytes, const char* separator)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0 && separator)
            out += separator;
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0xF];
    }
    return out;
}

bool IsDigit(char ch)
{
    return ch >= '0' && ch <= '9';
}

bool IsDigit(wchar_t ch)
{
    return ch >= L'0' && ch <= L'9';
}

} // namespace vx
