#pragma once
// Reads the tokens of SVG path data and of number lists (points, viewBox, dashes): numbers,
// single-character flags and the separators between them. Numbers never follow the locale.

#include <cstddef>
#include <string_view>

namespace svg {

class PathDataCursor
{
public:
    explicit PathDataCursor(std::string_view text) : m_text(text) {}

    // Skips the six SVG whitespace characters and commas.
    void skipSeparators();
    bool atEnd() const { return m_pos >= m_text.size(); }
    // The character at the read position, 0 at the end.
    char peek() const { return atEnd() ? '\0' : m_text[m_pos]; }
    void advance()
    {
        if (!atEnd())
            ++m_pos;
    }
    std::size_t position() const { return m_pos; }
    std::string_view rest() const { return m_text.substr(m_pos); }

    // Skips separators; true when a digit, sign or decimal point stands next.
    bool numberFollows();
    // Skips separators and reads one number (sign, digits, decimal point, exponent): "10-5" is two
    // numbers, ".5.5" too. When none can be read, VALUE is 0, the one character that stands there
    // is consumed (none at the end) and the result is false. Out-of-range values fail the same way.
    bool readNumber(double& value);
    // The same in single precision: a number beyond float's range fails instead of reading as
    // infinity.
    bool readNumber(float& value);
    // Skips separators and consumes one character whatever it is; VALUE is true exactly for '1'.
    // The result is whether the character was a proper flag ('0' or '1'). Flags are single
    // characters so that the compact arc form "1150" reads as two flags and a number.
    bool readFlag(bool& value);

    static bool isSeparator(char c);

private:
    template <typename Float> bool readFloat(Float& value);

    std::string_view m_text;
    std::size_t m_pos = 0;
};

} // namespace svg
