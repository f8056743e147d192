#pragma once
// "Select Layer": one row per layer of the document, in list order, the first current at open.
// OK or a double-click on a row reports the current row's layer id through selected and accepts.

#include <QDialog>

class CADDoc;
class QDialogButtonBox;
class QListWidget;
class QListWidgetItem;

class LayerSelectionDialog : public QDialog
{
    Q_OBJECT
public:
    LayerSelectionDialog(QWidget* parent, CADDoc* doc);

    QListWidget* list() const { return m_list; }
    QDialogButtonBox* buttons() const { return m_buttons; }

signals:
    void selected(const QString& id);

private slots:
    void on_buttons_accepted();
    void on_buttons_rejected();
    void on_list__itemDoubleClicked(QListWidgetItem* item);

private:
    QListWidget* m_list = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
};
