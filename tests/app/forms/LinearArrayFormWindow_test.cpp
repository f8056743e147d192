// The linear array form docked in the main window by a command run by name: three columns 20 mm
// apart copy the selected square twice, as one undo step.

#include "forms/LinearArrayForm.h"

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
    f.doc->setDisplayMM(true);
    cmdtests::ReopenAfter reopen;
    QuarvelWindow window;
    window.setDocument(f.doc.get());
    const auto made = CadCommandUtils::createElement(
        f.doc.get(), RectangleGeometry::create(0, {}, 0.0, 0.0, 10.0, 10.0, 0.0, 0.0), QString());
    f.doc->pushUndo(made.second);
    REQUIRE(f.doc->selectedElements().size() == 1);

    bool docked = false;
    cmdtests::ScriptedCommand array(
        {"LinearArray"}, CadCommandEx::UndoBlocked,
        [&](cmdtests::ScriptedCommand& self, CommandWindow*, CADDoc* doc, const CadCommandContext&) {
            auto* form = new LinearArrayForm(nullptr, doc);
            const QRectF box = doc->selectedElements().at(0)->geometry()->boundingRect();
            LinearArraySettings record;
            record.spacingX = 1.5 * box.width();
            record.spacingY = 1.5 * box.height();
            form->setParameters(record);
            bool finished = false;
            QObject::connect(form, &LinearArrayForm::parametersUpdated,
                             [&record](LinearArraySettings s) { record = s; });
            QObject::connect(form, &LinearArrayForm::cancelClicked, [&finished] { finished = true; });
            QObject::connect(form, &LinearArrayForm::doneClicked, [&, doc] {
                const double stepX = record.spacingX + (record.gap ? box.width() : 0.0);
                const double stepY = record.spacingY + (record.gap ? box.height() : 0.0);
                CadCommandUtils::GeometryList copies;
                for (const auto& e : doc->selectedElements()) {
                    for (int row = 0; row < record.rows; ++row) {
                        for (int col = 0; col < record.columns; ++col) {
                            if (row == 0 && col == 0)
                                continue;
                            copies.push_back(
                                e->geometry()->translated(col * stepX + row * record.rowOffset,
                                                          row * stepY + col * record.columnOffset));
                        }
                    }
                }
                doc->pushUndo(CadCommandUtils::createElements(doc, copies));
                finished = true;
            });
            docked = window.dockPane(form, &self);
            self.waitWhile([&] { return !finished && !self.endRequested(); });
            window.undockPane(&self);
            return CommandResult::success();
        });

    // Once the form is docked, columns and spacing are set by code and OK is clicked.
    QTimer typing;
    typing.setInterval(5);
    QObject::connect(&typing, &QTimer::timeout, [&] {
        auto* form = window.findChild<LinearArrayForm*>();
        if (!form || !form->isVisible())
            return;
        typing.stop();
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
    CHECK(xs[0] == doctest::Approx(0.0));
    CHECK(xs[1] == doctest::Approx(20.0));
    CHECK(xs[2] == doctest::Approx(40.0));
    f.doc->undo();
    CHECK(leftEdges(*f.doc).size() == 1);
}
