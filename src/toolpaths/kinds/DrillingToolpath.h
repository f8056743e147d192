#pragma once
// A hole at the bounding-box centre of every selected vector: one plunge to full depth, pecks
// that lift by the tool radius, or pecks that lift back above the start depth.

#include "toolpaths/LinkedToolpath.h"

#include <atomic>

class DrillingToolpath : public LinkedToolpath
{
    Q_OBJECT
public:
    enum DrillType
    {
        FullDepth = 0,
        Peck = 1,
        PeckFullRetract = 2
    };

    // What one calculation produced, with the values it was made for.
    struct Result : ToolpathResult
    {
        std::vector<Point2d> holes;
        double startDepth = 0.0; // positive, below Z zero
        double endDepth = 0.0;
        int drillType = FullDepth;
        double peckDistance = 2.0;
        QString name;
    };

    static std::shared_ptr<IToolpath> create(ToolpathDocument* document, const QString& uuid);
    DrillingToolpath(ToolpathDocument* document, const QString& uuid);
    DrillingToolpath(const DrillingToolpath& other, const QString& uuid);

    QVector<std::shared_ptr<IToolpath>> clone(const QString& uuid) const override;
    std::string typeName() const override { return "Drilling Toolpath"; }
    QString typeId() const override { return "drilling2d"; }
    std::string typeKey() const override { return "drilling_toolpath"; }
    bool dependsOnRelief() const override { return false; }

    int drillType() const { return m_drillType.load(); }
    double peckDistance() const { return m_peckDistance.load(); }
    // Any value is stored; types other than 0 and 2 cut as type 1.
    void setDrillType(int type);
    void setPeckDistance(double distance);
    // The ordered hole centres of the published calculation.
    std::vector<Point2d> holes() const;

    void clearResults() override;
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
