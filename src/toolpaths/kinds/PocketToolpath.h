#pragma once
// Clears the inside of closed vectors, islands left standing, level by level down to the end
// depth. Adds to the offset rings of the clearing the decision, made once per calculation, of
// which moves between rings may stay just above the cleared floor, and the entry of every ring by
// ramp, helix or plunge. With rest machining on, only what a larger earlier tool left is cleared.

#include "toolpaths/LinkedToolpath.h"

#include <atomic>
#include <memory>
#include <vector>

namespace vx {
class progress;
}

// One finished calculation: everything output needs, made on the worker and then left alone.
struct PocketResult : ToolpathResult
{
    // Per region, its closed tool-centre rings in cutting order.
    std::vector<std::vector<CPolyline2d>> regions;
    // Per ring: the link to the next ring of its region (the last one back to the first) must
    // rise to the safe height.
    std::vector<std::vector<bool>> retracts;
    // The walls the rings keep clear of: the selected outlines or the rest areas.
    std::vector<CPolyline2d> outlines;
    // Magnitudes, in mm below the top of the stock.
    double startDepth = 0.0;
    double endDepth = 0.0;
    // The name when the calculation started: the moves may be written on a worker while the
    // toolpath is renamed.
    QString name;
};

class PocketToolpath : public LinkedToolpath
{
    Q_OBJECT
public:
    static constexpr int kVersion = 1;
    static constexpr double kDefaultRestDiameter = 6.35;
    static constexpr double kRestTolerance = 0.01;
    static constexpr double kMinClearingTolerance = 0.005;
    // Links are probed at this spacing.
    static constexpr double kLinkStep = 0.025;
    // How far above the last floor a hop between rings travels.
    static constexpr double kHopClearance = 0.25;

    static std::shared_ptr<IToolpath> create(ToolpathDocument* document, const QString& uuid);
    PocketToolpath(ToolpathDocument* document, const QString& uuid);
    PocketToolpath(const PocketToolpath& other, const QString& uuid);

    QVector<std::shared_ptr<IToolpath>> clone(const QString& uuid) const override;
    std::string typeName() const override { return "Pocket Toolpath"; }
    QString typeId() const override { return "pocket2d"; }
    std::string typeKey() const override { return "pocket_toolpath"; }
    bool dependsOnRelief() const override { return false; }
    void clearResults() override;
    void doCalculate(CalculationJob& job) override;
    bool writeMoves(const ToolpathResult& result, const ToolSettings& settings, const Point& origin,
                    COutput* out, const std::shared_ptr<vx::progress>& progress,
                    double retractHeight) override;
    void writeExtraParameters(QJsonObject& object) override;
    bool readExtraParameters(const QJsonObject& object, int version) override;

    // The base's snapshot and the rest settings, which live beside the block.
    std::function<bool(ToolpathDocument*)> restoreStateAction() override;

    bool restEnabled() const { return m_restEnabled.load(); }
    double restDiameter() const { return m_restDiameter.load(); }
    // Invalidate on a change, nothing more: the pane that calls them refreshes itself.
    void setRestEnabled(bool enabled);
    void setRestDiameter(double diameter);

    // The last published result; null before one and after an invalidation.
    std::shared_ptr<const PocketResult> result() const;

    // Sets, per ring, whether the link to the next ring of its region leaves cleared floor or
    // comes within reach of a wall. Rings of a killed run keep true.
    static std::vector<std::vector<bool>>
    calculateRetracts(const std::vector<CPolyline2d>& outlines,
                      const std::vector<std::vector<CPolyline2d>>& regions, double toolDiameter,
                      double tolerance, const std::shared_ptr<vx::progress>& progress);

private:
    // Read by the worker; a change invalidates, so a calculation that saw an old value is dropped.
    std::atomic<bool> m_restEnabled{false};
    std::atomic<double> m_restDiameter{kDefaultRestDiameter};
};
