// The recorder and the manager fed from a design's calculated toolpaths, checked against
// LinuxCNC's interpreter and against the pocket's own size.
#include "simfixture.h"

#include "cad2d/Parameter.h"
#include "document/ElementHelpers.h"
#include "simulation/SimulationManager.h"
#include "simulation/cutting/CutsimActionOutput.h"
#include "toolpaths/ToolpathTile.h"
#include "toolpaths/kinds/ContourToolpath.h"
#include "toolpaths/kinds/PocketToolpath.h"

#include <doctest/doctest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

using namespace sim;
using namespace simtest;

namespace {

// The same moves as G-code: rapids as G0, feeds as G1, arcs split as the recorder splits them.
class GcodeText : public COutput
{
public:
    // G90 makes the coordinates absolute, which write() relies on: it sends full positions, not
    // distances. The other codes set millimetres and the XY plane and cancel any offset or canned
    // cycle.
    explicit GcodeText(double stockTop) : m_top(stockTop) { text << "G21 G90 G17 G40 G49 G80\n"; }

    // The retract height counts from the stock top, not from zero, so SetRetractHeight has to come
    // before the toolpaths are played. X and Y stay where the last move left them.
    void Retract() override { rapid(Point(m_at.x, m_at.y, m_top + m_retract)); }
    void Plunge(double z) override { feed(Point(m_at.x, m_at.y, z)); }
    void Rapid(const Point& p) override { rapid(p); }
    void RapidXY(const Point& p) override { rapid(Point(p.x, p.y, m_at.z)); }
    void RapidZ(double z) override { rapid(Point(m_at.x, m_at.y, z)); }
    void Linear(const Point& p) override { feed(p); }
    // The text has no G2 or G3, since every move passes through rapid() or feed(). The interpreter
    // therefore reports straight moves that can be paired one to one with the recorder's.
    void ArcXY(const Point& c, const Point& s, const Point& e, bool ccw) override
    {
        ArcToLines(c, s, e, ccw, 0.001);
    }
    void RotateFullTurn() override {}
    void SetSpindleSpeed(int) override {}
    bool QueryFlag() override { return false; }
    void SetPlungeRate(double) override {}
    void SetRapidRate(double) override {}
    // A G1 with no positive feed rate is an error to the interpreter, so zero or a negative rate
    // becomes 100.
    void SetFeedrate(double rate) override { m_feed = rate > 0 ? rate : 100; }
    void SetRetractHeight(double z) override { m_retract = z; }
    double GetRetractHeight() override { return m_retract; }
    bool SetTool(std::shared_ptr<const CTool>) override
    {
        m_tool = true;
        return true;
    }
    bool IsPostProcessor() override { return true; }

    std::ostringstream text;

private:
    // Moves before the first tool move no cutter: the recorder keeps none of them either.
    void rapid(const Point& p) { write("G0", p, false); }
    void feed(const Point& p) { write("G1", p, true); }
    void write(const char* code, const Point& p, bool withFeed)
    {
        // The position is kept even when nothing is written, because Retract, Plunge, RapidXY and
        // RapidZ take their missing coordinates from it. Returning first would start them from a
        // stale place once the tool is set.
        m_at = p;
        if (!m_tool)
            return;
        char line[160];
        // Five decimals round by at most 0.000005, far below the 0.001 the comparison allows.
        std::snprintf(line, sizeof line, "%s X%.5f Y%.5f Z%.5f", code, p.x, p.y, p.z);
        text << line;
        if (withFeed)
            text << " F" << m_feed;
        text << "\n";
    }

    double m_top;
    double m_retract = 0;
    double m_feed = 100;
    bool m_tool = false;
    Point m_at;
};

// Collects, in output order, the first three arguments of each printed CALL. For
// "STRAIGHT_FEED(1.0, 2.0, -3.0, 0.0)" it yields (1, 2, -3) and ignores the rest. The bracket in
// the search keeps out longer names that merely begin with CALL.
std::vector<Point> interpreted(const std::string& output, const std::string& call)
{
    std::vector<Point> out;
    std::istringstream in(output);
    for (std::string l; std::getline(in, l);) {
        const std::size_t at = l.find(call + "(");
        if (at == std::string::npos)
            continue;
        Point p;
        char comma;
        std::istringstream args(l.substr(at + call.size() + 1));
        args >> p.x >> comma >> p.y >> comma >> p.z;
        out.push_back(p);
    }
    return out;
}

// Depths count downwards from the stock top, so "3" means a floor at z = -3. With a stepdown of 2
// that depth is more than one step away. The tool is edited as a local object and has to be set
// back.
template <class Toolpath> void setUp(Toolpath* t, double diameter, const char* depth)
{
    qvTool tool = t->tool();
    tool.setDiameter(diameter);
    t->setTool(tool);
    t->setStepdown(2);
    t->setStartDepth(Parameter(std::string("0")));
    t->setEndDepth(Parameter(std::string(depth)));
}

// A pocket inside a circle of radius 30 about (60, 60) and a contour around a square.
struct Design : CadDoc
{
    // The order matters to the tests: the pocket is added first and so has index 0, the contour
    // index 1.
    Design() : CadDoc(120, 120, 10)
    {
        auto circle = createCircleElement(60, 60, 30);
        doc->addElement(circle);
        doc->selectElements({circle});
        pocket = doc->toolpathManager().addPocketToolpath("{pocket}", nullptr);
        REQUIRE(pocket);
        setUp(pocket, 6, "3");
        pocket->setStepover(2.4);

        auto square = createPolygonElement(QPolygonF(
            QVector<QPointF>{QPointF(5, 5), QPointF(25, 5), QPointF(25, 25), QPointF(5, 25), QPointF(5, 5)}));
        doc->addElement(square);
        // The add calls name no element, so the selection must hold the square alone before the
        // contour is added.
        doc->deselectElements({circle});
        doc->selectElements({square});
        contour = doc->toolpathManager().addContourToolpath("{contour}", nullptr);
        REQUIRE(contour);
        setUp(contour, 3, "2");
    }
    // Has to run before the toolpaths are played or handed to a manager. The error codes are
    // checked apart from the returned success.
    void calculate()
    {
        const auto context = doc->toolpathManager().expressionContext();
        REQUIRE(pocket->calculate(ToolpathTile(), context, true));
        REQUIRE(contour->calculate(ToolpathTile(), context, true));
        REQUIRE(pocket->errorCode() == 0);
        REQUIRE(contour->errorCode() == 0);
    }

    PocketToolpath* pocket = nullptr;
    ContourToolpath* contour = nullptr;
};

} // namespace

TEST_CASE("the recorded end points of two toolpaths are those LinuxCNC reads from the same moves")
{
    Design d;
    d.calculate();
    const vx::Bounds box = d.doc->stockBox();

    CutsimActionOutput recorder(box.GetMin(), box.GetMax());
    recorder.SetRetractHeight(d.doc->retractHeight());
    recorder.SetFeedrate(100);
    REQUIRE(playToolpaths(d.doc.get(), true, &recorder, nullptr));
    // One section for each toolpath, in the order they were added.
    REQUIRE(recorder.sections.size() == 2);
    CHECK(recorder.sections[0].toolpathIndex == 0);
    CHECK(recorder.sections[1].toolpathIndex == 1);

    GcodeText gcode(box.GetMax().z);
    gcode.SetRetractHeight(d.doc->retractHeight());
    REQUIRE(playToolpaths(d.doc.get(), true, &gcode, nullptr));
    gcode.text << "M2\n";

    tsupport::TempDir dir;
    const std::string path = dir.file("job.ngc");
    tsupport::WriteBytes(path, gcode.text.str());
    const tsupport::ProcessResult run = tsupport::RunRs274({"-g", path});
    REQUIRE(run.exitCode == 0);

    std::vector<Point> feeds, rapids;
    // Feeds and rapids are split because the interpreter prints them as different calls. Order is
    // compared within each kind, not between the two.
    for (const CutsimSection& s : recorder.sections)
        for (const CutsimMove& m : s.moves)
            (m.feed > 0 ? feeds : rapids).push_back(Point(m.position));
    const std::vector<Point> linuxFeeds = interpreted(run.out, "STRAIGHT_FEED");
    const std::vector<Point> linuxRapids = interpreted(run.out, "STRAIGHT_TRAVERSE");
    // Guards against a comparison that passes because hardly anything was recorded.
    CHECK(feeds.size() > 100);
    // The loops below index both lists with one counter, so unequal lengths must stop the test
    // here.
    REQUIRE(feeds.size() == linuxFeeds.size());
    REQUIRE(rapids.size() == linuxRapids.size());
    auto near = [](const Point& a, const Point& b) {
        return std::abs(a.x - b.x) <= 0.001 && std::abs(a.y - b.y) <= 0.001 && std::abs(a.z - b.z) <= 0.001;
    };
    int off = 0;
    for (std::size_t i = 0; i < feeds.size(); ++i)
        off += near(feeds[i], linuxFeeds[i]) ? 0 : 1;
    for (std::size_t i = 0; i < rapids.size(); ++i)
        off += near(rapids[i], linuxRapids[i]) ? 0 : 1;
    CHECK(off == 0);
    // The last move is the writer's retract: to the stock top plus the retract height.
    CHECK(rapids.back().z == doctest::Approx(box.GetMax().z + d.doc->retractHeight()));
}

TEST_CASE("a calculated pocket removes its area times its depth")
{
    Design d;
    d.calculate();
    // Only the pocket takes part: the contour is switched off and writes nothing.
    d.contour->setEnabled(false);

    SimulationManager m(nullptr, d.doc.get(), documentHooks(true));
    REQUIRE(m.buildActions(d.doc.get(), std::make_shared<vx::progress>()));
    m.restart();
    CHECK(m.cutsim().width() == 2048);
    while (!m.isFinished())
        m.step(2000);
    const auto volumes = m.volumes();
    REQUIRE(volumes.size() >= 1);
    CHECK(volumes[0].first == d.pocket->name().toStdString());
    // π · 30² · 3 is about 8482, so the 1 % tolerance allows roughly 85 either way.
    const double expected = M_PI * 30 * 30 * 3;
    CHECK(volumes[0].second == doctest::Approx(expected).epsilon(0.01));
}

TEST_CASE("a killed progress tree leaves the manager without moves")
{
    Design d;
    d.calculate();
    SimulationManager m(nullptr, d.doc.get(), documentHooks(false));
    auto progress = std::make_shared<vx::progress>();
    // Both toolpaths are calculated and enabled, so the empty result comes from the kill and not
    // from a job without moves. With isFinished() true, a loop that steps until the end stops at
    // once.
    progress->Kill();
    CHECK_FALSE(m.buildActions(d.doc.get(), progress));
    CHECK(m.total() == 0);
    CHECK(m.isFinished());
}
