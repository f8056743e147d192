#pragma once
// Follows the selected vectors at one shallow depth: every vector traced along its outline, and
// closed ones hatched inside, in one direction, crossed, or mirrored. The engraving itself is
// cam::Engrave's; this kind keeps its own tool, speeds and depths (plain numbers, no
// expressions), prepares the input, keeps the result and writes the moves.

#include "machining/FeedSpeeds.h"
#include "toolpaths/LinkedToolpath2.h"

#include <memory>
#include <vector>

struct EngraveSettings
{
    enum FillType
    {
        kLinear = 0,
        kCrosshatch = 1,
        kVerticalMirror = 2,
    };

    EngraveSettings();

    qvTool tool;
    FeedSpeeds speeds;
    // Magnitudes count: the cut runs at -(|startDepth| + |cutDepth|).
    double startDepth = 0.0;
    double cutDepth = 1.27;
    double outlineStepover = 0.254;
    int outlinePathCount = 0;
    double fillStepover = 0.254;
    int fillType = kLinear;
    double angle = 45.0;
    bool bothWays = true;
    bool outlineEnable = true;
    bool fillEnable = true;

    // The same cutting tool and speeds, every length within 1e-8, the rest equal.
    bool operator==(const EngraveSettings& other) const;
    bool operator!=(const EngraveSettings& other) const { return !(*this == other); }
};

// One finished engraving: the paths at z = 0, clipped to the tile, with what they were cut with.
struct EngraveResult : ToolpathResult
{
    std::vector<CPolyline2d> paths;
    EngraveSettings settings;
    std::string name;
};

class EngraveToolpath : public LinkedToolpath2
{
    Q_OBJECT
public:
    static constexpr int kVersion = 1;
    // The engraving's own curve tolerance.
    static constexpr double kTolerance = 0.01;
    // How far above the start depth the rapid down stops.
    static constexpr double kApproach = 0.25;
    // What every calculation sets the outline values to.
    static constexpr int kFixedOutlineCount = 0;
    static constexpr double kFixedOutlineStepover = 0.25;

    static std::shared_ptr<IToolpath> create(ToolpathDocument* document, const QString& uuid);
    EngraveToolpath(ToolpathDocument* document, const QString& uuid);
    EngraveToolpath(const EngraveToolpath& other, const QString& uuid);

    QVector<std::shared_ptr<IToolpath>> clone(const QString& uuid) const override;
    std::string typeName() const override { return "Engraving Toolpath"; }
    QString typeId() const override { return "engrave"; }
    std::string typeKey() const override { return "engrave"; }
    bool dependsOnRelief() const override { return false; }
    qvTool tool() const override;
    // The cut depth as stored, not added to the start depth.
    bool evaluateEndDepth(ExpressionContextConstPtr context, double& out) override;
    std::function<bool(ToolpathDocument*)> restoreStateAction() override;
    void doCalculate(CalculationJob& job) override;
    bool writeMoves(const ToolpathResult& result, const Point& origin, COutput* out,
                    const std::shared_ptr<vx::progress>& progress, double retractHeight) override;
    void writeExtraParameters(QJsonObject& object) override;
    bool readExtraParameters(const QJsonObject& object, int version) override;

    EngraveSettings toolSettings() const;
    // Nothing happens for an equal record; otherwise stores, invalidates and emits.
    void setToolSettings(const EngraveSettings& settings);

    // The last published result; null before one and after an invalidation.
    std::shared_ptr<const EngraveResult> result() const;

protected:
    // Fixes the outline values on the GUI thread as the calculation starts.
    void fillJob(CalculationJob& job) override;

private:
    // Guarded by the calculation mutex.
    EngraveSettings m_settings;
};
