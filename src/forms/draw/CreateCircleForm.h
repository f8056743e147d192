#pragma once
// The docked step form of the circle command: which click comes next, the Shift hint and "Done".
// It holds no values of the circle and never touches the document.

#include <QWidget>

namespace Ui {
class CreateCircleForm;
}

class CreateCircleForm : public QWidget
{
    Q_OBJECT

public:
    // The command docks it, so it starts without a parent.
    explicit CreateCircleForm(QWidget* parent = nullptr);
    ~CreateCircleForm() override;
    CreateCircleForm(const CreateCircleForm&) = delete;
    CreateCircleForm& operator=(const CreateCircleForm&) = delete;

    // true once the centre is placed: only the label of the next click stays enabled.
    void setStep(bool second);

    Ui::CreateCircleForm* ui;

signals:
    // The command answers as it does Escape; the forms sit below the commands, so they cannot call
    // one directly.
    void doneClicked();

public slots:
    void on_doneButton_clicked();
};
