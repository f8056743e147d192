#pragma once
// What the 3D roughing and 3D finishing kinds share: the relief, its placement and the material
// thickness are taken on the GUI thread when a calculation starts (the worker never reads the
// model document), a relief change invalidates them, the undo snapshot carries the name, every
// output starts with the name as a comment, and long cuts are simplified in chunks.

#include "toolpaths/LinkedToolpath.h"

#include <mutex>

class Relief3DToolpath : public LinkedToolpath
{
    Q_OBJECT
public:
    // Cuts are simplified, and the finish output reports progress, this many points at a time.
    static constexpr int kChunkPoints = 10000;

    bool dependsOnRelief() const override { return true; }
    // No depth expressions: the height range is the material thickness.
    bool evaluateEndDepth(ExpressionContextConstPtr context, double& out) override { return false; }
    std::function<bool(ToolpathDocument*)> restoreStateAction() override;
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
