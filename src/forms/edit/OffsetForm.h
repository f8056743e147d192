#pragma once
// The docked form of the offset command: a distance and a direction, applied only through its
// Apply button. The command sets the values before loading them; the form never touches the
// document.

#include "forms/ValidateForm.h"

#include <QWidget>

class CADDoc;

namespace Ui {
class OffsetForm;
}

class OffsetForm : public QWidget
{
    Q_OBJECT

public:
    enum Direction
    {
        Outside = 0,
        Inside = 1
    };

    OffsetForm(QWidget* parent, CADDoc* doc);
    ~OffsetForm() override;
    OffsetForm(const OffsetForm&) = delete;
    OffsetForm& operator=(const OffsetForm&) = delete;

    void loadData();

    Ui::OffsetForm* ui;
    ValidateForm fields;
    // Until the command sets them: nothing to offset, outward, in the document's units.
    double offsetDistance = 0.0;
    int offsetDirection = Outside;
    bool metric = true;
    bool changed = false;

signals:
    void apply(OffsetForm* form);
    void done();

public slots:
    void setChanged();
    void setNotChanged();
    void on_apply_clicked();
    void on_cancel_clicked();
};
