#pragma once
// The Model tab: the relief components of the document's model in their combine order, buttons
// that queue the model commands, a menu per component (edit, delete, hide or show, outline), move,
// scale and rotate handles on the canvas around the chosen component, the 3D view switch and the
// 3D view's material. Components belong to the model document; the pane queues commands by name
// and itself only hides and shows components.

#include <QMetaObject>
#include <QModelIndex>
#include <QPointer>
#include <QString>
#include <QWidget>

class CADDoc;
class CommandWindow;
class QPoint;
class TransformRectModel;
class qvArtDoc;

namespace Ui {
class ModelPane;
}

class ModelPane : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kToolTipMs = 2000;

    // WINDOW is never null and outlives the pane.
    ModelPane(QWidget* parent, CommandWindow* window);
    ~ModelPane() override;

    // Queues the command that edits the component with that id, for the kinds that have one.
    void editComponent(const QString& id);
    // Handles for the component of the current row, while the pane shows; none otherwise.
    void showTransformHandles();
    // Removes the handles; harmless when there are none.
    void clearTransformHandles();

    TransformRectModel* transformHandles() const;
    CADDoc* document() const;
    qvArtDoc* model() const;
    // How often a completed undo has cleared the handles and the list selection.
    int undoClears() const { return m_undoClears; }

public slots:
    // Binds the list and the undo watch to the window's current document.
    void onNewDocument();
    void onSimulationVisibleChanged(bool visible);
    void onListMenu(const QPoint& point);
    void onClickedAway();
    void onUndoCompleted();

private slots:
    void on_shapeButton_clicked();
    void on_textureButton_clicked();
    void on_importButton_clicked();
    void on_exportButton_clicked();
    void on_show3dButton_clicked();
    void on_listView_clicked(const QModelIndex& index);
    void on_listView_doubleClicked(const QModelIndex& index);
    void on_move_clicked();
    void on_scale_clicked();
    void on_rotate_clicked();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void queue(const char* command, const QString& id = QString());
    void setHandleMode(int mode);
    void followSimulationView();
    QString idAt(const QModelIndex& index) const;

    Ui::ModelPane* ui;
    CommandWindow* m_window;
    QPointer<CADDoc> m_doc;
    // Parented to the pane and in the document's scene: whichever goes first takes them along.
    QPointer<TransformRectModel> m_handles;
    // One watch of the bound document's undo, however many times handles are made.
    QMetaObject::Connection m_undoWatch;
    int m_undoClears = 0;
};
