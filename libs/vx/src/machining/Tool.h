#pragma once
// The cutting tool as the machining core sees it. Every length and rate is held in the tool's own
// unit (inches or millimetres) and converted at the edges: the JSON form always stores
// millimetres, the binary record the tool's own unit.

#include "base/dimension.h"
#include "machining/ToolParams.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vx {
class binary_file;
class drop_cutter;
class json_value;
} // namespace vx

class CTool
{
public:
    // A fresh identifier ("TOOL") and the defaults of an unset tool: inches, number 1, 2 flutes,
    // 5000 rpm, rates 5 and steps 0.01.
    CTool();
    CTool(const CTool&) = default;
    CTool& operator=(const CTool&) = default;

    static std::shared_ptr<CTool> FromToolParams(const Op2dCutter& params, int rpm);
    static std::shared_ptr<CTool> MakeFlatMM(int number, int flutes, double diameter, double fluteLength,
                                             double shaftDiameter, double overallLength);
    static std::shared_ptr<CTool> MakeFlatInch(int number, int flutes, double diameter, double fluteLength,
                                               double shaftDiameter, double overallLength);
    static std::shared_ptr<CTool> MakeBallMM(int number, int flutes, double diameter, double fluteLength,
                                             double shaftDiameter, double overallLength);
    static std::shared_ptr<CTool> MakeBallInch(int number, int flutes, double diameter, double fluteLength,
                                               double shaftDiameter, double overallLength);
    static std::shared_ptr<CTool> MakeDefault101();
    static std::shared_ptr<CTool> MakeDefault101Ball();
    static std::shared_ptr<CTool> MakeDefault101Short();
    static std::shared_ptr<CTool> MakeDefault102();
    // Every field copied, the identifier included.
    static std::shared_ptr<CTool> Clone(const CTool& tool);

    // Plain fields, in the tool's unit. Number and rpm below 1 are stored as 0.
    int GetToolNumber() const { return m_toolNumber; }
    void SetToolNumber(int number);
    double GetDiameter() const { return m_diameter; }
    void SetDiameter(double value) { m_diameter = value; }
    double GetCornerRadius() const { return m_cornerRadius; }
    void SetCornerRadius(double value) { m_cornerRadius = value; }
    double GetFluteLength() const { return m_fluteLength; }
    void SetFluteLength(double value) { m_fluteLength = value; }
    double GetOverallLength() const { return m_overallLength; }
    void SetOverallLength(double value) { m_overallLength = value; }
    double GetShaftDiameter() const { return m_shaftDiameter; }
    void SetShaftDiameter(double value) { m_shaftDiameter = value; }
    double GetTaperAngle() const { return m_taperAngle; }
    void SetTaperAngle(double degrees) { m_taperAngle = degrees; }
    int GetNumFlutes() const { return m_numFlutes; }
    void SetNumFlutes(int flutes) { m_numFlutes = flutes; }
    int GetRpm() const { return m_rpm; }
    void SetRpm(int rpm);
    double GetFeedrate() const { return m_feedrate; }
    void SetFeedrate(double value) { m_feedrate = value; }
    double GetPlungerate() const { return m_plungerate; }
    void SetPlungerate(double value) { m_plungerate = value; }
    double GetStepover() const { return m_stepover; }
    void SetStepover(double value) { m_stepover = value; }
    double GetDepthPerPass() const { return m_depthPerPass; }
    void SetDepthPerPass(double value) { m_depthPerPass = value; }
    bool GetAutomaticParameters() const { return m_automaticParameters; }
    void SetAutomaticParameters(bool on) { m_automaticParameters = on; }
    Dimension::Unit GetUnits() const { return m_units; }
    void SetUnits(Dimension::Unit units) { m_units = units; }
    bool IsInch() const { return m_units == Dimension::Inch; }
    const std::string& GetUuid() const { return m_uuid; }
    void SetUuid(const std::string& uuid) { m_uuid = uuid; }
    const std::wstring& GetDescription() const { return m_description; }
    void SetDescription(const std::wstring& text) { m_description = text; }

    // Lengths in millimetres, whatever the tool's unit.
    double GetDiameterMM() const;
    double GetCornerRadiusMM() const;
    double GetFluteLengthMM() const;
    double GetOverallLengthMM() const;
    double GetShaftDiameterMM() const;
    void SetDiameterMM(double mm);
    void SetCornerRadiusMM(double mm);
    void SetFluteLengthMM(double mm);
    void SetOverallLengthMM(double mm);
    void SetShaftDiameterMM(double mm);

    // Rates and steps as lengths that carry the tool's unit; the setters convert into it.
    Dimension GetFeedrateDimension() const;
    Dimension GetPlungerateDimension() const;
    Dimension GetStepoverDimension() const;
    Dimension GetDepthPerPassDimension() const;
    void SetFeedrate(const Dimension& value);
    void SetPlungerate(const Dimension& value);
    void SetStepover(const Dimension& value);
    void SetDepthPerPass(const Dimension& value);

    double GetDiameter(Dimension::Unit unit) const;
    // The widest part that cuts: the shank of a tapered tool, the tip otherwise.
    Dimension GetMaxCuttingDiameter() const;

    // Percent of the diameter, capped at 100; 0.1 % and below give 0.1 %.
    void SetStepoverPercent(double percent);
    double GetStepoverPercent() const;

    bool IsBallNose() const;
    bool IsFlat() const;
    bool IsBullNose() const;
    const char* TypeText() const;

    // A positive diameter, a taper angle in [0, 80] and no negative corner, length or shank.
    bool IsValid() const;
    // Same number, unit and flute count, and the cutting sizes within 5e-4; shank, rates and
    // texts do not take part.
    bool operator==(const CTool& other) const;
    bool operator!=(const CTool& other) const { return !(*this == other); }

    // The object form with millimetre lengths. ReadJson returns false and leaves the tool as it
    // was when a required key is missing or has the wrong type.
    void WriteJson(vx::json_value& out) const;
    bool ReadJson(const vx::json_value& in);
    // The older form, lengths in the tool's unit, without flutes and identifier.
    void WriteJsonV1(vx::json_value& out) const;
    bool ReadJsonV1(const vx::json_value& in);

    // The 96-byte record of tool files: flag, sizes, number, rates and rpm in the tool's unit.
    bool WriteBinary(vx::binary_file& file) const;
    // Reads one record into this tool; false when the data ended before the record did, with the
    // tool left as it was.
    bool ReadBinary(vx::binary_file& file);

    std::string Description() const;
    std::string AptToolStatement(Dimension::Unit unit) const;
    std::wstring ShortDescription() const;

    // Radius of a tapered tool at height h above its tip, and the height at which it reaches
    // radius r; tipRadius is half the tip diameter, corner the corner radius, angle in degrees.
    // Both give 0 for angles outside [0, 90); the height also at 0 degrees, where no other radius
    // is ever reached.
    static double TaperRadiusAtHeight(double tipRadius, double corner, double angleDegrees, double h);
    static double TaperHeightAtRadius(double tipRadius, double corner, double angleDegrees, double r);
    // Grows a cutter profile by a stock offset: the top and tip radii by the offset (a tip that
    // equals the top follows it), the corner follows the tip of a ball and otherwise grows too.
    static void OffsetRadii(double& top, double& tip, double& corner, double offset, bool ball);

    // The 3D cutter shape in the given unit (Dimension::MM or Inch) with `offset` (stock to leave)
    // added to its radii; a tapered flank that would pass the shank stops at the shank.
    vx::drop_cutter ToDropCutter(int unit, double offset) const;

private:
    std::int32_t m_toolNumber = 1;
    double m_diameter = 0.0;
    double m_cornerRadius = 0.0;
    double m_fluteLength = 0.0;
    double m_overallLength = 0.0;
    double m_shaftDiameter = 0.0;
    double m_taperAngle = 0.0;
    std::int32_t m_numFlutes = 2;
    std::int32_t m_rpm = 5000;
    double m_feedrate = 5.0;
    double m_plungerate = 5.0;
    double m_stepover = 0.01;
    double m_depthPerPass = 0.01;
    bool m_automaticParameters = true;
    Dimension::Unit m_units = Dimension::Inch;
    std::string m_uuid;
    std::wstring m_description;
};
