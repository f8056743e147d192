#pragma once
// The docked form of the trim command: how to trim, and Ok and Cancel.

#include <QWidget>

namespace Ui {
class TrimForm;
}

class TrimForm : public QWidget
{
    Q_OBJECT

public:
    explicit TrimForm(QWidget* parent);
    ~TrimForm() override;
    TrimForm(const TrimForm&) = delete;
    TrimForm& operator=(const TrimForm&) = delete;

    Ui::TrimForm* ui;

signals:
    void done();
    void cancel();

public slots:
    void on_buttonBox_accepted();
    void on_buttonBox_rejected();
};
