#include "relief3d_fixture.h"
#include "toolpaths/kinds/FacingToolpath.h"
#include "toolpaths/kinds/Finish3DToolpath.h"
#include "toolpaths/kinds/Rough3DToolpath.h"

#include "base/threads/ThreadPool.h"

#include <doctest/doctest.h>

using fixture::TestDocument;

namespace {

// A 2 mm tool of the kind's usual shape over the square "sq", ready to calculate.
void prepare(LinkedToolpath& t)
{
    const bool finishing = dynamic_cast<Finish3DToolpath*>(&t) != nullptr;
    t.setTool(relief3d::makeTool(finishing ? qvTool::BallMill : qvTool::EndMill, 2.0));
    t.setElementIds({"sq"});
    t.setStepover(1.0);
    t.setStepdown(1.0);
    t.setEndDepth(Parameter("1"));
}

} // namespace

TEST_CASE("a relief change invalidates both 3D kinds and no 2D kind of the document")
{
    TestDocument doc;
    relief3d::flatRelief(doc, 1.0, 3.0);
    const std::vector<std::shared_ptr<IToolpath>> all = {Rough3DToolpath::create(&doc, "{rough}"),
                                                         Finish3DToolpath::create(&doc, "{finish}"),
                                                         FacingToolpath::create(&doc, "{facing}")};
    for (const auto& t : all) {
        prepare(static_cast<LinkedToolpath&>(*t));
        REQUIRE(t->calculate(ToolpathTile(), relief3d::contextWithThickness(3.0), true));
        REQUIRE(t->isValid());
    }
    int changed = 0;
    // The connections end with the test; the toolpaths die later on the event loop.
    QObject scope;
    for (const auto& t : all)
        QObject::connect(t.get(), &IToolpath::toolpathValidChanged, &scope,
                         [&changed](IToolpath*) { ++changed; });
    for (const auto& t : all)
        t->reliefChanged();
    CHECK_FALSE(all[0]->isValid());
    CHECK_FALSE(all[1]->isValid());
    CHECK(all[0]->hasPendingResult());
    CHECK(all[1]->hasPendingResult());
    CHECK(all[2]->isValid());
    CHECK(changed == 2);
}

TEST_CASE_TEMPLATE("a 3D calculation in the pool works on the relief taken when it started", T,
                   Rough3DToolpath, Finish3DToolpath)
{
    TestDocument doc;
    relief3d::flatRelief(doc, 1.0, 3.0);
    auto t = relief3d::make<T>(doc);
    prepare(*t);
    vx::ThreadPool pool(2);
    const auto context = relief3d::contextWithThickness(3.0);
    REQUIRE(t->calculateInThreadPool(ToolpathTile(), context, pool, false));
    // The document's model may change after the start; the job never reads it.
    doc.relief3d = ReliefSnapshot();
    REQUIRE(fixture::waitFor([&] { return !t->isCalculating() && !t->hasPendingResult(); }));
    CHECK(t->errorCode() == 0);
    CHECK_FALSE(t->paths().empty());
    // The next start takes the document's state again.
    t->reliefChanged();
    fixture::managerPass(*t, pool, context);
    REQUIRE(fixture::waitFor([&] { return !t->isCalculating() && t->errorCode() != 0; }));
    CHECK(t->errorMessage() == "No 3D model to machine");
    CHECK(t->paths().empty());
}

TEST_CASE_TEMPLATE("undo of a 3D toolpath edit restores the name, the settings and the selection", T,
                   Rough3DToolpath, Finish3DToolpath)
{
    TestDocument doc;
    doc.addSquare("a", 0, 0, 5);
    doc.addSquare("b", 10, 0, 5);
    auto t = relief3d::make<T>(doc);
    t->setElementIds({"a"});
    t->setStepover(2.0);
    const QString before = t->name();
    auto restore = t->restoreStateAction();
    t->setName("Renamed");
    t->setStepover(4.0);
    t->setElementIds({"b"});
    REQUIRE(restore(&doc));
    CHECK(t->name() == before);
    CHECK(t->stepover() == doctest::Approx(2.0));
    CHECK(t->elementIds() == QStringList{"a"});
    CHECK_FALSE(t->isValid());
    // A toolpath that is gone is not restored.
    t.reset();
    CHECK_FALSE(restore(&doc));
}

TEST_CASE("both 3D kinds over a hemisphere, against a brute-force drop in numpy" *
          doctest::test_suite("slow"))
{
    // Radius 20 on a 60 × 60 stock 25 thick, grid 0.25. Finishing: 6 mm ball, stepover 0.5, no
    // stock, every point on the ball's drop within the tolerance. Roughing: 6 mm end mill,
    // stepdown 3, stock 0.5, every point at least the stock minus the tolerance above the end
    // mill's drop.
    const double cell = 0.25, thickness = 25.0;
    auto grid = relief3d::hemisphere(cell);
    TestDocument doc;
    relief3d::setRelief(doc, grid, cell, thickness);
    doc.addSquare("stock", 0, 0, 60);
    struct Case
    {
        std::string name;
        std::shared_ptr<LinkedToolpath> toolpath;
        int toolType;
        double stepover, stepdown, stock, tolerance;
        double lowestGap, highestGap;
    };
    const std::vector<Case> cases = {
        {"finish", relief3d::make<Finish3DToolpath>(doc), qvTool::BallMill, 0.5, 1.0, 0.0, 0.01, -0.01, 0.01},
        {"rough", relief3d::make<Rough3DToolpath>(doc), qvTool::EndMill, 2.5, 3.0, 0.5, 0.05, 0.45, 1e9},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        LinkedToolpath& t = *c.toolpath;
        t.setTool(relief3d::makeTool(c.toolType, 6.0));
        t.setElementIds({"stock"});
        t.setStepover(c.stepover);
        t.setStepdown(c.stepdown);
        t.setStockToLeave(c.stock);
        relief3d::setTolerance(t, c.tolerance);
        REQUIRE(t.calculate(ToolpathTile(), relief3d::contextWithThickness(thickness), true));
        REQUIRE(t.errorCode() == 0);
        holes::GcodeOutput out;
        REQUIRE(t.output(Point(), &out, nullptr, false, 5.0));
        const std::vector<Point> points = relief3d::cuttingPoints(out, thickness, 5.0);
        REQUIRE(points.size() > 100);
        double lowest = 0, highest = 0;
        relief3d::numpyDropGap(*grid, cell, 3.0, c.toolType == qvTool::BallMill, points, lowest, highest);
        MESSAGE(c.name, ": ", points.size(), " points, height above the drop ", lowest, " .. ", highest);
        CHECK(lowest >= c.lowestGap);
        CHECK(highest <= c.highestGap);
        relief3d::rs274(out);
    }
}

TEST_CASE_TEMPLATE("a 3D tile without cuts writes no tool section", T, Rough3DToolpath, Finish3DToolpath)
{
    // A tool section with nothing in it can still make the post ask for a tool change.
    TestDocument doc;
    relief3d::flatRelief(doc, 1.0, 3.0);
    auto t = relief3d::make<T>(doc);
    prepare(*t);
    REQUIRE(t->calculate(holes::tile(50, 50, 60, 60), relief3d::contextWithThickness(3.0), true));
    REQUIRE(t->isValid());
    REQUIRE(t->errorCode() == 0);
    holes::GcodeOutput out;
    auto progress = std::make_shared<vx::progress>();
    CHECK(t->output(Point(), &out, progress, false, 5.0));
    CHECK(out.tools == 0);
    CHECK(out.moves.empty());
    CHECK(progress->GetPercentComplete() == doctest::Approx(1.0));

    // The same toolpath over its square still announces its tool.
    REQUIRE(t->calculate(ToolpathTile(), relief3d::contextWithThickness(3.0), true));
    holes::GcodeOutput whole;
    CHECK(t->output(Point(), &whole, nullptr, false, 5.0));
    CHECK(whole.tools == 1);
    CHECK_FALSE(whole.moves.empty());
}
