#pragma once
// The docked form of the command that rounds every corner of the selected vectors: the radius,
// whether the originals are replaced, and how many vectors can take it. The form never touches the
// document.

#include <QWidget>

class CADDoc;

namespace Ui {
class FilletAllForm;
}

class FilletAllForm : public QWidget
{
    Q_OBJECT

public:
    FilletAllForm(QWidget* parent, CADDoc* doc);
    ~FilletAllForm() override;
    FilletAllForm(const FilletAllForm&) = delete;
    FilletAllForm& operator=(const FilletAllForm&) = delete;

    // Millimetres; shown in the document's units.
    void setRadius(double radiusMM);
    // The last radius set or accepted from the field.
    double radius() const { return m_radius; }
    bool replace() const;

    Ui::FilletAllForm* ui;

signals:
    // true for Ok, false for Cancel.
    void doneClicked(bool ok);
    void parametersUpdated(double radiusMM, bool replace);

public slots:
    void onNumberOfNodesChanged(int count);
    void on_radius_editingFinished();
    void on_buttonBox_accepted();
    void on_buttonBox_rejected();
    void on_replace_stateChanged(int state);

private:
    double m_radius = 0.0;
    bool m_metric = true;
};
