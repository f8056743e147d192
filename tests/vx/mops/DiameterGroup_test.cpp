/*
 * Exercises the grouping of holes by diameter and the operations on finished groups. ClusterHoles
 * fills a list of groups from holes, and its results are compared with hand-computed means, across
 * different rand seeds and with scikit-learn's k-means on generated sets. Groups are sorted before
 * they are compared, so the tests do not depend on the order in which clustering leaves them. The
 * last case builds its groups by hand to check mean, deviation, rounding, merging and sorting
 * without any clustering.
 */
#include "testsupport.h"

#include "mops/DiameterGroup.h"

#include <doctest/doctest.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

hole Hole(double diameter, bool enabled = true, double x = 0.0)
{
    hole h;
    h.diameter = diameter;
    h.emabled = enabled;
    h.p = Point2d(x, 0.0);
    return h;
}

// Works on a copy of the diameters, so the order of the groups themselves is left alone.
std::vector<double> SortedDiameters(const DiameterGroupList& groups)
{
    std::vector<double> out;
    for (const diameter_group& g : groups)
        out.push_back(g.diameter);
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST_CASE("ClusterHoles: two diameter classes, enabled holes only, and no holes or groups")
{
    const std::vector<hole> holes = {Hole(6.0), Hole(3.1), Hole(6.2, false), Hole(3.0)};

    DiameterGroupList groups;
    // The true or false argument selects whether disabled holes are left out. With false, the
    // disabled 6.2 takes part and pulls the upper mean to (6.0 + 6.2) / 2 = 6.1.
    const double spread = ClusterHoles(holes, 2, groups, false, 100);
    REQUIRE(groups.size() == 2);
    SortGroups(groups);
    CHECK(groups[0].diameter == doctest::Approx(3.05));
    CHECK(groups[1].diameter == doctest::Approx(6.1));
    CHECK(groups[0].holes.size() == 2);
    CHECK(groups[1].holes.size() == 2);
    // The round that found the groups settled measured 0.1 from either mean.
    CHECK(spread == doctest::Approx(0.1));

    // The list still holds the previous groups; the call replaces them instead of adding to them.
    // Without the 6.2 the upper group is a single hole with no deviation, so the result is the
    // 0.05 of 3.0 and 3.1 from their mean 3.05.
    const double enabledSpread = ClusterHoles(holes, 2, groups, true, 100);
    SortGroups(groups);
    CHECK(groups[0].diameter == doctest::Approx(3.05));
    CHECK(groups[1].diameter == doctest::Approx(6.0));
    REQUIRE(groups[1].holes.size() == 1);
    CHECK(groups[1].holes[0].diameter == 6.0);
    CHECK(enabledSpread == doctest::Approx(0.05));

    // Nothing to group, or nowhere to put it: 0 and the list as it was.
    for (int count : {0, -1}) {
        CHECK(ClusterHoles(holes, count, groups, false, 100) == 0.0);
        CHECK(groups.size() == 2);
    }
    CHECK(ClusterHoles({}, 2, groups, false, 100) == 0.0);
    CHECK(groups.size() == 2);
    // Still the 6.0 of the enabled-only run, so the calls with nothing to do left the contents
    // alone and not just the size.
    CHECK(groups[1].diameter == doctest::Approx(6.0));
}

TEST_CASE("ClusterHoles never draws from the C library's rand and gives the same groups after any srand")
{
    const std::vector<hole> holes = {Hole(2.0), Hole(2.05), Hole(5.0), Hole(5.1), Hole(8.0), Hole(12.0)};
    std::vector<double> first;
    for (unsigned seed : {1u, 77u, 123456u}) {
        std::srand(seed);
        const int expected = std::rand();
        // Seeding again rewinds the sequence: if ClusterHoles drew even one number, the next
        // rand() would return a later value than expected.
        std::srand(seed);
        DiameterGroupList groups;
        ClusterHoles(holes, 4, groups, false, 200);
        CHECK(std::rand() == expected);
        const std::vector<double> got = SortedDiameters(groups);
        if (first.empty())
            first = got;
        // Exact comparison on purpose: the seed must not change even the last bit.
        CHECK(got == first);
    }
    REQUIRE(first.size() == 4);
    // The four groups are {2.0, 2.05}, {5.0, 5.1}, {8.0} and {12.0}; the first mean is 2.025.
    CHECK(first[0] == doctest::Approx(2.025));
    CHECK(first[3] == doctest::Approx(12.0));
}

TEST_CASE("ClusterHoles ends at scikit-learn's k-means centres on well separated diameter sets")
{
    std::mt19937_64 rng = tsupport::MakeRng();
    std::uniform_int_distribution<int> classCount(2, 5), perClass(1, 6);

    struct Set
    {
        std::vector<hole> holes;
        int groups;
    };
    std::vector<Set> sets;
    std::ostringstream data;
    std::uniform_real_distribution<double> fraction(0.0, 0.5);
    for (int s = 0; s < 40; ++s) {
        // Class diameters from a 1 mm raster between 1 and 25 mm plus a fraction, every hole of a class
        // the same: k-means can stop with a class split between two groups when its holes differ,
        // wherever a restart lands between them.
        std::vector<int> raster(25);
        for (int i = 0; i < 25; ++i)
            raster[std::size_t(i)] = i + 1;
        std::shuffle(raster.begin(), raster.end(), rng);
        Set set;
        set.groups = classCount(rng);
        for (int c = 0; c < set.groups; ++c) {
            const int n = perClass(rng);
            // The shuffled raster gives each class its own whole number, and the fraction stays
            // below 0.5, so two classes are always more than 0.5 apart: 7 can reach at most just
            // under 7.5 while 8 starts at 8.0.
            const double diameter = raster[std::size_t(c)] + fraction(rng);
            for (int i = 0; i < n; ++i)
                set.holes.push_back(Hole(diameter, true, double(i)));
        }
        std::shuffle(set.holes.begin(), set.holes.end(), rng);
        // One line per set: the group count, then the diameters. 17 significant digits let Python
        // read back exactly the same doubles.
        data << set.groups;
        for (const hole& h : set.holes)
            data << fmt::format(" {:.17g}", h.diameter);
        data << "\n";
        sets.push_back(set);
    }
    // One thread: OpenMP's spinning workers make each small fit take a second on a busy machine.
    const auto result =
        tsupport::RunPython("import os, sys\n"
                            "os.environ['OMP_NUM_THREADS'] = '1'\n"
                            "os.environ['OPENBLAS_NUM_THREADS'] = '1'\n"
                            "import numpy as np\n"
                            "from sklearn.cluster import KMeans\n"
                            "for line in sys.stdin.read().splitlines():\n"
                            "    v = line.split()\n"
                            "    x = np.array([float(d) for d in v[1:]]).reshape(-1, 1)\n"
                            "    km = KMeans(n_clusters=int(v[0]), n_init=10, random_state=0).fit(x)\n"
                            "    print(' '.join('%.12f' % c for c in sorted(km.cluster_centers_[:, 0])))\n",
                            {}, data.str());
    INFO(result.err);
    REQUIRE(result.exitCode == 0);
    std::istringstream lines(result.out);
    // The script prints one line of ascending centres per input line, so lines and sets pair up by
    // position.
    for (std::size_t s = 0; s < sets.size(); ++s) {
        std::string line;
        REQUIRE(static_cast<bool>(std::getline(lines, line)));
        std::istringstream centres(line);
        std::vector<double> expected;
        // Ends when extraction fails at the end of the line, so the number of centres is whatever
        // was printed.
        for (double c = 0; centres >> c;)
            expected.push_back(c);

        INFO("set " << s << ": " << line);
        DiameterGroupList groups;
        ClusterHoles(sets[s].holes, sets[s].groups, groups, false, 1000);
        const std::vector<double> got = SortedDiameters(groups);
        REQUIRE(got.size() == expected.size());
        for (std::size_t k = 0; k < got.size(); ++k)
            CHECK(got[k] == doctest::Approx(expected[k]).epsilon(1e-9));

        // The order of the holes does not matter.
        std::vector<hole> reversed(sets[s].holes.rbegin(), sets[s].holes.rend());
        ClusterHoles(reversed, sets[s].groups, groups, false, 1000);
        const std::vector<double> again = SortedDiameters(groups);
        for (std::size_t k = 0; k < got.size() && k < again.size(); ++k)
            CHECK(again[k] == doctest::Approx(got[k]).epsilon(1e-12));
    }
}

TEST_CASE("Group figures, rounding, merging and sorting")
{
    // doctest runs the test case again from the top for each subcase, so every one starts with a
    // fresh g and changes to it do not carry over.
    diameter_group g;
    CHECK(g.diameter == 0.1);
    // Without holes there is no mean, which shows as NaN, while the deviation is a plain 0.
    CHECK(std::isnan(g.MeanDiameter()));
    CHECK(g.MaxDeviation() == 0.0);

    g.diameter = 4.9876;
    g.holes = {Hole(4.98, true, 0.0), Hole(5.0, true, 0.5), Hole(4.99, true, 0.8)};
    CHECK(g.MeanDiameter() == doctest::Approx(4.99));
    // Measured from the group's own diameter, not from the mean: 5.0 - 4.9876 = 0.0124, where the
    // mean 4.99 would give 0.01.
    CHECK(g.MaxDeviation() == doctest::Approx(0.0124));

    SUBCASE("rounding gives the group's diameter to every hole, halves away from zero")
    {
        DiameterGroupList list = {g, g};
        // Just below the halfway point 4.985, so two decimals give 4.98, while 4.9876 goes up to
        // 4.99.
        list[1].diameter = 4.9849;
        RoundGroupDiameters(list, 2);
        CHECK(list[0].diameter == doctest::Approx(4.99));
        CHECK(list[1].diameter == doctest::Approx(4.98));
        for (const hole& h : list[0].holes)
            CHECK(h.diameter == list[0].diameter);
        diameter_group half;
        half.diameter = 2.5;
        half.RoundDiameter(0);
        // Rounding halves to even would give 2.0 here.
        CHECK(half.diameter == 3.0);
    }

    SUBCASE("MergeNear keeps the earlier hole, widens its range and drops the other's profiles")
    {
        g.holes[0].zmin = -1.0;
        g.holes[0].zmax = 0.0;
        g.holes[0].profiles.resize(1);
        // This hole has zmin above zmax. The merged range must still reach from -4 to 2, so both
        // ends of the absorbed hole count for both limits; comparing zmin only with zmin would
        // leave -1.
        g.holes[1].zmin = 2.0;
        g.holes[1].zmax = -4.0;
        g.holes[1].profiles.resize(2);
        // The distance between the first two holes is exactly 0.5, so the limit itself still
        // merges.
        g.MergeNear(0.5);
        // The hole at 0.5 is within 0.5 of the first (whatever its diameter); the one at 0.8 is
        // not, though it is within 0.5 of the one that went.
        REQUIRE(g.holes.size() == 2);
        CHECK(g.holes[0].zmin == -4.0);
        CHECK(g.holes[0].zmax == 2.0);
        // One profile means the other's two were neither appended, which would give 3, nor taken
        // over, which would give 2.
        CHECK(g.holes[0].profiles.size() == 1);
        CHECK(g.holes[1].p.x == 0.8);
    }

    SUBCASE("sorting")
    {
        DiameterGroupList list(3);
        list[0].diameter = 5.0;
        list[1].diameter = 1.0;
        list[2].diameter = 3.0;
        SortGroups(list);
        // The right side lists the diameters in the list's present order, so equality with the
        // sorted copy means that SortGroups left them ascending.
        CHECK(SortedDiameters(list) ==
              std::vector<double>{list[0].diameter, list[1].diameter, list[2].diameter});
        SortGroupsDescending(list);
        CHECK(list[0].diameter == 5.0);
        CHECK(list[1].diameter == 3.0);
        CHECK(list[2].diameter == 1.0);
    }
}
