/*
 * Keeps a document's composite height grid and the frame that places its cells. The composite sits
 * behind one shared pointer that is swapped whole, so a reader holding the old grid keeps it while
 * a new one goes in. init and setGrid fix the cell counts, rebuildComposite combines the
 * components into a fresh grid of the composite's size, and clearComposite goes back to an empty
 * one. An empty composite carries only its size until composite() asks for its cells.
 */
#include "relief/ReliefDoc.h"

#include "base/logging.h"

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>

namespace art {

// 0, which reset() stores, gets the default of one million cells like every unlisted value.
std::int64_t targetCells(DocResolution resolution)
{
    switch (resolution) {
    case 1:
        return 2000000;
    case 2:
        return 4000000;
    case 3:
        return 20000000;
    case 4:
        return 50000000;
    default:
        return 1000000;
    }
}

// One installed composite: a finished grid, or just a size whose empty cells are made on first
// use.
class Doc::Installed
{
public:
    // The grid must not be null. Its size is copied in the initialiser list, before the body moves
    // the pointer away.
    explicit Installed(std::shared_ptr<relief> grid) : m_columns(grid->width()), m_rows(grid->height())
    {
        m_grid = std::move(grid);
        m_made.store(true);
    }
    Installed(std::int64_t columns, std::int64_t rows) : m_columns(columns), m_rows(rows), m_empty(true) {}

    std::shared_ptr<relief> grid() const
    {
        // Threads asking at the same moment wait for one allocation and share its grid.
        std::call_once(m_once, [this] {
            if (!m_grid)
                m_grid = emptyGrid(m_columns, m_rows);
            m_made.store(true);
        });
        return m_grid;
    }

    CompositeState state() const
    {
        CompositeState s;
        // The flag is stored after m_grid is written, so once it reads true m_grid can be read
        // without the once_flag. Asking for the state never allocates.
        s.made = m_made.load();
        // A grid whose cells could not be had has no size, whatever it was asked for.
        s.columns = s.made ? m_grid->width() : m_columns;
        s.rows = s.made ? m_grid->height() : m_rows;
        s.empty = m_empty;
        return s;
    }

private:
    const std::int64_t m_columns;
    const std::int64_t m_rows;
    const bool m_empty = false;
    mutable std::once_flag m_once;
    // Written once, inside m_once (or by the constructor); read after m_made or call_once.
    mutable std::shared_ptr<relief> m_grid;
    mutable std::atomic<bool> m_made{false};
};

Doc::Doc(QObject* parent) : QObject(parent)
{
    // Gives m_composite an object from the start; the accessors dereference it without a null
    // test.
    installEmpty(0, 0);
}

Doc::~Doc() = default;

std::shared_ptr<const Doc::Installed> Doc::installed() const
{
    // Every access to m_composite must use the atomic functions, as a plain read beside another
    // thread's store would be a data race.
    return std::atomic_load(&m_composite);
}

std::shared_ptr<relief> Doc::composite() const
{
    return installed()->grid();
}

Doc::CompositeState Doc::compositeState() const
{
    return installed()->state();
}

void Doc::installComposite(std::shared_ptr<relief> grid)
{
    std::atomic_store(&m_composite,
                      std::shared_ptr<const Installed>(std::make_shared<Installed>(std::move(grid))));
}

void Doc::installEmpty(std::int64_t columns, std::int64_t rows)
{
    std::atomic_store(&m_composite,
                      std::shared_ptr<const Installed>(std::make_shared<Installed>(columns, rows)));
}

std::shared_ptr<relief> Doc::emptyGrid(std::int64_t columns, std::int64_t rows)
{
    auto grid = std::make_shared<relief>();
    grid->allocateEmpty(columns, rows);
    return grid;
}

void Doc::getDimensionsFromResolution(DocResolution resolution, double width, double height,
                                      std::int64_t& columns, std::int64_t& rows)
{
    columns = 0;
    rows = 0;
    if (width > 0.0 && height > 0.0 && std::isfinite(width) && std::isfinite(height)) {
        const double a = height / width;
        // Columns d and rows a · d multiply to the target with square cells. For 200 × 100 mm and
        // one million cells, a = 0.5 and d = 1414.2, giving 1415 × 708 = 1,001,820 cells, slightly
        // more because both round up.
        const double d = std::sqrt(static_cast<double>(targetCells(resolution)) / a);
        // Rows come from d, not from the rounded columns. Beyond 2^62 the stock is absurd anyway.
        constexpr double kLimit = 4.6e18;
        // Capped before the cast, since converting a double beyond the 64-bit range is undefined.
        columns = static_cast<std::int64_t>(std::min(std::ceil(d), kLimit));
        rows = static_cast<std::int64_t>(std::min(std::ceil(a * d), kLimit));
    }
    vx::LogInfo(fmt::format("getDimensionsFromResolution  {},{} mm -> {},{} px,  {} total pixels", width,
                            height, columns, rows, static_cast<double>(columns) * static_cast<double>(rows)));
}

void Doc::init(DocResolution resolution, double width, double height)
{
    // A new object rather than freeing the cells: a toolpath may still be sampling the old one.
    installEmpty(0, 0);
    // The old frame and resolution stay in place here, as they do when the size is refused below.
    if (!(width > 0.0) || !(height > 0.0))
        return;

    std::int64_t columns = 0;
    std::int64_t rows = 0;
    getDimensionsFromResolution(resolution, width, height, columns, rows);
    // Only a stock thousands of times longer than wide rounds up past the cap; such a grid could
    // never be loaded again, so it is not made.
    if (!acceptableReliefSize(columns, rows)) {
        vx::LogError(fmt::format("art::Doc::init  {} x {} cells refused", columns, rows));
        return;
    }
    const double cellSize = width / static_cast<double>(columns);
    vx::LogInfo(fmt::format("art::Doc::init  dx={}", cellSize));

    m_resolution = resolution;
    m_frame = GridFrame{
        cellSize, 1.0, 0.0, 0.0, static_cast<std::int32_t>(columns), static_cast<std::int32_t>(rows)};
    installEmpty(columns, rows);
}

bool Doc::setGrid(const GridFrame& frame)
{
    // Tested before the first assignment, so a refused frame leaves the document as it was.
    if (!std::isfinite(frame.cellSize) || !(frame.cellSize > 0.0) ||
        !acceptableReliefSize(frame.columns, frame.rows))
        return false;
    m_frame = frame;
    installEmpty(frame.columns, frame.rows);
    // Clean components must be combined again too, because the new composite is empty.
    m_forceRebuild = true;
    return true;
}

std::shared_ptr<relief> Doc::blankRelief() const
{
    const CompositeState state = compositeState();
    auto grid = std::make_shared<relief>();
    if (state.columns > 0 && state.rows > 0)
        grid->allocate(state.columns, state.rows);
    return grid;
}

double Doc::sampleAt(double x, double y) const
{
    std::int64_t i = 0;
    std::int64_t j = 0;
    if (!m_frame.toCell(x, y, i, j))
        return kEmptyCell;
    // The cursor moves over designs without a relief all the time: their cells are not made for it.
    // Cells already made are read, whatever the composite was made as.
    const std::shared_ptr<const Installed> current = installed();
    if (!current->state().made)
        return kEmptyCell;
    // Comes from the same object as the state test, so a composite installed meanwhile cannot slip
    // in between.
    const std::shared_ptr<relief> grid = current->grid();
    if (!grid->contains(i, j))
        return kEmptyCell;
    return grid->Get(i, j);
}

void Doc::clearComposite()
{
    m_forceRebuild = false;
    // A composite with no heights in it stays, made or not: a design is cleared several times
    // while a file opens.
    const CompositeState state = compositeState();
    // The size survives clearing, unlike in releaseComposite(). The hook and the signal below run
    // even when nothing was replaced.
    if (!state.empty)
        installEmpty(state.columns, state.rows);
    onCompositeCleared();
    emit compositeUpdated();
}

void Doc::reset()
{
    m_resolution = 0;
    clearComposite();
}

void Doc::onCompositeCleared() {}

void Doc::onProgress(int, int) {}

void Doc::reportProgress(int done)
{
    onProgress(done, 1000);
    emit calculationProgress(done, 1000);
}

// False means that nothing was dirty or forced and the composite is unchanged. One dirty component
// recombines them all, since each builds on what those before it left.
bool Doc::rebuildComposite(const std::vector<std::shared_ptr<Component>>& components)
{
    if (components.empty()) {
        clearComposite();
        return true;
    }
    if (!m_forceRebuild) {
        bool anyDirty = false;
        for (const auto& component : components)
            anyDirty = anyDirty || (component && component->dirty());
        if (!anyDirty)
            return false;
    }

    vx::LogInfo("art::Doc::rebuildComposite()");
    const auto start = std::chrono::steady_clock::now();
    // Cleared before the work, so a request raised by a progress handler stays set for the next
    // call.
    m_forceRebuild = false;
    const CompositeState state = compositeState();
    // Built apart from the installed composite, which readers go on seeing until installComposite
    // below.
    std::shared_ptr<relief> next = emptyGrid(state.columns, state.rows);

    emit calculationProgress(0, 1000);
    onProgress(0, 1000);
    const std::size_t n = components.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Reports the middle of each component's share: 125, 375, 625 and 875 for four.
        reportProgress(static_cast<int>((static_cast<double>(i) + 0.5) * 1000.0 / static_cast<double>(n)));
        if (components[i])
            components[i]->composeInto(next, m_frame.cellSize);
    }
    reportProgress(1000);

    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    vx::LogInfo(fmt::format("art::Doc::rebuildComposite() complete in {}ms", ms));
    installComposite(std::move(next));
    return true;
}

bool Doc::forceRebuildComposite(const std::vector<std::shared_ptr<Component>>& components)
{
    m_forceRebuild = true;
    return rebuildComposite(components);
}

void Doc::releaseComposite()
{
    // Drops the size but not m_frame; until init or setGrid runs, a rebuild would combine into a
    // grid without cells.
    installEmpty(0, 0);
}

bool Doc::saveCompositeImage(const std::string& path) const
{
    const std::shared_ptr<relief> grid = composite();
    return grid->savePng(path);
}

} // namespace art
