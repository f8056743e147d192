#pragma once
// Runs one cutting simulation of a document: records every toolpath's moves, sizes the stock
// height field to the resolution setting, replays the moves in batches with each section's
// cutter, keeps the feed and rapid polylines for the view and hands out immutable SimulationData
// with the cutter's display mesh and location. At the end of a run it keeps the volume each
// toolpath removed.
//
// Threads: construction, the signals and reading volumes on the owning (GUI) thread; buildActions
// and restart on a task thread or the GUI thread; step on the calculation loop; publish on the
// render loop. step holds the run mutex for each batch, and buildActions, restart and reset take
// it, so a restart waits for a running batch. The cutsim's mutex, the strip mutex and the mesh
// mutex are never held together.

#include "geom/Bounds.h"
#include "simulation/SimulationData.h"
#include "simulation/cutting/Cutsim.h"
#include "simulation/cutting/CutsimActionOutput.h"
#include "simulation/cutting/CutterShape.h"
#include "simulation/render/StripList.h"

#include <QObject>
#include <QVector3D>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class COutput;
class ToolpathDocument;
namespace vx {
class progress;
}

namespace sim {

// What the manager needs from the layers above it; the window wires them.
struct SimulationHooks
{
    // Plays every toolpath of the document into the sink in flat order (the document writer);
    // false when cancelled or a toolpath failed.
    std::function<bool(ToolpathDocument* doc, bool ignoreTileOffset, COutput* sink,
                       std::shared_ptr<vx::progress> progress)>
        writeMoves;
    // The document's stock box, machine coordinates.
    std::function<vx::Bounds(ToolpathDocument* doc)> stockBox;
    // The "highResolutionSimulation" setting; the application's when empty. Read on the owning
    // thread only.
    std::function<bool()> highResolution;
};

// The size of the height field for a stock.
struct FieldSize
{
    int width = 0;
    int height = 0;
    double pixelSize = 0.0;
};

class SimulationManager : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultBatch = 100;
    static constexpr int kCutterSegments = 100;
    static constexpr double kMeshTolerance = 0.025;
    static constexpr double kRecorderFeed = 100.0;

    SimulationManager(QObject* parent, ToolpathDocument* doc, SimulationHooks hooks = {});
    ~SimulationManager() override;

    // The field for a stock: about 754,974 pixels (4,194,304 at high resolution) whatever its
    // shape, and pixels no smaller than 0.0245 mm (unit 1; unit 0 takes the same length in
    // inches).
    static FieldSize fieldSize(const Point& min, const Point& max, int unit, bool highResolution);
    // The same for a budget of about PIXELS pixels.
    static FieldSize fieldSizeFor(const Point& min, const Point& max, int unit, double pixels);

    void setHooks(SimulationHooks hooks);

    // Records every toolpath's moves; false (and no moves kept) when the writer failed or was
    // cancelled.
    bool buildActions(ToolpathDocument* doc, std::shared_ptr<vx::progress> progress);
    // Simulates up to n moves (100 when n < 1).
    void step(int n);
    // Meshes the dirty tiles and hands out the data; false when there is no field or meshing failed.
    bool publish();
    bool isFinished() const { return m_done.load() >= m_total.load(); }
    double progress() const;

    // Moves of all sections, and those simulated.
    unsigned total() const { return m_total.load(); }
    unsigned done() const { return m_done.load(); }
    // The cutter tip after the last simulated move.
    Pointf location();
    // (toolpath name, mm³) per toolpath index, filled when a run ends.
    std::vector<std::pair<std::string, double>> volumes();
    // The recorded sections (for inspection; copied under the run mutex).
    std::vector<CutsimSection> sections();
    Cutsim& cutsim() { return m_cutsim; }
    // The polylines of either kind, copied whole under the strip mutex.
    std::vector<CPolyline> feedStrips();
    std::vector<CPolyline> rapidStrips();

public slots:
    void setDoc(ToolpathDocument* doc);
    // Forgets the recorded moves and the run; the field stays.
    void reset();
    void onToolpathChanged() { reset(); }
    // A new field, empty strips and counters, then a publication.
    void restart();

signals:
    void dataReady(sim::SimulationDataPtr data);
    void cutterLocation(tri_vec_ptr mesh, QVector3D location);

private:
    // The setting, when called on the owning thread; the value read last otherwise.
    bool highResolution();
    void clearStrips();
    void addStrip(const Pointf& from, const Pointf& to, bool feed);
    // Under the run mutex.
    void logVolumes();

    ToolpathDocument* m_doc = nullptr;
    SimulationHooks m_hooks;

    std::mutex m_runMutex;
    std::vector<CutsimSection> m_sections;
    // Toolpath names in flat order, taken when the moves were built.
    std::vector<std::string> m_names;
    unsigned m_section = 0;
    unsigned m_move = 0;
    // Whether the run has placed the cutter (its first move cuts nothing).
    bool m_placed = false;
    std::atomic<unsigned> m_total{0};
    std::atomic<unsigned> m_done{0};
    Pointf m_location;
    std::vector<std::pair<std::string, double>> m_volumes;
    std::atomic<bool> m_highResolution{false};
    std::atomic<bool> m_fieldReady{false};

    std::mutex m_meshMutex;
    CutterShape m_cachedShape;
    tri_vec_ptr m_toolMesh;

    Cutsim m_cutsim;
    // What the published data's callbacks reach: null once the manager is gone (the view's worker
    // may call them later).
    struct Producer
    {
        std::mutex mutex;
        SimulationManager* manager = nullptr;
    };
    std::shared_ptr<Producer> m_producer;

    std::mutex m_stripMutex;
    StripList m_feedStrips;
    StripList m_rapidStrips;
    bool m_lastFeed = false;
    bool m_stripStarted = false;
};

} // namespace sim
