#pragma once
// "Duplicate Toolpath": the name of the copy and whether it machines the selected vectors instead
// of the source toolpath's. Its command fills it, runs it and reads it back after Ok.

#include <QDialog>
#include <QString>

namespace Ui {
class DuplicateToolpathDialog;
}

class DuplicateToolpathDialog : public QDialog
{
    Q_OBJECT

public:
    explicit DuplicateToolpathDialog(QWidget* parent);
    ~DuplicateToolpathDialog() override;
    DuplicateToolpathDialog(const DuplicateToolpathDialog&) = delete;
    DuplicateToolpathDialog& operator=(const DuplicateToolpathDialog&) = delete;

    void setValues(const QString& name, bool useSelected);
    // The check box and its label together.
    void setUseSelectedEnabled(bool enabled);
    // As typed; empty keeps the copy's own name.
    QString name() const;
    bool useSelected() const;

    Ui::DuplicateToolpathDialog* ui;
};
