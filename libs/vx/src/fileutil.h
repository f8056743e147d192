#pragma once
// File, desktop and number-text helpers of the core.
//
// Paths are handed to the system as UTF-8. A wide path that cannot be encoded exactly (a code point
// beyond U+10FFFF, or a NUL inside it) is refused rather than opened under a substituted name:
// the forms documented to throw raise std::range_error, the others fail as a missing file would.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vx {

// UTF-8 of a wide text; throws std::range_error on a code point UTF-8 cannot carry.
std::string ToUTF8Std(const std::wstring& text);
std::string ToUTF8Std(const wchar_t* text);

FILE* wfopen(const std::wstring& path, const char* mode);
FILE* fopen(const std::string& path, const char* mode);

// The whole content, byte for byte. False (and out untouched) when the file cannot be opened or read.
bool ReadFile(const std::string& path, std::string& out);
bool ReadFile(const std::wstring& path, std::string& out);
// Creates or truncates the file; true only when every byte was written and the file closed cleanly.
bool WriteFile(const std::wstring& path, const std::string& data);
// True when the file was removed.
bool DeleteFile(const std::wstring& path);
bool DeleteFile(const wchar_t* path);
// A regular file (not a directory) is there.
bool FileExists(const wchar_t* path);
// Seconds since the epoch of the last modification; 1 when the file cannot be examined.
std::int64_t GetFileTime(const std::wstring& path);
std::int64_t GetFileTime(const wchar_t* path);
// Every byte is below 0x80 (an empty file is ASCII); false when the file cannot be read.
bool IsAsciiFile(const wchar_t* path);
// The current working directory (UTF-8), of any length; empty when it cannot be determined.
std::string GetCwd();
// Hands an http, https or mailto URL to the desktop; anything else is refused. True when the
// desktop accepted it.
bool OpenURL(const std::string& url);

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

bool IsDigit(char ch);
bool IsDigit(wchar_t ch);

void TrimString(std::string& text);
void TrimWString(std::wstring& text);

} // namespace vx
