#pragma once
// The main window: the left column (the panes, or the form of the running command), the design
// view and the simulation page, the menus and keys. Its services are parts of their own, each
// owned here: the command dispatch and queue (CommandDispatcher), the docked pane (PaneDock), the
// boxes and outside effects (WindowBoxes, which a test installs in place of the real ones), the
// title, geometry and closing (WindowFrame), the document's signals (DocumentSlots), undo,
// clipboard and drops (UndoClipboardSlots), editing (EditingSlots), files (FileSlots) and views
// (ViewSlots). The window wires them and forwards its public functions to them.

#include "app/ClipboardState.h"
#include "app/CommandDispatcher.h"
#include "app/FileSlots.h"
#include "app/WindowBoxes.h"
#include "app/WindowFrame.h"
#include "canvas/CommandResult.h"
#include "canvas/CommandWindow.h"
#include "canvas/DocScene.h"
#include "commands/base/CadCommandEx.h"
#include "relief/RenderMesh.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>
#include <string>

class CADDoc;
class CADView;
class CPostJavaScript;
class DocumentSlots;
class EditingSlots;
class PaneDock;
class QMenu;
class qvTool;
class DocScene;
class LayerList;
class QAction;
class QShortcut;
class QScrollArea;
class QSplitter;
class QStackedWidget;
class UndoClipboardSlots;
class ViewSlots;
class WebSocketServer;
namespace sim {
class SimulationWidget;
}

class QuarvelWindow;
// The one main window of the program, set by the start-up right after its construction.
extern QPointer<QuarvelWindow> mainWindow;

class QuarvelWindow : public QMainWindow, public CommandWindow
{
    Q_OBJECT
    Q_PROPERTY(bool simulationVisible READ simulationVisible WRITE setSimulationVisible NOTIFY
                   simulationVisibleChanged)
public:
    using Dispatch = CommandDispatcher::Dispatch;
    // A key of the window that runs a command by name: Qt's key code with its modifiers.
    struct CommandKey
    {
        int key;
        const char* command;
    };
    // In the order the window makes them.
    static const std::vector<CommandKey>& commandKeys();
    // The web pages of the help menu: fixed https addresses with the program's query.
    static QUrl webLink(bool mainSite, const char* path);
    static const char* platformName();

    static constexpr int kCommandInterval = CommandDispatcher::kCommandInterval;
    static constexpr int kLeftPaneWidth = 300;
    static constexpr int kCommandLogLimit = CommandDispatcher::kCommandLogLimit;
    // Settings writes during a drag-resize reach the file at most this often.
    static constexpr int kSettingsSyncInterval = WindowFrame::kSettingsSyncInterval;
    static constexpr int kRecentFileLimit = FileSlots::kRecentFileLimit;

    // Opens START_FILE at the end of construction when it is not empty.
    explicit QuarvelWindow(const QString& startFile = QString());
    // Closing the window closes the program: the commands' waits unwind.
    ~QuarvelWindow() override;

    QWidget* widget() override { return this; }
    CADView* view() const override { return m_view; }
    // The scene of the document shown; the scene belongs to the document.
    DocScene* scene() const { return m_scene; }
    // The command this window runs at present (the innermost one), or null.
    CadCommandEx* currentCommand() const override { return m_commands->currentCommand(); }

    // Runs the command at once, shows an error or a warning it gives back and runs the command
    // it chains to; an interactive command returns only when it has ended. The outcome is the
    // last command's.
    Q_INVOKABLE CommandResult runCommand(const QString& name);
    Q_INVOKABLE CommandResult runCommand(const QString& name, const QStringList& parameters);
    CommandResult runCommandWithParameter(const QString& name, const QString& parameter);
    // Queued for the 100 ms command timer, which serves them in order once no command that is
    // not passive is running.
    Q_INVOKABLE void enqueueCommand(const QString& name, const QString& parameter);
    Q_INVOKABLE void enqueueCommand(const QString& name, const QStringList& parameters = {}) override;
    // Whether the command exists and would run with these parameters (running ones aside).
    bool commandAvailable(const QString& name, const QStringList& parameters = {}) override;

    // In place of the registry; an empty hook gives the registry back.
    void setDispatch(Dispatch dispatch) { m_commands->setDispatch(std::move(dispatch)); }
    const QVector<CommandRequest>& commandQueue() const { return m_commands->queue(); }
    // The latest requests runCommand was given (at least the last 500), in order.
    const QVector<CommandRequest>& commandLog() const { return m_commands->log(); }
    // A command that is not passive is running: the queue waits.
    Q_INVOKABLE bool isCommandRunning() const;
    bool isClosing() const { return m_closing; }

    // The form of a running command in the left column, one at a time, owned by the command
    // that docked it. Misuse shows a box and is refused.
    bool dockPane(QWidget* pane, CadCommandEx* owner) override;
    bool undockPane(CadCommandEx* owner);
    // Undocks when OWNER owns the docked pane; silent otherwise.
    void releasePane(CadCommandEx* owner) override;
    QWidget* dockedPane() const;
    CadCommandEx* dockedPaneOwner() const;

    // The boxes in use (WindowBoxes::current()). They use nothing of the window: any parent, or none.
    static void showMessageBox(const QString& title, const QString& text, QWidget* parent = nullptr);
    static void showMessageBoxError(const QString& title, const QString& text, QWidget* parent = nullptr);
    static bool showMessageBoxQuestion(const QString& title, const QString& text, QWidget* parent = nullptr);
    void messageBoxError(const QString& title, const QString& text, QWidget* parent) override;
    Q_INVOKABLE void messageBoxError(const QString& title, const QString& text);
    Q_INVOKABLE void messageBox(const QString& title, const QString& text, QWidget* parent);
    Q_INVOKABLE void messageBox(const QString& title, const QString& text) override;
    bool messageBoxQuestion(const QString& title, const QString& text) override;
    // The design view's drag of the selection and its arrow-key nudge, as undo entries.
    void commitCanvasEdit(const QVector<std::shared_ptr<DocElementEx>>& elements,
                          const std::vector<ElementGeometryPtr>& geometries) override;
    void nudgeSelection(double dx, double dy) override;
    // The save-file dialog through the boxes in use.
    QString askSaveFileName(const QString& caption, const QString& folder, const QString& filter) override;

    // Opens PATH as the design (a DXF through "ImportDXF"), after the save prompt when asked for.
    // True when the design now holds the file (the DXF: when its command ran without error).
    bool openFile(const QString& path, bool savePrompt);
    // The Open dialog, then openFile.
    Q_INVOKABLE void openFile();
    // Newest first, at most five, stored under "recentFiles".
    const QStringList& recentFiles() const { return m_files->recentFiles(); }
    QMenu* recentFilesMenu() const { return m_files->recentFilesMenu(); }
    // An image file the user picks; empty when cancelled.
    Q_INVOKABLE QString getImageFilename();
    // A tool the user picks from the library browser, a copy the caller owns; null when none.
    Q_INVOKABLE qvTool* selectTool();
    // The post-processor to write G-code with: the stored one when it still loads and ALWAYS_ASK is
    // false, else the user's choice; empty when none.
    std::shared_ptr<CPostJavaScript> selectPostProcessor(QWidget* parent, bool alwaysAsk);

    // Screenshots of WIDGET's window: to the clipboard, or to a PNG file the user names.
    void takeScreenshot(QWidget* widget, bool toClipboard);
    // The window as it shows, size × device pixel ratio; other windows over it are not in it.
    static QPixmap grabWindowPixmap(QWidget* widget);
    // The first save dialog of a run opens in the download folder, later ones at the last name.
    static QString screenshotPath();

    // A window shortcut running NAME; the key alone, or a whole sequence.
    void addKeyShortcut(int key, const QString& name);
    void addSequenceShortcut(const QKeySequence& sequence, const QString& name);
    // Menu entries that run a command by name are enabled while the registry knows the name;
    // until then they stay disabled with the name as tool tip.
    void updateCommandActions();
    QMenu* fileMenu() const { return m_fileMenu; }
    QMenu* editMenu() const { return m_editMenu; }
    QMenu* viewMenu() const { return m_viewMenu; }
    QMenu* helpMenu() const { return m_helpMenu; }

    // The document the window works on: its own, unless another has been lent to it.
    CADDoc* document() const override { return m_document; }
    // Shows DOC (not owned; null for none) in place of the current document.
    void setDocument(CADDoc* doc);
    ClipboardState& clipboard();
    QAction* pasteAction() const { return m_pasteAction; }
    QString startFile() const { return m_startFile; }

    QStackedWidget* leftStack() const { return m_leftStack; }
    QStackedWidget* viewStack() const { return m_viewStack; }
    QScrollArea* dockArea() const { return m_dockArea; }
    QWidget* leftPane() const { return m_leftPane; }
    // The layers panel on the left pane's design tab; null once the pane is gone.
    LayerList* layerList() const;
    sim::SimulationWidget* simulationView() const { return m_simulationView; }
    // For the commands that drive the simulation.
    sim::SimulationWidget* getSimulationView() const { return m_simulationView; }
    sim::SimulationWidget* simulationWidget() const override { return m_simulationView; }
    QMetaObject::Connection onAboutToClose(QObject* context, std::function<void()> handler) override
    {
        return connect(this, &QuarvelWindow::aboutToClose, context, std::move(handler));
    }
    QMetaObject::Connection onEndCommands(QObject* context, std::function<void()> handler) override
    {
        return connect(this, &QuarvelWindow::endCommands, context, std::move(handler));
    }
    // Page 1 of the view stack is the simulation; showing it repaints and fits the view. Both
    // report the page through simulationVisibleChanged on every call.
    bool simulationVisible() const;
    bool isDrawingVisible() const { return !simulationVisible(); }
    WebSocketServer* webSocketServer() const { return m_webSocketServer; }

    // True when the caller may go on: nothing to save, discarded, or saved.
    bool maybeSave();
    void updateTitle();
    static QString applicationTitle() { return WindowFrame::applicationTitle(); }
    void saveSizeAndPos();
    void restoreSizeAndPos();
    // Shrinks and moves the window, frame included, onto the screen it opens on.
    void keepOnScreen();
    // A window not yet shown has no frame: what a title bar and a border take, in pixels.
    static constexpr int kTitleAllowance = WindowFrame::kTitleAllowance;
    static constexpr int kFrameAllowance = WindowFrame::kFrameAllowance;

    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void endCommands();
    void simulationVisibleChanged(bool visible);
    void newDocument();
    void aboutToClose();

public slots:
    void onCommandTimer();
    // runCommand, its outcome dropped.
    void tryRunCommand(const QString& name, const QStringList& parameters) override;
    void cursorMoved(double x, double y) override;
    void cursorExit() override;
    // The running command has its say first; an UndoBlocked command stops both.
    void undo() override;
    void redo();
    void undoChanged();
    void copy();
    void cut();
    void paste();
    void duplicate();
    void copyChanged();
    void clipboardChanged();
    void deleteSelected();
    void onLayerCommand();
    void onLibraryCommand();
    void onSelectCircles();
    void onSelectOpenVectors();
    void onSelectSmallRegions();
    void onToolDatabaseAction();
    void onPostProcessorAction();
    void onExit();
    void newFile();
    void newWindow();
    void open();
    void addRecentFile(const QString& path) override;
    void updateRecentFileActions();
    void saveSvg();
    // A URL the operating system hands over: a "file://" one is opened, others are ignored.
    void handleCustomUrl(const QString& url);
    void about();
    void showAbout() { about(); }
    void documentWasModified();
    void onFileLoaded();
    void documentFileClosing();
    void hideSimulation();
    void setShowDrawing(bool showDrawing) override;
    void setSimulationVisible(bool visible) override;
    void resetView();
    void fitViewToJob() override;
    void fitViewToStock();
    void fitViewToSelection();
    void onSnapToGrid();
    void onHighResolutionSimulation();
    void onUseAngleRendering();
    void onRenderDataComplete(tri_vec_ptr triangles);
    void onOpenGlError(const QString& message);
    void onLoadDataError(const QString& message);
    // Opens URL in the browser; when none could, says so with the address. False then.
    bool openWebPage(const QUrl& url);
    void showHelp();
    void help() { showHelp(); }
    void showWebsite();
    void showUpdates();
    void reliefCalculationProgress(int value, int maximum);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildBody();
    void createActions();
    void createMenus();
    QAction* commandAction(const QString& text, const char* command, QKeySequence key = {},
                           const QString& statusTip = {});
    void connectDocument();

    std::unique_ptr<CADDoc> m_ownDocument;
    CADDoc* m_document = nullptr;
    // The G-code save's post chooser before this window put in its own.
    std::function<std::shared_ptr<CPostJavaScript>(QWidget*)> m_previousPostSelector;
    QString m_startFile;
    bool m_closing = false;
    const WindowBoxes& m_boxes = WindowBoxes::current();
    std::unique_ptr<WindowFrame> m_frame;
    std::unique_ptr<DocumentSlots> m_pages;
    std::unique_ptr<CommandDispatcher> m_commands;
    std::unique_ptr<UndoClipboardSlots> m_undoClipboard;
    std::unique_ptr<PaneDock> m_dock;
    std::unique_ptr<EditingSlots> m_editing;
    std::unique_ptr<FileSlots> m_files;
    std::unique_ptr<ViewSlots> m_views;
    QAction* m_copyAction = nullptr;
    QAction* m_cutAction = nullptr;
    QAction* m_pasteAction = nullptr;
    QAction* m_undoAction = nullptr;
    QAction* m_redoAction = nullptr;
    QAction* m_duplicateAction = nullptr;
    QAction* m_newAction = nullptr;
    QAction* m_newWindowAction = nullptr;
    QAction* m_openAction = nullptr;
    QAction* m_saveAction = nullptr;
    QAction* m_saveAsAction = nullptr;
    QAction* m_printAction = nullptr;
    QAction* m_exportSvgAction = nullptr;
    QAction* m_exportPngAction = nullptr;
    QAction* m_exitAction = nullptr;
    QAction* m_selectAllAction = nullptr;
    QAction* m_unselectAllAction = nullptr;
    QAction* m_showLayersAction = nullptr;
    QAction* m_showLibraryAction = nullptr;
    QAction* m_resetViewAction = nullptr;
    QAction* m_fitJobAction = nullptr;
    QAction* m_fitStockAction = nullptr;
    QAction* m_fitSelectionAction = nullptr;
    QAction* m_aboutAction = nullptr;
    QAction* m_helpAction = nullptr;
    QAction* m_updatesAction = nullptr;
    QAction* m_websiteAction = nullptr;
    QAction* m_toolDatabaseAction = nullptr;
    QAction* m_postProcessorAction = nullptr;
    QAction* m_snapToGridAction = nullptr;
    QAction* m_highResolutionAction = nullptr;
    QAction* m_useAngleAction = nullptr;
    QList<QAction*> m_commandActions;
    QList<QShortcut*> m_shortcuts;
    QMenu* m_fileMenu = nullptr;
    QMenu* m_editMenu = nullptr;
    QMenu* m_viewMenu = nullptr;
    QMenu* m_helpMenu = nullptr;
    QSplitter* m_splitter = nullptr;
    QStackedWidget* m_leftStack = nullptr;
    QStackedWidget* m_viewStack = nullptr;
    QScrollArea* m_dockArea = nullptr;
    QWidget* m_leftPane = nullptr;
    QPointer<LayerList> m_layerList;
    QPointer<DocScene> m_scene;
    CADView* m_view = nullptr;
    sim::SimulationWidget* m_simulationView = nullptr;
    WebSocketServer* m_webSocketServer = nullptr;
    int m_leftPaneWidth = kLeftPaneWidth;
    QList<QMetaObject::Connection> m_documentConnections;
};
