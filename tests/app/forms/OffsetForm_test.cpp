/*
 * Drives an offset form the way a user would and checks what it hands back to its caller. The
 * caller fills the public fields in millimetres and calls loadData, which writes them into the
 * widgets in display units. The Apply button then reads the widgets, checks the range and either
 * stores the values and emits apply or shows one error box. A spy counts the signal while a
 * message capture stands in for the boxes, so both outcomes can be asserted.
 */
#include "forms/edit/OffsetForm.h"

#include "formsfixture.h"
#include "formwidgets.h"
#include "messagecapture.h"
#include "qtstrings.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <doctest/doctest.h>

using formtests::child;

TEST_CASE("Offset applies only through Apply, with the distance in millimetres")
{
    formtests::DocFixture f;
    struct Case
    {
        bool metric;
        const char* text;
        bool accepted;
        double distanceMM;
        const char* message;
    };
    // The upper limit depends on the display units and is not one length converted: 100 in is 2540
    // mm and passes, while 1000.001 is refused in metric. Both ends of the range are accepted.
    const Case cases[] = {
        {false, "120", false, 0.0, "'Distance' must be between 0.000 and 100.000 in"},
        {false, "100", true, 2540.0, ""},
        {true, "1000", true, 1000.0, ""},
        {true, "1000.001", false, 0.0, "'Distance' must be between 0.000 and 1000.000 mm"},
        {true, "-1", false, 0.0, "'Distance' must be between 0.000 and 1000.000 mm"},
        {true, "0", true, 0.0, ""},
        {true, "2+3", true, 5.0, ""},
    };
    for (const Case& c : cases) {
        CAPTURE(c.text);
        CAPTURE(c.metric);
        f.doc->setDisplayMM(c.metric);
        OffsetForm form(nullptr, f.doc.get());
        CHECK(child<QLabel>(&form, "units")->text() == "TextLabel");
        form.metric = c.metric;
        // 6.35 / 25.4 = 0.25, which the inch field shows with four decimals as 0.2500.
        form.offsetDistance = c.metric ? 6.0 : 6.35;
        form.offsetDirection = OffsetForm::Inside;
        form.loadData();
        CHECK(child<QLabel>(&form, "units")->text() == (c.metric ? "mm" : "in"));
        CHECK(child<QLineEdit>(&form, "distance")->text() == (c.metric ? "6.000" : "0.2500"));
        CHECK(child<QComboBox>(&form, "direction")->currentIndex() == 1);

        CapturedMessages boxes;
        QSignalSpy applied(&form, &OffsetForm::apply);
        auto* edit = child<QLineEdit>(&form, "distance");
        edit->selectAll();
        QTest::keyClicks(edit, c.text);
        // Finishing the edit does not apply.
        QTest::keyClick(edit, Qt::Key_Return);
        CHECK(applied.count() == 0);
        // Index 0 is Outside and loading selected Inside, so a stored Outside proves that Apply
        // read the combo box.
        child<QComboBox>(&form, "direction")->setCurrentIndex(0);
        auto* apply = child<QPushButton>(&form, "apply");
        CHECK(apply->isEnabled());
        apply->click();
        if (c.accepted) {
            REQUIRE(applied.count() == 1);
            CHECK(applied[0][0].value<OffsetForm*>() == &form);
            CHECK(form.offsetDistance == doctest::Approx(c.distanceMM));
            CHECK(form.offsetDirection == OffsetForm::Outside);
            CHECK(boxes.messages.isEmpty());
            CHECK_FALSE(apply->isEnabled());
            CHECK_FALSE(form.changed);
        } else {
            CHECK(applied.count() == 0);
            REQUIRE(boxes.messages.size() == 1);
            CHECK(boxes.messages[0].title == "Error");
            CHECK(boxes.messages[0].text == c.message);
            CHECK(apply->isEnabled());
        }
    }
}

TEST_CASE("An offset form reads the shown inch distance back exactly, and Cancel ends")
{
    formtests::DocFixture f;
    f.doc->setDisplayMM(false);
    OffsetForm form(nullptr, f.doc.get());
    form.metric = false;
    form.offsetDistance = 5.0; // 0.1969 in as shown
    form.offsetDirection = OffsetForm::Outside;
    form.loadData();
    QSignalSpy applied(&form, &OffsetForm::apply);
    QSignalSpy done(&form, &OffsetForm::done);
    // A click on a disabled button does nothing, so the one signal also shows that Apply is
    // enabled straight after loading.
    child<QPushButton>(&form, "apply")->click();
    REQUIRE(applied.count() == 1);
    // Converting the shown 0.1969 back would give about 5.0013 mm. The exact comparison catches a
    // form that rereads rounded text the user did not edit.
    CHECK(form.offsetDistance == 5.0);
    child<QPushButton>(&form, "cancel")->click();
    CHECK(done.count() == 1);
    // The form is not shown here, so isVisible would be false for its children; isVisibleTo asks
    // whether the button would appear with the form.
    CHECK(child<QPushButton>(&form, "apply")->isVisibleTo(&form));
    CHECK(form.windowTitle() == "Form");
}
