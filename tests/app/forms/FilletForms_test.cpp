// The corner tool and fillet-all forms: the radius range in both units, the count lines, what Ok,
// Cancel and "Replace" send; and the fixed help of node editing.

#include "forms/edit/EditNodeForm.h"
#include "forms/edit/FilletAllForm.h"
#include "forms/edit/FilletForm.h"

#include "formsfixture.h"
#include "formwidgets.h"
#include "messagecapture.h"
#include "qtstrings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <doctest/doctest.h>

using formtests::child;

namespace {

// Selecting all first makes the typed keys replace the old text instead of adding to it. The final
// Return makes the line edit emit editingFinished, which is how a finished entry reaches the form.
void typeInto(QLineEdit* edit, const char* text)
{
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// One typed entry and its expected outcome. message and shown are read for refused rows alone, so
// accepted rows leave them empty, and radiusMM is compared for accepted rows alone.
struct RadiusCase
{
    bool metric;
    const char* text;
    bool accepted;
    // In millimetres whatever the display unit: 0.5 typed in inches is 0.5 * 25.4 = 12.7.
    double radiusMM;
    const char* message;
    // A refused entry stays, evaluated and selected: never the clamped value.
    const char* shown;
};

// Both bounds are inclusive, and each is paired with an entry just past it. The inch interval is
// not the converted metric one: 50 in is 1270 mm, which is accepted although the metric limit is
// 1000 mm. "2*3" shows that expressions are evaluated, "0,5" that a decimal comma is read like a
// point.
const RadiusCase kRadiusCases[] = {
    {true, "0.01", true, 0.01, "", ""},
    {true, "1000", true, 1000.0, "", ""},
    {true, "0.0099", false, 0.0, "'Radius' must be between 0.010 and 1000.000 mm", "0.010"},
    {true, "0", false, 0.0, "'Radius' must be between 0.010 and 1000.000 mm", "0.000"},
    {true, "1000.001", false, 0.0, "'Radius' must be between 0.010 and 1000.000 mm", "1000.001"},
    {true, "2000", false, 0.0, "'Radius' must be between 0.010 and 1000.000 mm", "2000.000"},
    {true, "2*3", true, 6.0, "", ""},
    {false, "0.001", true, 0.0254, "", ""},
    {false, "0.0009", false, 0.0, "'Radius' must be between 0.001 and 50.000 in", "0.0009"},
    {false, "50", true, 1270.0, "", ""},
    {false, "60", false, 0.0, "'Radius' must be between 0.001 and 50.000 in", "60.0000"},
    {false, "0.5", true, 12.7, "", ""},
    {false, "0,5", true, 12.7, "", ""},
};

// Both forms read their radius alike; only what they send differs.
template <class Form, class Check> void runRadiusCases(formtests::DocFixture& f, Check sent)
{
    // Each row gets a form of its own, built after the display unit is set, so no text, radius or
    // signal count carries over from the row before.
    for (const RadiusCase& c : kRadiusCases) {
        CAPTURE(c.metric);
        CAPTURE(c.text);
        f.doc->setDisplayMM(c.metric);
        Form form(nullptr, f.doc.get());
        // A known radius that no row types. Refused rows must still report it afterwards. The spy
        // is created after this call, so it counts just what the typed entry causes.
        form.setRadius(3.0);
        CapturedMessages boxes;
        QSignalSpy updated(&form, &Form::parametersUpdated);
        auto* radius = child<QLineEdit>(&form, "radius");
        typeInto(radius, c.text);
        if (c.accepted) {
            CHECK(boxes.messages.isEmpty());
            // REQUIRE rather than CHECK, because the next line indexes the first recorded signal.
            REQUIRE(updated.count() == 1);
            sent(updated[0], c.radiusMM);
            CHECK(form.radius() == doctest::Approx(c.radiusMM));
        } else {
            CHECK(updated.count() == 0);
            REQUIRE(boxes.messages.size() == 1);
            CHECK(boxes.messages[0].title == "Error");
            CHECK(boxes.messages[0].text == c.message);
            // The typed text stays, selected, and the command keeps computing with its radius.
            CHECK(radius->text() == c.shown);
            CHECK(radius->selectedText() == c.shown);
            // Compared exactly: a refused entry must not touch the stored radius, so there is no
            // conversion or rounding to allow for.
            CHECK(form.radius() == 3.0);
        }
    }
}

} // namespace

// Runs the shared table against both forms. The lambda passed in checks the signal's arguments,
// because the corner tool sends the radius alone while fillet-all sends the radius and the state
// of "Replace".
TEST_CASE("fillet radius: both bounds in both units, with the message naming Radius")
{
    formtests::DocFixture f;
    SUBCASE("corner tool")
    {
        runRadiusCases<FilletForm>(f, [](const QList<QVariant>& args, double mm) {
            REQUIRE(args.size() == 1);
            CHECK(args[0].toDouble() == doctest::Approx(mm));
        });
    }
    SUBCASE("fillet all")
    {
        runRadiusCases<FilletAllForm>(f, [](const QList<QVariant>& args, double mm) {
            REQUIRE(args.size() == 2);
            CHECK(args[0].toDouble() == doctest::Approx(mm));
            // The check box was not touched in these runs, so a typed radius goes out with the
            // flag false.
            CHECK(args[1].toBool() == false);
        });
    }
}

TEST_CASE("fillet radius shows 3 decimals in millimetres and 4 in inches")
{
    formtests::DocFixture f;
    struct Case
    {
        bool metric;
        double mm;
        const char* shown;
    };
    // 12.7 mm is 12.7 / 25.4 = 0.5 in, padded to "0.5000"; 0.01 mm is padded to "0.010". setRadius
    // takes millimetres in both units.
    const Case cases[] = {{true, 12.0, "12.000"}, {false, 12.7, "0.5000"}, {true, 0.01, "0.010"}};
    for (const Case& c : cases) {
        CAPTURE(c.mm);
        f.doc->setDisplayMM(c.metric);
        FilletForm one(nullptr, f.doc.get());
        FilletAllForm all(nullptr, f.doc.get());
        one.setRadius(c.mm);
        all.setRadius(c.mm);
        CHECK(child<QLineEdit>(&one, "radius")->text() == c.shown);
        CHECK(child<QLineEdit>(&all, "radius")->text() == c.shown);
        // Finishing the edit untouched sends the exact radius, not the rounded digits.
        QSignalSpy updated(&all, &FilletAllForm::parametersUpdated);
        QTest::keyClick(child<QLineEdit>(&all, "radius"), Qt::Key_Return);
        REQUIRE(updated.count() == 1);
        CHECK(updated[0][0].toDouble() == c.mm);
    }
}

// Follows one form through a set radius, a refused entry, a tick, an accepted entry and an untick.
// The indexes into the spy depend on this order: 0 is the tick, 1 the typed radius, 2 the untick.
TEST_CASE("Replace sends the last accepted radius, also right after a refused one")
{
    formtests::DocFixture f;
    f.doc->setDisplayMM(false);
    FilletAllForm form(nullptr, f.doc.get());
    form.setRadius(12.7);
    CHECK_FALSE(form.replace());
    CapturedMessages boxes;
    QSignalSpy updated(&form, &FilletAllForm::parametersUpdated);
    auto* radius = child<QLineEdit>(&form, "radius");
    // 60 in is above the limit of 50 in, so a message appears and no signal goes out. The field
    // still shows the refused entry when the box is ticked next.
    typeInto(radius, "60");
    CHECK(boxes.messages.size() == 1);
    CHECK(updated.count() == 0);

    child<QCheckBox>(&form, "replace")->setChecked(true);
    REQUIRE(updated.count() == 1);
    // Ticking must send the 12.7 mm given to setRadius, not a value read from the refused text in
    // the field. An exact comparison works because the value never passed through its shown
    // digits.
    CHECK(updated[0][0].toDouble() == 12.7);
    CHECK(updated[0][1].toBool() == true);
    CHECK(form.replace());

    // 0.25 in is 6.35 mm. Typing it sends at once with the flag still true; unticking then sends
    // the same radius again with the flag false.
    typeInto(radius, "0.25");
    child<QCheckBox>(&form, "replace")->setChecked(false);
    REQUIRE(updated.count() == 3);
    CHECK(updated[1][0].toDouble() == doctest::Approx(6.35));
    CHECK(updated[1][1].toBool() == true);
    CHECK(updated[2][0].toDouble() == doctest::Approx(6.35));
    CHECK(updated[2][1].toBool() == false);
    // The check box follows the radius in the tab order.
    CHECK(radius->nextInFocusChain() == child<QCheckBox>(&form, "replace"));
}

TEST_CASE("fillet count lines, titles, Ok and Cancel")
{
    formtests::DocFixture f;
    FilletForm one(nullptr, f.doc.get());
    FilletAllForm all(nullptr, f.doc.get());
    CHECK(child<QLabel>(&one, "title")->text() == "Corner Tool");
    CHECK(child<QLabel>(&all, "title")->text() == "Fillet All");
    CHECK(child<QLabel>(&one, "title")->font().bold());
    CHECK(child<QLabel>(&one, "label_2")->text() == "Click on any marked corner to apply a fillet.");
    CHECK(child<QCheckBox>(&all, "replace")->text() == "Replace Original Vectors");
    struct Case
    {
        int n;
        const char* corners;
        const char* vectors;
    };
    // Zero has its own wording and exactly 1 takes the singular. Other numbers take the plural, -1
    // included, so the singular depends on the value being 1 and not on its size.
    const Case cases[] = {
        {0, "No valid corners found", "No valid vectors found"},
        {1, "1 Valid corner found", "1 Valid vector found"},
        {2, "2 Valid corners found", "2 Valid vectors found"},
        {137, "137 Valid corners found", "137 Valid vectors found"},
        {-1, "-1 Valid corners found", "-1 Valid vectors found"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.n);
        one.onNumberOfNodesChanged(c.n);
        all.onNumberOfNodesChanged(c.n);
        CHECK(child<QLabel>(&one, "numNodes")->text() == c.corners);
        CHECK(child<QLabel>(&all, "numNodes")->text() == c.vectors);
    }

    // The two forms report their buttons differently: the corner tool has one signal for Ok and
    // one for Cancel, while fillet-all sends doneClicked for both, with true for Ok and false for
    // Cancel.
    QSignalSpy oneDone(&one, &FilletForm::doneClicked);
    QSignalSpy oneCancel(&one, &FilletForm::cancelClicked);
    QSignalSpy allDone(&all, &FilletAllForm::doneClicked);
    auto* oneBox = child<QDialogButtonBox>(&one, "buttonBox");
    auto* allBox = child<QDialogButtonBox>(&all, "buttonBox");
    oneBox->button(QDialogButtonBox::Ok)->click();
    oneBox->button(QDialogButtonBox::Cancel)->click();
    // Cancel is clicked before Ok here, so the first recorded doneClicked carries false and the
    // second true. Swapping the clicks means swapping the two checks at the end.
    allBox->button(QDialogButtonBox::Cancel)->click();
    allBox->button(QDialogButtonBox::Ok)->click();
    CHECK(oneDone.count() == 1);
    CHECK(oneCancel.count() == 1);
    REQUIRE(allDone.count() == 2);
    CHECK(allDone[0][0].toBool() == false);
    CHECK(allDone[1][0].toBool() == true);
}

// The form needs no document. Its labels are looked up by object name and compared character by
// character, so renaming a label or changing a blank in its text fails here.
TEST_CASE("node editing help names its keys word for word, and Done says so")
{
    EditNodeForm form(nullptr);
    struct Line
    {
        const char* name;
        const char* text;
    };
    // The three headings hold rich text, so their markup is part of the expected string. The other
    // rows are compared as the plain words the user reads.
    const Line lines[] = {
        {"title", "Edit Nodes"},
        {"label", "S - Set selected nodes to \"smooth\""},
        {"label_13", "V - Set selected nodes to \"sharp\""},
        {"label_12", "U - Set selected nodes to \"cusp\""},
        {"label_3", "D - Delete selected nodes"},
        {"label_10", "I - Insert node under mouse"},
        {"label_11", "C- Cut vector under mouse"},
        {"label_5", "Insert node"},
        {"label_6", "Cut vector"},
        {"label_8", "Delete node"},
        {"label_9", "Toggle smooth"},
        {"label_2", "<html><head/><body><p><span style=\" font-weight:700;\">Keyboard "
                    "shortcuts:</span></p></body></html>"},
        {"label_4", "<html><head/><body><p><span style=\" font-weight:700;\">Right-click on vector "
                    "to:</span></p></body></html>"},
        {"label_7", "<html><head/><body><p><span style=\" font-weight:700;\">Right-click on node "
                    "to:</span></p></body></html>"},
    };
    for (const Line& l : lines) {
        CAPTURE(l.name);
        CHECK(child<QLabel>(&form, l.name)->text() == l.text);
    }
    // The key lines are plain text: the quotes show as typed.
    CHECK(child<QLabel>(&form, "label")->textFormat() == Qt::PlainText);
    // The button is pressed with a simulated mouse click, so the path from the widget to the
    // form's done signal is covered, and it must fire once.
    QSignalSpy done(&form, &EditNodeForm::done);
    QTest::mouseClick(child<QPushButton>(&form, "done"), Qt::LeftButton);
    CHECK(done.count() == 1);
}
