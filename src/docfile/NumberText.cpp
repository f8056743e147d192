/*
 * Turns a whole piece of text into a double and sorts it as finite, infinite or not a number.
 * Blanks at both ends and one plus sign are cut off first, then std::from_chars must consume
 * everything that is left. When it reports a number out of range it gives no value, so tooLarge
 * looks at the digits and the exponent to choose between infinity and zero.
 */
#include "docfile/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace {

bool blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Of a number that a double cannot hold: whether it is too large (else too small). The decimal
// exponent of its first significant digit decides; the exact bounds do not matter, as every such
// number lies far past one of them.
bool tooLarge(const char* first, const char* last)
{
    const char* e = std::find_if(first, last, [](char c) { return c == 'e' || c == 'E'; });
    long exponent = 0;
    if (e != last) {
        const char* digits = e + 1;
        const bool negative = digits != last && *digits == '-';
        if (digits != last && (*digits == '+' || *digits == '-'))
            ++digits;
        // std::from_chars takes no leading plus sign, so the sign was stepped over above.
        if (std::from_chars(digits, last, exponent).ec != std::errc())
            return !negative; // An exponent past a long's range.
        if (negative)
            exponent = -exponent;
    }
    long before = 0, zerosAfter = 0;
    bool point = false, significant = false;
    for (const char* p = first; p != e; ++p) {
        if (*p == '.') {
            point = true;
        } else if (*p >= '0' && *p <= '9') {
            significant = significant || *p != '0';
            if (!point && significant)
                ++before;
            else if (point && !significant)
                ++zerosAfter;
        }
    }
    if (!significant)
        return false;
    // The power of ten of the first significant digit: 2 for "123", -3 for "0.001". With the
    // written exponent added, "0.001e400" gives 397, too large, and "123e-400" gives -398, too
    // small.
    const long lead = before > 0 ? before - 1 : -(zerosAfter + 1);
    return lead + exponent > 0;
}

} // namespace

NumberText readNumberText(std::string_view text, double& value)
{
    const char* first = text.data();
    const char* last = first + text.size();
    while (first != last && blank(*first))
        ++first;
    while (last != first && blank(last[-1]))
        --last;
    if (first != last && *first == '+')
        ++first;
    double read = 0.0;
    const auto r = std::from_chars(first, last, read);
    // Text left over, as in "12mm", makes the whole text no number; a range error passes, since
    // its text is still a number.
    if (r.ptr != last || first == last || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range)) {
        value = std::numeric_limits<double>::quiet_NaN();
        return NumberText::NotNumber;
    }
    const bool negative = *first == '-';
    if (r.ec == std::errc::result_out_of_range) {
        if (!tooLarge(first, last)) {
            value = negative ? -0.0 : 0.0;
            return NumberText::Finite;
        }
        read = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    value = read;
    if (std::isnan(read))
        return NumberText::NotNumber;
    return std::isinf(read) ? NumberText::Infinite : NumberText::Finite;
}
