/*
 * Turns clicks in the tab into window commands or document edits, and redraws the tab from the
 * signals that come back. followDocument is the hinge: it drops the connections to the former
 * document, hands the new one's model to the tree and replays the tiling and calculating handlers,
 * so the widgets start from the document's state. Tile edits go out through setTileSettings and
 * return through onTilingChanged, which rebuilds the chooser and both outlines. Menus, dialogs and
 * sends can run event loops, so code after them checks a guarded pointer before it touches the
 * pane again.
 */
#include "panes/ToolpathPane.h"

#include "panes/SimulationVisibility.h"
#include "panes/ToolpathRowDelegate.h"

#include "canvas/CADView.h"
#include "canvas/CommandWindow.h"
#include "canvas/items/TempItem.h"
#include "dialogs/gcode/SaveGcodeDialog.h"
#include "dialogs/gcode/SelectRemoteMachineDialog.h"
#include "docfile/DocWriters.h"
#include "document/CADDoc.h"
#include "forms/FormFields.h"
#include "links/IPCClient.h"
#include "shell/QuarvelApp.h"
#include "simulation/SimulationWidget.h"
#include "toolpaths/ToolpathManager.h"
#include "toolpaths/ToolpathModel.h"
#include "widgets/DialogRunner.h"

#include "cad2d/RectangleGeometry.h"

#include "ui_ToolpathPane.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <map>

namespace {

// The button is a pointer to a member of the generated Ui class, not a widget, so one constant
// table serves every pane; it is resolved with ui->*spec.button once setupUi has made the widgets.
struct ButtonSpec
{
    QPushButton* Ui::ToolpathPane::*button;
    const char* icon;
    const char* command;
};

// The order of the pane's button list.
const ButtonSpec kButtons[] = {
    {&Ui::ToolpathPane::contour, ":/qml/images/toolpath_contour.png", "ContourToolpath"},
    {&Ui::ToolpathPane::pocket, ":/qml/images/toolpath_pocket.png", "PocketToolpath"},
    {&Ui::ToolpathPane::advancedVcarve, ":/qml/images/toolpath_vcarve.png", "AdvancedVcarveToolpath"},
    {&Ui::ToolpathPane::drill, ":/qml/images/toolpath_drill.png", "DrillingToolpath"},
    {&Ui::ToolpathPane::keyhole, ":/qml/images/toolpath_keyhole.png", "KeyholeToolpath"},
    {&Ui::ToolpathPane::texture, ":/qml/images/toolpath_texture.png", "TextureToolpath"},
    {&Ui::ToolpathPane::engrave, ":/qml/images/toolpath_drag.png", "EngraveToolpath"},
    {&Ui::ToolpathPane::face, ":/qml/images/toolpath_face.png", "FacingToolpath"},
    {&Ui::ToolpathPane::roughing3d, ":/qml/images/toolpath_3drough.png", "3dRoughToolpath"},
    {&Ui::ToolpathPane::finishing3d, ":/qml/images/toolpath_3dfinish.png", "3dFinishToolpath"},
};

const QColor kTileOutlineColor(255, 0, 255);

ToolpathPane::ClientFactory& clientFactory()
{
    // One factory for all panes, made at first use. While it is empty, the constructor falls back
    // to a plain IPCClient.
    static ToolpathPane::ClientFactory factory;
    return factory;
}

// A folder of this user alone for the file of a send: the session's runtime folder, else the
// user's cache. Empty when neither can be had.
QString privateSendFolder()
{
    for (QStandardPaths::StandardLocation location :
         {QStandardPaths::RuntimeLocation, QStandardPaths::CacheLocation}) {
        // writableLocation gives an empty string where the platform has no such folder, and mkpath
        // also succeeds for a folder that already exists, so the loop stops at the first location
        // that can really be used.
        const QString folder = QStandardPaths::writableLocation(location);
        if (!folder.isEmpty() && QDir().mkpath(folder))
            return folder;
    }
    return QString();
}

} // namespace

ToolpathPane::ClientFactory ToolpathPane::setClientFactory(ClientFactory factory)
{
    // The moved-from function is left in an unspecified state, so the assignment on the next line
    // has to follow before anyone calls clientFactory() again.
    ClientFactory previous = std::move(clientFactory());
    clientFactory() = std::move(factory);
    return previous;
}

// The order matters: setupUi makes the widgets that all later steps use, the material list is
// filled before the check boxes are read from the view, and the document comes last because
// followDocument at once runs handlers that write to these widgets.
ToolpathPane::ToolpathPane(QWidget* parent, CommandWindow* window)
    : QWidget(parent), ui(new Ui::ToolpathPane), m_window(window)
{
    ui->setupUi(this);
    ui->toolpathView->setHeaderHidden(true);
    // A long name gives way before the status, so that a calculation's percentage stays in sight.
    ui->toolpathView->setItemDelegate(new ToolpathRowDelegate(ui->toolpathView));
    ui->calculatingLabel->setText(QStringLiteral(" "));

    // The window announces a document it swaps in, and which page of its view shows.
    QWidget* host = m_window->widget();
    // A connect by signal name can only fail at run time, with a warning, so a host without the
    // signal is left out beforehand.
    if (host && host->metaObject()->indexOfSignal("newDocument()") >= 0)
        connect(host, SIGNAL(newDocument()), this, SLOT(onNewDocument()));

    // The casts give the braced list a single element type. The hidden controls are still filled
    // and kept in step with the 3D view.
    for (QWidget* hidden :
         {static_cast<QWidget*>(ui->materials), static_cast<QWidget*>(ui->showRapids),
          static_cast<QWidget*>(ui->showSimulation), static_cast<QWidget*>(ui->showToolpath)})
        hidden->setVisible(false);
    followSimulationView();

    const ClientFactory& make = clientFactory();
    // The pane takes ownership through setParent, so a factory must return a new, non-null client
    // that nobody else deletes.
    m_client = make ? make() : new IPCClient;
    m_client->setParent(this);
    m_client->setChooser(&SelectRemoteMachineDialog::choose);
    connect(m_client, &IPCClient::changed, this, &ToolpathPane::onIpcChanged);
    connect(m_client, &IPCClient::sendError, this, &ToolpathPane::onIpcSendError);
    connect(m_client, &IPCClient::fileStatus, this, &ToolpathPane::onIpcFileStatus);

    if (host && host->metaObject()->indexOfSignal("simulationVisibleChanged(bool)") >= 0)
        connect(host, SIGNAL(simulationVisibleChanged(bool)), this, SLOT(updateSimulationButton()));

    ToolpathTreeView* tree = ui->toolpathView;
    connect(tree, &QAbstractItemView::doubleClicked, this, &ToolpathPane::onTreeDoubleClick);
    // The view emits entered only while mouse tracking is on; without it, hovering would do
    // nothing until a button is pressed.
    tree->setMouseTracking(true);
    connect(tree, &QAbstractItemView::entered, this, &ToolpathPane::onTreeMouseEntered);
    connect(tree, &ToolpathTreeView::mouseExit, this, &ToolpathPane::onTreeMouseExit);
    connect(tree, &QTreeView::expanded, this, &ToolpathPane::onItemExpanded);
    connect(tree, &QTreeView::collapsed, this, &ToolpathPane::onItemCollapsed);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree, &QWidget::customContextMenuRequested, this, &ToolpathPane::onTreeMenu);
    tree->setDragEnabled(true);
    tree->viewport()->setAcceptDrops(true);
    tree->setDropIndicatorShown(true);
    // InternalMove confines drags to this tree and makes them moves rather than copies; with
    // single selection one row is dragged at a time.
    tree->setDragDropMode(QAbstractItemView::InternalMove);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);

    if (sim::SimulationWidget* view = m_window->simulationWidget()) {
        view->setToolpathVisible(true);
        view->setSimulationVisible(true);
        view->setRapidsVisible(true);
    }

    applySendRule();
    updateSimulationViewState();
    updateSimulationButton();

    for (const ButtonSpec& spec : kButtons)
        addCommandButton(ui->*spec.button, QString::fromLatin1(spec.icon), QString::fromLatin1(spec.command));

    followDocument(m_window->document());
}

ToolpathPane::~ToolpathPane()
{
    // The outlines leave the canvas before the pane's widgets go.
    m_innerOutline.reset();
    m_outerOutline.reset();
    // This frees just the struct of pointers; the widgets are children of the pane and go in
    // QWidget's destructor.
    delete ui;
}

CADDoc* ToolpathPane::document() const
{
    // Null once the document is destroyed, even if no new one was announced, because the QPointer
    // clears itself.
    return m_doc.data();
}

void ToolpathPane::addCommandButton(QPushButton* button, const QString& iconPath, const QString& command)
{
    // The tooltip takes the label before setIconButton restyles the button, so its words do not
    // depend on what becomes of the label there.
    button->setToolTip(button->text());
    button->setToolTipDuration(kToolTipMs);
    setIconButton(button, iconPath, kIconSize);
    // The command is captured by value: the parameter is a reference to a temporary that is gone
    // long before the first click.
    connect(button, &QPushButton::clicked, this,
            [this, command] { m_window->enqueueCommand(command, QStringList()); });
    m_buttons.push_back({command, button});
}

void ToolpathPane::followSimulationView()
{
    if (sim::SimulationWidget* view = followSimulationMaterial(m_window, ui->materials, this))
        connect(view, &sim::SimulationWidget::changed, this, &ToolpathPane::updateSimulationViewState);
}

// ---- The document

void ToolpathPane::onNewDocument()
{
    followDocument(m_window->document());
}

void ToolpathPane::followDocument(CADDoc* doc)
{
    // Connections to a former document go, so that going back to it does not connect twice.
    for (const QMetaObject::Connection& c : m_docConnections)
        disconnect(c);
    // The handles are dead after the disconnect; clearing the list keeps it to the connections of
    // the current document.
    m_docConnections.clear();

    m_doc = doc;
    if (!doc) {
        ui->toolpathView->setModel(nullptr);
        m_innerOutline.reset();
        m_outerOutline.reset();
        return;
    }
    ToolpathManager& manager = doc->toolpathManager();
    ui->toolpathView->setModel(manager.model());
    ui->toolpathView->expandAll();
    // Newly inserted rows start collapsed, so each insertion expands the tree again. The
    // connection is made after setModel, which lets the view take in the new rows before expandAll
    // runs.
    m_docConnections << connect(manager.model(), &QAbstractItemModel::rowsInserted, ui->toolpathView,
                                &QTreeView::expandAll)
                     << connect(&manager, &ToolpathManager::toolpathsCalculatingChanged, this,
                                &ToolpathPane::onToolpathsCalculatingChanged)
                     << connect(doc, &CADDoc::fileLoaded, this, &ToolpathPane::onDocumentLoaded)
                     << connect(doc, &CADDoc::closeCurrentFile, this, &ToolpathPane::onDocumentClosed)
                     << connect(doc, &CADDoc::tileSettingsChanged, this, &ToolpathPane::onTilingChanged);
    m_resetOutputPath = true;
    // The signals tell of later changes only, so both handlers are called once by hand to show the
    // state the document already has.
    onTilingChanged();
    onToolpathsCalculatingChanged();
}

void ToolpathPane::onDocumentLoaded()
{
    // Only a flag is set here; the stored path is cut down to its folder at the next save to
    // another file, in on_saveGcode_clicked.
    m_resetOutputPath = true;
}

void ToolpathPane::onDocumentClosed()
{
    m_resetOutputPath = true;
}

// ---- Calculating state and the send rule

void ToolpathPane::onToolpathsCalculatingChanged()
{
    const bool calculating = m_doc && m_doc->toolpathManager().isCalculating();
    // The save button must be switched before applySendRule, which reads its enabled state.
    // Without a document nothing counts as calculating.
    ui->saveGcode->setEnabled(!calculating);
    ui->calculatingLabel->setText(calculating ? tr("Calculating Toolpaths...") : QStringLiteral(" "));
    applySendRule();
}

// Worked out afresh at each call. isVisible is also false while a parent is hidden, so a call made
// before the pane is on screen hides the send button, and it stays hidden until a later call finds
// the save button visible.
void ToolpathPane::applySendRule()
{
    // Seen and usable at this moment; a tab switch later does not change the answer.
    ui->sendToSendrel->setVisible(m_client && m_client->canSend() && ui->saveGcode->isVisible() &&
                                  ui->saveGcode->isEnabled());
}

void ToolpathPane::onIpcChanged()
{
    applySendRule();
}

void ToolpathPane::onIpcSendError(const QString& message)
{
    showError(this, message);
}

void ToolpathPane::onIpcFileStatus(const QString& jobName, bool success)
{
    if (success)
        showMessage(this, tr("File '%1' was sent").arg(jobName));
}

// ---- The tree

QString ToolpathPane::uuidAt(const QModelIndex& index) const
{
    // Toolpath rows and group rows keep their id under the same role, so callers find out which
    // kind they have by asking the manager for one or the other.
    return index.isValid() ? index.data(Qt::UserRole + 1).toString() : QString();
}

void ToolpathPane::onTreeDoubleClick(const QModelIndex& index)
{
    if (!m_doc)
        return;
    const QString uuid = uuidAt(index);
    // A group's id finds no toolpath, so a double click on a group row runs no command.
    if (!uuid.isEmpty() && m_doc->toolpathManager().findToolpath(uuid))
        m_window->enqueueCommand(QStringLiteral("EditToolpath"), {uuid});
}

void ToolpathPane::onTreeMouseEntered(const QModelIndex& index)
{
    if (!m_doc)
        return;
    ToolpathManager& manager = m_doc->toolpathManager();
    const QString uuid = uuidAt(index);
    const IToolpath::Ptr toolpath = uuid.isEmpty() ? nullptr : manager.findToolpath(uuid);
    // A group row passes null, which also clears the hover left by the toolpath row the mouse came
    // from.
    manager.setHoveredToolpath(toolpath.get());
}

void ToolpathPane::onTreeMouseExit()
{
    if (m_doc)
        m_doc->toolpathManager().setHoveredToolpath(nullptr);
}

void ToolpathPane::onItemExpanded(const QModelIndex& index)
{
    setGroupExpanded(index, true);
}

void ToolpathPane::onItemCollapsed(const QModelIndex& index)
{
    setGroupExpanded(index, false);
}

void ToolpathPane::setGroupExpanded(const QModelIndex& index, bool expanded)
{
    if (!m_doc)
        return;
    const QString uuid = uuidAt(index);
    // The state is written to the group itself, not kept in the pane. The id of a row that is no
    // group finds nothing and is ignored.
    if (const ToolpathGroup::Ptr group = uuid.isEmpty() ? nullptr : m_doc->toolpathManager().findGroup(uuid))
        group->setExpanded(expanded);
}

void ToolpathPane::onTreeMenu(const QPoint& point)
{
    if (!m_doc)
        return;
    const QString uuid = uuidAt(ui->toolpathView->indexAt(point));
    if (uuid.isEmpty())
        return;
    ToolpathManager& manager = m_doc->toolpathManager();
    const IToolpath::Ptr toolpath = manager.findToolpath(uuid);
    const ToolpathGroup::Ptr group = toolpath ? nullptr : manager.findGroup(uuid);
    if (!toolpath && !group)
        return;

    // The entries act once the menu has closed: a command run from inside the menu's own loop
    // would wait there.
    std::unique_ptr<QMenu> menu(new QMenu);
    // Maps each entry to its action, so that the effect can be looked up and run after runMenu has
    // returned instead of from the action's own signal.
    std::map<QAction*, std::function<void()>> effects;
    const auto entry = [&](const QString& text, std::function<void()> effect) {
        effects[menu->addAction(text)] = std::move(effect);
    };
    // Builds the effect for a command that takes the row's id as its one argument. The id is
    // copied, so the effect does not depend on the row or the index still being there.
    const auto run = [this, uuid](const char* command) {
        return [this, uuid, command] { m_window->tryRunCommand(QString::fromLatin1(command), {uuid}); };
    };

    if (toolpath) {
        entry(tr("Edit Operation"), run("EditToolpath"));
        entry(tr("Delete"), run("DeleteToolpath"));
        // The state is read once for both the label and the effect: an entry that says "Disable"
        // holds enabled = true and calls setEnabled(false), even if the toolpath was switched
        // while the menu was open.
        const bool enabled = toolpath->isEnabled();
        entry(enabled ? tr("Disable") : tr("Enable"),
              [toolpath, enabled] { toolpath->setEnabled(!enabled); });
        entry(tr("Duplicate Toolpath"), run("DuplicateToolpath"));
    } else {
        const bool enabled = group->isEnabled();
        entry(enabled ? tr("Disable") : tr("Enable"), [group, enabled] { group->setEnabled(!enabled); });
        entry(tr("Delete"), run("DeleteToolpathGroup"));
        // The manager may be gone with the document by the time the menu closes.
        QPointer<CADDoc> doc = m_doc;
        entry(tr("Move Up"), [doc, group] {
            if (doc)
                doc->toolpathManager().moveGroupUp(group.get());
        });
        entry(tr("Move Down"), [doc, group] {
            if (doc)
                doc->toolpathManager().moveGroupDown(group.get());
        });
        entry(tr("Create New Toolpath Group"), [doc] {
            if (doc)
                doc->toolpathManager().createGroup(QString());
        });
        entry(tr("Rename Toolpath Group"), run("RenameToolpathGroup"));
    }

    QPointer<ToolpathPane> self(this);
    QAction* chosen = dialogrunner::runMenu(menu.get(), ui->toolpathView->viewport()->mapToGlobal(point));
    // A menu closed without a choice gives an action that is not in the map, normally null, and so
    // ends here.
    const auto effect = effects.find(chosen);
    if (!self || effect == effects.end())
        return;
    // Once the menu is deleted the keys of the map dangle, so the effect is copied out first. The
    // effect may bring down the pane, so nothing may touch members after act().
    std::function<void()> act = effect->second;
    menu.reset();
    act();
}

// ---- Tiling

QString ToolpathPane::tileText(int e, int n)
{
    // With n = 3 the texts are "3 of 3 (Top)", "2 of 3 " and "1 of 3 (Bottom)"; a single tile is
    // both ends at once and gets no mark, "1 of 1 ".
    QString text = tr("%1 of %2 ").arg(e).arg(n);
    if (n != 1 && e == n)
        text += tr("(Top)");
    else if (n != 1 && e == 1)
        text += tr("(Bottom)");
    return text;
}

void ToolpathPane::onTilingChanged()
{
    // Everything is emptied first, so that the early returns below leave no stale rows or
    // outlines. Setting the widgets from here starts no loop, since clicked and activated are
    // emitted for user actions only.
    ui->currentTile->clear();
    m_innerOutline.reset();
    m_outerOutline.reset();
    if (!m_doc) {
        ui->tiling->setChecked(false);
        return;
    }
    const TileSettings tiles = m_doc->tileSettings();
    const int n = m_doc->tileCount();
    if (tiles.enabled) {
        for (int e = n; e >= 1; --e)
            ui->currentTile->addItem(tileText(e, n));
        // Rows run from the top tile down while currentIndex counts from 0 at the bottom. With n =
        // 4, index 0 is row 3 and index 3 is row 0; index 4 would give row -1, which selects
        // nothing.
        const int row = n - 1 - tiles.currentIndex;
        ui->currentTile->setCurrentIndex(row >= 0 && row < n ? row : -1);
    }
    ui->tiling->setChecked(tiles.enabled);
    if (!tiles.enabled)
        return;

    CADView* view = m_window->view();
    if (!view)
        return;
    const double width = m_doc->jobSetup().width;
    // With tileHeight 300, currentIndex 2, width 500, overlapY 10 and marginX 5, the inner outline
    // spans x 0 to 500 and y 600 to 900, the outer one x -5 to 505 and y 590 to 910.
    const double y0 = tiles.currentIndex * tiles.tileHeight;
    const auto inner = RectangleGeometry::create(RectangleGeometry::Square, {}, 0.0, y0, width,
                                                 y0 + tiles.tileHeight, 0.0, 0.0);
    const auto outer =
        RectangleGeometry::create(RectangleGeometry::Square, {}, -tiles.marginX, y0 - tiles.overlapY,
                                  width + tiles.marginX, y0 + tiles.tileHeight + tiles.overlapY, 0.0, 0.0);
    m_innerOutline = view->createTempItem(inner, kTileOutlineColor);
    m_outerOutline = view->createTempItem(outer, kTileOutlineColor);
    // The outlines are new items after every tiling change, so the remembered visibility has to be
    // given to them again.
    for (const std::shared_ptr<TempItem>& item : {m_innerOutline, m_outerOutline})
        if (item)
            item->setVisible(m_tileOutlinesVisible);
}

void ToolpathPane::setTileOutlinesVisible(bool visible)
{
    // Remembered even while there are no outlines, for those that onTilingChanged makes later.
    m_tileOutlinesVisible = visible;
    for (const std::shared_ptr<TempItem>& item : {m_innerOutline, m_outerOutline})
        if (item)
            item->setVisible(visible);
}

void ToolpathPane::on_tiling_clicked(bool checked)
{
    if (!m_doc)
        return;
    TileSettings tiles = m_doc->tileSettings();
    if (tiles.enabled == checked)
        return;
    tiles.enabled = checked;
    // The whole record is written back with one field changed; the chooser and outlines follow
    // when the document reports tileSettingsChanged.
    m_doc->setTileSettings(tiles);
}

void ToolpathPane::on_currentTile_activated(int row)
{
    if (!m_doc || row < 0)
        return;
    TileSettings tiles = m_doc->tileSettings();
    // The inverse of the row computed in onTilingChanged: with 4 tiles, row 0 is index 3. Choosing
    // the current tile again also emits activated, hence the comparison before the document is
    // written.
    const int index = m_doc->tileCount() - 1 - row;
    if (index == tiles.currentIndex)
        return;
    tiles.currentIndex = index;
    m_doc->setTileSettings(tiles);
}

void ToolpathPane::on_setupTile_clicked()
{
    m_window->tryRunCommand(QStringLiteral("TileSetup"), {});
}

// ---- Simulation

void ToolpathPane::updateSimulationButton()
{
    // A window without the property shows its drawing.
    const bool drawing = !m_window->widget() || !m_window->widget()->property("simulationVisible").toBool();
    ui->simulationButton->setText(drawing ? tr("Show Simulation") : tr("Hide Simulation"));
    ui->volumes->setVisible(!drawing);
}

// The 3D view holds the truth and the check boxes copy it. setChecked does not emit clicked, so
// the copy is not sent back to the view.
void ToolpathPane::updateSimulationViewState()
{
    sim::SimulationWidget* view = m_window->simulationWidget();
    if (!view)
        return;
    if (ui->showToolpath->isChecked() != view->toolpathVisible())
        ui->showToolpath->setChecked(view->toolpathVisible());
    if (ui->showRapids->isChecked() != view->rapidsVisible())
        ui->showRapids->setChecked(view->rapidsVisible());
    if (ui->showSimulation->isChecked() != view->simulationVisible())
        ui->showSimulation->setChecked(view->simulationVisible());
}

void ToolpathPane::on_simulationButton_clicked()
{
    m_window->enqueueCommand(QStringLiteral("Simulate"), {});
}

void ToolpathPane::on_showToolpath_clicked(bool checked)
{
    if (sim::SimulationWidget* view = m_window->simulationWidget())
        view->setToolpathVisible(checked);
}

void ToolpathPane::on_showRapids_clicked(bool checked)
{
    sim::SimulationWidget* view = m_window->simulationWidget();
    if (!view)
        return;
    view->setRapidsVisible(checked);
    // Rapids are drawn with the toolpath.
    if (checked)
        view->setToolpathVisible(true);
}

void ToolpathPane::on_showSimulation_clicked(bool checked)
{
    if (sim::SimulationWidget* view = m_window->simulationWidget())
        view->setSimulationVisible(checked);
}

void ToolpathPane::on_materials_activated(int row)
{
    // The row can serve as the material index because followSimulationMaterial added the materials
    // in the view's own order.
    if (sim::SimulationWidget* view = m_window->simulationWidget())
        view->setMaterialIndex(row);
}

void ToolpathPane::on_volumes_clicked()
{
    if (m_volumes.empty())
        return;
    ToolpathVolumeDialog dialog(this);
    dialog.setToolpaths(m_volumes);
    dialogrunner::runModal(&dialog);
}

// ---- G-code out

QString ToolpathPane::gcodeFileName(const QString& chosen)
{
    // "part.NC" stays as it is, while "part.v2" becomes "part.v2.nc": an unknown ending counts as
    // part of the name.
    for (const char* suffix : {".nc", ".txt", ".tap"})
        if (chosen.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            return chosen;
    return chosen + QStringLiteral(".nc");
}

void ToolpathPane::on_saveGcode_clicked()
{
    QPointer<ToolpathPane> self(this);
    int choice = SaveGcodeDialog::ThisFile;
    {
        SaveGcodeDialog dialog(this);
        if (dialogrunner::runModal(&dialog) != QDialog::Accepted || !self)
            return;
        choice = dialog.choice();
    }
    if (choice == SaveGcodeDialog::ThisFile) {
        m_window->enqueueCommand(QStringLiteral("SaveQvd"), {});
        return;
    }
    if (choice == SaveGcodeDialog::NewFile) {
        m_window->enqueueCommand(QStringLiteral("SaveAsQvdGcode"), {});
        return;
    }

    QuarvelApp* app = QuarvelApp::instance();
    // Despite the name this can be a file, since a successful save stores the full path. Normally
    // the chooser then starts at that file; after a document change "/jobs/a.nc" is first cut to
    // "/jobs", which is stored even if the chooser is cancelled.
    QString start = app->lastOutputFolder();
    if (m_resetOutputPath) {
        // The last file's folder; a folder stored by an earlier reset stays as it is.
        const QFileInfo last(start);
        if (!start.isEmpty() && !last.isDir() && !last.fileName().isEmpty()) {
            start = last.path();
            app->setLastOutputFolder(start);
        }
        m_resetOutputPath = false;
    }

    const QString chosen =
        m_window->askSaveFileName(tr("Save GCode"), start, tr("GCode files (*.nc *txt *tap)"));
    // The chooser may outlive the pane or the document. self is tested before m_doc, because m_doc
    // is a member of the pane.
    if (chosen.isEmpty() || !self || !m_doc)
        return;
    const QString path = gcodeFileName(chosen);
    // The writer shows its own failures; a failed file is no place to start the next save from.
    if (DocWriters::saveGcodeFile(this, m_doc, path, m_postSelector) && self)
        app->setLastOutputFolder(path);
}

void ToolpathPane::on_sendToSendrel_clicked()
{
    // A non-empty m_sendFile means that a send is still under way, so a second one cannot start
    // inside it.
    if (!m_client || !m_client->canSend() || !m_sendFile.isEmpty() || !m_doc)
        return;

    // A file nobody else can reach or replace between the writing and the sending.
    const QString folder = privateSendFolder();
    if (folder.isEmpty()) {
        showError(this, tr("There is no private folder for the G-code to send."));
        return;
    }
    QTemporaryFile file(folder + QStringLiteral("/quarvel-send-XXXXXX.nc"));
    if (!file.open()) {
        showError(this, tr("Could not write %1").arg(file.fileTemplate()));
        return;
    }
    // Closing leaves the file and its name in place for the writer. The file is deleted when this
    // function returns, so the client must be done with it by the end of sendLoadFile.
    file.close();

    if (!DocWriters::saveGcodeFile(this, m_doc, file.fileName(), m_postSelector))
        return;

    // Another computer learns the job's name, not the user's folders.
    const QString jobName = QFileInfo(m_doc->fileName()).fileName();
    QPointer<ToolpathPane> self(this);
    QPointer<IPCClient> client(m_client);
    m_sendFile = file.fileName();
    ui->sendToSendrel->setEnabled(false);
    client->sendLoadFile(file.fileName(), jobName);
    // The pane may have been destroyed during the send; its members and widgets are restored only
    // if it is still there.
    if (!self)
        return;
    m_sendFile.clear();
    ui->sendToSendrel->setEnabled(true);
}
