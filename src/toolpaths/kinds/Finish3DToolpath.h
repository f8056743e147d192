#pragma once
// 3D finishing of the relief inside the selected closed vectors: raster lines at the stepover and
// angle, laid at the bottom of the stock and dropped onto the relief by the cutter grown by the
// stock to leave, then ordered to shorten the rapids. Paths are kept in relief coordinates.

#include "toolpaths/kinds/Relief3DToolpath.h"

namespace cam {
class ParallelFinish;
}

class Finish3DToolpath : public Relief3DToolpath
{
    Q_OBJECT
public:
    // Files written before version 2 kept a stock to leave the finishing did not use.
    static constexpr int kVersion = 2;

    static std::shared_ptr<IToolpath> create(ToolpathDocument* document, const QString& uuid);
    Finish3DToolpath(ToolpathDocument* document, const QString& uuid);
    Finish3DToolpath(const Finish3DToolpath& other, const QString& uuid);
    ~Finish3DToolpath() override;

    QVector<std::shared_ptr<IToolpath>> clone(const QString& uuid) const override;
    std::string typeName() const override { return "3D Finish Toolpath"; }
    QString typeId() const override { return "finish3d"; }
    std::string typeKey() const override { return "finish_3d_toolpath"; }
    bool readExtraParameters(const QJsonObject& object, int version) override;

    void doCalculate(CalculationJob& job) override;
    bool writeMoves(const ToolpathResult& result, const ToolSettings& settings, const Point& origin,
                    COutput* out, const std::shared_ptr<vx::progress>& progress,
                    double retractHeight) override;

private:
    // The finishing of the latest calculation, kept so that the next one can stop it; its lines are
    // dropped once the calculation has taken the result.
    std::mutex m_computationMutex;
    std::shared_ptr<cam::ParallelFinish> m_computation;
};
