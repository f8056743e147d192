#pragma once
// What the 3D roughing and 3D finishing kinds share: the relief, its placement and the material
// thickness are taken on the GUI thread when a calculation starts (the worker never reads the
// model document), a relief change invalidates them, every output starts with the name as a
// comment, and long cuts are simplified in chunks.

#include "toolpaths/LinkedToolpath.h"

#include <QElapsedTimer>

#include <mutex>

class Relief3DToolpath : public LinkedToolpath
{
    Q_OBJECT
public:
    // Cuts are simplified, and the finish output reports progress, this many points at a time.
    static constexpr int kChunkPoints = 10000;

    struct Result : ToolpathResult
    {
        // Relief coordinates: Z up from the bottom of the stock.
        std::vector<CPolyline> paths;
        // The material thickness the paths were made for.
        double thickness = 0.0;
    };

    bool dependsOnRelief() const override { return true; }
    // The published result is dropped by the base; the error state stays.
    void clearResults() override {}
    // The published paths; empty before a calculation and after a failure.
    std::vector<CPolyline> paths() const;
    // No depth expressions: the height range is the material thickness.
    bool evaluateEndDepth(ExpressionContextConstPtr context, double& out) override { return false; }
    bool calculate(const ToolpathTile& tile, ExpressionContextConstPtr context, bool force) override;
    bool calculateInThreadPool(const ToolpathTile& tile, ExpressionContextConstPtr context,
                               vx::ThreadPool& pool, bool force) override;
    // The name comment is written always; the moves only from a valid result without error, and
    // not when the toolpath is disabled unless forced. Always true.
    bool output(const Point& origin, COutput* out, std::shared_ptr<vx::progress> progress, bool force,
                double retractHeight) override;

    // Douglas-Peucker on every run of kChunkPoints points on its own, the runs joined in order.
    // Without a progress each path gets one of its own.
    static void simplifyInChunks(CPolyline& path, double tolerance,
                                 std::shared_ptr<vx::progress> progress = nullptr);
    // Chunk-simplified copies reduced to XY; one child of the progress per path when one is given.
    // Stops early when that progress is killed.
    static QVector<QPolygonF> chunkedPreview(const std::vector<CPolyline>& paths, double tolerance,
                                             const std::shared_ptr<vx::progress>& progress = nullptr);

protected:
    Relief3DToolpath(ToolpathDocument* document, const QString& uuid, int version);
    Relief3DToolpath(const Relief3DToolpath& other, const QString& uuid, int version);

    // Logs the start of a calculation and starts its clock.
    void startLog(const CalculationJob& job, QElapsedTimer& clock) const;
    // Hands the result over unless the job was killed meanwhile, completes the progress and logs.
    void publish(CalculationJob& job, std::shared_ptr<const Result> result, const QVector<QPolygonF>& preview,
                 const QElapsedTimer& clock);
    // The snapshot taken for the calculation now running.
    ReliefSnapshot jobRelief() const;
    // Fails the job when there is no relief grid with cells to cut.
    static bool checkRelief(CalculationJob& job, const ReliefSnapshot& relief);
    // The closed outlines of the input clipped to the tile; fails the job when there are none.
    static bool closedOutlines(CalculationJob& job, std::vector<CPolyline2d>& outlines);

private:
    void takeSnapshot();

    mutable std::mutex m_snapshotMutex;
    ReliefSnapshot m_snapshot;
};
