// The cutter check's diameter field: 6.35 mm at the first run, shown in the document's units with
// three decimals, typed values brought into range, and kept for the next run. A file of its own:
// the command keeps the diameter for the life of the process.

#include "cutterchecktests.h"

#include "../edit/edittests.h"
#include "../support/CommandDriver.h"

#include "document/CADDoc.h"

#include <doctest/doctest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace cmdtests;
using namespace cuttertests;
using namespace edittests;

namespace {

QLineEdit* diameterField(CommandDriver& d)
{
    auto* edit = d.dockedForm() ? d.dockedForm()->findChild<QLineEdit*>("cutterDiameter") : nullptr;
    REQUIRE(edit);
    return edit;
}

void type(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

bool hasLabel(QWidget* pane, const QString& text)
{
    for (QLabel* l : pane->findChildren<QLabel*>())
        if (l->text() == text)
            return true;
    return false;
}

} // namespace

TEST_CASE("cutter check diameter: inches, the range, and the value kept for the next run")
{
    CommandDriver d;
    d.doc()->setDisplayMM(false);
    const auto a = pathElement({{0, 0}, {20, 0}, {20, 20}, {0, 20}, {0, 0}}, true);
    d.doc()->addElements({a});
    d.doc()->setSelectedElements({a});
    CmdCheckCutter* cmd = cutterCommand();
    d.run("CheckCutter", [&] {
        QLineEdit* edit = diameterField(d);
        CHECK(edit->text() == "0.250");
        CHECK(hasLabel(d.dockedForm(), "in"));
        CHECK(hasLabel(d.dockedForm(), "Cutter Check"));
        CHECK(hasLabel(d.dockedForm(), "Cutter Diameter"));
        CHECK(hasLabel(d.dockedForm(), "More Information..."));
        CHECK(cmd->cutterDiameter() == doctest::Approx(6.35));
        const double before = netArea(cmd->previewPolylines());

        type(edit, "0.5");
        CHECK(cmd->cutterDiameter() == doctest::Approx(12.7));
        CHECK(edit->text() == "0.500");
        // A bigger cutter leaves bigger corners.
        CHECK(netArea(cmd->previewPolylines()) < before - 10);

        type(edit, "0.005");
        CHECK(edit->text() == "0.005");
        CHECK(cmd->cutterDiameter() == doctest::Approx(0.127));
        type(edit, "0.0005");
        CHECK(edit->text() == "0.010");
        CHECK(cmd->cutterDiameter() == doctest::Approx(0.254));
        type(edit, "250");
        CHECK(edit->text() == "100.000");
        type(edit, "0.5");
        d.key(Qt::Key_Escape);
    });
    CHECK(cmd->cutterDiameter() == doctest::Approx(12.7));

    // The next run shows the last diameter, in the units of the moment.
    d.doc()->setDisplayMM(true);
    d.run("CheckCutter", [&] {
        CHECK(diameterField(d)->text() == "12.700");
        CHECK(hasLabel(d.dockedForm(), "mm"));
        type(diameterField(d), "6.35");
        CHECK(cmd->cutterDiameter() == doctest::Approx(6.35));
        // Escape inside the pane ends it as well.
        QTest::keyClick(diameterField(d), Qt::Key_Escape);
    });
    CHECK(d.dockedForm() == nullptr);
    CHECK(d.current() == nullptr);
}
