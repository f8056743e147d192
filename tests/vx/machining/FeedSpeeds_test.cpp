/*
 * Checks two value types: one holding a feed rate, a plunge rate, a speed and a flag, the other a
 * boundary with an id, name, tag and points. Rates go in as a length with a unit and are read back
 * in millimetres or inches. The comparison test alters one field of a copy at a time, and the
 * boundary test separates fresh construction, which gives a new id, from copying, which keeps it.
 */
#include "machining/FeedSpeeds.h"
#include "machining/MachiningBoundary.h"

#include <doctest/doctest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

TEST_CASE("FeedSpeeds: defaults, units and comparison")
{
    FeedSpeeds f;
    CHECK(f.GetFeedrate() == 10.0);
    CHECK(f.GetPlungeRate() == 10.0);
    CHECK(f.GetRpm() == 1000);
    CHECK_FALSE(f.flag);

    // Stored in millimetres: 2 inches read back as 2 * 25.4 = 50.8.
    f.SetFeedrate(Dimension(Dimension::Inch, 2.0));
    f.SetPlungeRate(Dimension(Dimension::MM, 300.0));
    f.SetRpm(18000);
    CHECK(f.GetFeedrate() == doctest::Approx(50.8));
    CHECK(f.GetFeedrateInch() == doctest::Approx(2.0));
    CHECK(f.GetPlungeRateInch() == doctest::Approx(300.0 / 25.4));
    CHECK(f.GetFeedrateDimension().IsMM());
    CHECK(f.GetPlungeRateDimension().GetMM() == 300.0);

    const FeedSpeeds copy = f;
    CHECK(copy == f);
    // The feed rate moves by a single representable step, so equality has to be exact, without a
    // tolerance.
    struct Case
    {
        const char* name;
        void (*change)(FeedSpeeds&);
    } cases[] = {
        {"flag", [](FeedSpeeds& g) { g.flag = true; }},
        {"rpm", [](FeedSpeeds& g) { g.rpm += 1; }},
        {"feed rate", [](FeedSpeeds& g) { g.feedrate = std::nextafter(g.feedrate, 1e9); }},
        {"plunge rate", [](FeedSpeeds& g) { g.plungerate += 1; }},
        {"NaN feed rate", [](FeedSpeeds& g) { g.feedrate = std::numeric_limits<double>::quiet_NaN(); }},
    };
    for (const auto& c : cases) {
        CAPTURE(std::string(c.name));
        FeedSpeeds g = f;
        c.change(g);
        CHECK_FALSE(g == f);
        CHECK(g != f);
    }
    FeedSpeeds nan;
    // NaN differs from itself, so an object holding one is unequal even to itself.
    nan.plungerate = std::numeric_limits<double>::quiet_NaN();
    CHECK_FALSE(nan == nan);
}

TEST_CASE("MachiningBoundary: fresh ids, copies keep theirs")
{
    const std::vector<Point> points{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
    MachiningBoundary a(points), b(points, L"Fence");
    CHECK(a.GetId().size() == 64);
    CHECK(a.GetId() != b.GetId());
    CHECK(a.GetName().empty());
    CHECK(b.GetName() == L"Fence");
    CHECK(a.GetTag() == 0);
    CHECK(a.GetPoints().size() == 3);

    // 48 one-bits, more than a 32-bit tag could hold.
    b.SetTag(0xFFFFFFFFFFFFull);
    b.SetPoints({{1, 2, 3}});
    b.SetName(L"Gate");
    const MachiningBoundary copy(b);
    CHECK(copy.GetId() == b.GetId());
    CHECK(copy.GetTag() == 0xFFFFFFFFFFFFull);
    CHECK(copy.GetName() == L"Gate");
    CHECK(copy.GetPoints().at(0).IsIdentical(Point(1, 2, 3)));

    // The points are the same each time, so the ids cannot depend on them alone.
    std::set<std::string> ids;
    for (int i = 0; i < 100; ++i)
        ids.insert(MachiningBoundary(points).GetId());
    CHECK(ids.size() == 100);
}
