#pragma once
// "Join": stitches the selected open paths end to end over a ladder of growing tolerances,
// smallest gaps first, and closes every path whose own ends come together; a single open path is
// simply closed. One undo entry, no form; the only question is whether to reach as far as the
// gaps that look closed at the present zoom.

#include "commands/base/CadCommandEx.h"

#include "cad2d/PathGeometry.h"

#include <QVector>

#include <memory>
#include <vector>

class DocElementEx;

class CmdJoin : public CadCommandEx
{
    Q_OBJECT

public:
    // The ladder's rungs, in millimetres; a pixel size strictly between the last rung and
    // kLargestAskedGap is offered as a fifth rung.
    static constexpr double kLadder[] = {0.01, 0.025, 0.05, 0.08};
    static constexpr double kLargestAskedGap = 1.0;
    // A single open path is closed by moving its last point when its ends lie nearer than this.
    static constexpr double kCloseByMoving = 0.08;
    // The passes of one tolerance stop after this many, changed or not.
    static constexpr int kMaxPasses = 50;

    CmdJoin();
    ~CmdJoin() override;

    static CmdJoin* instance();

    // Whether Join has something to do with the document's selection: one open path, or several
    // of which one has ends within the tolerance or two can be joined. The tolerance is the larger
    // of 0.08 mm and the view's pixel size (0.08 mm without a window or view). Cheap enough for
    // every selection change: ends are looked up in a grid, not compared pairwise.
    static bool selectionHasOpenVectors(CommandWindow* window, CADDoc* doc);
    // The same rule on a list of elements at a given tolerance.
    static bool hasOpenVectors(const QVector<std::shared_ptr<DocElementEx>>& elements, double tolerance);
    static double refreshTolerance(CommandWindow* window);

    // The passes over open paths. geometries[i] is entry i's final path, null once absorbed into
    // an earlier entry; absorbed lists those entries in the order they were absorbed; changed
    // tells whether anything was joined or closed.
    struct JoinResult
    {
        std::vector<PathGeometry::ConstPtr> geometries;
        std::vector<int> absorbed;
        bool changed = false;
    };
    static JoinResult joinPaths(std::vector<PathGeometry::ConstPtr> paths, const std::vector<double>& ladder);

    bool canRun(CommandWindow* window, CADDoc* doc, const CadCommandContext& context) override;
    std::vector<std::string> commandNames() const override { return {"Join"}; }
    void forceEnd() override {}

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;

private:
    static CommandResult closeSingle(CADDoc* doc, const std::shared_ptr<DocElementEx>& element,
                                     const PathGeometry::ConstPtr& geometry);
};
