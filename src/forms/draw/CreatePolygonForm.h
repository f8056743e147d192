#pragma once
// The docked step form of the polygon command: which click comes next, the Shift hint and "Done".
// It holds no values of the polygon and never touches the document.

#include <QWidget>

namespace Ui {
class CreatePolygonForm;
}

class CreatePolygonForm : public QWidget
{
    Q_OBJECT

public:
    explicit CreatePolygonForm(QWidget* parent = nullptr);
    ~CreatePolygonForm() override;
    CreatePolygonForm(const CreatePolygonForm&) = delete;
    CreatePolygonForm& operator=(const CreatePolygonForm&) = delete;

    // true once the centre is placed: only the label of the next click stays enabled.
    void setStep(bool second);

    Ui::CreatePolygonForm* ui;

signals:
    void doneClicked();

public slots:
    void on_done_clicked();
};
