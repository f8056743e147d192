// The rotate form docked in the main window by a command run by name: a finished 90 degree edit
// turns the selected rectangle, and one undo turns it back.

#include "app/PaneDock.h"
#include "forms/transform/RotateForm.h"

#include "../commands/testcommands.h"
#include "formsfixture.h"
#include "formwidgets.h"

#include "actions/ReplaceGeometry.h"
#include "app/QuarvelWindow.h"
#include "cad2d/RectangleGeometry.h"
#include "commands/base/CadCommandUtils.h"

#include <doctest/doctest.h>

#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace {

// Measures the bounding box of the first element, so the document must hold at least one. The box
// is enough to see a quarter turn, since that swaps its width and height.
QSizeF sizeOf(const CADDoc& doc)
{
    const QRectF box = doc.elements().at(0)->geometry()->boundingRect();
    return box.size();
}

} // namespace

TEST_CASE(
    "a command docks the rotate form in the main window; 90 degrees turns the selection, undo turns it back")
{
    formtests::DocFixture f;
    f.doc->setDisplayMM(true);
    cmdtests::ReopenAfter reopen;
    QuarvelWindow window;
    window.setDocument(f.doc.get());
    // The command below reads the first selected element without checking, so the new rectangle
    // must be selected by the time it runs.
    const auto made = CadCommandUtils::createElement(
        f.doc.get(), RectangleGeometry::create(0, {}, 0.0, 0.0, 20.0, 10.0, 0.0, 0.0), QString());
    f.doc->pushUndo(made.second);
    REQUIRE(f.doc->selectedElements().size() == 1);

    bool docked = false;
    cmdtests::ScriptedCommand rotate(
        {"RotateProbe"}, CadCommandEx::UndoBlocked,
        [&](cmdtests::ScriptedCommand& self, CommandWindow*, CADDoc* doc, const CadCommandContext&) {
            auto* form = new RotateForm(nullptr, doc);
            const QRectF box = doc->selectedElements().at(0)->geometry()->boundingRect();
            form->setCenter(box.center().x(), box.center().y());
            form->loadData();
            bool finished = false;
            QObject::connect(form, &RotateForm::apply, form, [&, doc](RotateForm* r) {
                // The angle and centre are copied out while the signal is being handled. The inner
                // lambda captures these copies by value, so the replace action does not depend on
                // the form's fields afterwards.
                const double angle = r->rotationAngle, cx = r->centerX, cy = r->centerY;
                doc->pushUndo(createReplaceGeometryAction(doc->selectedElements(), [=](ElementGeometryPtr g) {
                    return g ? g->rotated(angle, cx, cy) : g;
                }));
                finished = true;
            });
            docked = window.dockPane(form, &self);
            // Keeps the command alive while the user types. It also gives up when an end is
            // requested, and either way the form is undocked before the command returns.
            self.waitWhile([&] { return !finished && !self.endRequested(); });
            window.dock().undock(&self);
            return CommandResult::success();
        });

    // Once the form is docked, a 90 and Return in its angle field finish the edit.
    QTimer typing;
    typing.setInterval(5);
    // The form does not exist until the command docks it, so early ticks find nothing and return.
    // The timer stops before the typing so that a later tick cannot enter a second 90.
    QObject::connect(&typing, &QTimer::timeout, [&] {
        auto* form = window.findChild<RotateForm*>();
        if (!form || !form->isVisible())
            return;
        typing.stop();
        auto* angle = formtests::child<QLineEdit>(form, "angle");
        angle->selectAll();
        QTest::keyClicks(angle, "90");
        QTest::keyClick(angle, Qt::Key_Return);
    });
    // The timer must be running before runCommand, since the typing has to happen while the
    // command waits inside that call.
    typing.start();
    window.show();
    const CommandResult r = window.runCommand("RotateProbe");
    CHECK(r.status == CommandResult::Ok);
    CHECK(docked);
    const QSizeF turned = sizeOf(*f.doc);
    CHECK(turned.width() == doctest::Approx(10.0));
    CHECK(turned.height() == doctest::Approx(20.0));
    f.doc->undo();
    const QSizeF back = sizeOf(*f.doc);
    CHECK(back.width() == doctest::Approx(20.0));
    CHECK(back.height() == doctest::Approx(10.0));
}
