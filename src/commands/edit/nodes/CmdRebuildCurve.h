#pragma once
// "RebuildCurve": every selected path is flattened, resampled densely and refitted as a few smooth
// cubic segments within a fixed tolerance, which turns outlines of many short segments (traced or
// imported ones) into curves that are easy to edit. All elements change in one undo entry.

#include "commands/base/CadCommandEx.h"

#include "cad2d/PathGeometry.h"

#include <QVector>

#include <memory>

class DocElementEx;

class CmdRebuildCurve final : public CadCommandEx
{
    Q_OBJECT

public:
    // How far the fitted curve may stray from the outline.
    static constexpr double kTolerance = 0.2;
    // The outline is resampled to steps no longer than this before fitting.
    static constexpr double kResampleStep = 0.25;

    CmdRebuildCurve();
    ~CmdRebuildCurve() override;

    std::vector<std::string> commandNames() const override { return {"RebuildCurve"}; }
    void forceEnd() override {}

    // The path refitted, open or closed as it was, with the same tabs; null when its outline has
    // fewer than two points (there is nothing to fit).
    static PathGeometry::ConstPtr rebuilt(const PathGeometry& geometry, double tolerance = kTolerance);

protected:
    CommandResult doRunCommand(CommandWindow* window, CADDoc* doc, CadCommandContext context) override;

private:
    QVector<std::shared_ptr<DocElementEx>> m_elements;
};
