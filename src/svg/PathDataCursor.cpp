/*
 * Reads tokens from a text view by moving one position forward. Both readNumber overloads go
 * through readFloat, which checks the sign and first digit itself and leaves the rest to
 * from_chars. A failed read still moves on unless the text has ended, so a caller that retries
 * cannot get stuck.
 */
#include "svg/PathDataCursor.h"

#include <charconv>
#include <cmath>

namespace svg {

namespace {
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
} // namespace

bool PathDataCursor::isSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ',';
}

void PathDataCursor::skipSeparators()
{
    while (!atEnd() && isSeparator(m_text[m_pos]))
        ++m_pos;
}

bool PathDataCursor::numberFollows()
{
    // The skip lasts even when the answer is false. One character decides, so "-x" passes here and
    // readNumber then refuses it.
    skipSeparators();
    const char c = peek();
    return isDigit(c) || c == '+' || c == '-' || c == '.';
}

template <typename Float> bool PathDataCursor::readFloat(Float& value)
{
    value = 0;
    skipSeparators();
    if (atEnd())
        return false;
    std::size_t start = m_pos;
    bool negative = false;
    if (m_text[start] == '+' || m_text[start] == '-') {
        negative = m_text[start] == '-';
        ++start;
    }
    // from_chars takes no '+' and would accept "inf" and "nan": neither belongs in SVG numbers.
    const bool digitNext = start < m_text.size() && isDigit(m_text[start]);
    const bool pointNext = start + 1 < m_text.size() && m_text[start] == '.' && isDigit(m_text[start + 1]);
    if (!digitNext && !pointNext) {
        ++m_pos;
        return false;
    }
    Float parsed = 0;
    const char* first = m_text.data() + start;
    const char* last = m_text.data() + m_text.size();
    const auto [end, ec] = std::from_chars(first, last, parsed, std::chars_format::general);
    if (ec != std::errc() || !std::isfinite(parsed)) {
        // For an out-of-range number, end lies past all its digits, so "1e999" is skipped whole.
        m_pos = static_cast<std::size_t>(end - m_text.data());
        if (m_pos <= start)
            m_pos = start + 1;
        return false;
    }
    m_pos = static_cast<std::size_t>(end - m_text.data());
    // The sign was stepped over before parsing, so it is applied here.
    value = negative ? -parsed : parsed;
    return true;
}

bool PathDataCursor::readNumber(double& value)
{
    return readFloat(value);
}

bool PathDataCursor::readNumber(float& value)
{
    return readFloat(value);
}

bool PathDataCursor::readFlag(bool& value)
{
    value = false;
    skipSeparators();
    if (atEnd())
        return false;
    const char c = m_text[m_pos++];
    value = c == '1';
    return c == '0' || c == '1';
}

} // namespace svg
