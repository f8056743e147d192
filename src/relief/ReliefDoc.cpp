#include "relief/ReliefDoc.h"

#include "base/logging.h"

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>

namespace art {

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

Doc::Doc(QObject* parent) : QObject(parent), m_composite(std::make_shared<relief>()) {}

Doc::~Doc() = default;

std::shared_ptr<relief> Doc::composite() const
{
    return std::atomic_load(&m_composite);
}

void Doc::installComposite(std::shared_ptr<relief> grid, bool empty)
{
    std::atomic_store(&m_composite, std::move(grid));
    m_compositeEmpty.store(empty);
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
        const double d = std::sqrt(static_cast<double>(targetCells(resolution)) / a);
        // Rows come from d, not from the rounded columns. Beyond 2^62 the stock is absurd anyway.
        constexpr double kLimit = 4.6e18;
        columns = static_cast<std::int64_t>(std::min(std::ceil(d), kLimit));
        rows = static_cast<std::int64_t>(std::min(std::ceil(a * d), kLimit));
    }
    vx::LogInfo(fmt::format("getDimensionsFromResolution  {},{} mm -> {},{} px,  {} total pixels", width,
                            height, columns, rows, static_cast<double>(columns) * static_cast<double>(rows)));
}

void Doc::init(DocResolution resolution, double width, double height)
{
    // A new object rather than freeing the cells: a toolpath may still be sampling the old one.
    installComposite(std::make_shared<relief>(), true);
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
    installComposite(emptyGrid(columns, rows), true);
}

bool Doc::setGrid(const GridFrame& frame)
{
    if (!std::isfinite(frame.cellSize) || !(frame.cellSize > 0.0) ||
        !acceptableReliefSize(frame.columns, frame.rows))
        return false;
    m_frame = frame;
    installComposite(emptyGrid(frame.columns, frame.rows), true);
    m_forceRebuild = true;
    return true;
}

std::shared_ptr<relief> Doc::blankRelief() const
{
    return composite()->sameSize();
}

double Doc::sampleAt(double x, double y) const
{
    std::int64_t i = 0;
    std::int64_t j = 0;
    const std::shared_ptr<relief> grid = composite();
    if (!m_frame.toCell(x, y, i, j) || !grid->contains(i, j))
        return kEmptyCell;
    return grid->Get(i, j);
}

void Doc::clearComposite()
{
    m_forceRebuild = false;
    // A composite with no heights in it stays: a new one would only cost the allocation and fill
    // of every cell (a design is cleared several times while a file opens).
    if (!m_compositeEmpty.load()) {
        const std::shared_ptr<relief> old = composite();
        installComposite(emptyGrid(old->width(), old->height()), true);
    }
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
    m_forceRebuild = false;
    const std::shared_ptr<relief> old = composite();
    std::shared_ptr<relief> next = emptyGrid(old->width(), old->height());

    emit calculationProgress(0, 1000);
    onProgress(0, 1000);
    const std::size_t n = components.size();
    for (std::size_t i = 0; i < n; ++i) {
        reportProgress(static_cast<int>((static_cast<double>(i) + 0.5) * 1000.0 / static_cast<double>(n)));
        if (components[i])
            components[i]->composeInto(next, m_frame.cellSize);
    }
    reportProgress(1000);

    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    vx::LogInfo(fmt::format("art::Doc::rebuildComposite() complete in {}ms", ms));
    installComposite(std::move(next), false);
    return true;
}

bool Doc::forceRebuildComposite(const std::vector<std::shared_ptr<Component>>& components)
{
    m_forceRebuild = true;
    return rebuildComposite(components);
}

void Doc::releaseComposite()
{
    installComposite(std::make_shared<relief>(), true);
}

bool Doc::saveCompositeImage(const std::string& path) const
{
    const std::shared_ptr<relief> grid = composite();
    return grid->savePng(path);
}

} // namespace art
