#pragma once
// The docked form of the linear array command: counts, spacings and offsets of rows and columns.
// Every finished edit is read at once and handed over as one record, so the command's preview
// follows the form; out-of-range values are clamped while editing and reported only on OK.

#include "forms/arrays/LinearArraySettings.h"

#include <QWidget>

class CADDoc;

namespace Ui {
class LinearArrayForm;
}

class LinearArrayForm : public QWidget
{
    Q_OBJECT

public:
    LinearArrayForm(QWidget* parent, CADDoc* doc);
    ~LinearArrayForm() override;
    LinearArrayForm(const LinearArrayForm&) = delete;
    LinearArrayForm& operator=(const LinearArrayForm&) = delete;

    // Shows the record; emits nothing.
    void setParameters(LinearArraySettings s);

    Ui::LinearArrayForm* ui;
    bool metric = true;
    bool clampSilently = true;
    LinearArraySettings settings;

signals:
    void doneClicked();
    void cancelClicked();
    void parametersUpdated(LinearArraySettings s);

public slots:
    void on_buttonBox_accepted();
    void on_buttonBox_rejected();
    // True when the fields were read and the record sent; false on a refused value or when a read
    // is already under way (a field losing focus to the error box must not start a second one).
    bool readParameters();

private:
    static int s_reading;
};
