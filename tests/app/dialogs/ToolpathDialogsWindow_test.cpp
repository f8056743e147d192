// The drilling dialog run by the drilling command in the main window: with a 6 mm circle
// selected, "DrillingToolpath" makes a drilling toolpath, the user sets its depth and pecking and
// presses OK, and the document's toolpath manager holds the toolpath with those values.

#include "dialogs/toolpaths/DrillingDialog.h"

#include "../commands/modalanswers.h"
#include "../commands/testcommands.h"
#include "toolpathdialogsfixture.h"

#include "app/QuarvelWindow.h"
#include "document/ElementHelpers.h"
#include "toolpaths/ToolpathManager.h"
#include "toolpaths/kinds/DrillingToolpath.h"

#include <doctest/doctest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>

#include <cmath>

using namespace dialogtests;
using namespace tpdialogs;

TEST_CASE("drilling dialog in the main window: a peck drilling made over the selected circle")
{
    doctests::AppFolder folder;
    cmdtests::ReopenAfter reopen;
    QuarvelWindow window;
    CADDoc* doc = window.document();
    REQUIRE(doc);
    doc->setDisplayMM(true);
    doc->ensureDefaultLayer();
    QPolygonF outline;
    for (int i = 0; i <= 64; ++i) {
        const double a = 2.0 * M_PI * (i % 64) / 64.0;
        outline << QPointF(20.0 + 3.0 * std::cos(a), 20.0 + 3.0 * std::sin(a));
    }
    auto circle = createPolygonElement(outline);
    doc->addElementToActiveLayer(circle);
    doc->setSelectedElements({circle});
    CapturedBoxes boxes;

    // The user takes the selected circle in the command's prompt.
    cmdtests::clickInBox(QStringLiteral("Select Features"), QStringLiteral("Use Current Selection"));

    // The user, in the dialog.
    ModalAnswers user([](QDialog* dialog) {
        type(dialog, "maxDepth", "3");
        child<QComboBox>(dialog, "drillType")->setCurrentIndex(1);
        type(dialog, "peckDistance", "1");
        child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
        return dialog->result();
    });

    const CommandResult r = window.runCommand("DrillingToolpath");
    CHECK(r.status == CommandResult::Ok);
    CHECK(user.shown == QStringList{"Drilling Toolpath"});
    CHECK(boxes.boxes.isEmpty());

    const QVector<IToolpath::Ptr> toolpaths = doc->toolpathManager().allToolpaths();
    REQUIRE(toolpaths.size() == 1);
    auto made = std::dynamic_pointer_cast<DrillingToolpath>(toolpaths.front());
    REQUIRE(static_cast<bool>(made));
    CHECK(made->drillType() == DrillingToolpath::Peck);
    CHECK(made->peckDistance() == 1.0);
    // Typed numbers are kept as millimetres with three decimals.
    CHECK(made->endDepth().getString() == "3.000");
    CHECK(made->selection().elementIds == QStringList{circle->id()});
}
