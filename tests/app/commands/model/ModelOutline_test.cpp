// "ModelOutline": the cells of a component's own relief at or above a typed height become closed
// curves, one group, selected, as one undo entry; the areas are judged by numpy and shapely.
#include "modeltests.h"

#include "../modalanswers.h"

#include "relief/shapes/VectorShape.h"

#include <QDialogButtonBox>
#include <QMessageBox>

#include <cmath>
#include <cstdio>
#include <sstream>

using namespace cmdtests;
using namespace modeltests;

namespace {

constexpr int kColumns = 80;
constexpr int kRows = 50;
constexpr double kCell = 0.5;
constexpr double kOriginX = 3.0;
constexpr double kOriginY = 2.0;

// A disc of height 4 on the left half and a 20 x 14 block of height 3 on the right, on cells that
// hold BACKGROUND elsewhere; placed at 0.5 mm a cell from (3, 2).
std::shared_ptr<VectorShape> twoRaisedAreas(float background)
{
    auto grid = std::make_shared<art::relief>();
    REQUIRE(grid->allocate(kColumns, kRows));
    grid->fill(background);
    for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x < kColumns; ++x) {
            if (std::hypot(x - 20.0, y - 25.0) <= 9.0)
                grid->Setf(x, y, 4.0f);
            if (x >= 50 && x < 70 && y >= 18 && y < 32)
                grid->Setf(x, y, 3.0f);
        }
    }
    auto shape = std::make_shared<VectorShape>();
    shape->setRelief(grid, 1.0);
    shape->setTransform(mat3{{kCell, 0, kOriginX, 0, kCell, kOriginY, 0, 0, 1}});
    return shape;
}

// Types TEXT into the threshold prompt and presses OK; with an empty text presses Cancel.
void answerThreshold(const QString& text)
{
    answerModal([text](QWidget* modal) {
        auto* dialog = qobject_cast<QDialog*>(modal);
        if (!dialog || qobject_cast<QMessageBox*>(modal) || dialog->windowTitle() != "Create Outline")
            return false;
        auto* edit = dialog->findChild<QLineEdit*>();
        REQUIRE(edit);
        if (text.isEmpty()) {
            dialog->reject();
            return true;
        }
        edit->setText(text);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        return true;
    });
}

// Lengths are typed in millimetres.
CommandResult outline(CommandDriver& d, const ComponentPtr& component, const QString& threshold)
{
    d.doc()->setDisplayMM(true);
    answerThreshold(threshold);
    return d.run("ModelOutline", {QString::fromStdString(component->id())});
}

} // namespace

TEST_CASE(
    "model outline: two raised areas become two closed curves in one group, as numpy and shapely measure")
{
    CommandDriver d;
    auto shape = twoRaisedAreas(0.0f);
    d.doc()->artDoc()->addComponent(shape, true);
    const auto keep = rectangle(0, 0, 5, 5);
    d.doc()->addElements({keep});

    const double threshold = 2.5;
    const CommandResult r = outline(d, shape, "2.5");
    CHECK(r.status == CommandResult::Ok);
    CHECK(r.message.empty());
    CHECK(d.undoNames() == QStringList{"Add Component Outline"});
    const CADDoc::ElementList all = d.doc()->elements();
    REQUIRE(all.size() == 3);
    const CADDoc::ElementList made{all[1], all[2]};
    CHECK(d.doc()->selectedElements().size() == 2);
    QString group;
    for (const auto& e : made) {
        CHECK(d.doc()->isSelected(e));
        CHECK_FALSE(e->geometry()->isOpen());
        CHECK(e->isGrouped());
        if (group.isEmpty())
            group = e->outerGroupId();
        CHECK(e->outerGroupId() == group);
        CHECK(e->layer().uuid == d.doc()->activeLayerId());
    }

    // The relief's cells as float32 for numpy; each curve's points back in cells for shapely.
    tsupport::TempDir dir;
    std::string cells;
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kColumns; ++x) {
            const float v = shape->reliefGrid()->Get(x, y);
            cells.append(reinterpret_cast<const char*>(&v), sizeof v);
        }
    tsupport::WriteBytes(dir.file("cells.f32"), cells);
    std::ostringstream curves;
    for (const auto& e : made) {
        bool closed = false;
        const CPolyline2d p = e->geometry()->polyline(0, closed);
        CHECK(closed);
        for (const Point2d& q : p.GetPoints())
            curves << q.x << ' ' << q.y << ' ';
        curves << '\n';
    }
    const auto py = tsupport::RunPython(
        R"(
import sys
import numpy as np
from shapely.geometry import Polygon
cols, rows, cell, ox, oy, t = int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5]), float(sys.argv[6]), float(sys.argv[7])
grid = np.fromfile(sys.argv[1], dtype=np.float32).reshape(rows, cols)
bad = 0
polys = []
for line in sys.stdin.read().split('\n'):
    v = [float(s) for s in line.split()]
    if v:
        polys.append(Polygon(list(zip(v[0::2], v[1::2]))))
for p in polys:
    # The area a curve encloses is the one of the cells on its own half of the grid.
    half = grid[:, :cols // 2] if (p.centroid.x - ox) / cell < cols / 2 else grid[:, cols // 2:]
    want = np.count_nonzero(half >= t) * cell * cell
    if not p.is_valid or abs(p.area - want) > p.length * cell:
        bad += 1
        print('area', p.area, want, p.length, file=sys.stderr)
print(len(polys), bad)
)",
        {dir.file("cells.f32"), std::to_string(kColumns), std::to_string(kRows), std::to_string(kCell),
         std::to_string(kOriginX), std::to_string(kOriginY), std::to_string(threshold)},
        curves.str());
    REQUIRE_MESSAGE(py.exitCode == 0, py.err);
    int count = 0, bad = -1;
    REQUIRE(std::sscanf(py.out.c_str(), "%d %d", &count, &bad) == 2);
    CHECK(count == 2);
    CHECK_MESSAGE(bad == 0, py.err);

    // Undo takes exactly the outlines away and leaves the component as it was.
    const auto grid = shape->reliefGrid();
    d.doc()->undo();
    CHECK(d.doc()->elements() == CADDoc::ElementList{keep});
    CHECK(d.doc()->artDoc()->componentCount() == 1);
    CHECK(shape->reliefGrid().get() == grid.get());
    d.doc()->redo();
    CHECK(d.doc()->elements() == all);
    CHECK(d.doc()->selectedElements().size() == 2);
}

TEST_CASE("model outline: the threshold decides what is outlined; empty cells never are")
{
    CommandDriver d;
    d.doc()->setThickness(3.5);
    auto onEmpty = twoRaisedAreas(art::kEmptyCell);
    d.doc()->artDoc()->addComponent(onEmpty, true);

    struct Case
    {
        const char* typed;
        int curves;
    };
    const Case cases[] = {
        {"0", 2},    // every cell holding a height, none of the empty ones
        {"3", 2},    // the block's top is reached
        {"3.01", 1}, // only the disc
        {"50", 1},   // taken as the material thickness, 3.5: the disc alone
    };
    for (const Case& c : cases) {
        CAPTURE(c.typed);
        const int before = d.doc()->elements().size();
        const CommandResult r = outline(d, onEmpty, c.typed);
        CHECK(r.status == CommandResult::Ok);
        CHECK(d.doc()->elements().size() == before + c.curves);
    }
}

TEST_CASE("model outline: refusals, a cancelled prompt, and nothing at that height")
{
    CommandDriver d;
    auto shape = twoRaisedAreas(0.0f);
    auto plain = std::make_shared<art::Component>("Plain");
    d.doc()->artDoc()->addComponent(shape, true);
    d.doc()->artDoc()->addComponent(plain, true);

    struct Case
    {
        QStringList parameters;
        const char* message;
    };
    const Case cases[] = {
        {{}, "No component defined"},
        {{"UUID-COMP-none"}, "Component not found"},
        {{QString::fromStdString(plain->id())}, "Component is not ModelShape"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.message);
        d.boxes().clear();
        const CommandResult r = d.run("ModelOutline", c.parameters);
        CHECK(r.status == CommandResult::Error);
        CHECK(r.message == c.message);
        CHECK(d.boxes() == QStringList{QString("Error: ") + c.message});
    }

    d.boxes().clear();
    const CommandResult cancelled = outline(d, shape, QString());
    CHECK(cancelled.status == CommandResult::Ended);
    CHECK(cancelled.message.empty());
    CHECK(d.boxes().isEmpty());

    // Above every cell: no empty step on the undo stack, and the user is told.
    d.doc()->setThickness(10.0);
    const CommandResult none = outline(d, shape, "4.5");
    CHECK(none.status == CommandResult::Ok);
    CHECK(none.message == "No outline was found at this height.");
    CHECK(d.boxes() == QStringList{"Warning: No outline was found at this height."});
    CHECK(d.doc()->elements().isEmpty());
    CHECK(d.undoNames().isEmpty());
}
