/*
 * Builds the main window and passes what commands, panes, views and Qt's events ask of it to the
 * part that does the job. The constructor makes the document, the pages, the command dispatch and
 * the frame; buildBody() then makes the widgets and remaining parts, fills the menus, shows the
 * document and opens a start file. setDocument() swaps the document shown and replaces the
 * connections to its signals. The destructor raises m_closing, ends the commands and deletes the
 * panes and views by hand while the parts they call still exist.
 */
#include "app/QuarvelWindow.h"

#include "app/CentralPages.h"
#include "app/ClipboardActions.h"
#include "app/CommandDispatcher.h"
#include "app/FileActions.h"
#include "app/HelpActions.h"
#include "app/LayersAndLibrary.h"
#include "app/PaneDock.h"
#include "app/SelectionActions.h"
#include "app/ToolsAndPosts.h"
#include "app/UndoActions.h"
#include "app/ViewActions.h"
#include "app/WindowFrame.h"
#include "canvas/CADView.h"
#include "canvas/DocScene.h"
#include "commands/base/CommandManager.h"
#include "commands/edit/CmdJoin.h"
#include "dialogs/layers/ColorPickerDialog.h"
#include "document/CADDoc.h"
#include "layerui/LayerList.h"
#include "links/WebSocketServer.h"
#include "panes/DesignPane.h"
#include "panes/LeftPane.h"
#include "panes/ToolpathPane.h"
#include "posts/PostJavaScript.h"
#include "relief/RenderMesh.h"
#include "relief/qvArtDoc.h"
#include "shell/QuarvelApp.h"
#include "simulation/SimulationWidget.h"
#include "widgets/DialogRunner.h"

#include <QMenu>
#include <QMenuBar>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QPainter>
#include <QScrollArea>
#include <QSettings>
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
    // A context can only be made current on a surface, and no window exists yet to lend one.
    // create() reports no failure itself, so isValid() is asked first.
    QOffscreenSurface surface;
    surface.create();
    return surface.isValid() && context.makeCurrent(&surface);
}

// RGB is written only when the dialog is accepted; after a cancel the caller's value stands and
// false comes back.
bool pickLayerColor(QWidget* parent, int& rgb)
{
    auto* picker = new ColorPickerDialog(parent);
    const bool accepted = dialogrunner::runModal(picker) == QDialog::Accepted;
    if (accepted)
        rgb = picker->color;
    // Deletion waits for the event loop, so the colour has to be read above, while the dialog
    // surely exists.
    picker->deleteLater();
    return accepted;
}

} // namespace

// The QPointer turns null by itself when the window is destroyed, but it is still set while the
// body of ~QuarvelWindow() runs.
QPointer<QuarvelWindow> mainWindow;

// mainWindow is set only after this returns, so nothing reached from here, the opening of the
// start file included, can count on it.
QuarvelWindow::QuarvelWindow(const QString& startFile, WindowBoxes boxes)
    : QMainWindow(nullptr), m_startFile(startFile), m_boxes(std::move(boxes))
{
    QuarvelApp* app = QuarvelApp::instance();
    m_ownDocument = std::make_unique<CADDoc>(app);
    m_document = m_ownDocument.get();

    m_pages = std::make_unique<CentralPages>(
        this, [this](bool simulation) { emit simulationVisibleChanged(simulation); });
    // The last argument is asked later, not now: m_viewStack is still null here, and testing it
    // first makes the answer false until buildBody() has made the stack. After that it is true
    // while the drawing page shows.
    m_commands = std::make_unique<CommandDispatcher>(this, this, m_boxes, m_closing,
                                                     [this] { return m_viewStack && !simulationVisible(); });
    connect(m_commands->timer(), &QTimer::timeout, this, [this] { m_commands->serveQueue(); });
    // resizeEvent() and changeEvent() use m_frame without a null test, so it must exist before the
    // title, size or fonts are touched below.
    m_frame = std::make_unique<WindowFrame>(this, this, m_boxes, m_closing);

    statusBar()->show();
    QFont statusFont(QStringLiteral("Roboto Mono"));
    // The hint lets Qt choose another fixed-width font where Roboto Mono is not installed.
    statusFont.setStyleHint(QFont::Monospace);
    statusFont.setPixelSize(12);
    statusBar()->setFont(statusFont);

    // Needs m_pages, m_commands and m_frame, which it dereferences without a test.
    buildBody();

    // Comes after buildBody(), so a saved geometry replaces the size set there. With nothing saved
    // the byte array is empty and restoreGeometry() changes nothing.
    restoreGeometry(app->settings()->value("windowGeometry").toByteArray());
    m_frame->keepOnScreen();
    // The destructor emits endCommands too, after calling endAllCommands() itself, so that
    // function runs twice on closing.
    connect(this, &QuarvelWindow::endCommands, this, [] { CommandManager::endAllCommands(); });

    setAcceptDrops(true);
    // Loopback only, with its own random execution id (never an empty one).
    m_webSocketServer = new WebSocketServer(this, 0);
}

// The order matters: widgets first, then the parts that take them, then the menus the parts fill,
// then the document, and the start file last, when everything it may touch is there.
void QuarvelWindow::buildBody()
{
    setWindowTitle(WindowFrame::applicationTitle());
    // The scaled width is cut to a whole pixel. At a scale of 1.5, 300 becomes 450, and the
    // splitter can drag the column between 450 and 900.
    const int leftPaneWidth = int(QuarvelApp::instance()->displayScale() * double(kLeftPaneWidth));

    m_splitter = new QSplitter(Qt::Horizontal);
    m_leftStack = new QStackedWidget;
    m_viewStack = new QStackedWidget;
    m_splitter->addWidget(m_leftStack);
    m_splitter->addWidget(m_viewStack);
    m_splitter->setCollapsible(0, false);
    m_splitter->setCollapsible(1, false);
    m_leftStack->setMinimumWidth(leftPaneWidth);
    m_leftStack->setMaximumWidth(2 * leftPaneWidth);

    m_dockArea = new QScrollArea(m_leftStack);
    m_dock = std::make_unique<PaneDock>(m_leftStack, m_dockArea, m_boxes, m_closing);

    // The view starts without a scene; setDocument() gives it one at the end.
    m_view = new CADView(nullptr, m_viewStack);
    if (openGlAvailable()) {
        auto* viewport = new QOpenGLWidget(m_viewStack);
        QSurfaceFormat format = viewport->format();
        format.setSamples(4);
        viewport->setFormat(format);
        // The picture stays in the framebuffer between paints, so a grab of the window finds it.
        viewport->setUpdateBehavior(QOpenGLWidget::PartialUpdate);
        // The view takes ownership and drops its former viewport. This must come before the event
        // filter is installed on viewport() below, or the filter would sit on the discarded
        // widget.
        m_view->setViewport(viewport);
    }
    m_view->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    m_view->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    m_view->setFrameShape(QFrame::NoFrame);
    // The first widget added is page 0, the drawing; the simulation added later is page 1.
    m_viewStack->addWidget(m_view);
    m_view->setCommandWindow(this);
    connect(m_view, &CADView::cursorPositionChanged, this, &QuarvelWindow::cursorMoved);
    connect(m_view, &CADView::cursorExit, this, &QuarvelWindow::cursorExit);
    connect(m_view, &CADView::tryRunCommand, this, &QuarvelWindow::tryRunCommand);
    // Events can reach eventFilter() from here on, before m_clipboard is made, which is why it
    // tests that pointer.
    m_view->installEventFilter(this);
    // A view receives drags on its viewport.
    m_view->viewport()->installEventFilter(this);
    m_view->setAcceptDrops(true);

    // The cut preview's page.
    m_simulationView = new sim::SimulationWidget;
    m_viewStack->addWidget(m_simulationView);
    m_pages->setPages(m_viewStack, m_simulationView);

    // renderDataComplete is connected as queued, and Qt must know the argument's type to store it
    // in an event, so this stands before setDocument() makes that connection.
    registerRenderMeshTypes();

    // The left pane's tabs: Design, Model and Toolpaths. The layers panel asks the colour picker,
    // which stands above it, for layer colours; the G-code saves ask this window for their post.
    auto* leftPane = new LeftPane(this, this);
    leftPane->designPane()->setOpenVectorTest(&CmdJoin::selectionHasOpenVectors);
    m_layerList = leftPane->designPane()->layerList();
    m_layerList->setColorPicker(&pickLayerColor);
    // m_toolsAndPosts is made further down. The lambda reads the member when it is called, so the
    // selector must not be asked before then.
    leftPane->toolpathPane()->setPostSelector(
        [this](QWidget* parent) { return m_toolsAndPosts->selectPostProcessor(parent, false); });
    m_leftPane = leftPane;
    // If the pane is destroyed early, the pointer goes null and the delete in the destructor does
    // nothing.
    connect(leftPane, &QObject::destroyed, this, [this] { m_leftPane = nullptr; });
    // PaneDock counts on this order: the left pane is page 0 and the scroll area page 1.
    m_leftStack->addWidget(leftPane);
    m_leftStack->addWidget(m_dockArea);

    // The window now owns the splitter, and through it both stacks and their pages.
    setCentralWidget(m_splitter);
    resize(1200, 700);

    // These parts take references to the dispatcher, frame, pages or boxes, so those must already
    // exist.
    m_files = std::make_unique<FileActions>(this, *m_commands, *m_frame, m_boxes);
    m_clipboard = std::make_unique<ClipboardActions>(this, *m_commands, m_closing);
    m_selection = std::make_unique<SelectionActions>(this, *m_commands, *m_pages);
    m_layersAndLibrary = std::make_unique<LayersAndLibrary>(this, *m_commands, m_boxes);
    m_undo = std::make_unique<UndoActions>(this);
    m_toolsAndPosts = std::make_unique<ToolsAndPosts>(this, m_boxes);
    m_views = std::make_unique<ViewActions>(this, *m_pages, m_boxes, statusBar());
    m_views->setSimulation(m_simulationView);
    connect(m_simulationView, &sim::SimulationWidget::openGlError, this,
            [this](const QString& message) { m_views->onOpenGlError(message); });
    connect(m_simulationView, &sim::SimulationWidget::loadDataError, this,
            [this](const QString& message) { m_views->onLoadDataError(message); });
    m_help = std::make_unique<HelpActions>(this, m_boxes);
    // Every part that fills a menu has to be made by now.
    buildMenus();

    m_frame->updateTitle();
    m_frame->restoreSizeAndPos();
    setDocument(m_document);
    setUnifiedTitleAndToolBarOnMac(true);
    m_viewStack->setCurrentIndex(0);
    // Reaches only listeners connected during construction, as the caller does not have the window
    // yet.
    emit simulationVisibleChanged(false);

    if (!m_startFile.isEmpty()) {
        // The path is copied and the member cleared first, so m_startFile is already empty while
        // the file opens.
        const QString path = m_startFile;
        m_startFile.clear();
        m_files->openFile(path, false);
    }
}

// Each part appends its own entries, so the order of the calls is the order within the Edit menu.
void QuarvelWindow::buildMenus()
{
    QMenuBar* bar = menuBar();
    m_fileMenu = bar->addMenu(tr("&File"));
    m_files->fillMenu(m_fileMenu);

    QMenu* edit = bar->addMenu(tr("&Edit"));
    m_clipboard->fillMenu(edit);
    m_selection->fillMenu(edit);
    m_undo->fillMenu(edit);
    m_layersAndLibrary->fillEditMenu(edit);
    m_toolsAndPosts->fillMenu(edit);
    bar->addSeparator();

    m_layersAndLibrary->fillLibraryMenu(bar->addMenu(tr("Library")));

    m_views->fillMenu(bar->addMenu(tr("View")));

    m_helpMenu = bar->addMenu(tr("&Help"));
    m_help->fillMenu(m_helpMenu);

    // The search is recursive and takes in submenus, but only those that exist now; a menu added
    // later would not refresh its actions on opening.
    for (QMenu* menu : bar->findChildren<QMenu*>())
        connect(menu, &QMenu::aboutToShow, this, [this] { m_commands->updateCommandActions(); });
    // Done once now as well, since an action's key works without its menu ever having been opened.
    m_commands->updateCommandActions();
    m_files->updateRecentFileActions();
    bar->show();
}

LayerList* QuarvelWindow::layerList() const
{
    return m_layerList;
}

// Lets go of the old document completely before taking the new one, so no signal of the old one
// arrives for the new. With null, the view and the layers panel are emptied and nothing is
// connected, yet the title is updated and newDocument still goes out.
void QuarvelWindow::setDocument(CADDoc* doc)
{
    for (const QMetaObject::Connection& c : m_documentConnections)
        disconnect(c);
    m_documentConnections.clear();
    // m_scene is a QPointer: if the old document was deleted together with its scene, it is null
    // and there is no filter to remove.
    if (m_scene)
        m_scene->removeEventFilter(this);
    // Must be set before connectDocument(), which reads it.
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
    m_frame->updateTitle();
    // Another document brings another selection without sending selectionChanged, so the clipboard
    // part is told directly.
    if (doc && m_clipboard)
        m_clipboard->selectionChanged();
    // The panes follow the document shown.
    emit newDocument();
}

// Needs a non-null m_document and an emptied connection list; a second call without setDocument()
// clearing it would make each handler run twice.
void QuarvelWindow::connectDocument()
{
    CADDoc* doc = m_document;
    const auto updateTitle = [this] { m_frame->updateTitle(); };
    m_documentConnections << connect(doc, &CADDoc::toolpathChanged, this,
                                     [this] { m_pages->showDrawingPage(); })
                          << connect(doc, &CADDoc::fileChanged, this, updateTitle)
                          << connect(doc, &CADDoc::fileLoaded, this, updateTitle)
                          << connect(doc, &CADDoc::closeCurrentFile, this, [this] { emit endCommands(); })
                          << connect(doc, &CADDoc::undoChanged, this, [this] { m_undo->historyChanged(); })
                          << connect(doc, &CADDoc::selectionChanged, this,
                                     [this] { m_clipboard->selectionChanged(); });
    // Held only while connecting: the document keeps its relief.
    if (const std::shared_ptr<qvArtDoc> relief = doc->artDoc()) {
        // Tied to the relief the document has at this moment. The triangles arrive queued, so the
        // handler runs from the event loop after the sender has gone on.
        m_documentConnections
            << connect(relief.get(), &qvArtDoc::calculationProgress, this,
                       [this](int value, int maximum) { m_pages->reliefCalculationProgress(value, maximum); })
            << connect(
                   relief.get(), &qvArtDoc::renderDataComplete, this,
                   [this](tri_vec_ptr triangles) { m_views->onRenderDataComplete(std::move(triangles)); },
                   Qt::QueuedConnection);
    }
}

// Members are destroyed before the base class deletes child widgets. Left to that, panes and views
// would go after the parts they report to, so they are deleted here.
QuarvelWindow::~QuarvelWindow()
{
    // Raised first, because parts such as PaneDock hold a reference to this flag and see the
    // change at once.
    m_closing = true;
    // Panes that go with the window's children no longer report to it.
    m_dock->stopWatching();
    // Keeps the queue from being served while the running commands unwind.
    m_commands->timer()->stop();
    CommandManager::setProgramClosing();
    CommandManager::endAllCommands();
    emit endCommands();
    emit aboutToClose();
    // The document outlives the views, and the handlers use views and parts, so its signals are
    // cut before anything is deleted.
    for (const QMetaObject::Connection& c : m_documentConnections)
        disconnect(c);
    // Nothing is filtered while the parts go.
    m_view->removeEventFilter(this);
    // The viewport got a filter of its own, apart from the view's.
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

// ---- What the commands, panes and views ask of the window, answered by its parts

CommandResult QuarvelWindow::runCommand(const QString& name, const QStringList& parameters)
{
    return m_commands->run(name, parameters);
}

// As runCommand(), with the result dropped, so that it fits the view's signal and the
// CommandWindow interface.
void QuarvelWindow::tryRunCommand(const QString& name, const QStringList& parameters)
{
    m_commands->run(name, parameters);
}

CadCommandEx* QuarvelWindow::currentCommand() const
{
    return m_commands->currentCommand();
}

bool QuarvelWindow::commandAvailable(const QString& name, const QStringList& parameters)
{
    return m_commands->commandAvailable(name, parameters);
}

void QuarvelWindow::enqueueCommand(const QString& name, const QStringList& parameters)
{
    m_commands->enqueue(name, parameters);
}

bool QuarvelWindow::dockPane(QWidget* pane, CadCommandEx* owner)
{
    return m_dock->dock(pane, owner);
}

void QuarvelWindow::releasePane(CadCommandEx* owner)
{
    m_dock->release(owner);
}

void QuarvelWindow::messageBoxError(const QString& title, const QString& text, QWidget* parent)
{
    m_boxes.showError(parent, title, text);
}

void QuarvelWindow::messageBox(const QString& title, const QString& text)
{
    // Shown without a parent, unlike the question below, which belongs to this window.
    m_boxes.showMessage(nullptr, title, text);
}

bool QuarvelWindow::messageBoxQuestion(const QString& title, const QString& text)
{
    return m_boxes.askQuestion(this, title, text);
}

bool QuarvelWindow::simulationVisible() const
{
    return m_pages->simulationVisible();
}

void QuarvelWindow::setSimulationVisible(bool visible)
{
    m_pages->setSimulationVisible(visible);
}

void QuarvelWindow::undo()
{
    m_undo->undo();
}

void QuarvelWindow::commitCanvasEdit(const QVector<std::shared_ptr<DocElementEx>>& elements,
                                     const std::vector<ElementGeometryPtr>& geometries)
{
    m_undo->commitCanvasEdit(elements, geometries);
}

void QuarvelWindow::nudgeSelection(double dx, double dy)
{
    m_undo->nudgeSelection(dx, dy);
}

void QuarvelWindow::cursorMoved(double x, double y)
{
    m_views->cursorMoved(x, y);
}

void QuarvelWindow::cursorExit()
{
    m_views->cursorExit();
}

void QuarvelWindow::fitViewToJob()
{
    m_views->fitViewToJob();
}

QString QuarvelWindow::askSaveFileName(const QString& caption, const QString& folder, const QString& filter)
{
    // Goes through the file actions, while the question for a file to open goes straight to the
    // boxes.
    return m_files->askSaveFileName(caption, folder, filter);
}

QString QuarvelWindow::askOpenFileName(const QString& caption, const QString& folder, const QString& filter)
{
    return m_boxes.askOpenFileName(this, caption, folder, filter);
}

void QuarvelWindow::addRecentFile(const QString& path)
{
    m_files->addRecentFile(path);
}

// ---- Qt's events, handed to the parts

void QuarvelWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // A resize may come before buildBody() has made the dock.
    if (m_dock)
        m_dock->refit();
    m_frame->saveSizeAndPos();
}

void QuarvelWindow::closeEvent(QCloseEvent* event)
{
    // The base class is not called, so whether the window closes is left to the frame.
    m_frame->close(event);
}

void QuarvelWindow::changeEvent(QEvent* event)
{
    m_frame->changed(event);
    QMainWindow::changeEvent(event);
}

void QuarvelWindow::dragEnterEvent(QDragEnterEvent* event)
{
    m_clipboard->dragEnter(event);
}

void QuarvelWindow::dropEvent(QDropEvent* event)
{
    m_clipboard->drop(event);
}

bool QuarvelWindow::eventFilter(QObject* watched, QEvent* event)
{
    // True stops the event. The base class is asked only when the clipboard part is not there yet
    // or did not take the event as a drop.
    return (m_clipboard && m_clipboard->filterDrop(watched, event, m_scene)) ||
           QMainWindow::eventFilter(watched, event);
}
