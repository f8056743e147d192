/*
 * Pins the default values of a 2D operation and the tool it announces, using a minimal subclass.
 * Each case sets fields of the base class, asks AnnouncedTool for a tool and compares its
 * dimensions and speed.
 */
#include "machining/Tool.h"
#include "operations/MachineOp2d.h"

#include <doctest/doctest.h>

namespace {

// The smallest concrete operation: the base's members and announced tool are what is tested.
class BareOp : public CMachineOp2d
{
public:
    // The overrides exist only to make the class instantiable; none of the tests calls them.
    bool Calculate(std::shared_ptr<vx::progress>) override { return true; }
    bool Output(const Point&, COutput*, std::shared_ptr<vx::progress>, double) override { return true; }
    std::wstring GetName() override { return L"Bare"; }
    void ClearResults() override { m_results.clear(); }
    void Reset() override { ClearResults(); }
    void Hook() override {}
    const char* GetTypeKey() override { return "bare"; }
    std::vector<CPolyline>& GetResults() override { return m_results; }

private:
    std::vector<CPolyline> m_results;
};

} // namespace

TEST_CASE("a fresh 2D operation announces a flat 3.175 mm tool 102 at 1000 rpm, feeds 10")
{
    BareOp op;
    CHECK(op.feeds.GetFeedrate() == 10.0);
    CHECK(op.feeds.GetPlungeRate() == 10.0);
    CHECK(op.tolerance == 0.01);
    CHECK(op.name.empty());
    const auto tool = op.AnnouncedTool();
    // Stops before the pointer is used if no tool was announced.
    REQUIRE(static_cast<bool>(tool));
    CHECK(tool->GetToolNumber() == 102);
    CHECK(tool->GetDiameter() == doctest::Approx(3.175));
    CHECK(tool->GetCornerRadius() == 0.0);
    CHECK(tool->GetRpm() == 1000);
    CHECK_FALSE(tool->IsInch());
}

TEST_CASE("the announced tool follows the tool parameters and the feeds' rpm")
{
    BareOp op;
    SUBCASE("ball nose: corner radius is half the diameter")
    {
        // With this shape code the corner radius follows from the diameter, 6 / 2 = 3. The speed
        // is set on the feeds, not on the tool.
        op.tool.shapeCode = 1;
        op.tool.diameter = 6.0;
        op.feeds.SetRpm(18000);
        const auto tool = op.AnnouncedTool();
        CHECK(tool->GetCornerRadius() == doctest::Approx(3.0));
        CHECK(tool->GetRpm() == 18000);
    }
    SUBCASE("vee cutter of 60 degrees and 6.35 mm")
    {
        // A taper angle changes what the diameter means: the 6.35 set here comes out as the shaft,
        // and the announced diameter is the small tip of 0.025.
        op.tool.taperAngle = 60.0;
        op.tool.diameter = 6.35;
        const auto tool = op.AnnouncedTool();
        CHECK(tool->GetDiameter() == doctest::Approx(0.025));
        CHECK(tool->GetShaftDiameter() == doctest::Approx(6.35));
        CHECK(tool->GetFluteLength() == doctest::Approx(10.0));
    }
}
