// "Offset" in the window: a rectangle grown by 5 mm against shapely's round buffer, an inward
// offset that leaves nothing, open results before closed ones, a distance of 0, an empty
// selection, and a change of selection that ends the command.
#include "../support/CommandDriver.h"
#include "edittests.h"

#include "commands/edit/shaping/CmdOffset.h"
#include "document/CADDoc.h"
#include "forms/edit/OffsetForm.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <sstream>

using namespace cmdtests;
using edittests::pathElement;

namespace {

using ElementList = CADDoc::ElementList;

// Works the offset form as a user would and checks which elements come out, how they are ordered
// and selected, and what is recorded for undo. The helpers prepare a millimetre document with its
// selection, find a widget on the docked form, and type a distance, choose a direction and press
// Apply. An apply that succeeds ends the command, so apply has to be called from the lambda given
// to run, while the form is docked. Results are added behind their sources, which stay unchanged,
// and become the new selection.
template <class T> T* in(CommandDriver& d, const char* name)
{
    QWidget* form = d.dockedForm();
    REQUIRE(qobject_cast<OffsetForm*>(form));
    auto* w = form->findChild<T*>(QString::fromLatin1(name));
    REQUIRE_MESSAGE(w, name);
    return w;
}

// Types the distance, picks the direction and presses Apply, as the user does.
void apply(CommandDriver& d, const QString& distance, int direction)
{
    auto* field = in<QLineEdit>(d, "distance");
    // The form opens with a distance already filled in; selecting it lets the typed keys replace
    // it, not add to it.
    field->selectAll();
    QTest::keyClicks(field, distance);
    in<QComboBox>(d, "direction")->setCurrentIndex(direction);
    QTest::mouseClick(in<QPushButton>(d, "apply"), Qt::LeftButton);
}

std::shared_ptr<DocElementEx> rectangle(double w, double h)
{
    return pathElement({{0, 0}, {w, 0}, {w, h}, {0, h}}, true);
}

// Distances are typed in millimetres.
void select(CommandDriver& d, const ElementList& elements)
{
    // Set before the command runs, so the form opens in millimetres and the typed number is taken
    // as such.
    d.doc()->setDisplayMM(true);
    d.doc()->addElements(elements);
    d.doc()->setSelectedElements(elements);
}

} // namespace

TEST_CASE("offset: a 100 x 50 rectangle outside by 5 mm matches shapely's round buffer")
{
    CommandDriver d;
    const auto rect = rectangle(100, 50);
    select(d, {rect});
    const CommandResult r = d.run("Offset", [&] { apply(d, "5", OffsetForm::Outside); });
    CHECK(r.status == CommandResult::Ok);
    CHECK(d.current() == nullptr);
    CHECK(d.dockedForm() == nullptr);
    const ElementList after = d.doc()->elements();
    REQUIRE(after.size() == 2);
    CHECK(after[0] == rect);
    const auto grown = after[1];
    CHECK(d.doc()->selectedElements() == ElementList{grown});
    // The whole list is compared, so this also shows that adding the source rectangle recorded
    // nothing.
    CHECK(d.undoNames() == QStringList{"New Elements"});

    bool closed = false;
    const CPolyline2d outline = grown->geometry()->polyline(0, closed);
    CHECK(closed);
    CHECK(grown->geometry()->pathCount() == 1);
    std::ostringstream in;
    // Seventeen significant digits bring a double back unchanged when the script reads it.
    in.precision(17);
    for (const Point2d& p : outline.GetPoints())
        in << p.x << ' ' << p.y << '\n';
    // The outline goes in through standard input, one point a line. The script first tests its own
    // reference: 110 x 60 less the four corner gaps, (4 - pi) * 25 = 21.46, is about 6578.54. It
    // then prints the relative area error, the Hausdorff distance and the validity.
    const tsupport::ProcessResult py = tsupport::RunPython(R"py(
import sys, math
from shapely.geometry import Polygon, LineString, box
pts = [tuple(map(float, l.split())) for l in sys.stdin if l.strip()]
got = Polygon(pts)
want = box(0, 0, 100, 50).buffer(5, join_style=1, resolution=64)
assert abs(want.area - (110 * 60 - (4 - math.pi) * 25)) < 0.05
print(abs(got.area - want.area) / want.area,
      LineString(pts).hausdorff_distance(LineString(want.exterior.coords)), int(got.is_valid))
)py",
                                                           {}, in.str());
    REQUIRE_MESSAGE(py.exitCode == 0, py.err);
    std::istringstream out(py.out);
    double rel = 1, hausdorff = 1;
    // Starts at a failing value, so output that cannot be read does not pass the checks below.
    int valid = 0;
    out >> rel >> hausdorff >> valid;
    MESSAGE("relative area error " << rel << ", Hausdorff distance " << hausdorff << " mm");
    CHECK(rel <= 1e-3);
    // Area alone would not notice an outline of the right size in the wrong place; this bounds the
    // distance between the two outlines.
    CHECK(hausdorff <= 0.01);
    CHECK(valid == 1);

    // Undo takes the new vector away; the rectangle never moved.
    d.doc()->undo();
    CHECK(d.doc()->elements() == ElementList{rect});
}

TEST_CASE("offset: inside by more than the shape allows gives nothing and an empty selection")
{
    CommandDriver d;
    const auto rect = rectangle(100, 50);
    select(d, {rect});
    // Half the height is 25, so 30 from each side leaves nothing. The command still ends and
    // empties the selection, without an undo entry or a message box.
    d.run("Offset", [&] { apply(d, "30", OffsetForm::Inside); });
    CHECK(d.current() == nullptr);
    CHECK(d.doc()->elements() == ElementList{rect});
    CHECK(d.doc()->selectedElements().isEmpty());
    CHECK(d.undoNames().isEmpty());
    CHECK(d.boxes().isEmpty());

    // Inside by less than half the height still leaves a rectangle, 90 x 40.
    d.doc()->setSelectedElements({rect});
    d.run("Offset", [&] { apply(d, "5", OffsetForm::Inside); });
    REQUIRE(d.doc()->selectedElements().size() == 1);
    const QRectF inner = d.doc()->selectedElements()[0]->geometry()->boundingRect();
    CHECK(inner.width() == doctest::Approx(90).epsilon(1e-4));
    CHECK(inner.height() == doctest::Approx(40).epsilon(1e-4));
}

TEST_CASE("offset: an open and a closed vector give the open result first, in the document and selection")
{
    CommandDriver d;
    const auto rect = rectangle(40, 20);
    const auto line = pathElement({{0, 60}, {50, 60}});
    // The closed rectangle is handed over first, so open-before-closed in the result cannot come
    // from the input order.
    select(d, {rect, line});
    d.run("Offset", [&] { apply(d, "2", OffsetForm::Outside); });
    const ElementList after = d.doc()->elements();
    REQUIRE(after.size() == 4);
    // The first two elements are the sources; mid(2) leaves the two results in document order.
    CHECK(d.doc()->selectedElements() == after.mid(2));
    // The open path's offset lies beside the line, open; the rectangle's around it, closed.
    const ElementGeometryPtr open = after[2]->geometry(), closed = after[3]->geometry();
    CHECK(open->isOpen());
    // top() is the smallest y of the bounds, so 60 + 2 = 62 means the result lies on one side of
    // the line and does not surround it.
    CHECK(open->boundingRect().top() == doctest::Approx(62).epsilon(1e-4));
    CHECK_FALSE(closed->isOpen());
    // Two millimetres on either side: 40 + 4 = 44. Both results share a single undo entry.
    CHECK(closed->boundingRect().width() == doctest::Approx(44).epsilon(1e-4));
    CHECK(d.undoNames() == QStringList{"New Elements"});
}

TEST_CASE("offset: distance 0 keeps the form open; Cancel and a new selection each end the command")
{
    CommandDriver d;
    const auto rect = rectangle(40, 20);
    select(d, {rect});
    d.run("Offset", [&] {
        // A distance of zero adds nothing and leaves the command waiting, so it takes the Cancel
        // below to end the run.
        apply(d, "0", OffsetForm::Outside);
        CHECK(d.current() != nullptr);
        CHECK(d.dockedForm() != nullptr);
        QTest::mouseClick(in<QPushButton>(d, "cancel"), Qt::LeftButton);
    });
    CHECK(d.current() == nullptr);
    CHECK(d.undoNames().isEmpty());

    d.run("Offset", [&] {
        REQUIRE(d.dockedForm() != nullptr);
        // Emptying the selection from outside is enough to end the command and undock its form; no
        // button is pressed.
        d.doc()->clearSelection();
    });
    CHECK(d.current() == nullptr);
    CHECK(d.dockedForm() == nullptr);
    CHECK(d.doc()->elements() == ElementList{rect});

    // The selection is still empty from the run before, so this start is refused with an error
    // box.
    const CommandResult none = d.run("Offset");
    CHECK(none.status == CommandResult::Error);
    CHECK(d.boxes() == QStringList{"Error: No vectors are selected."});
}
