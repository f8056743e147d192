#pragma once
// One publication of the simulation for the view: every tile mesh and the feed and rapid
// polylines simulated so far. Made anew for each publication and never changed afterwards.

#include "relief/RenderMesh.h"
#include "simulation/StripList.h"

#include <QMetaType>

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
};

using SimulationDataPtr = std::shared_ptr<SimulationData>;

// Registers SimulationDataPtr and tri_vec_ptr for queued connections. Idempotent.
void registerSimulationTypes();

} // namespace sim

Q_DECLARE_METATYPE(sim::SimulationDataPtr)
