#pragma once
// The main window: the left column (the panes, or the form of the running command), the design
// view and the simulation page, the menus and keys. The window builds its widgets and wires its
// parts, each owning the actions of its job: the command dispatch with the keys that run commands
// by name (CommandDispatcher), the docked pane (PaneDock), the title, geometry and closing
// (WindowFrame), the central page (CentralPages), files (FileActions), undo (UndoActions), the
// clipboard and drops (ClipboardActions), the selection (SelectionActions), tools and posts
// (ToolsAndPosts), views (ViewActions) and help (HelpActions). Its boxes and outside effects
// (WindowBoxes) are its own, handed to the parts.

#include "app/WindowBoxes.h"
#include "canvas/CommandResult.h"
#include "canvas/CommandWindow.h"
#include "canvas/DocScene.h"
#include "commands/base/CadCommandEx.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class CADDoc;
class CADView;
class CentralPages;
class ClipboardActions;
class CommandDispatcher;
class FileActions;
class HelpActions;
class LayersAndLibrary;
class LayerList;
class PaneDock;
class QMenu;
class QScrollArea;
class QSplitter;
class QStackedWidget;
class SelectionActions;
class ToolsAndPosts;
class UndoActions;
class ViewActions;
class WebSocketServer;
class WindowFrame;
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
    static constexpr int kLeftPaneWidth = 300;

    // Opens START_FILE at the end of construction when it is not empty. BOXES are the window's
    // boxes and outside effects; a member left empty keeps the real one.
    explicit QuarvelWindow(const QString& startFile = QString(), WindowBoxes boxes = WindowBoxes());
    // Closing the window closes the program: the commands' waits unwind.
    ~QuarvelWindow() override;

    // The parts.
    CommandDispatcher& commands() const { return *m_commands; }
    PaneDock& dock() const { return *m_dock; }
    WindowFrame& frame() const { return *m_frame; }
    CentralPages& pages() const { return *m_pages; }
    FileActions& files() const { return *m_files; }
    UndoActions& undoActions() const { return *m_undo; }
    ClipboardActions& clipboardActions() const { return *m_clipboard; }
    SelectionActions& selection() const { return *m_selection; }
    LayersAndLibrary& layersAndLibrary() const { return *m_layersAndLibrary; }
    ToolsAndPosts& toolsAndPosts() const { return *m_toolsAndPosts; }
    ViewActions& views() const { return *m_views; }
    HelpActions& help() const { return *m_help; }
    // The boxes the window and its parts use; a test sets their members.
    WindowBoxes& boxes() { return m_boxes; }

    // Runs the command at once, shows an error or a warning it gives back and runs the command
    // it chains to; an interactive command returns only when it has ended. The outcome is the
    // last command's.
    CommandResult runCommand(const QString& name, const QStringList& parameters = {});
    bool isClosing() const { return m_closing; }

    // The document the window works on: its own, unless another has been lent to it.
    CADDoc* document() const override { return m_document; }
    // Shows DOC (not owned; null for none) in place of the current document.
    void setDocument(CADDoc* doc);
    // The scene of the document shown; the scene belongs to the document.
    DocScene* scene() const { return m_scene; }
    // Page 1 of the view stack is the simulation; showing it repaints and fits the view. Both
    // report the page through simulationVisibleChanged on every call.
    bool simulationVisible() const;
    bool isDrawingVisible() const { return !simulationVisible(); }

    QStackedWidget* leftStack() const { return m_leftStack; }
    QStackedWidget* viewStack() const { return m_viewStack; }
    QScrollArea* dockArea() const { return m_dockArea; }
    QWidget* leftPane() const { return m_leftPane; }
    // The layers panel on the left pane's design tab; null once the pane is gone.
    LayerList* layerList() const;
    QMenu* fileMenu() const { return m_fileMenu; }
    QMenu* helpMenu() const { return m_helpMenu; }
    WebSocketServer* webSocketServer() const { return m_webSocketServer; }

    // What the commands, panes and views ask of the window.
    QWidget* widget() override { return this; }
    CADView* view() const override { return m_view; }
    CadCommandEx* currentCommand() const override;
    bool commandAvailable(const QString& name, const QStringList& parameters = {}) override;
    // Queued for the 100 ms command timer, which serves them in order once no command that is
    // not passive is running.
    Q_INVOKABLE void enqueueCommand(const QString& name, const QStringList& parameters = {}) override;
    void tryRunCommand(const QString& name, const QStringList& parameters) override;
    void cursorMoved(double x, double y) override;
    void cursorExit() override;
    void commitCanvasEdit(const QVector<std::shared_ptr<DocElementEx>>& elements,
                          const std::vector<ElementGeometryPtr>& geometries) override;
    void nudgeSelection(double dx, double dy) override;
    // The running command has its say first; an UndoBlocked command stops it.
    void undo() override;
    void messageBoxError(const QString& title, const QString& text, QWidget* parent) override;
    void messageBox(const QString& title, const QString& text) override;
    bool messageBoxQuestion(const QString& title, const QString& text) override;
    // The form of a running command in the left column, one at a time, owned by the command
    // that docked it. Misuse shows a box and is refused.
    bool dockPane(QWidget* pane, CadCommandEx* owner) override;
    void releasePane(CadCommandEx* owner) override;
    QString askSaveFileName(const QString& caption, const QString& folder, const QString& filter) override;
    QString askOpenFileName(const QString& caption, const QString& folder, const QString& filter) override;
    void addRecentFile(const QString& path) override;
    sim::SimulationWidget* simulationWidget() const override { return m_simulationView; }
    void setShowDrawing(bool showDrawing) override { setSimulationVisible(!showDrawing); }
    void setSimulationVisible(bool visible) override;
    QMetaObject::Connection onAboutToClose(QObject* context, std::function<void()> handler) override
    {
        return connect(this, &QuarvelWindow::aboutToClose, context, std::move(handler));
    }
    QMetaObject::Connection onEndCommands(QObject* context, std::function<void()> handler) override
    {
        return connect(this, &QuarvelWindow::endCommands, context, std::move(handler));
    }

    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void endCommands();
    void simulationVisibleChanged(bool visible);
    void newDocument();
    void aboutToClose();

public slots:
    // The import commands ask for it by name.
    void fitViewToJob() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildBody();
    void buildMenus();
    void connectDocument();

    std::unique_ptr<CADDoc> m_ownDocument;
    CADDoc* m_document = nullptr;
    QString m_startFile;
    bool m_closing = false;
    WindowBoxes m_boxes;
    std::unique_ptr<WindowFrame> m_frame;
    std::unique_ptr<CentralPages> m_pages;
    std::unique_ptr<CommandDispatcher> m_commands;
    std::unique_ptr<PaneDock> m_dock;
    std::unique_ptr<FileActions> m_files;
    std::unique_ptr<UndoActions> m_undo;
    std::unique_ptr<ClipboardActions> m_clipboard;
    std::unique_ptr<SelectionActions> m_selection;
    std::unique_ptr<LayersAndLibrary> m_layersAndLibrary;
    std::unique_ptr<ToolsAndPosts> m_toolsAndPosts;
    std::unique_ptr<ViewActions> m_views;
    std::unique_ptr<HelpActions> m_help;
    QMenu* m_fileMenu = nullptr;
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
    QList<QMetaObject::Connection> m_documentConnections;
};
