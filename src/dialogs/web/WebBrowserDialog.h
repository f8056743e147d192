#pragma once
// One web page in an embedded browser, run modally. The page learns from its address which view
// it is ("viewId") and where the program's local WebSocket server listens ("ws"), both in the
// query, and the id that server asks for ("eid") from the fragment, which never reaches the web
// server. The page is loaded when the dialog is first shown, and the view stays on its origin.

#include <QDialog>
#include <QString>
#include <QUrl>

class CustomWebEnginePage;
class QShowEvent;
class QVBoxLayout;
class QWebEngineView;

class WebBrowserDialog : public QDialog
{
    Q_OBJECT

public:
    WebBrowserDialog(QWidget* parent, const QString& address, int webSocketPort,
                     const QString& executionId = QString());

    // The address with viewId and ws added to its query (any of the same name taken out first)
    // and "eid=<id>" as its fragment when an id is given; empty when the address is not allowed
    // (webpage::isAllowedAddress).
    static QUrl pageUrl(const QString& address, int viewId, int webSocketPort, const QString& executionId);

    // The page this dialog shows (empty when its address was refused).
    const QUrl& pageUrl() const { return m_pageUrl; }
    int viewId() const { return m_viewId; }
    int webSocketPort() const { return m_webSocketPort; }
    QWebEngineView* webView() const { return m_webView; }
    CustomWebEnginePage* page() const { return m_page; }

public slots:
    void onPageLoaded(bool ok);

protected:
    void showEvent(QShowEvent* event) override;

private:
    int m_webSocketPort = 0;
    int m_viewId = 0;
    QUrl m_pageUrl;
    bool m_loadRequested = false;
    QVBoxLayout* m_verticalLayout = nullptr;
    QWebEngineView* m_webView = nullptr;
    CustomWebEnginePage* m_page = nullptr;
};
