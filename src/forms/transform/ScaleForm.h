#pragma once
// The docked form of the scale command: a target width and height, or one factor, for the
// selection. Every finished edit of a size or of the factor asks the command for one scale; the form
// never touches the document.

#include "forms/ValidateForm.h"

#include <QWidget>

class CADDoc;

namespace Ui {
class ScaleForm;
}

class ScaleForm : public QWidget
{
    Q_OBJECT

public:
    ScaleForm(QWidget* parent, CADDoc* doc);
    ~ScaleForm() override;
    ScaleForm(const ScaleForm&) = delete;
    ScaleForm& operator=(const ScaleForm&) = delete;

    void loadData();

    // The "Keep Proportions" state, carried from one scale form to the next for the program's run.
    static bool lastKeepProportions;

    Ui::ScaleForm* ui;
    ValidateForm fields;
    double currentWidth = 0.0;
    double currentHeight = 0.0;
    double targetWidth = 0.0;
    double targetHeight = 0.0;
    double scaleFactor = 1.0;
    bool metric = true;
    bool changed = false;

signals:
    void applyScale(double x, double y);
    void done();

public slots:
    void setChanged();
    void setNotChanged();
    void on_apply_clicked();
    void on_done_clicked();
    void on_newX_editingFinished();
    void on_newY_editingFinished();
    void on_scale_editingFinished();
    void on_proportional_stateChanged(int state);
};
