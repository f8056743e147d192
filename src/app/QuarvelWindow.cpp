#include "app/QuarvelWindow.h"

#include "actions/ElementActions.h"
#include "actions/ReplaceGeometry.h"

#include "base/logging.h"
#include "canvas/CADView.h"
#include "canvas/DocScene.h"
#include "commands/base/CommandManager.h"
#include "commands/edit/CmdJoin.h"
#include "dialogs/ExportSvgDialog.h"
#include "dialogs/gcode/PostProcessorDialog.h"
#include "dialogs/layers/ColorPickerDialog.h"
#include "docfile/DocLoaders.h"
#include "docfile/DocWriters.h"
#include "docfile/DocumentSave.h"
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
#include "toolui/SpeedFeedDialog.h"
#include "widgets/DialogRunner.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDebug>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsSceneDragDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QPainter>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace {

const char* const kPlainBoxStyle = "QLabel{min-width: 300px;}";
const char* const kErrorBoxStyle = "QBotton{margin-top: 20px;} QLabel{min-width: 300px;} "
                                   "QLabel#qt_msgboxex_icon_label{max-width: 250px; min-width: 100px;}";

// Titles are the program's own; messages carry paths and outside text, which must never be read
// as markup.
int execBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
            QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton,
            const char* style)
{
    QMessageBox box(parent);
    box.setIcon(icon);
    box.setWindowTitle(title);
    box.setTextFormat(Qt::PlainText);
    box.setText(title);
    box.setInformativeText(text);
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    box.setStandardButtons(buttons);
    box.setDefaultButton(defaultButton);
    box.setStyleSheet(QString::fromLatin1(style));
    return box.exec();
}

QuarvelWindow::MessageBoxes defaultBoxes()
{
    QuarvelWindow::MessageBoxes boxes;
    boxes.error = [](QWidget* parent, const QString& title, const QString& text) {
        execBox(parent, QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::Ok, kErrorBoxStyle);
    };
    boxes.message = [](QWidget* parent, const QString& title, const QString& text) {
        execBox(parent, QMessageBox::NoIcon, title, text, QMessageBox::Ok, QMessageBox::Ok, kPlainBoxStyle);
    };
    boxes.question = [](QWidget* parent, const QString& title, const QString& text) {
        return execBox(parent, QMessageBox::NoIcon, title, text, QMessageBox::Yes | QMessageBox::No,
                       QMessageBox::Yes, kPlainBoxStyle) == QMessageBox::Yes;
    };
    boxes.saveChanges = [](QWidget* parent, const QString& text, const QString& informativeText) {
        QMessageBox box(parent);
        box.setText(text);
        box.setInformativeText(informativeText);
        box.setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Save);
        return static_cast<QMessageBox::StandardButton>(box.exec());
    };
    boxes.saveFileName = [](QWidget* parent, const QString& caption, const QString& folder,
                            const QString& filter) {
        return QFileDialog::getSaveFileName(parent, caption, folder, filter);
    };
    boxes.openFileName = [](QWidget* parent, const QString& caption, const QString& folder,
                            const QString& filter) {
        return QFileDialog::getOpenFileName(parent, caption, folder, filter);
    };
    boxes.exportFileName = boxes.saveFileName;
    boxes.choosePostProcessor = &selectPostProcessorDialog;
    boxes.richMessage = [](QWidget* parent, const QString& title, const QString& html) {
        QMessageBox box(parent);
        box.setWindowTitle(title);
        box.setTextFormat(Qt::RichText);
        box.setText(html);
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
    };
    boxes.chooseTool = [](QWidget* parent, CADDoc*, int selection) {
        return selectToolDialog(parent, selection == 1);
    };
    return boxes;
}

QuarvelWindow::MessageBoxes& messageBoxes()
{
    static QuarvelWindow::MessageBoxes boxes = defaultBoxes();
    return boxes;
}

// An empty member of the boxes in use falls back on the real one.
template <typename Member> const Member& boxOrDefault(Member QuarvelWindow::MessageBoxes::*member)
{
    if (messageBoxes().*member)
        return messageBoxes().*member;
    static const QuarvelWindow::MessageBoxes real = defaultBoxes();
    return real.*member;
}

QuarvelWindow::ProcessLauncher& processLauncher()
{
    static QuarvelWindow::ProcessLauncher launcher;
    return launcher;
}

QuarvelWindow::UrlOpener& urlOpener()
{
    static QuarvelWindow::UrlOpener opener;
    return opener;
}

bool openUrl(const QUrl& url)
{
    return urlOpener() ? urlOpener()(url) : QDesktopServices::openUrl(url);
}

QuarvelWindow::DocumentSaver& documentSaver()
{
    static QuarvelWindow::DocumentSaver saver;
    return saver;
}

bool saveThroughDocumentFile(CADDoc* doc, const QString& path)
{
    QuarvelWindow* window = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* candidate = qobject_cast<QuarvelWindow*>(widget);
        if (candidate && candidate->document() == doc)
            window = candidate;
    }
    QString message;
    const bool saved = DocWriters::saveDocument(window, doc, path, true, message);
    // The close path shows only a failure; the G-code notes are for the save command.
    if (!saved)
        QuarvelWindow::showMessageBoxError(QObject::tr("Error"), message, window);
    return saved;
}

bool isDroppableFile(const QString& path)
{
    for (const char* suffix : {"svg", "dxf", "qvd", "png", "jpg", "jpeg"}) {
        if (path.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool acceptsDrag(const QMimeData* data)
{
    if (!data)
        return false;
    for (const QUrl& url : data->urls()) {
        if (isDroppableFile(url.toLocalFile()))
            return true;
    }
    return data->hasImage();
}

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

QString commandName(const CadCommandEx* command)
{
    if (!command)
        return QStringLiteral("nullptr");
    const std::vector<std::string> names = command->commandNames();
    return names.empty() ? QString() : QString::fromStdString(names.front());
}

QSettings* settings()
{
    return QuarvelApp::instance()->settings();
}

} // namespace

QuarvelWindow::QuarvelWindow(const QString& startFile) : QMainWindow(nullptr), m_startFile(startFile)
{
    QuarvelApp* app = QuarvelApp::instance();
    m_ownDocument = std::make_unique<CADDoc>(app);
    m_document = m_ownDocument.get();

    m_reliefProgress = new QProgressDialog(tr("Calculating Relief Model"), QString(), 0, 100, this);
    m_reliefProgress->setObjectName(QStringLiteral("reliefProgress"));
    m_reliefProgress->setWindowModality(Qt::WindowModal);
    m_reliefProgress->setCancelButton(nullptr);
    m_reliefProgress->setAutoClose(false);
    m_reliefProgress->setAutoReset(false);
    m_reliefProgress->close();

    m_commandTimer = new QTimer(this);
    m_commandTimer->setInterval(kCommandInterval);
    m_commandTimer->start();
    connect(m_commandTimer, &QTimer::timeout, this, &QuarvelWindow::onCommandTimer);

    m_settingsSyncTimer = new QTimer(this);
    m_settingsSyncTimer->setSingleShot(true);
    m_settingsSyncTimer->setInterval(kSettingsSyncInterval);
    connect(m_settingsSyncTimer, &QTimer::timeout, this, &QuarvelWindow::syncSettings);

    m_recentFiles = settings()->value("recentFiles").toStringList();

    statusBar()->show();
    QFont statusFont(QStringLiteral("Roboto Mono"));
    statusFont.setStyleHint(QFont::Monospace);
    statusFont.setPixelSize(12);
    statusBar()->setFont(statusFont);

    buildBody();

    restoreGeometry(settings()->value("windowGeometry").toByteArray());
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
    // Saves go through the design file's atomic save, behind its dialog on the window that shows
    // the document; a saver put in before (a test's) stays.
    if (!documentSaver())
        setDocumentSaver(saveThroughDocumentFile);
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
    m_paneWatch = new QObject(this);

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

    m_recentFilesMenu = new QMenu(tr("Recent Files..."), this);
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
    m_fileMenu->addMenu(m_recentFilesMenu);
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
    if (doc && m_copyAction)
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
    delete m_paneWatch;
    m_commandTimer->stop();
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
    delete m_reliefProgress;
    m_reliefProgress = nullptr;
    // Requests still waiting are dropped; the own document goes after the view that showed it.
    m_commandQueue.clear();
}

// ---- Command dispatch

CommandResult QuarvelWindow::runCommand(const QString& name)
{
    return runCommand(name, QStringList());
}

CommandResult QuarvelWindow::runCommand(const QString& name, const QStringList& parameters)
{
    // Only the latest requests are kept: a long session must not grow the log without end.
    if (m_commandLog.size() >= kCommandLogLimit)
        m_commandLog.erase(m_commandLog.begin(), m_commandLog.begin() + kCommandLogLimit / 2);
    m_commandLog.append(CommandRequest{name, parameters});
    QString n = name;
    QStringList p = parameters;
    return dispatchCommand(n, p);
}

CommandResult QuarvelWindow::runCommandWithParameter(const QString& name, const QString& parameter)
{
    return runCommand(name, QStringList{parameter});
}

void QuarvelWindow::tryRunCommand(const QString& name, const QStringList& parameters)
{
    runCommand(name, parameters);
}

CommandResult QuarvelWindow::dispatchCommand(QString& name, QStringList& parameters)
{
    CommandResult outcome(CommandResult::Error, {}, {}, {});
    // A passive command may run inside another; that one stays the current command afterwards.
    const QPointer<CadCommandEx> outer(m_currentCommand);
    auto restoreOuter = [this, &outer] {
        m_currentCommand = outer && outer->isRunning() ? outer.data() : nullptr;
    };
    // The program may close, and this window go, while a command waits.
    const QPointer<QuarvelWindow> self(this);

    while (!name.isEmpty()) {
        const QString requested = name;
        name.clear();
        CadCommandEx* command = nullptr;
        if (m_dispatch) {
            m_busy = true;
            outcome = m_dispatch(this, requested, parameters);
            if (!self)
                return outcome;
            m_busy = false;
        } else {
            std::string canonical;
            command = CadCommandEx::findCommand(requested.toStdString(), &canonical);
            if (!command) {
                const QString message = tr("Command '%1' cannot be found").arg(requested);
                vx::LogError(message.toStdString());
                messageBoxError(tr("Error"), message, nullptr);
                return CommandResult::failure(message.toStdString());
            }
            if (command->isRunning() || (!command->isPassive() && CadCommandEx::isAnyCommandRunning(true)))
                return CommandResult::error("Command already running.");

            m_currentCommand = command;
            outcome = command->execute(this, m_document,
                                       CadCommandContext{QString::fromStdString(canonical), parameters});
            if (!self)
                return outcome;
        }
        if (m_closing)
            return outcome;

        if (m_view && m_viewStack && m_viewStack->currentIndex() == 0)
            m_view->setFocus(Qt::OtherFocusReason);

        if (outcome.status == CommandResult::Error) {
            messageBoxError(tr("Error"), QString::fromStdString(outcome.message), this);
            restoreOuter();
            return outcome;
        }
        if (!outcome.message.empty())
            messageBox(tr("Warning"), QString::fromStdString(outcome.message), this);
        if (!self || m_closing)
            return outcome;
        name = QString::fromStdString(outcome.nextCommand);
        parameters = outcome.parameters;
        restoreOuter();
    }
    return outcome;
}

bool QuarvelWindow::wouldRefuse(const QString& name) const
{
    if (m_dispatch)
        return false;
    CadCommandEx* command = CadCommandEx::findCommand(name.toStdString(), nullptr);
    return command &&
           (command->isRunning() || (!command->isPassive() && CadCommandEx::isAnyCommandRunning(true)));
}

bool QuarvelWindow::isCommandRunning() const
{
    return m_busy || CadCommandEx::isAnyCommandRunning(true);
}

bool QuarvelWindow::commandAvailable(const QString& name, const QStringList& parameters)
{
    std::string canonical;
    CadCommandEx* command = CadCommandEx::findCommand(name.toStdString(), &canonical);
    return command && command->canRun(this, m_document,
                                      CadCommandContext{QString::fromStdString(canonical), parameters});
}

void QuarvelWindow::enqueueCommand(const QString& name, const QString& parameter)
{
    enqueueCommand(name, QStringList{parameter});
}

void QuarvelWindow::enqueueCommand(const QString& name, const QStringList& parameters)
{
    m_commandQueue.append(CommandRequest{name, parameters});
}

void QuarvelWindow::onCommandTimer()
{
    const QPointer<QuarvelWindow> self(this);
    while (self && !m_closing && !m_commandQueue.isEmpty() && !isCommandRunning()) {
        // A request the window would refuse now (its command is still busy) waits for a later
        // tick rather than being lost.
        if (wouldRefuse(m_commandQueue.first().name))
            return;
        const CommandRequest request = m_commandQueue.takeFirst();
        QString name = request.name;
        QStringList parameters = request.parameters;
        dispatchCommand(name, parameters);
    }
}

// ---- Docked panes

bool QuarvelWindow::dockPane(QWidget* pane, CadCommandEx* owner)
{
    if (m_dockedPane) {
        showMessageBox(QStringLiteral("ERROR"),
                       QStringLiteral("Command '%1' tried to dock pane while '%2' is active. ")
                           .arg(commandName(owner), commandName(m_dockedPaneOwner)));
        return false;
    }
    m_dockedPaneOwner = owner;
    m_dockedPane = pane;
    m_dockArea->setWidget(pane);
    m_leftStack->setCurrentIndex(1);
    fitDockedPane();
    // Only the docked pane's end undocks: a pane undocked earlier may go after another came in.
    connect(pane, &QObject::destroyed, m_paneWatch, [this](QObject* gone) {
        if (gone != m_dockedPane)
            return;
        m_dockedPane = nullptr;
        m_dockedPaneOwner = nullptr;
        if (!m_closing)
            m_leftStack->setCurrentIndex(0);
    });
    return true;
}

void QuarvelWindow::fitDockedPane()
{
    // Never narrower than the pane's layout allows: its labels would lose their ends. Wrapped
    // titles need the height of the width they get.
    auto fit = [this] {
        const int width = std::max(m_dockArea->viewport()->width(), m_dockedPane->minimumSizeHint().width());
        const int height = m_dockedPane->hasHeightForWidth() ? m_dockedPane->heightForWidth(width)
                                                             : m_dockedPane->sizeHint().height();
        m_dockedPane->resize(width, height);
    };
    fit();
    // The first resize may bring or take away the scroll bar, which changes the viewport.
    fit();
}

void QuarvelWindow::undockNow()
{
    m_dockedPane->deleteLater();
    m_dockedPane = nullptr;
    m_dockedPaneOwner = nullptr;
    m_leftStack->setCurrentIndex(0);
}

bool QuarvelWindow::undockPane(CadCommandEx* owner)
{
    if (m_dockedPaneOwner && m_dockedPaneOwner == owner) {
        undockNow();
        return true;
    }
    if (m_dockedPaneOwner) {
        showMessageBox(QStringLiteral("Error"), QStringLiteral("'%1' tried to undock pane owned by '%2'")
                                                    .arg(commandName(owner), commandName(m_dockedPaneOwner)));
        return false;
    }
    showMessageBox(QStringLiteral("Error"),
                   QStringLiteral("'%1' tried to undock pane without ownership").arg(commandName(owner)));
    return false;
}

void QuarvelWindow::releasePane(CadCommandEx* owner)
{
    if (m_dockedPaneOwner && m_dockedPaneOwner == owner)
        undockNow();
}

// ---- Boxes

void QuarvelWindow::showMessageBox(const QString& title, const QString& text, QWidget* parent)
{
    const auto& box = messageBoxes().message;
    (box ? box : defaultBoxes().message)(parent, title, text);
}

void QuarvelWindow::showMessageBoxError(const QString& title, const QString& text, QWidget* parent)
{
    const auto& box = messageBoxes().error;
    (box ? box : defaultBoxes().error)(parent, title, text);
}

bool QuarvelWindow::showMessageBoxQuestion(const QString& title, const QString& text, QWidget* parent)
{
    const auto& box = messageBoxes().question;
    return (box ? box : defaultBoxes().question)(parent, title, text);
}

void QuarvelWindow::messageBoxError(const QString& title, const QString& text, QWidget* parent)
{
    showMessageBoxError(title, text, parent);
}

void QuarvelWindow::messageBoxError(const QString& title, const QString& text)
{
    showMessageBoxError(title, text, nullptr);
}

void QuarvelWindow::messageBox(const QString& title, const QString& text, QWidget* parent)
{
    showMessageBox(title, text, parent);
}

void QuarvelWindow::messageBox(const QString& title, const QString& text)
{
    showMessageBox(title, text, nullptr);
}

bool QuarvelWindow::messageBoxQuestion(const QString& title, const QString& text)
{
    return showMessageBoxQuestion(title, text, this);
}

QuarvelWindow::MessageBoxes QuarvelWindow::setMessageBoxes(MessageBoxes boxes)
{
    MessageBoxes previous = messageBoxes();
    messageBoxes() = std::move(boxes);
    return previous;
}

QuarvelWindow::DocumentSaver QuarvelWindow::setDocumentSaver(DocumentSaver saver)
{
    DocumentSaver previous = documentSaver();
    documentSaver() = std::move(saver);
    return previous;
}

// ---- Title, geometry, closing

void QuarvelWindow::updateTitle()
{
    QString name = QStringLiteral("[NewFile]");
    if (m_document) {
        setWindowModified(m_document->needsSave());
        if (!m_document->fileName().isEmpty())
            name = m_document->fileName();
    }
    setWindowTitle(name + "[*]" + " - " + applicationTitle() +
                   QStringLiteral(", Build %1").arg(QuarvelApp::kBuildNumber));
}

void QuarvelWindow::saveSizeAndPos()
{
    settings()->setValue("pos", pos());
    settings()->setValue("size", size());
    // A drag-resize sends a stream of these: the file is written at most every 500 ms, and the
    // last values always reach it.
    if (!m_lastSettingsSync.isValid() || m_lastSettingsSync.elapsed() >= kSettingsSyncInterval)
        syncSettings();
    else if (!m_settingsSyncTimer->isActive())
        m_settingsSyncTimer->start();
}

void QuarvelWindow::syncSettings()
{
    m_settingsSyncTimer->stop();
    settings()->sync();
    m_lastSettingsSync.start();
}

void QuarvelWindow::restoreSizeAndPos()
{
    move(settings()->value("pos", QPoint(200, 200)).toPoint());
    resize(settings()->value("size", QSize(1400, 800)).toSize());
    keepOnScreen();
}

void QuarvelWindow::keepOnScreen()
{
    // The built-in 1400 x 800 at (200, 200) reaches below a screen 1000 pixels high, and a stored
    // place may belong to a screen that is gone: the window comes up whole on the screen it opens on.
    QScreen* screen = QGuiApplication::screenAt(geometry().center());
    if (!screen)
        screen = QGuiApplication::screenAt(geometry().topLeft());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // Until the window has been shown its frame is not known: room for a title bar and borders.
    const QRect frame = frameGeometry();
    const QMargins margins =
        frame != geometry()
            ? QMargins(geometry().left() - frame.left(), geometry().top() - frame.top(),
                       frame.right() - geometry().right(), frame.bottom() - geometry().bottom())
            : QMargins(kFrameAllowance, kTitleAllowance, kFrameAllowance, kFrameAllowance);
    const QRect inside = available.marginsRemoved(margins);
    if (inside.isEmpty())
        return;
    const QSize size = this->size().boundedTo(inside.size()).expandedTo(minimumSize());
    if (size != this->size())
        resize(size);
    // The position is the frame's.
    const QSize outer = size.grownBy(margins);
    const int x = std::max(available.left(), std::min(pos().x(), available.right() + 1 - outer.width()));
    const int y = std::max(available.top(), std::min(pos().y(), available.bottom() + 1 - outer.height()));
    if (QPoint(x, y) != pos())
        move(x, y);
}

void QuarvelWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (m_dockArea && m_dockedPane) {
        if (m_dockArea->widget() != m_dockedPane)
            m_dockArea->setWidget(m_dockedPane);
        m_leftStack->setCurrentIndex(1);
        fitDockedPane();
    }
    saveSizeAndPos();
}

bool QuarvelWindow::maybeSave()
{
    if (!m_document || !m_document->needsSave())
        return true;
    const auto& ask = messageBoxes().saveChanges ? messageBoxes().saveChanges : defaultBoxes().saveChanges;
    const QMessageBox::StandardButton answer =
        ask(nullptr, tr("The document has been modified."), tr("Do you want to save your changes?"));
    if (answer == QMessageBox::Discard)
        return true;
    if (answer != QMessageBox::Save)
        return false;
    if (!m_document->hasFileName()) {
        const auto& choose =
            messageBoxes().saveFileName ? messageBoxes().saveFileName : defaultBoxes().saveFileName;
        const QString path =
            choose(this, tr("Save As"), QuarvelApp::instance()->lastFolder(), tr("Quarvel Files (*.qvd)"));
        if (path.isEmpty())
            return false;
        m_document->setFileName(path);
    }
    const DocumentSaver& save = documentSaver();
    if (!save) {
        vx::LogError("No document writer to save " + m_document->fileName().toStdString());
        return false;
    }
    return save(m_document, m_document->fileName());
}

void QuarvelWindow::closeEvent(QCloseEvent* event)
{
    settings()->setValue("windowGeometry", saveGeometry());
    if (m_document && m_document->needsSave() && !maybeSave()) {
        event->ignore();
        syncSettings();
        return;
    }
    m_closing = true;
    syncSettings();
    event->accept();
}

void QuarvelWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && !m_firstActivationSeen) {
        vx::LogInfo("QEvent::ActivationChange");
        m_firstActivationSeen = true;
    }
    QMainWindow::changeEvent(event);
}

void QuarvelWindow::keyPressEvent(QKeyEvent* event)
{
    QMainWindow::keyPressEvent(event);
}

void QuarvelWindow::about()
{
    QuarvelApp* app = QuarvelApp::instance();
    QMessageBox box(this);
    box.setWindowTitle(tr("About Quarvel"));
    box.setTextFormat(Qt::RichText);
    QString text = QStringLiteral("Build %1, Built on: %2<br/><br/>")
                       .arg(app->buildNumber())
                       .arg(app->buildDate().toHtmlEscaped());
    const UpdateInfo& latest = app->latestRelease();
    if (latest.available) {
        // The link and date come from the network: escaped, and only a web link is offered.
        const QUrl link(latest.downloadLink);
        if (link.isValid() && (link.scheme() == "https" || link.scheme() == "http"))
            text += QStringLiteral("<br/><a href='%1'>Build %2 was released on %3</a><br/>")
                        .arg(link.toString(QUrl::FullyEncoded).toHtmlEscaped())
                        .arg(latest.revision)
                        .arg(latest.buildDate.toHtmlEscaped());
    }
    box.setText(text);
    QPushButton* openData = box.addButton(tr("Open Data Directory"), QMessageBox::ActionRole);
    box.addButton(tr("Close"), QMessageBox::ActionRole);
    box.exec();
    if (box.clickedButton() == openData && !openUrl(QUrl::fromLocalFile(app->dataFolder())))
        messageBox(tr("Data Directory"),
                   tr("The folder could not be opened. It is:\n\n%1").arg(app->dataFolder()), this);
}

// ---- Document slots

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
    showDrawingPage();
}

void QuarvelWindow::showDrawingPage()
{
    m_viewStack->setCurrentIndex(0);
    emit simulationVisibleChanged(false);
}

bool QuarvelWindow::simulationVisible() const
{
    return m_viewStack->currentIndex() == 1;
}

void QuarvelWindow::setShowDrawing(bool showDrawing)
{
    setSimulationVisible(!showDrawing);
}

void QuarvelWindow::setSimulationVisible(bool visible)
{
    m_viewStack->setCurrentIndex(visible ? 1 : 0);
    if (visible && m_simulationView) {
        m_simulationView->repaint();
        m_simulationView->update();
        m_simulationView->fitToWindow();
    }
    emit simulationVisibleChanged(visible);
}

void QuarvelWindow::reliefCalculationProgress(int value, int maximum)
{
    if (value >= maximum) {
        if (m_reliefProgress->isVisible()) {
            m_reliefProgress->reset();
            m_reliefProgress->close();
        }
        return;
    }
    if (!m_reliefProgress->isVisible()) {
        m_reliefProgress->open();
        m_reliefProgress->setMaximum(maximum);
        m_reliefProgress->setLabelText(tr("Calculating Relief Model"));
    }
    m_reliefProgress->setValue(value);
    vx::LogInfo("MainWindow reliefProgress " + std::to_string(value) + " of " + std::to_string(maximum));
}

// ---- Undo, status, clipboard and drops

void QuarvelWindow::undo()
{
    undoStep(true);
}

void QuarvelWindow::redo()
{
    undoStep(false);
}

void QuarvelWindow::undoStep(bool isUndo)
{
    CadCommandEx* running = CadCommandEx::runningCommand();
    if (running && running->blocksUndo())
        return;
    QPointer<CadCommandEx> command(running);
    isUndo ? CommandManager::beforeUndo() : CommandManager::beforeRedo();
    QCoreApplication::processEvents();
    // The command may have ended (and been destroyed) in between: ask only one that still is.
    const bool documentSteps =
        !running || !command || (isUndo ? command->handleUndo() : command->handleRedo());
    if (documentSteps && m_document)
        isUndo ? m_document->undo() : m_document->redo();
    QCoreApplication::processEvents();
    isUndo ? CommandManager::afterUndo() : CommandManager::afterRedo();
}

void QuarvelWindow::commitCanvasEdit(const QVector<std::shared_ptr<DocElementEx>>& elements,
                                     const std::vector<ElementGeometryPtr>& geometries)
{
    if (m_document)
        m_document->pushUndo(createReplaceGeometryAction(elements, geometries));
}

void QuarvelWindow::nudgeSelection(double dx, double dy)
{
    if (m_document)
        m_document->pushUndo(DocActions::nudgeSelected(m_document, QPointF(dx, dy)));
}

void QuarvelWindow::cursorMoved(double x, double y)
{
    if (!m_document)
        return;
    const double factor = m_document->unitFactor();
    QString text = QStringLiteral("Cursor Position X: %1 Y: %2")
                       .arg(QString::number(factor * x, 'f', 3), QString::number(factor * y, 'f', 3));
    const std::shared_ptr<qvArtDoc> relief = m_document->artDoc();
    const double z = relief ? relief->sampleAt(x, y) : 0.0;
    if (z < 0)
        text += QStringLiteral(" Z: 0.000");
    else
        text += QStringLiteral(" Z: %1").arg(QString::number(factor * z, 'f', 3));
    text += " " + m_document->unitSuffix();
    statusBar()->showMessage(text);
}

void QuarvelWindow::cursorExit()
{
    statusBar()->showMessage(QString());
}

void QuarvelWindow::copy()
{
    if (m_document && m_document->selectionCount() > 0)
        m_clipboard.copyToClipboard(m_document->selectedElements(), m_document);
}

void QuarvelWindow::cut()
{
    if (m_document && m_document->selectionCount() > 0)
        m_clipboard.cutToClipboard(m_document->selectedElements(), m_document);
}

void QuarvelWindow::paste()
{
    if (m_document)
        m_clipboard.pasteFromClipboard(this, m_document);
}

void QuarvelWindow::clipboardChanged()
{
    m_clipboard.clipboardState();
    m_pasteAction->setEnabled(m_clipboard.canPaste());
}

void QuarvelWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (acceptsDrag(event->mimeData()))
        event->acceptProposedAction();
}

void QuarvelWindow::dropEvent(QDropEvent* event)
{
    m_clipboard.dropEventFiles(this, m_document, event);
}

bool QuarvelWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (m_closing)
        return QMainWindow::eventFilter(watched, event);
    if (watched == m_view || (m_view && watched == m_view->viewport())) {
        if (event->type() == QEvent::DragEnter) {
            dragEnterEvent(static_cast<QDragEnterEvent*>(event));
            qDebug() << "DragEnter Event Filtered in MainWindow class";
            return true;
        }
        // The view would ask the scene, which has no item to take the drag.
        if (event->type() == QEvent::DragMove) {
            auto* e = static_cast<QDragMoveEvent*>(event);
            if (acceptsDrag(e->mimeData()))
                e->acceptProposedAction();
            return true;
        }
        if (event->type() == QEvent::Drop) {
            dropEvent(static_cast<QDropEvent*>(event));
            qDebug() << "Drop Event Filtered in MainWindow class";
            return true;
        }
    } else if (m_scene && watched == m_scene) {
        if (event->type() == QEvent::GraphicsSceneDragEnter) {
            auto* e = static_cast<QGraphicsSceneDragDropEvent*>(event);
            if (e->mimeData() && (e->mimeData()->hasImage() || e->mimeData()->hasUrls()))
                e->acceptProposedAction();
            return true;
        }
        if (event->type() == QEvent::GraphicsSceneDrop) {
            auto* e = static_cast<QGraphicsSceneDragDropEvent*>(event);
            m_clipboard.dropMimeData(this, m_document, e->mimeData());
            qDebug() << "VuvivodDrop Event Filtered in MainWindow class";
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- Editing slots

void QuarvelWindow::duplicate()
{
    enqueueCommand(QStringLiteral("Duplicate"), QStringList());
}

void QuarvelWindow::copyChanged()
{
    const bool any = m_document && m_document->selectionCount() > 0;
    m_duplicateAction->setEnabled(any);
    m_copyAction->setEnabled(any);
    m_cutAction->setEnabled(any);
}

void QuarvelWindow::undoChanged()
{
    m_undoAction->setEnabled(m_document && m_document->canUndo());
    m_redoAction->setEnabled(m_document && m_document->canRedo());
}

void QuarvelWindow::deleteSelected()
{
    if (!m_viewStack || m_viewStack->currentIndex() != 0 || !m_view || m_view->interactionMode() != 0 ||
        isCommandRunning() || !m_document)
        return;
    const CADDoc::ElementList selection = m_document->selectedElements();
    if (selection.isEmpty())
        return;
    m_document->pushUndo(DocActions::deleteElements(selection, m_document));
}

void QuarvelWindow::runIfIdle(const char* name)
{
    // Stricter than the dispatch: not even beside a passive command.
    if (CadCommandEx::runningCommand())
        return;
    runCommand(QString::fromLatin1(name));
}

void QuarvelWindow::onLayerCommand()
{
    messageBox(tr("Layers"),
               tr("The layer panel is now embedded on the left design panel, so you can access it anytime, "
                  "without running the layer command."),
               this);
}

void QuarvelWindow::onLibraryCommand()
{
    runIfIdle("Library");
}

void QuarvelWindow::onSelectCircles()
{
    runIfIdle("SelectCircles");
}

void QuarvelWindow::onSelectOpenVectors()
{
    runIfIdle("SelectOpenVectors");
}

void QuarvelWindow::onSelectSmallRegions()
{
    runIfIdle("SelectSmallRegions");
}

void QuarvelWindow::onToolDatabaseAction()
{
    boxOrDefault (&MessageBoxes::chooseTool)(this, m_document, 0);
}

qvTool* QuarvelWindow::selectTool()
{
    vx::LogInfo("QuarvelWindow::selectTool()");
    const std::shared_ptr<qvTool> tool = boxOrDefault(&MessageBoxes::chooseTool)(this, m_document, 1);
    return tool ? new qvTool(*tool) : nullptr;
}

void QuarvelWindow::onPostProcessorAction()
{
    selectPostProcessor(this, true);
}

std::shared_ptr<CPostJavaScript> QuarvelWindow::selectPostProcessor(QWidget* parent, bool alwaysAsk)
{
    QuarvelApp* app = QuarvelApp::instance();
    const QString stored = app->lastPostProcessor();
    bool metric = app->lastPostProcessorMetric();
    const std::vector<PostProcessorEntry> posts = PostProcessors::postProcessors();
    if (posts.empty())
        return nullptr;
    auto makePost = [](const QString& path) {
        auto post = std::make_shared<CPostJavaScript>();
        return post->loadPost(path.toStdWString()) ? post : nullptr;
    };

    int preselected = -1;
    for (std::size_t i = 0; i < posts.size(); ++i) {
        if (posts[i].path != stored)
            continue;
        std::shared_ptr<CPostJavaScript> post = makePost(stored);
        if (post && !alwaysAsk) {
            post->setOutputUnits(metric ? 1 : 0);
            return post;
        }
        preselected = int(i);
        break;
    }

    const int chosen = boxOrDefault(&MessageBoxes::choosePostProcessor)(parent, posts, metric, preselected);
    if (chosen < 0 || chosen >= int(posts.size()))
        return nullptr;
    const PostProcessorEntry& entry = posts[std::size_t(chosen)];
    std::shared_ptr<CPostJavaScript> post = makePost(entry.path);
    if (!post)
        return nullptr;
    post->setOutputUnits(metric ? 1 : 0);
    post->setInputUnits(1);
    app->setLastPostProcessor(entry.path);
    app->setLastPostProcessorMetric(metric);
    return post;
}

void QuarvelWindow::onExit()
{
    saveSizeAndPos();
    QApplication::closeAllWindows();
}

// ---- Files in and out

void QuarvelWindow::newFile()
{
    if (!maybeSave())
        return;
    m_document->toolpathManager().cancelAll();
    m_document->newDocument();
}

void QuarvelWindow::newWindow()
{
    const ProcessLauncher& launch = processLauncher();
    const QString program = QCoreApplication::applicationFilePath();
    qint64 pid = 0;
    const bool started =
        launch ? launch(program, &pid) : QProcess::startDetached(program, QStringList(), QString(), &pid);
    if (started)
        qDebug() << "Launched new process with PID:" << pid;
    else
        showMessageBoxError(tr("Error"), tr("Failed to launch new window"), nullptr);
}

QuarvelWindow::UrlOpener QuarvelWindow::setUrlOpener(UrlOpener opener)
{
    UrlOpener previous = urlOpener();
    urlOpener() = std::move(opener);
    return previous;
}

QuarvelWindow::ProcessLauncher QuarvelWindow::setProcessLauncher(ProcessLauncher launcher)
{
    ProcessLauncher previous = processLauncher();
    processLauncher() = std::move(launcher);
    return previous;
}

void QuarvelWindow::open()
{
    if (!maybeSave())
        return;
    const QString path =
        boxOrDefault(&MessageBoxes::openFileName)(this, tr("Open File"), QuarvelApp::instance()->lastFolder(),
                                                  tr("All Quarvel files (*.qvd *dxf *svg);;Quarvel files "
                                                     "(*.qvd);;DXF files (*.dxf);;SVG files (*.svg)"));
    if (path.isEmpty())
        return;
    // Only a file that opened is worth offering again.
    if (openFile(path, false))
        addRecentFile(path);
}

void QuarvelWindow::openFile()
{
    open();
}

bool QuarvelWindow::openFile(const QString& path, bool savePrompt)
{
    if (savePrompt && !maybeSave())
        return false;
    if (CadCommandEx::isAnyCommandRunning(true)) {
        messageBox(tr("Error"), tr("Cannot open a new file while a command is active."));
        return false;
    }
    const QFileInfo info(path);
    if (!info.exists()) {
        messageBox(tr("Error"), tr("The selected file no longer exists: \n\n") + path);
        m_recentFiles.removeAll(path);
        updateRecentFileActions();
        return false;
    }
    if (m_document->toolpathManager().isCalculating())
        m_document->toolpathManager().cancelAll();
    QuarvelApp::instance()->setLastFolder(info.absolutePath());

    if (path.endsWith(QLatin1String("dxf"), Qt::CaseInsensitive))
        return runCommandWithParameter(QStringLiteral("ImportDXF"), path).status != CommandResult::Error;

    if (!DocLoaders::openFile(this, m_document, path)) {
        messageBox(tr("Error"), tr("The selected file could not be loaded: \n\n") + path);
        return false;
    }
    addRecentFile(path);
    const int selected = m_document->selectionCount();
    const int selectedClosed = m_document->selectedClosedCount();
    const int open = m_document->openVectorCount();
    const bool openVectors = (selected > 0 && selected != selectedClosed) || open > 0;
    // A design of the program's own was checked when it was made.
    if (openVectors && !path.endsWith(QLatin1String(".qvd"), Qt::CaseInsensitive)) {
        messageBox(tr("Import Warning"),
                   tr("The imported file contains open vectors, which are not suitable for use with V-carve "
                      "and Pocket toolpaths.\n\nUse the Join command to try to close/merge these vectors."));
    }
    return true;
}

QString QuarvelWindow::askSaveFileName(const QString& caption, const QString& folder, const QString& filter)
{
    return boxOrDefault(&MessageBoxes::saveFileName)(this, caption, folder, filter);
}

void QuarvelWindow::addRecentFile(const QString& path)
{
    m_recentFiles.removeAll(path);
    m_recentFiles.prepend(path);
    updateRecentFileActions();
}

void QuarvelWindow::updateRecentFileActions()
{
    while (m_recentFiles.size() > kRecentFileLimit)
        m_recentFiles.removeLast();
    settings()->setValue("recentFiles", m_recentFiles);
    m_recentFilesMenu->clear();
    m_recentFilesMenu->setEnabled(!m_recentFiles.isEmpty());
    for (const QString& path : m_recentFiles) {
        QAction* action = m_recentFilesMenu->addAction(QFileInfo(path).fileName());
        connect(action, &QAction::triggered, this, [this, path] { openFile(path, true); });
    }
}

void QuarvelWindow::saveSvg()
{
    auto* dialog = new ExportSvgDialog(this, m_document);
    if (dialogrunner::runModal(dialog) != QDialog::Accepted) {
        dialog->deleteLater();
        return;
    }
    QuarvelApp* app = QuarvelApp::instance();
    const QString path = boxOrDefault(&MessageBoxes::exportFileName)(
        this, tr("Save SVG As"), app->lastFolder(), tr("Scalable Vector Graphic (*.svg)"));
    if (path.isEmpty()) {
        dialog->deleteLater();
        return;
    }
    app->setLastFolder(QFileInfo(path).absolutePath());
    int count = 0;
    if (!DocWriters::saveSvgFile(m_document, path, dialog->scope, count)) {
        messageBox(tr("Export SVG"),
                   count > 0 ? tr("The file could not be saved") : tr("Export failed, no vectors to save."));
    }
    dialog->deleteLater();
}

QString QuarvelWindow::getImageFilename()
{
    return boxOrDefault(&MessageBoxes::openFileName)(
        this, tr("Open File"), QuarvelApp::instance()->lastFolder(),
        tr("Image files (*.png *jpg *bmp);;JPG Files (*.jpg *jpeg);;PNG files (*.png);;BMP files (*.bmp)"));
}

void QuarvelWindow::handleCustomUrl(const QString& url)
{
    if (url.startsWith(QLatin1String("file://")))
        openFile(QUrl(url).toLocalFile(), true);
}

// ---- Views, switches, screenshots and web links

bool QuarvelWindow::refitSimulation()
{
    if (!simulationVisible() || !m_simulationView)
        return false;
    m_simulationView->repaint();
    m_simulationView->update();
    m_simulationView->fitToWindow();
    return true;
}

void QuarvelWindow::resetView()
{
    if (simulationVisible() && m_simulationView)
        m_simulationView->resetView();
    else
        m_view->resetView();
}

// The canvas fits twice: the first fit may bring or take away its scroll bars.
void QuarvelWindow::fitViewToJob()
{
    if (refitSimulation())
        return;
    m_view->fitToJob();
    m_view->fitToJob();
}

void QuarvelWindow::fitViewToStock()
{
    if (refitSimulation())
        return;
    m_view->fitToStock();
    m_view->fitToStock();
}

void QuarvelWindow::fitViewToSelection()
{
    if (refitSimulation())
        return;
    m_view->fitToSelection();
    m_view->fitToSelection();
}

void QuarvelWindow::onSnapToGrid()
{
    SnapOptions options;
    options.enabled = m_view->snapEnabled();
    options.grid = !m_view->snapToGrid();
    options.objects = m_view->snapToObjects();
    m_view->setSnapOptions(options);
    m_snapToGridAction->setChecked(m_view->snapToGrid());
}

void QuarvelWindow::onHighResolutionSimulation()
{
    QuarvelApp* app = QuarvelApp::instance();
    const bool high = !app->highResolutionSimulation();
    app->setHighResolutionSimulation(high);
    m_highResolutionAction->setChecked(high);
}

void QuarvelWindow::onUseAngleRendering()
{
    // Stored for the next start only: the running views keep the shaders of their context.
    const bool es = !QuarvelApp::openGlEs();
    QuarvelApp::setOpenGlEs(es);
    m_useAngleAction->setChecked(es);
    messageBox(tr("Rendering System Changed"), tr("Please restart Quarvel for settings to take effect."),
               this);
}

void QuarvelWindow::onRenderDataComplete(tri_vec_ptr triangles)
{
    if (m_simulationView && m_document)
        m_simulationView->modelRenderDataReady(std::move(triangles), m_document->jobSetup().thickness);
}

void QuarvelWindow::onOpenGlError(const QString& message)
{
    // The driver's words are shown as words, never as markup.
    const QString html = "A graphics error has occurred: <b>'" + message.toHtmlEscaped() + "'</b> <br>" +
                         "The 3D renderer will now be disabled. <br/>" +
                         "Please save your work and restart Quarvel. <br/> <br/>" +
                         "High Resolution Simulation has been disabled.";
    boxOrDefault (&MessageBoxes::richMessage)(nullptr, tr("Graphics Error"), html);
    QuarvelApp::instance()->setHighResolutionSimulation(false);
    m_highResolutionAction->setChecked(false);
    showDrawingPage();
}

void QuarvelWindow::onLoadDataError(const QString& message)
{
    messageBox(tr("Graphics Error"), message);
    showDrawingPage();
}

namespace {

QString& screenshotStart()
{
    static QString path;
    return path;
}

} // namespace

QString QuarvelWindow::screenshotPath()
{
    return screenshotStart();
}

QPixmap QuarvelWindow::grabWindowPixmap(QWidget* widget)
{
    widget->update();
    QCoreApplication::processEvents();
    QWidget* top = widget->window();
    if (!top->windowHandle() || !top->windowHandle()->screen())
        return QPixmap();
    // The window's own picture: whatever lies over it on the screen is not the user's to share.
    QPixmap picture = top->grab();
    return picture;
}

void QuarvelWindow::takeScreenshot(QWidget* widget, bool toClipboard)
{
    QString& start = screenshotStart();
    if (start.isEmpty())
        start = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    const QPixmap picture = grabWindowPixmap(widget);
    if (toClipboard) {
        QGuiApplication::clipboard()->setImage(picture.toImage());
        messageBox(tr("Screenshot"), tr("Screenshot copied to clipboard"));
        return;
    }
    const QString path =
        boxOrDefault(&MessageBoxes::saveFileName)(widget, tr("Save Screenshot"), start, tr("Images (*.png)"));
    if (path.isEmpty())
        return;
    picture.save(path);
    start = path;
}

const char* QuarvelWindow::platformName()
{
#if defined(Q_OS_MACOS)
    return "osx";
#elif defined(Q_OS_WIN)
    return "windows";
#else
    return "linux";
#endif
}

QUrl QuarvelWindow::webLink(bool mainSite, const char* path)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(mainSite ? QStringLiteral("www.brennick.com") : QStringLiteral("my.brennick.com"));
    url.setPath(QString::fromLatin1(path));
    url.setQuery(QStringLiteral("app=qv&platform=%1&buildnum=%2")
                     .arg(QString::fromLatin1(platformName()))
                     .arg(QuarvelApp::kBuildNumber));
    return url;
}

bool QuarvelWindow::openWebPage(const QUrl& url)
{
    // Without a browser the desktop only writes to the log; the user must learn where to go.
    if (openUrl(url))
        return true;
    vx::LogWarning("Could not open " + url.toString().toStdString());
    messageBox(tr("Web Page"),
               tr("No web browser could open the page. Its address is:\n\n%1").arg(url.toString()), this);
    return false;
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
