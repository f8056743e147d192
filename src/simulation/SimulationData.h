#pragma once
// One publication of the simulation for the view: every tile mesh and the feed and rapid
// polylines simulated so far. Made anew for each publication and never changed afterwards.

#include "relief/RenderMesh.h"
#include "simulation/render/StripList.h"

#include <QMetaType>

#include <functional>
#include <memory>
#include <vector>

namespace sim {

struct SimulationData
{
    // In tile order; a tile that was not re-meshed is the very list of the previous publication.
    std::vector<tri_vec_ptr> tiles;
    // Polylines of the feed and of the rapid moves simulated so far.
    std::shared_ptr<const StripList> feedLines;
    std::shared_ptr<const StripList> rapidLines;
    // Set by the producer, called from the view's worker. tileTaken: the view has built its vertex
    // data from this tile and keeps that; the producer may free the tile's triangles, keeping the
    // object for identity (so one view reads a data set's tiles). remeshAll: the view lost its
    // vertex data to a new context; every tile is to be meshed again from the heights and
    // published (false when the producer is gone).
    std::function<void(const tri_vec_ptr&)> tileTaken;
    std::function<bool()> remeshAll;
};

using SimulationDataPtr = std::shared_ptr<SimulationData>;

// Registers SimulationDataPtr and tri_vec_ptr for queued connections. Idempotent.
void registerSimulationTypes();

} // namespace sim

Q_DECLARE_METATYPE(sim::SimulationDataPtr)
