// The simulation control form against a simulation view: speed remembered between forms, the
// progress bar, the five button state sets, the display switches and the Space and Escape keys.

#include "forms/SimulateForm.h"

#include "formwidgets.h"

#include "simulation/SimulationWidget.h"

#include "conditionwait.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using formtests::child;

namespace {

// Every signal of the form as its name, in the order emitted.
struct FormSignals
{
    // The lambdas capture this recorder and are connected without a context object, so the
    // recorder has to be alive whenever the form emits. Signals with no argument are noted by bare
    // name.
    explicit FormSignals(SimulateForm* form)
    {
        const auto note = [this](const char* name) { return [this, name] { names << name; }; };
        QObject::connect(form, &SimulateForm::restart, note("restart"));
        QObject::connect(form, &SimulateForm::done, note("done"));
        QObject::connect(form, &SimulateForm::start, note("start"));
        QObject::connect(form, &SimulateForm::step, note("step"));
        QObject::connect(form, &SimulateForm::pause, note("pause"));
        QObject::connect(form, &SimulateForm::fastForward, note("fastForward"));
        QObject::connect(form, &SimulateForm::showVolumes, note("showVolumes"));
        QObject::connect(form, &SimulateForm::spacePressed, note("spacePressed"));
        // The fraction is written in its short form, so a slider at 50 of 200 is recorded as
        // "speedChanged 0.25".
        QObject::connect(form, &SimulateForm::speedChanged,
                         [this](double f) { names << QString("speedChanged %1").arg(f); });
    }
    QStringList names;
};

// A main window of plain widgets: the form, a canvas that takes focus and records its keys, and a
// line edit.
struct Canvas : QWidget
{
    // A plain QWidget takes no keyboard focus by default, so the policy is needed for setFocus to
    // work on the canvas.
    Canvas() { setFocusPolicy(Qt::StrongFocus); }
    // The event is not handed to the base class, so it stays accepted and does not travel on to
    // the parent. A key listed here was not taken by the form on its way.
    void keyPressEvent(QKeyEvent* e) override { keys.push_back(e->key()); }
    std::vector<int> keys;
};

struct FormWindow
{
    // The layout makes the window the parent of the canvas, field and form, so they are deleted
    // with it and the raw pointers own nothing. Without a view the form is built on a null one,
    // which is enough for the tests of speed, buttons and keys.
    explicit FormWindow(sim::SimulationWidget* view = nullptr)
    {
        auto* layout = new QVBoxLayout(&window);
        canvas = new Canvas;
        field = new QLineEdit;
        form = new SimulateForm(&window, view);
        layout->addWidget(canvas);
        layout->addWidget(field);
        layout->addWidget(form);
        recorded = std::make_unique<FormSignals>(form);
    }
    QWidget window;
    Canvas* canvas = nullptr;
    QLineEdit* field = nullptr;
    SimulateForm* form = nullptr;
    std::unique_ptr<FormSignals> recorded;
};

} // namespace

TEST_CASE("simulation form: the speed carries over to the next form; the progress is truncated")
{
    // The last speed is shared by all forms in the process, so it is reset here to start from full
    // speed whatever ran before, and again at the end for the cases that follow.
    SimulateForm::resetLastSimulationSpeed();
    {
        FormWindow first;
        auto* speed = child<QSlider>(first.form, "speed");
        CHECK(speed->minimum() == 0);
        CHECK(speed->maximum() == 200);
        CHECK(speed->value() == 200);
        CHECK(first.form->speedFraction() == 1.0);
        // 50 of 200 steps is a fraction of 0.25, which is both sent in the signal and kept as the
        // last speed. The form is destroyed at the end of this block, so the next one can get the
        // value only from the shared speed.
        speed->setValue(50);
        CHECK(first.recorded->names == QStringList{"speedChanged 0.25"});
        CHECK(first.form->speedFraction() == 0.25);
        CHECK(SimulateForm::lastSimulationSpeed() == 0.25);
    }
    {
        FormWindow next;
        CHECK(child<QSlider>(next.form, "speed")->value() == 50);
        // Opening sends no speed change.
        CHECK(next.recorded->names.isEmpty());
        child<QSlider>(next.form, "speed")->setValue(133);
    }
    FormWindow third;
    // 133 / 200 = 0.665 back to 133, not 132.
    CHECK(child<QSlider>(third.form, "speed")->value() == 133);

    auto* bar = child<QProgressBar>(third.form, "progressBar");
    CHECK(bar->maximum() == 1000);
    // The bar counts thousandths and drops the rest: 0.4567 gives 456.7 and shows 456, and 0.9999
    // shows 999, so a nearly finished run does not look complete. 0.0009 is 0.9 of a step and
    // shows 0.
    const struct
    {
        double fraction;
        int shown;
    } cases[] = {{0.4567, 456}, {1.0, 1000}, {0.0, 0}, {0.9999, 999}, {0.001, 1}, {0.0009, 0}};
    for (const auto& c : cases) {
        CAPTURE(c.fraction);
        third.form->setProgress(c.fraction);
        CHECK(bar->value() == c.shown);
    }
    SimulateForm::resetLastSimulationSpeed();
}

TEST_CASE("simulation form: the five state sets, and each button's signal")
{
    FormWindow w;
    SimulateForm* form = w.form;
    const char* names[] = {"reset", "start", "pause", "step", "fast"};
    // The enabled flags follow the order of names above: reset, start, pause, step, fast. Changing
    // one order without the other would check the wrong buttons.
    struct Row
    {
        const char* set;
        std::function<void()> apply;
        bool enabled[5];
        bool startShown;
    };
    // The sets are applied one after another to the same form, so a set must also undo what the
    // one before it left. Pause, enabled by showRunning, has to be disabled again by showReady.
    const Row rows[] = {
        {"showStopped", [form] { form->showStopped(); }, {false, true, false, true, true}, true},
        {"showRunning", [form] { form->showRunning(); }, {false, false, true, false, true}, false},
        {"showReady", [form] { form->showReady(); }, {true, true, false, true, true}, true},
        {"showPaused", [form] { form->showPaused(); }, {true, true, false, true, false}, true},
        {"showFastForward", [form] { form->showFastForward(); }, {true, false, true, false, false}, false},
    };
    for (const Row& row : rows) {
        CAPTURE(row.set);
        row.apply();
        for (int i = 0; i < 5; ++i) {
            CAPTURE(names[i]);
            CHECK(child<QPushButton>(form, names[i])->isEnabled() == row.enabled[i]);
        }
        // The window is not shown in this case, so isVisible would be false for every button;
        // isHidden reports the form's own choice. Start and pause take turns: whenever one is
        // shown the other is hidden.
        CHECK(child<QPushButton>(form, "start")->isHidden() == !row.startShown);
        CHECK(child<QPushButton>(form, "pause")->isHidden() == row.startShown);
    }

    // click does nothing on a disabled button, so the state is chosen first: the ready set enables
    // reset, start, step and fast, while pause needs the running set. Step still answers after
    // start was clicked, which shows that a click only sends its signal and the caller has to
    // change the state.
    form->showReady();
    child<QPushButton>(form, "reset")->click();
    child<QPushButton>(form, "start")->click();
    child<QPushButton>(form, "step")->click();
    child<QPushButton>(form, "fast")->click();
    form->showRunning();
    child<QPushButton>(form, "pause")->click();
    child<QPushButton>(form, "volumes")->click();
    child<QPushButton>(form, "done_")->click();
    CHECK(w.recorded->names ==
          QStringList{"restart", "start", "step", "fastForward", "pause", "showVolumes", "done"});

    form->setVolumesVisible(false);
    CHECK(child<QPushButton>(form, "volumes")->isHidden());
    form->setVolumesVisible(true);
    CHECK_FALSE(child<QPushButton>(form, "volumes")->isHidden());

    CHECK(form->windowTitle() == "Form");
    CHECK(child<QLabel>(form, "title")->text() == "Simulate Toolpaths");
    CHECK(child<QLabel>(form, "title")->font().pointSize() == 20);
    for (const char* name : names) {
        CAPTURE(name);
        CHECK_FALSE(child<QPushButton>(form, name)->icon().isNull());
        CHECK(child<QPushButton>(form, name)->minimumHeight() >= 50);
    }
}

TEST_CASE("simulation form: materials and display switches follow the view both ways")
{
    // The view is declared before the form's window, so the form is destroyed first and does not
    // outlive the view it was given. The material and the cutter are changed before the form is
    // built, so the checks below show that it reads its first state from the view.
    sim::SimulationWidget view;
    view.setMaterialIndex(2);
    view.setCutterVisible(false);
    FormWindow w(&view);
    SimulateForm* form = w.form;
    auto* materials = child<QComboBox>(form, "materials");
    auto* toolpaths = child<QCheckBox>(form, "showToolpaths");
    auto* rapids = child<QCheckBox>(form, "showRapids");
    auto* simulation = child<QCheckBox>(form, "showSimulation");
    auto* cutter = child<QCheckBox>(form, "showCutter");

    CHECK(materials->count() == view.getMaterials().size());
    CHECK(materials->itemText(0) == "Aluminum");
    CHECK(materials->currentIndex() == 2);
    CHECK(toolpaths->isChecked());
    CHECK(rapids->isChecked());
    CHECK(simulation->isChecked());
    CHECK_FALSE(cutter->isChecked());

    // A material chosen elsewhere is followed; one chosen here reaches the view.
    view.setMaterialIndex(5);
    CHECK(materials->currentIndex() == 5);
    materials->setCurrentIndex(7);
    CHECK(view.materialIndex() == 7);

    // Hiding the toolpath keeps the rapids box; checking rapids brings the toolpath back.
    toolpaths->setChecked(false);
    CHECK_FALSE(view.toolpathVisible());
    CHECK(rapids->isChecked());
    // The box is still checked here, and setChecked with an unchanged value sends no signal. It
    // has to be cleared first for the next line to count as the user turning rapids on.
    rapids->setChecked(false);
    CHECK_FALSE(view.toolpathVisible());
    rapids->setChecked(true);
    CHECK(view.toolpathVisible());
    CHECK(view.rapidsVisible());
    CHECK(toolpaths->isChecked());
    // Rapids off leaves the toolpath alone.
    rapids->setChecked(false);
    CHECK(view.toolpathVisible());
    CHECK_FALSE(view.rapidsVisible());
    CHECK(toolpaths->isChecked());

    simulation->setChecked(false);
    CHECK_FALSE(view.simulationVisible());
    // The cutter was hidden at the start, so checking its box is a real change that has to reach
    // the view.
    cutter->setChecked(true);
    CHECK(view.cutterVisible());
}

TEST_CASE("simulation form: Space and Escape act in its window unless a field or a modal dialog has them")
{
    FormWindow w;
    w.window.show();
    w.canvas->setFocus();

    // Both keys are sent to the canvas, yet the form answers them and the canvas records neither:
    // Space becomes spacePressed and Escape becomes done.
    QTest::keyClick(w.canvas, Qt::Key_Space);
    QTest::keyClick(w.canvas, Qt::Key_Escape);
    CHECK(w.recorded->names == QStringList{"spacePressed", "done"});
    CHECK(w.canvas->keys.empty());
    // Other keys pass on.
    QTest::keyClick(w.canvas, Qt::Key_A);
    CHECK(w.canvas->keys == std::vector<int>{Qt::Key_A});

    // A field of the window keeps its spaces.
    w.recorded->names.clear();
    QTest::keyClicks(w.field, "a b");
    CHECK(w.field->text() == "a b");
    CHECK(w.recorded->names.isEmpty());

    // A line edit of another dialog, modeless and then modal.
    QDialog other;
    auto* name = new QLineEdit(&other);
    other.show();
    QTest::keyClicks(name, "a b");
    CHECK(name->text() == "a b");
    // Qt takes up a change of modality when a window is next shown, so the dialog is hidden and
    // shown again. The check after it makes sure the dialog really is modal before the keys are
    // tried.
    other.setModal(true);
    other.hide();
    other.show();
    REQUIRE(QApplication::activeModalWidget() == &other);
    name->clear();
    QTest::keyClicks(name, "a b");
    CHECK(name->text() == "a b");
    // Escape on the canvas while the modal dialog is up is not the simulation's.
    QTest::keyClick(w.canvas, Qt::Key_Escape);
    CHECK(w.recorded->names.isEmpty());
    // Escape closes the modal dialog itself.
    QTest::keyClick(name, Qt::Key_Escape);
    CHECK_FALSE(other.isVisible());
    CHECK(w.recorded->names.isEmpty());

    // Space with the focus on one of the form's buttons is the simulation's, not a click.
    w.form->showReady();
    auto* start = child<QPushButton>(w.form, "start");
    QTest::keyClick(start, Qt::Key_Space);
    CHECK(w.recorded->names == QStringList{"spacePressed"});

    // Gone with the form.
    delete w.form;
    w.form = nullptr;
    w.canvas->keys.clear();
    QTest::keyClick(w.canvas, Qt::Key_Space);
    CHECK(w.canvas->keys == std::vector<int>{Qt::Key_Space});
}

TEST_CASE("simulation form: keys typed by another program under Xvfb")
{
    const char* childFlag = "QUARVEL_SIMFORM_XDOTOOL_CHILD";
    if (qEnvironmentVariableIsSet(childFlag)) {
        FormWindow w;
        QDialog other;
        auto* name = new QLineEdit(&other);
        w.window.show();
        other.show();
        other.activateWindow();
        // xdotool types into whichever window has the X focus, so the dialog must be active before
        // typing starts. These keys come through the X server, unlike QTest's, which are sent
        // straight to a widget.
        REQUIRE(QTest::qWaitForWindowActive(&other, tsupport::kConditionWaitMs));
        name->setFocus();
        QProcess typing;
        typing.start("xdotool", {"type", "--delay", "40", "a b"});
        REQUIRE(typing.waitForStarted(10000));
        // qWaitFor keeps the event loop running so the typed keys can reach the field.
        // waitForFinished alone would wait for xdotool without handling them.
        CHECK(QTest::qWaitFor([&] { return name->text() == "a b"; }, 120000));
        typing.waitForFinished(120000);
        CHECK(name->text() == "a b");
        CHECK(w.recorded->names.isEmpty());

        // Space in the main window's canvas is the simulation's.
        other.hide();
        w.window.activateWindow();
        REQUIRE(QTest::qWaitForWindowActive(&w.window, tsupport::kConditionWaitMs));
        w.canvas->setFocus();
        QProcess key;
        key.start("xdotool", {"key", "space"});
        REQUIRE(key.waitForStarted(10000));
        CHECK(QTest::qWaitFor([&] { return !w.recorded->names.isEmpty(); }, 120000));
        key.waitForFinished(120000);
        CHECK(w.recorded->names == QStringList{"spacePressed"});
        CHECK(w.canvas->keys.empty());
        return;
    }
    REQUIRE_MESSAGE(!QStandardPaths::findExecutable("xvfb-run").isEmpty(), "xvfb-run is not installed");
    REQUIRE_MESSAGE(!QStandardPaths::findExecutable("xdotool").isEmpty(), "xdotool is not installed");
    // Started again with the flag set, the same case takes the branch above. The pattern has to go
    // on matching this case's name.
    const tsupport::ProcessResult result =
        tsupport::RunUnderXvfb(childFlag, "simulation form: keys typed by another program*");
    REQUIRE(result.finished);
    const QString out = QString::fromStdString(result.out);
    INFO(out.right(4000).toStdString());
    CHECK(result.exitCode == 0);
    // Asks for exactly one case run and passed, so a pattern that matches no case, which would
    // report 0, fails here.
    CHECK(out.contains(QRegularExpression("test cases: +1 \\| +1 passed \\| +0 failed")));
}
