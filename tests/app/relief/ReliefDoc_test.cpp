/*
 * Checks how a document sizes its composite grid, replaces it and shares it with readers. A call
 * to init or setGrid settles the size, composite() makes an empty grid of that size when first
 * asked, and a rebuild composes a list of components into a new one. A replaced grid lives on for
 * whoever still holds its shared_ptr, so many cases keep the old pointer and compare addresses and
 * cells afterwards. The two threaded cases let readers take composites while the main thread alone
 * replaces them.
 */
#include "relief/ReliefDoc.h"

#include "relief_fixtures.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using art::kEmptyCell;
using art::relief;

namespace {

// Packs each progress call into one int as done * 10000 + total, so 166 of 1000 is stored as
// 1661000. The packing stays unambiguous while total is below 10000.
class RecordingDoc : public art::Doc
{
public:
    void onProgress(int done, int total) override { hooked.push_back(done * 10000 + total); }
    void onCompositeCleared() override { ++cleared; }
    std::vector<int> hooked;
    int cleared = 0;
};

// Makes a square component of one height. The heights used here are small whole numbers or halves,
// which float holds exactly, so the cases can compare composed cells with ==.
std::shared_ptr<art::Component> block(double value, std::int32_t mode, std::int64_t size = 4)
{
    auto c = std::make_shared<art::Component>("Block");
    c->setRelief(filledGrid(size, size, static_cast<float>(value)), 1.0);
    c->setMode(mode);
    return c;
}

// A grid without cells passes as well, because all_of is true for an empty range. The callers
// therefore check the grid's size too.
bool allEmpty(const relief& r)
{
    return std::all_of(r.data(), r.data() + r.cellCount(), [](float v) { return v == kEmptyCell; });
}

} // namespace

TEST_CASE("presets size the grid for the stock")
{
    struct Row
    {
        art::DocResolution preset;
        double width, height;
        std::int64_t columns, rows;
        double cell;
    };
    // The sizes follow a cell count per preset: one million for 0, two for 1, four for 2, about 20
    // for 3 and 50 for 4. Both sides round up: for preset 3, 200 / 8945 gives cells of 0.02236,
    // and 50 / 0.02236 = 2236.25 becomes 2237 rows. The numbers 7 and -3 are sized like preset 0.
    const Row rows[] = {
        {1, 400, 200, 2000, 1000, 0.2},         {0, 406.4, 406.4, 1000, 1000, 0.4064},
        {7, 406.4, 406.4, 1000, 1000, 0.4064},  {2, 100, 100, 2000, 2000, 0.05},
        {3, 200, 50, 8945, 2237, 200.0 / 8945}, {4, 400, 300, 8165, 6124, 400.0 / 8165},
        {-3, 10, 10, 1000, 1000, 0.01},
    };
    for (const Row& row : rows) {
        CAPTURE(row.preset);
        std::int64_t columns = 0;
        std::int64_t rowCount = 0;
        art::Doc::getDimensionsFromResolution(row.preset, row.width, row.height, columns, rowCount);
        CHECK(columns == row.columns);
        CHECK(rowCount == row.rows);
        // Preset 2 has exactly 4000000 cells and still goes through init; only the rows for
        // presets 3 and 4 stop here.
        if (row.columns * row.rows > 4000000)
            continue; // the largest grids are allocated by the setGrid cases; here only sized
        art::Doc doc;
        doc.init(row.preset, row.width, row.height);
        // The number is kept as given, even 7 and -3, although their grids are sized like preset
        // 0.
        CHECK(doc.resolution() == row.preset);
        CHECK(doc.frame().columns == row.columns);
        CHECK(doc.frame().rows == row.rows);
        CHECK(doc.frame().cellSize == doctest::Approx(row.cell).epsilon(1e-12));
        CHECK(doc.frame().secondScale == 1.0);
        CHECK(doc.composite()->width() == row.columns);
        CHECK(doc.composite()->height() == row.rows);
        CHECK(allEmpty(*doc.composite()));
    }
}

TEST_CASE("init with a stock that is not positive leaves no cells and keeps the preset")
{
    // NaN compares false with everything, so a plain test for width <= 0 would let it through.
    for (const double width : {0.0, -5.0, std::nan("")}) {
        art::Doc doc;
        // A valid init comes first so that there is a preset and a frame to keep. The failed init
        // drops the cells but not the frame, so sampleAt must give the marker although the frame
        // still has columns.
        doc.init(2, 50, 40);
        const art::GridFrame frame = doc.frame();
        doc.init(3, width, 40);
        CHECK_FALSE(doc.composite()->hasData());
        CHECK(doc.resolution() == 2);
        CHECK(doc.frame().columns == frame.columns);
        CHECK(doc.sampleAt(0, 0) == kEmptyCell);
    }
    // A strip so long that rounding both sides up would pass the cap of stored grids.
    art::Doc doc;
    // The area is 1e6, which at about 50 million cells means cells of roughly 0.14. That makes
    // some 7e9 columns and 0.007 of a row, and rounding up to one whole row leaves 7e9 cells.
    doc.init(4, 1e9, 1e-3);
    CHECK_FALSE(doc.composite()->hasData());
}

TEST_CASE("setGrid adopts sound frames only")
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Row
    {
        const char* what;
        art::GridFrame frame;
        bool adopted;
    };
    // Frames list cell size, second scale, origin x and y, columns and rows. 8193 × 8192 is one
    // column more than 8192 × 8192, and the product of the int32 sides only fits in 64 bits.
    const Row rows[] = {
        {"stored frame", {0.25, 2.0, -3.0, 4.0, 30, 20}, true},
        {"beyond the cap", {0.05, 1.0, 0, 0, 8193, 8192}, false},
        {"int32 sides", {0.05, 1.0, 0, 0, 2147483647, 2147483647}, false},
        {"zero cell", {0.0, 1.0, 0, 0, 30, 20}, false},
        {"negative cell", {-0.25, 1.0, 0, 0, 30, 20}, false},
        {"NaN cell", {std::nan(""), 1.0, 0, 0, 30, 20}, false},
        {"infinite cell", {inf, 1.0, 0, 0, 30, 20}, false},
        {"no columns", {0.25, 1.0, 0, 0, 0, 20}, false},
        {"negative rows", {0.25, 1.0, 0, 0, 30, -1}, false},
    };
    for (const Row& row : rows) {
        CAPTURE(row.what);
        art::Doc doc;
        // Holding the old composite keeps its memory in use, so a new grid cannot get the same
        // address and the pointer comparisons below mean something.
        const auto before = doc.composite();
        CHECK(doc.setGrid(row.frame) == row.adopted);
        if (row.adopted) {
            // An adopted frame leaves a rebuild pending, while a refused one must not cause any
            // work.
            CHECK(doc.forceRebuild());
            CHECK(doc.frame().originX == row.frame.originX);
            CHECK(doc.frame().secondScale == row.frame.secondScale);
            CHECK(doc.composite()->width() == row.frame.columns);
            CHECK(doc.composite()->height() == row.frame.rows);
            CHECK(doc.composite().get() != before.get());
        } else {
            CHECK_FALSE(doc.forceRebuild());
            // A new document has a frame one column wide, and a refused frame leaves it in place.
            CHECK(doc.frame().columns == 1);
            CHECK(doc.composite().get() == before.get());
        }
    }
}

TEST_CASE("sampleAt reads the composite on the grid and the marker off it")
{
    art::Doc doc;
    doc.init(0, 10, 10); // 1000 × 1000 cells of 0.01 mm
    std::vector<std::shared_ptr<art::Component>> list = {block(2.5, art::CombineAdd, 12)};
    REQUIRE(doc.rebuildComposite(list));
    CHECK(doc.sampleAt(0, 0) == 2.5);
    CHECK(doc.sampleAt(9.99, 9.99) == 2.5);
    // Positions go to the nearest cell centre: 9.9949 / 0.01 = 999.49 is column 999, the last one,
    // while 9.9951 gives 999.51 and so column 1000, off the grid. At the other end -0.51 rounds to
    // column -1.
    CHECK(doc.sampleAt(9.99 + 0.0049, 5) == 2.5);
    CHECK(doc.sampleAt(9.99 + 0.0051, 5) == kEmptyCell); // half a cell past the last centre
    CHECK(doc.sampleAt(-0.0051, 5) == kEmptyCell);
    // The blank relief has the composite's size, but its highest cell is at height 0 instead of
    // the empty marker.
    CHECK(doc.blankRelief()->width() == 1000);
    CHECK(doc.blankRelief()->MaxValue() == 0.0f);
}

TEST_CASE("rebuild runs only when something changed, and reports progress in thousandths")
{
    RecordingDoc doc;
    doc.init(0, 10, 10);
    std::vector<int> progress;
    int updates = 0;
    // A connection to a lambda without a context object runs directly in the emitting thread, so
    // the vector is complete when the rebuild returns.
    QObject::connect(&doc, &art::Doc::calculationProgress, [&](int done, int total) {
        CHECK(total == 1000);
        progress.push_back(done);
    });
    QObject::connect(&doc, &art::Doc::compositeUpdated, [&] { ++updates; });

    std::vector<std::shared_ptr<art::Component>> list = {block(1, art::CombineAdd), block(2, art::CombineAdd),
                                                         block(5, art::CombineMin)};
    REQUIRE(doc.rebuildComposite(list));
    // One report at the start, one at the middle of each component's share and one at the end.
    // With three components the middles are 1/6, 3/6 and 5/6 of 1000, cut to 166, 500 and 833.
    CHECK(progress == std::vector<int>{0, 166, 500, 833, 1000});
    CHECK(doc.hooked == std::vector<int>{1000, 1661000, 5001000, 8331000, 10001000});
    CHECK(doc.composite()->Get(0, 0) == 3.0f); // 1 + 2, then min with 5
    // A rebuild that composes components does not emit compositeUpdated; the count first moves
    // with the empty list further down.
    CHECK(updates == 0);

    // Nothing dirty, nothing forced: no work and no signal.
    progress.clear();
    const auto held = doc.composite();
    CHECK_FALSE(doc.rebuildComposite(list));
    CHECK(progress.empty());
    CHECK(doc.composite().get() == held.get());
    // Forcing composes again although nothing is dirty, and installs a new grid instead of
    // refilling the held one.
    CHECK(doc.forceRebuildComposite(list));
    CHECK(progress.size() == 5);
    CHECK(doc.composite().get() != held.get());
    // The rebuild has used up the pending request, so none is left over for the next call.
    CHECK_FALSE(doc.forceRebuild());

    // The list order matters for every mode but add.
    list[2]->setMode(art::CombineEqual);
    // The list now runs 5, 2, 1 with the CombineEqual block first, so the two adding blocks go on
    // top of it: 5 + 2 + 1 = 8.
    std::swap(list[0], list[2]);
    REQUIRE(doc.rebuildComposite(list));
    CHECK(doc.composite()->Get(0, 0) == 8.0f);

    // An empty list takes the clearing path: it counts as a change, signals once, calls the hook
    // and keeps the grid's size.
    CHECK(doc.rebuildComposite({}));
    CHECK(updates == 1);
    CHECK(doc.cleared == 1);
    CHECK(allEmpty(*doc.composite()));
    CHECK(doc.composite()->width() == 1000);

    doc.reset();
    CHECK(doc.resolution() == 0);
    CHECK(updates == 2);
}

TEST_CASE("clearing a composite without heights keeps its grid, and still signals")
{
    RecordingDoc doc;
    int updates = 0;
    QObject::connect(&doc, &art::Doc::compositeUpdated, [&] { ++updates; });
    doc.init(0, 10, 10);
    CHECK(doc.compositeIsEmpty());
    const relief* made = doc.composite().get();
    doc.clearComposite();
    doc.reset();
    CHECK(doc.composite().get() == made);
    // The second pair of parentheses is needed because doctest cannot take apart an expression
    // with && in it.
    CHECK((updates == 2 && doc.cleared == 2));

    // Composed heights make the next clear install a fresh empty grid of the same size.
    REQUIRE(doc.forceRebuildComposite({block(3, art::CombineAdd)}));
    CHECK_FALSE(doc.compositeIsEmpty());
    const auto withHeights = doc.composite();
    doc.clearComposite();
    CHECK(doc.compositeIsEmpty());
    CHECK(doc.composite().get() != withHeights.get());
    CHECK(allEmpty(*doc.composite()));
    CHECK(doc.composite()->width() == withHeights->width());
    // Clearing swaps in another grid and does not wipe this one, so a holder still reads the
    // composed heights.
    CHECK(withHeights->Get(0, 0) == 3.0f);
    // Two signals came from the clear and reset above and one from this clear; the rebuild in
    // between added none.
    CHECK(updates == 3);
}

TEST_CASE("a held composite survives every replacement unchanged")
{
    art::Doc doc;
    doc.init(0, 10, 10);
    std::vector<std::shared_ptr<art::Component>> list = {block(4, art::CombineAdd)};
    REQUIRE(doc.rebuildComposite(list));
    const auto held = doc.composite();
    // The steps build on each other: the clear, for instance, runs on a document that has just
    // released its cells. Because the test owns the held grid throughout, no step can be given its
    // address again.
    const std::function<void()> steps[] = {
        [&] { doc.init(1, 20, 10); },
        [&] { doc.setGrid({0.5, 1, 0, 0, 40, 40}); },
        [&] { doc.releaseComposite(); },
        [&] { doc.clearComposite(); },
        [&] { doc.forceRebuildComposite(list); },
    };
    for (const auto& step : steps) {
        step();
        CHECK(doc.composite().get() != held.get());
        CHECK(held->width() == 1000);
        CHECK(held->Get(3, 3) == 4.0f);
    }
    doc.releaseComposite();
    CHECK_FALSE(doc.composite()->hasData());
    CHECK_FALSE(doc.saveCompositeImage("/nonexistent/x.png"));
}

TEST_CASE("a sampling thread keeps reading while the grid is re-initialised and rebuilt")
{
    art::Doc doc;
    doc.init(0, 20, 20);
    std::vector<std::shared_ptr<art::Component>> list = {block(3, art::CombineAdd, 12),
                                                         block(1, art::CombineAdd, 8)};
    REQUIRE(doc.rebuildComposite(list));

    // The sampler takes each composite as a toolpath does, and checks that the grid it holds never
    // changes under it: every cell it reads must match what it saw first. Freeing or refilling a
    // held grid shows as a mismatch, a use after free (ASan) or a race (TSan).
    std::atomic<bool> stop{false};
    std::atomic<long> passes{0};
    std::atomic<long> mismatches{0};
    std::thread sampler([&] {
        std::mt19937 rng(7);
        while (!stop.load()) {
            // This copy of the shared_ptr keeps the grid alive for the whole pass, whatever the
            // main thread installs meanwhile.
            const std::shared_ptr<relief> grid = doc.composite();
            if (grid->hasData()) {
                // Comparing at most 4096 cells keeps the snapshot cheap, so passes stay short and
                // the main thread does not wait long.
                const std::int64_t n = std::min<std::int64_t>(grid->cellCount(), 4096);
                std::vector<float> first(grid->data(), grid->data() + n);
                for (int k = 0; k < 2000; ++k) {
                    const std::int64_t i = static_cast<std::int64_t>(rng() % static_cast<unsigned>(n));
                    float v = 0;
                    // The index is split row by row, as the cells lie in memory: i = 4095 in a
                    // grid 80 wide is column 15 of row 51. A failed TryGet counts as a mismatch
                    // too.
                    if (!grid->TryGet(i % grid->width(), i / grid->width(), v) ||
                        v != first[static_cast<std::size_t>(i)])
                        mismatches.fetch_add(1);
                }
            }
            // Passes over a grid without cells are counted too. Otherwise the wait after
            // releaseComposite would not end, since no further pass would be recorded.
            passes.fetch_add(1);
        }
    });
    // Each change waits until the sampler holds the composite that the change replaces.
    const auto whileHeld = [&](const std::function<void()>& change) {
        const long seen = passes.load();
        // One more pass is not enough, since it may have begun before the count was read, with an
        // older composite. The second one must have started afterwards and so took the current
        // grid.
        while (passes.load() < seen + 2)
            std::this_thread::yield();
        change();
    };

    // The sizes change with the round, 10 to 15 wide for init and 80 to 85 columns for setGrid, so
    // a reader would notice cells or sides from another grid.
    for (int round = 0; round < 6; ++round) {
        whileHeld([&] { doc.init(0, 10 + round, 15); });
        list[round % 2]->markDirty();
        whileHeld([&] { doc.rebuildComposite(list); });
        whileHeld([&] { doc.setGrid({0.1 + 0.01 * round, 1, 0, 0, 80 + round, 60}); });
        whileHeld([&] { doc.forceRebuildComposite(list); });
        whileHeld([&] { doc.releaseComposite(); });
        whileHeld([&] { doc.clearComposite(); });
        whileHeld([&] { doc.forceRebuildComposite(list); });
    }
    stop = true;
    // Joining before the check makes the count final, and the thread must end before the locals it
    // refers to.
    sampler.join();
    CHECK(mismatches.load() == 0);
}

TEST_CASE("an empty composite is made on first use, as it would have been made at once")
{
    art::Doc doc;
    doc.init(1, 400, 200);
    // Nothing that a design without a relief does reads the cells.
    doc.clearComposite();
    doc.reset();
    CHECK(doc.sampleAt(10, 10) == kEmptyCell);
    CHECK(doc.sampleAt(-50, 10) == kEmptyCell);
    const auto blank = doc.blankRelief();
    CHECK((blank->width() == 2000 && blank->height() == 1000 && blank->MaxValue() == 0.0f));
    CHECK(doc.compositeIsEmpty());
    // Asking for the state must not make the grid. It reports the size the grid will have, which
    // also shows that the clears, samples and blank relief above managed without its cells.
    art::Doc::CompositeState state = doc.compositeState();
    CHECK_FALSE(state.made);
    CHECK((state.columns == 2000 && state.rows == 1000));

    // This first request makes the grid, and the later ones must return the same object.
    const auto grid = doc.composite();
    CHECK(doc.compositeState().made);
    CHECK((grid->width() == 2000 && grid->height() == 1000));
    CHECK(grid->uniform());
    CHECK(allEmpty(*grid));
    CHECK(doc.composite().get() == grid.get());
    CHECK((doc.frame().columns == 2000 && doc.frame().cellSize == 0.2));

    // A stored frame and a release are sizes too; a rebuild composes into a grid of that size.
    REQUIRE(doc.setGrid({0.5, 1, -2, 3, 30, 20}));
    CHECK_FALSE(doc.compositeState().made);
    REQUIRE(doc.rebuildComposite({block(2, art::CombineAdd)}));
    CHECK(doc.compositeState().made);
    CHECK((doc.composite()->width() == 30 && doc.composite()->height() == 20));
    // The frame's origin is the centre of cell (0, 0), so the sample at (-2, 3) reads the first
    // composed cell.
    CHECK(doc.sampleAt(-2, 3) == 2.0);
    doc.releaseComposite();
    CHECK_FALSE(doc.composite()->hasData());
    // A release also sets the pending size to zero, so a later request does not bring the old grid
    // size back.
    CHECK(doc.compositeState().columns == 0);
}

TEST_CASE("threads that first read an empty composite share one grid while it is replaced")
{
    art::Doc doc;
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    // No component is composed in this case, so a last or first cell that differs from the marker
    // means a reader saw a grid that was not fully filled.
    std::atomic<long> faults{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            while (!stop.load()) {
                const std::shared_ptr<relief> first = doc.composite();
                const std::shared_ptr<relief> again = doc.composite();
                // Either the same grid, or the GUI thread installed another in between; a held grid
                // is whole and empty either way.
                if (first->hasData() && (first->cellCount() != first->width() * first->height() ||
                                         first->Get(first->width() - 1, first->height() - 1) != kEmptyCell))
                    faults.fetch_add(1);
                if (again->hasData() && again->Get(0, 0) != kEmptyCell)
                    faults.fetch_add(1);
                reads.fetch_add(1);
            }
        });
    for (int round = 0; round < 40; ++round) {
        const long seen = reads.load();
        doc.init(0, 10 + round % 3, 12);
        // Waits for three more passes, counted over all readers together, so that reading goes on
        // around each replacement.
        while (reads.load() < seen + 3)
            std::this_thread::yield();
        doc.reset();
        // Once made, every later reader gets that same grid until the next replacement.
        const auto made = doc.composite();
        // Only this thread replaces grids, so nothing can come between its two requests and they
        // must agree, whichever thread made the grid.
        CHECK(doc.composite().get() == made.get());
    }
    stop = true;
    for (auto& reader : readers)
        reader.join();
    CHECK(faults.load() == 0);
}
