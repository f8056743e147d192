#pragma once
// The docked step form of the rectangle command: which click comes next, the Shift hint and "Done".
// It holds no values of the rectangle and never touches the document.

#include <QWidget>

namespace Ui {
class CreateRectangleForm;
}

class CreateRectangleForm : public QWidget
{
    Q_OBJECT

public:
    explicit CreateRectangleForm(QWidget* parent = nullptr);
    ~CreateRectangleForm() override;
    CreateRectangleForm(const CreateRectangleForm&) = delete;
    CreateRectangleForm& operator=(const CreateRectangleForm&) = delete;

    // true once the first corner is placed: only the label of the next click stays enabled.
    void setStep(bool second);

    Ui::CreateRectangleForm* ui;

signals:
    void doneClicked();

public slots:
    void on_ok_clicked();
};
