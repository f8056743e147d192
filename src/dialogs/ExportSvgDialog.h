#pragma once
// "Export SVG": which elements an SVG export takes. Selected items are offered only while
// something is selected.

#include <QDialog>

class CADDoc;

namespace Ui {
class ExportSvgDialog;
}

class ExportSvgDialog : public QDialog
{
    Q_OBJECT

public:
    ExportSvgDialog(QWidget* parent, CADDoc* doc);
    ~ExportSvgDialog() override;
    ExportSvgDialog(const ExportSvgDialog&) = delete;
    ExportSvgDialog& operator=(const ExportSvgDialog&) = delete;

    enum Scope
    {
        AllItems = 0,
        VisibleItems = 1,
        SelectedItems = 2
    };
    // Read after the dialog was accepted.
    int scope = VisibleItems;
    Ui::ExportSvgDialog* ui;

private slots:
    void on_buttonBox_accepted();
    void on_buttonBox_rejected();
};
