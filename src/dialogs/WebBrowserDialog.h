#pragma once
// A web page the program hands to the user, told which view asks for it and on which port the
// program's local WebSocket server listens. This build has no embedded browser: the dialog shows
// the address as plain text and opens it in the user's own browser on request, so no page runs
// inside the program and none can reach it.

#include <QDialog>
#include <QString>
#include <QUrl>

class QPushButton;

class WebBrowserDialog : public QDialog
{
    Q_OBJECT

public:
    WebBrowserDialog(QWidget* parent, const QString& address, int webSocketPort);

    // The address with "?viewId=%1&ws=%2" appended as written, not parsed.
    const QString& pageAddress() const { return m_pageAddress; }
    int viewId() const { return m_viewId; }
    int webSocketPort() const { return m_webSocketPort; }
    // Only https pages are offered to the browser.
    bool canOpen() const;

public slots:
    void openInBrowser();

private:
    QString m_pageAddress;
    int m_webSocketPort = 0;
    int m_viewId = 0;
    QPushButton* m_open = nullptr;
};
