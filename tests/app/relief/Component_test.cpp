/*
 * Exercises a component through its life: setters that mark it dirty and announce changes, a grid
 * that is trimmed and placed when set, composition onto a shared composite, and storage as a
 * binary record. The dirty flag ties these together: edits that affect the composite raise it, and
 * composeInto clears it once the component has been visited while visible. Order matters in the
 * setup code, because setRelief replaces the placement as well as the grid, so a custom transform
 * has to be set after it. Grids are held by shared pointers, and several cases check who shares
 * one and who owns a separate copy.
 */
#include "relief/Component.h"

#include "base/serial/binaryfile.h"

#include "relief_fixtures.h"

#include <doctest/doctest.h>

#include <cmath>
#include <functional>

using art::kEmptyCell;
using art::relief;

namespace {

// Counts calls to the changed() hook. While the base constructor runs, virtual calls don't reach
// this override, so the count starts at 0 for a new object.
class CountingComponent : public art::Component
{
public:
    using art::Component::Component;
    void changed() override { ++changes; }
    int changes = 0;
};

} // namespace

TEST_CASE("setters mark dirty and report changes only for real changes")
{
    struct Row
    {
        const char* what;
        std::function<void(art::Component&)> act;
        bool dirty;
        int changes;
    };
    mat3 moved;
    // Only the last element differs from the identity, so a comparison limited to the affine part
    // would miss it.
    moved.m[8] = 2.0;
    // Dirty and changed are separate: a new name is announced but leaves the component clean, and
    // a new id does neither. setState compares nothing, so even handing back the component's own
    // state counts as a change. The "same" rows also fix the defaults: offset 0, identity
    // placement, mode 0, visible.
    const Row rows[] = {
        {"same name", [](art::Component& c) { c.setName(c.name()); }, false, 0},
        {"new name", [](art::Component& c) { c.setName("Other"); }, false, 1},
        {"same offset", [](art::Component& c) { c.setOffset(0.0); }, false, 0},
        {"new offset", [](art::Component& c) { c.setOffset(1.5); }, true, 1},
        {"NaN offset", [](art::Component& c) { c.setOffset(std::nan("")); }, true, 1},
        {"same placement", [](art::Component& c) { c.setTransform(mat3()); }, false, 0},
        {"m22 changed", [&](art::Component& c) { c.setTransform(moved); }, true, 1},
        {"same mode", [](art::Component& c) { c.setMode(0); }, false, 0},
        {"new mode", [](art::Component& c) { c.setMode(3); }, true, 1},
        {"same visibility", [](art::Component& c) { c.setVisible(true); }, false, 0},
        {"hidden", [](art::Component& c) { c.setVisible(false); }, true, 1},
        {"markDirty", [](art::Component& c) { c.markDirty(); }, true, 1},
        {"setState", [](art::Component& c) { c.setState(c.state()); }, true, 1},
        {"setId", [](art::Component& c) { c.setId("UUID-COMP-900"); }, false, 0},
        {"setRelief", [](art::Component& c) { c.setRelief(filledGrid(3, 3, 1.0f), 0.5); }, true, 1},
    };
    for (const Row& row : rows) {
        CAPTURE(row.what);
        // A new component per row, since a flag raised by one action would hide the result of the
        // next.
        CountingComponent c("Part");
        row.act(c);
        CHECK(c.dirty() == row.dirty);
        CHECK(c.changes == row.changes);
    }

    CountingComponent nan("Part");
    nan.setOffset(std::nan(""));
    nan.setOffset(std::nan("")); // NaN never equals NaN
    // A plain inequality test sees NaN as new every time, so the second call is announced too.
    CHECK(nan.changes == 2);
}

TEST_CASE("setRelief trims to the heights and a margin of five cells")
{
    struct Row
    {
        const char* what;
        std::int64_t x0, x1, y0, y1; // non-empty block, inclusive
        std::int64_t w, h;
        mat3 placement;
    };
    // Inner block: columns 40 to 49 grow by five to 35 to 54, 20 wide, and the origin moves to 35
    // * 0.5 = 17.5. At the border the margin is cut off: 97 to 99 becomes 92 to 99, 8 wide, with
    // origin 92 * 0.5 = 46. The reversed range 1 to 0 makes the fill loops run zero times.
    const Row rows[] = {
        {"inner block", 40, 49, 10, 19, 20, 20, mat3{{0.5, 0, 17.5, 0, 0.5, 2.5, 0, 0, 1}}},
        {"reaches the last column", 97, 99, 0, 0, 8, 6, mat3{{0.5, 0, 46, 0, 0.5, 0, 0, 0, 1}}},
        {"all empty", 1, 0, 1, 0, 100, 100, mat3{{0.5, 0, 0, 0, 0.5, 0, 0, 0, 1}}},
    };
    for (const Row& row : rows) {
        CAPTURE(row.what);
        auto input = filledGrid(100, 100, kEmptyCell);
        for (std::int64_t y = row.y0; y <= row.y1; ++y)
            for (std::int64_t x = row.x0; x <= row.x1; ++x)
                input->Setf(x, y, static_cast<float>(x + 100 * y));
        art::Component c;
        c.setRelief(input, 0.5);
        auto r = c.reliefGrid();
        REQUIRE(r.get());
        CHECK(r->width() == row.w);
        CHECK(r->height() == row.h);
        CHECK(c.transform() == row.placement);
        if (row.x0 <= row.x1) {
            const auto x0 = static_cast<std::int64_t>(row.placement.m[2] / 0.5);
            const auto y0 = static_cast<std::int64_t>(row.placement.m[5] / 0.5);
            // The fill x + 100 * y tells cells apart, so this proves that trimming kept them in
            // register with the placement. For the inner block, source cell (49, 19) is found at
            // (14, 14) and holds 1949.
            CHECK(r->Get(row.x1 - x0, row.y1 - y0) == static_cast<float>(row.x1 + 100 * row.y1));
            CHECK(r->Get(0, 0) == kEmptyCell);
        } else {
            // With no heights to trim to, the caller's grid is kept itself, not copied.
            CHECK(r.get() == input.get());
        }
    }
}

TEST_CASE("composeInto: hidden components, missing grids and the mode")
{
    auto composite = filledGrid(10, 10, 1.0f);
    art::Component c;
    CHECK_FALSE(c.composeInto(composite, 1.0)); // no grid yet
    c.setRelief(filledGrid(2, 2, 3.0f), 1.0);
    c.setMode(art::CombineMultiply);
    c.setVisible(false);
    REQUIRE(c.dirty());
    // Hidden counts as success, so true doesn't mean that anything was drawn. The flag stays up
    // because the edits have not reached a composite yet.
    CHECK(c.composeInto(composite, 1.0));
    CHECK(c.dirty()); // hidden: never combined, still dirty
    CHECK(composite->MaxValue() == 1.0f);

    c.setVisible(true);
    CHECK(c.composeInto(composite, 1.0));
    CHECK_FALSE(c.dirty());
    // Multiply turns 1 into 1 * 3 = 3 under the 2 by 2 grid and leaves the rest at 1.
    CHECK(composite->Get(0, 0) == 3.0f);
    CHECK(composite->Get(1, 1) == 3.0f);
    CHECK(composite->Get(3, 3) == 1.0f);

    // A singular placement is skipped, and the component does not stay dirty forever.
    c.setTransform(mat3{{0, 0, 0, 0, 0, 0, 0, 0, 1}});
    auto before = composite->clone();
    // The result reports the failure while the flag is cleared regardless, so a caller can't use
    // dirty() to find out whether the merge worked.
    CHECK_FALSE(c.composeInto(composite, 1.0));
    CHECK_FALSE(c.dirty());
    CHECK(std::equal(before->data(), before->data() + before->cellCount(), composite->data()));

    // This component has no grid, yet composing succeeds: the result comes from doMerge, and the
    // flag handling around it applies to overrides too.
    struct Merging : art::Component
    {
        bool doMerge(std::shared_ptr<relief> target, double) override
        {
            target->Setf(9, 9, 42.0f);
            return true;
        }
    } merging;
    merging.markDirty();
    CHECK(merging.composeInto(composite, 1.0));
    CHECK_FALSE(merging.dirty());
    CHECK(composite->Get(9, 9) == 42.0f);
}

TEST_CASE("component records: write, read back, foreign tags and broken grids")
{
    art::Component c("Dome");
    c.setRelief(filledGrid(3, 2, 1.25f), 0.5);
    c.setOffset(-1.5);
    c.setMode(art::CombineMax);
    c.setVisible(false);
    // Has to follow setRelief, which would overwrite the placement.
    c.setTransform(mat3{{0.5, 0, 3, 0, 0.5, 4, 0, 0, 1}});

    vx::binary_file_writer_string out;
    REQUIRE(c.write(out));
    const std::string bytes = out.GetData();
    // The explicit length 8 is needed because the text contains zero bytes, at which a plain C
    // string would end.
    CHECK(bytes.substr(0, 8) == std::string("\xB6\xE8\x6B\x46\x01\x00\x00\x00", 8));

    vx::binary_file_writer_string header;
    REQUIRE(c.writeHeader(header));
    // The header form leaves out the grid, whose 3 * 2 cells take four bytes apiece plus 12 more
    // bytes.
    CHECK(header.GetData().size() == bytes.size() - 12 - 6 * 4);
    CHECK(header.GetData().substr(0, 4) != bytes.substr(0, 4));

    art::Component back("Other");
    {
        vx::binary_file_reader_string in(bytes);
        REQUIRE(back.read(in));
    }
    CHECK(back.name() == c.name());
    // The stored id is already in use by c in this process, so the reader assigns another one; the
    // name is taken over as stored.
    CHECK(back.id() != c.id());
    CHECK(back.offset() == -1.5);
    CHECK(back.mode() == art::CombineMax);
    CHECK_FALSE(back.visible());
    CHECK(back.transform() == c.transform());
    REQUIRE(back.reliefGrid().get());
    CHECK(back.reliefGrid()->Get(2, 1) == 1.25f);
    CHECK(back.reliefGrid().get() != c.reliefGrid().get());

    // Another tag: nothing read, nothing changed.
    art::Component untouched("Keep");
    const std::string id = untouched.id();
    {
        vx::binary_file_reader_string in(header.GetData());
        CHECK_FALSE(untouched.read(in));
    }
    CHECK(untouched.id() == id);
    // Only the prefix is compared, since the number after it depends on how many components were
    // made earlier in the process.
    CHECK(untouched.name().rfind("Keep ", 0) == 0);

    // A grid cut short: false, and the previous grid stays.
    art::Component kept;
    kept.setRelief(filledGrid(1, 1, 7.0f), 1.0);
    // Holding the old grid keeps its address from being reused, so the pointer comparison below is
    // conclusive.
    const auto previous = kept.reliefGrid();
    {
        vx::binary_file_reader_string in(bytes.substr(0, bytes.size() - 2));
        CHECK_FALSE(kept.read(in));
    }
    CHECK(kept.reliefGrid().get() == previous.get());
}

TEST_CASE("copies own their grid; bounds follow the placement")
{
    art::Component c;
    c.setRelief(filledGrid(4, 2, 1.0f), 0.25);
    c.setTransform(mat3{{0, -1, 10, 1, 0, 20, 0, 0, 1}}); // a quarter turn
    art::Component copy(c);
    CHECK(copy.id() == c.id());
    CHECK(copy.reliefGrid().get() != c.reliefGrid().get());
    CHECK(copy.reliefGrid()->width() == 4);

    const vx::Bounds2d local = c.localBounds();
    CHECK(local.max.x == 4.0);
    CHECK(local.max.y == 2.0);
    const vx::Bounds2d placed = c.reliefBounds();
    // The turn maps (x, y) to (10 - y, 20 + x). Local y from 0 to 2 becomes x from 8 to 10, and
    // local x from 0 to 4 becomes y from 20 to 24.
    CHECK(placed.min.x == 8.0);
    CHECK(placed.max.x == 10.0);
    CHECK(placed.min.y == 20.0);
    CHECK(placed.max.y == 24.0);
    CHECK_FALSE(art::Component().reliefBounds().valid);

    const auto held = c.reliefGrid();
    c.clearRelief();
    // Clearing leaves a one-cell grid of height 0 and not a null pointer, and resets the placement
    // to the identity.
    CHECK(c.reliefGrid()->width() == 1);
    CHECK(c.reliefGrid()->Get(0, 0) == 0.0f);
    CHECK(c.transform() == mat3());
    CHECK(held->width() == 4); // whoever held the old grid still has it
}
