#pragma once
// A hole at the bounding-box centre of every selected vector: one plunge to full depth, pecks
// that lift by the tool radius, or pecks that lift back above the start depth.

#include "toolpaths/kinds/HoleToolpath.h"

#include <atomic>

class DrillingToolpath : public HoleToolpath
{
    Q_OBJECT
public:
    enum DrillType
    {
        FullDepth = 0,
        Peck = 1,
        PeckFullRetract = 2
    };

    struct Result : HoleResult
    {
        int drillType = FullDepth;
        double peckDistance = 2.0;
    };

    static std::shared_ptr<IToolpath> create(ToolpathDocument* document, const QString& uuid);
    DrillingToolpath(ToolpathDocument* document, const QString& uuid);
    DrillingToolpath(const DrillingToolpath& other, const QString& uuid);

    QVector<std::shared_ptr<IToolpath>> clone(const QString& uuid) const override;
    std::string typeName() const override { return "Drilling Toolpath"; }
    QString typeId() const override { return "drilling2d"; }
    std::string typeKey() const override { return "drilling_toolpath"; }

    int drillType() const { return m_drillType.load(); }
    double peckDistance() const { return m_peckDistance.load(); }
    // Any value is stored; types other than 0 and 2 cut as type 1.
    void setDrillType(int type);
    void setPeckDistance(double distance);

    void doCalculate(CalculationJob& job) override;
    void writeExtraParameters(QJsonObject& object) override;
    bool readExtraParameters(const QJsonObject& object, int version) override;
    bool writeMoves(const ToolpathResult& result, const ToolSettings& settings, const Point& origin,
                    COutput* out, const std::shared_ptr<vx::progress>& progress,
                    double retractHeight) override;

private:
    // Read by the worker, set on the GUI thread; a change invalidates the running calculation.
    std::atomic<int> m_drillType{FullDepth};
    std::atomic<double> m_peckDistance{2.0};
};
