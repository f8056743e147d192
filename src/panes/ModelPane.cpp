/*
 * Keeps three things in step with the window: a list bound to the document's components, one set
 * of transform handles on the canvas, and the controls of the 3D view. onNewDocument does the
 * binding to a document and first drops handles that belong to the former one. A click on a row or
 * showing the pane builds handles anew; hiding the pane, an undo or a click away removes them.
 * Edits, deletions and outlines leave through queue as named commands with the component's id,
 * while visibility is changed here directly.
 */
#include "panes/ModelPane.h"

#include "panes/SimulationVisibility.h"

#include "canvas/CADView.h"
#include "canvas/CommandWindow.h"
#include "canvas/DocScene.h"
#include "canvas/TransformRect2.h"
#include "document/CADDoc.h"
#include "forms/FormFields.h"
#include "relief/qvArtDoc.h"
#include "relief/shapes/ModelShape.h"
#include "simulation/SimulationWidget.h"
#include "widgets/DialogRunner.h"

#include "ui_ModelPane.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>

#include <functional>
#include <map>
#include <memory>

namespace {

// Names a button by pointer to member, so the tables can be constants that exist before any form
// does; the constructor resolves an entry with ui->*spec.button.
struct IconSpec
{
    QPushButton* Ui::ModelPane::*button;
    const char* icon;
};

const IconSpec kCommandButtons[] = {
    {&Ui::ModelPane::shapeButton, ":/qml/images/model_cmd_shape.png"},
    {&Ui::ModelPane::textureButton, ":/qml/images/model_cmd_texture.png"},
    {&Ui::ModelPane::importButton, ":/qml/images/model_import.png"},
    {&Ui::ModelPane::exportButton, ":/qml/images/model_cmd_png.png"},
};

// Apart from kCommandButtons because these also get the tool tip duration.
const IconSpec kTransformButtons[] = {
    {&Ui::ModelPane::move, ":/qml/images/move.png"},
    {&Ui::ModelPane::scale, ":/qml/images/edit_scale.png"},
    {&Ui::ModelPane::rotate, ":/qml/images/edit_rotation.png"},
};

} // namespace

ModelPane::ModelPane(QWidget* parent, CommandWindow* window)
    : QWidget(parent), ui(new Ui::ModelPane), m_window(window)
{
    ui->setupUi(this);

    // The window announces a document it swaps in; a window that never swaps has no such signal.
    if (QWidget* host = m_window->widget(); host && host->metaObject()->indexOfSignal("newDocument()") >= 0)
        connect(host, SIGNAL(newDocument()), this, SLOT(onNewDocument()));

    ui->show3dButton->setText(show3dButtonText(windowSimulationVisible(m_window)));
    followSimulationVisible(m_window, this);

    for (const IconSpec& spec : kCommandButtons) {
        QPushButton* button = ui->*spec.button;
        setIconButton(button, QString::fromLatin1(spec.icon));
        // A click on the button leaves the keyboard focus where it was.
        button->setFocusPolicy(Qt::NoFocus);
    }

    QListView* list = ui->listView;
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, this, &ModelPane::onListMenu);
    // A dropped row is reordered by the component list itself, as one undo entry.
    list->setDragEnabled(true);
    list->viewport()->setAcceptDrops(true);
    list->setDropIndicatorShown(true);
    list->setDragDropMode(QAbstractItemView::InternalMove);
    // One row at a time, matching the single component the handles can frame.
    list->setSelectionMode(QAbstractItemView::SingleSelection);

    for (const IconSpec& spec : kTransformButtons) {
        QPushButton* button = ui->*spec.button;
        setIconButton(button, QString::fromLatin1(spec.icon));
        button->setFocusPolicy(Qt::NoFocus);
        button->setToolTipDuration(kToolTipMs);
    }

    followSimulationView();
    ui->materialBox_->setVisible(windowSimulationVisible(m_window));
    ui->transformBox->hide();

    // Binds the document the window already has; newDocument() tells only of later ones. It comes
    // last because it works on the finished form.
    onNewDocument();
}

ModelPane::~ModelPane()
{
    // The handles leave the view and the scene before the pane's widgets go.
    delete m_handles.data();
    delete ui;
}

TransformRectModel* ModelPane::transformHandles() const
{
    return m_handles.data();
}

CADDoc* ModelPane::document() const
{
    return m_doc.data();
}

// A borrowed pointer, null without a document or a model in it. Use it within the call; code that
// runs later, such as the menu entry for visibility, takes the shared pointer from the document
// instead.
qvArtDoc* ModelPane::model() const
{
    return m_doc ? m_doc->artDoc().get() : nullptr;
}

// Without a 3D view the material box stays unconnected. The view is also the context object of the
// connection, so Qt drops the lambda with it and the captured pointer is not used after the view
// is gone.
void ModelPane::followSimulationView()
{
    sim::SimulationWidget* view = followSimulationMaterial(m_window, ui->materials_, this);
    if (!view)
        return;
    // The view ignores its own index, so the two never echo each other.
    connect(ui->materials_, QOverload<int>::of(&QComboBox::currentIndexChanged), view,
            [view](int row) { view->setMaterialIndex(row); });
}

// ---- The document

void ModelPane::onNewDocument()
{
    // Handles of the former document stand in its scene.
    clearTransformHandles();
    // Harmless on the first call, when the connection is still empty. Without it, binding the same
    // document twice would run onUndoCompleted twice for one undo.
    disconnect(m_undoWatch);
    m_doc = m_window->document();

    // setModel gives the list a new selection model and leaves the old one to the caller. Setting
    // the model it already has changes nothing, so the old one is deleted only if it was really
    // replaced.
    QItemSelectionModel* former = ui->listView->selectionModel();
    qvArtDoc* relief = model();
    ui->listView->setModel(relief ? relief->components() : nullptr);
    if (former && former != ui->listView->selectionModel())
        former->deleteLater();

    if (m_doc)
        m_undoWatch = connect(m_doc.data(), &CADDoc::undoCompleted, this, &ModelPane::onUndoCompleted);
}

void ModelPane::onUndoCompleted()
{
    // Counts each completed undo, even when there was no selection and no handles to clear.
    ++m_undoClears;
    if (QItemSelectionModel* selection = ui->listView->selectionModel())
        selection->clear();
    clearTransformHandles();
}

// ---- Handles

void ModelPane::clearTransformHandles()
{
    if (TransformRectModel* handles = m_handles.data()) {
        // Forgotten before the teardown, so a call that comes back here while the handles are
        // being hidden or removed finds none and does not tear them down twice.
        m_handles.clear();
        // Another tool may have taken over the view's events since; its handler must stay.
        if (CADView* view = m_window->view(); view && view->eventHandler() == handles)
            view->removeEventHandler(handles);
        handles->hide();
        // The deletion is deferred, so the item is taken out of the scene now. It stays a child of
        // the pane and goes with it if the pane is destroyed first.
        if (QGraphicsScene* scene = handles->scene())
            scene->removeItem(handles);
        // Later: the handles may be the ones reporting the click that removes them.
        handles->deleteLater();
    }
    ui->transformBox->hide();
}

void ModelPane::showTransformHandles()
{
    // Cleared before the checks, so every early return below leaves no handles and a hidden
    // transform box.
    clearTransformHandles();
    if (!isVisible())
        return;
    qvArtDoc* relief = model();
    if (!relief)
        return;
    const std::shared_ptr<art::Component> component = relief->component(ui->listView->currentIndex().row());
    // A component that has never rendered has no extent to frame.
    if (!component || !component->reliefGrid())
        return;

    auto* handles = new TransformRectModel(relief, component);
    handles->setParent(this);
    connect(handles, &TransformRectModel::clickedAway, this, &ModelPane::onClickedAway);
    // Stored before the handles reach the view and the scene, so clearTransformHandles can already
    // find them if either reacts.
    m_handles = handles;
    if (CADView* view = m_window->view())
        view->setEventHandler(handles);
    // m_doc is set here, since model() returned a relief.
    if (DocScene* scene = m_doc->scene())
        scene->addItem(handles);
    handles->show();
    ui->transformBox->show();
}

void ModelPane::onClickedAway()
{
    clearTransformHandles();
    // clear() drops the current row as well as the selection, so showing the pane again does not
    // bring the handles back.
    if (QItemSelectionModel* selection = ui->listView->selectionModel())
        selection->clear();
}

// The mode lives in the handles, not in the pane: handles made for the next row do not inherit it.
void ModelPane::setHandleMode(int mode)
{
    if (m_handles)
        m_handles->setMode(mode);
}

void ModelPane::on_move_clicked()
{
    setHandleMode(TransformRect2::Move);
}

void ModelPane::on_scale_clicked()
{
    setHandleMode(TransformRect2::Scale);
}

void ModelPane::on_rotate_clicked()
{
    setHandleMode(TransformRect2::Rotate);
}

void ModelPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt marks the widget visible before it sends the show event, so the isVisible() check in
    // showTransformHandles passes.
    showTransformHandles();
}

void ModelPane::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The current row is kept, so the next show event can frame the same component again.
    clearTransformHandles();
}

// ---- The list

QString ModelPane::idAt(const QModelIndex& index) const
{
    // An invalid index, as from a click below the last row, gives an empty id.
    return index.isValid() ? index.data(kSyncedDataRole).toString() : QString();
}

void ModelPane::on_listView_clicked(const QModelIndex&)
{
    showTransformHandles();
}

void ModelPane::on_listView_doubleClicked(const QModelIndex& index)
{
    // The first click of the pair has already put up handles through on_listView_clicked;
    // editComponent takes them down.
    editComponent(idAt(index));
}

// The handles go before the checks, so they also vanish for a component that turns out to have no
// edit command. The component is found by id, not by row, so a changed order does not matter.
void ModelPane::editComponent(const QString& id)
{
    clearTransformHandles();
    qvArtDoc* relief = model();
    if (!relief || id.isEmpty())
        return;
    const auto shape = std::dynamic_pointer_cast<ModelShape>(relief->findComponent(id));
    if (!shape)
        return;
    const char* command = shape->editCommand();
    if (command && *command)
        queue(command, id);
}

void ModelPane::onListMenu(const QPoint& point)
{
    qvArtDoc* relief = model();
    const QString id = idAt(ui->listView->indexAt(point));
    const std::shared_ptr<art::Component> component = relief ? relief->findComponent(id) : nullptr;
    if (!component)
        return;

    // The entries act once the menu has closed: a command queued or a rebuild started from inside
    // the menu's own loop would run under it.
    std::unique_ptr<QMenu> menu(new QMenu);
    std::map<QAction*, std::function<void()>> effects;
    const auto entry = [&](const QString& text, std::function<void()> effect) {
        effects[menu->addAction(text)] = std::move(effect);
    };

    entry(tr("Edit Component"), [this, id] {
        editComponent(id);
        clearTransformHandles();
    });
    entry(tr("Delete"), [this, id] {
        queue("DeleteModelComponent", id);
        // The command is only queued at this point; the handles go at once, so they do not frame a
        // component about to be deleted.
        clearTransformHandles();
    });
    const bool shown = component->visible();
    // The document may be gone, or bound anew, by the time the menu closes.
    QPointer<CADDoc> doc = m_doc;
    // Holds what was true when the menu opened: shown makes the entry do what its label said, and
    // the shared pointer keeps the component alive while the menu is up.
    entry(shown ? tr("Disable") : tr("Enable"), [this, doc, component, shown] {
        if (!doc || doc != m_doc || !doc->artDoc())
            return;
        // Keeps the model alive through the rebuild. The new flag is set before it, so the
        // composite is built with the component's new state.
        const std::shared_ptr<qvArtDoc> relief = doc->artDoc();
        component->setVisible(!shown);
        relief->onComponentsChanged();
        relief->rebuildCompositeModel();
        // No undo entry, but the stored model has changed.
        doc->markNeedsSave();
        // The list restyles the row without announcing it.
        ui->listView->viewport()->update();
        if (shown)
            clearTransformHandles();
    });
    entry(tr("Create Outline Vectors"), [this, id] {
        queue("ModelOutline", id);
        clearTransformHandles();
    });

    // The menu runs its own event loop, in which the pane can be destroyed; after it, no member
    // may be touched until self is checked.
    QPointer<ModelPane> self(this);
    QAction* chosen = dialogrunner::runMenu(menu.get(), ui->listView->viewport()->mapToGlobal(point));
    // A menu closed without a choice matches no entry.
    const auto effect = effects.find(chosen);
    if (!self || effect == effects.end())
        return;
    std::function<void()> act = effect->second;
    // Deletes the actions too, so the keys of the map are dangling from here on; the chosen effect
    // was copied out before.
    menu.reset();
    act();
}

// ---- Commands and the 3D view

void ModelPane::queue(const char* command, const QString& id)
{
    // An empty id means no argument at all, not one empty argument: queue("ImportStl") sends an
    // empty list, queue("ModelOutline", id) a list of one.
    m_window->enqueueCommand(QString::fromLatin1(command), id.isEmpty() ? QStringList() : QStringList{id});
}

void ModelPane::on_shapeButton_clicked()
{
    queue("ShapeSelected");
}

void ModelPane::on_textureButton_clicked()
{
    queue("TextureModel");
}

void ModelPane::on_importButton_clicked()
{
    queue("ImportStl");
}

void ModelPane::on_exportButton_clicked()
{
    queue("SaveModelAsImage");
}

// The state is read once, before anything changes. Button text and material box are left to
// onSimulationVisibleChanged, which also serves switches made elsewhere.
void ModelPane::on_show3dButton_clicked()
{
    const bool shown = windowSimulationVisible(m_window);
    // The view shows the relief model, not the last simulation, from the first frame on.
    if (!shown)
        if (sim::SimulationWidget* view = m_window->simulationWidget())
            view->showModelData();
    m_window->setSimulationVisible(!shown);
}

void ModelPane::onSimulationVisibleChanged(bool visible)
{
    ui->show3dButton->setText(show3dButtonText(visible));
    ui->materialBox_->setVisible(visible);
}
