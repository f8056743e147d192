/*
 * Turns the text into HTML in two layers. BlockWriter takes one line at a time, decides which
 * block it belongs to, and keeps a paragraph, code block or list open until a later line or
 * finish() ends it. appendInline then handles the marks inside the text of a block. Output is only
 * ever appended to one string, and page text enters it through appendEscaped, which keeps it from
 * turning into tags.
 */
#include "widgets/MarkdownToHtml.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace {

bool isTrimmed(char c)
{
    // Vertical tab and form feed are text here.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The result is a view into the same characters, so their owner must outlive it. Text made only of
// blanks gives an empty view.
std::string_view trim(std::string_view s)
{
    std::size_t begin = 0;
    std::size_t end = s.size();
    while (begin < end && isTrimmed(s[begin]))
        ++begin;
    while (end > begin && isTrimmed(s[end - 1]))
        --end;
    return s.substr(begin, end - begin);
}

bool isDigit(char c)
{
    // std::isdigit is undefined for negative values, which the bytes of UTF-8 text can have where
    // char is signed.
    return c >= '0' && c <= '9';
}

void appendEscaped(std::string& out, std::string_view text)
{
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "&quot;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            // The bytes of a multi-byte UTF-8 character pass through here one by one, unchanged.
            out += c;
        }
    }
}

void appendInline(std::string& out, std::string_view text);

// The first later position holding the mark that is not directly followed by another one: the
// second character of a doubled mark closes emphasis.
std::size_t emphasisCloser(std::string_view text, std::size_t open)
{
    // In "*a**b*" the search from 0 skips position 2, because a star follows it, and returns 3.
    // The emphasis then holds "a*", and "b*" stays text.
    const char mark = text[open];
    for (std::size_t k = text.find(mark, open + 1); k != std::string_view::npos; k = text.find(mark, k + 1)) {
        if (k + 1 >= text.size() || text[k + 1] != mark)
            return k;
    }
    return std::string_view::npos;
}

// A construct is taken only when its closing mark is found, and i then jumps past it; otherwise
// the character is written as text and the scan moves on by one byte. Only strong and emphasised
// text recurses, each time on a shorter piece, so the recursion ends. The text must not be a view
// into out, whose buffer may move as it grows.
void appendInline(std::string& out, std::string_view text)
{
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = text[i];
        if (c == '`') {
            const std::size_t close = text.find('`', i + 1);
            if (close != std::string_view::npos) {
                out += "<code>";
                // Escaped but not scanned, so stars and brackets inside a code span stay as typed.
                appendEscaped(out, text.substr(i + 1, close - i - 1));
                out += "</code>";
                i = close + 1;
                continue;
            }
        } else if (c == '[') {
            // The first closing bracket decides: without "(" right after it, "[" is text.
            const std::size_t bracket = text.find(']', i + 1);
            if (bracket != std::string_view::npos && bracket + 1 < n && text[bracket + 1] == '(') {
                const std::size_t paren = text.find(')', bracket + 2);
                if (paren != std::string_view::npos) {
                    // For "[a](b)" i is 0, bracket 2 and paren 5, so the address is substr(4, 1)
                    // and the label substr(1, 1). Escaped quotes cannot end the href attribute
                    // early. The label is not scanned for further marks.
                    out += "<a href=\"";
                    appendEscaped(out, text.substr(bracket + 2, paren - bracket - 2));
                    out += "\">";
                    appendEscaped(out, text.substr(i + 1, bracket - i - 1));
                    out += "</a>";
                    i = paren + 1;
                    continue;
                }
            }
        } else if (c == '*' || c == '_') {
            const bool doubled = i + 1 < n && text[i + 1] == c;
            if (doubled) {
                const char pair[] = {c, c};
                // "**a*" has no second pair: the first star becomes text, and the next turn of the
                // loop takes the second as a single mark that closes at position 3.
                const std::size_t close = text.find(std::string_view(pair, 2), i + 2);
                if (close != std::string_view::npos) {
                    out += "<strong>";
                    appendInline(out, text.substr(i + 2, close - i - 2));
                    out += "</strong>";
                    i = close + 2;
                    continue;
                }
                // An unclosed pair: its first mark is text, the second is tried on its own.
            } else {
                const std::size_t close = emphasisCloser(text, i);
                if (close != std::string_view::npos) {
                    out += "<em>";
                    appendInline(out, text.substr(i + 1, close - i - 1));
                    out += "</em>";
                    i = close + 1;
                    continue;
                }
            }
        } else if (c == ' ' && i + 2 < n && text[i + 1] == ' ' && text[i + 2] == '\n') {
            // With more than two spaces the leading ones are written as text until just two are
            // left before the line feed.
            out += "<br>\n";
            i += 3;
            continue;
        }
        appendEscaped(out, text.substr(i, 1));
        ++i;
    }
}

// Takes the lines in order through line(); finish() comes last and once, since it moves the output
// away.
class BlockWriter
{
public:
    explicit BlockWriter(std::size_t inputSize) { m_out.reserve(2 * inputSize); }

    void line(std::string_view raw)
    {
        // The order of the tests matters. Inside a fence only another fence has a meaning, and a
        // rule is tried before a bullet, so that "* * *" becomes a rule and not a list item.
        const std::string_view trimmed = trim(raw);
        if (trimmed.substr(0, 3) == "```") {
            if (m_inCode) {
                emitCode();
            } else {
                // Whatever follows the backticks on the fence line, such as a language name, is
                // dropped.
                flushParagraph();
                closeLists();
                m_code.clear();
                m_inCode = true;
            }
        } else if (m_inCode) {
            if (!m_code.empty())
                m_code += '\n';
            // Untrimmed, so the indentation of the code survives.
            m_code += raw;
        } else if (trimmed.empty()) {
            flushParagraph();
            closeLists();
        } else if (isRule(trimmed)) {
            flushParagraph();
            closeLists();
            m_out += "<hr>\n";
        } else if (const int level = headingLevel(raw)) {
            flushParagraph();
            closeLists();
            const char digit = static_cast<char>('0' + level);
            m_out += "<h";
            m_out += digit;
            m_out += '>';
            // headingLevel has seen a space after the marks, so the start is never past the end of
            // the line: "## Title" gives level 2 and substr(3).
            appendInline(m_out, trim(raw.substr(static_cast<std::size_t>(level) + 1)));
            m_out += "</h";
            m_out += digit;
            m_out += ">\n";
        } else if (trimmed.size() >= 2 && (trimmed[0] == '*' || trimmed[0] == '+' || trimmed[0] == '-') &&
                   trimmed[1] == ' ') {
            flushParagraph();
            // Items of one kind on consecutive lines share a list. A change of kind closes the
            // open list before the new one starts.
            if (m_inOrdered) {
                if (m_inUnordered)
                    m_out += "</ul>\n";
                m_out += "</ol>\n<ul>\n";
            } else if (!m_inUnordered) {
                m_out += "<ul>\n";
            }
            m_inUnordered = true;
            m_inOrdered = false;
            item(trim(trimmed.substr(2)));
        } else if (isOrderedItem(trimmed)) {
            flushParagraph();
            if (m_inUnordered) {
                m_out += "</ul>\n";
                if (m_inOrdered)
                    m_out += "</ol>\n";
                m_out += "<ol>\n";
            } else if (!m_inOrdered) {
                m_out += "<ol>\n";
            }
            m_inOrdered = true;
            m_inUnordered = false;
            // Digits contain no ". ", so the first match is the marker: "12. Text" leaves "Text".
            // The number is not written, and the list counts from 1.
            item(trim(trimmed.substr(trimmed.find(". ") + 2)));
        } else {
            // A plain line directly after an item ends the list; it does not continue the item.
            closeLists();
            if (!m_paragraph.empty())
                m_paragraph += '\n';
            m_paragraph += raw;
        }
    }

    std::string finish()
    {
        // An unclosed fence runs to the end of the text.
        if (m_inCode)
            emitCode();
        flushParagraph();
        closeLists();
        return std::move(m_out);
    }

private:
    static bool isRule(std::string_view trimmed)
    {
        if (trimmed.size() < 3)
            return false;
        const char mark = trimmed[0];
        if (mark != '*' && mark != '-' && mark != '_')
            return false;
        for (const char c : trimmed)
            if (c != mark && c != ' ')
                return false;
        return true;
    }

    // The raw line, so an indented "#" is text.
    static int headingLevel(std::string_view raw)
    {
        std::size_t count = 0;
        while (count < raw.size() && raw[count] == '#')
            ++count;
        // Seven marks, or marks with nothing after them, make no heading and leave the line to the
        // later tests.
        if (count < 1 || count > 6 || count >= raw.size() || raw[count] != ' ')
            return 0;
        return static_cast<int>(count);
    }

    static bool isOrderedItem(std::string_view trimmed)
    {
        std::size_t digits = 0;
        while (digits < trimmed.size() && isDigit(trimmed[digits]))
            ++digits;
        return digits > 0 && trimmed.substr(digits, 2) == ". ";
    }

    void item(std::string_view text)
    {
        m_out += "<li>";
        appendInline(m_out, text);
        m_out += "</li>\n";
    }

    void emitCode()
    {
        m_out += "<pre><code>";
        appendEscaped(m_out, m_code);
        m_out += "</code></pre>\n";
        m_inCode = false;
    }

    void flushParagraph()
    {
        // Callers flush before every new block, whether or not a paragraph is open; without this
        // test they would write empty ones.
        if (m_paragraph.empty())
            return;
        m_out += "<p>";
        appendInline(m_out, trim(m_paragraph));
        m_out += "</p>\n";
        m_paragraph.clear();
    }

    // Every caller starts afresh afterwards: both list flags are cleared here.
    void closeLists()
    {
        if (m_inUnordered)
            m_out += "</ul>\n";
        if (m_inOrdered)
            m_out += "</ol>\n";
        m_inUnordered = false;
        m_inOrdered = false;
    }

    std::string m_out;
    std::string m_code;
    std::string m_paragraph;
    bool m_inCode = false;
    // At most one of the two is set: each list branch sets its own flag and clears the other.
    bool m_inUnordered = false;
    bool m_inOrdered = false;
};

} // namespace

std::string markdownToHtml(const std::string& markdown)
{
    BlockWriter writer(markdown.size());
    const std::string_view text(markdown);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        // A carriage return before the line feed stays part of the line.
        writer.line(text.substr(start, end - start));
        // For "a\n" the first turn ends at 1 and start becomes 2, the size, so a final line feed
        // adds no empty line.
        start = end + 1;
    }
    return writer.finish();
}

std::string markdownInline(const std::string& text)
{
    std::string out;
    out.reserve(2 * text.size());
    appendInline(out, text);
    return out;
}

std::string escapeHtml(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    appendEscaped(out, text);
    return out;
}
