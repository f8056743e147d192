#pragma once
// A length that keeps the unit the user gave it (inch or millimetre).

#include <cstdint>
#include <iosfwd>
#include <string>

// A value equal to this means "no value set".
constexpr double VX_UNSET_VALUE = -1.23432101234321e308;

class Dimension
{
public:
    enum Unit : std::int32_t
    {
        Inch = 0,
        MM = 1
    };

    // Default unit (inch until SetDefaultUnitInch(false)), no value.
    Dimension();
    // A unit code other than Inch or MM falls back to the default unit.
    Dimension(Unit unit, double value);
    explicit Dimension(double value);

    static Dimension FromMM(double value);
    static Dimension FromInch(double value);
    static Dimension Zero();

    // Store the value in the given unit as is, without converting.
    Dimension& SetMM(double value);
    Dimension& SetInch(double value);
    void SetRawValue(double value) { val_ = value; }
    double GetRawValue() const { return val_; }
    Unit GetUnits() const { return unit_; }
    void AssignUnits(const Unit& unit) { unit_ = unit; }
    bool IsInch() const { return unit_ == Inch; }
    bool IsMM() const { return unit_ == MM; }
    bool IsSet() const { return val_ != VX_UNSET_VALUE; }

    // The value in a unit; an unset value stays VX_UNSET_VALUE.
    double GetMM() const;
    double GetInch() const;
    double GetValue(bool mm) const;
    double GetValue(const Unit& unit) const;

    void ConvertToMM();
    void ConvertToInch();
    Dimension& ConvertToMM(bool apply);
    Dimension& ConvertToInch(bool apply);
    void SetUnits(bool mm);
    void SetUnits(const Unit& unit);

    // Plain factors, applied to whatever they are given (VX_UNSET_VALUE included).
    static double InchToMM(double value);
    static double MMToInch(double value);
    static double ConvertUnits(Unit from, Unit to, double value);

    static void SetDefaultUnitInch(bool inch);

    // Both set; true when the difference in this unit lies strictly within the tolerance.
    bool Compare(const Dimension& other, double tolerance) const;
    // a > b with both in inches; lengths that differ only by the rounding of converting between
    // units are equal (1 in and 25.4 mm). An unset value takes part as the number it is.
    static bool IsGreater(const Dimension& a, const Dimension& b);
    // Exact comparisons of both sides in inches.
    bool operator==(const Dimension& other) const;
    bool operator!=(const Dimension& other) const;
    bool operator<(const Dimension& other) const;
    bool operator>(const Dimension& other) const;
    bool operator<=(const Dimension& other) const;
    bool operator>=(const Dimension& other) const;

    // The left operand must be set; the right one is converted into its unit.
    Dimension& operator+=(const Dimension& other);
    Dimension operator+(const Dimension& other) const;
    Dimension operator-(const Dimension& other) const;
    Dimension operator*(const Dimension& other) const;
    double operator/(const Dimension& other) const;
    Dimension operator*(double factor) const;
    Dimension operator/(double divisor) const;

    // Rounded to precision decimals (4 unrounded decimals when negative), always with a point,
    // and " mm" or " in" when withUnits.
    std::string ToString(int precision, bool withUnits) const;
    std::wstring ToStringW(int precision, bool withUnits) const;

    // Accepts a number with an optional unit (in, inch, mm, any case) and a point or a comma as
    // separator. Without a unit the text is accepted only when unitOptional, keeping the unit.
    // The number is read in single precision. False leaves the object unchanged.
    bool FromString(std::string text, bool unitOptional = false);
    bool FromString(std::wstring text, bool unitOptional = false);

    // A number (point separator) directly followed by a unit, nothing around it.
    static bool IsDimensionString(const std::string& text);

private:
    Unit unit_;
    double val_;
};

// ToString(2, true).
std::ostream& operator<<(std::ostream& stream, const Dimension& dimension);
