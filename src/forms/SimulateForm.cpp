/*
 * Drives a simulation view from a panel of buttons, check boxes, a speed slider and two keys. View
 * options and the material go straight to the view, and syncViewOptions brings the boxes back in
 * line with it. Running the simulation is left to the owner: the form emits signals for start,
 * pause, step, speed and the like, and the owner reports back through setProgress and the show
 * functions, which set the buttons for each state.
 */
#include "forms/SimulateForm.h"

#include "forms/FormFields.h"
#include "simulation/SimulationWidget.h"
#include "widgets/KeyInterceptor.h"

#include "ui_SimulateForm.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>

namespace {

// One value for all forms in the process, so a newly opened form starts at the speed the last one
// was left at.
double& lastSpeed()
{
    static double speed = SimulateForm::kInitialSpeed;
    return speed;
}

// A field where Space is a character and Escape belongs to the editing, or a widget inside one.
bool takesTyping(const QWidget* widget)
{
    // Walks up the parents because focus may sit on an inner part, such as the line edit inside a
    // spin box. The walk ends after the window itself.
    for (const QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
            qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
            qobject_cast<const QAbstractSpinBox*>(w))
            return true;
    return false;
}

} // namespace

SimulateForm::SimulateForm(QWidget* parent, sim::SimulationWidget* view)
    : QWidget(parent), ui(new Ui::SimulateForm), m_view(view)
{
    ui->setupUi(this);
    setTitleFont(ui->title);

    ui->progressBar->setMaximum(1000);
    {
        // Blocked so that setting the range and the stored speed neither emits speedChanged nor
        // overwrites lastSpeed. A stored 0.5 puts the slider at 100.
        const QSignalBlocker block(ui->speed);
        ui->speed->setMinimum(0);
        ui->speed->setMaximum(200);
        ui->speed->setValue(static_cast<int>(200.0 * std::clamp(lastSpeed(), 0.0, 1.0)));
    }

    if (m_view) {
        {
            const QSignalBlocker block(ui->materials);
            ui->materials->addItems(m_view->getMaterials());
            ui->materials->setCurrentIndex(m_view->materialIndex());
        }
        // The material runs both ways between view and combo box; comparing the indexes first
        // stops a change from echoing back and forth.
        connect(m_view, &sim::SimulationWidget::materialChanged, this, [this] {
            if (m_view && m_view->materialIndex() != ui->materials->currentIndex())
                ui->materials->setCurrentIndex(m_view->materialIndex());
        });
        connect(ui->materials, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
            if (m_view)
                m_view->setMaterialIndex(index);
        });
    }
    connect(ui->volumes, &QPushButton::clicked, this, &SimulateForm::showVolumes);

    // Done before the boxes are connected, so taking over the view's state sends nothing back to
    // it.
    syncViewOptions();
    connect(ui->showToolpaths, &QCheckBox::stateChanged, this, [this](int state) {
        if (m_view)
            m_view->setToolpathVisible(state != 0);
        syncViewOptions();
    });
    connect(ui->showRapids, &QCheckBox::stateChanged, this, [this](int state) {
        if (!m_view)
            return;
        // Set before the toolpath is shown: the sync that follows reads the rapids switch from the
        // view and would otherwise untick the box just ticked.
        m_view->setRapidsVisible(state != 0);
        // Rapids are drawn only with the toolpath.
        if (state != 0) {
            m_view->setToolpathVisible(true);
            syncViewOptions();
        }
    });
    connect(ui->showSimulation, &QCheckBox::stateChanged, this, [this](int state) {
        if (m_view)
            m_view->setSimulationVisible(state != 0);
    });
    connect(ui->showCutter, &QCheckBox::stateChanged, this, [this](int state) {
        if (m_view)
            m_view->setCutterVisible(state != 0);
    });

    connect(ui->reset, &QPushButton::clicked, this, &SimulateForm::restart);
    connect(ui->step, &QPushButton::clicked, this, &SimulateForm::step);
    connect(ui->pause, &QPushButton::clicked, this, &SimulateForm::pause);

    m_keys = new KeyInterceptor(
        this, [this](QObject* receiver, QKeyEvent* event) { return handleKey(receiver, event); });
}

SimulateForm::~SimulateForm()
{
    delete ui;
}

double SimulateForm::lastSimulationSpeed()
{
    return lastSpeed();
}

void SimulateForm::resetLastSimulationSpeed()
{
    lastSpeed() = kInitialSpeed;
}

void SimulateForm::setVolumesVisible(bool visible)
{
    ui->volumes->setVisible(visible);
}

void SimulateForm::setProgress(double fraction)
{
    // The bar counts in thousandths, so 0.25 gives 250. QProgressBar ignores a value outside its
    // range, so a fraction of 1.2 leaves the bar where it was.
    ui->progressBar->setValue(static_cast<int>(fraction * 1000.0));
}

double SimulateForm::speedFraction() const
{
    return static_cast<double>(ui->speed->value()) / ui->speed->maximum();
}

void SimulateForm::syncViewOptions()
{
    if (!m_view)
        return;
    // Changing a box fires its stateChanged handler, which may call syncViewOptions again;
    // touching only boxes that differ lets this nesting come to an end.
    const auto sync = [](QCheckBox* box, bool on) {
        if (box->isChecked() != on)
            box->setChecked(on);
    };
    sync(ui->showToolpaths, m_view->toolpathVisible());
    // The view reports rapids hidden whenever the toolpath is; its own switch is known only while
    // the toolpath shows, and the box keeps the user's choice meanwhile.
    if (m_view->toolpathVisible())
        sync(ui->showRapids, m_view->rapidsVisible());
    sync(ui->showSimulation, m_view->simulationVisible());
    sync(ui->showCutter, m_view->cutterVisible());
}

bool SimulateForm::takesKey(const QObject* receiver, const QKeyEvent* event) const
{
    if (event->key() != Qt::Key_Space && event->key() != Qt::Key_Escape)
        return false;
    // A modal dialog (the volume list, a message box) keeps its own Escape and its fields' spaces.
    if (QApplication::activeModalWidget())
        return false;
    // The platform hands key presses to the window object first and then to the focus widget:
    // decide at the widget.
    const auto* widget = qobject_cast<const QWidget*>(receiver);
    // Keys meant for another window are left alone, as is the window object's own delivery, which
    // is not a QWidget and fails the cast.
    if (!widget || widget->window() != window())
        return false;
    // The focus widget is tested too, since the receiver may be a parent to which the key was
    // passed on.
    if (takesTyping(widget) || takesTyping(QApplication::focusWidget()))
        return false;
    return true;
}

bool SimulateForm::handleKey(const QObject* receiver, QKeyEvent* event)
{
    // Shared by the interceptor and keyPressEvent. Past this test the key is Space or Escape, so
    // the else branch below means Escape; true tells the caller that the key is used up.
    if (!takesKey(receiver, event))
        return false;
    if (event->key() == Qt::Key_Space)
        emit spacePressed();
    else
        emit done();
    return true;
}

void SimulateForm::keyPressEvent(QKeyEvent* event)
{
    // Other keys are taken here and go no further.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Escape) {
        // A refused key is ignored so that Qt offers it to the parent widget.
        if (!handleKey(this, event))
            event->ignore();
    }
}

void SimulateForm::on_done__clicked()
{
    emit done();
}

void SimulateForm::on_start_clicked()
{
    emit start();
}

void SimulateForm::on_speed_valueChanged(int value)
{
    const double f = static_cast<double>(value) / ui->speed->maximum();
    // Stored before the signal, so a receiver that asks lastSimulationSpeed already gets the new
    // speed. Slider value 50 gives 0.25.
    lastSpeed() = f;
    emit speedChanged(f);
}

void SimulateForm::on_fast_clicked()
{
    emit fastForward();
}

// Start and pause take turns: exactly one of them is set visible, as startShown says. The flags
// are positional, in the order reset, start, pause, step, fast.
void SimulateForm::setButtons(bool reset, bool start, bool pause, bool step, bool fast, bool startShown)
{
    ui->reset->setEnabled(reset);
    ui->start->setEnabled(start);
    ui->pause->setEnabled(pause);
    ui->step->setEnabled(step);
    ui->fast->setEnabled(fast);
    ui->start->setVisible(startShown);
    ui->pause->setVisible(!startShown);
}

void SimulateForm::showStopped()
{
    // Differs from showReady only in that reset is disabled.
    setButtons(false, true, false, true, true, true);
}

void SimulateForm::showRunning()
{
    setButtons(false, false, true, false, true, false);
}

void SimulateForm::showReady()
{
    setButtons(true, true, false, true, true, true);
}

void SimulateForm::showPaused()
{
    // Like showReady, but without fast forward.
    setButtons(true, true, false, true, false, true);
}

void SimulateForm::showFastForward()
{
    // Only reset and pause can interrupt a fast forward; pause takes the place of start.
    setButtons(true, false, true, false, false, false);
}
