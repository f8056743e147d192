#pragma once
// "Layers": a stand-alone manager of a document's layers, one LayerWidget row per layer. Every
// change goes through the layer actions and the document's undo stack, except reordering (the
// buttons, or a drag that a 250 ms timer notices), which replaces the layer list without an undo
// entry. Single keys act on the selected row; "Ok" only hides the dialog.

#include "elements/Layer.h"

#include <QDialog>
#include <QString>

class CADDoc;
class QListWidget;
class QPushButton;
class QTimer;
class ShortcutFilter;

class LayerDialog : public QDialog
{
    Q_OBJECT
public:
    // window is the main window that shows doc; it becomes the dialog's parent.
    LayerDialog(QWidget* window, CADDoc* doc);

    CADDoc* document() const { return m_doc; }
    QListWidget* list() const { return m_list; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* upButton() const { return m_up; }
    QPushButton* downButton() const { return m_down; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* shortcutsButton() const { return m_shortcuts; }
    QTimer* timer() const { return m_timer; }

    void refreshList();

public slots:
    void on_ok__clicked();
    void on_add__clicked();
    void on_up__clicked();
    void on_down__clicked();
    void on_list__itemSelectionChanged();
    void onTimer();
    bool getSelectedUUID(QString& id);
    bool getSelectedLayer(Layer& layer);
    void deleteSelected();
    void moveElementsToLayer();
    void rename();
    void activate();
    void selectAllOnLayer();
    void toggleVisible();
    void toggleLock();
    void setColor();
    void on_pushButton_clicked();

private:
    int selectedRow() const;
    void selectRow(int row);
    void moveSelected(bool up);
    void toggleRowLayer(const Layer& layer, bool visibility);

    CADDoc* m_doc = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_up = nullptr;
    QPushButton* m_down = nullptr;
    QListWidget* m_list = nullptr;
    QPushButton* m_shortcuts = nullptr;
    QPushButton* m_ok = nullptr;
    QTimer* m_timer = nullptr;
    ShortcutFilter* m_keys = nullptr;
};
