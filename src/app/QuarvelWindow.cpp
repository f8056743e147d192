#include "app/QuarvelWindow.h"

#include "app/DocumentSlots.h"
#include "app/EditingSlots.h"
#include "app/PaneDock.h"
#include "app/UndoClipboardSlots.h"
#include "app/ViewSlots.h"
#include "canvas/CADView.h"
#include "canvas/DocScene.h"
#include "commands/base/CommandManager.h"
#include "commands/edit/CmdJoin.h"
#include "dialogs/layers/ColorPickerDialog.h"
#include "docfile/DocWriters.h"
#include "document/CADDoc.h"
#include "layerui/LayerList.h"
#include "links/WebSocketServer.h"
#include "panes/DesignPane.h"
#include "panes/LeftPane.h"
#include "posts/PostJavaScript.h"
#include "relief/RenderMesh.h"
#include "relief/qvArtDoc.h"
#include "shell/QuarvelApp.h"
#include "simulation/SimulationWidget.h"
#include "tools/qvTool.h"
#include "widgets/DialogRunner.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QPainter>
#include <QScrollArea>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>

namespace {

// The canvas draws through OpenGL where the platform has it; without (a headless run) it keeps
// the raster viewport instead of a blank one.
bool openGlAvailable()
{
    // The application shares one context between its GL widgets; when it could be made, so can
    // theirs, and making a throwaway one would cost a driver start-up.
    if (const QOpenGLContext* shared = QOpenGLContext::globalShareContext())
        return shared->isValid();
    QOpenGLContext context;
    if (!context.create())
        return false;
    QOffscreenSurface surface;
    surface.create();
    return surface.isValid() && context.makeCurrent(&surface);
}

} // namespace

QPointer<QuarvelWindow> mainWindow;

QuarvelWindow::QuarvelWindow(const QString& startFile) : QMainWindow(nullptr), m_startFile(startFile)
{
    QuarvelApp* app = QuarvelApp::instance();
    m_ownDocument = std::make_unique<CADDoc>(app);
    m_document = m_ownDocument.get();

    m_pages = std::make_unique<DocumentSlots>(
        this, [this](bool simulation) { emit simulationVisibleChanged(simulation); });

    m_commands = std::make_unique<CommandDispatcher>(this, this, m_boxes, m_closing,
                                                     [this] { return m_viewStack && !simulationVisible(); });
    connect(m_commands->timer(), &QTimer::timeout, this, &QuarvelWindow::onCommandTimer);

    m_frame = std::make_unique<WindowFrame>(this, this, m_boxes, m_closing);
    m_editing = std::make_unique<EditingSlots>(this, *m_commands, *m_pages, *m_frame, m_boxes);
    m_undoClipboard = std::make_unique<UndoClipboardSlots>(this, statusBar(), m_closing);

    statusBar()->show();
    QFont statusFont(QStringLiteral("Roboto Mono"));
    statusFont.setStyleHint(QFont::Monospace);
    statusFont.setPixelSize(12);
    statusBar()->setFont(statusFont);

    buildBody();

    restoreGeometry(QuarvelApp::instance()->settings()->value("windowGeometry").toByteArray());
    keepOnScreen();
    connect(this, &QuarvelWindow::endCommands, this, [] { CommandManager::endAllCommands(); });
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &QuarvelWindow::clipboardChanged);
    clipboardChanged();

    setAcceptDrops(true);
    // Loopback only, with its own random execution id (never an empty one).
    m_webSocketServer = new WebSocketServer(this, 0);

    // The layers panel asks the colour picker, which stands above it, for layer colours.
    LayerList::setColorPicker([](QWidget* parent, int& rgb) {
        auto* picker = new ColorPickerDialog(parent);
        const bool accepted = dialogrunner::runModal(picker) == QDialog::Accepted;
        if (accepted)
            rgb = picker->color;
        picker->deleteLater();
        return accepted;
    });
    // The G-code save asks this window which post to write with.
    m_previousPostSelector =
        DocWriters::setPostSelector([this](QWidget* parent) { return selectPostProcessor(parent, false); });
}

void QuarvelWindow::buildBody()
{
    setWindowTitle(applicationTitle());
    m_leftPaneWidth = int(QuarvelApp::instance()->displayScale() * double(kLeftPaneWidth));

    m_splitter = new QSplitter(Qt::Horizontal);
    m_leftStack = new QStackedWidget;
    m_viewStack = new QStackedWidget;
    m_splitter->addWidget(m_leftStack);
    m_splitter->addWidget(m_viewStack);
    m_splitter->setCollapsible(0, false);
    m_splitter->setCollapsible(1, false);
    m_leftStack->setMinimumWidth(m_leftPaneWidth);
    m_leftStack->setMaximumWidth(2 * m_leftPaneWidth);

    m_dockArea = new QScrollArea(m_leftStack);
    m_dock = std::make_unique<PaneDock>(m_leftStack, m_dockArea, m_boxes, m_closing);

    m_view = new CADView(nullptr, m_viewStack);
    if (openGlAvailable()) {
        auto* viewport = new QOpenGLWidget(m_viewStack);
        QSurfaceFormat format = viewport->format();
        format.setSamples(4);
        viewport->setFormat(format);
        // The picture stays in the framebuffer between paints, so a grab of the window finds it.
        viewport->setUpdateBehavior(QOpenGLWidget::PartialUpdate);
        m_view->setViewport(viewport);
    }
    m_view->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    m_view->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    m_view->setFrameShape(QFrame::NoFrame);
    m_viewStack->addWidget(m_view);
    m_view->setCommandWindow(this);
    connect(m_view, &CADView::cursorPositionChanged, this, &QuarvelWindow::cursorMoved);
    connect(m_view, &CADView::cursorExit, this, &QuarvelWindow::cursorExit);
    connect(m_view, &CADView::tryRunCommand, this, &QuarvelWindow::tryRunCommand);
    m_view->installEventFilter(this);
    // A view receives drags on its viewport.
    m_view->viewport()->installEventFilter(this);
    m_view->setAcceptDrops(true);

    // The cut preview's page.
    m_simulationView = new sim::SimulationWidget;
    m_viewStack->addWidget(m_simulationView);
    m_pages->setPages(m_viewStack, m_simulationView);
    m_views = std::make_unique<ViewSlots>(this, *m_pages, m_boxes);
    m_views->setSimulation(m_simulationView);
    connect(m_simulationView, &sim::SimulationWidget::openGlError, this, &QuarvelWindow::onOpenGlError);
    connect(m_simulationView, &sim::SimulationWidget::loadDataError, this, &QuarvelWindow::onLoadDataError);

    registerRenderMeshTypes();

    // The left pane's tabs: Design, Model and Toolpaths.
    auto* leftPane = new LeftPane(this, this);
    leftPane->designPane()->setOpenVectorTest(&CmdJoin::selectionHasOpenVectors);
    m_layerList = leftPane->designPane()->layerList();
    m_leftPane = leftPane;
    connect(leftPane, &QObject::destroyed, this, [this] { m_leftPane = nullptr; });
    m_leftStack->addWidget(leftPane);
    m_leftStack->addWidget(m_dockArea);

    setCentralWidget(m_splitter);
    resize(1200, 700);

    m_files = std::make_unique<FileSlots>(this, *m_commands, *m_frame, m_boxes,
                                          new QMenu(tr("Recent Files..."), this));
    createActions();
    createMenus();

    updateTitle();
    restoreSizeAndPos();
    setDocument(m_document);
    setUnifiedTitleAndToolBarOnMac(true);
    m_viewStack->setCurrentIndex(0);
    emit simulationVisibleChanged(false);

    if (!m_startFile.isEmpty()) {
        const QString path = m_startFile;
        m_startFile.clear();
        openFile(path, false);
    }
}

const std::vector<QuarvelWindow::CommandKey>& QuarvelWindow::commandKeys()
{
    static const std::vector<CommandKey> keys = {
        {Qt::Key_P, "Notes"},
        {Qt::Key_O, "Offset"},
        {Qt::Key_M, "Move"},
        {Qt::Key_T, "Scale"},
        {Qt::Key_R, "Rotate"},
        {Qt::Key_G, "Group"},
        {Qt::Key_U, "Ungroup"},
        {Qt::CTRL + Qt::Key_M, "Measure"},
        {Qt::Key_F10, "Align"},
        {Qt::Key_H, "MirrorHorizontal"},
        {Qt::Key_V, "MirrorVertical"},
        {Qt::SHIFT + Qt::Key_C, "CreateCircle"},
        {Qt::SHIFT + Qt::Key_L, "CreatePolyline"},
        {Qt::SHIFT + Qt::Key_R, "CreateRectangle"},
        {Qt::SHIFT + Qt::Key_T, "CreateText"},
        {Qt::SHIFT + Qt::Key_P, "CreatePolygon"},
        {Qt::SHIFT + Qt::Key_U, "CreateCurve"},
    };
    return keys;
}

QAction* QuarvelWindow::commandAction(const QString& text, const char* command, QKeySequence key,
                                      const QString& statusTip)
{
    auto* action = new QAction(text, this);
    action->setShortcut(key);
    action->setStatusTip(statusTip);
    action->setData(QString::fromLatin1(command));
    connect(action, &QAction::triggered, this, [this, command] { runCommand(QString::fromLatin1(command)); });
    m_commandActions << action;
    return action;
}

void QuarvelWindow::createActions()
{
    auto make = [this](const QString& text, QKeySequence key = {}, const QString& statusTip = {},
                       const char* icon = nullptr) {
        auto* action = new QAction(text, this);
        if (icon)
            action->setIcon(QIcon(QString::fromLatin1(icon)));
        action->setShortcut(key);
        action->setStatusTip(statusTip);
        return action;
    };

    m_newAction = make(tr("&New"), QKeySequence::New, tr("Create a new file"), ":/images/new.png");
    connect(m_newAction, &QAction::triggered, this, &QuarvelWindow::newFile);
    m_newWindowAction = make(tr("New &Window"), {}, tr("Create a new window"), ":/images/new.png");
    connect(m_newWindowAction, &QAction::triggered, this, &QuarvelWindow::newWindow);
    m_openAction = make(tr("&Open..."), QKeySequence::Open, tr("Open an existing file"), ":/images/open.png");
    connect(m_openAction, &QAction::triggered, this, &QuarvelWindow::open);
    m_saveAction =
        commandAction(tr("&Save"), "SaveQvdV7", QKeySequence::Save, tr("Save the document to disk"));
    m_saveAction->setIcon(QIcon(QStringLiteral(":/images/save.png")));
    m_saveAsAction = commandAction(tr("Save &As..."), "SaveAsQvdV7", QKeySequence::SaveAs,
                                   tr("Save the document under a new name"));
    m_printAction = commandAction(tr("Print"), "Print", QKeySequence::Print, tr("Print Design"));
    m_exportSvgAction = make(tr("Export SVG..."), {}, tr("Save the document as an SVG"));
    connect(m_exportSvgAction, &QAction::triggered, this, &QuarvelWindow::saveSvg);
    m_exportPngAction =
        commandAction(tr("Export PNG..."), "SaveModelAsImage", {}, tr("Save the document as an PNG"));
    m_exitAction = make(tr("E&xit"), QKeySequence::Quit, tr("Exit the application"));
    connect(m_exitAction, &QAction::triggered, this, &QuarvelWindow::onExit);

    m_cutAction = make(tr("Cut"), QKeySequence::Cut, tr("Delete the current selection"));
    m_cutAction->setEnabled(false);
    connect(m_cutAction, &QAction::triggered, this, &QuarvelWindow::cut);
    m_copyAction = make(tr("Copy"), QKeySequence::Copy, tr("Duplicate the current selection"));
    m_copyAction->setEnabled(false);
    connect(m_copyAction, &QAction::triggered, this, &QuarvelWindow::copy);
    m_duplicateAction = make(tr("Duplicate Selected"), QKeySequence(Qt::CTRL + Qt::Key_D),
                             tr("Duplicate the current selection"));
    m_duplicateAction->setEnabled(false);
    connect(m_duplicateAction, &QAction::triggered, this, &QuarvelWindow::duplicate);
    m_pasteAction = make(tr("Paste"), QKeySequence::Paste, tr("Paste items from clipboard into document"));
    m_pasteAction->setEnabled(false);
    connect(m_pasteAction, &QAction::triggered, this, &QuarvelWindow::paste);
    m_selectAllAction = make(tr("Select All"), QKeySequence::SelectAll, tr("Select All"));
    connect(m_selectAllAction, &QAction::triggered, this, [this] {
        if (m_document)
            m_document->selectAll();
    });
    m_unselectAllAction = make(tr("&Unselect All"), {}, tr("Unselect All"));
    connect(m_unselectAllAction, &QAction::triggered, this, [this] {
        if (m_document)
            m_document->clearSelection();
    });
    m_showLayersAction = make(tr("Show Layers..."), QKeySequence(Qt::Key_L), tr("Show Layers"));
    connect(m_showLayersAction, &QAction::triggered, this, &QuarvelWindow::onLayerCommand);
    m_showLibraryAction = make(tr("Show Library..."), QKeySequence(Qt::Key_E), tr("Show Library"));
    m_showLibraryAction->setData(QStringLiteral("Library"));
    m_commandActions << m_showLibraryAction;
    connect(m_showLibraryAction, &QAction::triggered, this, &QuarvelWindow::onLibraryCommand);

    for (const CommandKey& key : commandKeys()) {
        const QString name = QString::fromLatin1(key.command);
        if (key.key & Qt::KeyboardModifierMask)
            addSequenceShortcut(QKeySequence(key.key), name);
        else
            addKeyShortcut(key.key, name);
    }
    auto* screenshot = new QShortcut(QKeySequence(Qt::Key_F12), this, nullptr, nullptr, Qt::WindowShortcut);
    connect(screenshot, &QShortcut::activated, this, [this] { takeScreenshot(this, false); });
    auto* screenshotCopy =
        new QShortcut(QKeySequence(Qt::CTRL + Qt::Key_F12), this, nullptr, nullptr, Qt::WindowShortcut);
    connect(screenshotCopy, &QShortcut::activated, this, [this] { takeScreenshot(this, true); });
    m_shortcuts << screenshot << screenshotCopy;

    m_undoAction = make(tr("&Undo"), QKeySequence::Undo);
    connect(m_undoAction, &QAction::triggered, this, &QuarvelWindow::undo);
    m_redoAction = make(tr("Redo"), QKeySequence::Redo);
    connect(m_redoAction, &QAction::triggered, this, &QuarvelWindow::redo);
    m_resetViewAction = make(tr("Reset View"));
    connect(m_resetViewAction, &QAction::triggered, this, &QuarvelWindow::resetView);
    m_fitJobAction = make(tr("Fit View to Job"), QKeySequence(Qt::Key_F));
    connect(m_fitJobAction, &QAction::triggered, this, &QuarvelWindow::fitViewToJob);
    m_fitStockAction = make(tr("Fit View to Stock"));
    connect(m_fitStockAction, &QAction::triggered, this, &QuarvelWindow::fitViewToStock);
    m_fitSelectionAction = make(tr("Fit View to Selection"), QKeySequence(Qt::CTRL + Qt::Key_F));
    connect(m_fitSelectionAction, &QAction::triggered, this, &QuarvelWindow::fitViewToSelection);
    m_snapToGridAction = make(tr("Snap to Grid"), QKeySequence(Qt::Key_F4));
    m_snapToGridAction->setCheckable(true);
    m_snapToGridAction->setChecked(m_view->snapToGrid());
    connect(m_snapToGridAction, &QAction::triggered, this, &QuarvelWindow::onSnapToGrid);
    m_highResolutionAction = make(tr("High Resolution Simulation"));
    m_highResolutionAction->setCheckable(true);
    m_highResolutionAction->setChecked(QuarvelApp::instance()->highResolutionSimulation());
    connect(m_highResolutionAction, &QAction::triggered, this, &QuarvelWindow::onHighResolutionSimulation);
    m_useAngleAction = make(tr("Use ANGLE Rendering"));
    m_useAngleAction->setCheckable(true);
    m_useAngleAction->setChecked(QuarvelApp::openGlEs());
    connect(m_useAngleAction, &QAction::triggered, this, &QuarvelWindow::onUseAngleRendering);
    m_aboutAction = make(tr("&About"));
    connect(m_aboutAction, &QAction::triggered, this, &QuarvelWindow::about);
    // The key every program answers with its help.
    m_helpAction = make(tr("Help"), QKeySequence::HelpContents);
    connect(m_helpAction, &QAction::triggered, this, &QuarvelWindow::showHelp);
    m_updatesAction = make(tr("Check For Updates"));
    connect(m_updatesAction, &QAction::triggered, this, &QuarvelWindow::showUpdates);
    m_websiteAction = make(tr("Go to ") + webLink(false, "/").host());
    connect(m_websiteAction, &QAction::triggered, this, &QuarvelWindow::showWebsite);

    // Form fields keep their own Delete and Backspace: a focused editor takes the key first.
    auto* deleteKey = new QShortcut(QKeySequence::Delete, this, nullptr, nullptr, Qt::WindowShortcut);
    auto* backspaceKey =
        new QShortcut(QKeySequence(Qt::Key_Backspace), this, nullptr, nullptr, Qt::WindowShortcut);
    connect(deleteKey, &QShortcut::activated, this, &QuarvelWindow::deleteSelected);
    connect(backspaceKey, &QShortcut::activated, this, &QuarvelWindow::deleteSelected);
    m_shortcuts << deleteKey << backspaceKey;

    m_toolDatabaseAction = make(tr("Show Tool Database..."));
    connect(m_toolDatabaseAction, &QAction::triggered, this, &QuarvelWindow::onToolDatabaseAction);
    m_postProcessorAction = make(tr("Select Post Processor..."));
    connect(m_postProcessorAction, &QAction::triggered, this, &QuarvelWindow::onPostProcessorAction);

    m_editing->setActions({m_copyAction, m_cutAction, m_duplicateAction, m_undoAction, m_redoAction});
    m_views->setActions({m_snapToGridAction, m_highResolutionAction, m_useAngleAction});

    // Keys of actions that stand in no menu still reach the window.
    addActions(findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly));
}

void QuarvelWindow::addKeyShortcut(int key, const QString& name)
{
    addSequenceShortcut(QKeySequence(key), name);
}

void QuarvelWindow::addSequenceShortcut(const QKeySequence& sequence, const QString& name)
{
    auto* shortcut = new QShortcut(sequence, this, nullptr, nullptr, Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, name] { runCommand(name); });
    m_shortcuts << shortcut;
}

void QuarvelWindow::createMenus()
{
    QMenuBar* bar = menuBar();
    m_fileMenu = bar->addMenu(tr("&File"));
    m_fileMenu->addActions(
        {m_newAction, m_newWindowAction, m_openAction, m_saveAction, m_saveAsAction, m_exportSvgAction});
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(m_exportPngAction);
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(m_printAction);
    m_fileMenu->addMenu(m_files->recentFilesMenu());
    m_fileMenu->addAction(m_exitAction);

    m_editMenu = bar->addMenu(tr("&Edit"));
    m_editMenu->addActions({m_cutAction, m_copyAction, m_duplicateAction, m_pasteAction, m_selectAllAction});
    QMenu* select = m_editMenu->addMenu(tr("Select"));
    struct SelectEntry
    {
        const char* text;
        const char* command;
        void (QuarvelWindow::*slot)();
    };
    for (const SelectEntry& e :
         {SelectEntry{"Select Circles", "SelectCircles", &QuarvelWindow::onSelectCircles},
          SelectEntry{"Select Open Vectors", "SelectOpenVectors", &QuarvelWindow::onSelectOpenVectors},
          SelectEntry{"Select Small Regions", "SelectSmallRegions", &QuarvelWindow::onSelectSmallRegions}}) {
        QAction* action = select->addAction(tr(e.text));
        action->setData(QString::fromLatin1(e.command));
        m_commandActions << action;
        connect(action, &QAction::triggered, this, e.slot);
    }
    m_editMenu->addActions(
        {m_undoAction, m_redoAction, m_showLayersAction, m_toolDatabaseAction, m_postProcessorAction});
    bar->addSeparator();

    QMenu* library = bar->addMenu(tr("Library"));
    library->addAction(m_showLibraryAction);

    m_viewMenu = bar->addMenu(tr("View"));
    m_viewMenu->addActions({m_resetViewAction, m_fitJobAction, m_fitStockAction, m_fitSelectionAction,
                            m_snapToGridAction, m_highResolutionAction});

    m_helpMenu = bar->addMenu(tr("&Help"));
    m_helpMenu->addActions({m_aboutAction, m_helpAction, m_websiteAction, m_updatesAction});

    for (QMenu* menu : bar->findChildren<QMenu*>())
        connect(menu, &QMenu::aboutToShow, this, &QuarvelWindow::updateCommandActions);
    updateCommandActions();
    updateRecentFileActions();
    bar->show();
}

void QuarvelWindow::updateCommandActions()
{
    for (QAction* action : m_commandActions) {
        const QString name = action->data().toString();
        const bool known = CadCommandEx::findCommand(name.toStdString(), nullptr) != nullptr;
        action->setEnabled(known);
        action->setToolTip(known ? action->text().remove('&') : name);
    }
}

LayerList* QuarvelWindow::layerList() const
{
    return m_layerList;
}

void QuarvelWindow::setDocument(CADDoc* doc)
{
    for (const QMetaObject::Connection& c : m_documentConnections)
        disconnect(c);
    m_documentConnections.clear();
    if (m_scene)
        m_scene->removeEventFilter(this);
    m_document = doc;
    m_scene = doc ? doc->scene() : nullptr;
    if (m_scene) {
        m_scene->setBackgroundBrush(Qt::white);
        m_scene->installEventFilter(this);
    }
    m_view->setDesignScene(m_scene);
    if (m_layerList)
        m_layerList->setDocument(doc);
    if (doc)
        connectDocument();
    updateTitle();
    if (doc && m_editing->hasActions())
        copyChanged();
    // The panes follow the document shown.
    emit newDocument();
}

void QuarvelWindow::connectDocument()
{
    CADDoc* doc = m_document;
    m_documentConnections << connect(doc, &CADDoc::toolpathChanged, this, &QuarvelWindow::hideSimulation)
                          << connect(doc, &CADDoc::fileChanged, this, &QuarvelWindow::documentWasModified)
                          << connect(doc, &CADDoc::fileLoaded, this, &QuarvelWindow::onFileLoaded)
                          << connect(doc, &CADDoc::closeCurrentFile, this,
                                     &QuarvelWindow::documentFileClosing)
                          << connect(doc, &CADDoc::undoChanged, this, &QuarvelWindow::undoChanged)
                          << connect(doc, &CADDoc::selectionChanged, this, &QuarvelWindow::copyChanged);
    // Held only while connecting: the document keeps its relief.
    if (const std::shared_ptr<qvArtDoc> relief = doc->artDoc()) {
        m_documentConnections << connect(relief.get(), &qvArtDoc::calculationProgress, this,
                                         &QuarvelWindow::reliefCalculationProgress)
                              << connect(relief.get(), &qvArtDoc::renderDataComplete, this,
                                         &QuarvelWindow::onRenderDataComplete, Qt::QueuedConnection);
    }
}

QuarvelWindow::~QuarvelWindow()
{
    m_closing = true;
    DocWriters::setPostSelector(std::move(m_previousPostSelector));
    // Panes that go with the window's children no longer report to it.
    m_dock->stopWatching();
    m_commands->timer()->stop();
    CommandManager::setProgramClosing();
    CommandManager::endAllCommands();
    emit endCommands();
    emit aboutToClose();
    for (const QMetaObject::Connection& c : m_documentConnections)
        disconnect(c);
    // Nothing is filtered while the parts go.
    m_view->removeEventFilter(this);
    m_view->viewport()->removeEventFilter(this);
    if (m_scene)
        m_scene->removeEventFilter(this);
    delete m_leftPane;
    m_leftPane = nullptr;
    delete m_view;
    m_view = nullptr;
    delete m_simulationView;
    m_simulationView = nullptr;
    m_pages->dropProgress();
    // Requests still waiting are dropped; the own document goes after the view that showed it.
    m_commands->stop();
}

// ---- Forwarded to the parts

CommandResult QuarvelWindow::runCommand(const QString& name)
{
    return m_commands->run(name, QStringList());
}

CommandResult QuarvelWindow::runCommand(const QString& name, const QStringList& parameters)
{
    return m_commands->run(name, parameters);
}

CommandResult QuarvelWindow::runCommandWithParameter(const QString& name, const QString& parameter)
{
    return m_commands->run(name, QStringList{parameter});
}

void QuarvelWindow::tryRunCommand(const QString& name, const QStringList& parameters)
{
    m_commands->run(name, parameters);
}

bool QuarvelWindow::isCommandRunning() const
{
    return m_commands->isCommandRunning();
}

bool QuarvelWindow::commandAvailable(const QString& name, const QStringList& parameters)
{
    return m_commands->commandAvailable(name, parameters);
}

void QuarvelWindow::enqueueCommand(const QString& name, const QString& parameter)
{
    m_commands->enqueue(name, QStringList{parameter});
}

void QuarvelWindow::enqueueCommand(const QString& name, const QStringList& parameters)
{
    m_commands->enqueue(name, parameters);
}

void QuarvelWindow::onCommandTimer()
{
    m_commands->serveQueue();
}

bool QuarvelWindow::dockPane(QWidget* pane, CadCommandEx* owner)
{
    return m_dock->dock(pane, owner);
}

bool QuarvelWindow::undockPane(CadCommandEx* owner)
{
    return m_dock->undock(owner);
}

void QuarvelWindow::releasePane(CadCommandEx* owner)
{
    m_dock->release(owner);
}

QWidget* QuarvelWindow::dockedPane() const
{
    return m_dock->pane();
}

CadCommandEx* QuarvelWindow::dockedPaneOwner() const
{
    return m_dock->owner();
}

void QuarvelWindow::showMessageBox(const QString& title, const QString& text, QWidget* parent)
{
    WindowBoxes::current().showMessage(parent, title, text);
}

void QuarvelWindow::showMessageBoxError(const QString& title, const QString& text, QWidget* parent)
{
    WindowBoxes::current().showError(parent, title, text);
}

bool QuarvelWindow::showMessageBoxQuestion(const QString& title, const QString& text, QWidget* parent)
{
    return WindowBoxes::current().askQuestion(parent, title, text);
}

void QuarvelWindow::messageBoxError(const QString& title, const QString& text, QWidget* parent)
{
    m_boxes.showError(parent, title, text);
}

void QuarvelWindow::messageBoxError(const QString& title, const QString& text)
{
    m_boxes.showError(nullptr, title, text);
}

void QuarvelWindow::messageBox(const QString& title, const QString& text, QWidget* parent)
{
    m_boxes.showMessage(parent, title, text);
}

void QuarvelWindow::messageBox(const QString& title, const QString& text)
{
    m_boxes.showMessage(nullptr, title, text);
}

bool QuarvelWindow::messageBoxQuestion(const QString& title, const QString& text)
{
    return m_boxes.askQuestion(this, title, text);
}

void QuarvelWindow::updateTitle()
{
    m_frame->updateTitle();
}

void QuarvelWindow::saveSizeAndPos()
{
    m_frame->saveSizeAndPos();
}

void QuarvelWindow::restoreSizeAndPos()
{
    m_frame->restoreSizeAndPos();
}

void QuarvelWindow::keepOnScreen()
{
    m_frame->keepOnScreen();
}

bool QuarvelWindow::maybeSave()
{
    return m_frame->maybeSave();
}

void QuarvelWindow::about()
{
    m_frame->about();
}

void QuarvelWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (m_dock)
        m_dock->refit();
    m_frame->saveSizeAndPos();
}

void QuarvelWindow::closeEvent(QCloseEvent* event)
{
    m_frame->close(event);
}

void QuarvelWindow::changeEvent(QEvent* event)
{
    m_frame->changed(event);
    QMainWindow::changeEvent(event);
}

void QuarvelWindow::keyPressEvent(QKeyEvent* event)
{
    QMainWindow::keyPressEvent(event);
}

void QuarvelWindow::documentWasModified()
{
    if (m_document)
        updateTitle();
}

void QuarvelWindow::onFileLoaded()
{
    updateTitle();
}

void QuarvelWindow::documentFileClosing()
{
    emit endCommands();
}

void QuarvelWindow::hideSimulation()
{
    m_pages->showDrawingPage();
}

bool QuarvelWindow::simulationVisible() const
{
    return m_pages->simulationVisible();
}

void QuarvelWindow::setShowDrawing(bool showDrawing)
{
    setSimulationVisible(!showDrawing);
}

void QuarvelWindow::setSimulationVisible(bool visible)
{
    m_pages->setSimulationVisible(visible);
}

void QuarvelWindow::reliefCalculationProgress(int value, int maximum)
{
    m_pages->reliefCalculationProgress(value, maximum);
}

void QuarvelWindow::undo()
{
    m_undoClipboard->undoStep(true);
}

void QuarvelWindow::redo()
{
    m_undoClipboard->undoStep(false);
}

void QuarvelWindow::commitCanvasEdit(const QVector<std::shared_ptr<DocElementEx>>& elements,
                                     const std::vector<ElementGeometryPtr>& geometries)
{
    m_undoClipboard->commitCanvasEdit(elements, geometries);
}

void QuarvelWindow::nudgeSelection(double dx, double dy)
{
    m_undoClipboard->nudgeSelection(dx, dy);
}

void QuarvelWindow::cursorMoved(double x, double y)
{
    m_undoClipboard->cursorMoved(x, y);
}

void QuarvelWindow::cursorExit()
{
    m_undoClipboard->cursorExit();
}

ClipboardState& QuarvelWindow::clipboard()
{
    return m_undoClipboard->clipboard();
}

void QuarvelWindow::copy()
{
    m_undoClipboard->copy();
}

void QuarvelWindow::cut()
{
    m_undoClipboard->cut();
}

void QuarvelWindow::paste()
{
    m_undoClipboard->paste();
}

void QuarvelWindow::clipboardChanged()
{
    m_undoClipboard->clipboardChanged(m_pasteAction);
}

void QuarvelWindow::dragEnterEvent(QDragEnterEvent* event)
{
    m_undoClipboard->dragEnter(event);
}

void QuarvelWindow::dropEvent(QDropEvent* event)
{
    m_undoClipboard->drop(event);
}

bool QuarvelWindow::eventFilter(QObject* watched, QEvent* event)
{
    return m_undoClipboard->filterDrop(watched, event, m_scene) || QMainWindow::eventFilter(watched, event);
}

void QuarvelWindow::duplicate()
{
    m_editing->duplicate();
}

void QuarvelWindow::copyChanged()
{
    m_editing->copyChanged();
}

void QuarvelWindow::undoChanged()
{
    m_editing->undoChanged();
}

void QuarvelWindow::deleteSelected()
{
    m_editing->deleteSelected();
}

void QuarvelWindow::onLayerCommand()
{
    m_editing->onLayerCommand();
}

void QuarvelWindow::onLibraryCommand()
{
    m_editing->runIfIdle("Library");
}

void QuarvelWindow::onSelectCircles()
{
    m_editing->runIfIdle("SelectCircles");
}

void QuarvelWindow::onSelectOpenVectors()
{
    m_editing->runIfIdle("SelectOpenVectors");
}

void QuarvelWindow::onSelectSmallRegions()
{
    m_editing->runIfIdle("SelectSmallRegions");
}

void QuarvelWindow::onToolDatabaseAction()
{
    m_editing->onToolDatabaseAction();
}

qvTool* QuarvelWindow::selectTool()
{
    return m_editing->selectTool();
}

void QuarvelWindow::onPostProcessorAction()
{
    m_editing->selectPostProcessor(this, true);
}

std::shared_ptr<CPostJavaScript> QuarvelWindow::selectPostProcessor(QWidget* parent, bool alwaysAsk)
{
    return m_editing->selectPostProcessor(parent, alwaysAsk);
}

void QuarvelWindow::onExit()
{
    m_editing->onExit();
}

void QuarvelWindow::newFile()
{
    m_files->newFile();
}

void QuarvelWindow::newWindow()
{
    m_files->newWindow();
}

void QuarvelWindow::open()
{
    m_files->open();
}

void QuarvelWindow::openFile()
{
    m_files->open();
}

bool QuarvelWindow::openFile(const QString& path, bool savePrompt)
{
    return m_files->openFile(path, savePrompt);
}

QString QuarvelWindow::askSaveFileName(const QString& caption, const QString& folder, const QString& filter)
{
    return m_files->askSaveFileName(caption, folder, filter);
}

void QuarvelWindow::addRecentFile(const QString& path)
{
    m_files->addRecentFile(path);
}

void QuarvelWindow::updateRecentFileActions()
{
    m_files->updateRecentFileActions();
}

void QuarvelWindow::saveSvg()
{
    m_files->saveSvg();
}

QString QuarvelWindow::getImageFilename()
{
    return m_files->getImageFilename();
}

void QuarvelWindow::handleCustomUrl(const QString& url)
{
    m_files->handleCustomUrl(url);
}

void QuarvelWindow::resetView()
{
    m_views->resetView();
}

void QuarvelWindow::fitViewToJob()
{
    m_views->fitViewToJob();
}

void QuarvelWindow::fitViewToStock()
{
    m_views->fitViewToStock();
}

void QuarvelWindow::fitViewToSelection()
{
    m_views->fitViewToSelection();
}

void QuarvelWindow::onSnapToGrid()
{
    m_views->onSnapToGrid();
}

void QuarvelWindow::onHighResolutionSimulation()
{
    m_views->onHighResolutionSimulation();
}

void QuarvelWindow::onUseAngleRendering()
{
    m_views->onUseAngleRendering();
}

void QuarvelWindow::onRenderDataComplete(tri_vec_ptr triangles)
{
    m_views->onRenderDataComplete(std::move(triangles));
}

void QuarvelWindow::onOpenGlError(const QString& message)
{
    m_views->onOpenGlError(message);
}

void QuarvelWindow::onLoadDataError(const QString& message)
{
    m_views->onLoadDataError(message);
}

QString QuarvelWindow::screenshotPath()
{
    return ViewSlots::screenshotPath();
}

QPixmap QuarvelWindow::grabWindowPixmap(QWidget* widget)
{
    return ViewSlots::grabWindowPixmap(widget);
}

void QuarvelWindow::takeScreenshot(QWidget* widget, bool toClipboard)
{
    m_views->takeScreenshot(widget, toClipboard);
}

const char* QuarvelWindow::platformName()
{
    return ViewSlots::platformName();
}

QUrl QuarvelWindow::webLink(bool mainSite, const char* path)
{
    return ViewSlots::webLink(mainSite, path);
}

bool QuarvelWindow::openWebPage(const QUrl& url)
{
    return m_views->openWebPage(url);
}

void QuarvelWindow::showHelp()
{
    openWebPage(webLink(false, "/quarvel-course/"));
}

void QuarvelWindow::showWebsite()
{
    openWebPage(webLink(false, "/"));
}

void QuarvelWindow::showUpdates()
{
    openWebPage(webLink(true, "/quarvel/download/"));
}
