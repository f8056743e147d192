/*
 * Parses one JSON object into a flat list of values in reading order, where every value carries
 * the index just past its contents. parse drives value, which calls itself for nested values and
 * hands strings to text and numbers to numberText, all moving m_at forward; the first refusal ends
 * the parse. The lookups then walk the list by jumping from end to end. Strings stay pointers into
 * the caller's text, which must outlive their use.
 */
#include "docfile/RecordJson.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Far below Qt's limit of nesting: deeper records go through Qt, which decides.
constexpr int kMaxDepth = 256;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// Length of the UTF-8 sequence of one scalar value at p (shortest form, no surrogates), or 0.
int utf8Length(const unsigned char* p, const unsigned char* end)
{
    const unsigned char c = p[0];
    int n = 0;
    unsigned char low = 0x80, high = 0xBF;
    // C0 and C1 could only start overlong forms. For the same reason E0 needs a second byte from
    // A0 and F0 one from 90; ED stops at 9F to keep surrogates out, and F4 at 8F because code
    // points end at U+10FFFF.
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0)
            low = 0xA0;
        else if (c == 0xED)
            high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0)
            low = 0x90;
        else if (c == 0xF4)
            high = 0x8F;
    } else
        return 0;
    if (end - p < n || p[1] < low || p[1] > high)
        return 0;
    for (int i = 2; i < n; ++i)
        if (!isContinuation(p[i]))
            return 0;
    return n;
}

} // namespace

bool RecordJson::parse(const char* text, std::size_t size)
{
    m_values.clear();
    m_at = text;
    m_end = text + size;
    if (const void* zero = std::memchr(text, 0, size))
        m_end = static_cast<const char*>(zero);
    skipBlanks();
    if (m_at == m_end || *m_at != '{' || !value(0))
        return false;
    skipBlanks();
    return m_at == m_end;
}

bool RecordJson::value(int depth)
{
    skipBlanks();
    if (m_at == m_end)
        return false;
    // The slot is taken before the contents are read, so a container precedes its members. It is
    // filled in at the end through the index, as the vector may move while nested values are
    // added.
    const std::size_t index = m_values.size();
    m_values.emplace_back();
    Value v;
    const char c = *m_at;
    const auto word = [this](const char* w, std::size_t n) {
        if (std::size_t(m_end - m_at) < n || std::memcmp(m_at, w, n) != 0)
            return false;
        m_at += n;
        return true;
    };
    if (c == '{' || c == '[') {
        if (depth >= kMaxDepth)
            return false;
        const bool object = c == '{';
        v.kind = object ? Kind::Object : Kind::Array;
        ++m_at;
        skipBlanks();
        const char close = object ? '}' : ']';
        if (m_at != m_end && *m_at == close)
            ++m_at;
        else
            for (;;) {
                if (object) {
                    skipBlanks();
                    if (m_at == m_end || *m_at != '"')
                        return false;
                    Value key;
                    if (!text(key))
                        return false;
                    // A key is a value of its own with nothing inside, so its end is the index
                    // right after it, where the member's value goes.
                    key.end = std::uint32_t(m_values.size() + 1);
                    m_values.push_back(key);
                    skipBlanks();
                    if (m_at == m_end || *m_at != ':')
                        return false;
                    ++m_at;
                }
                // After a comma another value is required, so a trailing comma as in "[1,]" is
                // refused here.
                if (!value(depth + 1))
                    return false;
                ++v.count;
                skipBlanks();
                if (m_at == m_end)
                    return false;
                if (*m_at == close) {
                    ++m_at;
                    break;
                }
                if (*m_at != ',')
                    return false;
                ++m_at;
            }
    } else if (c == '"') {
        if (!text(v))
            return false;
    } else if (c == 't' || c == 'f') {
        v.kind = Kind::Bool;
        v.flag = c == 't';
        if (!(v.flag ? word("true", 4) : word("false", 5)))
            return false;
    } else if (c == 'n') {
        // Value starts out as Null, so only the word has to be consumed.
        if (!word("null", 4))
            return false;
    } else if (!numberText(v))
        return false;
    // A letter or digit right after a value is not something to guess about.
    if (m_at != m_end && (isDigit(*m_at) || ((*m_at | 0x20) >= 'a' && (*m_at | 0x20) <= 'z') || *m_at == '.'))
        return false;
    // Everything nested has been appended by now, so the size of the list is the index just past
    // this value.
    v.end = std::uint32_t(m_values.size());
    m_values[index] = v;
    return true;
}

bool RecordJson::text(Value& v)
{
    v.kind = Kind::String;
    // Steps over the opening quote; the stored span leaves out both quotes.
    const char* start = ++m_at;
    while (m_at != m_end) {
        const auto c = static_cast<unsigned char>(*m_at);
        if (c == '"') {
            v.text = start;
            v.length = std::uint32_t(m_at - start);
            ++m_at;
            return true;
        }
        // Escapes and control characters are left to Qt.
        if (c == '\\' || c < 0x20)
            return false;
        if (c < 0x80) {
            ++m_at;
            continue;
        }
        const int n = utf8Length(reinterpret_cast<const unsigned char*>(m_at),
                                 reinterpret_cast<const unsigned char*>(m_end));
        if (n == 0)
            return false;
        // Tells string() to decode UTF-8 rather than take each byte as a character.
        v.flag = true;
        m_at += n;
    }
    return false;
}

// Only the strict JSON form: no ".5", "1." or "01", which Qt reads its own way.
bool RecordJson::numberText(Value& v)
{
    v.kind = Kind::Number;
    const char* start = m_at;
    const char* p = m_at;
    bool nonZero = false;
    // The digits as a whole number and the power of ten they are scaled by, while they fit.
    std::uint64_t digits = 0;
    int places = 0, count = 0;
    const auto take = [&](char c) {
        // Leading zeros add nothing to the digit count: "0.00125" ends with digits 125, places -5
        // and count 3.
        if (digits == 0 && c == '0')
            return;
        ++count;
        digits = digits * 10 + std::uint64_t(c - '0');
    };
    const bool negative = p != m_end && *p == '-';
    if (negative)
        ++p;
    if (p == m_end || !isDigit(*p))
        return false;
    // A zero ends the whole part. In "01" the 1 is left unread, and the check after the value
    // refuses it.
    if (*p == '0')
        ++p;
    else {
        for (; p != m_end && isDigit(*p) && count < 19; ++p) {
            nonZero = true;
            take(*p);
        }
        // Nineteen digits always fit 64 bits, twenty may not. The count of 99 marks the digits as
        // incomplete and forces the conversion from text.
        for (; p != m_end && isDigit(*p); ++p)
            count = 99;
    }
    if (p != m_end && *p == '.') {
        ++p;
        if (p == m_end || !isDigit(*p))
            return false;
        for (; p != m_end && isDigit(*p); ++p) {
            nonZero = nonZero || *p != '0';
            if (count < 19) {
                take(*p);
                --places;
            } else
                count = 99;
        }
    }
    bool exponent = false;
    if (p != m_end && (*p == 'e' || *p == 'E')) {
        exponent = true;
        ++p;
        if (p != m_end && (*p == '+' || *p == '-'))
            ++p;
        if (p == m_end || !isDigit(*p))
            return false;
        while (p != m_end && isDigit(*p))
            ++p;
    }
    double d = 0.0;
    // Up to 15 digits and 22 places both the digits and the power of ten are exact doubles, so one
    // multiplication or division rounds correctly; the rest through the full conversion.
    static const double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (!exponent && count <= 15 && places >= -22) {
        // "12.5" has digits 125 and places -1, so it is 125 / 10.
        d = places < 0 ? double(digits) / kPowers[-places] : double(digits);
        if (negative)
            d = -d;
    } else {
        // An overflow such as "1e999" comes back as an error and is refused.
        const auto result = std::from_chars(start, p, d);
        if (result.ec != std::errc() || result.ptr != p || !std::isfinite(d))
            return false;
    }
    // Qt refuses numbers that vanish; tiny ones are left to it whole.
    if (d != 0.0 ? std::fabs(d) < DBL_MIN : nonZero)
        return false;
    // Qt keeps whole numbers as integers, so a negative zero reads as zero.
    v.number = d == 0.0 ? 0.0 : d;
    m_at = p;
    return true;
}

long RecordJson::member(std::size_t object, const char* key) const
{
    if (m_values[object].kind != Kind::Object)
        return -1;
    const std::size_t length = std::strlen(key);
    long found = -1;
    std::size_t at = object + 1;
    // Key and value take turns: in {"a":[1,2],"b":3} the keys are at 1 and 5, and the end of the
    // array at 2 is 5. The loop runs through all members so that a later duplicate replaces an
    // earlier find.
    for (std::uint32_t k = 0; k < m_values[object].count; ++k) {
        const Value& name = m_values[at];
        if (name.length == length && std::memcmp(name.text, key, length) == 0)
            found = long(at + 1);
        at = m_values[at + 1].end;
    }
    return found;
}

long RecordJson::entry(std::size_t array, std::size_t i) const
{
    if (m_values[array].kind != Kind::Array || i >= m_values[array].count)
        return -1;
    // Entries may hold others, so their places are not evenly spaced and each earlier one is
    // stepped over; the cost grows with i.
    std::size_t at = array + 1;
    for (std::size_t k = 0; k < i; ++k)
        at = m_values[at].end;
    return long(at);
}

QString RecordJson::string(long i) const
{
    if (!isKind(i, Kind::String))
        return QString();
    const Value& v = m_values[std::size_t(i)];
    const int n = int(v.length);
    // Without the flag each byte is ASCII, where both decodings agree and Latin-1 needs no
    // sequence checks.
    return v.flag ? QString::fromUtf8(v.text, n) : QString::fromLatin1(v.text, n);
}

double RecordJson::number(long i, double fallback) const
{
    return isKind(i, Kind::Number) ? m_values[std::size_t(i)].number : fallback;
}

int RecordJson::integer(long i, int fallback) const
{
    if (!isKind(i, Kind::Number))
        return fallback;
    const double d = m_values[std::size_t(i)].number;
    // The range is tested before the cast, as converting a double outside int's range is
    // undefined. 3.0 gives 3, while 2.5 and 3000000000 give the fallback.
    if (d != std::floor(d) || d < double(std::numeric_limits<int>::min()) ||
        d > double(std::numeric_limits<int>::max()))
        return fallback;
    return int(d);
}
