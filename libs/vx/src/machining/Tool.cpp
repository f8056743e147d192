/*
 * Holds a cutting tool's sizes, rates and identity, and turns them into what the rest of the
 * program needs: JSON in two layouts, a binary record, texts, and a vx::drop_cutter. Lengths and
 * rates are plain numbers in the tool's own unit, m_units, so a value means nothing without it;
 * conversion happens at the edges, in the MM accessors, the Dimension accessors and the JSON pair.
 * Flat, ball or bull is not stored but derived from corner radius against diameter, which is why
 * the JSON readers repair that ratio. The readers fill a copy and assign it last, so a failed read
 * changes nothing.
 */
#include "machining/Tool.h"

#include "machining/DropCutter.h"

#include "base/serial/binaryfilecrc.h"
#include "base/serial/json_value.h"
#include "base/str.h"
#include "base/uniqueid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Exact by definition of the inch, so 0.125 inch is 3.175 mm.
constexpr double kMMPerInch = 25.4;
// Below this a size counts as zero and a corner as matching the tool's half diameter.
constexpr double kSizeTolerance = 1e-8;
// operator== lets cutting sizes differ by this much, so that a tool read back through a text
// form still finds its original.
constexpr double kSameSizeTolerance = 5e-4;
// In degrees and used by IsValid alone; the taper formulas accept angles up to but not including
// 90.
constexpr double kMaxTaperAngle = 80.0;

// Folds zero and negative numbers into 0 and caps large ones at the 32-bit maximum. The parameter
// is 64 bits wide so that a number from JSON is clamped before it is narrowed, not after.
int ClampNumber(std::int64_t value)
{
    if (value < 1)
        return 0;
    return value > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                            : static_cast<int>(value);
}

// Rpm that arrives as a number of any precision: rounded up, then clamped like the setter.
int RoundUpRpm(double value)
{
    // 12000.2 becomes 12001, and 0.2 becomes 1 rather than a stopped spindle.
    const double up = std::ceil(value);
    // Written as a negated comparison so that NaN, which fails every comparison, also ends up as
    // 0.
    if (!(up >= 1.0))
        return 0;
    // Has to come before the cast: converting a double that does not fit into int is undefined
    // behaviour.
    if (up >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<int>(up);
}

// Strictly less than the tolerance; with NaN on either side, or two equal infinities, the answer
// is false.
bool Near(double a, double b, double tolerance)
{
    return std::fabs(a - b) < tolerance;
}

// A corner read from a text form may miss 0 or the half diameter by a rounding error; the tool's
// kind is decided by those two values, so they are made exact again.
double SnapCorner(double corner, double diameter)
{
    // Example: with a diameter of 3.175, a corner of 1.587500001 misses the half diameter by 1e-9
    // and becomes exactly 1.5875, while 1.5 is returned as it is.
    if (Near(corner, 0.0, kSizeTolerance))
        return 0.0;
    if (Near(corner, diameter / 2.0, kSizeTolerance))
        return diameter / 2.0;
    return corner;
}

double ToMM(double value, Dimension::Unit units)
{
    return Dimension(units, value).GetMM();
}

double FromMM(double mm, Dimension::Unit units)
{
    return units == Dimension::Inch ? mm / kMMPerInch : mm;
}

// Fixed decimals with a point whatever the locale.
std::string Fixed(double value, int decimals)
{
    return vx::FormatNumber(value, decimals);
}

// The result feeds the && chains of the readers, so one value that cannot be read ends the chain
// and fails the whole read.
bool ReadNumber(const vx::json_value& in, const char* key, double& out)
{
    return in.Get(key).GetDouble(out, true);
}

// Shared by the factories below. The sizes are numbers in `units`, and the corner decides the
// kind: 0 makes a flat tool, half the diameter a ball, anything else a bull nose.
std::shared_ptr<CTool> MakeSized(Dimension::Unit units, int number, int flutes, double diameter,
                                 double corner, double fluteLength, double shaftDiameter,
                                 double overallLength)
{
    auto tool = std::make_shared<CTool>();
    tool->SetUnits(units);
    tool->SetToolNumber(number);
    tool->SetNumFlutes(flutes);
    tool->SetDiameter(diameter);
    tool->SetCornerRadius(corner);
    tool->SetFluteLength(fluteLength);
    tool->SetShaftDiameter(shaftDiameter);
    tool->SetOverallLength(overallLength);
    return tool;
}

} // namespace

// Each default-constructed tool asks for a new id, so two tools from the same factory have equal
// sizes but separate identities.
CTool::CTool() : m_uuid(vx::MakeUniqueId("TOOL")) {}

// Takes the sizes in params as millimetres. Shape code 1 gives a ball corner, other codes a flat
// end. Number and rpm go through their setters to be clamped, while the sizes are stored as they
// come.
std::shared_ptr<CTool> CTool::FromToolParams(const Op2dCutter& params, int rpm)
{
    auto tool = std::make_shared<CTool>();
    tool->m_units = Dimension::MM;
    tool->SetToolNumber(params.toolNumber);
    tool->m_diameter = params.diameter;
    tool->m_cornerRadius = params.shapeCode == 1 ? params.diameter / 2.0 : 0.0;
    tool->m_taperAngle = params.taperAngle;
    tool->SetRpm(rpm);
    if (params.taperAngle > 0.0) {
        // A vee cutter: a tiny tip on a cone that widens up to the given diameter.
        tool->m_diameter = 0.025;
        // The given diameter moves to the shaft, because the shaft is what limits the cone:
        // GetMaxCuttingDiameter reports it for a tapered tool and ToDropCutter stops the flank
        // there.
        tool->m_shaftDiameter = params.diameter;
        tool->m_fluteLength = 10.0;
    }
    return tool;
}

std::shared_ptr<CTool> CTool::MakeFlatMM(int number, int flutes, double diameter, double fluteLength,
                                         double shaftDiameter, double overallLength)
{
    return MakeSized(Dimension::MM, number, flutes, diameter, 0.0, fluteLength, shaftDiameter, overallLength);
}

std::shared_ptr<CTool> CTool::MakeFlatInch(int number, int flutes, double diameter, double fluteLength,
                                           double shaftDiameter, double overallLength)
{
    return MakeSized(Dimension::Inch, number, flutes, diameter, 0.0, fluteLength, shaftDiameter,
                     overallLength);
}

// The corner is computed from the same diameter as exactly half of it, which is what IsBallNose
// tests.
std::shared_ptr<CTool> CTool::MakeBallMM(int number, int flutes, double diameter, double fluteLength,
                                         double shaftDiameter, double overallLength)
{
    return MakeSized(Dimension::MM, number, flutes, diameter, diameter / 2.0, fluteLength, shaftDiameter,
                     overallLength);
}

std::shared_ptr<CTool> CTool::MakeBallInch(int number, int flutes, double diameter, double fluteLength,
                                           double shaftDiameter, double overallLength)
{
    return MakeSized(Dimension::Inch, number, flutes, diameter, diameter / 2.0, fluteLength, shaftDiameter,
                     overallLength);
}

// The three 101 variants share one tool number and differ in corner, flute count or flute length,
// so the number alone does not identify a tool; operator== compares those fields too.
std::shared_ptr<CTool> CTool::MakeDefault101()
{
    return MakeSized(Dimension::Inch, 101, 3, 0.125, 0.0, 0.75, 0.125, 1.0);
}

std::shared_ptr<CTool> CTool::MakeDefault101Ball()
{
    return MakeSized(Dimension::Inch, 101, 3, 0.125, 0.0625, 0.75, 0.125, 1.0);
}

std::shared_ptr<CTool> CTool::MakeDefault101Short()
{
    return MakeSized(Dimension::Inch, 101, 2, 0.125, 0.0, 0.5, 0.125, 1.0);
}

std::shared_ptr<CTool> CTool::MakeDefault102()
{
    auto tool = MakeSized(Dimension::Inch, 102, 2, 0.125, 0.0, 0.5, 0.125, 1.25);
    tool->m_automaticParameters = true;
    return tool;
}

// Copy construction, so the default constructor and its request for a new id do not run.
std::shared_ptr<CTool> CTool::Clone(const CTool& tool)
{
    return std::make_shared<CTool>(tool);
}

void CTool::SetToolNumber(int number)
{
    m_toolNumber = ClampNumber(number);
}

void CTool::SetRpm(int rpm)
{
    m_rpm = ClampNumber(rpm);
}

// The MM getters convert on each call and store nothing, so they follow m_units as it stands at
// that moment.
double CTool::GetDiameterMM() const
{
    return ToMM(m_diameter, m_units);
}
double CTool::GetCornerRadiusMM() const
{
    return ToMM(m_cornerRadius, m_units);
}
double CTool::GetFluteLengthMM() const
{
    return ToMM(m_fluteLength, m_units);
}
double CTool::GetOverallLengthMM() const
{
    return ToMM(m_overallLength, m_units);
}
double CTool::GetShaftDiameterMM() const
{
    return ToMM(m_shaftDiameter, m_units);
}
void CTool::SetDiameterMM(double mm)
{
    m_diameter = FromMM(mm, m_units);
}
void CTool::SetCornerRadiusMM(double mm)
{
    m_cornerRadius = FromMM(mm, m_units);
}
void CTool::SetFluteLengthMM(double mm)
{
    m_fluteLength = FromMM(mm, m_units);
}
void CTool::SetOverallLengthMM(double mm)
{
    m_overallLength = FromMM(mm, m_units);
}
void CTool::SetShaftDiameterMM(double mm)
{
    m_shaftDiameter = FromMM(mm, m_units);
}

// A rate carries its length part in the tool's unit, so it can travel as a Dimension and be
// converted like a length.
Dimension CTool::GetFeedrateDimension() const
{
    return Dimension(m_units, m_feedrate);
}
Dimension CTool::GetPlungerateDimension() const
{
    return Dimension(m_units, m_plungerate);
}
Dimension CTool::GetStepoverDimension() const
{
    return Dimension(m_units, m_stepover);
}
Dimension CTool::GetDepthPerPassDimension() const
{
    return Dimension(m_units, m_depthPerPass);
}
// These setters accept a Dimension in either unit and keep only the number, converted to the unit
// the tool has now.
void CTool::SetFeedrate(const Dimension& value)
{
    m_feedrate = value.GetValue(m_units);
}
void CTool::SetPlungerate(const Dimension& value)
{
    m_plungerate = value.GetValue(m_units);
}
void CTool::SetStepover(const Dimension& value)
{
    m_stepover = value.GetValue(m_units);
}
void CTool::SetDepthPerPass(const Dimension& value)
{
    m_depthPerPass = value.GetValue(m_units);
}

double CTool::GetDiameter(Dimension::Unit unit) const
{
    return Dimension::ConvertUnits(m_units, unit, m_diameter);
}

// On a tapered tool m_diameter is the size of the tip, and the cut widens from there towards the
// shaft, so the shaft diameter is the upper limit.
Dimension CTool::GetMaxCuttingDiameter() const
{
    const bool tapered = m_taperAngle > 0.0 && m_taperAngle < 90.0;
    return Dimension(m_units, tapered ? m_shaftDiameter : m_diameter);
}

void CTool::SetStepoverPercent(double percent)
{
    if (percent > 100.0)
        percent = 100.0;
    // The stepover is stored as a length, so a later change of diameter changes the percentage and
    // not the stepover. 40 percent of 0.125 gives 0.05; anything up to 0.1 percent, zero and
    // negative values included, gives a thousandth of the diameter, so a tool with a diameter does
    // not get a zero stepover here.
    m_stepover = (percent > 0.1 ? percent / 100.0 : 0.001) * m_diameter;
}

double CTool::GetStepoverPercent() const
{
    // A tool without a diameter has no meaningful percentage; 0 instead of a division by zero.
    return m_diameter == 0.0 ? 0.0 : m_stepover / m_diameter * 100.0;
}

// The tolerance applies in the tool's own unit. A tool whose diameter and corner are both 0
// satisfies this test and IsFlat at once, so callers that test ball first report it as a ball.
bool CTool::IsBallNose() const
{
    return Near(m_cornerRadius, m_diameter / 2.0, kSizeTolerance);
}

bool CTool::IsFlat() const
{
    return Near(m_cornerRadius, 0.0, kSizeTolerance);
}

// The remainder of the other two tests, so it also covers a corner larger than half the diameter.
bool CTool::IsBullNose() const
{
    return !IsBallNose() && !IsFlat();
}

const char* CTool::TypeText() const
{
    if (IsBallNose())
        return "Ball Mill";
    return IsFlat() ? "End Mill" : "Bull Mill";
}

bool CTool::IsValid() const
{
    // NaN passes every ordered comparison below, so sizes from a damaged file are refused here.
    for (double size : {m_diameter, m_cornerRadius, m_overallLength, m_shaftDiameter, m_taperAngle})
        if (!std::isfinite(size))
            return false;
    // The diameter must be clearly above zero; the other sizes checked here may be 0.
    if (m_diameter < 0.0 || Near(m_diameter, 0.0, kSizeTolerance))
        return false;
    if (m_taperAngle < 0.0 || m_taperAngle > kMaxTaperAngle)
        return false;
    return m_cornerRadius >= 0.0 && m_overallLength >= 0.0 && m_shaftDiameter >= 0.0;
}

// Number, unit and flute count must match exactly, so 0.125 inch and 3.175 mm are different tools.
// Rates, rpm, id and descriptions play no part. Because of the tolerance equality is not
// transitive: diameters 1.0, 1.0004 and 1.0008 match their neighbours but not first with last, so
// do not build a hash or an ordering on it.
bool CTool::operator==(const CTool& other) const
{
    return m_toolNumber == other.m_toolNumber && m_units == other.m_units &&
           m_numFlutes == other.m_numFlutes &&
           std::fabs(m_diameter - other.m_diameter) <= kSameSizeTolerance &&
           std::fabs(m_cornerRadius - other.m_cornerRadius) <= kSameSizeTolerance &&
           std::fabs(m_fluteLength - other.m_fluteLength) <= kSameSizeTolerance &&
           std::fabs(m_overallLength - other.m_overallLength) <= kSameSizeTolerance &&
           std::fabs(m_taperAngle - other.m_taperAngle) <= kSameSizeTolerance;
}

void CTool::WriteJson(vx::json_value& out) const
{
    // Lengths and rates are written in millimetres whatever the tool's unit; displayInch records
    // the unit that ReadJson converts back to. The taper angle and the counts are not scaled.
    const double toMM = IsInch() ? kMMPerInch : 1.0;
    out.SetObject();
    out["displayInch"].SetBool(IsInch());
    out["diameter"].SetDouble(m_diameter * toMM);
    out["cornerRadius"].SetDouble(m_cornerRadius * toMM);
    out["taperAngle"].SetDouble(m_taperAngle);
    out["numFlutes"].SetInt(m_numFlutes);
    out["fluteLength"].SetDouble(m_fluteLength * toMM);
    out["shaftDiameter"].SetDouble(m_shaftDiameter * toMM);
    out["overallLength"].SetDouble(m_overallLength * toMM);
    out["toolNumber"].SetInt64(m_toolNumber);
    out["feedrate"].SetDouble(m_feedrate * toMM);
    out["plungerate"].SetDouble(m_plungerate * toMM);
    out["stepover"].SetDouble(m_stepover * toMM);
    out["depthPerPass"].SetDouble(m_depthPerPass * toMM);
    out["rpm"].SetInt64(m_rpm);
    out["uuid"].SetString(m_uuid);
    out["automaticParameters"].SetBool(m_automaticParameters);
    out["description"].SetString(m_description);
}

bool CTool::ReadJson(const vx::json_value& in)
{
    bool inch = false;
    if (!in.Get("displayInch").GetBool(inch))
        return false;

    // Work on a copy: the chain below writes its fields one by one and may stop halfway, and *this
    // must not be left half read.
    CTool read(*this);
    std::int64_t number = 0;
    int flutes = 0;
    double rpm = 0.0;
    std::string uuid;
    // Every key in this chain is required. True from this method means that the values could be
    // read, not that they make a usable tool; IsValid answers that.
    const bool complete =
        ReadNumber(in, "diameter", read.m_diameter) && ReadNumber(in, "cornerRadius", read.m_cornerRadius) &&
        ReadNumber(in, "taperAngle", read.m_taperAngle) && in.Get("numFlutes").GetInt(flutes, true) &&
        ReadNumber(in, "fluteLength", read.m_fluteLength) &&
        ReadNumber(in, "shaftDiameter", read.m_shaftDiameter) &&
        ReadNumber(in, "overallLength", read.m_overallLength) &&
        in.Get("toolNumber").GetInt64(number, true) && ReadNumber(in, "feedrate", read.m_feedrate) &&
        ReadNumber(in, "plungerate", read.m_plungerate) && ReadNumber(in, "stepover", read.m_stepover) &&
        ReadNumber(in, "depthPerPass", read.m_depthPerPass) && ReadNumber(in, "rpm", rpm) &&
        in.Get("uuid").GetString(uuid);
    if (!complete)
        return false;

    read.m_units = inch ? Dimension::Inch : Dimension::MM;
    // The file holds millimetres, so an inch tool scales each length and rate back: 3.175 returns
    // to 0.125. A new length field must be added to the loop below as well as to WriteJson.
    const double fromMM = inch ? 1.0 / kMMPerInch : 1.0;
    for (double* length : {&read.m_diameter, &read.m_cornerRadius, &read.m_fluteLength, &read.m_shaftDiameter,
                           &read.m_overallLength, &read.m_feedrate, &read.m_plungerate, &read.m_stepover,
                           &read.m_depthPerPass})
        *length *= fromMM;
    read.m_numFlutes = flutes;
    read.m_toolNumber = ClampNumber(number);
    read.m_rpm = RoundUpRpm(rpm);
    // Shorter texts are not identifiers of ours; the tool keeps the one it was made with.
    if (uuid.size() >= 5)
        read.m_uuid = uuid;
    const vx::json_value& automatic = in.Get("automaticParameters");
    // Cleared first, because the copy carries this tool's own setting, which should not survive
    // when the key is absent. Neither this key nor the description can fail the read.
    read.m_automaticParameters = false;
    automatic.GetBool(read.m_automaticParameters, true);
    in.Get("description").GetString(read.m_description);
    // Must follow the scaling. Diameter and corner are rounded separately, and only their final
    // values show whether the tool is a ball or flat.
    read.m_cornerRadius = SnapCorner(read.m_cornerRadius, read.m_diameter);
    *this = read;
    return true;
}

// Unlike WriteJson, this layout keeps the numbers in the tool's own unit, names the unit flag
// isInch, and has no flute count and no id.
void CTool::WriteJsonV1(vx::json_value& out) const
{
    out.SetObject();
    out["isInch"].SetBool(IsInch());
    out["diameter"].SetDouble(m_diameter);
    out["cornerRadius"].SetDouble(m_cornerRadius);
    out["taperAngle"].SetDouble(m_taperAngle);
    out["fluteLength"].SetDouble(m_fluteLength);
    out["shaftDiameter"].SetDouble(m_shaftDiameter);
    out["overallLength"].SetDouble(m_overallLength);
    out["toolNumber"].SetInt64(m_toolNumber);
    out["feedrate"].SetDouble(m_feedrate);
    out["plungerate"].SetDouble(m_plungerate);
    out["stepover"].SetDouble(m_stepover);
    out["depthPerPass"].SetDouble(m_depthPerPass);
    out["rpm"].SetInt64(m_rpm);
    out["automaticParameters"].SetBool(m_automaticParameters);
    out["description"].SetString(m_description);
}

bool CTool::ReadJsonV1(const vx::json_value& in)
{
    bool inch = false;
    if (!in.Get("isInch").GetBool(inch))
        return false;

    // Besides guarding against a partial read, the copy supplies what this layout lacks: flute
    // count and id stay those of the tool being read into.
    CTool read(*this);
    std::int64_t number = 0;
    double rpm = 0.0;
    const bool complete =
        ReadNumber(in, "diameter", read.m_diameter) && ReadNumber(in, "cornerRadius", read.m_cornerRadius) &&
        ReadNumber(in, "taperAngle", read.m_taperAngle) &&
        ReadNumber(in, "fluteLength", read.m_fluteLength) &&
        ReadNumber(in, "shaftDiameter", read.m_shaftDiameter) &&
        ReadNumber(in, "overallLength", read.m_overallLength) &&
        in.Get("toolNumber").GetInt64(number, true) && ReadNumber(in, "feedrate", read.m_feedrate) &&
        ReadNumber(in, "plungerate", read.m_plungerate) && ReadNumber(in, "stepover", read.m_stepover) &&
        ReadNumber(in, "depthPerPass", read.m_depthPerPass) && ReadNumber(in, "rpm", rpm);
    if (!complete)
        return false;

    // The numbers are already in the unit the flag names, so they are not scaled.
    read.m_units = inch ? Dimension::Inch : Dimension::MM;
    read.m_toolNumber = ClampNumber(number);
    read.m_rpm = RoundUpRpm(rpm);
    read.m_automaticParameters = false;
    in.Get("automaticParameters").GetBool(read.m_automaticParameters, true);
    in.Get("description").GetString(read.m_description);
    read.m_cornerRadius = SnapCorner(read.m_cornerRadius, read.m_diameter);
    *this = read;
    return true;
}

// The record has no field names, so the order and width of these writes are the format, and
// ReadBinary must repeat them exactly. Flute count, id, automatic flag and description are not
// part of it. Writing stops at the first failure, which can leave a partial record in the file.
bool CTool::WriteBinary(vx::binary_file& file) const
{
    return file.WriteUInt32(IsInch() ? 1u : 0u) && file.WriteDouble(m_diameter) &&
           file.WriteDouble(m_cornerRadius) && file.WriteDouble(m_taperAngle) &&
           file.WriteDouble(m_fluteLength) && file.WriteDouble(m_shaftDiameter) &&
           file.WriteDouble(m_overallLength) && file.WriteUInt32(static_cast<std::uint32_t>(m_toolNumber)) &&
           file.WriteDouble(m_feedrate) && file.WriteDouble(m_plungerate) && file.WriteDouble(m_stepover) &&
           file.WriteDouble(m_depthPerPass) && file.WriteDouble(static_cast<double>(m_rpm));
}

bool CTool::ReadBinary(vx::binary_file& file)
{
    // Fields the record does not carry keep this tool's values. After a failed read the tool is
    // unchanged, though the file may have advanced past the fields already read.
    CTool read(*this);
    std::uint32_t inch = 0;
    std::uint32_t number = 0;
    double rpm = 0.0;
    const bool complete =
        file.ReadUInt32(inch) && file.ReadDouble(read.m_diameter) && file.ReadDouble(read.m_cornerRadius) &&
        file.ReadDouble(read.m_taperAngle) && file.ReadDouble(read.m_fluteLength) &&
        file.ReadDouble(read.m_shaftDiameter) && file.ReadDouble(read.m_overallLength) &&
        file.ReadUInt32(number) && file.ReadDouble(read.m_feedrate) && file.ReadDouble(read.m_plungerate) &&
        file.ReadDouble(read.m_stepover) && file.ReadDouble(read.m_depthPerPass) && file.ReadDouble(rpm);
    if (!complete)
        return false;
    // Only 1 means inch; any other value is taken as millimetres.
    read.m_units = inch == 1 ? Dimension::Inch : Dimension::MM;
    // The number was written from a signed field: the upper half are negative numbers.
    read.m_toolNumber = ClampNumber(static_cast<std::int32_t>(number));
    read.m_rpm = RoundUpRpm(rpm);
    *this = read;
    return true;
}

// Sizes appear in the tool's own unit without naming it, so equal texts do not prove equal tools.
std::string CTool::Description() const
{
    const std::string length = Fixed(m_overallLength, 3);
    const std::string index = std::to_string(m_toolNumber);
    const std::string diameter = Fixed(m_diameter, 3);
    if (IsBallNose())
        return "Ball End Diameter=" + diameter + ", Length=" + length + ", Index=" + index;
    if (IsFlat())
        return "End Mill Diameter=" + diameter + ", Length=" + length + ", Index=" + index;
    return "Bull Mill Diameter=" + diameter + ", Corner Rad=" + Fixed(m_cornerRadius, 3) +
           ", Length=" + length + ", Index=" + index;
}

std::string CTool::AptToolStatement(Dimension::Unit unit) const
{
    // Writes the exact corner for a ball or flat tool instead of a value that is merely within
    // tolerance of it.
    const double corner = IsBallNose() ? m_diameter / 2.0 : IsFlat() ? 0.0 : m_cornerRadius;
    // A missing flute length becomes 1 in the tool's own unit and is converted afterwards, so an
    // inch tool stated in millimetres shows 25.4.
    const double flute = Near(m_fluteLength, 0.0, kSizeTolerance) ? 1.0 : m_fluteLength;
    const auto inUnit = [&](double value) { return Fixed(Dimension::ConvertUnits(m_units, unit, value), 4); };
    return "TOOL/MILL," + inUnit(m_diameter) + "," + inUnit(corner) + "," + inUnit(flute) + "," +
           Fixed(m_taperAngle, 1);
}

std::wstring CTool::ShortDescription() const
{
    std::wstring text = IsBallNose() ? L"Ball " : IsFlat() ? L"End " : L"Bull ";
    text += Dimension(m_units, m_diameter).ToStringW(3, true);
    if (IsBullNose())
        text += L", " + Dimension(m_units, m_cornerRadius).ToStringW(3, true);
    // 0 is printed as well, as #0.
    if (m_toolNumber >= 0)
        text += L", #" + std::to_wstring(m_toolNumber);
    return text;
}

namespace {

// 90 is excluded because the tangent has no finite value there; NaN fails both comparisons and is
// refused too.
bool IsTaperAngle(double degrees)
{
    return degrees >= 0.0 && degrees < 90.0;
}

} // namespace

double CTool::TaperRadiusAtHeight(double tipRadius, double corner, double angleDegrees, double h)
{
    if (!IsTaperAngle(angleDegrees))
        return 0.0;
    const double theta = angleDegrees * M_PI / 180.0;
    // At 0 degrees the sine and tangent vanish and the result is tipRadius at any height, so a
    // straight tool needs no case of its own.
    return tipRadius + corner * std::sin(theta) + (h - corner * (1.0 - std::cos(theta))) * std::tan(theta);
}

double CTool::TaperHeightAtRadius(double tipRadius, double corner, double angleDegrees, double r)
{
    // At 0 degrees the flank never widens, so no height reaches another radius.
    if (!IsTaperAngle(angleDegrees) || angleDegrees == 0.0)
        return 0.0;
    const double theta = angleDegrees * M_PI / 180.0;
    return (r - tipRadius + corner * std::sin(theta)) / std::tan(theta) + corner * (1.0 - std::cos(theta));
}

void CTool::OffsetRadii(double& top, double& tip, double& corner, double offset, bool ball)
{
    if (offset == 0.0)
        return;
    // When tip and top agree within tolerance, both are derived from top, so a straight tool has
    // exactly equal radii afterwards.
    const double newTip = Near(tip, top, kSizeTolerance) ? top + offset : tip + offset;
    const double newTop = top + offset;
    corner = ball ? newTip : offset + (Near(corner, 0.0, kSizeTolerance) ? 0.0 : corner);
    tip = newTip;
    top = newTop;
}

vx::drop_cutter CTool::ToDropCutter(int unit, double offset) const
{
    const double toMM = IsInch() ? 25.4 : 1.0;
    // Any unit other than MM means inches. Only the tool's own sizes are scaled; offset is used as
    // given and must already be in `unit`.
    const double scale = unit == Dimension::MM ? toMM : toMM / 25.4;
    double flute = m_fluteLength * scale;
    const double tip = m_diameter / 2.0 * scale;
    // The shaft is never thinner than the tip, so the cap on top below cannot fall under the tip
    // radius.
    const double shaft = std::max(tip, m_shaftDiameter / 2.0 * scale);
    const bool ball = IsBallNose();
    double corner = ball ? tip : m_cornerRadius * scale;
    double top = 0.0;
    if (IsTaperAngle(m_taperAngle)) {
        top = TaperRadiusAtHeight(tip, corner, m_taperAngle, flute);
        // The cone ends where it reaches the shaft. A 45 degree tool with tip radius 0.0125, no
        // corner, flute 10 and shaft radius 3 would be 10.0125 wide at the top, so top becomes 3
        // and the flute 2.9875.
        if (top > shaft) {
            flute = TaperHeightAtRadius(tip, corner, m_taperAngle, shaft);
            top = shaft;
        }
    }
    // OffsetRadii runs after the taper is worked out, so the cone is measured on the real tool and
    // widened afterwards.
    double newTip = tip;
    OffsetRadii(top, newTip, corner, offset, ball);
    // Without a flute length, the diameter of the offset tip stands in for it.
    return vx::drop_cutter(top, newTip, corner, flute > 0.0 ? flute : 2.0 * newTip, shaft, offset);
}
