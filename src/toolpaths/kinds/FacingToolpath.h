#pragma once
// Raster facing of the closed regions of the selection, level by level from the start depth to
// the end depth. Every parameter lives in the settings block; the passes run with the tool
// centre on the outlines.

#include "toolpaths/LinkedToolpath.h"

class FacingToolpath : public LinkedToolpath
{
    Q_OBJECT
public:
    struct Result : ToolpathResult
    {
        std::vector<CPolyline2d> paths; // in cutting order
        double startDepth = 0.0;
        double endDepth = 0.0;
        QString name;
    };

    static std::shared_ptr<IToolpath> create(ToolpathDocument* document, const QString& uuid);
    FacingToolpath(ToolpathDocument* document, const QString& uuid);
    FacingToolpath(const FacingToolpath& other, const QString& uuid);

    QVector<std::shared_ptr<IToolpath>> clone(const QString& uuid) const override;
    std::string typeName() const override { return "Facing Toolpath"; }
    QString typeId() const override { return "facing"; }
    std::string typeKey() const override { return "facing_toolpath"; }
    bool dependsOnRelief() const override { return false; }

    // The raster paths of the published calculation.
    std::vector<CPolyline2d> paths() const;

    void clearResults() override;
    void doCalculate(CalculationJob& job) override;
    bool writeMoves(const ToolpathResult& result, const ToolSettings& settings, const Point& origin,
                    COutput* out, const std::shared_ptr<vx::progress>& progress,
                    double retractHeight) override;
};
