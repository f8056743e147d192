#include "app/WindowFrame.h"

#include "app/WindowBoxes.h"
#include "base/logging.h"
#include "canvas/CommandWindow.h"
#include "document/CADDoc.h"
#include "shell/QuarvelApp.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QSettings>
#include <QTimer>

#include <algorithm>

namespace {

QSettings* settings()
{
    return QuarvelApp::instance()->settings();
}

} // namespace

WindowFrame::WindowFrame(QMainWindow* window, CommandWindow* commands, const WindowBoxes& boxes,
                         bool& closing)
    : m_window(window), m_commands(commands), m_boxes(boxes), m_closing(closing)
{
    m_settingsSyncTimer = new QTimer(window);
    m_settingsSyncTimer->setSingleShot(true);
    m_settingsSyncTimer->setInterval(kSettingsSyncInterval);
    QObject::connect(m_settingsSyncTimer, &QTimer::timeout, window, [this] { syncSettings(); });
}

void WindowFrame::updateTitle()
{
    QString name = QStringLiteral("[NewFile]");
    if (CADDoc* document = m_commands->document()) {
        m_window->setWindowModified(document->needsSave());
        if (!document->fileName().isEmpty())
            name = document->fileName();
    }
    m_window->setWindowTitle(name + "[*]" + " - " + applicationTitle() +
                             QStringLiteral(", Build %1").arg(QuarvelApp::kBuildNumber));
}

void WindowFrame::saveSizeAndPos()
{
    settings()->setValue("pos", m_window->pos());
    settings()->setValue("size", m_window->size());
    // A drag-resize sends a stream of these: the file is written at most every 500 ms, and the
    // last values always reach it.
    if (!m_lastSettingsSync.isValid() || m_lastSettingsSync.elapsed() >= kSettingsSyncInterval)
        syncSettings();
    else if (!m_settingsSyncTimer->isActive())
        m_settingsSyncTimer->start();
}

void WindowFrame::syncSettings()
{
    m_settingsSyncTimer->stop();
    settings()->sync();
    m_lastSettingsSync.start();
}

void WindowFrame::restoreSizeAndPos()
{
    m_window->move(settings()->value("pos", QPoint(200, 200)).toPoint());
    m_window->resize(settings()->value("size", QSize(1400, 800)).toSize());
    keepOnScreen();
}

void WindowFrame::keepOnScreen()
{
    // The built-in 1400 x 800 at (200, 200) reaches below a screen 1000 pixels high, and a stored
    // place may belong to a screen that is gone: the window comes up whole on the screen it opens on.
    const QRect geometry = m_window->geometry();
    QScreen* screen = QGuiApplication::screenAt(geometry.center());
    if (!screen)
        screen = QGuiApplication::screenAt(geometry.topLeft());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // Until the window has been shown its frame is not known: room for a title bar and borders.
    const QRect frame = m_window->frameGeometry();
    const QMargins margins =
        frame != geometry ? QMargins(geometry.left() - frame.left(), geometry.top() - frame.top(),
                                     frame.right() - geometry.right(), frame.bottom() - geometry.bottom())
                          : QMargins(kFrameAllowance, kTitleAllowance, kFrameAllowance, kFrameAllowance);
    const QRect inside = available.marginsRemoved(margins);
    if (inside.isEmpty())
        return;
    const QSize size = m_window->size().boundedTo(inside.size()).expandedTo(m_window->minimumSize());
    if (size != m_window->size())
        m_window->resize(size);
    // The position is the frame's.
    const QSize outer = size.grownBy(margins);
    const QPoint pos = m_window->pos();
    const int x = std::max(available.left(), std::min(pos.x(), available.right() + 1 - outer.width()));
    const int y = std::max(available.top(), std::min(pos.y(), available.bottom() + 1 - outer.height()));
    if (QPoint(x, y) != pos)
        m_window->move(x, y);
}

bool WindowFrame::maybeSave()
{
    CADDoc* document = m_commands->document();
    if (!document || !document->needsSave())
        return true;
    const QMessageBox::StandardButton answer =
        m_boxes.askSaveChanges(nullptr, QObject::tr("The document has been modified."),
                               QObject::tr("Do you want to save your changes?"));
    if (answer == QMessageBox::Discard)
        return true;
    if (answer != QMessageBox::Save)
        return false;
    if (!document->hasFileName()) {
        const QString path =
            m_boxes.askSaveFileName(m_window, QObject::tr("Save As"), QuarvelApp::instance()->lastFolder(),
                                    QObject::tr("Quarvel Files (*.qvd)"));
        if (path.isEmpty())
            return false;
        document->setFileName(path);
    }
    return m_boxes.save(document, document->fileName());
}

void WindowFrame::close(QCloseEvent* event)
{
    settings()->setValue("windowGeometry", m_window->saveGeometry());
    CADDoc* document = m_commands->document();
    if (document && document->needsSave() && !maybeSave()) {
        event->ignore();
        syncSettings();
        return;
    }
    m_closing = true;
    syncSettings();
    event->accept();
    // What still calculates is stopped and waited for while events are still served, not left to
    // the pool's end when the document goes.
    if (document)
        document->toolpathManager().cancelAll();
}

void WindowFrame::changed(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && !m_firstActivationSeen) {
        vx::LogInfo("QEvent::ActivationChange");
        m_firstActivationSeen = true;
    }
}
