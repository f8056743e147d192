/*
 * Checks how a rotate form turns finished edits into requests for its caller. Finishing the angle
 * field emits apply with the angle readable on the form, and finishing a centre field emits the
 * new centre in millimetres; both depend on the fields passing their range checks. The form does
 * not reload itself after a rotation, so whether the caller does so decides what a later Return or
 * loss of focus means. Most cases send synthetic key events to the widgets, while the last one
 * runs the test program again under a virtual display and types from another process.
 */
#include "forms/transform/RotateForm.h"

#include "formsfixture.h"
#include "messagecapture.h"
#include "qtstrings.h"

#include "formwidgets.h"

#include "conditionwait.h"
#include <QLabel>
#include <QPushButton>

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <doctest/doctest.h>

namespace {

// Selecting the old text first makes the typed text replace it. The key events go straight to the
// widget, so this works on a form that is not shown, and Return is what makes the line edit report
// a finished edit.
void finish(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

struct RotateFixture
{
    // The display units are set before the form is built on the document. Setting the centre also
    // refreshes the fields, so it comes last. The centre is in millimetres: 50.8 and 25.4 show as
    // 2.0000 and 1.0000 in inches.
    explicit RotateFixture(bool metric)
    {
        f.doc->setDisplayMM(metric);
        form.reset(new RotateForm(nullptr, f.doc.get()));
        form->rotationAngle = 0.0;
        form->setCenter(50.8, 25.4);
    }
    // Declared before the form so that it is destroyed after it, as the form holds a pointer to
    // the document.
    formtests::DocFixture f;
    std::unique_ptr<RotateForm> form;
};

} // namespace

TEST_CASE("Each finished non-zero angle asks for one more rotation")
{
    RotateFixture r(true);
    CapturedMessages boxes;
    QSignalSpy applied(r.form.get(), &RotateForm::apply);
    double seen = 0.0;
    // The angle has to be read during the signal, because the form has set rotationAngle back to 0
    // by the time the key press returns.
    QObject::connect(r.form.get(), &RotateForm::apply,
                     [&seen](RotateForm* form) { seen = form->rotationAngle; });

    finish(formtests::child<QLineEdit>(r.form.get(), "angle"), "0");
    CHECK(applied.count() == 0);

    finish(formtests::child<QLineEdit>(r.form.get(), "angle"), "90");
    REQUIRE(applied.count() == 1);
    CHECK(applied[0][0].value<RotateForm*>() == r.form.get());
    CHECK(seen == 90.0);
    CHECK(r.form->rotationAngle == 0.0);
    CHECK(formtests::child<QLineEdit>(r.form.get(), "angle")->text() == "90.000");

    // Not reloaded: the field still shows 90, and finishing it rotates once more.
    QTest::keyClick(formtests::child<QLineEdit>(r.form.get(), "angle"), Qt::Key_Return);
    CHECK(applied.count() == 2);

    struct Case
    {
        const char* angle;
        bool applied;
    };
    // A full turn either way is still in range, and a refused angle costs one box and no signal.
    // The last entry evaluates to 90, which is what the final check on the seen angle expects.
    const Case cases[] = {{"360", true}, {"-360", true}, {"361", false}, {"-360.5", false}, {"45*2", true}};
    for (const Case& c : cases) {
        CAPTURE(c.angle);
        const int before = applied.count();
        const int boxesBefore = boxes.messages.size();
        finish(formtests::child<QLineEdit>(r.form.get(), "angle"), c.angle);
        CHECK(applied.count() == before + (c.applied ? 1 : 0));
        if (!c.applied) {
            REQUIRE(boxes.messages.size() == boxesBefore + 1);
            CHECK(boxes.messages.back().text == "'Angle' must be between -360.000 and 360.000 ");
        }
    }
    CHECK(seen == 90.0);
}

TEST_CASE("A reloading command sees one rotation for Return and the focus leaving")
{
    struct Case
    {
        bool reload;
        int applies;
    };
    // Both Return and the Tab that leaves the field finish the edit. With a reload the field holds
    // 0.000 by the time of the Tab, and a zero angle asks for nothing, so the count stays at 1.
    // Without it the field still holds 90 and the Tab makes it 2.
    for (const Case c : {Case{true, 1}, Case{false, 2}}) {
        CAPTURE(c.reload);
        RotateFixture r(true);
        QSignalSpy applied(r.form.get(), &RotateForm::apply);
        if (c.reload) {
            QObject::connect(r.form.get(), &RotateForm::apply, [](RotateForm* form) {
                form->rotationAngle = 0.0;
                form->loadData();
            });
        }
        // Focus can only move in an active window, so the form is shown and activated before the
        // Tab is sent.
        r.form->show();
        QApplication::setActiveWindow(r.form.get());
        REQUIRE(QTest::qWaitForWindowActive(r.form.get(), tsupport::kConditionWaitMs));
        formtests::child<QLineEdit>(r.form.get(), "angle")->setFocus();
        REQUIRE(QTest::qWaitFor(
            [&] { return formtests::child<QLineEdit>(r.form.get(), "angle")->hasFocus(); }, 120000));
        finish(formtests::child<QLineEdit>(r.form.get(), "angle"), "90");
        CHECK(applied.count() == 1);
        QTest::keyClick(formtests::child<QLineEdit>(r.form.get(), "angle"), Qt::Key_Tab);
        CHECK_FALSE(formtests::child<QLineEdit>(r.form.get(), "angle")->hasFocus());
        CHECK(applied.count() == c.applies);
        CHECK(formtests::child<QLineEdit>(r.form.get(), "angle")->text() == (c.reload ? "0.000" : "90.000"));
    }
}

TEST_CASE("The centre is read in the display units and reported once all fields are valid")
{
    RotateFixture r(false);
    CHECK(formtests::child<QLineEdit>(r.form.get(), "x")->text() == "2.0000");
    CHECK(formtests::child<QLineEdit>(r.form.get(), "y")->text() == "1.0000");
    CHECK(formtests::child<QLineEdit>(r.form.get(), "angle")->text() == "0.000");
    CHECK(formtests::child<QLabel>(r.form.get(), "units1")->text() == "in");
    CHECK_FALSE(r.form->changed);

    CapturedMessages boxes;
    QSignalSpy centre(r.form.get(), &RotateForm::centerChanged);
    QSignalSpy rotationCentre(r.form.get(), &RotateForm::rotationCenterChanged);
    QSignalSpy applied(r.form.get(), &RotateForm::apply);

    // 1 in is reported as 25.4 mm, together with the untouched y of 25.4 mm. Moving the centre
    // leaves apply silent because the angle is still 0.
    finish(formtests::child<QLineEdit>(r.form.get(), "x"), "1");
    CHECK(r.form->changed);
    CHECK(formtests::child<QPushButton>(r.form.get(), "apply")->isEnabled());
    REQUIRE(centre.count() == 1);
    CHECK(rotationCentre.count() == 1);
    CHECK(centre[0][0].toPointF().x() == doctest::Approx(25.4));
    CHECK(centre[0][0].toPointF().y() == doctest::Approx(25.4).epsilon(1e-12));
    CHECK(applied.count() == 0);

    // A bad angle blocks the centre too.
    formtests::child<QLineEdit>(r.form.get(), "angle")->setText("400");
    finish(formtests::child<QLineEdit>(r.form.get(), "y"), "3");
    CHECK(centre.count() == 1);
    CHECK(rotationCentre.count() == 1);
    REQUIRE(boxes.messages.size() == 1);
    CHECK(boxes.messages[0].text == "'Angle' must be between -360.000 and 360.000 ");

    formtests::child<QLineEdit>(r.form.get(), "angle")->setText("0");
    finish(formtests::child<QLineEdit>(r.form.get(), "x"), "1001");
    REQUIRE(boxes.messages.size() == 2);
    CHECK(boxes.messages[1].text == "'X' must be between -1000.000 and 1000.000 in");
    CHECK(centre.count() == 1);

    // Loading puts the form back to unchanged; a later change of units is followed.
    r.form->metric = true;
    r.form->setCenter(1.0, 2.0);
    CHECK_FALSE(r.form->changed);
    CHECK_FALSE(formtests::child<QPushButton>(r.form.get(), "apply")->isEnabled());
    CHECK(formtests::child<QLineEdit>(r.form.get(), "x")->text() == "1.000");
    CHECK(formtests::child<QLabel>(r.form.get(), "units2")->text() == "mm");
    CHECK(centre.count() == 1);
}

TEST_CASE("The hidden Apply button applies even a zero angle; Done ends")
{
    RotateFixture r(true);
    QSignalSpy applied(r.form.get(), &RotateForm::apply);
    QSignalSpy done(r.form.get(), &RotateForm::done);
    CHECK(formtests::child<QPushButton>(r.form.get(), "apply")->isHidden());
    // The slot is called directly and skips the zero test that a finished edit goes through, so an
    // angle of 0 still emits apply.
    r.form->on_apply_clicked();
    CHECK(applied.count() == 1);
    formtests::child<QLineEdit>(r.form.get(), "angle")->setText("30");
    r.form->on_apply_clicked();
    CHECK(applied.count() == 2);
    CHECK(r.form->rotationAngle == 0.0);
    // Finishing the angle while the form loads does nothing.
    r.form->loading = true;
    r.form->doApply();
    CHECK(applied.count() == 2);
    // The loading flag is still set here; it holds back applying but not Done.
    formtests::child<QPushButton>(r.form.get(), "done")->click();
    CHECK(done.count() == 1);
}

TEST_CASE("rotate angle typed by another program under Xvfb")
{
    // This case plays two roles. Without the variable it is the parent, which starts the test
    // program again under Xvfb; with it, it is the child that shows the form and types.
    const char* childFlag = "QUARVEL_XDOTOOL_CHILD";
    if (qEnvironmentVariableIsSet(childFlag)) {
        RotateFixture r(true);
        auto* angle = formtests::child<QLineEdit>(r.form.get(), "angle");
        r.form->show();
        r.form->activateWindow();
        REQUIRE(QTest::qWaitForWindowActive(r.form.get(), tsupport::kConditionWaitMs));
        angle->setFocus();
        REQUIRE(QTest::qWaitFor([&] { return angle->hasFocus(); }, 120000));
        angle->selectAll();
        QSignalSpy applied(r.form.get(), &RotateForm::apply);

        QProcess xdotool;
        // The keys arrive through the X server like a user's, 40 ms apart. The tab comes last, so
        // once the field has lost the focus the 90 has been entered as well.
        xdotool.start("xdotool", {"type", "--delay", "40", "90\t"});
        REQUIRE(xdotool.waitForStarted(10000));
        REQUIRE(QTest::qWaitFor([&] { return !angle->hasFocus(); }, 120000));
        // Waiting here lets the process end by itself, since destroying a QProcess that is still
        // running kills it.
        CHECK(QTest::qWaitFor([&] { return xdotool.state() == QProcess::NotRunning; }, 120000));
        // The Tab finished the edit once; the focus went on to the next field.
        CHECK(applied.count() == 1);
        CHECK(angle->text() == "90.000");
        CHECK(formtests::child<QPushButton>(r.form.get(), "done")->hasFocus());

        // Back in the field, Return finishes it again: the caller did not reload, so once more.
        angle->setFocus();
        REQUIRE(QTest::qWaitFor([&] { return angle->hasFocus(); }, 120000));
        QProcess key;
        key.start("xdotool", {"key", "Return"});
        REQUIRE(key.waitForStarted(10000));
        CHECK(QTest::qWaitFor([&] { return applied.count() == 2; }, 120000));
        CHECK(QTest::qWaitFor([&] { return key.state() == QProcess::NotRunning; }, 120000));
        // Counted again after the key sender has exited, so that an extra rotation arriving late
        // would show.
        CHECK(applied.count() == 2);
        // Leaving here keeps the child from starting a child of its own.
        return;
    }

    const QString xvfb = QStandardPaths::findExecutable("xvfb-run");
    const QString xdotool = QStandardPaths::findExecutable("xdotool");
    // A missing tool is a broken test machine, not a pass (scripts/install-deps.sh installs both).
    REQUIRE_MESSAGE(!xvfb.isEmpty(), "xvfb-run is not installed");
    REQUIRE_MESSAGE(!xdotool.isEmpty(), "xdotool is not installed");
    // The pattern has to keep matching this case's name, or the child would not run it.
    const tsupport::ProcessResult child = tsupport::RunUnderXvfb(childFlag, "rotate angle typed by another*");
    REQUIRE(child.finished);
    const QString out = QString::fromStdString(child.out);
    INFO(out.right(4000).toStdString());
    CHECK(child.exitCode == 0);
    CHECK(out.contains("Status: SUCCESS!"));
}
