#pragma once
// The main window: the left column (the panes, or the form of the running command), the design
// view and the simulation page, the command dispatch by name with its refusal rules, chaining and
// the 100 ms queue, the three message boxes, the window title and the kept geometry. A test may
// put a dispatch hook in the registry's place and its own boxes in place of the modal ones.

#include "app/ClipboardState.h"
#include "canvas/CommandResult.h"
#include "canvas/CommandWindow.h"
#include "canvas/DocScene.h"
#include "commands/base/CadCommandEx.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <functional>
#include <memory>
#include <string>

class CADDoc;
class CADView;
class DocScene;
class LayerList;
class QAction;
class QOpenGLWidget;
class QProgressDialog;
class QScrollArea;
class QSplitter;
class QStackedWidget;
class WebSocketServer;
namespace sim {
class SimulationWidget;
}

class QuarvelWindow : public QMainWindow, public CommandWindow
{
    Q_OBJECT
public:
    using Dispatch = std::function<CommandResult(QuarvelWindow*, const QString&, const QStringList&)>;
    // Every modal box the window shows, and the save prompt; tests put their own in. An empty
    // member keeps the real box.
    struct MessageBoxes
    {
        std::function<void(QWidget* parent, const QString& title, const QString& text)> error;
        std::function<void(QWidget* parent, const QString& title, const QString& text)> message;
        std::function<bool(QWidget* parent, const QString& title, const QString& text)> question;
        // The save prompt on close: Save, Discard or Cancel.
        std::function<QMessageBox::StandardButton(QWidget* parent, const QString& text,
                                                  const QString& informativeText)>
            saveChanges;
        // The file dialog of a first save; empty for cancelled.
        std::function<QString(QWidget* parent, const QString& caption, const QString& folder,
                              const QString& filter)>
            saveFileName;
    };
    // Writes the document to its file path; false when it could not.
    using DocumentSaver = std::function<bool(CADDoc* doc, const QString& path)>;

    static constexpr int kCommandInterval = 100;
    static constexpr int kLeftPaneWidth = 300;
    static constexpr int kCommandLogLimit = 1000;
    // Settings writes during a drag-resize reach the file at most this often.
    static constexpr int kSettingsSyncInterval = 500;

    // Opens START_FILE at the end of construction when it is not empty.
    explicit QuarvelWindow(const QString& startFile = QString());
    // Closing the window closes the program: the commands' waits unwind.
    ~QuarvelWindow() override;

    QWidget* widget() override { return this; }
    CADView* view() const override { return m_view; }
    // The scene of the document shown; the scene belongs to the document.
    DocScene* scene() const { return m_scene; }
    // The command this window runs at present (the innermost one), or null.
    CadCommandEx* currentCommand() const override { return m_currentCommand; }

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
    bool commandAvailable(const QString& name, const QStringList& parameters = {});

    // In place of the registry; an empty hook gives the registry back.
    void setDispatch(Dispatch dispatch) { m_dispatch = std::move(dispatch); }
    const QVector<CommandRequest>& commandQueue() const { return m_commandQueue; }
    // The latest requests runCommand was given (at least the last 500), in order.
    const QVector<CommandRequest>& commandLog() const { return m_commandLog; }
    // A command that is not passive is running: the queue waits.
    Q_INVOKABLE bool isCommandRunning() const;
    bool isClosing() const { return m_closing; }

    // The form of a running command in the left column, one at a time, owned by the command
    // that docked it. Misuse shows a box and is refused.
    bool dockPane(QWidget* pane, CadCommandEx* owner) override;
    bool undockPane(CadCommandEx* owner);
    // Undocks when OWNER owns the docked pane; silent otherwise.
    void releasePane(CadCommandEx* owner) override;
    QWidget* dockedPane() const { return m_dockedPane; }
    CadCommandEx* dockedPaneOwner() const { return m_dockedPaneOwner; }

    // The boxes. They use nothing of the window: any parent, or none.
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
    // Returns the boxes in use before.
    static MessageBoxes setMessageBoxes(MessageBoxes boxes);
    // Returns the saver in use before. The first window puts in the design file's save when none is
    // set; without one a save fails.
    static DocumentSaver setDocumentSaver(DocumentSaver saver);

    // The document the window works on: its own, unless another has been lent to it.
    CADDoc* document() const { return m_document; }
    // Shows DOC (not owned; null for none) in place of the current document.
    void setDocument(CADDoc* doc);
    ClipboardState& clipboard() { return m_clipboard; }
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
    // Page 1 of the view stack is the simulation; showing it repaints and fits the view. Both
    // report the page through simulationVisibleChanged on every call.
    bool simulationVisible() const;
    bool isDrawingVisible() const { return !simulationVisible(); }
    WebSocketServer* webSocketServer() const { return m_webSocketServer; }

    // True when the caller may go on: nothing to save, discarded, or saved.
    bool maybeSave();
    void updateTitle();
    static QString applicationTitle() { return QStringLiteral("Quarvel"); }
    void saveSizeAndPos();
    void restoreSizeAndPos();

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
    void copy();
    void cut();
    void paste();
    void clipboardChanged();
    void about();
    void showAbout() { about(); }
    void documentWasModified();
    void onFileLoaded();
    void documentFileClosing();
    void hideSimulation();
    void setShowDrawing(bool showDrawing);
    void setSimulationVisible(bool visible);
    void reliefCalculationProgress(int value, int maximum);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The core: runs NAME and every command the outcomes chain to. NAME and PARAMETERS are
    // overwritten by each next command.
    CommandResult dispatchCommand(QString& name, QStringList& parameters);
    bool wouldRefuse(const QString& name) const;
    void undoStep(bool isUndo);
    void buildBody();
    void connectDocument();
    void fitDockedPane();
    void undockNow();
    void syncSettings();

    std::unique_ptr<CADDoc> m_ownDocument;
    CADDoc* m_document = nullptr;
    QVector<CommandRequest> m_commandQueue;
    QVector<CommandRequest> m_commandLog;
    QTimer* m_commandTimer = nullptr;
    Dispatch m_dispatch;
    bool m_busy = false;
    CadCommandEx* m_currentCommand = nullptr;
    ClipboardState m_clipboard;
    QString m_startFile;
    QAction* m_copyAction = nullptr;
    QAction* m_cutAction = nullptr;
    QAction* m_pasteAction = nullptr;
    QAction* m_undoAction = nullptr;
    QAction* m_redoAction = nullptr;
    QProgressDialog* m_reliefProgress = nullptr;
    QSplitter* m_splitter = nullptr;
    QStackedWidget* m_leftStack = nullptr;
    QStackedWidget* m_viewStack = nullptr;
    QScrollArea* m_dockArea = nullptr;
    QWidget* m_leftPane = nullptr;
    QPointer<LayerList> m_layerList;
    QWidget* m_dockedPane = nullptr;
    CadCommandEx* m_dockedPaneOwner = nullptr;
    // The context of the docked panes' destroyed handlers.
    QObject* m_paneWatch = nullptr;
    QPointer<DocScene> m_scene;
    CADView* m_view = nullptr;
    sim::SimulationWidget* m_simulationView = nullptr;
    WebSocketServer* m_webSocketServer = nullptr;
    int m_leftPaneWidth = kLeftPaneWidth;
    bool m_firstActivationSeen = false;
    bool m_closing = false;
    QElapsedTimer m_lastSettingsSync;
    QTimer* m_settingsSyncTimer = nullptr;
    QList<QMetaObject::Connection> m_documentConnections;
};
