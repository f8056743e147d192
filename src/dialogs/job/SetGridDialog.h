#pragma once
// "Setup Grid": the canvas grid spacing, in millimetres, and whether the grid shows. The caller
// writes the public members, calls loadValues, and reads them back after Ok.

#include <QDialog>

class CADDoc;

namespace Ui {
class SetGridDialog;
}

class SetGridDialog : public QDialog
{
    Q_OBJECT

public:
    SetGridDialog(QWidget* parent, CADDoc* doc);
    ~SetGridDialog() override;
    SetGridDialog(const SetGridDialog&) = delete;
    SetGridDialog& operator=(const SetGridDialog&) = delete;

    void loadValues();

    double spacingMM = 0.0;
    bool gridEnabled = false;
    bool metric = true;
    Ui::SetGridDialog* ui;

private slots:
    void on_ok_clicked();
    void on_cancel_clicked();
};
