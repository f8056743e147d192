#pragma once
// The docked form of the duplicate command: three options, each reported as it changes, so the
// command can keep them from one run to the next.

#include <QWidget>

namespace Ui {
class DuplicateForm;
}

class DuplicateForm : public QWidget
{
    Q_OBJECT

public:
    explicit DuplicateForm(QWidget* parent);
    ~DuplicateForm() override;
    DuplicateForm(const DuplicateForm&) = delete;
    DuplicateForm& operator=(const DuplicateForm&) = delete;

    // A change of a box is reported by its signal, so the caller hears its own values back.
    void setKeepGroups(bool v);
    void setKeepToolpathLinks(bool v);
    // Keeping the layers means not duplicating to the current layer.
    void setKeepLayers(bool v);

    Ui::DuplicateForm* ui;

signals:
    void done();
    void keepToolpathsChanged(bool v);
    void keepLayersChanged(bool v);
    void keepGroupsChanged(bool v);

public slots:
    void on_done_clicked();
    void on_keepGroups_stateChanged(int state);
    void on_keepToolpathLinks_stateChanged(int state);
    void on_useActiveLayer_stateChanged(int state);
};
