#pragma once
// The main window: the design view and the command queue. Until the command registry exists, the
// dispatch is a hook: without one every request is recorded and refused as unknown.

#include "app/ClipboardState.h"
#include "canvas/CommandResult.h"

#include <QMainWindow>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <functional>

class CADDoc;
class CADView;
class DocScene;
class QAction;

class QuarvelWindow : public QMainWindow
{
    Q_OBJECT
public:
    using Dispatch = std::function<CommandResult(QuarvelWindow*, const QString&, const QStringList&)>;

    explicit QuarvelWindow(QWidget* parent = nullptr);
    ~QuarvelWindow() override;

    CADView* view() const { return m_view; }
    DocScene* scene() const { return m_scene; }

    // Runs the command at once; refuses a name the dispatch does not know.
    Q_INVOKABLE CommandResult runCommand(const QString& name, const QStringList& parameters = {});
    // Queued for the 100 ms command timer, which serves one request per tick.
    Q_INVOKABLE void enqueueCommand(const QString& name, const QString& parameter);
    Q_INVOKABLE void enqueueCommand(const QString& name, const QStringList& parameters = {});

    void setDispatch(Dispatch dispatch) { m_dispatch = std::move(dispatch); }
    const QVector<CommandRequest>& commandQueue() const { return m_commandQueue; }
    // Every request runCommand was given, in order.
    const QVector<CommandRequest>& commandLog() const { return m_commandLog; }
    // A command that is not passive is running: the queue waits.
    bool isCommandRunning() const { return m_busy; }

    // The document the clipboard and drops work on (not owned).
    CADDoc* document() const { return m_document; }
    void setDocument(CADDoc* doc) { m_document = doc; }
    ClipboardState& clipboard() { return m_clipboard; }
    QAction* pasteAction() const { return m_pasteAction; }

    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void onCommandTimer();
    void copy();
    void cut();
    void paste();
    void clipboardChanged();

private:
    DocScene* m_scene = nullptr;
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
};
