/*
 * Checks the rectangular stock block: its mesh, bounds, height tests, description, JSON and the
 * blocks derived from it, and then a few helpers for sloped cutter flanks. A block is held by its
 * min and max corners, and the other results follow from these. The mesh is written as binary STL
 * and judged by admesh, an outside program. Scaling, translating and centring return new blocks,
 * while SetCenter and Normalize change the block they are called on.
 */
#include "mops/Stock.h"

#include "base/Exception.h"
#include "geom/Transform.h"
#include "testsupport.h"

#include <QTemporaryDir>

#include <doctest/doctest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// The reference points into the stock that the shared pointer owns, so the caller must keep that
// pointer for as long as the reference is used. A stock of another type stops the test here.
const CRectStock& Block(const std::shared_ptr<const CStock>& s)
{
    const auto* block = dynamic_cast<const CRectStock*>(s.get());
    REQUIRE(block);
    return *block;
}

std::string BinaryStl(const std::vector<CFace>& faces)
{
    // Binary STL: an 80-byte header, a 4-byte count, then 50 bytes for each facet, made of twelve
    // floats and two attribute bytes. Twelve facets give 684 bytes. Numbers are copied as they lie
    // in memory, so this relies on a little-endian machine, as the format is little-endian.
    std::string out(80, ' ');
    const auto count = std::uint32_t(faces.size());
    out.append(reinterpret_cast<const char*>(&count), 4);
    for (const CFace& f : faces) {
        for (const Pointf& p : {f.normal, f.p1, f.p2, f.p3}) {
            // Copying into an array makes the 12 bytes contiguous whatever the layout of Pointf.
            const float v[3] = {p.x, p.y, p.z};
            out.append(reinterpret_cast<const char*>(v), 12);
        }
        out.append(2, '\0');
    }
    return out;
}

} // namespace

TEST_CASE("CRectStock: triangles, bounds and height tests")
{
    const auto block = CRectStock::MakeDefault();
    const vx::Transform3d identity;
    CHECK(block->GetTriangles(identity).size() == 12);
    CHECK(block->GetBounds() == vx::Bounds(Point(0, 0, 0), Point(20, 20, 20)));
    // The comparison is strict: a top at exactly 20 is not below 20.
    CHECK_FALSE(block->IsBelow(identity, 20));
    CHECK(block->IsBelow(identity, 20.5));

    // Seen from a frame 5 up, the top is at 15.
    vx::Transform3d raised;
    raised.SetOrigin(Point(0, 0, 5));
    CHECK(block->GetBounds(raised).GetMax().z == doctest::Approx(15));
    CHECK(block->IsBelow(raised, 15.5));

    // Without height there is no solid, so the block has no triangles and no valid bounds, and it
    // counts as below even a height of -100.
    const auto flat = CRectStock::Make(Point(0, 0, 3), Point(10, 10, 3));
    CHECK(flat->GetTriangles(identity).empty());
    CHECK_FALSE(flat->GetBounds().IsValid());
    CHECK(flat->IsBelow(identity, -100));

    // The corners come in mixed order and are sorted for each axis. The named pointer also keeps
    // the block alive for the reference taken from it.
    const auto held = CRectStock::Make(Point(4, -1, 2), Point(-2, 3, 0));
    const CRectStock& b = Block(held);
    CHECK(b.min == Point(-2, -1, 0));
    CHECK(b.max == Point(4, 3, 2));
    CHECK(b.GetWidth() == 6);
    CHECK(b.GetDepth() == 4);
    CHECK(b.GetHeight() == 2);
    CHECK(b.HeightAt(4, 3) == 2);    // on the edge: the top
    CHECK(b.HeightAt(4.01, 3) == 0); // beside it: the bottom
}

TEST_CASE("CRectStock: the twelve triangles close a solid of the block's volume")
{
    const auto block = CRectStock::Make(Point(-10, -20, -5), Point(90, 30, 5));
    // The directory is removed with this object, so it has to stay in scope while admesh reads the
    // file.
    QTemporaryDir dir;
    const std::string path = dir.filePath("block.stl").toStdString();
    tsupport::WriteBytes(path, BinaryStl(block->GetTriangles(vx::Transform3d())));
    const auto result = tsupport::RunProgram("admesh", {path});
    REQUIRE_MESSAGE(result.exitCode == 0, result.err);
    CAPTURE(result.out);
    // Closed, every facet wound outward with the normal it carries: nothing for admesh to mend.
    CHECK(result.out.find("All facets connected.") != std::string::npos);
    // The two figures are admesh's counts before and after its repairs; equal values show that no
    // facet was added or removed.
    CHECK(result.out.find("Number of facets                 :    12                  12") !=
          std::string::npos);
    CHECK(result.out.find("Total disconnected facets        :     0                   0") !=
          std::string::npos);
    CHECK(result.out.find("Facets reversed       :     0") != std::string::npos);
    CHECK(result.out.find("Backwards edges       :     0") != std::string::npos);
    CHECK(result.out.find("Normals fixed         :     0") != std::string::npos);
    const auto vol = result.out.find("Volume   :");
    REQUIRE(vol != std::string::npos);
    // The label is ten characters long, so the number starts right after it and stod skips the
    // blanks. The volume is 100 x 50 x 10 = 50000.
    CHECK(std::stod(result.out.substr(vol + 10)) == doctest::Approx(100.0 * 50 * 10));
}

TEST_CASE("CRectStock: description and JSON")
{
    const auto block = CRectStock::Make(Point(-10, -20, -5), Point(90, 30, 5));
    // The first three numbers are the block's size, the last three its min corner with the sign
    // turned: -10, -20, -5 become 10, 20, 5. In inches the width is 100 / 25.4 = 3.937.
    CHECK(block->Description(vx::Transform3d(), Dimension::MM, Dimension::MM) ==
          "STOCK/BLOCK, 100.000, 50.000, 10.000, 10.000, 20.000, 5.000");
    CHECK(block->Description(vx::Transform3d(), Dimension::MM, Dimension::Inch) ==
          "STOCK/BLOCK, 3.937, 1.969, 0.394, 0.394, 0.787, 0.197");
    std::string message;
    try {
        block->Description();
    } catch (const vx::Exception& e) {
        message = e.GetMessage();
    }
    // The message stays empty when nothing is thrown, so this check also fails if the call returns
    // normally.
    CHECK(message == "CStock::Description Not Implemented");

    std::string mm;
    block->WriteJson(1).Write(mm);
    CHECK(mm == R"({"MAX":{"x":90.000000,"y":30.000000,"z":5.000000},"MIN":{"x":-10.000000,"y":-20.000000,)"
                R"("z":-5.000000},"UNITS_MM":true})");
    for (int unit : {0, 1}) {
        CAPTURE(unit);
        const vx::json_value j = block->WriteJson(unit);
        const double f = unit == 0 ? 25.4 : 1.0;
        double x = 0, z = 0;
        REQUIRE(j.Get("MAX").Get("x").GetDouble(x));
        REQUIRE(j.Get("MIN").Get("z").GetDouble(z));
        CHECK(x == doctest::Approx(90 * f));
        CHECK(z == doctest::Approx(-5 * f));
        bool units = false;
        REQUIRE(j.Get("UNITS_MM").GetBool(units));
        CHECK(units == (unit == 1));
    }
}

TEST_CASE("CRectStock: new blocks from old ones")
{
    const auto unit = CRectStock::Make(Point(0, 0, 0), Point(2, 2, 2));
    // The unit block has its centre at (1, 1, 1), so doubling it there gives -1 to 3. Scaling x by
    // -1 turns 0 to 2 into 0 to -2, and the corners are sorted again. Centring on the box from 10
    // to 20 puts the middle at 15, hence 14 to 16 in x and y. An invalid box gives a block of no
    // size at the origin.
    struct Case
    {
        const char* name;
        std::shared_ptr<const CStock> stock;
        Point min, max;
    } cases[] = {
        {"scaled about the centre", unit->ScaledAboutCenter(2, 2, 2), Point(-1, -1, -1), Point(3, 3, 3)},
        {"scaled about the origin, mirrored", unit->Scaled(-1, 3, 1), Point(-2, 0, 0), Point(0, 6, 2)},
        {"translated", unit->Translated(Point(1, 2, 3)), Point(1, 2, 3), Point(3, 4, 5)},
        {"centred on a box", unit->CenteredOn(vx::Bounds(Point(10, 10, 10), Point(20, 20, 12))),
         Point(14, 14, 10), Point(16, 16, 12)},
        {"with a box", unit->WithBounds(vx::Bounds(Point(5, 6, 7), Point(1, 2, 3))), Point(1, 2, 3),
         Point(5, 6, 7)},
        {"with an invalid box", unit->WithBounds(vx::Bounds()), Point(0, 0, 0), Point(0, 0, 0)},
        {"placed: equal", unit->PlacedAt(vx::Bounds(Point(5, 5, 5), Point(6, 6, 6)), 1.0), Point(0, 0, 0),
         Point(2, 2, 2)},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        REQUIRE(bool(c.stock));
        CHECK(Block(c.stock).min == c.min);
        CHECK(Block(c.stock).max == c.max);
    }
    // Corners that differ by 1e-6 still count as equal and 1e-4 does not, so the tolerance lies
    // between them; a null stock is unequal.
    CHECK(unit->IsEqual(CRectStock::Make(Point(1e-6, 0, 0), Point(2, 2, 2 - 1e-6))));
    CHECK_FALSE(unit->IsEqual(CRectStock::Make(Point(1e-4, 0, 0), Point(2, 2, 2))));
    CHECK_FALSE(unit->IsEqual(nullptr));

    CRectStock moving(Point(0, 0, 0), Point(4, 2, 1));
    // The size of 4 by 2 by 1 is kept: half of it taken from 10 gives the min corner (8, 9, 9.5),
    // and max x becomes 12.
    moving.SetCenter(Point(10, 10, 10));
    CHECK(moving.min == Point(8, 9, 9.5));
    // Writing the field directly leaves min x at 20, beyond max x at 12, until Normalize swaps the
    // two.
    moving.min = Point(20, 0, 0);
    moving.Normalize();
    CHECK(moving.min.x == 12);
    CHECK(moving.max.x == 20);
    // Starts as true, so the check below shows that the constructor itself cleared it for the
    // invalid bounds.
    bool valid = true;
    CRectStock none{vx::Bounds(), &valid};
    CHECK_FALSE(valid);
}

TEST_CASE("flank helpers")
{
    // A 30 degree flank of a 2 mm cutter.
    const double t = 30 * M_PI / 180;
    // The two functions are inverses of each other. For radius 2 and 30 degrees the rounded part
    // rises 2 sin 30 = 1 over a run of 0.268, and the straight flank rises the other 4 over 6.928,
    // so height 5 is reached at 7.196.
    CHECK(FlankHeightAtRun(2, 30, FlankRunAtHeight(2, 30, 5)) == doctest::Approx(5));
    CHECK(FlankRunAtHeight(2, 30, 5) ==
          doctest::Approx((5 - 2 * std::sin(t)) / std::tan(t) + (1 - std::cos(t)) * 2));
    // At 45 degrees the tangent is 1, so the first argument shows up as a plain offset: 3 - 1 = 2
    // for the run and 3 + 1 = 4 for the rise.
    CHECK(RunForRise(1, 45, 3) == doctest::Approx(2));
    CHECK(RiseForRun(1, 45, 3) == doctest::Approx(4));
    // Outside [0, 90) every helper answers 0; at 0 degrees the ones that divide by the slope do too.
    for (double bad : {-1.0, 90.0, 120.0}) {
        CAPTURE(bad);
        CHECK(FlankRunAtHeight(2, bad, 5) == 0);
        CHECK(FlankHeightAtRun(2, bad, 5) == 0);
        CHECK(RunForRise(1, bad, 3) == 0);
        CHECK(RiseForRun(1, bad, 3) == 0);
    }
    CHECK(FlankRunAtHeight(2, 0, 5) == 0);
    CHECK(RunForRise(1, 0, 3) == 0);
    CHECK(RiseForRun(1, 0, 3) == 0);
    CHECK(FlankHeightAtRun(2, 0, 5) == 0);
}
