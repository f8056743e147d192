// Selection by kind in the main window: "SelectCircles" by a range of diameters (true and drawn
// circles, with their groups), "SelectOpenVectors[FromCurrent]", and "SelectSmallRegions" with its
// minimums kept in settings.ini.
#include "../support/CommandDriver.h"

#include "../modalanswers.h"

#include "dialogs/SelectSmallRegionsDialog.h"
#include "document/ElementHelpers.h"

#include "cad2d/LineGeometry.h"
#include "cad2d/path.h"
#include "cad2d/text/TextGeometry.h"

#include <doctest/doctest.h>

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

using namespace cmdtests;

namespace {

using ElementPtr = std::shared_ptr<DocElementEx>;

// Hands the element back, so a test can create it, add it and keep it for later checks in one
// expression.
ElementPtr add(CADDoc* doc, ElementPtr element)
{
    doc->addElementToActiveLayer(element);
    return element;
}

// Takes a corner with width and height, not two corners. The first corner is repeated at the end
// to make the outline a closed ring.
ElementPtr rectangle(double x, double y, double w, double h)
{
    return createPolygonElement(QPolygonF({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, {x, y}}));
}

// Four cubic quarters through (rx, 0), (0, ry), (-rx, 0), (0, -ry) about (cx, cy).
ElementPtr bezierOval(double cx, double cy, double rx, double ry)
{
    // The share of the radius at which control points sit along the tangents, the usual value for
    // drawing a quarter circle as one cubic. Equal radii therefore give a shape very close to a
    // circle, unequal ones an oval.
    const double k = 0.5522847498;
    path p;
    p.moveTo(cx + rx, cy);
    // cubicTo takes the end point first and the two control points after it, the reverse of SVG's
    // order.
    p.cubicTo(cx, cy + ry, cx + rx, cy + k * ry, cx + k * rx, cy + ry);
    p.cubicTo(cx - rx, cy, cx - k * rx, cy + ry, cx - rx, cy + k * ry);
    p.cubicTo(cx, cy - ry, cx - rx, cy - k * ry, cx - k * rx, cy - ry);
    p.cubicTo(cx + rx, cy, cx + k * rx, cy - ry, cx + rx, cy - k * ry);
    p.close();
    return createPathElement(p);
}

ElementPtr line(double x0, double y0, double x1, double y1)
{
    return DocElementEx::create(DocElementEx::newId(), LineGeometry::create(x0, y0, x1, y1));
}

// Some dialogs have their own button named "ok", others a standard button box, so both are tried.
// One of them must exist. The result is read after the click, which makes this function usable as
// a complete answer for DialogAnswers.
int clickOk(QDialog* dialog)
{
    if (auto* ok = dialog->findChild<QPushButton*>("ok"))
        ok->click();
    else
        dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
    return dialog->result();
}

} // namespace

TEST_CASE("SelectCircles: only circles in 1..25 mm, true or drawn, are added with their groups")
{
    CommandDriver d;
    CADDoc* doc = d.doc();
    doc->setDisplayMM(true);
    // The last argument is the radius, the names give the diameter: radius 5 is 10 mm and inside
    // the range, 15 is 30 mm and above it, 0.25 is 0.5 mm and below it.
    auto c10 = add(doc, createCircleElement(0, 0, 5));
    auto mate = add(doc, rectangle(20, 20, 5, 5));
    auto c30 = add(doc, createCircleElement(50, 0, 15));
    auto c05 = add(doc, createCircleElement(90, 0, 0.25));
    auto drawn = add(doc, bezierOval(0, 50, 5, 5));
    // 10 mm wide and 12 mm high: both sizes lie within the range, so only its shape can keep it
    // out.
    auto oval = add(doc, bezierOval(50, 50, 5, 6));
    auto other = add(doc, rectangle(80, 80, 2, 2));
    doc->setSelectedElements({c10, mate});
    // Grouping c10 with the rectangle mate is what brings mate into the result, though it is no
    // circle.
    d.run("Group");
    // Something unrelated is selected beforehand to show that the circles are added to the
    // selection and do not replace it.
    doc->setSelectedElements({other});

    QStringList fields;
    DialogAnswers answers([&](QDialog* dialog) {
        // Read before OK is clicked, so these are the values the dialog opened with.
        fields << dialog->findChild<QLineEdit*>("minDiameter")->text()
               << dialog->findChild<QLineEdit*>("maxDiameter")->text();
        return clickOk(dialog);
    });
    CHECK(d.run("SelectCircles").status == CommandResult::Ok);
    CHECK(answers.shown == QStringList{"Select Circles"});
    CHECK(fields == QStringList{"1.000", "25.000"});
    const CADDoc::ElementList selected = doc->selectedElements();
    for (const auto& e : {other, c10, mate, drawn})
        CHECK(selected.contains(e));
    for (const auto& e : {c30, c05, oval})
        CHECK_FALSE(selected.contains(e));
    CHECK(d.boxes().isEmpty());
}

TEST_CASE("SelectCircles: none in range says so and leaves the selection; an empty design is refused")
{
    CommandDriver d;
    d.doc()->setDisplayMM(true);
    DialogAnswers answers(clickOk);
    CommandResult r = d.run("SelectCircles");
    CHECK(r.status == CommandResult::Error);
    CHECK(r.message == "There are no vectors selected.");
    // The refusal comes before the dialog, so the user is not asked for a range that has nothing
    // to search.
    CHECK(answers.shown.isEmpty());

    // A diameter of 80 mm, above the default upper limit of 25.
    auto big = add(d.doc(), createCircleElement(0, 0, 40));
    d.doc()->setSelectedElements({big});
    // The refusal above left its own message; cleared so that the next check sees only the new
    // one.
    d.boxes().clear();
    r = d.run("SelectCircles");
    // Finding nothing still counts as a completed command, although the box words it as an error.
    CHECK(r.status == CommandResult::Ok);
    CHECK(d.boxes() == QStringList{"Error: No circles found."});
    CHECK(d.doc()->selectedElements() == CADDoc::ElementList{big});
}

TEST_CASE("SelectOpenVectors: from the selection, or from the whole design")
{
    CommandDriver d;
    CADDoc* doc = d.doc();
    doc->setDisplayMM(true);
    auto closedA = add(doc, rectangle(0, 0, 10, 10));
    auto closedB = add(doc, createCircleElement(30, 0, 5));
    auto openSelected = add(doc, line(0, 20, 10, 30));
    auto openElsewhere = add(doc, line(20, 20, 30, 30));
    auto text = add(doc, DocElementEx::create(DocElementEx::newId(),
                                              TextGeometry::create(QTransform::fromTranslate(0, 40), "Hi",
                                                                   QFont(), 10.0, 1.0)));

    doc->setSelectedElements({closedA, closedB, openSelected, text});
    // Narrows the selection: closed shapes and the text drop out, and openElsewhere is not found
    // because it was not selected.
    CHECK(d.run("SelectOpenVectorsFromCurrent").status == CommandResult::Ok);
    CHECK(doc->selectedElements() == CADDoc::ElementList{openSelected});

    doc->setSelectedElements({closedA, closedB, openSelected});
    // Searches the whole design and replaces the selection, so openElsewhere comes in and the
    // closed shapes go.
    CHECK(d.run("SelectOpenVectors").status == CommandResult::Ok);
    CHECK(doc->selectedElements() == CADDoc::ElementList{openSelected, openElsewhere});

    doc->setSelectedElements({closedA, closedB});
    CommandResult r = d.run("SelectOpenVectorsFromCurrent");
    CHECK(r.status == CommandResult::Error);
    CHECK(r.message == "No open vectors found.");
    // A search without a hit must leave the selection as it was and not empty it.
    CHECK(doc->selectedElements() == CADDoc::ElementList{closedA, closedB});

    doc->clearSelection();
    r = d.run("SelectOpenVectorsFromCurrent");
    CHECK(r.status == CommandResult::Error);
    // An empty selection has its own message, distinct from a selection without open vectors.
    CHECK(r.message == "There are no selected vectors.");
}

TEST_CASE("SelectSmallRegions: below 3 mm around or 1 mm² inside, strictly, as one Set Selection")
{
    CommandDriver d;
    CADDoc* doc = d.doc();
    doc->setDisplayMM(true);
    // Exactly 3 mm around is not below 3, so this one gets in by its area alone. The next is under
    // both limits, with 2.8 mm and 0.45 mm². exactArea reaches 1 mm² exactly and stays out, which
    // shows that the limits themselves do not count as small.
    auto byArea = add(doc, rectangle(0, 0, 1, 0.5));     // 3 mm around, 0.5 mm²
    auto byLength = add(doc, rectangle(5, 0, 0.5, 0.9)); // 2.8 mm around
    auto exactArea = add(doc, rectangle(10, 0, 2, 0.5)); // 5 mm around, exactly 1 mm²
    auto large = add(doc, rectangle(20, 0, 10, 10));
    auto unselected = add(doc, rectangle(40, 0, 0.2, 0.2)); // small, but not evaluated
    const CADDoc::ElementList before{byArea, byLength, exactArea, large};
    doc->setSelectedElements(before);

    bool noteShown = false;
    DialogAnswers answers([&](QDialog* dialog) {
        // isHidden tells whether the widget itself was hidden, where isVisible would also depend
        // on its parents being on screen.
        noteShown = !dialog->findChild<QWidget*>("onlySlected")->isHidden();
        CHECK(dialog->findChild<QLineEdit*>("circumference")->text() == "3.000");
        CHECK(dialog->findChild<QLineEdit*>("area")->text() == "1.000");
        return clickOk(dialog);
    });
    CHECK(d.run("SelectSmallRegions").status == CommandResult::Ok);
    CHECK(noteShown);
    CHECK(doc->selectedElements() == CADDoc::ElementList{byArea, byLength});
    // The complete list, so neither adding the elements nor selecting them in the setup left an
    // entry of its own.
    CHECK(d.undoNames() == QStringList{"Set Selection"});
    doc->undo();
    CHECK(doc->selectedElements() == before);
    CHECK_FALSE(doc->selectedElements().contains(unselected));
}

TEST_CASE("SelectSmallRegions: nothing selected searches everything; values come back from settings.ini")
{
    CommandDriver d;
    CADDoc* doc = d.doc();
    doc->setDisplayMM(true);
    auto small = add(doc, rectangle(0, 0, 1, 1)); // 4 mm around, 1 mm²
    add(doc, rectangle(20, 0, 10, 10));

    // Typed 5 and 0.5: selected by its circumference, directly, without an undo entry.
    DialogAnswers answers([&](QDialog* dialog) {
        CHECK(dialog->findChild<QWidget*>("onlySlected")->isHidden());
        // With these values the small square passes on one count only: 4 mm around is below 5, but
        // 1 mm² is not below 0.5. The large one has 40 mm around and 100 mm².
        dialog->findChild<QLineEdit*>("circumference")->setText("5");
        dialog->findChild<QLineEdit*>("area")->setText("0.5");
        return clickOk(dialog);
    });
    CHECK(d.run("SelectSmallRegions").status == CommandResult::Ok);
    CHECK(doc->selectedElements() == CADDoc::ElementList{small});
    CHECK(d.undoNames().isEmpty());

    // An outside reader finds both values in the settings file.
    const QString ini = QuarvelApp::instance()->settings()->fileName();
    // configparser turns option names into lower case when reading and looking up, so the
    // mixed-case keys match here. The second script sets optionxform to str because it writes the
    // file back and would otherwise change the spelling of the keys. Printing floats makes the
    // result independent of how the numbers are written in the file.
    const tsupport::ProcessResult read =
        tsupport::RunPython("import configparser, sys\n"
                            "c = configparser.ConfigParser()\n"
                            "c.read(sys.argv[1])\n"
                            "s = c['General']\n"
                            "print(float(s['minimumRegionCircumference']), float(s['minimumRegionArea']))\n",
                            {ini.toStdString()});
    REQUIRE_MESSAGE(read.exitCode == 0, read.err);
    CHECK(QString::fromStdString(read.out).trimmed() == "5.0 0.5");

    // Another program run changed the file: the next dialog starts from what the file says now.
    REQUIRE(tsupport::RunPython("import configparser, sys\n"
                                "c = configparser.ConfigParser()\n"
                                "c.optionxform = str\n"
                                "c.read(sys.argv[1])\n"
                                "c['General']['minimumRegionCircumference'] = '7'\n"
                                "c['General']['minimumRegionArea'] = '0.25'\n"
                                "c.write(open(sys.argv[1], 'w'))\n",
                                {ini.toStdString()})
                .exitCode == 0);
    // QSettings keeps values in memory; sync takes in what another process wrote. Without it the
    // dialog could still show 5 and 0.5.
    QuarvelApp::instance()->settings()->sync();
    doc->clearSelection();
    QStringList shown;
    DialogAnswers again([&](QDialog* dialog) {
        shown << dialog->findChild<QLineEdit*>("circumference")->text()
              << dialog->findChild<QLineEdit*>("area")->text();
        // The dialog is only looked at and then cancelled, which must count as Ok and select
        // nothing.
        return int(QDialog::Rejected);
    });
    CHECK(d.run("SelectSmallRegions").status == CommandResult::Ok);
    CHECK(shown == QStringList{"7.000", "0.250"});
    CHECK(doc->selectedElements().isEmpty());
}

TEST_CASE("SelectSmallRegions in inches: the area default is 0.05 in², compared as 32.258 mm²")
{
    CommandDriver d;
    CADDoc* doc = d.doc();
    // Only the display changes to inches; the sizes passed to rectangle remain millimetres.
    doc->setDisplayMM(false);
    // Its 20 mm around is far above the limit of 0.125 in = 3.175 mm, so only the area can select
    // it: 25 is below 0.05 x 645.16 = 32.258, while the 36 of square6 is not. Comparing with 0.05
    // unconverted would select neither.
    auto square5 = add(doc, rectangle(0, 0, 5, 5));  // 20 mm around, 25 mm²
    auto square6 = add(doc, rectangle(10, 0, 6, 6)); // 36 mm²
    QStringList shown;
    DialogAnswers answers([&](QDialog* dialog) {
        shown << dialog->findChild<QLineEdit*>("circumference")->text()
              << dialog->findChild<QLineEdit*>("area")->text();
        return clickOk(dialog);
    });
    CHECK(d.run("SelectSmallRegions").status == CommandResult::Ok);
    // Inches are shown with four decimals, millimetres in the tests above with three.
    CHECK(shown == QStringList{"0.1250", "0.0500"});
    CHECK(doc->selectedElements() == CADDoc::ElementList{square5});
    CHECK_FALSE(doc->selectedElements().contains(square6));

    // Nothing small enough.
    doc->clearSelection();
    // Leaves only square6, which is above both limits. The answers object is still in place and
    // clicks OK in the second dialog as well.
    doc->removeElement({square5});
    d.boxes().clear();
    CHECK(d.run("SelectSmallRegions").status == CommandResult::Ok);
    CHECK(d.boxes() == QStringList{"Error: No small elements found."});
}
