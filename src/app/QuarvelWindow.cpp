#include "app/QuarvelWindow.h"

#include "actions/ElementActions.h"
#include "actions/ReplaceGeometry.h"

#include "base/logging.h"
#include "canvas/CADView.h"
#include "canvas/DocScene.h"
#include "commands/base/CommandManager.h"
#include "dialogs/ColorPickerDialog.h"
#include "docfile/DocumentSave.h"
#include "document/CADDoc.h"
#include "layerui/LayerList.h"
#include "links/WebSocketServer.h"
#include "relief/RenderMesh.h"
#include "relief/qvArtDoc.h"
#include "shell/QuarvelApp.h"
#include "simulation/SimulationWidget.h"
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
#include <QGraphicsSceneDragDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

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
    return boxes;
}

QuarvelWindow::MessageBoxes& messageBoxes()
{
    static QuarvelWindow::MessageBoxes boxes = defaultBoxes();
    return boxes;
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

    statusBar()->show();
    QFont statusFont(QStringLiteral("Roboto Mono"));
    statusFont.setStyleHint(QFont::Monospace);
    statusFont.setPixelSize(12);
    statusBar()->setFont(statusFont);

    buildBody();

    restoreGeometry(settings()->value("windowGeometry").toByteArray());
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

    registerRenderMeshTypes();

    auto* leftPane = new QTabWidget(this);
    for (const char* title : {"Design", "Model", "Toolpaths"})
        leftPane->addTab(new QWidget, tr(title));
    // The layers panel stays in view on the design tab, bound to the document shown.
    auto* designPage = leftPane->widget(0);
    auto* designColumn = new QVBoxLayout(designPage);
    m_layerList = new LayerList(designPage);
    m_layerList->setObjectName(QStringLiteral("layerList"));
    designColumn->addWidget(m_layerList);
    m_leftPane = leftPane;
    connect(leftPane, &QObject::destroyed, this, [this] { m_leftPane = nullptr; });
    m_leftStack->addWidget(leftPane);
    m_leftStack->addWidget(m_dockArea);

    setCentralWidget(m_splitter);
    resize(1200, 700);

    m_copyAction = new QAction(tr("Copy"), this);
    m_copyAction->setShortcut(QKeySequence::Copy);
    m_cutAction = new QAction(tr("Cut"), this);
    m_cutAction->setShortcut(QKeySequence::Cut);
    m_pasteAction = new QAction(tr("Paste"), this);
    m_pasteAction->setShortcut(QKeySequence::Paste);
    m_undoAction = new QAction(tr("Undo"), this);
    m_undoAction->setShortcut(QKeySequence::Undo);
    m_redoAction = new QAction(tr("Redo"), this);
    m_redoAction->setShortcut(QKeySequence::Redo);
    auto* quitAction = new QAction(tr("Exit"), this);
    quitAction->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_Q));
    addActions({m_copyAction, m_cutAction, m_pasteAction, m_undoAction, m_redoAction, quitAction});
    connect(m_copyAction, &QAction::triggered, this, &QuarvelWindow::copy);
    connect(m_cutAction, &QAction::triggered, this, &QuarvelWindow::cut);
    connect(m_pasteAction, &QAction::triggered, this, &QuarvelWindow::paste);
    connect(m_undoAction, &QAction::triggered, this, &QuarvelWindow::undo);
    connect(m_redoAction, &QAction::triggered, this, &QuarvelWindow::redo);
    connect(quitAction, &QAction::triggered, this, [this] {
        saveSizeAndPos();
        QApplication::closeAllWindows();
    });

    updateTitle();
    restoreSizeAndPos();
    setDocument(m_document);

    emit newDocument();
    setUnifiedTitleAndToolBarOnMac(true);
    m_viewStack->setCurrentIndex(0);
    emit simulationVisibleChanged(false);

    // The start file stays with the window until the file opening takes it.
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
}

void QuarvelWindow::connectDocument()
{
    CADDoc* doc = m_document;
    m_documentConnections << connect(doc, &CADDoc::toolpathChanged, this, &QuarvelWindow::hideSimulation)
                          << connect(doc, &CADDoc::fileChanged, this, &QuarvelWindow::documentWasModified)
                          << connect(doc, &CADDoc::fileLoaded, this, &QuarvelWindow::onFileLoaded)
                          << connect(doc, &CADDoc::closeCurrentFile, this,
                                     &QuarvelWindow::documentFileClosing);
    // Held only while connecting: the document keeps its relief.
    if (const std::shared_ptr<qvArtDoc> relief = doc->artDoc()) {
        m_documentConnections << connect(relief.get(), &qvArtDoc::calculationProgress, this,
                                         &QuarvelWindow::reliefCalculationProgress);
    }
}

QuarvelWindow::~QuarvelWindow()
{
    m_closing = true;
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
    m_dockedPane->resize(m_dockArea->viewport()->width(), m_dockedPane->sizeHint().height());
    // The first resize may bring or take away the scroll bar, which changes the viewport.
    m_dockedPane->resize(m_dockArea->viewport()->width(), m_dockedPane->sizeHint().height());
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

bool QuarvelWindow::dockCommandPane(QWidget* pane, CommandInput* owner)
{
    return dockPane(pane, dynamic_cast<CadCommandEx*>(owner));
}

void QuarvelWindow::releaseCommandPane(CommandInput* owner)
{
    if (auto* command = dynamic_cast<CadCommandEx*>(owner))
        releasePane(command);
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
    if (box.clickedButton() == openData)
        QDesktopServices::openUrl(QUrl::fromLocalFile(app->dataFolder()));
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
    if (m_viewStack->currentIndex() != 0) {
        m_viewStack->setCurrentIndex(0);
        emit simulationVisibleChanged(false);
    }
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
        m_reliefProgress->close();
        return;
    }
    m_reliefProgress->setMaximum(maximum);
    m_reliefProgress->setValue(value);
    if (!m_reliefProgress->isVisible())
        m_reliefProgress->show();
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
    double factor = 1.0;
    QString suffix = "mm";
    if (m_document && !m_document->displayMM()) {
        factor = 1.0 / 25.4;
        suffix = "in";
    }
    statusBar()->showMessage(
        QString("X: %1 %3  Y: %2 %3")
            .arg(QString::number(x * factor, 'f', 3), QString::number(y * factor, 'f', 3), suffix));
}

void QuarvelWindow::cursorExit()
{
    statusBar()->clearMessage();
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
