#pragma once
// "Image Tracing": turns a picture into closed vector outlines. The user sets the black-and-white
// threshold, inversion, curve fitting and corner angle, sees the picture as the tracer will, and
// traces it on a thread of its own behind a box with Cancel. After a trace the outlines show in
// red, and Ok hands them back in `paths` (picture pixels, y up from the bottom edge).

#include "dialogs/trace/TraceSettings.h"

#include "cad2d/path.h"

#include <QDialog>
#include <QImage>
#include <QPainterPath>
#include <QPointer>
#include <QVector>

#include <atomic>
#include <memory>

class ImageWidget;
class QMessageBox;
class QTimer;
namespace vx {
class progress;
}
namespace RichTrace {
class Image;
}
namespace Ui {
class TraceDialog;
}

// The outlines of a traced bitmap, twice: as the vector paths the document takes and as the
// painter paths the preview draws.
struct TracedOutlines
{
    QVector<path> paths;
    QVector<QPainterPath> painterPaths;
};

// The whole trace of one bitmap with the settings' outline limit, simplification and fitting.
// Reads `cancel` between outlines in every stage and returns early, with what it has, once it is
// set. Consumes the bitmap.
TracedOutlines traceOutlines(RichTrace::Image& bitmap, const TraceSettings& settings,
                             const std::atomic<bool>& cancel);

class TraceDialog : public QDialog
{
    Q_OBJECT

public:
    // settings is the caller's, read and written as the user changes the widgets; not owned.
    TraceDialog(QWidget* parent, const QImage& image, TraceSettings* settings);
    // Cancels a running trace.
    ~TraceDialog() override;
    TraceDialog(const TraceDialog&) = delete;
    TraceDialog& operator=(const TraceDialog&) = delete;

    ImageWidget* imageWidget() const { return m_imageWidget; }
    // The box shown while a trace runs; null otherwise.
    QMessageBox* tracingBox() const;

    // The result of the last completed trace, read by the caller after Ok.
    QVector<path> paths;
    Ui::TraceDialog* ui;

public slots:
    void on_updateButton_clicked();
    void on_invertCheckBox_stateChanged(int state);
    void on_thresholdSlider_valueChanged(int value);
    void on_cancelButton_clicked();
    void on_okButton_clicked();
    void on_convertToCurves_stateChanged(int state);
    void on_thresholdAngle_textEdited(const QString& text);
    void updateImage();

protected:
    void showEvent(QShowEvent* event) override;
    // Hiding the dialog (closing the program) while a trace runs cancels the trace.
    void hideEvent(QHideEvent* event) override;

private:
    // Curves flag and corner angle from the widgets into the settings.
    void readFitting();
    void settingsChanged();

    QTimer* m_timer;
    TraceSettings* m_settings;
    QImage m_image;
    ImageWidget* m_imageWidget;
    // The running trace's progress, whose kill stops it; null between traces.
    std::shared_ptr<vx::progress> m_trace;
    QPointer<QMessageBox> m_box;
};
