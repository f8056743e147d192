#pragma once
// The program's application object. Besides Qt's own work it takes the requests of the operating
// system: a file to open (Qt's file-open event) and a URL handed to the program (a CustomUrlEvent,
// posted by the macOS delegate; on other systems only code of the program posts one).

#include <QApplication>
#include <QEvent>
#include <QString>

// The event type of CustomUrlEvent: a free number of Qt's user range, fixed before main runs.
extern const int customUrlEventType;

class CustomUrlEvent : public QEvent
{
public:
    explicit CustomUrlEvent(const QString& url) : QEvent(QEvent::Type(customUrlEventType)), m_url(url) {}
    const QString& url() const { return m_url; }

private:
    QString m_url;
};

// The request's part that may be logged: scheme and host, never a path or a query (they may name
// the user's files or carry tokens).
QString urlForLog(const QString& url);

// Handles a file-open or custom URL event for the main window, if there is one. True when the
// event is consumed (the URL event); a file-open event goes on to Qt afterwards.
bool handleSystemRequest(QEvent* event);

class MyApplication : public QApplication
{
    Q_OBJECT
public:
    MyApplication(int& argc, char** argv) : QApplication(argc, argv) {}

protected:
    bool event(QEvent* event) override;
};

#ifdef Q_OS_MACOS
// Makes the program's delegate the delegate of the shared NSApplication: its URLs arrive as
// CustomUrlEvents.
void installMacDelegate();
#endif
