/*
 * Records a document's moves and replays them on a height field. buildActions() fills m_sections,
 * restart() rewinds and sizes a fresh field, step() advances the cursor m_section and m_move batch
 * by batch, and publish() collects dirty tiles, strips and the cutter and emits them on the owning
 * thread. publish() does not take the run mutex, so it can run during a batch. Where the run mutex
 * is held together with the strip or mesh mutex it is taken first, and new code must keep that
 * order.
 */
#include "simulation/SimulationManager.h"

#include "base/logging.h"
#include "base/threads/progress.h"
#include "shell/QuarvelApp.h"
#include "simulation/cutting/CutterMeshBuilder.h"
#include "toolpaths/IToolpath.h"
#include "toolpaths/ToolpathDocument.h"
#include "toolpaths/ToolpathManager.h"

#include <fmt/format.h>

#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

constexpr double kPixels = 754974.0;
constexpr double kPixelsHighResolution = 4194304.0;
constexpr double kMinPixel = 0.0245;
constexpr double kInch = 25.4;
constexpr double kCubicInchesPerMl = 0.06102374;

// Compared exactly: a needless difference costs one rebuild. A field that alters the mesh has to
// be listed here, or publish() would go on showing the old cutter.
bool sameShape(const CutterShape& a, const CutterShape& b)
{
    return a.kind == b.kind && a.radius == b.radius && a.cornerRadius == b.cornerRadius &&
           a.fluteLength == b.fluteLength && a.taperAngle == b.taperAngle &&
           a.coneBaseRadius == b.coneBaseRadius && a.coneTopRadius == b.coneTopRadius &&
           a.coneHeight == b.coneHeight && a.coneBaseHeight == b.coneBaseHeight;
}

} // namespace

void registerSimulationTypes()
{
    registerRenderMeshTypes();
    // Queued connections look a type up by its name as written in the signature, and signals and
    // slots write this one with and without the namespace.
    qRegisterMetaType<SimulationDataPtr>("SimulationDataPtr");
    qRegisterMetaType<SimulationDataPtr>("sim::SimulationDataPtr");
}

SimulationManager::SimulationManager(QObject* parent, ToolpathDocument* doc, SimulationHooks hooks)
    : QObject(parent), m_doc(doc), m_hooks(std::move(hooks))
{
    registerSimulationTypes();
    m_producer = std::make_shared<Producer>();
    m_producer->manager = this;
    reset();
}

SimulationManager::~SimulationManager()
{
    // Waits for a callback that is using the manager; later ones find null. Members such as
    // m_cutsim are still alive while this body runs.
    std::lock_guard<std::mutex> lock(m_producer->mutex);
    m_producer->manager = nullptr;
}

void SimulationManager::setHooks(SimulationHooks hooks)
{
    m_hooks = std::move(hooks);
    highResolution();
}

FieldSize SimulationManager::fieldSize(const Point& min, const Point& max, int unit, bool highResolution)
{
    return fieldSizeFor(min, max, unit, highResolution ? kPixelsHighResolution : kPixels);
}

// A first pixel size fits the longer side to the root of the budget, then both sides are stretched
// to use the budget up. For 4194304 pixels and a stock of 512 x 128 mm, across is 2048, p 0.25 and
// the field 2048 x 512, a quarter of the budget; s is then 2, which gives 4096 x 1024 at 0.125 mm.
FieldSize SimulationManager::fieldSizeFor(const Point& min, const Point& max, int unit, double pixels)
{
    FieldSize f;
    // Written as a negation so that NaN fails too. The 0 x 0 field returned tells restart() that
    // there is nothing to simulate.
    if (!(pixels >= 1) || !std::isfinite(pixels))
        return f;
    const double across = std::trunc(std::sqrt(pixels));
    const double dx = max.x - min.x;
    const double dy = max.y - min.y;
    const double longest = std::max(dx, dy);
    if (!(longest > 0) || !std::isfinite(longest))
        return f;

    double p = longest / across;
    // A stock far thinner than long would round one side to no pixel at all.
    long long w = std::max(1LL, static_cast<long long>(std::floor(std::max(dx, 0.0) / p)));
    long long h = std::max(1LL, static_cast<long long>(std::floor(std::max(dy, 0.0) / p)));

    const double ratio = pixels / (static_cast<double>(w) * static_cast<double>(h));
    if (ratio > 0) {
        const double s = std::sqrt(ratio);
        w = std::max(1LL, static_cast<long long>(std::trunc(static_cast<double>(w) * s)));
        h = std::max(1LL, static_cast<long long>(std::trunc(static_cast<double>(h) * s)));
        p = p / s;
    }

    const double minimum = unit == 1 ? kMinPixel : kMinPixel / kInch;
    if (!(p > minimum)) {
        // Coarser by a power of two: a 32 x 32 mm stock at 4194304 pixels has p = 0.015625, below
        // 0.0245, but twice that is enough, so 2048 x 2048 becomes 1024 x 1024 at 0.03125 mm.
        long long factor = 8;
        if (2 * p > minimum)
            factor = 2;
        else if (4 * p > minimum)
            factor = 4;
        p *= static_cast<double>(factor);
        w = std::max(1LL, w / factor);
        h = std::max(1LL, h / factor);
    }
    f.width = static_cast<int>(w);
    f.height = static_cast<int>(h);
    f.pixelSize = p;
    return f;
}

bool SimulationManager::highResolution()
{
    if (QThread::currentThread() == thread()) {
        const bool high = m_hooks.highResolution ? m_hooks.highResolution()
                                                 : QuarvelApp::instance()->highResolutionSimulation();
        m_highResolution.store(high);
    }
    return m_highResolution.load();
}

void SimulationManager::setDoc(ToolpathDocument* doc)
{
    m_doc = doc;
    reset();
}

void SimulationManager::reset()
{
    highResolution();
    std::lock_guard<std::mutex> run(m_runMutex);
    m_sections.clear();
    m_names.clear();
    m_volumes.clear();
    clearStrips();
    m_section = 0;
    m_move = 0;
    m_placed = false;
    m_total.store(0);
    m_done.store(0);
    std::lock_guard<std::mutex> mesh(m_meshMutex);
    m_toolMesh.reset();
}

void SimulationManager::clearStrips()
{
    std::lock_guard<std::mutex> lock(m_stripMutex);
    m_feedStrips.clear();
    m_rapidStrips.clear();
    m_lastFeed = false;
    m_stripStarted = false;
}

bool SimulationManager::buildActions(ToolpathDocument* doc, std::shared_ptr<vx::progress> progress)
{
    const vx::Bounds box = doc && m_hooks.stockBox ? m_hooks.stockBox(doc) : vx::Bounds();
    // The moves go into a local recorder without the run mutex, so a batch of the old moves can go
    // on until the swap below.
    CutsimActionOutput recorder(box.GetMin(), box.GetMax());
    recorder.SetRetractHeight(doc ? doc->retractHeight() : 0.0);
    recorder.clearSections();
    recorder.SetFeedrate(kRecorderFeed);

    // The names the volume report gives, taken once here rather than from the calculation loop.
    std::vector<std::string> names;
    if (ToolpathManager* toolpaths = doc ? doc->toolpathManagerPtr() : nullptr) {
        // A null toolpath still takes a place, with an empty name, because logVolumes() finds
        // names by toolpath index.
        for (const IToolpath::Ptr& t : toolpaths->allToolpaths())
            names.push_back(t ? t->name().toUtf8().toStdString() : std::string());
    }

    const bool ok =
        doc && m_hooks.writeMoves && m_hooks.writeMoves(doc, true, &recorder, std::move(progress));

    std::lock_guard<std::mutex> run(m_runMutex);
    m_sections.clear();
    // After a failure the list stays empty and the total 0, so no half-recorded run is simulated.
    if (ok)
        m_sections.swap(recorder.sections);
    m_names = std::move(names);
    unsigned total = 0;
    for (const CutsimSection& s : m_sections)
        total += static_cast<unsigned>(s.moves.size());
    m_total.store(total);
    m_done.store(0);
    m_section = 0;
    m_move = 0;
    m_placed = false;
    return ok;
}

void SimulationManager::restart()
{
    const bool high = highResolution();
    const vx::Bounds box = m_doc && m_hooks.stockBox ? m_hooks.stockBox(m_doc) : vx::Bounds();
    {
        std::lock_guard<std::mutex> run(m_runMutex);
        m_section = 0;
        m_move = 0;
        // m_location keeps the end of the last run; without this the first move would cut a line
        // from there.
        m_placed = false;
        m_done.store(0);
        {
            std::lock_guard<std::mutex> mesh(m_meshMutex);
            m_toolMesh.reset();
        }
        clearStrips();
        m_volumes.clear();

        const FieldSize size = box.IsValid() ? fieldSize(box.GetMin(), box.GetMax(), 1, high) : FieldSize();
        if (size.width > 0 && size.height > 0) {
            const Point min = box.GetMin();
            const Point max = box.GetMax();
            m_fieldReady.store(m_cutsim.create(size.width, size.height, Point2d(min.x, min.y), size.pixelSize,
                                               max.z, min.z));
        } else {
            vx::LogWarning("SimulationManager::restart() - the stock has no area to simulate");
            m_fieldReady.store(false);
        }
    }
    // Outside the run mutex: on the owning thread the signals are emitted within this call, and a
    // slot asking for volumes() or location() would lock that mutex a second time.
    publish();
}

// Feeds A to B to C, a rapid C to D and a feed D to E give the feed strips A-B-C and D-E and the
// rapid strip C-D, so no feed line is drawn across the rapid.
void SimulationManager::addStrip(const Pointf& from, const Pointf& to, bool feed)
{
    std::lock_guard<std::mutex> lock(m_stripMutex);
    StripList& list = feed ? m_feedStrips : m_rapidStrips;
    if (!m_stripStarted || feed != m_lastFeed) {
        // A new run of moves of one kind starts where the previous move ended.
        list.startLine(Point(from), Point(to));
        m_lastFeed = feed;
        m_stripStarted = true;
        return;
    }
    list.extendLine(Point(to));
}

void SimulationManager::step(int n)
{
    std::lock_guard<std::mutex> run(m_runMutex);
    if (m_done.load() >= m_total.load())
        return;
    int budget = n >= 1 ? n : kDefaultBatch;
    while (m_section < m_sections.size()) {
        const CutsimSection& section = m_sections[m_section];
        while (m_move < section.moves.size()) {
            // Checked before a move, not after: when the very last move uses up the budget, the
            // loops still end and reach logVolumes(), which the early return above would skip on
            // the next call.
            if (budget < 1)
                return;
            const CutsimMove& move = section.moves[m_move];
            const bool feed = move.feed > 0;
            m_done.fetch_add(1);
            // Set before the cut, so the way from the last section's end to this one's first move
            // is cut with the new cutter and booked to the new toolpath.
            if (m_move == 0)
                m_cutsim.setTool(section.shape);
            // The run's first move only places the cutter; rapids cut like feeds.
            if (m_placed) {
                m_cutsim.cutSegment(Point(m_location), Point(move.position), section.toolpathIndex);
                addStrip(m_location, move.position, feed);
            }
            m_placed = true;
            m_location = move.position;
            ++m_move;
            --budget;
        }
        m_move = 0;
        ++m_section;
    }
    logVolumes();
}

void SimulationManager::logVolumes()
{
    int maxIndex = 0;
    for (const CutsimSection& s : m_sections)
        maxIndex = std::max(maxIndex, s.toolpathIndex);
    const std::vector<double> removed = m_cutsim.removedVolumes();
    // Volumes exist for the indexes a mark can tell apart, and names for the toolpaths listed.
    const std::size_t count =
        std::min({static_cast<std::size_t>(maxIndex) + 1, removed.size(), m_names.size()});
    m_volumes.clear();
    for (std::size_t k = 0; k < count; ++k) {
        const double v = removed[k];
        // Volumes are in mm³: 25000 become 25 ml and about 1.526 in3.
        const double ml = v / 1000.0;
        const double in3 = ml * kCubicInchesPerMl;
        m_volumes.emplace_back(m_names[k], v);
        vx::LogInfo(fmt::format("Toolpath {} -> {} ml,  {} in3", k, ml, in3));
    }
}

bool SimulationManager::publish()
{
    if (!m_fieldReady.load())
        return false;
    std::vector<tri_vec_ptr> tiles;
    if (!m_cutsim.meshDirtyTiles(tiles, kMeshTolerance))
        return false;

    std::shared_ptr<const StripList> feedLines;
    std::shared_ptr<const StripList> rapidLines;
    {
        // One lock for both, so the two belong to the same moment. Taken after the tiles, they may
        // be some moves ahead of them if step() is running.
        std::lock_guard<std::mutex> lock(m_stripMutex);
        feedLines = m_feedStrips.snapshot();
        rapidLines = m_rapidStrips.snapshot();
    }

    const CutterShape shape = m_cutsim.shape();
    const Point position = m_cutsim.position();
    tri_vec_ptr mesh;
    {
        std::lock_guard<std::mutex> lock(m_meshMutex);
        // The same cutter keeps the same mesh object; the view compares the pointer and builds new
        // vertex data when it changes.
        if (!m_toolMesh || !sameShape(shape, m_cachedShape)) {
            m_cachedShape = shape;
            m_toolMesh = CutterMeshBuilder(shape, kCutterSegments).build();
        }
        mesh = m_toolMesh;
    }
    const QVector3D location(static_cast<float>(position.x), static_cast<float>(position.y),
                             static_cast<float>(position.z));

    // The signals leave on the owning thread; the mesh is the one of this publication.
    QMetaObject::invokeMethod(
        this,
        [this, tiles = std::move(tiles), feedLines, rapidLines, mesh, location]() {
            // Runs at once if publish() was called on the owning thread, otherwise later from its
            // event loop, so the true returned below means handed over, not received.
            auto data = std::make_shared<SimulationData>();
            data->tiles = tiles;
            data->feedLines = feedLines;
            data->rapidLines = rapidLines;
            // A tile's triangles are needed until the view has its vertex data, and never again:
            // the export meshes the heights afresh, and a new context asks for every tile again.
            data->tileTaken = [producer = m_producer](const tri_vec_ptr& tile) {
                // Held through the call, so the destructor waits and the manager cannot go away
                // halfway.
                std::lock_guard<std::mutex> lock(producer->mutex);
                if (producer->manager)
                    producer->manager->m_cutsim.releaseTileMesh(tile);
            };
            data->remeshAll = [producer = m_producer] {
                std::lock_guard<std::mutex> lock(producer->mutex);
                if (!producer->manager)
                    return false;
                // publish() meshes dirty tiles alone, and after a lost context the unchanged ones
                // are needed too.
                producer->manager->m_cutsim.markAllDirty();
                return producer->manager->publish();
            };
            emit dataReady(data);
            emit cutterLocation(mesh, location);
        },
        Qt::AutoConnection);
    return true;
}

double SimulationManager::progress() const
{
    const unsigned total = m_total.load();
    return total == 0 ? 0.0 : static_cast<double>(m_done.load()) / total;
}

Pointf SimulationManager::location()
{
    std::lock_guard<std::mutex> run(m_runMutex);
    return m_location;
}

std::vector<std::pair<std::string, double>> SimulationManager::volumes()
{
    std::lock_guard<std::mutex> run(m_runMutex);
    return m_volumes;
}

std::vector<CutsimSection> SimulationManager::sections()
{
    std::lock_guard<std::mutex> run(m_runMutex);
    return m_sections;
}

std::vector<CPolyline> SimulationManager::feedStrips()
{
    // Not the run mutex: step() holds this one just for each addStrip(), so the caller need not
    // wait for the batch.
    std::lock_guard<std::mutex> lock(m_stripMutex);
    return m_feedStrips.lines();
}

std::vector<CPolyline> SimulationManager::rapidStrips()
{
    std::lock_guard<std::mutex> lock(m_stripMutex);
    return m_rapidStrips.lines();
}

} // namespace sim
