#include "app/QuarvelWindow.h"

#include "base/logging.h"
#include "canvas/CADView.h"
#include "canvas/DocScene.h"
#include "commands/base/CommandManager.h"
#include "docfile/SvgImport.h"
#include "document/CADDoc.h"
#include "document/DocLoaders.h"

#include <QAction>
#include <QClipboard>
#include <QDebug>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGraphicsSceneDragDropEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QStatusBar>
#include <QUrl>

namespace {

// The error and warning boxes are modal but do not block their caller: a command's result is
// shown while the queue and the canvas carry on, and nothing waits on an unseen box.
void openBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)
{
    auto* box = new QMessageBox(icon, title, text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

QuarvelWindow::MessageBoxes defaultBoxes()
{
    QuarvelWindow::MessageBoxes boxes;
    boxes.error = [](QWidget* parent, const QString& title, const QString& text) {
        openBox(parent, QMessageBox::Critical, title, text);
    };
    boxes.message = [](QWidget* parent, const QString& title, const QString& text) {
        openBox(parent, QMessageBox::Warning, title, text);
    };
    boxes.question = [](QWidget* parent, const QString& title, const QString& text) {
        return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::Yes) == QMessageBox::Yes;
    };
    return boxes;
}

QuarvelWindow::MessageBoxes& messageBoxes()
{
    static QuarvelWindow::MessageBoxes boxes = defaultBoxes();
    return boxes;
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
} // namespace

QuarvelWindow::QuarvelWindow(QWidget* parent) : QMainWindow(parent)
{
    m_view = new CADView(nullptr, this);
    setCentralWidget(m_view);
    m_commandTimer.setInterval(100);
    connect(&m_commandTimer, &QTimer::timeout, this, &QuarvelWindow::onCommandTimer);
    m_commandTimer.start();

    m_copyAction = new QAction(tr("Copy"), this);
    m_copyAction->setShortcut(QKeySequence::Copy);
    m_cutAction = new QAction(tr("Cut"), this);
    m_cutAction->setShortcut(QKeySequence::Cut);
    m_pasteAction = new QAction(tr("Paste"), this);
    m_pasteAction->setShortcut(QKeySequence::Paste);
    addActions({m_copyAction, m_cutAction, m_pasteAction});
    connect(m_copyAction, &QAction::triggered, this, &QuarvelWindow::copy);
    connect(m_cutAction, &QAction::triggered, this, &QuarvelWindow::cut);
    connect(m_pasteAction, &QAction::triggered, this, &QuarvelWindow::paste);
    m_undoAction = new QAction(tr("Undo"), this);
    m_undoAction->setShortcut(QKeySequence::Undo);
    m_redoAction = new QAction(tr("Redo"), this);
    m_redoAction->setShortcut(QKeySequence::Redo);
    addActions({m_undoAction, m_redoAction});
    connect(m_undoAction, &QAction::triggered, this, &QuarvelWindow::undo);
    connect(m_redoAction, &QAction::triggered, this, &QuarvelWindow::redo);
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &QuarvelWindow::clipboardChanged);
    clipboardChanged();

    setAcceptDrops(true);
    m_view->setAcceptDrops(true);
    m_view->installEventFilter(this);
    // A view receives drags on its viewport.
    m_view->viewport()->installEventFilter(this);

    // Paste, drops and the design library insert SVG through the document import.
    DocLoaders::setSvgStringLoader([](CADDoc* doc, const QString& svg, QStringList& images, bool& hasText) {
        return loadSVGFromString(svg, doc, false, images, hasText);
    });
}

void QuarvelWindow::setDocument(CADDoc* doc)
{
    if (m_scene)
        m_scene->removeEventFilter(this);
    m_document = doc;
    m_scene = doc ? doc->scene() : nullptr;
    if (m_scene)
        m_scene->installEventFilter(this);
    m_view->setDesignScene(m_scene);
}

QuarvelWindow::~QuarvelWindow()
{
    m_commandTimer.stop();
    CommandManager::setProgramClosing();
    CommandManager::endAllCommands();
}

CommandResult QuarvelWindow::runCommand(const QString& name, const QStringList& parameters)
{
    m_commandLog.append(CommandRequest{name, parameters});
    if (m_dispatch) {
        m_busy = true;
        CommandResult result = m_dispatch(this, name, parameters);
        m_busy = false;
        return result;
    }

    std::string canonical;
    CadCommandEx* command = CadCommandEx::findCommand(name.toStdString(), &canonical);
    if (!command) {
        const std::string message = QString("Command '%1' cannot be found").arg(name).toStdString();
        vx::LogError(message);
        return CommandResult::error(message.c_str());
    }
    if (command->isRunning() || (!command->isPassive() && CadCommandEx::isAnyCommandRunning(false)))
        return CommandResult::error("Command already running.");

    CadCommandEx* outer = m_currentCommand;
    m_currentCommand = command;
    // The program may close, and this window go, while the command waits.
    QPointer<QuarvelWindow> self(this);
    CommandResult result =
        command->execute(this, m_document, CadCommandContext{QString::fromStdString(canonical), parameters});
    if (self)
        m_currentCommand = outer;
    return result;
}

void QuarvelWindow::tryRunCommand(const QString& name, const QStringList& parameters)
{
    QPointer<QuarvelWindow> self(this);
    QString next = name;
    QStringList nextParameters = parameters;
    while (!next.isEmpty()) {
        const CommandResult result = runCommand(next, nextParameters);
        if (!self || CadCommandEx::isProgramClosing() || result.status == CommandResult::Ended)
            return;
        if (result.status == CommandResult::Error) {
            messageBoxError(tr("Error"), QString::fromStdString(result.message), nullptr);
            return;
        }
        if (!result.message.empty())
            messageBox(tr("Warning"), QString::fromStdString(result.message));
        next = QString::fromStdString(result.nextCommand);
        nextParameters = result.parameters;
    }
}

bool QuarvelWindow::isCommandRunning() const
{
    return m_busy || CadCommandEx::isAnyCommandRunning(true);
}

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

void QuarvelWindow::messageBoxError(const QString& title, const QString& text, QWidget* parent)
{
    messageBoxes().error(parent ? parent : this, title, text);
}

void QuarvelWindow::messageBox(const QString& title, const QString& text)
{
    messageBoxes().message(this, title, text);
}

bool QuarvelWindow::messageBoxQuestion(const QString& title, const QString& text)
{
    return messageBoxes().question(this, title, text);
}

QuarvelWindow::MessageBoxes QuarvelWindow::setMessageBoxes(MessageBoxes boxes)
{
    MessageBoxes previous = messageBoxes();
    messageBoxes() = boxes.error && boxes.message && boxes.question ? std::move(boxes) : defaultBoxes();
    return previous;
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
    if (isCommandRunning() || m_commandQueue.isEmpty())
        return;
    // A request the window would refuse now (a passive command is still busy) waits for a later
    // tick rather than being lost with an error.
    if (!m_dispatch) {
        CadCommandEx* next = CadCommandEx::findCommand(m_commandQueue.first().name.toStdString(), nullptr);
        if (next && (next->isRunning() || (!next->isPassive() && CadCommandEx::isAnyCommandRunning(false))))
            return;
    }
    const CommandRequest request = m_commandQueue.takeFirst();
    tryRunCommand(request.name, request.parameters);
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
