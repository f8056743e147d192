#pragma once
// The linked base of kinds that keep their own settings instead of a ToolSettings block. It
// calculates with the same machinery as LinkedToolpath; what differs: the input reuses the cached
// selection entries, a job carries no settings and no expression context, the parameter JSON is
// the kind's alone, and an undo snapshot of the base holds only the selection.

#include "toolpaths/LinkedToolpath.h"

class LinkedToolpath2 : public LinkedCalculation
{
    Q_OBJECT
public:
    LinkedToolpath2(ToolpathDocument* document, const QString& uuid, int version);
    // The IToolpath part only: no input, no result, all flags clear.
    LinkedToolpath2(const LinkedToolpath2& other, const QString& uuid, int version);
    ~LinkedToolpath2() override;

    // The computation, on a worker thread in the pool case. The job holds the tile, the input and
    // the progress object (no settings, no context); publish with setResult, report unusable
    // input with job.fail.
    virtual void doCalculate(CalculationJob& job) = 0;
    virtual void writeExtraParameters(QJsonObject& object) {}
    virtual bool readExtraParameters(const QJsonObject& object, int version) { return true; }
    // Streams a published result into the sink.
    virtual bool writeMoves(const ToolpathResult& result, const Point& origin, COutput* out,
                            const std::shared_ptr<vx::progress>& progress, double retractHeight) = 0;

    std::function<bool(ToolpathDocument*)> restoreStateAction() override;
    bool calculate(const ToolpathTile& tile, ExpressionContextConstPtr context, bool force) override;
    bool calculateInThreadPool(const ToolpathTile& tile, ExpressionContextConstPtr context,
                               vx::ThreadPool& pool, bool force) override;
    // Only the kind's keys, under the calculation mutex.
    void writeParameters(QJsonObject& object) override;
    bool readParameters(const QJsonObject& object, int version) override;

protected:
    void readInput(std::vector<CPolyline2d>& input) override;
    void runCalculation(CalculationJob& job) override { doCalculate(job); }
    bool writePublished(const ToolpathResult& result, const std::shared_ptr<const ToolSettings>& settings,
                        const Point& origin, COutput* out, const std::shared_ptr<vx::progress>& progress,
                        double retractHeight) override;
};
