// The linear array form docked in the main window by its command run by name: three columns 20 mm
// apart copy the selected square twice, as one undo step.

#include "app/PaneDock.h"
#include "forms/arrays/LinearArrayForm.h"

#include "../commands/testcommands.h"
#include "formsfixture.h"
#include "formwidgets.h"

#include "app/QuarvelWindow.h"
#include "cad2d/RectangleGeometry.h"
#include "commands/base/CadCommandUtils.h"

#include <doctest/doctest.h>

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

// Sorted from left to right, so the checks can index the squares whatever order the document
// stores them in. Equal edges are kept, so the size of the result is also the number of elements.
std::vector<double> leftEdges(const CADDoc& doc)
{
    std::vector<double> xs;
    for (const auto& e : doc.elements())
        xs.push_back(e->geometry()->boundingRect().left());
    std::sort(xs.begin(), xs.end());
    return xs;
}

} // namespace

TEST_CASE(
    "a command docks the linear array form; three columns 20 mm apart make three squares, undo leaves one")
{
    formtests::DocFixture f;
    // The typed spacing is read in display units, so millimetres must be set for "20" to mean 20
    // mm.
    f.doc->setDisplayMM(true);
    cmdtests::ReopenAfter reopen;
    QuarvelWindow window;
    window.setDocument(f.doc.get());
    const auto made = CadCommandUtils::createElement(
        f.doc.get(), RectangleGeometry::create(0, {}, 0.0, 0.0, 10.0, 10.0, 0.0, 0.0), QString());
    // The creation is pushed as a step of its own, so the single undo at the end takes back the
    // array and leaves the square.
    f.doc->pushUndo(made.second);
    REQUIRE(f.doc->selectedElements().size() == 1);

    bool docked = false;
    // Once the form is docked, columns and spacing are set by code and OK is clicked.
    QTimer typing;
    // runCommand returns only after the form has finished, so the form has to be driven from timer
    // ticks that fire while the command is running.
    typing.setInterval(5);
    QObject::connect(&typing, &QTimer::timeout, [&] {
        auto* form = window.findChild<LinearArrayForm*>();
        // Ticks that come before the command has created and shown its form do nothing and wait
        // for the next one.
        if (!form || !form->isVisible())
            return;
        // Stopped before the form is touched, so no later tick can fill it in and click a second
        // time.
        typing.stop();
        docked = window.dock().pane() == form;
        formtests::child<QLineEdit>(form, "numX")->setText("3");
        formtests::child<QLineEdit>(form, "numY")->setText("1");
        formtests::child<QLineEdit>(form, "spacingX")->setText("20");
        auto* box = formtests::child<QDialogButtonBox>(form, "buttonBox");
        QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    typing.start();
    window.show();
    const CommandResult r = window.runCommand("LinearArray");
    CHECK(r.status == CommandResult::Ok);
    CHECK(docked);
    const std::vector<double> xs = leftEdges(*f.doc);
    REQUIRE(xs.size() == 3);
    // Spacing runs from left edge to left edge: 0, 0 + 20 and 0 + 2 * 20, which leaves 10 mm
    // between squares 10 mm wide.
    CHECK(xs[0] == doctest::Approx(0.0));
    CHECK(xs[1] == doctest::Approx(20.0));
    CHECK(xs[2] == doctest::Approx(40.0));
    f.doc->undo();
    CHECK(leftEdges(*f.doc).size() == 1);
}
