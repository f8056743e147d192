#pragma once
// The relief document: the composite grid of a design, its frame in the document and the preset
// it was sized from. The composite is replaced, never changed in place, so a toolpath sampling an
// earlier composite on a worker thread keeps a consistent grid whatever happens here. A composite
// without heights is only a size until something reads its cells: most designs never have a
// relief, and making and filling millions of empty cells for each new one cost more than the rest
// of the document.

#include "relief/Component.h"
#include "relief/relief2.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <vector>

namespace art {

// Resolution preset; it chooses the target number of cells of the grid.
using DocResolution = std::int32_t;

// 1: 2,000,000; 2: 4,000,000; 3: 20,000,000; 4: 50,000,000; any other value: 1,000,000.
std::int64_t targetCells(DocResolution resolution);

class Doc : public QObject
{
    Q_OBJECT

public:
    explicit Doc(QObject* parent = nullptr);
    ~Doc() override;

    // Sizes the grid for a stock of width × height millimetres, every cell empty. A non-positive
    // size leaves the composite without cells and keeps the preset and frame.
    void init(DocResolution resolution, double width, double height);
    // Columns and rows that cover width × height with about the preset's cell count (0 × 0 for a
    // size that is not positive and finite).
    static void getDimensionsFromResolution(DocResolution resolution, double width, double height,
                                            std::int64_t& columns, std::int64_t& rows);
    // Adopts a stored frame with an empty composite and forces the next rebuild. False, nothing
    // changed, for a cell size that is not finite and positive or a size that is not positive or
    // beyond kMaxReliefCells.
    bool setGrid(const GridFrame& frame);

    std::shared_ptr<relief> blankRelief() const;
    // The composite's height at a document point; empty off the grid.
    double sampleAt(double x, double y) const;

    void clearComposite();
    bool rebuildComposite(const std::vector<std::shared_ptr<Component>>& components);
    bool forceRebuildComposite(const std::vector<std::shared_ptr<Component>>& components);
    // Installs a composite without cells.
    void releaseComposite();
    bool saveCompositeImage(const std::string& path) const;

    // Safe to call from any thread: the pointer is read atomically, and the grid it points to is
    // never written once installed. The first call for an empty composite makes its cells, once,
    // whichever thread gets there first.
    std::shared_ptr<relief> composite() const;

    // What is known of the installed composite without making its cells.
    struct CompositeState
    {
        std::int64_t columns = 0;
        std::int64_t rows = 0;
        // Made empty, and no component has been composed into it.
        bool empty = true;
        // Its cells exist (false only for an empty composite that nothing has read yet).
        bool made = false;
    };
    CompositeState compositeState() const;
    bool compositeIsEmpty() const { return compositeState().empty; }
    const GridFrame& frame() const { return m_frame; }
    DocResolution resolution() const { return m_resolution; }
    bool forceRebuild() const { return m_forceRebuild; }
    void setForceRebuild(bool force) { m_forceRebuild = force; }

public slots:
    virtual void reset();
    // Hooks for a subclass: after clearComposite, and for each progress value of a rebuild.
    virtual void onCompositeCleared();
    virtual void onProgress(int done, int total);

signals:
    void calculationProgress(int done, int total);
    void compositeUpdated();

private:
    // The installed composite: a grid, or the size of an all-empty one made on first use.
    class Installed;

    // An empty grid of columns × rows, or one without cells when that cannot be had.
    static std::shared_ptr<relief> emptyGrid(std::int64_t columns, std::int64_t rows);
    std::shared_ptr<const Installed> installed() const;
    void installComposite(std::shared_ptr<relief> grid);
    // An all-empty composite of columns × rows, its cells made when first read.
    void installEmpty(std::int64_t columns, std::int64_t rows);
    void reportProgress(int done);

    DocResolution m_resolution = 0;
    // Replaced through std::atomic_store so that other threads may take a copy at any time.
    std::shared_ptr<const Installed> m_composite;
    GridFrame m_frame;
    bool m_forceRebuild = false;
};

} // namespace art
