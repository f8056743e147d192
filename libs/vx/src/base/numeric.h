#pragma once
// Number text and angle helpers of the core: locale-free reading and printing of numbers, rounding,
// degrees and radians, hexadecimal text. Kept apart from the file helpers so that geometry does not
// pull in the desktop.

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace vx {

// Tolerant number reading: leading blanks and tabs, a point or a comma as decimal separator, an
// optional exponent; whatever follows the number is ignored, and no number gives 0.0.
double StrToDouble(const char* text);

std::string ReplaceCommaWithPoint(std::string text);
std::wstring ReplaceCommaWithPoint(std::wstring text);
void ReplaceCommaWithPoint(char* text);

std::string FloatToString(float value, int precision);

// Rounds half away from zero on the digit after the last kept decimal.
double Round(double value, int decimals);

double DegToRad(double degrees);
double RadToDeg(double radians);

// Hexadecimal text to a number: 0 for empty text, -1 for a character that is not a hex digit or
// a value beyond the signed 64-bit range. The wide form takes capitals A-F only.
std::int64_t HexToLong(const char* text);
std::int64_t HexToLong(const std::string& text);
std::int64_t HexToLong(const std::wstring& text);

std::string ToHex(std::uint32_t value);
std::string BytesToHex(const std::vector<std::uint8_t>& bytes, const char* separator);

// True when no value is NaN or infinite. Every reader that hands numbers on to a design, a tool or
// a toolpath asks this of what it read: one such number poisons every operation it meets.
inline bool AllFinite(std::initializer_list<double> values)
{
    for (const double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

// The values a number may take, and what stands in for one that is not a number at all. Forms
// test what is typed against such a range, and readers hold what a file gives to the same one.
struct NumberRange
{
    double low = 0.0;
    double high = 0.0;
    double fallback = 0.0;

    bool holds(double value) const { return std::isfinite(value) && value >= low && value <= high; }
    // The value itself when held, the nearest bound when finite, else the fallback.
    double nearest(double value) const
    {
        if (!std::isfinite(value))
            return fallback;
        return value < low ? low : (value > high ? high : value);
    }
};

bool IsDigit(char ch);
bool IsDigit(wchar_t ch);

} // namespace vx
