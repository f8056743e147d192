#pragma once
// 3D roughing of the relief inside the selected closed vectors: flat levels one stepdown apart
// from the top of the stock down, leaving the stock to leave on the relief. Paths are kept in
// relief coordinates (Z up from the bottom of the stock), each with the height from which the
// tool feeds down to it.

#include "toolpaths/kinds/Relief3DToolpath.h"

class CTool;

class Rough3DToolpath : public Relief3DToolpath
{
    Q_OBJECT
public:
    struct Result : Relief3DToolpath::Result
    {
        // One per path: where the tool stops rapiding and feeds down, relief coordinates.
        std::vector<double> feedHeights;
    };

    static std::shared_ptr<IToolpath> create(ToolpathDocument* document, const QString& uuid);
    Rough3DToolpath(ToolpathDocument* document, const QString& uuid);
    Rough3DToolpath(const Rough3DToolpath& other, const QString& uuid);

    QVector<std::shared_ptr<IToolpath>> clone(const QString& uuid) const override;
    std::string typeName() const override { return "3D Rough Toolpath"; }
    QString typeId() const override { return "rough3d"; }
    std::string typeKey() const override { return "rough_3d_toolpath"; }

    // One per published path.
    std::vector<double> feedHeights() const;

    // The tool as the moves announce it: number, diameter, a ball's corner, taper, millimetres.
    static std::shared_ptr<CTool> outputTool(const ToolSettings& settings);

    void doCalculate(CalculationJob& job) override;
    bool writeMoves(const ToolpathResult& result, const ToolSettings& settings, const Point& origin,
                    COutput* out, const std::shared_ptr<vx::progress>& progress,
                    double retractHeight) override;
};
