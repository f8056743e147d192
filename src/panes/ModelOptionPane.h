#pragma once
// What the option panes of the model commands share: the changed state that enables Apply, Apply
// reading the fields and telling the owning command when they are valid, Done applying what is
// still unapplied, and a Show 3D button that follows the window's 3D view.

#include <QWidget>

class CommandWindow;
class QPushButton;

class ModelOptionPane : public QWidget
{
    Q_OBJECT

public:
    // WINDOW is never null and outlives the pane.
    ModelOptionPane(QWidget* parent, CommandWindow* window);

    // Fields to record; false at the first value out of range, after its box.
    virtual bool readParameters() = 0;
    bool isChanged() const { return m_changed; }
    void clearChanged();

signals:
    void done();

public slots:
    // Read; apply when valid; unchanged with Apply disabled either way.
    void doApply();
    // What Done does, also for Enter: applies what is still unapplied, then ends the pane.
    void finish();
    void setChanged();
    void onSimulationVisibleChanged(bool visible);

protected:
    // After the form is set up: the buttons the shared behaviour drives.
    void bindButtons(QPushButton* applyButton, QPushButton* show3dButton);
    // Tells the owning command to apply the record (each pane's own typed signal).
    virtual void emitApply() = 0;
    CommandWindow* commandWindow() const { return m_window; }

private slots:
    // Reached by name from the panes' forms.
    void on_applyButton_clicked();
    void on_doneButton_clicked();

private:
    CommandWindow* m_window;
    QPushButton* m_applyButton = nullptr;
    QPushButton* m_show3dButton = nullptr;
    bool m_changed = false;
};
