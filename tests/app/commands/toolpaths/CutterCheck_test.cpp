// "CheckCutter": the region a cutter reaches, judged by Shapely's buffer(-r).buffer(r), and the
// preview in the main window following the selection. The diameter's own field is tested in
// CutterCheckDiameter_test.cpp, as the command keeps it for the life of the process.

#include "cutterchecktests.h"

#include "../edit/edittests.h"
#include "../support/CommandDriver.h"

#include "canvas/items/TempItem.h"
#include "document/CADDoc.h"
#include "widgets/DialogRunner.h"
#include "widgets/HelpDialog.h"

#include "scopedhook.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <sstream>

using namespace cmdtests;
using namespace cuttertests;
using namespace edittests;

namespace {

std::string rings(const std::vector<CPolyline2d>& polylines)
{
    std::ostringstream out;
    out.precision(17);
    for (const CPolyline2d& p : polylines) {
        for (const Point2d& q : p.GetPoints())
            out << q.x << ' ' << q.y << ' ';
        out << '\n';
    }
    return out.str();
}

// Prints the symmetric difference of the result with Shapely's opening of the input, both read
// by the even-odd rule, and the areas.
const char* kOracle = R"(
import sys
from shapely.geometry import Polygon
from shapely.ops import unary_union
r = float(sys.argv[1])
def region(text):
    g = Polygon()
    for line in text.strip().split('\n'):
        v = list(map(float, line.split()))
        if len(v) >= 6:
            g = g.symmetric_difference(Polygon(list(zip(v[0::2], v[1::2]))).buffer(0))
    return g
inp, out = sys.stdin.read().split('#')
want = region(inp).buffer(-r, join_style=1).buffer(r, join_style=1)
got = region(out) if out.strip() else Polygon()
print(want.symmetric_difference(got).area, want.area, got.area)
)";

} // namespace

TEST_CASE("cutter check: the reachable area against Shapely's opening")
{
    const double d = 6.35;
    const double r = d / 2;
    // The offsets run at a tolerance of 0.025 mm, so edges may stand a few microns off Shapely's
    // along their whole length: the bound grows with the outline, 0.1 mm² for the square.
    struct Case
    {
        const char* name;
        std::vector<CPolyline2d> input;
        double maxDifference;
    };
    const std::vector<Case> cases = {
        {"20 mm square", {square(0, 0, 20)}, 0.1},
        // Two squares joined by a 4 mm channel, narrower than the cutter.
        {"dumbbell",
         {ring({{0, 0},
                {20, 0},
                {20, 8},
                {30, 8},
                {30, 0},
                {50, 0},
                {50, 20},
                {30, 20},
                {30, 12},
                {20, 12},
                {20, 20},
                {0, 20}})},
         0.25},
        {"frame with a hole", {square(0, 0, 40), square(10, 10, 20)}, 0.6},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        const std::vector<CPolyline2d> out = CmdCheckCutter::reachableArea(c.input, d);
        REQUIRE_FALSE(out.empty());
        const auto py = tsupport::RunPython(kOracle, {std::to_string(r)}, rings(c.input) + "#" + rings(out));
        REQUIRE_MESSAGE(py.exitCode == 0, py.err);
        std::istringstream in(py.out);
        double diff = -1, want = 0, got = 0;
        in >> diff >> want >> got;
        CAPTURE(py.out);
        CHECK(diff >= 0.0);
        CHECK(diff < c.maxDifference);
        CHECK(netArea(out) == doctest::Approx(got).epsilon(1e-6));
    }

    // The square with its corners rounded to the cutter's radius: the arcs are chords, so the area
    // falls short of the exact one by what Shapely's own 16 chords a quarter lose (0.05), and a bit.
    const std::vector<CPolyline2d> sq = CmdCheckCutter::reachableArea({square(0, 0, 20)}, d);
    const double exact = 400 - (4 - M_PI) * r * r;
    CHECK(netArea(sq) < exact);
    CHECK(netArea(sq) > exact - 0.06);
    CHECK(covers(sq, {10, 10}));
    CHECK(covers(sq, {0.5, 10}));
    CHECK_FALSE(covers(sq, {0.4, 0.4}));

    // The channel stays uncovered, the squares on both ends are reached.
    const std::vector<CPolyline2d> bell = CmdCheckCutter::reachableArea(cases[1].input, d);
    CHECK_FALSE(covers(bell, {25, 10}));
    CHECK(covers(bell, {10, 10}));
    CHECK(covers(bell, {40, 10}));
    // A cutter that fits the channel reaches into it.
    CHECK(covers(CmdCheckCutter::reachableArea(cases[1].input, 3.9), {25, 10}));
}

TEST_CASE("cutter check: nothing to show")
{
    // Narrower than the cutter everywhere; a diameter of 0; no contours.
    CHECK(CmdCheckCutter::reachableArea({square(0, 0, 6)}, 6.35).empty());
    CHECK_FALSE(CmdCheckCutter::reachableArea({square(0, 0, 6.5)}, 6.35).empty());
    CHECK(CmdCheckCutter::reachableArea({square(0, 0, 20)}, 0.0).empty());
    CHECK(CmdCheckCutter::reachableArea({}, 6.35).empty());
}

TEST_CASE("cutter check: typed diameters are brought into range in display units")
{
    const std::vector<std::pair<double, double>> table = {
        {6.35, 6.35},   {100.0, 100.0},  {100.001, 100.0}, {1e6, 100.0}, {0.001, 0.001},
        {0.005, 0.005}, {0.00099, 0.01}, {0.0005, 0.01},   {0.0, 0.01},  {-3.0, 0.01},
    };
    for (const auto& [typed, kept] : table) {
        CAPTURE(typed);
        CHECK(CmdCheckCutter::clampDiameter(typed) == kept);
    }
}

TEST_CASE("cutter check in the main window: the preview follows the selection, open vectors add nothing")
{
    CommandDriver d;
    const auto a = pathElement({{0, 0}, {20, 0}, {20, 20}, {0, 20}, {0, 0}}, true);
    const auto b = pathElement({{40, 0}, {60, 0}, {60, 20}, {40, 20}, {40, 0}}, true);
    const auto open = pathElement({{0, 30}, {20, 30}});
    d.doc()->addElements({a, b, open});
    d.doc()->setSelectedElements({a, open});
    const QStringList before = d.undoNames();
    const CommandResult result = d.run("CheckCutter", [&] {
        CmdCheckCutter* cmd = cutterCommand();
        REQUIRE(d.dockedForm() == cmd->pane());
        REQUIRE(cmd->previewItems().size() == 1);
        const TempItem* item = cmd->previewItems().front().get();
        CHECK(item->isFilled());
        CHECK(item->color().rgba64() == QRgba64::fromRgba64(0xFFFF, 0, 0, 0x8080));
        // The open line adds nothing: the same as the square alone.
        const std::vector<CPolyline2d> shown = cmd->previewPolylines();
        CHECK(netArea(shown) == doctest::Approx(400 - (4 - M_PI) * 3.175 * 3.175).epsilon(2e-4));
        CHECK(shown.front().GetBounds2d().max.y < 21);

        // The selection moves, the preview follows.
        d.doc()->setSelectedElements({b});
        CHECK(covers(cmd->previewPolylines(), {50, 10}));
        CHECK_FALSE(covers(cmd->previewPolylines(), {10, 10}));
        // Open vectors only: nothing to show, the pane stays.
        d.doc()->setSelectedElements({open});
        CHECK(cmd->previewPolylines().empty());
        CHECK(cmd->previewItems().empty());
        d.doc()->clearSelection();
        CHECK(cmd->previewItems().empty());
        CHECK(d.dockedForm() != nullptr);
        d.doc()->setSelectedElements({a});
        CHECK(cmd->previewItems().size() == 1);
        // The link opens the help page, modal over the main window.
        bool help = false;
        QWidget* helpParent = nullptr;
        tsupport::ScopedHook runner(dialogrunner::setModalRunner, [&](QDialog* dialog) {
            help = dynamic_cast<HelpDialog*>(dialog) != nullptr;
            helpParent = dialog->parentWidget();
            return 0;
        });
        auto* more = d.dockedForm()->findChild<QLabel*>("moreInformation");
        REQUIRE(more);
        QTest::mouseClick(more, Qt::LeftButton);
        CHECK(help);
        CHECK(helpParent == &d.window());
        // Undo is refused while the preview is up.
        d.window().undo();
        CHECK(d.undoNames() == before);
        d.key(Qt::Key_Escape);
    });
    CHECK(result.status == CommandResult::Ok);
    CHECK(result.message.empty());
    CHECK(d.dockedForm() == nullptr);
    CHECK(cutterCommand()->previewItems().empty());
    CHECK(d.undoNames() == before);

    // Done ends it too; a selection change afterwards computes nothing.
    d.run("CheckCutter", [&] {
        auto* done = d.dockedForm()->findChild<QPushButton*>("done");
        REQUIRE(done);
        CHECK(done->text() == "Done");
        QTest::mouseClick(done, Qt::LeftButton);
    });
    CHECK(d.dockedForm() == nullptr);
    d.doc()->setSelectedElements({b});
    CHECK(cutterCommand()->previewItems().empty());
    CHECK(cutterCommand()->previewPolylines().empty());

    // Nothing selected: no pane.
    d.doc()->clearSelection();
    bool paneSeen = false;
    CHECK(d.run("CheckCutter", [&] { paneSeen = d.dockedForm() != nullptr; }).status == CommandResult::Ok);
    CHECK_FALSE(paneSeen);
}
