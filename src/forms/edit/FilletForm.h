#pragma once
// The docked form of the corner tool, which rounds one corner per click: the radius, and how many
// corners can take it. The form never touches the document.

#include <QWidget>

class CADDoc;

namespace Ui {
class FilletForm;
}

class FilletForm : public QWidget
{
    Q_OBJECT

public:
    FilletForm(QWidget* parent, CADDoc* doc);
    ~FilletForm() override;
    FilletForm(const FilletForm&) = delete;
    FilletForm& operator=(const FilletForm&) = delete;

    // Millimetres; shown in the document's units.
    void setRadius(double radiusMM);
    double radius() const { return m_radius; }

    Ui::FilletForm* ui;

signals:
    void doneClicked();
    void cancelClicked();
    void parametersUpdated(double radiusMM);

public slots:
    void onNumberOfNodesChanged(int count);
    void on_radius_editingFinished();
    void on_buttonBox_accepted();
    void on_buttonBox_rejected();

private:
    double m_radius = 0.0;
    bool m_metric = true;
};
