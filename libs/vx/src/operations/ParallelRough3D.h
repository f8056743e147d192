#pragma once
// 3D roughing: clears the material above a surface in flat levels no deeper than the step-down.
// The cutter, enlarged by the stock to leave, is dropped once into a cutter-location net; each
// level reads from the net where the cutter can reach its height and raster-pockets that part of
// every selected region. Levels run in parallel; their paths are collected from the top down,
// each with the height the machine may descend to rapidly.
#include "geom/polyline/Polyline.h"
#include "geom/polyline/Polyline2d.h"
#include "machining/DropCutter.h"
#include "machining/MachineRegion.h"
#include <memory>
#include <vector>

class CTool;

namespace vx {
class cl_net;
class progress;
} // namespace vx

namespace cam {

class DropCutterTarget;

// No rapid descent before the first cut.
constexpr double kNoFeedDepth = 1000000.0;

// The settings a level copies from the record.
struct Rough3DSettings
{
    double stepover = 0.0;
    double tolerance = 0.0;
    double stockToLeave = 0.0;
    double stepdown = 0.0;
    bool followSurface = false;
    bool pointPocket = false;
    bool pointPocketReverse = false;
    std::shared_ptr<CTool> tool;
};

class ParallelRough3DLayer
{
public:
    ParallelRough3DLayer(const Rough3DSettings& settings, const MachineRegion::Polylines& region,
                         std::shared_ptr<vx::progress> progress, double z, double band,
                         double rapidClearance);

    void Calculate(const DropCutterTarget& target, const vx::drop_cutter& cutter, const vx::cl_net& net);

    Rough3DSettings settings;
    MachineRegion::Polylines region;
    double z;
    double band;
    double rapidClearance;
    std::shared_ptr<vx::progress> progress;
    std::vector<CPolyline> paths;

private:
    void FollowSurface(CPolyline& path, const DropCutterTarget& target, const vx::drop_cutter& cutter,
                       double sampleStep) const;
};

class ParallelRough3D : public Rough3DSettings
{
public:
    ParallelRough3D(const std::vector<CPolyline2d>& input, double bottomZ, double topZ);

    // False when the net build reports false or the progress was killed.
    bool Calculate(std::shared_ptr<DropCutterTarget> target);
    bool CalculateRegion(std::shared_ptr<DropCutterTarget> target, const MachineRegion::Polylines& region,
                         std::shared_ptr<vx::cl_net> net, double regionTop, double regionBottom,
                         std::shared_ptr<vx::progress> regionProgress);

    std::shared_ptr<vx::progress> progress;
    std::vector<CPolyline2d> polylines;
    double bottom;
    double top;
    std::vector<CPolyline> paths;
    std::vector<double> feedDepth;
    bool done = false;
};

} // namespace cam
