// "Nest" in the main window: copies checked by shapely, moves that carry passengers, items that
// find no place, a failing engine, every way to cancel, text in the selection, and the Design
// pane's button.
#include "../support/CommandDriver.h"
#include "nesttests.h"

#include "commands/nest/CmdNest.h"
#include "document/CADDoc.h"
#include "nesting/NestError.h"
#include "nesting/Nester.h"
#include "nesting/Placement.h"

#include "base/threads/progress.h"
#include "cad2d/text/TextGeometry.h"

#include "scopedhook.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

using namespace cmdtests;
using namespace nesttests;

namespace {

using ElementList = CADDoc::ElementList;
using Stage = CmdNest::Stage;

// One run's answers for the pane. fill() writes all of them except where a test sets its own, so a
// test names just the choices it cares about and the rest have the values below.
struct Choices
{
    bool allowHoles = true;
    bool innerAsHoles = true;
    bool copies = true;
    bool keepLayers = false;
    bool group = true;
    // The index of the entry in the rotation list, not an angle: the tests below use 2 for 90° and
    // 3 for 45°.
    int rotation = 0;
    // Kept as text because it goes into the line edit as typed. It counts as millimetres since
    // place() switches the display to them.
    QString distance = "6";
};

// The stage hook for one scope, put back whichever way the test ends.
struct HookScope : tsupport::ScopedHook<CmdNest::StageHook>
{
    // Needs a named local, as the hook is put back when the object dies. Declare it after the
    // variables its lambda captures by reference: locals die in reverse order, so the hook goes
    // before they do.
    explicit HookScope(CmdNest::StageHook hook) : ScopedHook(CmdNest::setStageHook, std::move(hook)) {}
};

// Valid only while the command has its pane open, that is inside the callback given to d.run().
// REQUIRE ends the test at once instead of letting a null pane be used.
QWidget* pane(CommandDriver& d)
{
    QWidget* p = d.dockedForm();
    REQUIRE(p);
    return p;
}

// Finds a widget by the exact text the user reads, and takes the first match. A relabelled widget
// fails the test with the text that was looked for.
template <class T> T* withText(QWidget* p, const QString& text)
{
    for (T* w : p->findChildren<T*>())
        if (w->text() == text)
            return w;
    // FAIL ends the test by throwing, so the return after it only gives the function a value on
    // every path.
    FAIL("no widget reads " << text.toStdString());
    return nullptr;
}

// A combo box has no caption of its own to search by, so it is known by one of its entries. The
// entry must be offered by no combo box found earlier in the pane.
QComboBox* comboWith(QWidget* p, const QString& entry)
{
    for (QComboBox* c : p->findChildren<QComboBox*>())
        if (c->findText(entry) >= 0)
            return c;
    FAIL("no choice offers " << entry.toStdString());
    return nullptr;
}

// Sets every choice, even those equal to the defaults, so that the outcome does not hang on what
// the pane shows when it opens.
void fill(CommandDriver& d, const Choices& c)
{
    QWidget* p = pane(d);
    withText<QCheckBox>(p, "Allow Nesting in Holes")->setChecked(c.allowHoles);
    withText<QCheckBox>(p, "Treat Inner Vectors as Holes")->setChecked(c.innerAsHoles);
    withText<QCheckBox>(p, "Create Copies of Vectors")->setChecked(c.copies);
    withText<QCheckBox>(p, "Group Resulting Vectors")->setChecked(c.group);
    // Entry 0 puts copies on the active layer, which the first test checks.
    comboWith(p, "Keep Original Layers")->setCurrentIndex(c.keepLayers ? 1 : 0);
    comboWith(p, "45°")->setCurrentIndex(c.rotation);
    // Takes the first line edit found as the distance; a field added to the pane ahead of it would
    // be filled instead.
    auto* distance = p->findChild<QLineEdit*>();
    REQUIRE(distance);
    distance->setText(c.distance);
    // setText() does not emit editingFinished, which Qt sends on Return or loss of focus. It is
    // emitted by hand so that whatever listens for it takes the new distance.
    emit distance->editingFinished();
}

void fillAndOk(CommandDriver& d, const Choices& c)
{
    fill(d, c);
    QTest::mouseClick(withText<QPushButton>(pane(d), "OK"), Qt::LeftButton);
}

// Puts a test's vectors into the document and selects them all, as the command works on the
// selection. Tests that compare undo entries take their first count after this call, so its own
// entries do not matter.
void place(CommandDriver& d, const ElementList& elements)
{
    d.doc()->setDisplayMM(true);
    d.doc()->addElements(elements);
    d.doc()->setSelectedElements(elements);
}

// A snapshot to compare with a later one by ==: equal lists mean that each element still has the
// geometry it had, in the same order.
std::vector<ElementGeometryPtr> geometries(const ElementList& elements)
{
    std::vector<ElementGeometryPtr> out;
    for (const auto& e : elements)
        out.push_back(e->geometry());
    return out;
}

// QRectF counts y downwards, so topLeft() is the corner of smallest x and y, and bottom() is the
// largest y, which is the upper end of the vector on the stock.
QRectF bounds(const std::shared_ptr<DocElementEx>& e)
{
    return e->geometry()->boundingRect();
}

// Clicks Cancel of the progress dialog titled title once ready() holds and the dialog is shown.
void cancelProgressWhen(CommandDriver& d, const QString& title, std::function<bool()> ready)
{
    // The timer must be started before d.run(), which returns only when the command is over, and
    // it fires while the event loop runs in between. As a child of the window it is deleted with
    // it if the dialog never comes.
    auto* timer = new QTimer(&d.window());
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [&d, timer, title, ready] {
        // ready() is asked on every tick, before the dialog is looked for, so it can be called
        // many times, also with no dialog there. Callers use this to record a figure as of the
        // last tick before the click.
        if (!ready())
            return;
        for (QProgressDialog* dialog : d.window().findChildren<QProgressDialog*>()) {
            if (dialog->windowTitle() != title)
                continue;
            // A plain QProgressDialog has one push button, Cancel, so clicking all of them needs
            // no button text.
            for (QPushButton* button : dialog->findChildren<QPushButton*>())
                button->click();
            timer->stop();
            // deleteLater() and not delete, because this code runs inside the timer's own signal.
            // Stopping first and returning at once keeps it to one click.
            timer->deleteLater();
            return;
        }
    });
    timer->start();
}

// Clicks Cancel of the progress dialog titled title as soon as the window has one.
void cancelProgressWhenShown(CommandDriver& d, const QString& title)
{
    // Has no condition on the work itself, so pair it with holdUntilKilled(), which keeps the
    // stage from ending before the click lands.
    cancelProgressWhen(d, title, [] { return true; });
}

// Holds the stage's work until its progress is killed (a minute at most, so a fault fails the
// test rather than hanging it).
CmdNest::StageHook holdUntilKilled(Stage stage)
{
    // The stage is captured by value, since the hook outlives this call. The wait does not run the
    // event loop, so the stage has to be on another thread than the one whose timer clicks Cancel.
    return [stage](Stage s, micronest::Nester&, const std::shared_ptr<vx::progress>& progress) {
        if (s != stage)
            return;
        // If the minute passes, the stage simply goes on and the run ends normally, which then
        // fails the test's check for the Ended status.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!progress->IsKilled() && std::chrono::steady_clock::now() < limit)
            std::this_thread::yield();
    };
}

// Ten-pointed stars, many edges each: one placement of all of them takes long enough for a
// cancel to land while it runs.
ElementList starField(int count)
{
    ElementList out;
    for (int i = 0; i < count; ++i) {
        QVector<QPointF> points;
        // Ten stars to a row, 60 mm apart. The largest radius is 26 mm, so neighbours need at most
        // 52 mm and do not touch. The row starts at x = 1000, well right of the 600 mm stock the
        // test sets.
        const double cx = 1000 + 60.0 * (i % 10), cy = 60.0 * (i / 10);
        for (int k = 0; k <= 20; ++k) {
            // Even points lie on the outer radius, 20 to 26 mm, odd ones on the inner, 8 to 11 mm;
            // star 5 has 25 and 9. The two remainders repeat together after 28 stars, so 40 stars
            // have 28 different shapes. Point 20 is a full turn and closes the outline.
            const double a = M_PI * k / 10, r = k % 2 ? 8 + i % 4 : 20 + i % 7;
            points.append({cx + r * std::cos(a), cy + r * std::sin(a)});
        }
        // Only the geometry of the helper's element is used; it goes into a new element so that
        // the id is the test's own.
        out.append(DocElementEx::create(QStringLiteral("star%1").arg(i),
                                        createPolygonElement(QPolygonF(points))->geometry()));
    }
    return out;
}

// 600 squares and right triangles of 3 mm, drawn 2 mm apart right of a 600 x 600 mm stock.
ElementList tinyParts(CommandDriver& d)
{
    d.doc()->setDocumentSize(0, 600, 600);
    ElementList parts;
    for (int i = 0; i < 600; ++i) {
        // Forty to a row makes 15 rows: part 41 lies at (705, 5). All start at x = 700 or more,
        // outside the stock, so a part that gets a place must change its geometry. The tests count
        // placed parts by that.
        const double x = 700 + 5.0 * (i % 40), y = 5.0 * (i / 40);
        const QString id = QStringLiteral("p%1").arg(i);
        parts.append(i % 2 ? polyline(id, {{x, y}, {x + 3, y}, {x, y + 3}, {x, y}}) : rect(id, x, y, 3, 3));
    }
    place(d, parts);
    return parts;
}

// The figures start at -1, which no count or distance can be, so one that was not read fails the
// checks made on it.
struct SpacingFigures
{
    int count = 0;
    double gap = -1, edge = -1;
};

// Shapely's figures of the elements: how many, the nearest pair (neighbours by cells of 20 mm)
// and the nearest approach to the stock's edge.
SpacingFigures spacingOf(CommandDriver& d, const ElementList& elements)
{
    std::ostringstream text;
    // 17 significant digits carry a double through text unchanged, so shapely measures the same
    // coordinates the document holds.
    text.precision(17);
    for (const auto& e : elements) {
        bool closed = false;
        // One line per element, as x y pairs. The closed flag is required by the call but not
        // used, because shapely closes a polygon itself.
        const CPolyline2d outline = e->geometry()->polyline(0, closed);
        for (const Point2d& q : outline.GetPoints())
            text << q.x << ' ' << q.y << ' ';
        text << '\n';
    }
    // Pairs are measured only within a cell and its eight neighbours, to spare comparing all with
    // all. Cells go by a part's lower left corner: two parts further apart differ by over 20 mm
    // there, and parts under 5 mm across then lie over 15 mm apart, far beyond the 6 mm tested.
    // Repeated points are dropped before a polygon is made. With no elements min() raises an error
    // and the exit code check fails.
    const char* script = R"(
import sys
from collections import defaultdict
from shapely.geometry import Polygon
W, H = float(sys.argv[1]), float(sys.argv[2])
polys = []
for line in sys.stdin.read().split('\n'):
    v = [float(x) for x in line.split()]
    if v:
        polys.append(Polygon(list(dict.fromkeys(zip(v[0::2], v[1::2])))))
cells = defaultdict(list)
for i, p in enumerate(polys):
    cells[(int(p.bounds[0] // 20), int(p.bounds[1] // 20))].append(i)
gap = 1e9
for (cx, cy), members in cells.items():
    for i in members:
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                for j in cells.get((cx + dx, cy + dy), []):
                    if j > i:
                        gap = min(gap, polys[i].distance(polys[j]))
edge = min(min(p.bounds[0], p.bounds[1], W - p.bounds[2], H - p.bounds[3]) for p in polys)
print(len(polys), repr(gap), repr(edge))
)";
    const JobSetup job = d.doc()->jobSetup();
    const auto py =
        tsupport::RunPython(script, {std::to_string(job.width), std::to_string(job.height)}, text.str());
    REQUIRE_MESSAGE(py.exitCode == 0, py.err);
    SpacingFigures f;
    // All three figures must be read; a script that printed something else stops the test here
    // rather than leaving the -1 values to be judged.
    REQUIRE(std::sscanf(py.out.c_str(), "%d %lf %lf", &f.count, &f.gap, &f.edge) == 3);
    return f;
}

} // namespace

// Eight selected vectors make seven items, since the 100 mm square inside the ring is its hole.
// The result is judged from the copies' own coordinates in shapely, independently of the engine,
// and the engine's utilisation is then compared with shapely's.
TEST_CASE("nest: copies of six rectangles and a ring lie apart on the stock, grouped on the active layer")
{
    CommandDriver d;
    const Layer first = doctests::layerNamed("first"), second = doctests::layerNamed("second");
    d.doc()->setLayers({first, second});
    d.doc()->setDocumentSize(0, 400, 400);
    // Off the stock and apart, so nothing stays where it lies.
    const ElementList originals{rect("r1", 500, 0, 120, 60),      rect("r2", 700, 0, 100, 50),
                                rect("r3", 900, 0, 80, 80),       rect("r4", 500, 200, 60, 40),
                                rect("r5", 700, 200, 50, 30),     rect("r6", 900, 200, 30, 20),
                                rect("ring", 500, 400, 150, 150), rect("hole", 525, 425, 100, 100)};
    for (const auto& e : originals)
        e->setLayer(first);
    place(d, originals);
    // The originals are on the first layer and the second is active, so a copy found on the second
    // can only have got there by the layer choice.
    d.doc()->setActiveLayer(second.uuid);
    const auto before = geometries(originals);

    // Starts at a value no utilisation has, so the comparison at the end fails if the Finished
    // stage is never reported.
    float engineUtilisation = -1.0f;
    HookScope hook(
        [&engineUtilisation](Stage s, micronest::Nester& nester, const std::shared_ptr<vx::progress>&) {
            // A fixed seed takes the chance out of the engine's random choices; it has to be set
            // at Setup, before the engine starts.
            if (s == Stage::Setup)
                nester.setSeed(7);
            if (s == Stage::Finished)
                engineUtilisation = nester.bestUtilization();
        });
    Choices c;
    c.rotation = 2; // 90°
    const CommandResult r = d.run("Nest", [&] {
        // The lookup itself is the check: withText() fails the test if no label has this text. The
        // count is of vectors, so ring and hole count separately.
        CHECK(withText<QLabel>(pane(d), "8 vectors selected"));
        fillAndOk(d, c);
    });
    CHECK(r.status == CommandResult::Ok);
    CHECK(r.message.empty());
    CHECK(d.dockedForm() == nullptr);

    const ElementList all = d.doc()->elements();
    // Eight originals and eight copies. It must hold before the list is split, since the copies
    // are taken as everything after the first eight.
    REQUIRE(all.size() == 16);
    const ElementList copies = all.mid(8);
    CHECK(geometries(originals) == before);
    CHECK(d.doc()->selectedElements() == copies);
    CHECK(d.undoNames().last() == "Add Elements");
    // Each copy is in exactly one group and the set ends with one id, so all eight share the same
    // group.
    std::set<QString> groupIds;
    for (const auto& copy : copies) {
        CHECK(copy->layerRecord().uuid == second.uuid);
        REQUIRE(copy->groups().size() == 1);
        groupIds.insert(copy->groups().front());
    }
    CHECK(groupIds.size() == 1);

    std::ostringstream shapes;
    shapes.precision(17);
    for (const auto& copy : copies) {
        bool closed = false;
        const CPolyline2d p = copy->geometry()->polyline(0, closed);
        CHECK(closed);
        // The ring's hole is the one 100 x 100 square; every other copy is an outline of its own.
        const QSizeF size = bounds(copy).size();
        // A quarter turn leaves the size of a square's box as it was, so the hole is known by size
        // even after turning. The tolerance takes up the rounding of the turn.
        shapes << (std::fabs(size.width() - 100) < 1e-6 && std::fabs(size.height() - 100) < 1e-6 ? "H "
                                                                                                 : "S ");
        for (const Point2d& q : p.GetPoints())
            shapes << q.x << ' ' << q.y << ' ';
        shapes << '\n';
    }
    // Holes are given to the outline that contains them, and one without such an outline raises an
    // error. They are cut out before overlaps are measured, so an item lying in the ring's hole is
    // no overlap. The ring then counts 22,500 - 10,000 = 12,500 mm^2, and all seven shapes 35,600
    // mm^2, divided by the box around everything placed to give the utilisation.
    const char* script = R"(
import sys, itertools
from shapely.geometry import Polygon, box
W, H = float(sys.argv[1]), float(sys.argv[2])
polys, items, holes = [], [], []
for line in sys.stdin.read().split('\n'):
    t = line.split()
    if t:
        v = [float(x) for x in t[1:]]
        p = Polygon(list(zip(v[0::2], v[1::2])))
        polys.append(p)
        (holes if t[0] == 'H' else items).append(p)
items = [{'shell': p, 'holes': []} for p in items]
for h in holes:
    next(i for i in items if i['shell'].contains(h))['holes'].append(h)
shapes = [Polygon(i['shell'].exterior.coords, [h.exterior.coords for h in i['holes']]) for i in items]
overlap = max([a.intersection(b).area for a, b in itertools.combinations(shapes, 2)] + [0])
gap = min(a.distance(b) for a, b in itertools.combinations(shapes, 2))
stock = box(-1e-6, -1e-6, W + 1e-6, H + 1e-6)
outside = sum(0 if stock.contains(p) else 1 for p in polys)
x0 = min(p.bounds[0] for p in polys); y0 = min(p.bounds[1] for p in polys)
x1 = max(p.bounds[2] for p in polys); y1 = max(p.bounds[3] for p in polys)
util = sum(s.area for s in shapes) / ((x1 - x0) * (y1 - y0))
print(len(shapes), repr(overlap), repr(gap), outside, repr(util))
)";
    const JobSetup job = d.doc()->jobSetup();
    const auto py =
        tsupport::RunPython(script, {std::to_string(job.width), std::to_string(job.height)}, shapes.str());
    REQUIRE_MESSAGE(py.exitCode == 0, py.err);
    int items = 0, outside = -1;
    double overlap = -1, gap = -1, utilisation = -1;
    REQUIRE(std::sscanf(py.out.c_str(), "%d %lf %lf %d %lf", &items, &overlap, &gap, &outside,
                        &utilisation) == 5);
    CHECK(items == 7);
    CHECK(overlap <= 1e-6);
    // Passes from 5.8 mm up, a wider margin than the 5.998 mm asked of the gap in the tests
    // further down.
    CHECK(gap >= 6.0 - 2 * 0.1);
    CHECK(outside == 0);
    // Holds only if the engine measures as the script does, net area over the box around the
    // placed parts. The tolerance also covers the engine's figure being a float.
    CHECK(std::fabs(utilisation - double(engineUtilisation)) <= 1e-4);

    // A single undo has to remove all eight copies together.
    d.doc()->undo();
    CHECK(d.doc()->elements() == originals);
}

// With inner vectors not treated as holes, the small square is not an item of its own but goes
// along with the one around it. Both must therefore shift by the same amount.
TEST_CASE("nest: moving carries an attached inner vector by its item's transform, as one step")
{
    CommandDriver d;
    const auto outer = rect("outer", 500, 300, 60, 60);
    const auto inner = rect("inner", 520, 320, 10, 10);
    const auto other = rect("other", 600, 300, 40, 40);
    place(d, {outer, inner, other});
    const QRectF outerBefore = bounds(outer), innerBefore = bounds(inner);
    const auto before = geometries({outer, inner, other});
    Choices c;
    c.copies = false;
    c.innerAsHoles = false;
    const CommandResult r = d.run("Nest", [&] { fillAndOk(d, c); });
    CHECK(r.status == CommandResult::Ok);
    CHECK(d.doc()->elements().size() == 3);
    // The rotation choice is left at 0, so the move is a plain shift and the difference of one
    // corner describes it fully.
    const QPointF shift = bounds(outer).topLeft() - outerBefore.topLeft();
    // Without this, a run that moved nothing would pass the next check with a shift of zero.
    CHECK(shift != QPointF());
    CHECK((bounds(inner).topLeft() - innerBefore.topLeft() - shift).manhattanLength() < 1e-9);
    CHECK(bounds(inner).size() == innerBefore.size());
    CHECK(d.undoNames().last() == "Replace Geometry");
    // One undo brings back all three vectors, which shows that the move was a single step.
    d.doc()->undo();
    CHECK(geometries({outer, inner, other}) == before);
}

TEST_CASE("nest: items without a place stay and are counted; nothing placeable changes nothing")
{
    // doctest runs the test case again from the top for each subcase, so each has a driver and
    // document of its own.
    SUBCASE("one of three does not fit")
    {
        CommandDriver d;
        d.doc()->setDocumentSize(0, 400, 400);
        const auto a = rect("a", 500, 0, 100, 100), b = rect("b", 700, 0, 100, 100);
        const auto wide = rect("wide", 0, 500, 500, 50); // wider than the stock, and not turned
        place(d, {a, b, wide});
        const auto wideBefore = wide->geometry();
        const QRectF aBefore = bounds(a);
        Choices c;
        c.copies = false;
        const CommandResult r = d.run("Nest", [&] { fillAndOk(d, c); });
        CHECK(r.status == CommandResult::Ok);
        // Vectors left over do not make the run fail: the status stays Ok, and the same text is
        // both the result's message and a warning box.
        CHECK(r.message == "1 vectors could not be nested");
        CHECK(d.boxes().contains("Warning: 1 vectors could not be nested"));
        CHECK(wide->geometry() == wideBefore);
        CHECK(bounds(a) != aBefore);
    }
    SUBCASE("none fits")
    {
        CommandDriver d;
        // The stock keeps the size the driver starts with; the test relies on that being too small
        // for a 500 mm square.
        const ElementList big{rect("a", 0, 0, 500, 500), rect("b", 600, 0, 500, 500)};
        place(d, big);
        const auto before = geometries(big);
        const int entries = d.undoNames().size();
        const CommandResult r = d.run("Nest", [&] { fillAndOk(d, Choices{}); });
        CHECK(r.status == CommandResult::Ok);
        CHECK(r.message == "2 vectors could not be nested");
        CHECK(geometries(big) == before);
        // Copies are switched on here by default, so this also shows that no copy is made of a
        // vector that found no place.
        CHECK(d.doc()->elements() == big);
        CHECK(d.undoNames().size() == entries);
    }
}

TEST_CASE("nest: a bin lengthened beyond the stock warns of vectors above the stock's height")
{
    CommandDriver d;
    // Upright squares with 6 mm between them and at the edges fit four to a row, 4 x 40 + 5 x 6 =
    // 190 mm of the 200. Two rows need 2 x 40 + 3 x 6 = 98 mm, which the 50 mm stock lacks but a
    // 128 mm bin has.
    d.doc()->setDocumentSize(0, 200, 50);
    // Turned by 45 degrees a 40 mm square takes a box of 3,200 mm^2: eight of them on a 200 mm wide
    // stock make a bin 128 mm long, where they lie in two rows of four.
    ElementList squares;
    for (int i = 0; i < 8; ++i)
        squares.append(rect(QStringLiteral("s%1").arg(i), 0, 0, 40, 40));
    place(d, squares);
    Choices c;
    c.copies = false;
    // Entry 3 allows turns of 45°, on which the bin length worked out above depends.
    c.rotation = 3;
    const CommandResult r = d.run("Nest", [&] { fillAndOk(d, c); });
    CHECK(r.status == CommandResult::Ok);
    CHECK(r.message == "Some nested vectors lie beyond the stock height.");
    double top = 0;
    for (const auto& e : squares)
        top = std::max(top, bounds(e).bottom());
    // The first bound shows that the warning was due, the second that the squares stayed within
    // the lengthened bin.
    CHECK(top > 50);
    CHECK(top <= 128);
}

TEST_CASE("nest: an engine that throws ends the run with the error and no change")
{
    CommandDriver d;
    const ElementList squares{rect("a", 0, 0, 20, 20), rect("b", 50, 0, 20, 20)};
    place(d, squares);
    const auto before = geometries(squares);
    HookScope hook([](Stage s, micronest::Nester& nester, const std::shared_ptr<vx::progress>&) {
        // The replacement accepts any arguments, so it does not depend on the placement's
        // signature. The return type must be written out, because a body that only throws would be
        // deduced as void.
        if (s == Stage::Setup)
            nester.setPlaceFunction([](auto&&...) -> micronest::PlacementSolution {
                throw micronest::NestError("placement broke");
            });
    });
    const CommandResult r = d.run("Nest", [&] { fillAndOk(d, Choices{}); });
    CHECK(r.status == CommandResult::Error);
    // The message must keep both the command's own prefix and the text of the engine's exception,
    // so that the user learns the cause.
    CHECK(QString::fromStdString(r.message).startsWith("Nesting failed: "));
    CHECK(QString::fromStdString(r.message).contains("placement broke"));
    CHECK(d.doc()->elements() == squares);
    CHECK(geometries(squares) == before);
}

// Each subcase ends the run in its own way; the checks after the last one run for all of them and
// demand the same untouched document, no pane and no message box.
TEST_CASE("nest: cancelling the pane or either progress dialog ends with status 1 and no change")
{
    CommandDriver d;
    const ElementList squares{rect("a", 0, 0, 20, 20), rect("b", 50, 0, 20, 20)};
    place(d, squares);
    const auto before = geometries(squares);
    const int entries = d.undoNames().size();

    SUBCASE("the pane's Cancel")
    {
        const CommandResult r = d.run(
            "Nest", [&] { QTest::mouseClick(withText<QPushButton>(pane(d), "Cancel"), Qt::LeftButton); });
        CHECK(r.status == CommandResult::Ended);
    }
    SUBCASE("Escape in the pane")
    {
        const CommandResult r = d.run("Nest", [&] {
            QWidget* p = pane(d);
            // A widget gets the keyboard focus only in the active window, so the window is made
            // active before the field is focused and sent Escape.
            QApplication::setActiveWindow(&d.window());
            auto* field = p->findChild<QLineEdit*>();
            field->setFocus();
            QTest::keyClick(field, Qt::Key_Escape);
        });
        CHECK(r.status == CommandResult::Ended);
    }
    SUBCASE("the preparation's progress, while the selection is read")
    {
        // Hook and timer must both be in place before d.run(), which does not return until the
        // command ends. The hook holds the stage open while the timer looks for the dialog.
        HookScope hook(holdUntilKilled(Stage::Input));
        cancelProgressWhenShown(d, "Preparing to nest...");
        const CommandResult r = d.run("Nest", [&] { fillAndOk(d, Choices{}); });
        CHECK(r.status == CommandResult::Ended);
    }
    SUBCASE("the preparation's progress")
    {
        // Reading and preparing share one dialog title, so it is the stage held by the hook that
        // decides which of the two gets cancelled.
        HookScope hook(holdUntilKilled(Stage::Prepare));
        cancelProgressWhenShown(d, "Preparing to nest...");
        const CommandResult r = d.run("Nest", [&] { fillAndOk(d, Choices{}); });
        CHECK(r.status == CommandResult::Ended);
    }
    SUBCASE("the iterations' progress")
    {
        HookScope hook(holdUntilKilled(Stage::Iterate));
        // The iterations have a dialog of their own, so the title differs from that of the
        // preparation.
        cancelProgressWhenShown(d, "Nesting vectors..");
        const CommandResult r = d.run("Nest", [&] { fillAndOk(d, Choices{}); });
        CHECK(r.status == CommandResult::Ended);
    }
    CHECK(d.dockedForm() == nullptr);
    CHECK(d.doc()->elements() == squares);
    CHECK(geometries(squares) == before);
    CHECK(d.undoNames().size() == entries);
    CHECK(d.boxes().isEmpty());
}

TEST_CASE("nest: text is taken out of the selection with a warning; text alone is an error")
{
    const auto text = [](const QString& id) {
        return DocElementEx::create(id, TextGeometry::create(QTransform(), "HI", QFont("Roboto"), 10, 0));
    };
    SUBCASE("text only")
    {
        CommandDriver d;
        place(d, {text("t")});
        // Stays false if the callback is not run at all and also if it runs without a pane; either
        // way the user was shown none.
        bool paneShown = false;
        const CommandResult r = d.run("Nest", [&] { paneShown = d.dockedForm() != nullptr; });
        CHECK(r.status == CommandResult::Error);
        CHECK(r.message ==
              "No closed vectors selected. Please select at least one closed vector for nesting.");
        CHECK_FALSE(paneShown);
    }
    SUBCASE("a closed vector and text")
    {
        CommandDriver d;
        const auto square = rect("a", 300, 300, 20, 20);
        place(d, {square, text("t")});
        std::string message;
        QString label;
        float placed = -1;
        HookScope hook([&placed](Stage s, micronest::Nester& nester,
                                 const std::shared_ptr<vx::progress>& progress) {
            if (s == Stage::Finished)
                placed = float(nester.bestPlacedCount());
            // At the finish the progress still carries the message of the last iteration, which
            // also shows that the run went through to its end and was not cut off.
            if (s == Stage::Finished)
                CHECK(QString::fromStdWString(progress->GetMessage()).startsWith("Nesting Iteration 9/10, "));
        });
        const CommandResult r = d.run("Nest", [&] {
            // The label exists only while the pane is open, so its text is copied here and
            // compared after the run.
            label = withText<QLabel>(pane(d), "1 vectors selected")->text();
            Choices c;
            c.copies = false;
            fillAndOk(d, c);
        });
        CHECK(r.status == CommandResult::Ok);
        CHECK(d.boxes().contains(
            "Warning: Text elements have been removed.  Please convert them to curves for nesting."));
        CHECK(label == "1 vectors selected");
        CHECK(placed == 1);
        CHECK(d.doc()->selectedElements() == ElementList{square});
    }
}

// The button depends on the number of closed vectors, not on the size of the selection: a square
// with an open line is also two vectors, yet keeps it hidden.
TEST_CASE("nest: the Design pane offers Nest from two selected closed vectors")
{
    CommandDriver d;
    const auto a = rect("a", 0, 0, 20, 20), b = rect("b", 50, 0, 20, 20);
    const auto open = line("l", {0, 50}, {10, 60});
    d.doc()->addElements({a, b, open});
    QPushButton* button = d.window().findChild<QPushButton*>("nest");
    REQUIRE(button);
    d.doc()->setSelectedElements({a, open});
    // isHidden() tells whether the button itself was hidden, whereas isVisible() would also be
    // false when a parent is not shown.
    CHECK(button->isHidden());
    d.doc()->setSelectedElements({a, b});
    CHECK_FALSE(button->isHidden());
}

TEST_CASE("nest: Cancel stops the placements running in the preparation and in an iteration")
{
    // Each placement tells when it starts and whether Cancel cut it short; the run must end
    // without waiting for whole placements, and leave the document as it was.
    CommandDriver d;
    d.doc()->setDocumentSize(0, 600, 600);
    const ElementList stars = starField(40);
    place(d, stars);
    const auto before = geometries(stars);
    const int entries = d.undoNames().size();
    // Atomics, because the placements may run on worker threads while the timer reads the values
    // on the window's thread.
    std::atomic<bool> iterating{false}, placing{false}, cutShort{false};
    std::atomic<int> completed{0};
    HookScope hook([&](Stage s, micronest::Nester& nester, const std::shared_ptr<vx::progress>&) {
        if (s == Stage::Iterate) {
            // The preparation's placements are over; only the iteration's count from here.
            placing = false;
            // Set only after placing was cleared. The other way round, a timer tick in between
            // could see both as true from a placement of the preparation and click too early.
            iterating = true;
        }
        if (s != Stage::Setup)
            return;
        nester.setSeed(11);
        // Wraps the engine's own placement, so the real work is done and only its start and its
        // outcome are noted.
        nester.setPlaceFunction([&](const auto& order, const auto& rotations, const auto& parts,
                                    const auto& holes, const auto& bin, micronest::NfpCache& cache,
                                    std::int32_t n, bool edges, bool allowHoles,
                                    const vx::kill_flag_t* stop) {
            placing = true;
            // The stop flag has to be handed on to placeParts(); it is how Cancel reaches a
            // placement that is already running.
            micronest::PlacementSolution solution = micronest::placeParts(
                order, rotations, parts, holes, bin, cache, n, edges, allowHoles, {stop});
            if (solution.stopped)
                cutShort = true;
            else
                ++completed;
            return solution;
        });
    });
    int placementsBeforeCancel = -1;
    SUBCASE("in the preparation's first generation")
    {
        cancelProgressWhen(d, "Preparing to nest...", [&] {
            // Overwritten on every tick, so it ends as the number of whole placements at the
            // moment of the click.
            placementsBeforeCancel = completed;
            return placing.load();
        });
    }
    SUBCASE("in an iteration")
    {
        cancelProgressWhen(d, "Nesting vectors..", [&] {
            placementsBeforeCancel = completed;
            // Needs both, so that the click lands while a placement of an iteration is at work and
            // not between stages.
            return iterating && placing;
        });
    }
    Choices c;
    c.rotation = 0;
    const CommandResult r = d.run("Nest", [&] { fillAndOk(d, c); });
    CHECK(r.status == CommandResult::Ended);
    // At least one placement must report that it was stopped, otherwise Cancel only took effect
    // between placements.
    CHECK(cutShort);
    // The population is 20: a cancel that waited for the running placements would see them end.
    CHECK(completed - placementsBeforeCancel < CmdNest::kPopulation);
    CHECK(d.doc()->elements() == stars);
    CHECK(geometries(stars) == before);
    CHECK(d.undoNames().size() == entries);
}

TEST_CASE("nest: outlines without area keep the whole distance from the stock edge and each other")
{
    // A closed line and a flat ring have no inside to grow: each is kept the distance away by the
    // disc of its points (a single point is a case of the engine's tests). Judged by shapely distances
    // between the moved vectors.
    CommandDriver d;
    d.doc()->setDocumentSize(0, 300, 300);
    // "line" runs 50 mm out and back, "flat" passes three points on one straight line, and "line2"
    // is a vertical pair. All three are closed yet enclose nothing; the two rectangles are
    // ordinary neighbours for them.
    const ElementList shapes{polyline("line", {{500, 0}, {540, 30}, {500, 0}}),
                             polyline("flat", {{600, 0}, {620, 0}, {650, 0}, {600, 0}}),
                             rect("a", 500, 100, 30, 30), rect("b", 600, 100, 20, 40),
                             polyline("line2", {{700, 100}, {700, 125}, {700, 100}})};
    place(d, shapes);
    Choices c;
    c.copies = false;
    c.rotation = 0;
    c.distance = "6";
    const CommandResult r = d.run("Nest", [&] { fillAndOk(d, c); });
    REQUIRE(r.status == CommandResult::Ok);

    std::ostringstream text;
    text.precision(17);
    for (const auto& e : shapes) {
        bool closed = false;
        const CPolyline2d p = e->geometry()->polyline(0, closed);
        // The id leads each line and becomes the shape's key in the script, so the ids must differ
        // and hold no spaces.
        text << e->id().toStdString() << ' ';
        for (const Point2d& q : p.GetPoints())
            text << q.x << ' ' << q.y << ' ';
        text << '\n';
    }
    // A shape becomes a polygon only with more than two distinct points and an area other than
    // zero; else it is measured as a line. "flat" has three distinct points but no area, so it is
    // a line too. The edge is measured left, right and at the bottom, not against the stock's
    // height.
    const char* script = R"(
import sys, itertools
from shapely.geometry import Point, LineString, Polygon, box
W = float(sys.argv[1])
shapes = {}
for line in sys.stdin.read().split('\n'):
    t = line.split()
    if not t:
        continue
    v = [float(x) for x in t[1:]]
    pts = list(dict.fromkeys(zip(v[0::2], v[1::2])))
    if len(pts) == 1:
        shapes[t[0]] = Point(pts[0])
    elif Polygon(pts + [pts[0]]).area if len(pts) > 2 else 0:
        shapes[t[0]] = Polygon(pts)
    else:
        shapes[t[0]] = LineString(list(zip(v[0::2], v[1::2])))
gap = min(a.distance(b) for a, b in itertools.combinations(shapes.values(), 2))
edge = min(min(s.bounds[0], s.bounds[1], W - s.bounds[2]) for s in shapes.values())
print(len(shapes), repr(gap), repr(edge))
)";
    const auto py = tsupport::RunPython(script, {std::to_string(d.doc()->jobSetup().width)}, text.str());
    REQUIRE_MESSAGE(py.exitCode == 0, py.err);
    int count = 0;
    double gap = -1, edge = -1;
    REQUIRE(std::sscanf(py.out.c_str(), "%d %lf %lf", &count, &gap, &edge) == 3);
    // Five shapes were read, so neither gap nor edge was taken from a part of them only.
    CHECK(count == 5);
    // Half the distance was the fault; the rounding of points to thousandths the only slack.
    CHECK(gap >= 6.0 - 0.002);
    CHECK(edge >= 6.0 - 0.002);
}

TEST_CASE("nest: many tiny parts end with the first placement once the time is up, or on Cancel unchanged")
{
    // 600 squares and triangles of 3 mm. The run's clock is the test's: it stands still until the
    // first placement ends, then jumps past the command's limit, so the run ends with that placement
    // whatever the machine's speed.
    CommandDriver d;
    const ElementList parts = tinyParts(d);
    const auto before = geometries(parts);
    const int entries = d.undoNames().size();
    // Read by the engine through the clock and written by whichever thread ends the first
    // placement, hence atomic.
    std::atomic<std::int64_t> seconds{0};
    std::atomic<int> ended{0};
    std::atomic<bool> placing{false}, cutShort{false};
    int iterations = -1;
    bool timedOut = false;
    HookScope hook([&](Stage s, micronest::Nester& nester, const std::shared_ptr<vx::progress>&) {
        if (s == Stage::Finished) {
            iterations = nester.iterationCount();
            timedOut = nester.timedOut();
        }
        if (s != Stage::Setup)
            return;
        nester.setSeed(17);
        // The engine gets a time that moves only when the test changes it. Only differences
        // matter, so counting from the clock's zero point is enough.
        nester.setClock(
            [&] { return std::chrono::steady_clock::time_point{} + std::chrono::seconds(seconds.load()); });
        nester.setPlaceFunction([&](const auto& order, const auto& rotations, const auto& paths,
                                    const auto& holes, const auto& bin, micronest::NfpCache& cache,
                                    std::int32_t n, bool edges, bool allowHoles,
                                    const vx::kill_flag_t* stop) {
            placing = true;
            micronest::PlacementSolution solution = micronest::placeParts(
                order, rotations, paths, holes, bin, cache, n, edges, allowHoles, {stop});
            // The increment is atomic, so exactly one placement sees the count become 1 and moves
            // the clock, even if several end together. One second is added to go past the limit
            // rather than just reach it.
            if (solution.stopped)
                cutShort = true;
            else if (++ended == 1)
                seconds = std::int64_t(CmdNest::kTimeLimit) + 1;
            return solution;
        });
    });
    Choices c;
    c.rotation = 3; // 45°
    c.copies = false;
    SUBCASE("the time runs out")
    {
        const CommandResult r = d.run("Nest", [&] { fillAndOk(d, c); });
        REQUIRE(r.status == CommandResult::Ok);
        // The 90 is written out, so this text has to change together with the command's time
        // limit.
        CHECK(r.message == "Nesting took its 90 seconds; the best placement found by then is used.");
        CHECK(timedOut);
        // The time was up during the preparation, so no iteration was counted and the result comes
        // from the first generation.
        CHECK(iterations == 0);
        // The first individual, and at most those begun beside it before the time was up.
        CHECK(ended.load() < CmdNest::kPopulation);
        // All 600 moves make up one undo entry.
        CHECK(d.undoNames().size() == entries + 1);

        const SpacingFigures f = spacingOf(d, parts);
        CHECK(f.count == 600);
        // Every part was placed: the stock holds them all, the spacing kept to the rounding of turns.
        CHECK(f.gap >= 6.0 - 0.002);
        CHECK(f.edge >= 6.0 - 0.002);
    }
    SUBCASE("Cancel during the first placement")
    {
        // Clicks as soon as a placement has begun. The clock moves only once a placement has ended
        // whole, so it is the cancel and not the limit that cuts this one short.
        cancelProgressWhen(d, "Preparing to nest...", [&] { return placing.load(); });
        const CommandResult r = d.run("Nest", [&] { fillAndOk(d, c); });
        CHECK(r.status == CommandResult::Ended);
        CHECK(cutShort);
        CHECK(geometries(parts) == before);
        CHECK(d.undoNames().size() == entries);
    }
}

TEST_CASE("nest: the time limit ends reading, preparing or the first placement, and says what was placed")
{
    // The run's clock is the test's: it jumps past the command's limit as the vectors are read,
    // as the engine is about to prepare, or once the first placement's fit polygons have been
    // asked for a number of times (one worker, so that the first individual alone asks).
    CommandDriver d;
    const ElementList parts = tinyParts(d);
    const auto before = geometries(parts);
    const int entries = d.undoNames().size();
    // Once set it stays set, so the test's clock does not run backwards.
    std::atomic<bool> up{false};
    // Empty in the subcase that counts lookups, just as a lookup number of 0 switches that trigger
    // off; each subcase uses one of the two.
    std::optional<Stage> jumpAt;
    std::int64_t jumpAtLookups = 0;
    HookScope hook([&](Stage s, micronest::Nester& nester, const std::shared_ptr<vx::progress>&) {
        if (s == Stage::Setup) {
            nester.setSeed(23);
            nester.setWorkerCount(1);
            nester.setClock([&] {
                // The count is looked at whenever the engine asks for the time, so the jump shows
                // in that same answer and needs no other thread to bring it about.
                if (jumpAtLookups > 0 && nester.cache().lookupCounts().first >= jumpAtLookups)
                    up = true;
                return std::chrono::steady_clock::time_point{} +
                       std::chrono::seconds(up.load() ? std::int64_t(CmdNest::kTimeLimit) + 1 : 0);
            });
        }
        if (jumpAt && s == *jumpAt)
            up = true;
    });
    Choices c;
    c.rotation = 3; // 45°
    c.copies = false;
    SUBCASE("while the vectors are read, nothing placed")
    {
        jumpAt = Stage::Input;
    }
    SUBCASE("before the engine prepares, nothing placed")
    {
        jumpAt = Stage::Prepare;
    }
    SUBCASE("in the middle of the first placement, the parts placed by then stand")
    {
        // Must be enough lookups for some parts to have been placed but too few for all 600; the
        // checks below demand a number strictly in between.
        jumpAtLookups = 300;
    }
    const CommandResult r = d.run("Nest", [&] { fillAndOk(d, c); });
    REQUIRE(r.status == CommandResult::Ok);
    CHECK(up.load());
    ElementList moved;
    // All parts began outside the stock, so a changed geometry means placed and an unchanged one
    // means left over.
    for (int i = 0; i < parts.size(); ++i)
        if (parts[i]->geometry() != before[std::size_t(i)])
            moved.append(parts[i]);
    // The number in the message is compared with what the document shows, not with a figure from
    // the engine.
    CHECK(r.message == QStringLiteral("Nesting took its 90 seconds; %1 of 600 parts were placed")
                           .arg(moved.size())
                           .toStdString());
    // Nothing was placed in the first two subcases, so there must be no undo entry, and there is
    // no spacing to measure.
    if (jumpAtLookups == 0) {
        CHECK(moved.isEmpty());
        CHECK(d.undoNames().size() == entries);
        return;
    }
    CHECK(moved.size() > 0);
    CHECK(moved.size() < 600);
    CHECK(d.undoNames().size() == entries + 1);
    // Only the placed parts are measured. Those left behind still lie 2 mm apart beside the stock
    // and would fail both distances.
    const SpacingFigures f = spacingOf(d, moved);
    CHECK(f.count == moved.size());
    CHECK(f.gap >= 6.0 - 0.002);
    CHECK(f.edge >= 6.0 - 0.002);
}

// Not run with the suite: a measurement for an optimised build on 8 cores, run as
//   app_commands_nest_tests --test-case='nest timing*' --no-skip
TEST_CASE("nest timing: 10,000 tiny parts of about 5,000 shapes end within the limit, valid" *
          doctest::skip())
{
    CommandDriver d;
    d.doc()->setDocumentSize(0, 1220, 2440);
    ElementList parts;
    // A fixed seed, so that repeated measurements work on the same parts.
    std::mt19937 rng(20261219u);
    // In thousandths of a millimetre: the triangle's tip lies 0 to 3 mm across and 1.5 to 3 mm up.
    // No triangle is therefore flatter than 1.5 mm, and each stays within its own 3 mm square.
    std::uniform_int_distribution<int> ax(0, 3000), ay(1500, 3000);
    for (int i = 0; i < 10000; ++i) {
        // A hundred to a row, with 2 mm between the parts, starting at x = 1300 beyond the 1220 mm
        // wide stock, so again a placed part is a moved one.
        const double x = 1300 + 5.0 * (i % 100), y = 5.0 * (i / 100);
        const QString id = QStringLiteral("t%1").arg(i);
        // The 5,000 squares are all alike and the 5,000 triangles are random, which gives the
        // roughly 5,000 shapes of the title.
        if (i % 2 == 0) {
            parts.append(rect(id, x, y, 3, 3));
            continue;
        }
        const double px = x + ax(rng) / 1000.0, py = y + ay(rng) / 1000.0;
        parts.append(polyline(id, {{x, y}, {x + 3, y}, {px, py}, {x, y}}));
    }
    place(d, parts);
    const auto before = geometries(parts);
    Choices c;
    c.rotation = 3; // 45°
    c.copies = false;
    // Measures the whole command by the real clock, filling in the pane included; no hook is set
    // here, so the limit is the command's own.
    const auto start = std::chrono::steady_clock::now();
    const CommandResult r = d.run("Nest", [&] { fillAndOk(d, c); });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ElementList moved;
    for (int i = 0; i < parts.size(); ++i)
        if (parts[i]->geometry() != before[std::size_t(i)])
            moved.append(parts[i]);
    // Printed also when the test passes, as these figures are what the measurement is run for.
    MESSAGE("ended after " << seconds << " s, " << moved.size() << " placed: " << r.message);
    CHECK(r.status == CommandResult::Ok);
    // Five seconds are allowed past the limit for what the command does outside the timed search.
    CHECK(seconds <= CmdNest::kTimeLimit + 5);
    // The message is checked only if parts were left over. Numbers are grouped in the English way,
    // so 8200 placed parts read 8,200.
    if (moved.size() < parts.size())
        CHECK(r.message == QStringLiteral("Nesting took its 90 seconds; %1 of 10,000 parts were placed")
                               .arg(QLocale(QLocale::English).toString(moved.size()))
                               .toStdString());
    // If no part was placed, the script has nothing to measure and the test fails there.
    const SpacingFigures f = spacingOf(d, moved);
    CHECK(f.count == moved.size());
    CHECK(f.gap >= 6.0 - 0.002);
    CHECK(f.edge >= 6.0 - 0.002);
}
