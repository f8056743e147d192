/*
 * Checks the behaviour shared by machine operations, using the drilling operation as the concrete
 * kind: creation by name or from JSON, ids, tolerance, recalculation marks, description and
 * output. Names lead to factory functions in a registry that lives as long as the process, so
 * entries added by one test remain visible to the others. Output tests first calculate an
 * operation and then send its moves to a recorder, whose list of calls shows what was written and
 * where it stopped. A progress node carries cancellation in and completion out.
 */
#include "base/serial/json_value.h"
#include "base/threads/progress.h"
#include "geom/json_archive.h"
#include "machining/MachineRegion.h"
#include "machining/Tool.h"
#include "mops/MachineOp.h"
#include "mops/vxOpDrilling.h"
#include "recording_output.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// The kinds the program registers; names registered by these tests start with "test.".
const std::set<std::string> kKinds = {"compositefinish", "drilling", "parallelfinish",
                                      "parallelrough",   "pencil",   "waterline"};

// Searches the list of names instead of creating an operation, so the question can be asked
// without running a factory.
bool IsRegistered(const std::string& name)
{
    const auto names = CMachineOp::RegisteredNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

MachineRegion::Polylines Square(float lo, float hi)
{
    return MachineRegion::Polylines({CPolylinef({lo, lo, 0}, {hi, lo, 0}, {hi, hi, 0}, {lo, hi, 0})});
}

// A drilling operation with `count` locations inside the square 0..100, calculated.
std::shared_ptr<vxOpDrilling> Drilled(int count)
{
    auto op = std::make_shared<vxOpDrilling>();
    // The locations lie at x = 1, 2, 3 and so on with y = 2, which keeps them strictly inside the
    // square for counts up to 99.
    for (int i = 0; i < count; ++i)
        op->AddLocation(1.0 + i, 2.0, -1.0);
    REQUIRE(op->Calculate(nullptr, nullptr, vx::Bounds(), Square(0, 100), Point(0, 0, 0), nullptr));
    return op;
}

// Kills its progress node when the given call number arrives.
class KillingOutput : public RecordingOutput
{
public:
    KillingOutput(std::shared_ptr<vx::progress> node, std::size_t killAt) : m_node(node), m_killAt(killAt) {}
    void Drill(double z) override
    {
        // The call is recorded before the count is compared, so killAt numbers the drill itself,
        // starting at 1 and counting calls of other kinds too. Only drills make the comparison: a
        // number that falls on a rapid or a retract would never kill the node.
        RecordingOutput::Drill(z);
        if (calls.size() == m_killAt)
            m_node->Kill();
    }

private:
    std::shared_ptr<vx::progress> m_node;
    std::size_t m_killAt;
};

} // namespace

TEST_CASE("The registry lists the kinds linked into the program and makes them by name")
{
    // Registered from a static initialiser: present only because the whole library is linked.
    CHECK(IsRegistered("drilling"));
    const auto names = CMachineOp::RegisteredNames();
    CHECK(std::is_sorted(names.begin(), names.end()));
    for (const std::string& name : names) {
        CAPTURE(name);
        // Entries made by other tests stay registered and may use another type key than their
        // name, so they are skipped whatever order the tests run in.
        if (name.rfind("test.", 0) == 0)
            continue;
        // A newly linked kind has to be added to kKinds or this fails. The reverse is not
        // required: a kind in the set may be absent from the program.
        CHECK(kKinds.count(name) == 1);
        auto op = CMachineOp::Create(name);
        // The second pair of parentheses turns the comparison into a plain bool, so doctest does
        // not take it apart and try to print the pointers.
        REQUIRE((op != nullptr));
        CHECK(std::string(op->GetTypeKey()) == name);
        CHECK(op->NeedsCalculation());
        CHECK((CMachineOp::ToMachineOp3D(op.get()) != nullptr));
        CHECK((CMachineOp::ToMachineOp2D(op.get()) == nullptr));
    }

    struct Case
    {
        const char* name;
        bool made;
    };
    // "pencil" is made exactly when its kind is linked in; names compare case and all.
    const Case cases[] = {
        {"drilling", true}, {"Drilling", false}, {"pencil", IsRegistered("pencil")},
        {"Pencil", false},  {"", false},         {"drilling ", false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        auto op = CMachineOp::Create(c.name);
        CHECK(((op != nullptr) == c.made));
        if (op)
            CHECK(std::string(op->GetTypeKey()) == c.name);
    }
    // The casts give the null pointer a type, non-const here and const below. Both forms have to
    // pass null through.
    CHECK((CMachineOp::ToMachineOp3D(static_cast<CMachineOp*>(nullptr)) == nullptr));
    CHECK((CMachineOp::ToMachineOp2D(static_cast<const CMachineOp*>(nullptr)) == nullptr));
}

TEST_CASE("A second registration under a name replaces the first")
{
    // The registry keeps the function and calls it on Create, so the description tells which of
    // the two registrations is in force.
    CMachineOp::Register("test.replace", []() -> std::shared_ptr<CMachineOp> {
        auto op = std::make_shared<vxOpDrilling>();
        op->SetDescription(L"first");
        return op;
    });
    CHECK(CMachineOp::Create("test.replace")->GetDescription() == L"first");
    CMachineOp::Register("test.replace", []() -> std::shared_ptr<CMachineOp> {
        auto op = std::make_shared<vxOpDrilling>();
        op->SetDescription(L"second");
        return op;
    });
    CHECK(CMachineOp::Create("test.replace")->GetDescription() == L"second");
    const auto names = CMachineOp::RegisteredNames();
    // The name must appear once; a registry that kept both entries would list it twice.
    CHECK(std::count(names.begin(), names.end(), "test.replace") == 1);
}

TEST_CASE("CreateFromJson needs a registered type and a successful read")
{
    auto parse = [](const char* text) {
        vx::json_value v;
        REQUIRE(v.Parse(text));
        return v;
    };
    // No type, a type that is not a string and a type in the wrong case are all refused with a
    // null pointer.
    CHECK((CMachineOp::CreateFromJson(parse(R"({"tolerance": 0.1})")) == nullptr));
    CHECK((CMachineOp::CreateFromJson(parse(R"({"type": 7})")) == nullptr));
    CHECK((CMachineOp::CreateFromJson(parse(R"({"type": "Drilling"})")) == nullptr));
    auto op = CMachineOp::CreateFromJson(parse(R"({"type": "drilling", "rpm": 12000})"));
    REQUIRE((op != nullptr));
    CHECK(op->GetSpindleSpeed() == 12000);

    // The archive hook: loading makes the operation, saving writes it, an empty pointer writes nothing.
    vx::json_value v = parse(R"({"type": "drilling", "description": "holes"})");
    std::shared_ptr<CMachineOp> held;
    CHECK(vx::json_archive::MachineOp(v, vx::json_archive::kLoad, held));
    REQUIRE((held != nullptr));
    CHECK(held->GetDescription() == L"holes");
    vx::json_value written;
    CHECK(vx::json_archive::MachineOp(written, vx::json_archive::kSave, held));
    std::string type;
    CHECK(written.Get("type").GetString(type));
    CHECK(type == "drilling");
    std::shared_ptr<CMachineOp> empty;
    // A member already present shows that saving an empty pointer leaves the value alone as well
    // as returning false.
    vx::json_value untouched = parse(R"({"keep": 1})");
    CHECK_FALSE(vx::json_archive::MachineOp(untouched, vx::json_archive::kSave, empty));
    CHECK(untouched.HasMember("keep"));
    vx::json_value bad = parse(R"({"type": "nothing"})");
    // The pointer is filled beforehand so that the null afterwards proves a failed load drops the
    // old operation and does not leave it in place.
    held = std::make_shared<vxOpDrilling>();
    CHECK_FALSE(vx::json_archive::MachineOp(bad, vx::json_archive::kLoad, held));
    CHECK((held == nullptr));
}

TEST_CASE("Ids: short ones are replaced, longer ones kept")
{
    vxOpDrilling op;
    const std::string fresh = op.GetId();
    CHECK(fresh.size() == 64);
    CHECK(vxOpDrilling().GetId() != fresh);

    struct Case
    {
        std::string id;
        bool kept;
    };
    // The boundary lies between five and six characters: "abcde" is replaced by a new id of 64
    // characters, "abcdef" is kept.
    const Case cases[] = {{"", false}, {"abcd", false}, {"abcde", false}, {"abcdef", true}, {fresh, true}};
    for (const Case& c : cases) {
        CAPTURE(c.id);
        // Read again for every case, so a replacement must differ from the id held just before it,
        // including one generated by the previous case.
        const std::string before = op.GetId();
        op.SetId(c.id);
        if (c.kept) {
            CHECK(op.GetId() == c.id);
        } else {
            CHECK(op.GetId().size() == 64);
            CHECK(op.GetId() != before);
        }
    }
    const std::string before = op.GetId();
    op.NewId();
    CHECK(op.GetId() != before);
}

TEST_CASE("Tolerance floor and recalculation marks")
{
    struct Case
    {
        Dimension given;
        double storedMM;
    };
    // The floor of 0.001 mm applies after conversion: 0.00001 inch is 0.000254 mm and is raised,
    // while 0.001 inch is 0.0254 mm and stays. Zero, negative and default dimensions end up on the
    // floor too.
    const Case cases[] = {
        {Dimension::FromMM(0.0005), 0.001},
        {Dimension::FromMM(0.001), 0.001},
        {Dimension::FromMM(0.0011), 0.0011},
        {Dimension::FromMM(0.0), 0.001},
        {Dimension::FromMM(-1.0), 0.001},
        {Dimension(Dimension::Inch, 0.001), 0.0254},
        {Dimension(Dimension::Inch, 0.00001), 0.001},
        {Dimension(), 0.001},
    };
    for (const Case& c : cases) {
        CAPTURE(c.storedMM);
        vxOpDrilling op;
        // A new operation already needs calculation, so the mark must be cleared first or the
        // check after SetTolerance would pass without it.
        op.ClearNeedsCalculation();
        op.SetTolerance(c.given);
        CHECK(op.GetTolerance().GetMM() == doctest::Approx(c.storedMM).epsilon(1e-12));
        CHECK(op.NeedsCalculation());
    }

    vxOpDrilling op;
    // Feed, plunge rate, spindle speed and the two switches leave the calculated moves valid, so
    // none of them may set the mark.
    op.ClearNeedsCalculation();
    op.SetFeedrateMM(100);
    op.SetPlungeRateMM(50);
    op.SetSpindleSpeed(9000);
    op.SetEnabled(false);
    op.SetOutputEnabled(false);
    CHECK_FALSE(op.NeedsCalculation());
    CHECK(op.GetPlungeRate().GetMM() == doctest::Approx(50));
    CHECK(op.GetPlungeRate().IsMM());
    op.SetRegion(Square(0, 1));
    op.ClearRegion();
    CHECK_FALSE(op.NeedsCalculation()); // drilling keeps no region of its own
    // The operation had no tool before either: the call sets the mark even though the tool does
    // not change.
    op.SetTool(nullptr);
    CHECK(op.NeedsCalculation());
}

TEST_CASE("Output: disabled writes nothing, enabled writes the comment and every move")
{
    struct Case
    {
        bool enabled;
        bool outputEnabled;
        int locations;
        std::size_t calls;
    };
    // An enabled operation writes one comment and three calls per location, so two locations give
    // 1 + 2 * 3 = 7 and none gives 1. Either switch being off suppresses the comment too.
    const Case cases[] = {
        {false, true, 2, 0}, {true, false, 2, 0}, {false, false, 0, 0},
        {true, true, 0, 1},  {true, true, 2, 7},
    };
    for (const Case& c : cases) {
        CAPTURE(c.enabled);
        CAPTURE(c.outputEnabled);
        CAPTURE(c.locations);
        auto op = Drilled(c.locations);
        op->SetEnabled(c.enabled);
        op->SetOutputEnabled(c.outputEnabled);
        RecordingOutput out;
        auto node = std::make_shared<vx::progress>();
        CHECK(op->Output(out, node));
        CHECK(out.calls.size() == c.calls);
        // Progress must finish even when nothing is written, and a disabled operation still
        // reports success.
        CHECK(node->IsComplete());
        if (!out.calls.empty())
            CHECK(out.calls[0] == "Comment Drilling");
    }
}

TEST_CASE("Output stops after the move during which progress was killed")
{
    auto op = Drilled(3);
    auto node = std::make_shared<vx::progress>();
    // Calls: comment, then rapid, drill, retract per location; killed at the second drill (call 6).
    KillingOutput out(node, 6);
    // The second location's retract would be call 7 of 10. It is not written, so the node is
    // looked at between the moves of a location and not just between locations.
    CHECK_FALSE(op->Output(out, node));
    CHECK(out.calls.size() == 6);
    CHECK(out.calls.back().rfind("Drill", 0) == 0);

    // A cancel given before the output starts is not lost by its reset: one move goes out.
    auto early = std::make_shared<vx::progress>();
    early->Kill();
    RecordingOutput rest;
    CHECK_FALSE(op->Output(rest, early));
    // The two calls are the comment and the first rapid.
    CHECK(rest.calls.size() == 2);
}

TEST_CASE("Description falls back to the kind's text")
{
    vxOpDrilling op;
    CHECK(op.GetDescription() == L"Drill");
    op.SetDescription(L"Holes for the lid");
    CHECK(op.GetDescription() == L"Holes for the lid");
    // An empty description is not stored as a text of its own; it brings the fallback back.
    op.SetDescription(L"");
    CHECK(op.GetDescription() == L"Drill");
    CHECK((op.GetConstTool() == nullptr));
    op.SetTool(CTool::MakeDefault102());
    CHECK((op.GetConstTool() == op.GetTool()));
}
