// The step forms of the circle, rectangle, polygon and curve commands: their texts, which step
// label is enabled, "Done", and the polyline's span read-out.

#include "forms/draw/CreateCircleForm.h"
#include "forms/draw/CreateCurveForm.h"
#include "forms/draw/CreatePolygonForm.h"
#include "forms/draw/CreateRectangleForm.h"

#include "formwidgets.h"
#include "qtstrings.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <doctest/doctest.h>

#include <functional>
#include <memory>

using formtests::child;

namespace {

// Gives three form classes one shape for a shared test. Their label and button names differ and
// setStep is not reachable through QWidget, so names and call are stored for each form.
struct StepForm
{
    std::unique_ptr<QWidget> form;
    // The function holds a plain pointer to the form, so it may be called only while the entry's
    // unique_ptr keeps that form alive.
    std::function<void(bool)> setStep;
    const char* one;
    const char* two;
    const char* button;
    QStringList texts; // title, first step, second step, hint
    QSize size;
    // The signal is kept as SIGNAL() text, because a pointer to member would have a different type
    // for each form class.
    const char* doneSignal;
};

std::vector<StepForm> stepForms()
{
    std::vector<StepForm> forms;
    // The typed pointer is kept for the lambda, since the unique_ptr below knows the form only as
    // a QWidget. Moving the entry into the vector does not move the form, so the pointer stays
    // valid.
    auto* circle = new CreateCircleForm;
    forms.push_back({std::unique_ptr<QWidget>(circle),
                     [circle](bool s) { circle->setStep(s); },
                     "clickOneLabel",
                     "clickTwoLabel",
                     "doneButton",
                     {"Create <b>Circle</b>", "1. Click on Center Point", "2. Click on Edge",
                      "Hold Shift to Draw From Corner to Corner"},
                     {400, 380},
                     SIGNAL(doneClicked())});
    auto* rectangle = new CreateRectangleForm;
    forms.push_back({std::unique_ptr<QWidget>(rectangle),
                     [rectangle](bool s) { rectangle->setStep(s); },
                     "clickOneLabel",
                     "clickTwoLabel",
                     "ok",
                     {"Create Rectangle", "1. Click on first point", "2. Click on corner",
                      "Hold Shift to Draw From Center"},
                     {400, 391},
                     SIGNAL(doneClicked())});
    auto* polygon = new CreatePolygonForm;
    forms.push_back({std::unique_ptr<QWidget>(polygon),
                     [polygon](bool s) { polygon->setStep(s); },
                     "step1Label",
                     "step2Label",
                     "done",
                     {"Create Polygon", "1. Click on center point", "2. Click on perimeter",
                      "Hold Shift to Draw from Corner to Corner"},
                     {400, 371},
                     SIGNAL(doneClicked())});
    return forms;
}

} // namespace

TEST_CASE("circle, rectangle and polygon forms: texts, steps and Done")
{
    // The loop keeps the returned vector alive until it ends, and with it the forms that the
    // entries own.
    for (StepForm& s : stepForms()) {
        QWidget* form = s.form.get();
        CAPTURE(s.texts[0]);
        CHECK(form->parentWidget() == nullptr);
        CHECK(form->windowTitle() == "Form");
        CHECK(form->size() == s.size);
        auto* title = child<QLabel>(form, "title");
        auto* one = child<QLabel>(form, s.one);
        auto* two = child<QLabel>(form, s.two);
        auto* hint = child<QLabel>(form, "label");
        auto* done = child<QPushButton>(form, s.button);
        // The order matches StepForm::texts. text() returns the source of a label, so the circle
        // title is compared with its bold tags.
        CHECK(QStringList({title->text(), one->text(), two->text(), hint->text()}) == s.texts);
        CHECK(done->text() == "Done");
        for (QLabel* l : {title, one, two, hint})
            CHECK(l->alignment() == Qt::AlignCenter);
        CHECK(title->font().bold());
        CHECK(title->font().pointSize() == 20);

        // The first click is awaited; after it only the second label stays enabled, and back.
        CHECK(one->isEnabled());
        CHECK_FALSE(two->isEnabled());
        // The flag says whether the first point has been placed: true moves the enabled state to
        // the second label, and false gives it back to the first.
        s.setStep(true);
        CHECK_FALSE(one->isEnabled());
        CHECK(two->isEnabled());
        s.setStep(false);
        CHECK(one->isEnabled());
        CHECK_FALSE(two->isEnabled());

        // This spy looks the signal up by its text at run time, which works through a plain
        // QWidget pointer.
        QSignalSpy clicked(form, s.doneSignal);
        QTest::mouseClick(done, Qt::LeftButton);
        CHECK(clicked.count() == 1);
    }
}

TEST_CASE("the circle title is rich text and the circle form paints its own background")
{
    CreateCircleForm form;
    // With rich text the bold tags in the title are rendered instead of being shown as characters.
    CHECK(child<QLabel>(&form, "title")->textFormat() == Qt::RichText);
    CHECK(form.autoFillBackground());
    CreateRectangleForm rectangle;
    CHECK_FALSE(rectangle.autoFillBackground());
}

TEST_CASE("curve form: layout, titles and step hints")
{
    CreateCurveForm form(nullptr, true);
    CHECK(form.size() == QSize(400, 467));
    CHECK(form.windowTitle() == "Form");
    CHECK(child<QLabel>(&form, "title")->text() == "Create Curve");
    CHECK(child<QLabel>(&form, "clickThreeLabel")->text() == "3. Add points or click \"Done\"");
    CHECK(child<QGroupBox>(&form, "spanBox")->title() == "Last Span");
    const char* names[] = {"label1", "label2", "label3", "label4"};
    const char* texts[] = {"Length", "Angle", "Distance X", "Distance Y"};
    for (int i = 0; i < 4; ++i) {
        auto* name = child<QLabel>(&form, names[i]);
        CHECK(name->text() == texts[i]);
        CHECK(name->styleSheet() == "font-weight: bold;");
    }
    auto* grid = child<QGridLayout>(&form, "gridLayout");
    // The captions in column 0 get no stretch, so the spare width goes to the values in column 1.
    CHECK(grid->columnStretch(0) == 0);
    CHECK(grid->columnStretch(1) == 1);
    // Rows count from 0, so row 3 is the fourth caption, "Distance Y", and its value stands beside
    // it.
    CHECK(grid->itemAtPosition(3, 1)->widget() == child<QLabel>(&form, "disty"));
    form.setTitle("Create Polyline");
    CHECK(child<QLabel>(&form, "title")->text() == "Create Polyline");

    // The form leaves the step to the command: all three hints start enabled.
    auto* one = child<QLabel>(&form, "clickOneLabel");
    auto* two = child<QLabel>(&form, "clickTwoLabel");
    auto* three = child<QLabel>(&form, "clickThreeLabel");
    // The inner parentheses are needed: doctest takes an expression apart at its operators and
    // does not accept a bare && inside CHECK.
    CHECK((one->isEnabled() && two->isEnabled() && three->isEnabled()));
    struct Step
    {
        int points;
        bool one, two, three;
    };
    // The argument is the number of points placed: 0 enables the first hint, 1 the second, and 2
    // or more the third, as the row with 5 shows. The final 0 proves that the form can go back to
    // the start.
    const Step steps[] = {{0, true, false, false},
                          {1, false, true, false},
                          {2, false, false, true},
                          {5, false, false, true},
                          {0, true, false, false}};
    for (const Step& s : steps) {
        CAPTURE(s.points);
        form.setStep(s.points);
        CHECK(one->isEnabled() == s.one);
        CHECK(two->isEnabled() == s.two);
        CHECK(three->isEnabled() == s.three);
    }

    QSignalSpy clicked(&form, &CreateCurveForm::doneClicked);
    QTest::mouseClick(child<QPushButton>(&form, "done"), Qt::LeftButton);
    CHECK(clicked.count() == 1);
}

TEST_CASE("curve form span read-out: dashes first, then the span in the form's units")
{
    struct Case
    {
        bool metric;
        double x1, y1, x2, y2;
        const char *length, *angle, *distX, *distY;
    };
    // Points are in millimetres. The inch form divides by 25.4 and shows lengths with four
    // decimals, so 25.4 reads "1.0000"; the metric form uses three, and angles have three in both.
    // From (10, 20) to (7, 16) the distances are -3 and -4, the length 5 and the angle atan2(-4,
    // -3) = -126.870. Two equal points give zeros, and a span straight to the left gives 180.
    const Case cases[] = {
        {false, 0.0, 0.0, 25.4, 0.0, "1.0000", "0.000", "1.0000", "0.0000"},
        {true, 10.0, 10.0, 10.0, 10.0, "0.000", "0.000", "0.000", "0.000"},
        {true, 10.0, 20.0, 7.0, 16.0, "5.000", "-126.870", "-3.000", "-4.000"},
        {true, 5.0, 5.0, -5.0, 5.0, "10.000", "180.000", "-10.000", "0.000"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.x2);
        CAPTURE(c.y2);
        // A new form for each row, because the dashes are expected only before the first span is
        // shown.
        CreateCurveForm form(nullptr, c.metric);
        // Without this the box would count as invisible whatever the form did, as a child of a
        // hidden window is never visible.
        form.show();
        auto* box = child<QGroupBox>(&form, "spanBox");
        auto* length = child<QLabel>(&form, "length");
        auto* angle = child<QLabel>(&form, "angle");
        auto* distx = child<QLabel>(&form, "distx");
        auto* disty = child<QLabel>(&form, "disty");
        CHECK(QStringList({length->text(), angle->text(), distx->text(), disty->text()}) ==
              QStringList({"--", "--", "--", "--"}));
        // Hiding the box first proves that showSpan brings it back by itself as well as filling in
        // the values.
        form.hideSpan();
        CHECK_FALSE(box->isVisible());
        form.showSpan(c.x1, c.y1, c.x2, c.y2);
        CHECK(box->isVisible());
        CHECK(QStringList({length->text(), angle->text(), distx->text(), disty->text()}) ==
              QStringList({c.length, c.angle, c.distX, c.distY}));
    }
}
