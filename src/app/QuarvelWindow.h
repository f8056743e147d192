#pragma once
// The main window: the design view, the command queue and the dispatch of commands by name through
// the command registry. A test may put a dispatch hook in the registry's place.

#include "app/ClipboardState.h"
#include "canvas/CommandResult.h"
#include "canvas/CommandWindow.h"
#include "canvas/DocScene.h"
#include "commands/base/CadCommandEx.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <functional>

class CADDoc;
class CADView;
class DocScene;
class QAction;

class QuarvelWindow : public QMainWindow, public CommandWindow
{
    Q_OBJECT
public:
    using Dispatch = std::function<CommandResult(QuarvelWindow*, const QString&, const QStringList&)>;
    // The boxes the window shows; tests put their own in.
    struct MessageBoxes
    {
        std::function<void(QWidget* parent, const QString& title, const QString& text)> error;
        std::function<void(QWidget* parent, const QString& title, const QString& text)> message;
        std::function<bool(QWidget* parent, const QString& title, const QString& text)> question;
    };

    explicit QuarvelWindow(QWidget* parent = nullptr);
    // Closing the window closes the program: the commands' waits unwind.
    ~QuarvelWindow() override;

    QWidget* widget() override { return this; }
    CADView* view() const override { return m_view; }
    // The scene of the document shown; the scene belongs to the document.
    DocScene* scene() const { return m_scene; }
    // The command this window runs at present (the innermost one), or null.
    CadCommandEx* currentCommand() const override { return m_currentCommand; }

    // Runs the command at once, without showing its result; refuses a name nobody answers to and
    // a command that another running command is in the way of.
    Q_INVOKABLE CommandResult runCommand(const QString& name, const QStringList& parameters = {});
    // Queued for the 100 ms command timer, which serves one request per tick.
    Q_INVOKABLE void enqueueCommand(const QString& name, const QString& parameter);
    Q_INVOKABLE void enqueueCommand(const QString& name, const QStringList& parameters = {}) override;

    // In place of the registry; an empty hook gives the registry back.
    void setDispatch(Dispatch dispatch) { m_dispatch = std::move(dispatch); }
    const QVector<CommandRequest>& commandQueue() const { return m_commandQueue; }
    // Every request runCommand was given, in order.
    const QVector<CommandRequest>& commandLog() const { return m_commandLog; }
    // A command that is not passive is running: the queue waits.
    bool isCommandRunning() const;

    void messageBoxError(const QString& title, const QString& text, QWidget* parent) override;
    void messageBox(const QString& title, const QString& text) override;
    bool messageBoxQuestion(const QString& title, const QString& text) override;
    // Returns the boxes in use before.
    static MessageBoxes setMessageBoxes(MessageBoxes boxes);

    // The document the clipboard and drops work on (not owned); the view shows its scene.
    CADDoc* document() const { return m_document; }
    void setDocument(CADDoc* doc);
    ClipboardState& clipboard() { return m_clipboard; }
    QAction* pasteAction() const { return m_pasteAction; }

    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void onCommandTimer();
    // Runs the command, shows an error or a warning it gives back and runs the command it chains to.
    void tryRunCommand(const QString& name, const QStringList& parameters) override;
    void cursorMoved(double x, double y) override;
    void cursorExit() override;
    // The running command has its say first; an UndoBlocked command stops both.
    void undo();
    void redo();
    void copy();
    void cut();
    void paste();
    void clipboardChanged();

private:
    void undoStep(bool isUndo);

    QPointer<DocScene> m_scene;
    CADView* m_view = nullptr;
    QTimer m_commandTimer;
    QVector<CommandRequest> m_commandQueue;
    QVector<CommandRequest> m_commandLog;
    Dispatch m_dispatch;
    bool m_busy = false;
    CADDoc* m_document = nullptr;
    ClipboardState m_clipboard;
    QAction* m_copyAction = nullptr;
    QAction* m_cutAction = nullptr;
    QAction* m_pasteAction = nullptr;
    QAction* m_undoAction = nullptr;
    QAction* m_redoAction = nullptr;
    CadCommandEx* m_currentCommand = nullptr;
};
