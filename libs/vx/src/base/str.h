#pragma once
// Text helpers of the core: UTF-8 <-> wide conversion, trimming, lower-casing and fixed-point
// number formatting. Narrow text is UTF-8; wide text holds one code point per wchar_t (32 bits).
// The converters never throw: what cannot be converted becomes "?".

#include <iosfwd>
#include <string>
#include <vector>

namespace vx {

void FromUTF8(std::wstring& out, const std::string& in);
void FromUTF8(std::wstring& out, const char* in);

void ToUTF8(std::string& out, const std::wstring& in);
void ToUTF8(std::string& out, const wchar_t* in);
std::string ToUTF8(const std::wstring& in);
std::string ToUTF8(const wchar_t* in);
std::string ToUTF8(const std::string& in);
std::string WideToUTF8(const std::wstring& in);

std::wstring ToWide(const std::string& in);
std::wstring ToWide(const char* in);
std::wstring ToWide(const std::wstring& in);
std::wstring UTF8ToWide(const std::string& in);

// ASCII white space (space, \t, \n, \v, \f, \r) at both ends; bytes >= 0x80 are never removed.
void Trim(std::string& text);
std::string Trimmed(const std::string& text);
void TrimW(std::wstring& text);
std::wstring TrimmedW(const std::wstring& text);

// ASCII capitals always become small letters; code points 0x80-0xFF follow the C locale's
// tolower, everything else stays.
void ToLower(std::string& text);
void ToLower(std::wstring& text);

void RemoveChar(std::string& text, char ch);

// Fixed notation with |decimals| decimals and always a point; a negative zero with decimals
// prints as positive zero ("-0.000" -> "0.000"), while "-0" with no decimals stays.
std::string FormatNumber(double value, int decimals);
std::wstring FormatNumberW(double value, int decimals);

} // namespace vx

bool endsWith(const std::string& text, char ch);

// Splits at line feeds after dropping carriage returns; no empty last line after a final "\n".
std::vector<std::string> separateIntoLines(std::string text);

// Wide text on narrow streams travels as UTF-8.
std::ostream& operator<<(std::ostream& stream, const std::wstring& text);
std::istream& operator>>(std::istream& stream, std::wstring& text);
