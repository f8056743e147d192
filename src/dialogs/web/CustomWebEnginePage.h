#pragma once
// The page of the web page dialog: it stays on one origin, hands links the user clicks towards
// other sites to the system browser, gets no device or notification rights, downloads nothing,
// and writes its scripts' console lines to the program's log on one line each.

#include <QString>
#include <QUrl>
#include <QWebEnginePage>

#include <string>

class QWebEngineProfile;

class CustomWebEnginePage : public QWebEnginePage
{
    Q_OBJECT

public:
    // A console message longer than this is cut: a page must not fill the log.
    static constexpr int kMaxConsoleMessage = 500;

    explicit CustomWebEnginePage(QObject* parent = nullptr);
    CustomWebEnginePage(QWebEngineProfile* profile, QObject* parent);

    // The one origin (scheme, host and port of the URL) the page may show; until it is set the
    // page shows nothing.
    void setAllowedOrigin(const QUrl& url);
    QUrl allowedOrigin() const { return m_origin; }

    static bool sameOrigin(const QUrl& a, const QUrl& b);
    // The log line of a console message: "JS CONSOLE (<source>:<line>): <message>" with the source
    // reduced to scheme, host, port and path, control characters written as escapes and the
    // message cut at kMaxConsoleMessage characters.
    static std::string consoleLine(const QString& message, int lineNumber, const QString& sourceId);

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                  const QString& sourceId) override;
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    // A link the user opens in a new window: a page that hands its address to the system browser.
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    void refuseRequests();

    QUrl m_origin;
    bool m_handOff = false; // a new window's page: shows nothing, passes its address on
};
