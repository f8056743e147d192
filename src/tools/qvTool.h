#pragma once
// The cutting tool as the application holds it: maker, geometry and the feeds and speeds for 2D
// and 3D cutting. Lengths are millimetres and rates millimetres per minute whatever display_mm
// says; display_mm only picks the unit the tool is shown, typed and filed in.

#include "machining/ToolParams.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>

class CTool;

class qvTool : public QObject
{
    Q_OBJECT
public:
    enum Type
    {
        EndMill = 0,
        BallMill = 1,
        Vee = 2,
        Engraver = 3
    };

    // A fresh random identity.
    qvTool();
    // Identity parsed from a UUID text (braces optional); an empty text gives a fresh one and a
    // text that is no UUID the nil UUID.
    explicit qvTool(const QString& uuidText);
    // Records are also kept by value, so copying carries every field, read_only and uuid included.
    qvTool(const qvTool& other);
    // Overwrites also a read-only record: the guard is for edits, not for replacing a record.
    qvTool& operator=(const qvTool& other);

    const QString& model() const { return m_model; }
    const QString& vendor() const { return m_vendor; }
    const QString& url() const { return m_url; }
    int number() const { return m_number; }
    const QString& name() const { return m_name; }
    double diameter() const { return m_diameter; }
    double overallLength() const { return m_overallLength; }
    double angle() const { return m_angle; } // half the included angle, degrees
    double storedCornerRadius() const { return m_cornerRadius; }
    int flutes() const { return m_flutes; }
    double length() const { return m_length; }
    bool displayMm() const { return m_displayMm; }
    bool readOnly() const { return m_readOnly; }
    int type() const { return m_type; }
    double slotDepth() const { return m_slotDepth; }
    double slotFeedrate() const { return m_slotFeedrate; }
    int slotRpm() const { return m_slotRpm; }
    double plungerate() const { return m_plungerate; }
    double finishAllowance() const { return m_finishAllowance; }
    double surfacingFeedrate() const { return m_surfacingFeedrate; }
    int surfacingRpm() const { return m_surfacingRpm; }
    double surfacingStepover() const { return m_surfacingStepover; }
    const QUuid& uuid() const { return m_uuid; }

    // Every setter is ignored while read_only is set; otherwise it stores and emits changed.
    void setModel(const QString& v);
    void setVendor(const QString& v);
    void setUrl(const QString& v);
    void setNumber(int v);
    void setName(const QString& v);
    void setDiameter(double v);
    void setOverallLength(double v);
    void setAngle(double v);
    void setCornerRadius(double v);
    void setFlutes(int v);
    void setLength(double v);
    void setDisplayMm(bool v);
    void setType(int v);
    void setSlotDepth(double v);
    void setSlotFeedrate(double v);
    void setSlotRpm(int v);
    void setPlungerate(double v);
    void setFinishAllowance(double v);
    void setSurfacingFeedrate(double v);
    void setSurfacingRpm(int v);
    void setSurfacingStepover(double v);
    void setUuid(const QUuid& v);
    // Always works, so that a locked record can be unlocked.
    void setReadOnly(bool v);

    // The radius the type implies: 0 for an end mill, half the diameter for a ball mill, the stored
    // radius otherwise.
    double cornerRadius() const;
    // "end", "ball", "vee" or "engraver"; unknown types are "end".
    QString typeName() const;
    QString description() const;
    Q_INVOKABLE bool isFlat() const;
    Q_INVOKABLE bool isVee() const;
    // Equal for the purpose of recalculating a toolpath; read_only takes no part.
    bool sameCutting(const qvTool& other) const;

    Op2dCutter toCutter() const;

    enum class DropShape
    {
        TaperedTip,
        Ball,
        Flat
    };
    // Which cutter the 3D queries get: a tapered ball tip for angled tools, else ball or flat by
    // the type's radius, so that an editor-made ball mill is a ball before it is ever filed.
    DropShape dropCutterShape() const;
    std::shared_ptr<CTool> toDropCutter() const;

signals:
    void changed();

private:
    template <class T> void store(T& field, const T& value);
    void copyFields(const qvTool& other);

    QString m_model;
    QString m_vendor;
    QString m_url;
    int m_number = 0;
    QString m_name;
    double m_diameter = 0;
    double m_overallLength = 0;
    double m_angle = 0;
    double m_cornerRadius = 0;
    int m_flutes = 2;
    double m_length = 0;
    bool m_displayMm = false;
    bool m_readOnly = false;
    int m_type = EndMill;
    double m_slotDepth = 0;
    double m_slotFeedrate = 0;
    int m_slotRpm = 0;
    double m_plungerate = 0;
    double m_finishAllowance = 0;
    double m_surfacingFeedrate = 0;
    int m_surfacingRpm = 0;
    double m_surfacingStepover = 0;
    QUuid m_uuid;
};
