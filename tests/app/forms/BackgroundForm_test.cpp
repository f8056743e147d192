// The background image form: what each confirmed edit sends, clamped for the document while the
// fields keep what was typed.

#include "forms/BackgroundForm.h"

#include "formsfixture.h"
#include "formwidgets.h"
#include "messagecapture.h"
#include "qtstrings.h"

#include "conditionwait.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <doctest/doctest.h>

using formtests::child;

namespace {

// One updateParams emission decoded by position: argument 0 is the scale, 1 the opacity and 2 the
// state of the show box.
struct Sent
{
    double scale;
    double opacity;
    bool show;
};

Sent lastSent(const QSignalSpy& spy)
{
    // An empty spy must stop the test here, since the index count() - 1 below would be -1.
    REQUIRE(spy.count() > 0);
    const QList<QVariant>& args = spy.at(spy.count() - 1);
    return {args[0].toDouble(), args[1].toDouble(), args[2].toBool()};
}

} // namespace

TEST_CASE("background fields send clamped values and keep their text")
{
    formtests::DocFixture f;
    struct Case
    {
        const char* field;
        const char* text;
        double scale;
        double opacity;
        const char* textAfter;
    };
    // Each form starts at scale 2.0 and opacity 0.75, so a row changes one value and expects the
    // other untouched. Scale is held to 0.05..1000 ("2000" sends 1000) and opacity to 0.05..1
    // ("1.5" sends 1). Text that is no number sends the minimum, a comma counts as the decimal
    // point, and only an expression is rewritten: "10*2" sends 20 and leaves "20.000".
    const Case cases[] = {
        {"scale", "2000", 1000.0, 0.75, "2000"}, {"scale", "1000", 1000.0, 0.75, "1000"},
        {"scale", "0.05", 0.05, 0.75, "0.05"},   {"scale", "0.01", 0.05, 0.75, "0.01"},
        {"scale", "abc", 0.05, 0.75, "abc"},     {"scale", "10*2", 20.0, 0.75, "20.000"},
        {"scale", "2,5", 2.5, 0.75, "2,5"},      {"opacity", "0", 2.0, 0.05, "0"},
        {"opacity", "1", 2.0, 1.0, "1"},         {"opacity", "1.5", 2.0, 1.0, "1.5"},
        {"opacity", "0,5", 2.0, 0.5, "0,5"},     {"opacity", "1/4", 2.0, 0.25, "0.250"},
        {"opacity", "-3", 2.0, 0.05, "-3"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.field);
        CAPTURE(c.text);
        QWidget window;
        // Declared after its parent window, the form is destroyed first and leaves the parent's
        // child list, so the window does not delete a stack object.
        BackgroundForm form(&window, f.doc.get());
        form.scaleValue = 2.0;
        form.opacityValue = 0.75;
        form.showImage = true;
        // The public values reach the widgets only through this call, which writes numbers with
        // three decimals.
        form.loadData();
        CHECK(child<QLineEdit>(&form, "scale")->text() == "2.000");
        CHECK(child<QLineEdit>(&form, "opacity")->text() == "0.750");
        CHECK(child<QCheckBox>(&form, "show")->isChecked());
        window.show();
        QApplication::setActiveWindow(&window);
        // Focus changes are delivered reliably only in an active window, and the Tab below has to
        // take the focus away from the field.
        REQUIRE(QTest::qWaitForWindowActive(&window, tsupport::kConditionWaitMs));
        // The capture starts before the typing, because even "abc" and values out of range must
        // raise no message.
        CapturedMessages boxes;
        QSignalSpy sent(&form, &BackgroundForm::updateParams);
        auto* edit = child<QLineEdit>(&form, c.field);
        edit->setFocus();
        // With the loaded "2.000" selected, the typed characters replace it instead of being
        // inserted into it.
        edit->selectAll();
        QTest::keyClicks(edit, c.text);
        // Leaving the field by Tab confirms it.
        QTest::keyClick(edit, Qt::Key_Tab);
        // Exactly one signal: the single keystrokes send nothing and the Tab does not send twice.
        REQUIRE(sent.count() == 1);
        const Sent s = lastSent(sent);
        CHECK(s.scale == doctest::Approx(c.scale));
        CHECK(s.opacity == doctest::Approx(c.opacity));
        CHECK(s.show);
        CHECK(edit->text() == c.textAfter);
        CHECK(boxes.messages.isEmpty());
    }
}

TEST_CASE("Show sends the current scale and opacity; an unchanged field sends again; Load and Done")
{
    formtests::DocFixture f;
    BackgroundForm form(nullptr, f.doc.get());
    CHECK(child<QLabel>(&form, "title")->text() == "Edit Background");
    form.scaleValue = 1.0;
    form.opacityValue = 0.5;
    form.showImage = false;
    form.loadData();
    QSignalSpy sent(&form, &BackgroundForm::updateParams);
    auto* scale = child<QLineEdit>(&form, "scale");
    // setText alone confirms nothing. The count of 1 after the click shows that only the check box
    // sent, and the 3.0 shows that it read the pending text of the scale field.
    scale->setText("3");
    child<QCheckBox>(&form, "show")->click();
    REQUIRE(sent.count() == 1);
    Sent s = lastSent(sent);
    CHECK(s.scale == 3.0);
    CHECK(s.opacity == 0.5);
    CHECK(s.show);

    // The opacity text has not changed since loadData, yet each Return sends again, which makes
    // three signals with the one from the check box.
    QTest::keyClick(child<QLineEdit>(&form, "opacity"), Qt::Key_Return);
    QTest::keyClick(child<QLineEdit>(&form, "opacity"), Qt::Key_Return);
    REQUIRE(sent.count() == 3);
    CHECK(sent[1] == sent[2]);
    CHECK(sent[2][0].toDouble() == 3.0);

    // After a new image the command loads the reset scale.
    form.scaleValue = 1.0;
    // Loading replaces the "3" still standing in the scale field.
    form.loadData();
    CHECK(scale->text() == "1.000");

    QSignalSpy load(&form, &BackgroundForm::load);
    QSignalSpy done(&form, &BackgroundForm::done);
    QTest::mouseClick(child<QPushButton>(&form, "load"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(&form, "done"), Qt::LeftButton);
    CHECK(load.count() == 1);
    CHECK(done.count() == 1);
    // Tab order: load, scale, opacity, show, done.
    QWidget* w = child<QPushButton>(&form, "load");
    QStringList order;
    // The focus chain is a ring that may also hold widgets Tab skips, such as labels, so only
    // those with Tab focus are counted. From load, four names complete the order.
    while (order.size() < 4) {
        w = w->nextInFocusChain();
        if (w->focusPolicy() & Qt::TabFocus)
            order << w->objectName();
    }
    CHECK(order == QStringList({"scale", "opacity", "show", "done"}));
}
