#pragma once
// The docked form of the circular array command: the centre (typed or picked on the canvas), the
// number of items and the arc they cover. Every finished edit is read at once and handed over as
// one record; out-of-range values are clamped while editing and reported only on OK.

#include "forms/arrays/CircularArraySettings.h"

#include <QWidget>

class CADDoc;
class CADView;
class QPointF;

namespace Ui {
class CircularArrayForm;
}

class CircularArrayForm : public QWidget
{
    Q_OBJECT

public:
    // The view, when given, is put back to its normal mode once a centre was picked on it.
    CircularArrayForm(QWidget* parent, CADDoc* doc, CADView* view, bool metric);
    ~CircularArrayForm() override;
    CircularArrayForm(const CircularArrayForm&) = delete;
    CircularArrayForm& operator=(const CircularArrayForm&) = delete;

    // Shows the record; emits nothing.
    void setParameters(CircularArraySettings s);

    Ui::CircularArrayForm* ui;
    CADView* view = nullptr;
    bool metric = true;
    bool clampSilently = true;
    CircularArraySettings settings;

signals:
    void doneClicked();
    void cancelClicked();
    void parametersUpdated(CircularArraySettings s);

public slots:
    // A centre picked on the canvas, in millimetres.
    void onNewCenter(double x, double y);
    void onNewCenter(const QPointF& p);
    void selectedNumberChanged(bool empty);
    void on_buttonBox_accepted();
    void on_buttonBox_rejected();
    // True when the fields were read and the record sent; false on a refused value or when a read
    // is already under way.
    bool readParameters();
    void on_num_valueChanged(int value);
    void on_fullCircle_toggled(bool checked);

private:
    static int s_reading;
};
