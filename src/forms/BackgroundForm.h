#pragma once
// The docked form of the background command: load an image, its scale and opacity, whether it is
// shown. Every confirmed change goes to the command at once with all three values; the form never
// touches the document. The command sets the values, then calls loadData.

#include "document/JobLimits.h"
#include "forms/ValidateForm.h"

#include <QWidget>

class CADDoc;

namespace Ui {
class BackgroundForm;
}

class BackgroundForm : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kMinScale = joblimits::kBackgroundScale.low;
    static constexpr double kMaxScale = joblimits::kBackgroundScale.high;
    static constexpr double kMinOpacity = joblimits::kBackgroundOpacity.low;
    static constexpr double kMaxOpacity = joblimits::kBackgroundOpacity.high;

    BackgroundForm(QWidget* parent, CADDoc* doc);
    ~BackgroundForm() override;
    BackgroundForm(const BackgroundForm&) = delete;
    BackgroundForm& operator=(const BackgroundForm&) = delete;

    void loadData();

    Ui::BackgroundForm* ui;
    ValidateForm fields;
    double scaleValue = 1.0;
    double opacityValue = 0.5;
    bool showImage = false;

signals:
    void done();
    void load();
    void updateParams(double scale, double opacity, bool show);

public slots:
    void on_load_clicked();
    void on_scale_editingFinished();
    void on_opacity_editingFinished();
    void on_show_clicked();
    void on_done_clicked();

private:
    void applyFields();
};
