#pragma once
// A keyhole slot at the bounding-box centre of every selected vector: plunge to full depth, feed
// along the slot and back, lift out. The slot's direction is kept under the shared "angle" key.

#include "toolpaths/kinds/HoleToolpath.h"

#include <atomic>

class KeyholeToolpath : public HoleToolpath
{
    Q_OBJECT
public:
    struct Result : HoleResult
    {
        Point2d slot; // from a centre to the slot's end
    };

    static std::shared_ptr<IToolpath> create(ToolpathDocument* document, const QString& uuid);
    KeyholeToolpath(ToolpathDocument* document, const QString& uuid);
    KeyholeToolpath(const KeyholeToolpath& other, const QString& uuid);

    QVector<std::shared_ptr<IToolpath>> clone(const QString& uuid) const override;
    std::string typeName() const override { return "Keyhole Toolpath"; }
    QString typeId() const override { return "keyhole_toolpath"; }
    std::string typeKey() const override { return "keyhole_toolpath"; }

    double length() const { return m_length.load(); }
    // Degrees counter-clockwise from +X; hides the raster angle of the settings block, which
    // this kind does not use.
    double angle() const { return m_angle.load(); }
    void setLength(double length);
    void setAngle(double degrees);
    // The slot vector for a length and an angle in degrees.
    static Point2d slotVector(double length, double degrees);

    void doCalculate(CalculationJob& job) override;
    void writeExtraParameters(QJsonObject& object) override;
    bool readExtraParameters(const QJsonObject& object, int version) override;
    bool writeMoves(const ToolpathResult& result, const ToolSettings& settings, const Point& origin,
                    COutput* out, const std::shared_ptr<vx::progress>& progress,
                    double retractHeight) override;
    std::function<bool(ToolpathDocument*)> restoreStateAction() override;

private:
    std::atomic<double> m_length{12.7};
    std::atomic<double> m_angle{90.0};
};
