// "CircularArray": where the copies go round the centre, the centre picked on the canvas, the one
// "Circular Array" entry, and the run's checkpoint under undo and cancel. Every case sets the
// settings it needs, since the command keeps them from run to run.
#include "app/UndoActions.h"
#include "copiestests.h"

#include "commands/edit/arrays/CmdCircularArray.h"
#include "document/ElementHelpers.h"
#include "forms/arrays/CircularArrayForm.h"
#include "toolpaths/kinds/ContourToolpath.h"

#include "base/uuidmap.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstring>

using namespace cmdtests;
using namespace copiestests;

namespace {

// Fields not set here keep the struct's own defaults. The cases below count on those being a full
// circle, rotated items and linked toolpaths, so a changed default shows up here.
CircularArraySettings around(double cx, double cy, int count)
{
    CircularArraySettings s;
    s.centerX = cx;
    s.centerY = cy;
    s.count = count;
    return s;
}

// Works only inside a run's script, while the form is docked. The values go through the form
// instead of straight to the command, and a form that can't read them back ends the case.
void enter(CommandDriver& d, const CircularArraySettings& s)
{
    auto* form = dockedForm<CircularArrayForm>(d);
    form->setParameters(s);
    REQUIRE(form->readParameters());
}

void clickButton(CommandDriver& d, QDialogButtonBox::StandardButton which)
{
    child<QDialogButtonBox>(dockedForm<CircularArrayForm>(d), "buttonBox")->button(which)->click();
}

// The lookup by name gives the command object that keeps its settings from run to run, so it can
// be asked both during a run and after it.
CmdCircularArray* command()
{
    auto* c = dynamic_cast<CmdCircularArray*>(CadCommandEx::findCommand("CircularArray", nullptr));
    REQUIRE(c);
    return c;
}

// Angles in degrees, counter-clockwise from the selection's centre, of the centres of the
// previews about c, sorted and rounded to a millidegree.
std::vector<double> previewAngles(CommandDriver& d, QPointF c, QPointF from)
{
    const double base = std::atan2(from.y() - c.y(), from.x() - c.x());
    std::vector<double> out;
    for (TempItem* item : bluePreviews(d)) {
        // A square's bounding box keeps its centre on the square's own centre however it is
        // turned, so the box is enough to find a rotated copy.
        const QPointF p = item->path().boundingRect().center();
        double a = (std::atan2(p.y() - c.y(), p.x() - c.x()) - base) * 180.0 / M_PI;
        // The difference of two atan2 results can be negative, and fmod keeps the sign of its
        // first argument, hence the 720 added first. A copy at -90 gives 630, then 270.
        a = std::fmod(a + 720.0, 360.0);
        out.push_back(std::round(a * 1000) / 1000);
    }
    // Sorting takes the order of the preview items out of the comparison, and the rounding above
    // lets the callers compare with whole degrees by ==.
    std::sort(out.begin(), out.end());
    return out;
}

// A 4 x 4 square centred on (20, 0), selected; its centre lies 20 mm right of the origin.
std::shared_ptr<DocElementEx> selectedSquare(CommandDriver& d)
{
    auto e = rectangle(18, -2, 4, 4);
    d.doc()->addElements({e});
    d.doc()->setSelectedElements({e});
    return e;
}

} // namespace

TEST_CASE("circular array: the preview places the copies at their angles about the centre")
{
    struct Row
    {
        const char* name;
        CircularArraySettings settings;
        std::vector<double> angles;
    };
    // An open arc has an item at both ends, so the step is 180 / (5 - 1) = 45 degrees and the last
    // copy lands on 180.
    CircularArraySettings arc = around(0, 0, 5);
    arc.fullCircle = false;
    arc.arcAngle = 180;
    // The step is -90 / (4 - 1) = -30 degrees: the copies at -30, -60 and -90 read as 330, 300 and
    // 270, listed in ascending order below.
    CircularArraySettings clockwise = around(0, 0, 4);
    clockwise.fullCircle = false;
    clockwise.arcAngle = -90;
    // On a full circle the step is 360 / count, as an item at 360 would cover the original: 5
    // items stand 72 degrees apart. The selection itself counts as one item, so there is one angle
    // fewer than the count.
    const Row rows[] = {
        {"full circle of 5", around(0, 0, 5), {72, 144, 216, 288}},
        {"arc of 180 with 5", arc, {45, 90, 135, 180}},
        {"arc of -90 with 4 turns clockwise", clockwise, {270, 300, 330}},
        {"count 1 is read as 2", around(0, 0, 1), {180}},
        {"full circle of 2", around(0, 0, 2), {180}},
    };
    for (const Row& row : rows) {
        CAPTURE(row.name);
        CommandDriver d;
        selectedSquare(d);
        d.run("CircularArray", [&] {
            // The record as the form sends it (its own spin box starts at 2).
            command()->updateParameters(row.settings);
            CHECK(previewAngles(d, {0, 0}, {20, 0}) == row.angles);
            d.key(Qt::Key_Escape);
        });
        // After Escape neither copies nor preview items may remain.
        CHECK(d.doc()->elements().size() == 1);
        CHECK(bluePreviews(d).isEmpty());
    }
}

TEST_CASE("circular array: Done adds the copies as one entry, grouped and linked when asked")
{
    CommandDriver d;
    auto a = rectangle(18, -2, 4, 4), b = rectangle(23, -2, 2, 2);
    d.doc()->addElements({a, b});
    d.doc()->setSelectedElements({a});
    d.doc()->toolpathManager().setSuspended();
    // The contour takes the elements selected at this moment, so a must be selected alone here and
    // b added to the selection only afterwards.
    ContourToolpath* contour = d.doc()->toolpathManager().addContourToolpath(newUuidString(), nullptr);
    REQUIRE(contour);
    d.doc()->setSelectedElements({a, b});
    const CADDoc::ElementList sources = d.doc()->elements();
    const QStringList before = d.undoNames();

    CircularArraySettings s = around(0, 0, 4);
    s.groupOutput = true;
    d.run("CircularArray", [&] {
        enter(d, s);
        // Four items are the selection and three copies of it, each copy with two elements.
        CHECK(bluePreviews(d).size() == 3 * 2);
        clickButton(d, QDialogButtonBox::Ok);
    });
    CHECK_FALSE(d.dockedForm());
    CHECK(d.undoNames() == before + QStringList{"Circular Array"});
    REQUIRE(d.doc()->lastUndoTag());
    CHECK(std::strcmp(d.doc()->lastUndoTag(), "CircularArray") == 0);
    const CADDoc::ElementList copies = addedSince(*d.doc(), sources);
    REQUIRE(copies.size() == 6);
    // The two sources stay selected together with their six copies.
    CHECK(d.doc()->selectedElements().size() == 8);
    // Copy k of a is a turned by 90 k degrees about the origin.
    for (int k = 1; k <= 3; ++k) {
        // Copies come turn by turn, each in source order: a, b, a, b and so on. Index 2 * (k - 1)
        // is therefore a's copy of turn k.
        const QPointF c = boundsOf(copies[2 * (k - 1)]).center();
        const double angle = k * M_PI / 2;
        CHECK(near(c, QPointF(20 * std::cos(angle), 20 * std::sin(angle)), 1e-9));
    }
    // The output is one new group; a's contour cuts a's three copies too.
    const QString group = a->outerGroupId();
    REQUIRE_FALSE(group.isEmpty());
    // The loop covers the sources too: they join the group along with their copies.
    for (const auto& e : d.doc()->elements())
        CHECK(e->outerGroupId() == group);
    CHECK(contour->elementIds().size() == 4);

    // A single undo has to take back the copies, the sources' grouping and the contour's new links
    // together.
    d.window().undo();
    CHECK(d.doc()->elements() == sources);
    CHECK_FALSE(a->isGrouped());
    CHECK(contour->elementIds() == QStringList{a->id()});
}

TEST_CASE("circular array: without rotation the selection keeps its orientation and moves as a block")
{
    CommandDriver d;
    auto a = rectangle(16, -2, 8, 2), b = rectangle(19, 1, 2, 3);
    d.doc()->addElements({a, b});
    d.doc()->setSelectedElements({a, b});
    const CADDoc::ElementList sources = d.doc()->elements();
    CircularArraySettings s = around(0, 0, 4);
    s.rotateItems = false;
    s.linkToolpaths = false;
    d.run("CircularArray", [&] {
        enter(d, s);
        d.key(Qt::Key_Return);
    });
    const CADDoc::ElementList copies = addedSince(*d.doc(), sources);
    REQUIRE(copies.size() == 6);
    // Together the two span x 16 to 24 and y -2 to 4, so the block's centre is (20, 1). The first
    // quarter turn takes it to (-1, 20). Turning each element's own centre instead would change
    // the offset between them.
    const QPointF from = boundingRectOf(sources).center();
    for (int k = 1; k <= 3; ++k) {
        const QRectF ca = boundsOf(copies[2 * (k - 1)]), cb = boundsOf(copies[2 * (k - 1) + 1]);
        // Unturned: same sizes, same offset between the two.
        CHECK(near(QPointF(ca.width(), ca.height()), QPointF(8, 2), 1e-9));
        CHECK(near(QPointF(cb.width(), cb.height()), QPointF(2, 3), 1e-9));
        CHECK(near(cb.topLeft() - ca.topLeft(), boundsOf(b).topLeft() - boundsOf(a).topLeft(), 1e-9));
        // The block's centre went round.
        const double angle = k * M_PI / 2;
        const QPointF to(from.x() * std::cos(angle) - from.y() * std::sin(angle),
                         from.x() * std::sin(angle) + from.y() * std::cos(angle));
        CHECK(near((ca | cb).center(), to, 1e-9));
    }
}

TEST_CASE("circular array: a click or a drag on the canvas picks the centre")
{
    CommandDriver d;
    // With snapping off the centre is the exact point clicked, and with millimetres displayed the
    // fields show those same numbers.
    d.setSnap(false, false);
    d.doc()->setDisplayMM(true);
    selectedSquare(d);
    d.run("CircularArray", [&] {
        enter(d, around(0, 0, 3));
        d.click({5, -7});
        auto* form = dockedForm<CircularArrayForm>(d);
        CHECK(child<QLineEdit>(form, "centerX")->text() == "5.000");
        CHECK(child<QLineEdit>(form, "centerY")->text() == "-7.000");
        CHECK(near(QPointF(command()->settings().centerX, command()->settings().centerY), {5, -7}, 1e-9));
        CHECK(previewAngles(d, {5, -7}, {20, 0}) == std::vector<double>{120, 240});
        // The drag starts on the current centre; the point of release is what counts.
        d.drag({5, -7}, {-3, 4});
        CHECK(near(QPointF(command()->settings().centerX, command()->settings().centerY), {-3, 4}, 1e-9));
        d.key(Qt::Key_Escape);
    });
}

TEST_CASE("circular array: Cancel restores document and settings; undo stops at the run's start")
{
    CommandDriver d;
    const auto e = selectedSquare(d);
    // An applied run: its settings stay for the next.
    d.run("CircularArray", [&] {
        enter(d, around(0, 0, 2));
        d.key(Qt::Key_Return);
    });
    // Done leaves the copies selected as well, so the next run is given the source alone again.
    d.doc()->setSelectedElements({e});
    const CADDoc::ElementList elements = d.doc()->elements();
    const QStringList before = d.undoNames();
    const QRectF start = boundsOf(e);

    d.run("CircularArray", [&] {
        CircularArraySettings changed = around(7, 7, 9);
        changed.rotateItems = false;
        enter(d, changed);
        d.window().nudgeSelection(1, 0);
        // The nudge is the run's only change, so one undo takes it back. The two further ones must
        // do nothing, or they would remove the array of the run before.
        for (int k = 0; k < 3; ++k)
            d.window().undo();
        CHECK(boundsOf(e) == start);
        CHECK(d.doc()->elements() == elements);
        // The redo puts the nudge back, so that Cancel has a change to revert.
        d.window().undoActions().redo();
        CHECK(boundsOf(e) == start.translated(1, 0));
        clickButton(d, QDialogButtonBox::Cancel);
    });
    CHECK(boundsOf(e) == start);
    CHECK(d.undoNames() == before);
    // The nudge may not survive as a redo step either.
    CHECK(d.redoNames().isEmpty());
    CHECK(d.doc()->elements() == elements);
    // These are the values of the applied run, not the 9 items about (7, 7) entered in the
    // cancelled one.
    const CircularArraySettings kept = command()->settings();
    CHECK(kept.count == 2);
    CHECK(kept.rotateItems);
    CHECK(kept.centerX == 0);

    const CommandResult r = [&] {
        d.doc()->clearSelection();
        return d.run("CircularArray");
    }();
    CHECK(r.status == CommandResult::Error);
    CHECK(r.message == "No vectors selected.");
}

TEST_CASE("circular array: the form tells when the selection is empty; Done then adds nothing")
{
    CommandDriver d;
    selectedSquare(d);
    const QStringList before = d.undoNames();
    d.run("CircularArray", [&] {
        auto* hint = child<QWidget>(dockedForm<CircularArrayForm>(d), "noneSelected");
        // isHidden reports the widget's own flag, whether or not the window around it is on
        // screen.
        CHECK(hint->isHidden());
        d.doc()->clearSelection();
        CHECK_FALSE(hint->isHidden());
        CHECK(bluePreviews(d).isEmpty());
        clickButton(d, QDialogButtonBox::Ok);
    });
    CHECK(d.doc()->elements().size() == 1);
    CHECK(d.undoNames() == before);
}

TEST_CASE("circular array: more than 100000 new elements are refused and the run stays open")
{
    CommandDriver d;
    CADDoc::ElementList many;
    // 998 copies of 102 elements make 101796, just over the limit; 100 elements would give 99800
    // and pass.
    for (int k = 0; k < 102; ++k)
        many << rectangle(18 + (k % 10) * 0.3, (k / 10) * 0.3, 0.2, 0.2);
    d.doc()->addElements(many);
    d.doc()->setSelectedElements(many);
    d.run("CircularArray", [&] {
        // 999 items, the most the form offers: 998 copies of 102 elements.
        enter(d, around(0, 0, 999));
        // The preview stops far short of the 101796 elements asked for, so a huge count doesn't
        // create an item for each.
        CHECK(bluePreviews(d).size() == 5001);
        clickButton(d, QDialogButtonBox::Ok);
        CHECK(d.boxes() == QStringList{"Error: Too many copies (101796); at most 100000."});
        // The refusal leaves the form docked, so the count can still be changed; here Escape ends
        // the run.
        REQUIRE(d.dockedForm());
        d.key(Qt::Key_Escape);
    });
    CHECK(d.doc()->elements().size() == 102);
}
