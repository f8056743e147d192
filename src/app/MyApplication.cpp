/*
 * Routes file-open and custom URL events to the main window's file actions before Qt's own event
 * handling. Without a main window the request is dropped.
 */
#include "app/MyApplication.h"

#include "app/FileActions.h"
#include "app/QuarvelWindow.h"
#include "base/logging.h"

#include <QDebug>
#include <QFileOpenEvent>
#include <QUrl>

const int customUrlEventType = QEvent::registerEventType(-1);

QString urlForLog(const QString& url)
{
    const QUrl parsed(url);
    if (!parsed.isValid() || parsed.scheme().isEmpty())
        return QStringLiteral("(not a URL)");
    return parsed.scheme() + "://" + parsed.host();
}

bool handleSystemRequest(QEvent* event)
{
    if (event->type() == QEvent::FileOpen) {
        const QString file = static_cast<QFileOpenEvent*>(event)->file();
        qDebug() << "Open file" << file;
        if (mainWindow)
            mainWindow->files().openFile(file, true);
        return false;
    }
    if (event->type() == customUrlEventType) {
        const QString url = static_cast<CustomUrlEvent*>(event)->url();
        vx::LogInfo("Custom URL event received: " + urlForLog(url).toStdString());
        if (mainWindow)
            mainWindow->files().handleCustomUrl(url);
        // Consumed even when there was no window to take it.
        return true;
    }
    return false;
}

bool MyApplication::event(QEvent* event)
{
    if (handleSystemRequest(event))
        return true;
    return QApplication::event(event);
}
