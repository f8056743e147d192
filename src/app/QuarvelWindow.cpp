#include "app/QuarvelWindow.h"

#include "base/logging.h"
#include "canvas/CADView.h"
#include "canvas/DocScene.h"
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
#include <QMimeData>
#include <QUrl>

namespace {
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
    m_scene = new DocScene(0, 0, 406.4, 406.4, this);
    m_view = new CADView(m_scene, this);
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
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &QuarvelWindow::clipboardChanged);
    clipboardChanged();

    setAcceptDrops(true);
    m_view->setAcceptDrops(true);
    m_view->installEventFilter(this);
    // A view receives drags on its viewport.
    m_view->viewport()->installEventFilter(this);
    m_scene->installEventFilter(this);

    // Paste, drops and the design library insert SVG through the document import.
    DocLoaders::setSvgStringLoader([](CADDoc* doc, const QString& svg, QStringList& images, bool& hasText) {
        return loadSVGFromString(svg, doc, false, images, hasText);
    });
}

QuarvelWindow::~QuarvelWindow()
{
    m_commandTimer.stop();
}

CommandResult QuarvelWindow::runCommand(const QString& name, const QStringList& parameters)
{
    m_commandLog.append(CommandRequest{name.toStdString(), parameters});
    if (!m_dispatch) {
        const std::string message = QString("Command '%1' cannot be found").arg(name).toStdString();
        vx::LogError(message);
        return CommandResult::error(message.c_str());
    }
    m_busy = true;
    CommandResult result = m_dispatch(this, name, parameters);
    m_busy = false;
    return result;
}

void QuarvelWindow::enqueueCommand(const QString& name, const QString& parameter)
{
    enqueueCommand(name, QStringList{parameter});
}

void QuarvelWindow::enqueueCommand(const QString& name, const QStringList& parameters)
{
    m_commandQueue.append(CommandRequest{name.toStdString(), parameters});
}

void QuarvelWindow::onCommandTimer()
{
    if (m_busy || m_commandQueue.isEmpty())
        return;
    const CommandRequest request = m_commandQueue.takeFirst();
    runCommand(QString::fromStdString(request.name), request.parameters);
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
    } else if (watched == m_scene) {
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
