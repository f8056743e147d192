#pragma once
// The docked form that controls the cutting simulation: playback buttons, speed, progress, the
// stock material and the display switches of the simulation view. It only emits signals and sets
// the view's display options; its command decides which buttons are usable through the state sets.
//
// While it lives, Space and Escape pressed anywhere in its window act on the simulation, unless a
// modal dialog is up or the focus is in a field that takes typing.

#include <QPointer>
#include <QWidget>

class KeyInterceptor;
class QKeyEvent;

namespace sim {
class SimulationWidget;
}

namespace Ui {
class SimulateForm;
}

class SimulateForm : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kInitialSpeed = 1.0;

    // The view is not owned; the form follows and changes its material and display switches.
    SimulateForm(QWidget* parent, sim::SimulationWidget* view);
    ~SimulateForm() override;
    SimulateForm(const SimulateForm&) = delete;
    SimulateForm& operator=(const SimulateForm&) = delete;

    // The speed fraction every new form starts from; each speed change stores into it for the run.
    static double lastSimulationSpeed();
    // Back to full speed, as after start (tests).
    static void resetLastSimulationSpeed();

    void setVolumesVisible(bool visible);
    // fraction 0..1 shown as a truncated value out of 1000.
    void setProgress(double fraction);
    // Slider value over slider maximum.
    double speedFraction() const;
    // Puts each display check box in step with the view.
    void syncViewOptions();
    // Whether a Space or Escape press delivered to receiver acts on the simulation.
    bool takesKey(const QObject* receiver, const QKeyEvent* event) const;

    Ui::SimulateForm* ui;

signals:
    void restart();
    void done();
    void start();
    void step();
    void pause();
    void fastForward();
    void showVolumes();
    void speedChanged(double f);
    void spacePressed();

public slots:
    void on_done__clicked();
    void on_start_clicked();
    void on_speed_valueChanged(int value);
    void on_fast_clicked();

    // The button state sets that the simulation command calls as its run proceeds.
    void showStopped();
    void showRunning();
    void showReady();
    void showPaused();
    void showFastForward();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool handleKey(const QObject* receiver, QKeyEvent* event);
    void setButtons(bool reset, bool start, bool pause, bool step, bool fast, bool startShown);

    QPointer<sim::SimulationWidget> m_view;
    KeyInterceptor* m_keys = nullptr;
};
