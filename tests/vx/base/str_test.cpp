/*
 * Checks text conversion, trimming, number formatting and line splitting, partly with tables of
 * exact results and partly with random input compared against a second way of computing the
 * answer. The references are small helpers here, the C library's printf and a Python script. The
 * printf comparison expects the C locale, so the one test that switches to a comma locale does it
 * through a guard object that switches back at the end of its scope.
 */
#include "base/fileutil.h"
#include "base/numeric.h"
#include "base/str.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <clocale>
#include <cstddef>
#include <cstdio>
#include <locale>
#include <sstream>

namespace {

// White space of the classic locale: what "[\s\t]" matches in a wide ECMAScript expression.
bool ClassicSpace(wchar_t c)
{
    // The range from tab to carriage return also covers line feed, vertical tab and form feed,
    // codes 9 to 13.
    return c == L' ' || (c >= L'\t' && c <= L'\r');
}

// The text without its leading and trailing runs of "[\s\t]+".
std::wstring TrimmedReference(const std::wstring& text)
{
    // Keeps the half-open range from begin to end. For text that is all white space, begin reaches
    // end in the first loop, the second loop does not run, and the result is empty.
    std::size_t begin = 0, end = text.size();
    while (begin < end && ClassicSpace(text[begin]))
        ++begin;
    while (end > begin && ClassicSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// Whether "\-0.0+$" is found: "-0", any one character, then only zeros (at least one) to the end.
bool EndsInNegativeZero(const std::string& text)
{
    // The bound guarantees a character at p + 3, so "nothing but zeros" cannot be met by an empty
    // tail. "-0.000" matches at p = 0; "-0" is too short, "-0.05" has a 5 in the tail and "-10.00"
    // has no zero after the minus.
    for (std::size_t p = 0; p + 3 < text.size(); ++p)
        if (text[p] == '-' && text[p + 1] == '0' && text.find_first_not_of('0', p + 3) == std::string::npos)
            return true;
    return false;
}

// Shows test input in failure messages, where malformed UTF-8 would not print well.
std::string Hex(const std::string& bytes)
{
    return vx::BytesToHex(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), " ");
}

// Switches the C locale for one test and back; REQUIREs that the switch really happened.
class CommaLocale
{
public:
    CommaLocale()
    {
        // Both the C locale and the C++ global locale are switched, since printf follows the first
        // and new streams the second.
        REQUIRE_MESSAGE(std::setlocale(LC_ALL, "de_DE.UTF-8"),
                        "de_DE.UTF-8 missing: run scripts/install-deps.sh");
        std::locale::global(std::locale("de_DE.UTF-8")); // the C++ streams' locale too
        char probe[16];
        // Proves the switch by its effect: the locale must really print a decimal comma, or the
        // test using it would pass without testing much.
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        REQUIRE(std::string(probe) == "1,5");
    }
    ~CommaLocale()
    {
        // Later tests build their expected text with snprintf and need the decimal point back. As
        // a destructor this also runs when a REQUIRE in the test throws.
        std::locale::global(std::locale::classic());
        std::setlocale(LC_ALL, "C");
    }
};

} // namespace

TEST_CASE("str: UTF-8 decoding table")
{
    struct Case
    {
        std::string bytes;
        std::wstring expected;
    };
    // A stray or broken byte becomes one "?" and decoding goes on with the next byte, so C3 41
    // gives "?A". C0 AF is computed without a check for the shortest form: 0 * 64 + 0x2F = 0x2F, a
    // slash. ED A0 80 likewise gives 0xD800.
    const Case cases[] = {
        {"\x41\xC3\xA9", L"A\u00E9"},
        {"\xA9", L"?"},
        {"\xC3\x41", L"?A"},
        {"\xC3", L"?"},
        {"\xC3\xE2\x82\xAC", L"\u20AC"}, // the unfinished first sequence vanishes
        {"\xFF", L"?"},
        {"\xF0\x9F\x98\x80", L"\U0001F600"},
        {"\xED\xA0\x80", std::wstring(1, wchar_t(0xD800))}, // surrogates decode to their bits
        {"\xC0\xAF", L"/"},                                 // overlong forms are not rejected
        {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
        {"", L""},
    };
    for (const Case& c : cases) {
        CAPTURE(Hex(c.bytes));
        CHECK(vx::ToWide(c.bytes) == c.expected);
        CHECK(vx::UTF8ToWide(c.bytes) == c.expected);
        // The old content shows that the result replaces the string instead of being appended.
        std::wstring out = L"stale";
        vx::FromUTF8(out, c.bytes);
        CHECK(out == c.expected);
    }
    std::wstring out = L"stale";
    vx::FromUTF8(out, "\xC3\xA9x");
    CHECK(out == L"\u00E9x");
    // A null pointer counts as empty text.
    CHECK(vx::ToWide(static_cast<const char*>(nullptr)).empty());
}

TEST_CASE("str: UTF-8 encoding table")
{
    struct Case
    {
        std::wstring text;
        std::string expected;
    };
    // Values above 0x10FFFF become "?", while a lone surrogate is encoded like an ordinary
    // three-byte value: 0xDFFF gives ED BF BF. U+07FF is the last code point with two bytes and
    // U+0800 the first with three, so the pair pins down that border.
    const Case cases[] = {
        {L"\u20AC", "\xE2\x82\xAC"},
        {L"\U0001F600", "\xF0\x9F\x98\x80"},
        {std::wstring(1, wchar_t(0x110000)), "?"},
        {std::wstring(1, wchar_t(-1)), "?"},
        {std::wstring(1, wchar_t(0xDFFF)), "\xED\xBF\xBF"},
        {L"A\u00E9\u07FF\u0800", "A\xC3\xA9\xDF\xBF\xE0\xA0\x80"},
        {L"", ""},
    };
    for (const Case& c : cases) {
        CAPTURE(Hex(c.expected));
        CHECK(vx::ToUTF8(c.text) == c.expected);
        CHECK(vx::WideToUTF8(c.text) == c.expected);
        // The pointer overload cannot see past a NUL, so the expected bytes are cut at the first
        // one. Without a NUL, find returns npos and the whole string is kept.
        CHECK(vx::ToUTF8(c.text.c_str()) == c.expected.substr(0, c.expected.find('\0')));
        std::string out = "stale";
        vx::ToUTF8(out, c.text);
        CHECK(out == c.expected);
    }
    // A narrow string passes through unchanged, even when it is not valid UTF-8.
    CHECK(vx::ToUTF8(std::string("\xFF")) == "\xFF");
}

TEST_CASE("str: UTF-8 agrees with Python on random text")
{
    auto rng = tsupport::MakeRng();
    std::uniform_int_distribution<int> length(0, 12), plane(0, 3);
    std::string hexPoints, expectedHex;
    std::vector<std::wstring> texts;
    for (int i = 0; i < 300; ++i) {
        std::wstring text;
        for (int n = length(rng); n > 0; --n) {
            // Picks an upper limit first, one for each encoded length from one to four bytes. A
            // single draw over the full range would hardly ever give ASCII. The lower bound 1
            // leaves out NUL.
            const unsigned limits[] = {0x80, 0x800, 0x10000, 0x110000};
            unsigned c = std::uniform_int_distribution<unsigned>(1, limits[plane(rng)] - 1)(rng);
            // Python refuses to encode surrogates, so they are replaced by the first code point
            // after them.
            if (c >= 0xD800 && c <= 0xDFFF)
                c = 0xE000;
            text.push_back(static_cast<wchar_t>(c));
        }
        texts.push_back(text);
        // One line of decimal code points per text. An empty text gives an empty line, which keeps
        // input and output lines in step.
        for (wchar_t c : text)
            hexPoints += std::to_string(static_cast<unsigned>(c)) + " ";
        hexPoints += "\n";
    }
    // The last piece after splitting is the empty one behind the final newline, and the script
    // drops it; empty lines before it are kept.
    const auto r =
        tsupport::RunPython("import sys\n"
                            "for line in sys.stdin.read().split('\\n')[:-1]:\n"
                            "    print(''.join(chr(int(x)) for x in line.split()).encode('utf-8').hex())\n",
                            {}, hexPoints);
    REQUIRE(r.exitCode == 0);
    std::istringstream lines(r.out);
    for (const std::wstring& text : texts) {
        std::string line;
        std::getline(lines, line);
        const std::string utf8 = vx::ToUTF8(text);
        std::string hex;
        // The unsigned type matters: a negative char would be widened to ffffffc3 and cut to "ff".
        for (unsigned char b : utf8) {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", b);
            hex += two;
        }
        CHECK(hex == line);
        CHECK(vx::ToWide(utf8) == text);
    }
}

TEST_CASE("str: trims")
{
    CHECK(vx::Trimmed(" \tx y \r\n") == "x y");
    CHECK(vx::Trimmed("   ").empty());
    // C2 A0 is a no-break space in UTF-8. Trimming single high bytes could cut a character in
    // half, so they are left alone.
    CHECK(vx::Trimmed("\v\fa\xC2\xA0") == "a\xC2\xA0"); // bytes >= 0x80 stay
    std::string s = "\x85 a \x85";
    vx::Trim(s);
    CHECK(s == "\x85 a \x85");
    vx::TrimString(s);
    std::string empty;
    vx::TrimString(empty);
    CHECK(empty.empty());

    CHECK(vx::TrimmedW(L" \tx y \r\n") == L"x y");
    // The wide version also keeps white space beyond ASCII, such as U+00A0 and U+3000.
    CHECK(vx::TrimmedW(L"\u00A0x\u3000") == L"\u00A0x\u3000");
    std::wstring w = L"\n\n";
    vx::TrimWString(w);
    CHECK(w.empty());
}

TEST_CASE("str: TrimW removes what the white-space expressions matched")
{
    // Reference: the leading and trailing runs of "[\s\t]+" in a wide ECMAScript expression.
    const wchar_t alphabet[] = {L' ', L'\t', L'\n', L'\v',  L'\f',  L'\r', L'a',
                                L'b', 0xA0,  0x85,  0x2003, 0x3000, 0};
    auto rng = tsupport::MakeRng();
    // The upper bound 12 is the last index of the alphabet and has to follow its size. The
    // alphabet includes a NUL, so trimming must go by the string's length.
    std::uniform_int_distribution<int> pick(0, 12), length(0, 10);
    for (int i = 0; i < 500; ++i) {
        std::wstring text;
        for (int n = length(rng); n > 0; --n)
            text.push_back(alphabet[pick(rng)]);
        const std::wstring expected = TrimmedReference(text);
        std::wstring got = text;
        vx::TrimW(got);
        CAPTURE(vx::ToUTF8(text));
        CHECK(got == expected);
    }
}

TEST_CASE("str: lower-casing and removing characters")
{
    // The two bytes of the UTF-8 letter in the middle must stay as they are, or the text would
    // become invalid.
    std::string s = "ABC xyz \xC3\x84 Z";
    vx::ToLower(s);
    CHECK(s == "abc xyz \xC3\x84 z");
    std::wstring w = L"INCH \u00C4 \u0391";
    vx::ToLower(w); // ASCII always; nothing beyond U+00FF, and U+00C4 stays in the C locale
    CHECK(w == L"inch \u00C4 \u0391");

    std::string r = "1,000,000";
    vx::RemoveChar(r, ',');
    CHECK(r == "1000000");
}

TEST_CASE("str: FormatNumber table")
{
    struct Case
    {
        double value;
        int decimals;
        const char* expected;
    };
    // A negative count of decimals is used without its sign, so 2.5 with -2 gives "2.50". A result
    // of negative zero loses its minus only if it has decimals, hence "0.00" but "-0". 0.125 and
    // 2.5 are exact ties and go to the even digit, "0.12" and "2". The double nearest 0.05 lies
    // slightly above it, so -0.05 becomes "-0.1".
    const Case cases[] = {
        {-0.0001, 3, "0.000"},    {-0.0001, 0, "-0"},    {2.5, -2, "2.50"},
        {25.4, 3, "25.400"},      {-0.0, 2, "0.00"},     {-0.0, 0, "-0"},
        {-0.04, 1, "0.0"},        {-0.05, 1, "-0.1"},    {-10.0, 2, "-10.00"},
        {0.125, 2, "0.12"},       {2.5, 0, "2"},         {1e21, 1, "1000000000000000000000.0"},
        {-1.5e-9, 6, "0.000000"}, {123.456, 1, "123.5"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.value);
        CAPTURE(c.decimals);
        CHECK(vx::FormatNumber(c.value, c.decimals) == c.expected);
        CHECK(vx::FormatNumberW(c.value, c.decimals) == vx::ToWide(c.expected));
    }
}

TEST_CASE("str: FormatNumber agrees with printf and the negative-zero expression")
{
    // The reference is the C library's "%.*f" in the C locale followed by the "\-0.0+$" rewrite.
    auto rng = tsupport::MakeRng();
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-12, 12), decimals(-8, 10);
    for (int i = 0; i < 2000; ++i) {
        // Values stay within about 1e13 in size and have at most 10 decimals, so the buffer of 512
        // is ample.
        const double value = mantissa(rng) * std::pow(10.0, exponent(rng));
        const int d = decimals(rng);
        char text[512];
        std::snprintf(text, sizeof text, "%.*f", std::abs(d), value);
        std::string expected = text;
        // "-0.000" is printed again from a positive zero with the same number of decimals, giving
        // "0.000".
        if (EndsInNegativeZero(expected)) {
            std::snprintf(text, sizeof text, "%.*f", std::abs(d), 0.0);
            expected = text;
        }
        CAPTURE(value);
        CAPTURE(d);
        // REQUIRE stops at the first mismatch instead of reporting up to 2000 of them.
        REQUIRE(vx::FormatNumber(value, d) == expected);
    }
}

TEST_CASE("str: number text ignores a comma locale")
{
    // Stays alive to the end of the test, so all the checks below run under the comma locale.
    CommaLocale comma;
    CHECK(vx::FormatNumber(1234.5678, 2) == "1234.57");
    CHECK(vx::FormatNumber(-0.0001, 3) == "0.000");
    CHECK(vx::FormatNumberW(0.5, 1) == L"0.5");
    CHECK(vx::FloatToString(2.5f, 2) == "2.50");
    CHECK(vx::StrToDouble("1.25") == 1.25);
    // Reading takes a comma as well as a point for the decimal mark, also in front of an exponent:
    // "2,5e1" is 25.
    CHECK(vx::StrToDouble("1,25") == 1.25);
    CHECK(vx::StrToDouble("2,5e1") == 25.0);
}

TEST_CASE("str: endsWith and separateIntoLines")
{
    CHECK(endsWith("1", '1'));
    CHECK(endsWith("1\n2", '2'));
    CHECK_FALSE(endsWith("1\n1\n", '\r'));
    // Empty text has no last character, so the answer is false.
    CHECK_FALSE(endsWith("", ' '));

    using Lines = std::vector<std::string>;
    struct Case
    {
        const char* text;
        Lines expected;
    };
    // A newline ends a line rather than separating two, so "1\n1\n" gives two lines and "\n\n\n"
    // three empty ones. A carriage return at the end of a line is dropped, and if nothing else is
    // left at the end of the text, no line is added.
    const Case cases[] = {
        {"1", {"1"}},
        {"1\n1", {"1", "1"}},
        {"1\n1\n", {"1", "1"}},
        {"1\n12\n123", {"1", "12", "123"}},
        {"1\n12\n123\r", {"1", "12", "123"}},
        {"1\n12\n123\r\n", {"1", "12", "123"}},
        {"\n\n\n", {"", "", ""}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"", {}},
        {"\r", {}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.text);
        CHECK(separateIntoLines(c.text) == c.expected);
    }
}

TEST_CASE("str: wide text on narrow streams")
{
    std::ostringstream out;
    // The text takes three bytes, two for U+00E9 and one for the "a", so a width of 6 adds three
    // stars.
    out.width(6);
    out.fill('*');
    out << std::wstring(L"\u00E9a");
    CHECK(out.str() == "***\xC3\xA9"
                       "a"); // width counts the UTF-8 bytes, as for a std::string

    // The literal is split because a hex escape takes in all the hex digits after it, and the "1"
    // would become part of the last byte.
    std::istringstream in("  \xE2\x82\xAC"
                          "1 next");
    std::wstring word = L"stale";
    in >> word;
    CHECK(word == L"\u20AC1");
    in >> word;
    CHECK(word == L"next");
    in >> word;
    // With no word left, the extraction fails and clears the old word.
    CHECK(in.fail());
    CHECK(word.empty());
}
