#pragma once
// The docked step form of the curve and polyline command: which click comes next, "Done", and for
// polylines the "Last Span" read-out of the segment under the pointer. It never touches the
// document.

#include <QWidget>

namespace Ui {
class CreateCurveForm;
}

class CreateCurveForm : public QWidget
{
    Q_OBJECT

public:
    // metric: the document's display units, fixed for the form's life.
    CreateCurveForm(QWidget* parent, bool metric);
    ~CreateCurveForm() override;
    CreateCurveForm(const CreateCurveForm&) = delete;
    CreateCurveForm& operator=(const CreateCurveForm&) = delete;

    void setTitle(const QString& title);
    // points: how many the command has placed; 0, 1, and 2 or more each enable one hint.
    void setStep(int points);
    void hideSpan();
    // The span from (x1, y1) to (x2, y2), millimetres; shows the read-out.
    void showSpan(double x1, double y1, double x2, double y2);

    Ui::CreateCurveForm* ui;
    bool metric = true;

signals:
    void doneClicked();

public slots:
    void on_done_clicked();
};
