/*
 * Checks the Dimension length type: unit conversion, arithmetic, formatting, parsing and ordering.
 * Fixed tables pin exact results, and a randomised case compares the parser with small
 * hand-written matchers. In those, NumberEnd scans the number and IsUnitWord recognises the unit;
 * the two reference functions combine them into a strict and a lenient grammar. The default unit
 * and the locale are process-wide state, so the cases that change them put them back before later
 * cases run.
 */
#include "base/dimension.h"
#include "base/str.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <clocale>
#include <cstdio>
#include <locale>
#include <sstream>
#include <string>

namespace {

// Space plus the range tab to carriage return (9 to 13), the blanks of the "C" locale. Spelled out
// so that the answer cannot depend on the locale; a negative char simply fails both tests.
bool ClassicSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool Digit(char c)
{
    return c >= '0' && c <= '9';
}

// The end of "[+-]?[0-9]+S?[0-9]*|[+-]?S[0-9]+" from i, S one of the separators; npos when no
// number starts there. Greedy is enough: what follows a number never starts with a digit or a
// separator.
std::size_t NumberEnd(const std::string& t, std::size_t i, const std::string& separators)
{
    const std::size_t n = t.size();
    if (i < n && (t[i] == '+' || t[i] == '-'))
        ++i;
    std::size_t lead = 0;
    for (; i < n && Digit(t[i]); ++i)
        ++lead;
    // At most one separator is consumed. "1..023" stops after "1.", and the second point is left
    // for the caller to reject.
    const bool separator = i < n && separators.find(t[i]) != std::string::npos;
    if (separator)
        ++i;
    std::size_t fraction = 0;
    for (; i < n && Digit(t[i]); ++i)
        ++fraction;
    // Digits before the separator are enough, so "3." ends at 2. Without them a separator and a
    // digit are both needed: ".5" passes, while "." and "+" give npos.
    if (lead == 0 && (!separator || fraction == 0))
        return std::string::npos;
    return i;
}

// The comparison is exact, so "INCH" and "iNch" are not unit words here. The lenient check accepts
// them only because its caller lowers the text first.
bool IsUnitWord(const std::string& word)
{
    for (const char* unit : {"in", "IN", "In", "iN", "inch", "Inch", "mm", "MM", "Mm", "mM"})
        if (word == unit)
            return true;
    return false;
}

// Whether the whole text matches
// "([+-]?[0-9]+\.?[0-9]*|[+-]?\.[0-9]+) ?(in|IN|In|iN|inch|Inch|mm|MM|Mm|mM)".
bool StrictLengthReference(const std::string& t)
{
    // Only the point is a separator here: in "1,5mm" the scan ends after "1", and the rest ",5mm"
    // is no unit.
    const std::size_t end = NumberEnd(t, 0, ".");
    if (end == std::string::npos)
        return false;
    const std::string rest = t.substr(end);
    // At most one space is stripped, so "1.5  mm" still leaves " mm" and fails. An empty rest
    // fails too, which makes the unit compulsory.
    return IsUnitWord(rest) || (!rest.empty() && rest[0] == ' ' && IsUnitWord(rest.substr(1)));
}

// Whether the whole text matches "\s*([+-]?[0-9]+[\.,]?[0-9]*|[+-]?[\.,][0-9]+) ?(units)?\s*",
// with the number and the unit (empty when none) as its two groups.
bool LengthReference(const std::string& t, std::string& number, std::string& unit)
{
    std::size_t i = 0;
    while (i < t.size() && ClassicSpace(t[i]))
        ++i;
    const std::size_t end = NumberEnd(t, i, ".,");
    if (end == std::string::npos)
        return false;
    number = t.substr(i, end - i);
    std::size_t tail = t.size();
    // Stopping at `end` keeps tail - end from wrapping below zero. In "3. mm\t\n" the number ends
    // at 2 and tail at 5, leaving " mm".
    while (tail > end && ClassicSpace(t[tail - 1]))
        --tail;
    // Between the number and the trailing blanks: nothing, or " "? and a unit.
    std::string middle = t.substr(end, tail - end);
    // Cleared before the early return, so that an empty unit after a true result reliably means
    // that none was typed.
    unit.clear();
    if (middle.empty())
        return true;
    // Only a space may stand between number and unit. A tab stays in `middle`, so "3.\tmm" fails
    // the unit test.
    if (middle[0] == ' ')
        middle.erase(0, 1);
    unit = middle;
    return IsUnitWord(middle);
}

// Restores the process-wide default unit whatever a test did with it.
struct DefaultUnitGuard
{
    // Being a destructor, it also runs when a REQUIRE throws, so a failed case cannot leave
    // millimetres as the default for the ones after it.
    ~DefaultUnitGuard() { Dimension::SetDefaultUnitInch(true); }
};

} // namespace

TEST_CASE("Dimension: construction, units and conversion")
{
    DefaultUnitGuard guard;
    CHECK(Dimension().IsInch());
    CHECK_FALSE(Dimension().IsSet());
    CHECK(Dimension().GetRawValue() == VX_UNSET_VALUE);
    // The constructor replaces an unknown unit code by the current default: inches here,
    // millimetres once the default is switched below.
    CHECK(Dimension(static_cast<Dimension::Unit>(5), 2.0).IsInch());
    CHECK(Dimension(static_cast<Dimension::Unit>(-1), 2.0).IsInch());
    CHECK(Dimension::Zero().IsInch());

    Dimension::SetDefaultUnitInch(false);
    CHECK(Dimension(static_cast<Dimension::Unit>(5), 2.0).IsMM());
    CHECK(Dimension(3.0).IsMM());
    CHECK(Dimension::Zero().IsMM());
    CHECK(Dimension::Zero().GetRawValue() == 0.0);
    // Arithmetic results are built in the left unit, never the default one.
    CHECK((Dimension::FromInch(1.0) + Dimension::FromMM(25.4)).IsInch());
    Dimension::SetDefaultUnitInch(true);

    const Dimension unsetInch(Dimension::Inch, VX_UNSET_VALUE);
    // The getters recognise the unset marker and hand it back unscaled, whatever the unit.
    CHECK(unsetInch.GetMM() == VX_UNSET_VALUE);
    CHECK(Dimension(Dimension::MM, VX_UNSET_VALUE).GetInch() == VX_UNSET_VALUE);
    // ConvertUnits works on bare numbers and has no notion of unset, so it scales the marker like
    // any other value.
    CHECK(Dimension::ConvertUnits(Dimension::Inch, Dimension::MM, VX_UNSET_VALUE) == VX_UNSET_VALUE * 25.4);
    // Millimetres become inches by multiplying with a rounded reciprocal, not by dividing by 25.4.
    // That is why 25.4 mm gives 0.9999999999999999, and the exact comparisons here depend on that
    // product.
    CHECK(Dimension::ConvertUnits(Dimension::MM, Dimension::Inch, 25.4) == 25.4 * 0.03937007874015748);
    CHECK(Dimension::ConvertUnits(Dimension::MM, Dimension::MM, 3.0) == 3.0);
    CHECK(Dimension::InchToMM(2.0) == 50.8);
    CHECK(Dimension::MMToInch(25.4) == 0.9999999999999999);

    const Dimension inch = Dimension::FromInch(2.0);
    CHECK(inch.GetMM() == 50.8);
    CHECK(inch.GetInch() == 2.0);
    // The bool overload takes true for millimetres, so 2 in reads as 50.8.
    CHECK(inch.GetValue(true) == 50.8);
    CHECK(inch.GetValue(Dimension::Inch) == 2.0);
    CHECK(inch.GetValue(Dimension::MM) == 50.8);

    Dimension d = Dimension::FromInch(1.0);
    d.ConvertToMM();
    CHECK((d.IsMM() && d.GetRawValue() == 25.4));
    d.ConvertToInch(false);
    CHECK(d.IsMM());
    d.ConvertToInch(true).ConvertToInch(true); // the second converts nothing
    CHECK((d.IsInch() && d.GetRawValue() == 25.4 * 0.03937007874015748));

    Dimension unset;
    // Changing the unit of an unset dimension must leave the marker unscaled, or it would no
    // longer be recognised as unset.
    unset.SetUnits(true);
    CHECK((unset.IsMM() && unset.GetRawValue() == VX_UNSET_VALUE));
    unset.ConvertToInch();
    CHECK((unset.IsInch() && unset.GetRawValue() == VX_UNSET_VALUE));

    Dimension s = Dimension::FromMM(50.8);
    // SetUnits converts the number along with the unit: 50.8 mm becomes just about 2 in.
    // AssignUnits further down only relabels, so 3 in becomes 3 mm.
    s.SetUnits(Dimension::Inch);
    CHECK(s.GetRawValue() == 50.8 * 0.03937007874015748);
    s.SetUnits(static_cast<Dimension::Unit>(7)); // any non-zero code means millimetres
    CHECK(s.IsMM());
    s.SetInch(3.0).AssignUnits(Dimension::MM);
    CHECK((s.IsMM() && s.GetRawValue() == 3.0));
}

TEST_CASE("Dimension: comparisons and arithmetic")
{
    const Dimension inch = Dimension::FromInch(1.0), mm = Dimension::FromMM(25.4);
    CHECK_FALSE(inch == mm); // 25.4 x 0.03937007874015748 is 0.9999999999999999
    CHECK(inch != mm);
    // Converted to inches, 25.4 mm lands just below 1, so the plain operators order the two
    // lengths instead of finding them equal. Compare with a tolerance absorbs the difference.
    CHECK(mm < inch);
    CHECK(inch.Compare(mm, 1e-9));
    CHECK_FALSE(inch.Compare(inch, 0.0)); // both bounds are strict
    CHECK(Dimension::FromMM(1.0) <= Dimension::FromMM(1.0));
    CHECK(Dimension::FromMM(2.0) >= Dimension::FromMM(1.0));
    CHECK(Dimension::FromMM(2.0) > Dimension::FromMM(1.0));
    CHECK(Dimension::FromMM(-1.0) == Dimension::FromMM(-1.0));

    // The right operand is converted to the left one's unit: 10 mm + 25.4 mm = 35.4 mm.
    const Dimension sum = Dimension::FromMM(10.0) + Dimension::FromInch(1.0);
    CHECK((sum.IsMM() && sum.GetRawValue() == 35.4));
    const Dimension difference = Dimension::FromInch(2.0) - Dimension::FromMM(25.4);
    CHECK(difference.IsInch());
    CHECK(difference.GetRawValue() == doctest::Approx(1.0));
    CHECK((Dimension::FromMM(2.0) * Dimension::FromMM(3.0)).GetRawValue() == 6.0);
    // The exact 2.0 needs the divisor converted to millimetres, 50.8 / 25.4. Converting 50.8 mm to
    // inches instead would give 1.9999999999999998.
    CHECK(Dimension::FromMM(50.8) / Dimension::FromInch(1.0) == 2.0);
    CHECK((Dimension::FromInch(3.0) * 2.0).GetRawValue() == 6.0);
    CHECK((Dimension::FromInch(3.0) / 2.0).GetRawValue() == 1.5);
    // The compound operator must return the object itself for the second addition to reach
    // `total`: 1 + 2 + 25.4 = 28.4.
    Dimension total = Dimension::FromMM(1.0);
    (total += Dimension::FromMM(2.0)) += Dimension::FromInch(1.0);
    CHECK(total.GetRawValue() == doctest::Approx(28.4));
}

TEST_CASE("Dimension: ToString table")
{
    struct Case
    {
        Dimension value;
        // -1 asks for the default precision, which the rows show to be four decimals.
        int precision;
        bool units;
        const char* expected;
    };
    // Halves round away from zero, so -0.5 prints as -1, and a result that rounds to zero loses
    // its minus sign, as -0.4 does. 1.005 prints as 1.00 because the nearest double lies slightly
    // below it.
    const Case cases[] = {
        {Dimension::FromInch(1.0), 0, true, "1 in"},
        {Dimension::FromInch(1.0), 3, false, "1.000"},
        {Dimension::FromMM(25.4), 3, true, "25.400 mm"},
        {Dimension::FromMM(25.4), 0, true, "25 mm"},
        {Dimension::FromMM(25.4), 3, false, "25.400"},
        {Dimension::FromInch(-0.4), 0, true, "0 in"},
        {Dimension::FromInch(-0.5), 0, true, "-1 in"},
        {Dimension::FromInch(1.23456), -1, false, "1.2346"},
        {Dimension::FromInch(-0.00001), -1, true, "0.0000 in"},
        {Dimension::FromMM(-0.0), 2, true, "0.00 mm"},
        {Dimension::FromMM(2.345), 2, true, "2.35 mm"},
        {Dimension::FromMM(1.005), 2, false, "1.00"},
        {Dimension::FromMM(-12.3456), 3, false, "-12.346"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.expected);
        CHECK(c.value.ToString(c.precision, c.units) == c.expected);
        CHECK(c.value.ToStringW(c.precision, c.units) == vx::ToWide(c.expected));
    }
    std::ostringstream out;
    out << Dimension::FromMM(3.14159);
    CHECK(out.str() == "3.14 mm");
}

TEST_CASE("Dimension: FromString table")
{
    struct Case
    {
        const char* text;
        bool unitOptional;
        bool accepted;
        Dimension::Unit unit; // the unit when accepted (the start unit is MM)
        double value;
    };
    const auto inch = Dimension::Inch, mm = Dimension::MM;
    // Values are written as double(1.023f) because the parser reads into a float and then widens;
    // "0.1mm" therefore yields 0.10000000149011612. Exponents are not part of the grammar. A
    // number too large for a float is refused, but one too small is accepted as 0.
    const Case cases[] = {
        {"1.023", false, false, mm, 0},
        {"1.023", true, true, mm, double(1.023f)},
        {"  198789  ", true, true, mm, 198789.0},
        {"1.0 IN ", false, true, inch, 1.0},
        {"1.023 INch ", false, true, inch, double(1.023f)},
        {"  -1.023mm ", false, true, mm, double(-1.023f)},
        {"  .023mm ", false, true, mm, double(0.023f)},
        {"+,250000 in", false, true, inch, 0.25},
        {"-,250000 in", false, true, inch, -0.25},
        {"1,023mm", false, true, mm, double(1.023f)},
        {"0.1mm", false, true, mm, 0.10000000149011612},
        {"2 INCH", false, true, inch, 2.0},
        {"3.\tmm", false, false, mm, 0},
        {"3. mm\t\n", false, true, mm, 3.0},
        {"1.023 2mm", false, false, mm, 0},
        {"1..023 2mm", false, false, mm, 0},
        {"1.023 mn", false, false, mm, 0},
        {" - 1.023mm", false, false, mm, 0},
        {"1  mm", false, false, mm, 0},
        {"1 inches", false, false, mm, 0},
        {".", true, false, mm, 0},
        {"", true, false, mm, 0},
        {"1e3 mm", false, false, mm, 0},
        {"1\xC2\xA0mm", false, false, mm, 0},
        {"1e39", true, false, mm, 0},
        {"999999999999999999999999999999999999999999 mm", false, false, mm, 0}, // beyond float
        {"0.000000000000000000000000000000000000000000000000001 in", false, true, inch, 0.0},
    };
    for (const Case& c : cases) {
        CAPTURE(c.text);
        for (bool wide : {false, true}) {
            // Starting from 7 mm shows two things: a refused text leaves unit and value alone, and
            // a text without a unit keeps the current one.
            Dimension d = Dimension::FromMM(7.0);
            const bool accepted = wide ? d.FromString(vx::ToWide(c.text), c.unitOptional)
                                       : d.FromString(c.text, c.unitOptional);
            CHECK(accepted == c.accepted);
            CHECK(d.GetUnits() == c.unit);
            CHECK(d.GetRawValue() == (c.accepted ? c.value : 7.0));
        }
    }
}

TEST_CASE("Dimension: IsDimensionString table")
{
    const char* accepted[] = {"1.5mm", "2 inch", "-3In", "+.5 MM", "7.iN", "1Inch", "0mM"};
    // Several of these pass FromString: surrounding blanks, a decimal comma and "INCH" are refused
    // only by this stricter test.
    const char* refused[] = {" 1.5mm",  "1,5mm", "1.5", "1.5mm ",  "1.5 INCH",
                             "1.5  mm", "mm",    ".mm", "1.5 iNch"};
    for (const char* text : accepted) {
        CAPTURE(text);
        CHECK(Dimension::IsDimensionString(text));
    }
    for (const char* text : refused) {
        CAPTURE(text);
        CHECK_FALSE(Dimension::IsDimensionString(text));
    }
}

TEST_CASE("Dimension: parsing agrees with the length expressions")
{
    // References: the ECMAScript expressions typed lengths have always been checked against,
    // matched by plain code, with the number read into a float through a "C" stream.
    const char* pieces[] = {" ",  "\t",   "+",  "-", "1", "25", ".",  ",", "4", " ",  "in", "IN",
                            "ch", "Inch", "mm", "M", "m", "x",  "\n", "0", "9", "iN", "n"};
    auto rng = tsupport::MakeRng();
    // Both bounds are inclusive, hence the - 1. The pieces are mostly fragments of lengths, such
    // as "in" and "ch" for "inch", so that random joins are often valid; a count of 0 covers the
    // empty text.
    std::uniform_int_distribution<int> pick(0, int(std::size(pieces)) - 1), count(0, 6);
    int acceptedCount = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        for (int n = count(rng); n > 0; --n)
            text += pieces[pick(rng)];
        CAPTURE(text);
        CHECK(Dimension::IsDimensionString(text) == StrictLengthReference(text));

        // Only the lenient grammar ignores case, so the strict check above gets the text as
        // generated.
        std::string lowered = text;
        vx::ToLower(lowered);
        std::string number, unit;
        const bool expected = LengthReference(lowered, number, unit);
        Dimension d = Dimension::FromMM(7.0);
        const bool accepted = d.FromString(text, true);
        // Must stop the case on disagreement, because the number, the unit and `d` can be compared
        // further only when both sides accepted the text.
        REQUIRE(accepted == expected);
        if (!expected)
            continue;
        ++acceptedCount;
        // The stream below understands only a point as decimal separator.
        for (char& c : number)
            if (c == ',')
                c = '.';
        std::istringstream stream(number);
        stream.imbue(std::locale::classic());
        float f = 0.0f;
        stream >> f;
        CHECK(d.GetRawValue() == double(f));
        // Every inch spelling contains an i or n and no millimetre spelling does, so one such
        // letter settles the unit. Without a unit the starting millimetres remain.
        const Dimension::Unit expectedUnit =
            unit.empty()
                ? Dimension::MM
                : (unit.find_first_of("inIN") != std::string::npos ? Dimension::Inch : Dimension::MM);
        CHECK(d.GetUnits() == expectedUnit);
    }
    MESSAGE(acceptedCount << " of 3000 generated texts were lengths");
    // Guards against an empty victory: if the generator rarely produced lengths, the value and
    // unit comparisons would hardly run.
    CHECK(acceptedCount > 100);
}

TEST_CASE("Dimension: long blank runs do not exhaust the stack")
{
    // A matcher that recursed once per character would run out of stack on this many blanks. The
    // refused texts matter as well, since failure is where backtracking would happen.
    const std::string blanks(200000, ' ');
    Dimension d = Dimension::FromMM(1.0);
    CHECK(d.FromString(blanks + "2.5 in" + blanks, false));
    CHECK((d.IsInch() && d.GetRawValue() == 2.5));
    CHECK_FALSE(d.FromString(blanks + "x", true));
    CHECK_FALSE(d.FromString(std::wstring(200000, L'\t'), true));
}

TEST_CASE("Dimension: text ignores a comma locale")
{
    REQUIRE(std::setlocale(LC_ALL, "de_DE.UTF-8"));
    std::locale::global(std::locale("de_DE.UTF-8")); // the C++ streams' locale too
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    // Proves that the locale really prints a decimal comma; otherwise the results below would show
    // nothing.
    const bool comma = std::string(probe) == "1,5";
    Dimension d;
    const bool parsedPoint = d.FromString("12.5 mm", false);
    // Copied out because `d` is parsed into again. All results are gathered first and checked only
    // after the locale is restored, so that a failing check cannot leave the comma locale to later
    // cases.
    const double point = d.GetRawValue();
    const bool parsedComma = d.FromString(L"0,25 in", false);
    const std::string printed = Dimension::FromMM(1234.5678).ToString(2, true);
    const std::wstring printedW = Dimension::FromInch(-0.5).ToStringW(-1, true);
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, "C");

    REQUIRE(comma);
    CHECK(parsedPoint);
    CHECK(point == 12.5);
    CHECK(parsedComma);
    CHECK((d.IsInch() && d.GetRawValue() == 0.25));
    CHECK(printed == "1234.57 mm");
    CHECK(printedW == L"-0.5000 in");
}

TEST_CASE("IsGreater compares in inches, both sides of equality")
{
    struct Case
    {
        Dimension a;
        Dimension b;
        bool greater;
    };
    // 25.4 mm and 1 in count as equal in both directions here, although operator< puts 25.4 mm
    // below 1 in. A real difference such as 25.41 mm still counts, and within one unit even the
    // last bit does.
    const Case cases[] = {
        {Dimension::FromMM(25.4), Dimension::FromInch(1.0), false},
        {Dimension::FromInch(1.0), Dimension::FromMM(25.4), false},
        {Dimension::FromMM(25.41), Dimension::FromInch(1.0), true},
        {Dimension::FromMM(25.39), Dimension::FromInch(1.0), false},
        {Dimension::FromInch(1.001), Dimension::FromMM(25.4), true},
        {Dimension::FromMM(-1.0), Dimension::FromMM(-2.0), true},
        {Dimension::FromMM(1.0), Dimension::FromMM(0.9999999999999999), true}, // one unit: exact
        {Dimension::FromInch(0.1), Dimension::FromMM(2.54), false},
        {Dimension::FromMM(2.54), Dimension::FromInch(0.1), false},
        {Dimension::FromMM(2.5400001), Dimension::FromInch(0.1), true},
        {Dimension::FromMM(1.0), Dimension(), true}, // the unset value is a huge negative number
        {Dimension(), Dimension::FromMM(1.0), false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.a.GetRawValue());
        CAPTURE(c.b.GetRawValue());
        CHECK(Dimension::IsGreater(c.a, c.b) == c.greater);
    }
}
