#pragma once
// The docked form of the rotate command: an angle in degrees and the centre to rotate about. Each
// finished edit of a non-zero angle asks for one more rotation by that angle; the form never
// touches the document.

#include "forms/ValidateForm.h"

#include <QPointF>
#include <QWidget>

class CADDoc;

namespace Ui {
class RotateForm;
}

class RotateForm : public QWidget
{
    Q_OBJECT

public:
    RotateForm(QWidget* parent, CADDoc* doc);
    ~RotateForm() override;
    RotateForm(const RotateForm&) = delete;
    RotateForm& operator=(const RotateForm&) = delete;

    // Shows the centre, the angle and the units.
    void loadData();
    void setCenter(double x, double y);

    Ui::RotateForm* ui;
    ValidateForm fields;
    double centerX = 0.0;
    double centerY = 0.0;
    double rotationAngle = 0.0;
    bool metric = true;
    bool changed = false;
    bool loading = false;

signals:
    void apply(RotateForm* form);
    void rotationCenterChanged(RotateForm* form);
    void centerChanged(QPointF c);
    void done();

public slots:
    void doApply();
    void setChanged();
    void setNotChanged();
    void centerPointEditFinished();
    void on_apply_clicked();
    void on_done_clicked();
};
