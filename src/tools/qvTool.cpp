/*
 * Keeps one cutting tool's fields, signals edits through changed(), and derives labels and cutters
 * from them. Setters go through store(), which refuses while the record is locked, whereas copying
 * goes through copyFields(), which ignores the lock, so a locked record can still be replaced or
 * restored as a whole. The type decides which radius counts: cornerRadius() feeds both the 2D
 * cutter and the choice of the 3D one.
 */
#include "tools/qvTool.h"

#include "base/uuidmap.h"
#include "machining/Tool.h"

#include <cmath>

namespace {
// The degree factor tools have always used for the drop cutter's shaft.
constexpr double kPiApprox = 3.14159;
// An absolute margin shared by lengths, angles and rates: 3.175 and 3.1753 count as the same,
// 3.175 and 3.176 do not.
constexpr double kSameTolerance = 0.0005;

// NaN is near nothing, itself included, so a tool with a NaN field never equals its own copy.
bool near(double a, double b)
{
    return std::fabs(a - b) < kSameTolerance;
}
} // namespace

qvTool::qvTool() : m_uuid(QUuid(newUuidString())) {}

qvTool::qvTool(const QString& uuidText)
    : m_uuid(uuidText.isEmpty() ? QUuid(newUuidString()) : QUuid(uuidText))
{}

// The QObject base starts afresh, because QObject cannot be copied: the new tool has no parent and
// none of the source's connections.
qvTool::qvTool(const qvTool& other) : QObject(nullptr)
{
    copyFields(other);
    emit changed();
}

// Connections to this object survive, as only the fields are replaced. Listeners hear one signal
// after the last field is in place, so they never see a half-copied tool.
qvTool& qvTool::operator=(const qvTool& other)
{
    if (this != &other)
        copyFields(other);
    emit changed();
    return *this;
}

// A new member must be added here, or copies silently lose it; one that should trigger a
// recalculation also belongs in sameCutting().
void qvTool::copyFields(const qvTool& o)
{
    m_model = o.m_model;
    m_vendor = o.m_vendor;
    m_url = o.m_url;
    m_number = o.m_number;
    m_name = o.m_name;
    m_diameter = o.m_diameter;
    m_overallLength = o.m_overallLength;
    m_angle = o.m_angle;
    m_cornerRadius = o.m_cornerRadius;
    m_flutes = o.m_flutes;
    m_length = o.m_length;
    m_displayMm = o.m_displayMm;
    m_readOnly = o.m_readOnly;
    m_type = o.m_type;
    m_slotDepth = o.m_slotDepth;
    m_slotFeedrate = o.m_slotFeedrate;
    m_slotRpm = o.m_slotRpm;
    m_plungerate = o.m_plungerate;
    m_finishAllowance = o.m_finishAllowance;
    m_surfacingFeedrate = o.m_surfacingFeedrate;
    m_surfacingRpm = o.m_surfacingRpm;
    m_surfacingStepover = o.m_surfacingStepover;
    m_uuid = o.m_uuid;
}

// The signal goes out even when the value is unchanged, so a slot that answers changed() by
// calling a setter on the same tool would recurse.
template <class T> void qvTool::store(T& field, const T& value)
{
    if (m_readOnly)
        return;
    field = value;
    emit changed();
}

void qvTool::setModel(const QString& v)
{
    store(m_model, v);
}
void qvTool::setVendor(const QString& v)
{
    store(m_vendor, v);
}
void qvTool::setUrl(const QString& v)
{
    store(m_url, v);
}
void qvTool::setNumber(int v)
{
    store(m_number, v);
}
void qvTool::setName(const QString& v)
{
    store(m_name, v);
}
void qvTool::setDiameter(double v)
{
    store(m_diameter, v);
}
void qvTool::setOverallLength(double v)
{
    store(m_overallLength, v);
}
// A positive angle makes the 3D cutter tapered whatever the type is; see dropCutterShape().
void qvTool::setAngle(double v)
{
    store(m_angle, v);
}
void qvTool::setCornerRadius(double v)
{
    store(m_cornerRadius, v);
}
void qvTool::setFlutes(int v)
{
    store(m_flutes, v);
}
void qvTool::setLength(double v)
{
    store(m_length, v);
}
void qvTool::setDisplayMm(bool v)
{
    store(m_displayMm, v);
}
// The number is not checked against Type. An unknown one is named "end", uses the stored corner
// radius and gets an empty description unless the tool has a name.
void qvTool::setType(int v)
{
    store(m_type, v);
}
void qvTool::setSlotDepth(double v)
{
    store(m_slotDepth, v);
}
void qvTool::setSlotFeedrate(double v)
{
    store(m_slotFeedrate, v);
}
void qvTool::setSlotRpm(int v)
{
    store(m_slotRpm, v);
}
void qvTool::setPlungerate(double v)
{
    store(m_plungerate, v);
}
void qvTool::setFinishAllowance(double v)
{
    store(m_finishAllowance, v);
}
void qvTool::setSurfacingFeedrate(double v)
{
    store(m_surfacingFeedrate, v);
}
void qvTool::setSurfacingRpm(int v)
{
    store(m_surfacingRpm, v);
}
void qvTool::setSurfacingStepover(double v)
{
    store(m_surfacingStepover, v);
}
void qvTool::setUuid(const QUuid& v)
{
    store(m_uuid, v);
}

void qvTool::setReadOnly(bool v)
{
    m_readOnly = v;
    emit changed();
}

double qvTool::cornerRadius() const
{
    // The stored radius is left alone, so changing the type and back loses nothing. A 6 mm ball
    // mill gives 3 here even when its stored radius is 0.
    switch (m_type) {
    case EndMill:
        return 0.0;
    case BallMill:
        return m_diameter / 2.0;
    default:
        return m_cornerRadius;
    }
}

QString qvTool::typeName() const
{
    switch (m_type) {
    case BallMill:
        return QStringLiteral("ball");
    case Vee:
        return QStringLiteral("vee");
    case Engraver:
        return QStringLiteral("engraver");
    default:
        return QStringLiteral("end");
    }
}

namespace {
// Fixed notation rounding halves away from zero on the value as written, so 3.175 shows as 3.18.
QString fixed(double v, int decimals)
{
    // Scaling comes first because 3.175 is held slightly below its decimal value and would print
    // as 3.17; times 100 it becomes 317.5, which rounds to 318.
    const double scale = std::pow(10.0, decimals);
    return QString::number(std::round(v * scale) / scale, 'f', decimals);
}

// The coarsest fraction below 1 (halves to 32nds) within 0.001 of d, else d with three decimals.
QString inchSizeText(double d)
{
    // Even numerators are skipped since they reduce to a fraction already tried. A diameter of
    // 6.35 mm is 0.25 inch and gives 1/4, while 3 mm matches nothing and gives 0.118.
    for (int den = 2; den <= 32; den *= 2)
        for (int num = 1; num < den; num += 2)
            if (std::fabs(double(num) / den - d) < 0.001)
                return QStringLiteral("%1/%2").arg(num).arg(den);
    return fixed(d, 3);
}
} // namespace

QString qvTool::description() const
{
    if (!m_name.isEmpty())
        return m_name;
    const double shown = m_displayMm ? m_diameter : m_diameter / 25.4;
    const int decimals = m_displayMm ? 2 : 3;
    const QString unit = m_displayMm ? QStringLiteral("mm") : QStringLiteral("inch");
    switch (m_type) {
    case Engraver:
        return QStringLiteral("#%3 Engraver (%1 %2)")
            .arg(fixed(shown, decimals), unit, QString::number(m_number));
    // The stored angle is half the included one, so 30 shows as 60.0 degrees.
    case Vee:
        return QStringLiteral("#%2 Vee (%1 degrees)").arg(fixed(2.0 * m_angle, 1), QString::number(m_number));
    case EndMill:
    case BallMill: {
        const QString kind = m_type == BallMill ? QStringLiteral("Ball Mill") : QStringLiteral("End Mill");
        if (m_displayMm)
            return QStringLiteral("#%3 %4 (%1 %2)")
                .arg(fixed(shown, 2), unit, QString::number(m_number), kind);
        return QStringLiteral("#%3 %4 (%1%2)")
            .arg(inchSizeText(shown), QStringLiteral("\""), QString::number(m_number), kind);
    }
    default:
        return QString();
    }
}

bool qvTool::isFlat() const
{
    return m_cornerRadius <= 0.0;
}

bool qvTool::isVee() const
{
    return m_angle > 0.0;
}

bool qvTool::sameCutting(const qvTool& o) const
{
    // Identity, name and display unit count too: two tools of equal geometry but different uuids
    // are not the same.
    return m_model == o.m_model && m_vendor == o.m_vendor && m_url == o.m_url && m_number == o.m_number &&
           m_name == o.m_name && near(m_diameter, o.m_diameter) && near(m_overallLength, o.m_overallLength) &&
           near(m_angle, o.m_angle) && near(m_cornerRadius, o.m_cornerRadius) && m_flutes == o.m_flutes &&
           near(m_length, o.m_length) && m_displayMm == o.m_displayMm && m_type == o.m_type &&
           near(m_slotDepth, o.m_slotDepth) && near(m_slotFeedrate, o.m_slotFeedrate) &&
           m_slotRpm == o.m_slotRpm && near(m_plungerate, o.m_plungerate) &&
           near(m_finishAllowance, o.m_finishAllowance) && near(m_surfacingFeedrate, o.m_surfacingFeedrate) &&
           near(m_surfacingStepover, o.m_surfacingStepover) && m_surfacingRpm == o.m_surfacingRpm &&
           m_uuid == o.m_uuid;
}

Op2dCutter qvTool::toCutter() const
{
    Op2dCutter c;
    c.diameter = m_diameter;
    c.fluteLength = m_overallLength;
    c.taperAngle = m_angle;
    c.numFlutes = m_flutes;
    c.toolNumber = m_number;
    // The engraver is decided by type before the radius is looked at. Otherwise a nonzero implied
    // radius gives 1, as for a ball mill with a diameter, and an end mill gives 0.
    if (m_type == Engraver)
        c.shapeCode = 2;
    else
        c.shapeCode = cornerRadius() != 0.0 ? 1 : 0;
    return c;
}

qvTool::DropShape qvTool::dropCutterShape() const
{
    // Angle is tested before radius, so a ball mill with a taper becomes a tapered tip.
    if (m_angle > 0.0)
        return DropShape::TaperedTip;
    return cornerRadius() > 0.0 ? DropShape::Ball : DropShape::Flat;
}

std::shared_ptr<CTool> qvTool::toDropCutter() const
{
    const double L = m_length;
    const double D = m_diameter;
    switch (dropCutterShape()) {
    case DropShape::TaperedTip: {
        // The cone widens by tan(angle) per unit of length on each side, starting from 0.05, half
        // the 0.1 tip. With 30 degrees and a length of 10 the shaft is 2 * (5.77 + 0.05), about
        // 11.65; the tool's own diameter plays no part.
        const double shaft = 2.0 * (std::tan(m_angle * kPiApprox / 180.0) * L + 0.05);
        auto tool = CTool::MakeBallMM(m_number, m_flutes, 0.1, L, shaft, 2.0 * L);
        tool->SetTaperAngle(m_angle);
        return tool;
    }
    case DropShape::Ball:
        return CTool::MakeBallMM(m_number, m_flutes, D, L, D, 2.0 * L);
    case DropShape::Flat:
    default:
        return CTool::MakeFlatMM(m_number, m_flutes, D, L, D, 2.0 * L);
    }
}
