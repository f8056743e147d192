/*
 * Checks a width by height grid of cells through its public cell vector and its accessors: the
 * layout, the initial fill, the sizes it refuses, and the exact message for each kind of bad
 * index. The messages are compared as whole strings, so any change of wording shows up here.
 */
#include "poly/zdata.h"

#include <doctest/doctest.h>

#include <functional>
#include <string>

using vx::CZData;

namespace {

// Returns a fixed text when nothing is thrown, so a missing exception shows as a mismatch.
// Exceptions other than vx::Exception pass through and fail the test.
std::string MessageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const vx::Exception& e) {
        return e.GetMessage();
    }
    return "(no exception)";
}

} // namespace

TEST_CASE("CZData: cells are row by row and filled on construction")
{
    CZData<float> grid(3, 2);
    CHECK(grid.width == 3);
    CHECK(grid.height == 2);
    REQUIRE(grid.cells.size() == 6);
    for (float v : grid.cells)
        CHECK(v == 0.0f);
    // Cell (x, y) sits at y * width + x, here 1 * 3 + 2 = 5.
    grid.SetData(2, 1, 7.5f);
    CHECK(grid.cells[5] == 7.5f);
    grid.GetData(1, 0) = 2.0f;
    CHECK(grid.cells[1] == 2.0f);
    const CZData<float>& view = grid;
    CHECK(view.GetData(2, 1) == 7.5f);

    CZData<unsigned char> bytes(2, 2, 9);
    CHECK(bytes.cells == std::vector<unsigned char>{9, 9, 9, 9});

    // Writing through the result of GetData must reach the stored cell for bool too. With width 4,
    // (3, 2) is cell 11 and (0, 1) is cell 4.
    CZData<bool> flags(4, 3, false);
    flags.GetData(3, 2) = true;
    flags.SetData(0, 1, true);
    CHECK(flags.cells[11]);
    CHECK(flags.cells[4]);
    CHECK_FALSE(flags.GetData(1, 1));

    // A zero side is allowed and gives no cells, while a negative one is refused. In the last
    // check the cell count would be 2^80, which wraps to 0 in 64 bits, so the size must be refused
    // before such a product is used.
    CZData<float> empty(0, 5);
    CHECK(empty.cells.empty());
    CHECK_THROWS_AS(CZData<float>(-1, 2), std::invalid_argument);
    CHECK_THROWS_AS(CZData<float>(std::int64_t(1) << 40, std::int64_t(1) << 40), std::length_error);
}

TEST_CASE("CZData: messages for indices outside the grid")
{
    CZData<float> grid(3, 2);
    const CZData<float>& view = grid;
    struct Case
    {
        const char* operation;
        std::function<void()> call;
        const char* message;
    };
    // With both indices bad the message names x, so x is tested first. SetData with a bad y
    // reports the GetData text, and so does the const GetData with a bad x; the table pins these
    // down as they are.
    const Case cases[] = {
        {"GetData x = width", [&] { grid.GetData(3, 0); }, "CZData::GetData- x > Width or < 0"},
        {"GetData x < 0", [&] { grid.GetData(-1, 0); }, "CZData::GetData- x > Width or < 0"},
        {"GetData y = height", [&] { grid.GetData(0, 2); }, "CZData::GetData- y > Height or < 0"},
        {"GetData y < 0", [&] { grid.GetData(0, -1); }, "CZData::GetData- y > Height or < 0"},
        {"GetData both bad", [&] { grid.GetData(5, 5); }, "CZData::GetData- x > Width or < 0"},
        {"GetData const x", [&] { view.GetData(3, 0); }, "CZData::GetData- x > Width or < 0"},
        {"GetData const y", [&] { view.GetData(0, 2); }, "CZData::GetData const- y > Height or < 0"},
        {"GetData const y < 0", [&] { view.GetData(2, -7); }, "CZData::GetData const- y > Height or < 0"},
        {"SetData x = width", [&] { grid.SetData(3, 0, 1); }, "CZData::SetData- x > Width or < 0"},
        {"SetData x < 0", [&] { grid.SetData(-1, 1, 1); }, "CZData::SetData- x > Width or < 0"},
        {"SetData y = height", [&] { grid.SetData(0, 2, 1); }, "CZData::GetData- y > Height or < 0"},
        {"SetData both bad", [&] { grid.SetData(-1, -1, 1); }, "CZData::SetData- x > Width or < 0"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.operation);
        CHECK(MessageOf(c.call) == c.message);
    }
    // The refused SetData calls tried to write 1, so zeros everywhere show that none of them
    // touched a cell.
    for (float v : grid.cells)
        CHECK(v == 0.0f);
}
