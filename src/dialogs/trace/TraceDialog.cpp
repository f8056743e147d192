#include "dialogs/trace/TraceDialog.h"

#include "dialogs/trace/ImageWidget.h"
#include "dialogs/trace/MonochromeImage.h"
#include "dialogs/trace/PanTracker.h"
#include "forms/ExpressionEventFilter.h"
#include "forms/FormFields.h"
#include "richtrace/Trace.h"
#include "widgets/BackgroundWait.h"

#include "base/threads/progress.h"

#include "ui_TraceDialog.h"

#include <QHideEvent>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

TracedOutlines traceOutlines(RichTrace::Image& bitmap, const TraceSettings& settings,
                             const std::atomic<bool>& cancel)
{
    TracedOutlines out;
    const std::vector<RichTrace::Outline> outlines = RichTrace::TraceAll(bitmap, settings.minSize, cancel);
    std::vector<std::vector<Point2d>> polygons;
    polygons.reserve(outlines.size());
    // A picture of many outlines spends most of its time here and below, so Cancel is heard here too.
    for (const RichTrace::Outline& outline : outlines) {
        if (cancel.load())
            return out;
        std::vector<Point2d> polygon = RichTrace::ToPolygon(outline);
        if (RichTrace::OptimizePolygon(polygon, settings.simplify))
            polygons.push_back(std::move(polygon));
    }
    for (const std::vector<Point2d>& polygon : polygons) {
        if (cancel.load())
            return out;
        if (polygon.size() < 3)
            continue;
        const RichTrace::FittedOutline fitted = RichTrace::FitCurves(polygon, settings.fitting);
        if (fitted.empty())
            continue;
        out.painterPaths.push_back(RichTrace::ToPainterPath(fitted));
        out.paths.push_back(RichTrace::ToPath(fitted));
    }
    return out;
}

TraceDialog::TraceDialog(QWidget* parent, const QImage& image, TraceSettings* settings)
    : QDialog(parent), ui(new Ui::TraceDialog), m_timer(new QTimer(this)), m_settings(settings),
      m_image(image), m_imageWidget(new ImageWidget)
{
    ui->setupUi(this);
    m_timer->setObjectName(QStringLiteral("previewTimer"));
    m_timer->setSingleShot(true);
    // Half a second after the last change, so that dragging the slider does not convert the
    // picture at every step.
    m_timer->setInterval(500);
    connect(m_timer, &QTimer::timeout, this, &TraceDialog::updateImage);
    // Replaces (and deletes) the designer's placeholder.
    ui->scrollArea->setWidget(m_imageWidget);

    // With signals on: the slots write the settings back, so 0.5 becomes slider 49 and then 49/99.
    setSliderValue(ui->thresholdSlider, 99.0 * std::clamp(m_settings->threshold, 0.01, 0.99));
    ui->invertCheckBox->setChecked(m_settings->invert);
    ui->convertToCurves->setChecked(m_settings->fitting.enabled);
    setNumberText(ui->thresholdAngle, 1, m_settings->fitting.cornerAngle);
    installNumberFilter(ui->thresholdAngle, ExpressionContext::create(VariableTable(), true));

    ui->scrollArea->installEventFilter(new PanTracker(ui->scrollArea));
    ui->scrollArea->setMouseTracking(true);
    m_imageWidget->setImage(monochromeImage(m_image, m_settings->invert, m_settings->threshold));
    ui->okButton->setEnabled(false);

    connect(ui->zoom100, &QPushButton::pressed, m_imageWidget, &ImageWidget::resetZoom);
    connect(ui->zoomOut, &QPushButton::pressed, m_imageWidget, &ImageWidget::zoomOut);
    connect(ui->zoomIn, &QPushButton::pressed, m_imageWidget, &ImageWidget::zoomIn);
    connect(ui->zoomFit, &QPushButton::pressed, m_imageWidget, &ImageWidget::zoomToFit);
}

TraceDialog::~TraceDialog()
{
    // A trace still running ends soon: the wait that runs it returns once its worker has.
    if (m_trace)
        m_trace->Kill();
    delete ui;
}

QMessageBox* TraceDialog::tracingBox() const
{
    return m_box.data();
}

void TraceDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_imageWidget->zoomToFit();
}

void TraceDialog::hideEvent(QHideEvent* event)
{
    // Only a hide by the program; minimising the window (a spontaneous hide) keeps the trace.
    if (m_box && !event->spontaneous())
        m_box->reject();
    QDialog::hideEvent(event);
}

void TraceDialog::readFitting()
{
    m_settings->fitting.enabled = ui->convertToCurves->isChecked();
    double angle = 0.0;
    readNumber(ui->thresholdAngle, angle);
    m_settings->fitting.cornerAngle = angle;
}

void TraceDialog::settingsChanged()
{
    ui->updateButton->setEnabled(true);
    ui->okButton->setEnabled(false);
}

void TraceDialog::on_updateButton_clicked()
{
    if (m_trace)
        return;
    // The angle takes expressions as the forms' fields do; one that does not evaluate is refused
    // here, before it is traced with, rather than read by its leading digits.
    double angle = 0.0;
    if (!readNumberInRange(this, ui->thresholdAngle, angle, QStringLiteral("Threshold Angle"), false,
                           std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max()))
        return;
    readFitting();
    const QImage mono = monochromeImage(m_image, m_settings->invert, m_settings->threshold);
    auto bitmap = std::make_shared<RichTrace::Image>();
    if (!RichTrace::ImageFromQImage(mono, *bitmap))
        return;
    // The trace shows the picture of these settings itself; a refresh still pending from a change
    // just before (or from opening the dialog) would wipe the traced outlines off the preview. A
    // cancelled trace shows nothing, so the refresh then goes ahead.
    const bool refreshDue = m_timer->isActive();
    m_timer->stop();

    // Read by this thread only after the worker has ended, which the wait orders.
    auto result = std::make_shared<TracedOutlines>();
    const TraceSettings settings = *m_settings;
    BackgroundWait wait;
    // The tracer polls a flag of the tree, which a Cancel, the dialog hiding or its deletion kills.
    const std::shared_ptr<vx::kill_flag_t> cancel = wait.tree()->GetKillFlag();
    m_trace = wait.tree();
    wait.makeBox(BackgroundWait::Box::Message, this, tr("Tracing image..."));
    m_box = wait.messageBox();
    const QPointer<TraceDialog> alive(this);
    const BackgroundWait::Ending ending =
        wait.run([bitmap, result, settings, cancel](const std::shared_ptr<vx::progress>&) {
            *result = traceOutlines(*bitmap, settings, cancel->killed);
        });
    if (!alive)
        return; // deleted meanwhile, which cancelled the trace
    m_trace.reset();

    // The worker can fail only by running out of memory, but that is said rather than crashing.
    QString failure;
    try {
        wait.rethrowFailure();
    } catch (const std::exception& e) {
        failure = QString::fromLocal8Bit(e.what());
    } catch (...) {
        failure = tr("unknown error");
    }
    if (!failure.isEmpty()) {
        showError(this, tr("The image could not be traced: %1").arg(failure));
        return;
    }
    if (ending != BackgroundWait::Ending::Finished) {
        if (refreshDue)
            m_timer->start();
        return;
    }
    paths = result->paths;
    m_imageWidget->setImage(mono);
    m_imageWidget->setPaths(result->painterPaths);
    ui->updateButton->setEnabled(false);
    ui->okButton->setEnabled(true);
}

void TraceDialog::on_invertCheckBox_stateChanged(int state)
{
    settingsChanged();
    m_settings->invert = state > 0;
    m_timer->start();
}

void TraceDialog::on_thresholdSlider_valueChanged(int value)
{
    settingsChanged();
    m_timer->start();
    const QSlider* slider = ui->thresholdSlider;
    m_settings->threshold = double(value - slider->minimum()) / double(slider->maximum() - slider->minimum());
}

void TraceDialog::on_cancelButton_clicked()
{
    setResult(QDialog::Rejected);
    hide();
}

void TraceDialog::on_okButton_clicked()
{
    setResult(QDialog::Accepted);
    hide();
}

void TraceDialog::on_convertToCurves_stateChanged(int)
{
    settingsChanged();
}

void TraceDialog::on_thresholdAngle_textEdited(const QString&)
{
    settingsChanged();
    m_timer->start();
}

void TraceDialog::updateImage()
{
    readFitting();
    m_imageWidget->setImage(monochromeImage(m_image, m_settings->invert, m_settings->threshold));
    m_imageWidget->setPaths({});
}
