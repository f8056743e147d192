#pragma once
// The docked help of node editing: the editor's keys and right-click actions, and Done.

#include <QWidget>

namespace Ui {
class EditNodeForm;
}

class EditNodeForm : public QWidget
{
    Q_OBJECT

public:
    explicit EditNodeForm(QWidget* parent);
    ~EditNodeForm() override;
    EditNodeForm(const EditNodeForm&) = delete;
    EditNodeForm& operator=(const EditNodeForm&) = delete;

    Ui::EditNodeForm* ui;

signals:
    void done();

public slots:
    void on_done_clicked();
};
