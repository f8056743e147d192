/*
 * Drives a simulation with scripted hooks and checks what it cuts, measures and publishes. The
 * usual path is buildActions, which records the moves, then restart, which sizes and publishes an
 * uncut field, then step, which carves the moves in batches, and publish, which hands a snapshot
 * to a collector connected to both signals. Field sizing and the cutter mesh are also checked on
 * their own, without a manager. The last case makes the same calls from three threads, so
 * publications made there reach the collector only when the owning thread processes its events.
 */
#include "simfixture.h"

#include "capturedlog.h"
#include "simulation/SimulationManager.h"
#include "simulation/cutting/CutterMeshBuilder.h"

#include <doctest/doctest.h>

#include <QCoreApplication>

#include <atomic>
#include <cmath>
#include <thread>

using namespace sim;
using namespace simtest;

namespace {

// What the two signals handed out, in order.
struct Published
{
    // The lambdas capture this, so the object must stay where it was built; the QObject member
    // already rules out copying it.
    explicit Published(SimulationManager& m)
    {
        QObject::connect(&m, &SimulationManager::dataReady, &context,
                         [this](SimulationDataPtr d) { data.push_back(d); });
        QObject::connect(&m, &SimulationManager::cutterLocation, &context,
                         [this](tri_vec_ptr mesh, QVector3D at) {
                             meshes.push_back(mesh);
                             locations.push_back(at);
                         });
    }
    // Receiver of both connections. Its thread decides where the lambdas run: a signal emitted on
    // another thread is queued to this one, so the vectors need no lock. Destroying it also ends
    // the connections.
    QObject context;
    std::vector<SimulationDataPtr> data;
    std::vector<tri_vec_ptr> meshes;
    std::vector<QVector3D> locations;
};

std::vector<Point> points(const CPolyline& line)
{
    return line.GetPoints();
}

} // namespace

TEST_CASE("the field holds about the same number of pixels whatever the stock's shape")
{
    struct Case
    {
        double dx, dy;
        bool high;
        int w, h;
        // Pixel size in the unit of the stock, compared with a relative tolerance of 1e-4.
        double p;
    };
    // The pixel is the square root of the area over a pixel budget, about 754974 in normal and
    // 2048 x 2048 in high resolution, and the counts are cut down to whole pixels. For 200 x 100:
    // sqrt(20000 / 754974) = 0.16276, 200 / 0.16276 = 1228.8, giving 1228. For 10 x 10 in high
    // resolution: 10 / 2048 = 0.00488 is too small, and so are two and four times that, so it
    // becomes 0.0390625 with 256 pixels a side.
    const Case cases[] = {
        {200, 100, false, 1228, 614, 0.16276},
        {200, 100, true, 2896, 1448, 0.069053},
        {406.4, 406.4, false, 868, 868, 0.46772},
        {406.4, 406.4, true, 2048, 2048, 0.1984375},
        // Pixels below 0.0245 mm are doubled, quadrupled or multiplied by 8.
        {10, 10, true, 256, 256, 0.0390625},
        {20, 20, false, 434, 434, 0.046036},
        {40, 40, true, 1024, 1024, 0.0390625},
        {12, 12, false, 434, 434, 0.027621},
        // Multiplied by 8 even when that is still below the minimum.
        {3, 3, true, 256, 256, 0.01171875},
    };
    for (const Case& c : cases) {
        CAPTURE(c.dx);
        CAPTURE(c.dy);
        CAPTURE(c.high);
        // The corner is shifted away from the origin so that only the extents, not the
        // coordinates, can give the expected size.
        const FieldSize f =
            SimulationManager::fieldSize(Point(-3, 7, -19), Point(c.dx - 3, c.dy + 7, 0), 1, c.high);
        CHECK(f.width == c.w);
        CHECK(f.height == c.h);
        CHECK(f.pixelSize == doctest::Approx(c.p).epsilon(1e-4));
    }
    // Both sides of the minimum pixel (the side that ends at 0.02451 or 0.02449 mm).
    const double side = 868 * std::sqrt(754974.0 / (868.0 * 868.0));
    // The 868 cancels out of side, leaving sqrt(754974) = 868.89, so a square of k * side has a
    // raw pixel of exactly k. 0.02451 passes as it is; 0.02449 is doubled to 0.04898, which halves
    // the width to 434.
    const FieldSize above =
        SimulationManager::fieldSize(Point(0, 0, 0), Point(0.02451 * side, 0.02451 * side, 1), 1, false);
    CHECK(above.width == 868);
    CHECK(above.pixelSize == doctest::Approx(0.02451));
    const FieldSize below =
        SimulationManager::fieldSize(Point(0, 0, 0), Point(0.02449 * side, 0.02449 * side, 1), 1, false);
    CHECK(below.width == 434);
    CHECK(below.pixelSize == doctest::Approx(0.04898));
    // Inches: the same minimum as a length in inches.
    const FieldSize inch = SimulationManager::fieldSize(Point(0, 0, 0), Point(8, 8, 1), 0, false);
    // The raw pixel is 8 / 868.89 = 0.0092 inch, or 0.234 mm. Were the minimum compared without
    // converting it to inches, the pixel would be doubled and the width would be 434.
    CHECK(inch.width == 868);
    // A stock far thinner than long still gets a row of pixels.
    const FieldSize thin = SimulationManager::fieldSize(Point(0, 0, 0), Point(1000, 1, 1), 1, false);
    // Here the pixel is sqrt(1000 / 754974) = 0.0364 mm, so the 1 mm side still gets about 27
    // rows.
    CHECK(thin.height >= 1);
    CHECK(thin.width >= 1);
    CHECK(static_cast<double>(thin.width) * thin.pixelSize == doctest::Approx(1000).epsilon(0.01));
    // No area at all: no field.
    CHECK(SimulationManager::fieldSize(Point(0, 0, 0), Point(0, 0, 1), 1, false).width == 0);
}

TEST_CASE("restart sizes the field from the stock and the resolution setting read on the owning thread")
{
    Doc d(200, 100, 12);
    SimulationManager m(nullptr, d.doc.get(), scripted({}));
    Published out(m);
    CHECK_FALSE(m.publish()); // no field yet

    // restart publishes by itself, which is why one data set arrives below without a call to
    // publish.
    m.restart();
    CHECK(m.cutsim().width() == 1228);
    CHECK(m.cutsim().height() == 614);
    CHECK(m.cutsim().top() == 0);
    CHECK(m.cutsim().bottom() == -12);
    REQUIRE(out.data.size() == 1);
    CHECK_FALSE(out.data[0]->tiles.empty());
    CHECK(out.data[0]->feedLines->empty());

    // The application's setting, when no hook answers.
    SimulationHooks hooks = scripted({});
    // With the hook null, restart has to fall back on the setting stored in the application.
    hooks.highResolution = nullptr;
    d.folder.app()->setHighResolutionSimulation(true);
    m.setHooks(hooks);
    m.restart();
    CHECK(m.cutsim().width() == 2896);
    d.folder.app()->setHighResolutionSimulation(false);
    // From another thread the value read last holds.
    std::thread other([&m] { m.restart(); });
    // This restart's publication is queued for the owning thread and no events are processed in
    // this case, so out does not grow from it.
    other.join();
    CHECK(m.cutsim().width() == 2896);
    // Back on the owning thread the setting is read again, so the false stored above takes effect
    // only now.
    m.restart();
    CHECK(m.cutsim().width() == 1228);

    // A stock without area gets no field and publishes nothing.
    SimulationHooks line = scripted({});
    line.stockBox = [](ToolpathDocument*) {
        vx::Bounds b;
        // Both points share x and y, so the box has height but no area, and fieldSize gives a
        // width of 0.
        b.Include(Point(5, 5, 0));
        b.Include(Point(5, 5, -3));
        return b;
    };
    m.setHooks(line);
    const std::size_t before = out.data.size();
    m.restart();
    // The field of the earlier restart must be gone as well, or publish would still hand out the
    // old stock.
    CHECK_FALSE(m.publish());
    CHECK(out.data.size() == before);
}

TEST_CASE("step cuts in batches, strips alternate by kind and volumes come at the end")
{
    Doc d;
    d.addToolpaths(3);
    const auto names = d.doc->manager.allToolpaths();

    SUBCASE("step(0) does 100 moves, a negative count too")
    {
        Run r{0, flat(6), {}};
        for (int i = 0; i < 250; ++i)
            r.moves.push_back({Point(10 + i * 0.2, 50, -1), true});
        SimulationManager m(nullptr, d.doc.get(), scripted({r}));
        REQUIRE(m.buildActions(d.doc.get(), std::make_shared<vx::progress>()));
        m.restart();
        CHECK(m.total() == 250);
        m.step(0);
        CHECK(m.done() == 100);
        m.step(-3);
        CHECK(m.done() == 200);
        // Only 50 moves remain, so the count is clipped at the total instead of running past it.
        m.step(1000);
        CHECK(m.done() == 250);
        CHECK(m.isFinished());
        CHECK(m.progress() == 1.0);
    }

    SUBCASE("step(5) after 3 of 5 does the last 2 and fills one volume per index")
    {
        // Index 1 is never cut: it reports 0.
        Run a{0, flat(6), {{Point(10, 10, 5), false}, {Point(10, 10, -2), true}, {Point(30, 10, -2), true}}};
        // The first rapid starts where the previous section ended, at (30, 10, -2), and goes 30 mm
        // along y at that depth, so it passes through uncut stock.
        Run b{2, ball(6), {{Point(30, 40, -2), false}, {Point(30, 40, 5), false}}};
        SimulationManager m(nullptr, d.doc.get(), scripted({a, b}));
        tsupport::CapturedLog log;
        REQUIRE(m.buildActions(d.doc.get(), nullptr));
        m.restart();
        // These three moves are all of section a. The volumes still stay empty, since they are
        // filled only when the whole run is finished.
        m.step(3);
        CHECK(m.done() == 3);
        CHECK(m.progress() == doctest::Approx(0.6));
        CHECK_FALSE(m.isFinished());
        CHECK(m.volumes().empty());
        CHECK(m.location().x == 30);

        m.step(5);
        CHECK(m.done() == 5);
        CHECK(m.isFinished());
        const auto v = m.volumes();
        REQUIRE(v.size() == 3);
        for (int k = 0; k < 3; ++k)
            CHECK(v[k].first == names[k]->name().toStdString());
        // A 6 mm slot 20 mm long and 2 mm deep, with its round ends.
        CHECK(v[0].second == doctest::Approx(2 * (20 * 6 + M_PI * 9)).epsilon(0.03));
        CHECK(v[1].second == 0);
        // The rapid between the sections dragged the ball through the stock: rapids cut.
        CHECK(v[2].second > 100);
        CHECK(log.Contains("Toolpath 1 -> 0 ml,  0 in3"));
        CHECK(log.Count("Toolpath ") == 3);

        // Stepping a finished run does nothing; a restart replaces the volumes on the next run.
        m.step(5);
        CHECK(m.done() == 5);
        // The recorded moves survive a restart; only the progress, the field and the results start
        // over. The total therefore stays 5 and the run can be repeated without another
        // buildActions.
        m.restart();
        CHECK(m.volumes().empty());
        CHECK(m.done() == 0);
        CHECK(m.total() == 5);
        m.step(0);
        CHECK(m.volumes().size() == 3);
        // The same volume as before shows that the second run cut fresh stock. In an already cut
        // field the slot would have removed nothing.
        CHECK(m.volumes()[0].second == doctest::Approx(v[0].second));
    }

    SUBCASE("the report stops at the end of the toolpath list")
    {
        // Index 5 lies beyond the three toolpaths of the document, so it must neither lengthen the
        // report nor index past the list of names.
        Run a{5, flat(6), {{Point(10, 10, 5), false}, {Point(10, 10, -2), true}}};
        SimulationManager m(nullptr, d.doc.get(), scripted({a}));
        REQUIRE(m.buildActions(d.doc.get(), nullptr));
        m.restart();
        m.step(0);
        CHECK(m.volumes().size() == 3);
    }

    SUBCASE("strips: a run of one kind is one polyline, each starting where the last move ended")
    {
        const Point p0(10, 10, 5), p1(10, 10, -1), p2(20, 10, -1), p3(20, 20, 5), p4(20, 20, -1),
            p5(25, 20, -1);
        // The first move has no position before it, so it draws no line and only sets the start.
        // That is why p0, although a rapid, opens the first feed strip and no rapid strip.
        SimulationManager m(
            nullptr, d.doc.get(),
            scripted({Run{
                0, flat(3), {{p0, false}, {p1, true}, {p2, true}, {p3, false}, {p4, true}, {p5, true}}}}));
        REQUIRE(m.buildActions(d.doc.get(), nullptr));
        m.restart();
        m.step(0);
        const auto feeds = m.feedStrips();
        const auto rapids = m.rapidStrips();
        REQUIRE(feeds.size() == 2);
        REQUIRE(rapids.size() == 1);
        // The extra parentheses keep doctest from splitting the comparison and trying to print
        // both vectors.
        CHECK((points(feeds[0]) == std::vector<Point>{p0, p1, p2}));
        CHECK((points(rapids[0]) == std::vector<Point>{p2, p3}));
        CHECK((points(feeds[1]) == std::vector<Point>{p3, p4, p5}));
    }

    SUBCASE("strips: a run opening with two rapids keeps the start of the first")
    {
        const Point p0(10, 10, 5), p1(40, 10, 5), p2(40, 10, -1), p3(40, 40, 5), p4(60, 40, 5);
        SimulationManager m(
            nullptr, d.doc.get(),
            scripted({Run{0, flat(3), {{p0, false}, {p1, false}, {p2, true}, {p3, false}, {p4, false}}}}));
        REQUIRE(m.buildActions(d.doc.get(), nullptr));
        m.restart();
        m.step(0);
        const auto feeds = m.feedStrips();
        const auto rapids = m.rapidStrips();
        REQUIRE(rapids.size() == 2);
        REQUIRE(feeds.size() == 1);
        // The second rapid supplies the end point, and p0 must be kept from the first one for this
        // strip to have a start.
        CHECK((points(rapids[0]) == std::vector<Point>{p0, p1}));
        CHECK((points(feeds[0]) == std::vector<Point>{p1, p2}));
        CHECK((points(rapids[1]) == std::vector<Point>{p2, p3, p4}));
    }

    SUBCASE("an empty first section does not make the next one cut from the origin")
    {
        Run empty{0, flat(20), {}};
        // Both moves stay above the stock top at z = 0, so any volume counted for index 1 would
        // come from a motion before the first recorded position.
        Run a{1, flat(6), {{Point(50, 50, 5), false}, {Point(50, 50, 1), false}}};
        SimulationManager m(nullptr, d.doc.get(), scripted({empty, a}));
        REQUIRE(m.buildActions(d.doc.get(), nullptr));
        m.restart();
        m.step(0);
        CHECK(m.volumes()[1].second == 0);
        CHECK(m.rapidStrips().size() == 1);
    }
}

TEST_CASE("publications: immutable data, the cutter mesh rebuilt only for a new cutter")
{
    Doc d;
    d.addToolpaths(2);
    Run a{0, flat(6), {{Point(10, 10, 5), false}, {Point(10, 10, -2), true}, {Point(30, 10, -2), true}}};
    Run b{1, ball(4), {{Point(30, 10, 5), false}, {Point(60, 60, -1), true}}};
    SimulationManager m(nullptr, d.doc.get(), scripted({a, b}));
    Published out(m);
    REQUIRE(m.buildActions(d.doc.get(), nullptr));
    m.restart();
    REQUIRE(out.data.size() == 1);
    // Keeps its own pointer to the first publication, to compare with it after more cutting.
    const SimulationDataPtr first = out.data[0];

    // Does the rapid to (10, 10, 5) and the plunge to z = -2, which leaves one feed strip and the
    // 6 mm cutter in use.
    m.step(2);
    REQUIRE(m.publish());
    REQUIRE(m.publish());
    REQUIRE(out.meshes.size() == 3);
    CHECK((out.meshes[1] != out.meshes[0])); // the default shape, then the 6 mm cutter
    // Two publications without a step between them share one mesh pointer, so a view can tell by
    // the pointer whether to upload it again.
    CHECK((out.meshes[2] == out.meshes[1]));
    CHECK((out.locations[2] == QVector3D(10, 10, -2)));
    // Untouched tiles are the very lists of the earlier publication; the first data is unchanged.
    const auto& tiles = out.data[2]->tiles;
    REQUIRE(tiles.size() == first->tiles.size());
    // The cut near (10, 10) does not reach the last tile, so its list is shared and not rebuilt.
    CHECK((tiles.back() == first->tiles.back()));
    CHECK(first->feedLines->empty());
    REQUIRE(out.data[2]->feedLines->lineCount() == 1);

    m.step(0);
    REQUIRE(m.publish());
    CHECK((out.meshes.back() != out.meshes[2]));
    CHECK((out.locations.back() == QVector3D(60, 60, -1)));
    CHECK(out.data.back()->rapidLines->lineCount() == 1);
    // By now the manager has a second feed strip, the move to (60, 60, -1), but the earlier
    // snapshot still holds one. Published lines must not be appended to in place.
    CHECK(out.data[2]->feedLines->lineCount() == 1);
}

TEST_CASE("publications: a taken tile gives up its triangles; a lost context asks for every tile")
{
    Doc d;
    d.addToolpaths(1);
    Run a{0, flat(6), {{Point(10, 10, 5), false}, {Point(10, 10, -2), true}, {Point(30, 10, -2), true}}};
    // Held by pointer so that it can be destroyed below while the published data lives on.
    auto m = std::make_unique<SimulationManager>(nullptr, d.doc.get(), scripted({a}));
    Published out(*m);
    REQUIRE(m->buildActions(d.doc.get(), nullptr));
    m->restart();
    m->step(0);
    REQUIRE(m->publish());
    // A copy of the pointer and not a reference, because remeshAll below adds to out.data, which
    // may move its elements.
    const SimulationDataPtr data = out.data.back();
    REQUIRE((data->tileTaken && data->remeshAll));
    REQUIRE(m->cutsim().meshBytes() > 0);

    // The view has the vertex data of every tile: no triangles are left with the field.
    for (const tri_vec_ptr& tile : data->tiles)
        data->tileTaken(tile);
    CHECK(m->cutsim().meshBytes() == 0);
    REQUIRE(m->publish());
    // The tiles keep their identity after giving up their triangles. A view that compares pointers
    // therefore sees no change and keeps the vertex data it already has.
    for (std::size_t i = 0; i < data->tiles.size(); ++i)
        CHECK(out.data.back()->tiles[i].get() == data->tiles[i].get());

    // Asked for every tile again: one publication of new, whole tiles.
    const std::size_t count = out.data.size();
    // Publishes before it returns, so the new data is already in out.data on the next line.
    CHECK(data->remeshAll());
    REQUIRE(out.data.size() == count + 1);
    for (std::size_t i = 0; i < data->tiles.size(); ++i) {
        CHECK(out.data.back()->tiles[i].get() != data->tiles[i].get());
        CHECK_FALSE(out.data.back()->tiles[i]->empty());
    }

    // The view may outlive the manager.
    const SimulationDataPtr last = out.data.back();
    m.reset();
    // With the manager gone this call must do nothing: the triangles stay in the list, and
    // remeshAll reports false because nobody is left to rebuild.
    last->tileTaken(last->tiles.front());
    CHECK_FALSE(last->tiles.front()->empty());
    CHECK_FALSE(last->remeshAll());
}

TEST_CASE("a failed or cancelled build leaves nothing to simulate")
{
    Doc d;
    Run a{0, flat(6), {{Point(10, 10, 5), false}, {Point(10, 10, -2), true}}};
    SimulationManager m(nullptr, d.doc.get(), scripted({a}, false, false));
    CHECK_FALSE(m.buildActions(d.doc.get(), nullptr));
    CHECK(m.total() == 0);
    // With no moves the run counts as finished, yet progress is 0 and not 1, so the empty total
    // must not be used as a divisor.
    CHECK(m.isFinished());
    CHECK(m.progress() == 0);
    m.restart();
    m.step(10);
    CHECK(m.done() == 0);
    CHECK(m.volumes().empty());

    // Without a writer there is nothing to record either; reset forgets a good build.
    SimulationManager good(nullptr, d.doc.get(), scripted({a}));
    REQUIRE(good.buildActions(d.doc.get(), nullptr));
    CHECK(good.total() == 2);
    // A changed toolpath makes the recorded moves stale, so they are dropped and a new
    // buildActions is needed before anything can be stepped.
    good.onToolpathChanged();
    CHECK(good.total() == 0);
    CHECK(good.sections().empty());
    SimulationHooks none = scripted({a});
    none.writeMoves = nullptr;
    good.setHooks(none);
    CHECK_FALSE(good.buildActions(d.doc.get(), nullptr));
}

TEST_CASE("the cutter mesh follows the shape table")
{
    // Counts triangles for 10 segments round the axis: a disc or tip fan has 10, and a band
    // between two rings has 20.
    auto count = [](const CutterShape& s) { return CutterMeshBuilder(s, 10).build()->size(); };
    // A cylinder: two discs and a band.
    CHECK(count(CutterShape::flat(3, 20)) == 10 + 10 + 20);
    CHECK(count(CutterShape::bull(3, 1, 20)) == 40);
    // A ball: the tip fan and 9 bands, then a disc and a band.
    CHECK(count(CutterShape::ball(3, 20)) == 10 + 9 * 20 + 10 + 20);
    // The taper adds a cone band and a shank band and further discs, 70 triangles in all.
    CutterShape v = CutterShape::flat(0.1, 20);
    v.setTaper(45, 6);
    CHECK(count(v) == 10 + 10 + 20 + 20 + 10);
    CutterShape tb = CutterShape::ball(1, 20);
    tb.setTaper(10, 3);
    CHECK(count(tb) == 10 + 20 + 20 + 10 + 10 + 9 * 20 + 10 + 20);

    // Every vertex of a plain cylinder lies on its radius or axis, between 0 and 45 mm.
    const tri_vec_ptr cylinder = CutterMeshBuilder(CutterShape::flat(3, 20)).build();
    // Checks each corner of each triangle. Radii get a tolerance because they come from rounded
    // sines and cosines, while z is compared exactly. The top is at 45 although the shape was
    // given a length of 20.
    for (const tri& t : *cylinder)
        for (const Pointf& p : {t.a, t.b, t.c}) {
            const double r = std::hypot(p.x, p.y);
            CHECK((r < 1e-5 || std::abs(r - 3) < 1e-4));
            CHECK((p.z == 0 || p.z == 45));
        }
    // A V-bit's shank: 3.175 when the cone top is wider than 3.1, else the cone top.
    auto maxRadiusAtTop = [](const CutterShape& s) {
        // Looks only at the vertices at z = 45, the top of the shank. The casts to double are
        // needed because std::max takes both arguments as one type.
        double r = 0;
        const tri_vec_ptr mesh = CutterMeshBuilder(s).build();
        for (const tri& t : *mesh)
            for (const Pointf& p : {t.a, t.b, t.c})
                if (p.z == 45)
                    r = std::max(r, std::hypot(double(p.x), double(p.y)));
        return r;
    };
    // The taper's second value is a radius here: 6 is above 3.1 and gives a shank of 3.175, while
    // 3.0 below stays 3.0.
    CHECK(maxRadiusAtTop(v) == doctest::Approx(3.175).epsilon(1e-5));
    CutterShape narrow = CutterShape::flat(0.1, 20);
    narrow.setTaper(45, 3.0);
    CHECK(maxRadiusAtTop(narrow) == doctest::Approx(3.0).epsilon(1e-5));
    // The ball's sphere rests on z = 0 and reaches z = 2r at its top ring.
    double lowest = 1e9;
    const tri_vec_ptr ballMesh = CutterMeshBuilder(CutterShape::ball(3, 20)).build();
    for (const tri& t : *ballMesh)
        lowest = std::min({lowest, double(t.a.z), double(t.b.z), double(t.c.z)});
    CHECK(lowest == 0);
}

TEST_CASE("stepping, publishing and restarting from three threads")
{
    Doc d;
    d.addToolpaths(1);
    Run r{0, flat(3), {}};
    for (int i = 0; i < 10000; ++i) {
        // The path runs back and forth in rows of 90 moves, 0.8 mm apart; i / 90 is an integer
        // division and gives the row. Row 0 goes from x = 5 to 94, row 1 from 95 back to 6, and
        // the last row, 111, lies at y = 93.8.
        const double y = 5 + (i / 90) * 0.8,
                     x = 5 + (i % 90) * (((i / 90) % 2) ? -1 : 1) + ((i / 90) % 2 ? 90 : 0);
        // Each 500th move, beginning with the first, is a rapid at z = 5, so the run has 20 rapids
        // and its strips keep changing kind.
        r.moves.push_back({Point(x, y, i % 500 == 0 ? 5 : -1), i % 500 != 0});
    }
    SimulationManager m(nullptr, d.doc.get(), scripted({r}));
    Published out(m);
    REQUIRE(m.buildActions(d.doc.get(), nullptr));
    m.restart();

    std::atomic<bool> restarted{false};
    std::atomic<bool> stop{false};
    std::atomic<int> publications{0};
    std::thread stepper([&] {
        // restarted has to be read before isFinished. In the other order a finish seen just before
        // the last restart could end the loop and leave that final run uncut.
        while (!(restarted.load() && m.isFinished()))
            m.step(100);
    });
    std::thread publisher([&] {
        while (!stop.load())
            publications += m.publish() ? 1 : 0;
    });
    std::thread restarter([&] {
        for (int i = 0; i < 3; ++i) {
            // Waits for at least 1500 moves, so that each restart falls on a run with progress to
            // throw away and not on an untouched field.
            while (m.done() < 1500 && !m.isFinished())
                std::this_thread::yield();
            m.restart();
        }
        // Set only after the third restart, which tells the stepper that the next finish is the
        // final one.
        restarted = true;
    });
    restarter.join();
    stepper.join();
    // The publisher loops until this is set, so it must come before its join. Setting it after the
    // stepper has ended keeps publishing overlapped with the cutting to the last move.
    stop = true;
    publisher.join();

    CHECK(m.done() == 10000);
    CHECK(m.volumes().size() == 1);
    CHECK(m.volumes()[0].second > 0);
    CHECK(publications.load() > 0);
    // The publications made on the other threads arrive on the owning thread.
    QCoreApplication::processEvents();
    // Each publication emits both signals, so data and meshes must arrive in equal numbers.
    CHECK((out.data.size() == out.meshes.size()));
    // More may arrive than the publisher counted, because the four restarts publish too.
    CHECK(static_cast<int>(out.data.size()) >= publications.load());
    // A strip holds its start and at least one move, so even a snapshot taken in the middle of a
    // run must not show a line of a single point.
    for (const auto& data : out.data)
        for (const auto& line : data->feedLines->lines())
            CHECK(line.Size() >= 2);
}
