/*
 * Gives the library its file access, the opening of URLs on the desktop, and conversion between
 * numbers and text. Wide paths pass one of two gates before a system call: the forms built on
 * PathToUTF8 fail quietly when there is no exact UTF-8, while those built on ToUTF8Std throw
 * std::range_error and leave a NUL inside the path to HasNul. Both ReadFile forms end in
 * ReadWholeFile. StrToDouble walks its text once, leaving digit runs to DigitRunValue and the
 * exponent to ReadExponent, and the HexToLong forms share HexValue. Nothing here keeps state
 * between calls.
 */
#include "fileutil.h"

#include "str.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <locale>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace vx {

namespace {

// The result of fclose is dropped, which suits the files held this way because they are only read.
// WriteFile closes by hand since it needs that result.
struct FileCloser
{
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

bool EncodablePoint(wchar_t c)
{
    // Where wchar_t is signed, the cast turns a negative value into a huge one, so the single
    // comparison refuses it too.
    const auto u = static_cast<std::uint32_t>(c);
    return u <= 0x10FFFF;
}

// A path the system would read differently: a NUL cuts it short.
template <typename String> bool HasNul(const String& path)
{
    return path.find(typename String::value_type(0)) != String::npos;
}

// The exact UTF-8 of a wide path, or false when there is none.
bool PathToUTF8(const std::wstring& path, std::string& out)
{
    for (wchar_t c : path)
        if (!EncodablePoint(c) || c == 0)
            return false;
    ToUTF8(out, path);
    return true;
}

bool PathToUTF8(const wchar_t* path, std::string& out)
{
    // A null pointer counts as a path without UTF-8, so callers need no check of their own.
    return path && PathToUTF8(std::wstring(path), out);
}

// Reads what is left of the file; false on a read error (a directory opened as a file, say).
bool ReadRest(FILE* file, std::string& out)
{
    std::string content;
    char buffer[1 << 16];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
        content.append(buffer, got);
        // A short count means either end of file or an error; ferror below tells them apart.
        if (got < sizeof buffer)
            break;
    }
    if (std::ferror(file))
        return false;
    // The swap comes only after the error check, so a failed read leaves the caller's string
    // untouched.
    out.swap(content);
    return true;
}

bool ReadWholeFile(const std::string& path, std::string& out)
{
    FilePtr file(vx::fopen(path, "rb"));
    return file && ReadRest(file.get(), out);
}

bool IsCSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// A digit run read as a number. Up to 18 digits it is read as a 64-bit integer, as it always
// has been; longer runs would overflow and are read as a correctly rounded double instead.
double DigitRunValue(const char* begin, const char* end, bool fraction)
{
    const std::ptrdiff_t count = end - begin;
    // Eighteen nines are still below the 64-bit limit of about 9.22e18, so the loop cannot
    // overflow. As a fraction the run is divided by ten to its length: "25" gives 25 / 100 = 0.25,
    // and "05" gives 5 / 100 = 0.05, so leading zeros count.
    if (count <= 18) {
        std::int64_t value = 0;
        for (const char* p = begin; p != end; ++p)
            value = value * 10 + (*p - '0');
        const double v = static_cast<double>(value);
        return fraction ? v / std::pow(10.0, static_cast<double>(count)) : v;
    }
    std::string text(begin, end);
    if (fraction)
        text = "0." + text;
    double value = 0.0;
    // from_chars ignores the locale, so the point put in front of a fraction is read as one
    // everywhere.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // On a range error from_chars leaves value unset. A whole number can only be too large here,
    // and a fraction only too small.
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
    if (!IsDigit(*p))
        return false;
    long value = 0;
    for (; IsDigit(*p); ++p) {
        const int digit = *p - '0';
        // Tests before multiplying, so the step itself cannot overflow. Once at LONG_MAX the value
        // stays there for the remaining digits, and negating it below still fits in a long.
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
        // A negative char becomes a large unsigned value in the cast and so matches no digit
        // range.
        const int digit = HexDigitValue(static_cast<std::uint32_t>(*p), smallLetters);
        if (digit < 0)
            return -1;
        // Beyond the signed 64-bit range the text names no value we can return.
        if (value > (static_cast<std::uint64_t>(INT64_MAX) >> 4))
            return -1;
        // The limit tested above leaves room for exactly one more digit: 7FFFFFFFFFFFFFFF passes,
        // 8000000000000000 is refused. Leading zeros keep the value at 0 and may be of any number.
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }
    return static_cast<std::int64_t>(value);
}

} // namespace

std::string ToUTF8Std(const std::wstring& text)
{
    // The whole text is checked before conversion starts, so no partial result is built.
    for (wchar_t c : text)
        if (!EncodablePoint(c))
            throw std::range_error("wstring_convert::to_bytes");
    return ToUTF8(text);
}

std::string ToUTF8Std(const wchar_t* text)
{
    // A null pointer is read as empty text.
    return ToUTF8Std(std::wstring(text ? text : L""));
}

FILE* wfopen(const std::wstring& path, const char* mode)
{
    std::string narrow;
    if (!PathToUTF8(path, narrow))
        return nullptr;
    return std::fopen(narrow.c_str(), mode);
}

FILE* fopen(const std::string& path, const char* mode)
{
    if (HasNul(path))
        return nullptr;
    return std::fopen(path.c_str(), mode);
}

bool ReadFile(const std::string& path, std::string& out)
{
    return ReadWholeFile(path, out);
}

bool ReadFile(const std::wstring& path, std::string& out)
{
    // An unencodable path throws here before any file is touched; a NUL inside it is caught later
    // by vx::fopen and gives false.
    return ReadWholeFile(ToUTF8Std(path), out);
}

bool WriteFile(const std::wstring& path, const std::string& data)
{
    FILE* file = vx::fopen(ToUTF8Std(path), "wb");
    if (!file)
        return false;
    // Both results are taken before they are combined, so the file is closed even after a short
    // write. The close counts because buffered bytes may reach the system only then, and a full
    // disk can show up there.
    const bool written = std::fwrite(data.data(), 1, data.size(), file) == data.size();
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

bool DeleteFile(const std::wstring& path)
{
    const std::string narrow = ToUTF8Std(path);
    // Without the NUL test, unlink would stop at the NUL and remove a different file: "a", NUL,
    // "b" would delete "a".
    return !HasNul(narrow) && ::unlink(narrow.c_str()) == 0;
}

bool DeleteFile(const wchar_t* path)
{
    std::string narrow;
    return PathToUTF8(path, narrow) && ::unlink(narrow.c_str()) == 0;
}

bool FileExists(const wchar_t* path)
{
    std::string narrow;
    struct stat info;
    // The order matters: info is filled only once stat has succeeded. As stat follows symbolic
    // links, a link to a regular file counts as one.
    return PathToUTF8(path, narrow) && ::stat(narrow.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::int64_t GetFileTime(const std::wstring& path)
{
    std::string narrow;
    struct stat info;
    if (!PathToUTF8(path, narrow) || ::stat(narrow.c_str(), &info) != 0)
        return 1;
    return static_cast<std::int64_t>(info.st_mtim.tv_sec);
}

std::int64_t GetFileTime(const wchar_t* path)
{
    return path ? GetFileTime(std::wstring(path)) : 1;
}

bool IsAsciiFile(const wchar_t* path)
{
    if (!path)
        return false;
    FilePtr file(wfopen(path, "rb"));
    if (!file)
        return false;
    unsigned char buffer[1 << 16];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
        for (std::size_t i = 0; i < got; ++i)
            if (buffer[i] >= 0x80)
                return false;
        // The loop ends at the first high byte or at a short read, and a read error is not taken
        // for the end of an ASCII file.
        if (got < sizeof buffer)
            return !std::ferror(file.get());
    }
}

std::string GetCwd()
{
    std::vector<char> buffer(1024);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()))
            return buffer.data();
        // Only ERANGE, a buffer too small, is worth another try. The size doubles from 1024 bytes
        // up to 16 MiB, and failure at that size gives the empty string.
        if (errno != ERANGE || buffer.size() >= (1u << 24))
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

bool OpenURL(const std::string& url)
{
    // Only a GUI application has the desktop services behind it.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    const QUrl target(QString::fromUtf8(url.data(), static_cast<int>(url.size())), QUrl::StrictMode);
    if (!target.isValid())
        return false;
    const QString scheme = target.scheme().toLower();
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    // Web addresses must name a host; a mailto URL has none, so it is exempt.
    if (!(web || scheme == QLatin1String("mailto")) || (web && target.host().isEmpty()))
        return false;
    return QDesktopServices::openUrl(target);
}

// Builds the magnitude from whole part, fraction and exponent and applies the sign last. "-1,5e2"
// gives 1 + 0.5 = 1.5, times 100 = 150, then -150. Digits may be missing on one side of the
// separator, so "5." and ".5" are both numbers.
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

// Works in place, as the length does not change; a null pointer is accepted.
void ReplaceCommaWithPoint(char* text)
{
    for (char* p = text; p && *p; ++p)
        if (*p == ',')
            *p = '.';
}

std::string FloatToString(float value, int precision)
{
    std::ostringstream stream;
    // The classic locale gives a decimal point and no digit grouping, whatever the global locale
    // is.
    stream.imbue(std::locale::classic());
    stream.setf(std::ios::fixed, std::ios::floatfield);
    stream.precision(precision);
    stream << value;
    return ReplaceCommaWithPoint(stream.str());
}

double Round(double value, int decimals)
{
    // Keeps one digit more than asked for, adds half a unit of the last kept place away from zero,
    // then cuts the extra digit off. For 1.25 and one decimal: 125 + 5 = 130, then 13, then 1.3;
    // -1.25 gives -1.3.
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

std::int64_t HexToLong(const std::string& text)
{
    // Goes through the C string, so reading ends at the first NUL.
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
    // Digits come out lowest first and are reversed on return: 0x1F stores F, 1 and gives "1F".
    // Eight places hold any 32-bit value, and the do-while gives "0" for zero.
    int n = 0;
    do {
        buffer[n++] = digits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    return std::string(std::reverse_iterator<char*>(buffer + n), std::reverse_iterator<char*>(buffer));
}

std::string BytesToHex(const std::vector<std::uint8_t>& bytes, const char* separator)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The separator goes between bytes only, and null means none: 0A and FF with ":" give
        // "0A:FF".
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

void TrimString(std::string& text)
{
    if (!text.empty())
        Trim(text);
}

void TrimWString(std::wstring& text)
{
    if (!text.empty())
        TrimW(text);
}

} // namespace vx
