/*
 * Keeps a length as a number plus its unit and multiplies by a fixed factor when another unit is
 * asked for. Comparison operators work in inches, arithmetic in the left operand's unit. Typed
 * text is lower-cased, split by a hand-written scanner into number and unit, read as a float and
 * then stored; printing rounds the number and appends the unit. The one shared state is the
 * process-wide default unit, read when a length is built without a usable unit, so it has to be
 * set before such lengths are made. Two self-tests close the file.
 */
#include "base/dimension.h"
#include "base/require.h"

#include "base/CTest.h"

#include "base/numeric.h"
#include "base/str.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <ostream>

namespace {

constexpr double kInchToMM = 25.4;
constexpr double kMMToInch = 0.03937007874015748; // the double nearest 1/25.4; we never divide
// Relative error a unit conversion can leave: a few units in the last place of a double.
constexpr double kConversionSlack = 1e-12;

// Set once at start-up by the application; atomic only so that a late change is not a data race.
std::atomic<std::int32_t> g_defaultUnit{Dimension::Inch};

// Relaxed order is enough because the unit is a lone number: no other data is published along with
// it.
Dimension::Unit DefaultUnit()
{
    return static_cast<Dimension::Unit>(g_defaultUnit.load(std::memory_order_relaxed));
}

// Unset values pass through every conversion untouched.
double ToMMValue(Dimension::Unit unit, double value)
{
    // The unset value has to be caught before the multiplication: -1.234e308 * 25.4 overflows to
    // minus infinity, which IsSet would then report as a real value.
    if (unit == Dimension::MM || value == VX_UNSET_VALUE)
        return value;
    return value * kInchToMM;
}

// Mirror of ToMMValue. Without the unset test the marker would shrink to about -4.86e306, a finite
// number that no longer equals VX_UNSET_VALUE.
double ToInchValue(Dimension::Unit unit, double value)
{
    if (unit == Dimension::Inch || value == VX_UNSET_VALUE)
        return value;
    return value * kMMToInch;
}

template <typename Char> bool IsSpace(Char c)
{
    // Space and the codes 9 to 13 (tab, line feed, vertical tab, form feed, carriage return). The
    // locale plays no part, and a no-break space in wide text is not a blank.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// ASCII digits only. Digits of other scripts end the number, which keeps the narrowing cast in
// ParseLength lossless.
template <typename Char> bool IsDigitChar(Char c)
{
    return c >= '0' && c <= '9';
}

// Reads "[+-]?[0-9]+<sep>?[0-9]*|[+-]?<sep>[0-9]+" at pos, where <sep> is a point and, when
// commaToo, a comma. Returns the end of the number or npos.
template <typename String> std::size_t ScanNumber(const String& text, std::size_t pos, bool commaToo)
{
    // The index is checked first, so asking about the position just past the text is valid and
    // answers no.
    auto isSeparator = [&](std::size_t i) {
        return i < text.size() && (text[i] == '.' || (commaToo && text[i] == ','));
    };
    auto skipDigits = [&](std::size_t i) {
        while (i < text.size() && IsDigitChar(text[i]))
            ++i;
        return i;
    };
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        ++pos;
    // After leading digits the separator and the fraction are both optional: "5", "5." and "5.25"
    // end at 1, 2 and 4. A second separator is left to the caller, so "1..023" stops at 2.
    if (pos < text.size() && IsDigitChar(text[pos])) {
        pos = skipDigits(pos);
        if (isSeparator(pos))
            pos = skipDigits(pos + 1);
        return pos;
    }
    // Without leading digits, one must follow the separator: ".5" is a number, "." is not, and
    // neither is a sign followed by a blank.
    if (isSeparator(pos) && pos + 1 < text.size() && IsDigitChar(text[pos + 1]))
        return skipDigits(pos + 1);
    return String::npos;
}

// The empty word matches at any position, which ParseLength uses for text without a unit.
template <typename String> bool HasAt(const String& text, std::size_t pos, const char* word)
{
    for (; *word; ++word, ++pos)
        if (pos >= text.size() || text[pos] != *word)
            return false;
    return true;
}

// The grammar of typed lengths, applied to lower-cased text:
//   \s* number " "? (in|inch|mm)? \s*   with a point or a comma in the number.
// A plain scanner rather than a regular expression: libstdc++'s matcher recurses per character
// and overflows the stack on long runs of blanks.
template <typename String> bool ParseLength(const String& text, std::string& number, std::string& unit)
{
    std::size_t pos = 0;
    while (pos < text.size() && IsSpace(text[pos]))
        ++pos;
    const std::size_t start = pos;
    const std::size_t end = ScanNumber(text, pos, true);
    if (end == String::npos)
        return false;
    auto blankToEnd = [&](std::size_t i) {
        while (i < text.size() && IsSpace(text[i]))
            ++i;
        return i == text.size();
    };
    // The blank before the unit is first taken as present, then as absent. In "5 mm" the number
    // ends at 1 and the unit is looked up at 2; "5mm" has no blank there and is looked up at 1.
    // Two blanks fit neither start, so "5  mm" is refused.
    for (std::size_t unitPos : {end + 1, end}) {
        if (unitPos == end + 1 && !(end < text.size() && text[end] == ' '))
            continue;
        // A word counts only if nothing but blanks follows it, so "in" cannot claim the front of
        // "inch". The empty word means that no unit was typed.
        for (const char* word : {"inch", "in", "mm", ""}) {
            if (HasAt(text, unitPos, word) && blankToEnd(unitPos + std::char_traits<char>::length(word))) {
                // The outputs are touched only after a full match. A comma becomes a point because
                // std::from_chars knows no other decimal separator; "1,023" is therefore 1.023,
                // not a thousand and twenty-three.
                number.clear();
                for (std::size_t i = start; i < end; ++i)
                    number.push_back(text[i] == ',' ? '.' : static_cast<char>(text[i]));
                unit = word;
                return true;
            }
        }
    }
    return false;
}

// Single precision on purpose: stored lengths have always been read this way (0.1 is kept as
// 0.10000000149011612). A number beyond the float range is refused rather than stored as infinity.
bool ReadFloat(std::string number, double& value)
{
    // std::from_chars accepts a leading minus but not a plus, so "+0.25" has to lose its sign
    // here.
    if (!number.empty() && number[0] == '+')
        number.erase(0, 1);
    float f = 0.0f;
    const char* first = number.data();
    const char* last = first + number.size();
    const auto result = std::from_chars(first, last, f);
    if (result.ec == std::errc::result_out_of_range) {
        // Underflow still names a value: the nearest float, possibly zero.
        double d = 0.0;
        std::from_chars(first, last, d);
        if (!(std::fabs(d) <= FLT_MAX))
            return false;
        f = static_cast<float>(d);
    } else if (result.ec != std::errc() || result.ptr != last) {
        return false;
    }
    value = static_cast<double>(f);
    return true;
}

// FromString passes the object's own unit_ and val_ as the last two arguments, so both are
// assigned after the last check that can fail.
template <typename String>
bool ParseInto(const String& lowered, bool unitOptional, Dimension::Unit& unit, double& value)
{
    std::string number, unitText;
    if (!ParseLength(lowered, number, unitText))
        return false;
    if (unitText.empty() && !unitOptional)
        return false;
    double parsed = 0.0;
    if (!ReadFloat(number, parsed))
        return false;
    // ParseLength yields "inch", "in", "mm" or nothing, and "mm" is the one unit without an i or
    // n, so a single search settles it. With no unit typed the old one stays: "1.023" read into a
    // mm length is 1.023 mm.
    if (!unitText.empty())
        unit = unitText.find_first_of("inIN") != std::string::npos ? Dimension::Inch : Dimension::MM;
    value = parsed;
    return true;
}

} // namespace

Dimension::Dimension() : unit_(DefaultUnit()), val_(VX_UNSET_VALUE) {}

// The unsigned cast turns negative codes into large numbers, so one comparison catches both -1 and
// 2.
Dimension::Dimension(Unit unit, double value)
    : unit_(static_cast<std::uint32_t>(unit) > 1 ? DefaultUnit() : unit), val_(value)
{}

// The number is taken in whatever unit is the default at this moment; a later change of the
// default does not relabel it.
Dimension::Dimension(double value) : unit_(DefaultUnit()), val_(value) {}

Dimension Dimension::FromMM(double value)
{
    return Dimension(MM, value);
}

Dimension Dimension::FromInch(double value)
{
    return Dimension(Inch, value);
}

// Carries the default unit, which matters when it is the left operand of a sum: the result takes
// that unit.
Dimension Dimension::Zero()
{
    return Dimension(0.0);
}

Dimension& Dimension::SetMM(double value)
{
    unit_ = MM;
    val_ = value;
    return *this;
}

Dimension& Dimension::SetInch(double value)
{
    unit_ = Inch;
    val_ = value;
    return *this;
}

double Dimension::GetMM() const
{
    return ToMMValue(unit_, val_);
}

double Dimension::GetInch() const
{
    return ToInchValue(unit_, val_);
}

double Dimension::GetValue(bool mm) const
{
    return mm ? GetMM() : GetInch();
}

// Equal units give back the stored number untouched, so Compare and the arithmetic operators pick
// up no conversion error between lengths of the same unit.
double Dimension::GetValue(const Unit& unit) const
{
    if (unit == unit_)
        return val_;
    return unit != Inch ? GetMM() : GetInch();
}

void Dimension::ConvertToMM()
{
    // The value is converted before the unit changes, since GetMM reads unit_. An unset length
    // stays unset but still takes the new unit.
    val_ = GetMM();
    unit_ = MM;
}

void Dimension::ConvertToInch()
{
    // Same order as in ConvertToMM: GetInch needs the old unit_.
    val_ = GetInch();
    unit_ = Inch;
}

// Form for chained calls; false returns the length as it is.
Dimension& Dimension::ConvertToMM(bool apply)
{
    if (apply)
        ConvertToMM();
    return *this;
}

Dimension& Dimension::ConvertToInch(bool apply)
{
    if (apply)
        ConvertToInch();
    return *this;
}

void Dimension::SetUnits(bool mm)
{
    SetUnits(mm ? MM : Inch);
}

// Keeps the length and changes how it is expressed: 2 in becomes 50.8 mm. AssignUnits only
// relabels and would make it 2 mm.
void Dimension::SetUnits(const Unit& unit)
{
    const Unit target = unit != Inch ? MM : Inch;
    if (unit_ != target && IsSet())
        val_ *= target == MM ? kInchToMM : kMMToInch;
    unit_ = target;
}

bool Dimension::IsGreater(const Dimension& a, const Dimension& b)
{
    // With equal units nothing is converted, so even the smallest difference decides.
    if (a.unit_ == b.unit_)
        return a.val_ > b.val_;
    // Converting rounds: 25.4 mm comes out a hair under 1 in, and would count as smaller than it.
    // A difference within the rounding of the conversion is equality.
    const double x = a.GetInch();
    const double y = b.GetInch();
    // The slack grows with the lengths: at 1 in it is 1e-12 in, far above the 1.1e-16 in that
    // separates 25.4 mm from 1 in after conversion; at 1000 in it is 1e-9 in. For two zeros it is
    // zero, and the strict comparison still calls them equal.
    return x - y > kConversionSlack * std::max(std::abs(x), std::abs(y));
}

double Dimension::InchToMM(double value)
{
    return value * kInchToMM;
}

double Dimension::MMToInch(double value)
{
    return value * kMMToInch;
}

// Once equal units are out of the way, the source unit alone gives the direction: 10 mm becomes
// about 0.3937 in, 10 in becomes 254 mm.
double Dimension::ConvertUnits(Unit from, Unit to, double value)
{
    if (from == to)
        return value;
    return from != Inch ? value * kMMToInch : value * kInchToMM;
}

// Affects lengths built after the call; existing ones hold their own unit_.
void Dimension::SetDefaultUnitInch(bool inch)
{
    g_defaultUnit.store(inch ? Inch : MM, std::memory_order_relaxed);
}

// The tolerance is in this object's unit, so swapping the sides can change the answer. With 0.01,
// 1 in against 25.5 mm differs by about 0.0039 in and passes, while 25.5 mm against 1 in differs
// by 0.1 mm and fails. A tolerance of 0 gives false even for equal lengths.
bool Dimension::Compare(const Dimension& other, double tolerance) const
{
    VX_REQUIRE(val_ != VX_UNSET_VALUE, "val_ != VX_UNSET_VALUE");
    VX_REQUIRE(other.val_ != VX_UNSET_VALUE, "other.val_ != VX_UNSET_VALUE");
    const double difference = val_ - other.GetValue(unit_);
    return -tolerance < difference && difference < tolerance;
}

// There is no slack here: 25.4 mm converts to 0.9999999999999999 in and so differs from 1 in,
// although IsGreater finds neither greater. Two unset lengths are equal whatever their units,
// because the marker is not converted.
bool Dimension::operator==(const Dimension& other) const
{
    return GetInch() == other.GetInch();
}

bool Dimension::operator!=(const Dimension& other) const
{
    return GetInch() != other.GetInch();
}

// Just as exact as ==, so 25.4 mm counts as less than 1 in. An unset length sorts below ordinary
// ones, its value being hugely negative.
bool Dimension::operator<(const Dimension& other) const
{
    return GetInch() < other.GetInch();
}

bool Dimension::operator>(const Dimension& other) const
{
    return GetInch() > other.GetInch();
}

bool Dimension::operator<=(const Dimension& other) const
{
    return GetInch() <= other.GetInch();
}

bool Dimension::operator>=(const Dimension& other) const
{
    return GetInch() >= other.GetInch();
}

Dimension& Dimension::operator+=(const Dimension& other)
{
    VX_REQUIRE(val_ != VX_UNSET_VALUE, "val_ != VX_UNSET_VALUE");
    val_ += other.GetValue(unit_);
    return *this;
}

// The left operand sets the unit of the result: 1 in + 25.4 mm is about 2 in, the other way round
// 50.8 mm.
Dimension Dimension::operator+(const Dimension& other) const
{
    VX_REQUIRE(val_ != VX_UNSET_VALUE, "val_ != VX_UNSET_VALUE");
    return Dimension(unit_, val_ + other.GetValue(unit_));
}

Dimension Dimension::operator-(const Dimension& other) const
{
    VX_REQUIRE(val_ != VX_UNSET_VALUE, "val_ != VX_UNSET_VALUE");
    return Dimension(unit_, val_ - other.GetValue(unit_));
}

// The product is labelled with the left unit, so its number depends on the order: 2 in * 25.4 mm
// gives about 2 in, 25.4 mm * 2 in gives 1290.32 mm.
Dimension Dimension::operator*(const Dimension& other) const
{
    VX_REQUIRE(val_ != VX_UNSET_VALUE, "val_ != VX_UNSET_VALUE");
    return Dimension(unit_, val_ * other.GetValue(unit_));
}

// A plain ratio without a unit, since both sides are first brought into the left unit: 50.8 mm / 1
// in is 2.
double Dimension::operator/(const Dimension& other) const
{
    VX_REQUIRE(val_ != VX_UNSET_VALUE, "val_ != VX_UNSET_VALUE");
    return val_ / other.GetValue(unit_);
}

// The one-argument constructor is explicit, so d * 2 scales the length here instead of turning 2
// into a length.
Dimension Dimension::operator*(double factor) const
{
    VX_REQUIRE(val_ != VX_UNSET_VALUE, "val_ != VX_UNSET_VALUE");
    return Dimension(unit_, val_ * factor);
}

Dimension Dimension::operator/(double divisor) const
{
    VX_REQUIRE(val_ != VX_UNSET_VALUE, "val_ != VX_UNSET_VALUE");
    return Dimension(unit_, val_ / divisor);
}

std::string Dimension::ToString(int precision, bool withUnits) const
{
    VX_REQUIRE(val_ != VX_UNSET_VALUE, "val_ != VX_UNSET_VALUE");
    double value = val_;
    // Rounding comes before the zero test so that the test sees what will be printed: -0.004 at
    // two decimals becomes a negative zero, which compares equal to 0.0 and is replaced by the
    // positive one.
    if (precision >= 0)
        value = vx::Round(value, precision);
    if (value == 0.0)
        value = 0.0; // no "-0"
    std::string text = vx::FormatNumber(value, precision >= 0 ? precision : 4);
    if (withUnits)
        text += unit_ != Inch ? " mm" : " in";
    return vx::ReplaceCommaWithPoint(std::move(text));
}

std::wstring Dimension::ToStringW(int precision, bool withUnits) const
{
    const std::string text = ToString(precision, withUnits);
    return std::wstring(text.begin(), text.end()); // ASCII only
}

// The text is a copy, so lower-casing it leaves the caller's string alone. It has to happen first,
// as ParseLength knows only lower-case units.
bool Dimension::FromString(std::string text, bool unitOptional)
{
    vx::ToLower(text);
    return ParseInto(text, unitOptional, unit_, val_);
}

// Runs the same template on wide text; ParseLength narrows the number while copying it, so both
// overloads read values alike.
bool Dimension::FromString(std::wstring text, bool unitOptional)
{
    vx::ToLower(text);
    return ParseInto(text, unitOptional, unit_, val_);
}

// Stricter than FromString: scanning starts at index 0 and takes no comma, so " 5 mm" and "1,5 mm"
// are refused here.
bool Dimension::IsDimensionString(const std::string& text)
{
    const std::size_t end = ScanNumber(text, 0, false);
    if (end == std::string::npos)
        return false;
    std::size_t unitPos = end;
    if (unitPos < text.size() && text[unitPos] == ' ')
        ++unitPos;
    // The rest is compared as a whole, so a trailing blank is refused too. With nothing after the
    // number it is empty and matches no word, which makes the unit mandatory.
    const std::string unit = text.substr(unitPos);
    for (const char* word : {"in", "IN", "In", "iN", "inch", "Inch", "mm", "MM", "Mm", "mM"})
        if (unit == word)
            return true;
    return false;
}

// The length has to be set, because ToString requires it.
std::ostream& operator<<(std::ostream& stream, const Dimension& dimension)
{
    return stream << dimension.ToString(2, true);
}

// The core's two named length tests. Nothing in the program runs them; each check is a
// precondition, so a failure ends the process with the check's text in every build type.
namespace {

// The check texts are quoted as written: keep the formatter away from them.
// clang-format off
#define DOUBLE_EQ(a, b) ((a) > (b) - 1e-8 && (a) < (b) + 1e-8)
#define CHECK_DIM(condition) VX_REQUIRE(condition, "Run")

// One object d carries its unit from check to check, so the order of the blocks counts: printing,
// text with a unit, text without one, refusals.
class tDimensionTest : public vx::CTest
{
public:
    tDimensionTest() : vx::CTest("tDimensionTest") {}
    bool Run() override
    {
        Dimension d(Dimension::Inch, 1.0);
        std::string s;
        double val = 0.0;
        s = d.ToString(0, true);
        CHECK_DIM(s == "1 in");
        s = d.ToString(3, false);
        CHECK_DIM(s == "1.000");
        d = Dimension(Dimension::MM, 25.4);
        s = d.ToString(3, true);
        CHECK_DIM(s == "25.400 mm");
        s = d.ToString(0, true);
        CHECK_DIM(s == "25 mm");
        s = d.ToString(3, false);
        CHECK_DIM(s == "25.400");

        // With mm as the default, d starts in mm, so IsInch below can hold only if the unit came
        // from the text.
        Dimension::SetDefaultUnitInch(false);
        d = Dimension();
        CHECK_DIM(d.FromString("1.0 IN "));
        val = d.GetValue(false);
        CHECK_DIM(DOUBLE_EQ(val, 1.0));
        CHECK_DIM(d.IsInch());
        CHECK_DIM(d.FromString("1.023 INch "));
        val = d.GetValue(false);
        // The tolerance of 1e-8 leaves little room for single precision. The float nearest 1.023
        // is about 2e-9 away and passes; 1.1 would be off by about 2.4e-8 and fail.
        CHECK_DIM(DOUBLE_EQ(val, 1.023));
        CHECK_DIM(d.IsInch());
        CHECK_DIM(d.FromString("  1.023mm "));
        val = d.GetValue(true);
        CHECK_DIM(DOUBLE_EQ(val, 1.023));
        CHECK_DIM(d.IsMM());
        CHECK_DIM(d.FromString("  -1.023mm "));
        val = d.GetValue(true);
        CHECK_DIM(DOUBLE_EQ(val, -1.023));
        CHECK_DIM(d.IsMM());
        CHECK_DIM(d.FromString("  .023mm "));
        val = d.GetValue(true);
        CHECK_DIM(DOUBLE_EQ(val, .023));
        CHECK_DIM(d.IsMM());
        CHECK_DIM(d.FromString("  -1mm "));
        val = d.GetValue(true);
        CHECK_DIM(DOUBLE_EQ(val, -1));
        CHECK_DIM(d.IsMM());
        CHECK_DIM(d.FromString("0.250000 in"));
        val = d.GetValue(false);
        CHECK_DIM(DOUBLE_EQ(val, 0.25));
        CHECK_DIM(d.IsInch());
        CHECK_DIM(d.FromString("+0.250000 in"));
        val = d.GetValue(false);
        CHECK_DIM(DOUBLE_EQ(val, 0.25));
        CHECK_DIM(d.IsInch());
        CHECK_DIM(d.FromString("+.250000 in"));
        val = d.GetValue(false);
        CHECK_DIM(DOUBLE_EQ(val, 0.25));
        CHECK_DIM(d.IsInch());
        CHECK_DIM(d.FromString("-.250000 in"));
        val = d.GetValue(false);
        CHECK_DIM(DOUBLE_EQ(val, -0.25));
        CHECK_DIM(d.IsInch());
        CHECK_DIM(d.FromString("+,250000 in"));
        val = d.GetValue(false);
        CHECK_DIM(DOUBLE_EQ(val, 0.25));
        CHECK_DIM(d.IsInch());
        CHECK_DIM(d.FromString("-,250000 in"));
        val = d.GetValue(false);
        CHECK_DIM(DOUBLE_EQ(val, -0.25));
        CHECK_DIM(d.IsInch());

        // The last text was in inches. Switching to mm lets the checks below show that a text
        // without a unit keeps the unit the length already had.
        d.ConvertToMM();
        CHECK_DIM(!d.FromString("1.023"));
        CHECK_DIM(d.FromString("1.023",1));
        val = d.GetValue(true);
        CHECK_DIM(DOUBLE_EQ(val, 1.023));
        CHECK_DIM(d.IsMM());
        CHECK_DIM(d.FromString("198789",1));
        CHECK_DIM(d.FromString("  198789  ",1));
        // Refused in turn: a second number where the unit belongs, a doubled point, an unknown
        // unit, and a sign cut off from its digits by a blank.
        CHECK_DIM(!d.FromString("1.023 2mm"));
        CHECK_DIM(!d.FromString("1..023 2mm"));
        CHECK_DIM(!d.FromString("1.023 mn"));
        CHECK_DIM(!d.FromString(" - 1.023mm"));
        CHECK_DIM(d.FromString("1,023mm"));
        return true;
    }
};

// Takes the wide overloads through the same sequence, which covers ToStringW and the wchar_t
// instances of the scanner. The signed forms with a leading comma appear only in the narrow test.
class tWDimensionTest : public vx::CTest
{
public:
    tWDimensionTest() : vx::CTest("tDimensionTest Wide") {}
    bool Run() override
    {
        Dimension d(Dimension::Inch, 1.0);
        std::wstring s;
        double val = 0.0;
        s = d.ToStringW(0, true);
        CHECK_DIM(s == L"1 in");
        s = d.ToStringW(3, false);
        CHECK_DIM(s == L"1.000");
        d = Dimension(Dimension::MM, 25.4);
        s = d.ToStringW(3, true);
        CHECK_DIM(s == L"25.400 mm");
        s = d.ToStringW(0, true);
        CHECK_DIM(s == L"25 mm");
        s = d.ToStringW(3, false);
        CHECK_DIM(s == L"25.400");

        Dimension::SetDefaultUnitInch(false);
        d = Dimension();
        CHECK_DIM(d.FromString(L"1.0 IN "));
        val = d.GetValue(false);
        CHECK_DIM(DOUBLE_EQ(val, 1.0));
        CHECK_DIM(d.IsInch());
        CHECK_DIM(d.FromString(L"1.023 INch "));
        val = d.GetValue(false);
        CHECK_DIM(DOUBLE_EQ(val, 1.023));
        CHECK_DIM(d.IsInch());
        CHECK_DIM(d.FromString(L"  1.023mm "));
        val = d.GetValue(true);
        CHECK_DIM(DOUBLE_EQ(val, 1.023));
        CHECK_DIM(d.IsMM());
        CHECK_DIM(d.FromString(L"  -1.023mm "));
        val = d.GetValue(true);
        CHECK_DIM(DOUBLE_EQ(val, -1.023));
        CHECK_DIM(d.IsMM());
        CHECK_DIM(d.FromString(L"  .023mm "));
        val = d.GetValue(true);
        CHECK_DIM(DOUBLE_EQ(val, .023));
        CHECK_DIM(d.IsMM());
        CHECK_DIM(d.FromString(L"  -1mm "));
        val = d.GetValue(true);
        CHECK_DIM(DOUBLE_EQ(val, -1));
        CHECK_DIM(d.IsMM());
        CHECK_DIM(d.FromString(L"0.250000 in"));
        val = d.GetValue(false);
        CHECK_DIM(DOUBLE_EQ(val, 0.25));
        CHECK_DIM(d.IsInch());
        CHECK_DIM(d.FromString(L"+0.250000 in"));
        val = d.GetValue(false);
        CHECK_DIM(DOUBLE_EQ(val, 0.25));
        CHECK_DIM(d.IsInch());
        CHECK_DIM(d.FromString(L"+.250000 in"));
        val = d.GetValue(false);
        CHECK_DIM(DOUBLE_EQ(val, 0.25));
        CHECK_DIM(d.IsInch());
        CHECK_DIM(d.FromString(L"-.250000 in"));
        val = d.GetValue(false);
        CHECK_DIM(DOUBLE_EQ(val, -0.25));
        CHECK_DIM(d.IsInch());

        d.ConvertToMM();
        CHECK_DIM(!d.FromString(L"1.023"));
        CHECK_DIM(d.FromString(L"1.023",1));
        val = d.GetValue(true);
        CHECK_DIM(DOUBLE_EQ(val, 1.023));
        CHECK_DIM(d.IsMM());
        CHECK_DIM(d.FromString(L"198789",1));
        CHECK_DIM(d.FromString(L"  198789  ",1));
        CHECK_DIM(!d.FromString(L"1.023 2mm"));
        CHECK_DIM(!d.FromString(L"1..023 2mm"));
        CHECK_DIM(!d.FromString(L"1.023 mn"));
        CHECK_DIM(!d.FromString(L" - 1.023mm"));
        CHECK_DIM(d.FromString(L"1,023mm"));
        return true;
    }
};

#undef CHECK_DIM
#undef DOUBLE_EQ
// clang-format on

tDimensionTest g_dimensionTest;
// Both test objects are built during static initialisation, in the order written, and each hands
// its name to the vx::CTest constructor.
tWDimensionTest g_wideDimensionTest;

} // namespace
