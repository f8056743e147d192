#include "dialogs/web/WebBrowserDialog.h"

#include "dialogs/web/CustomWebEnginePage.h"
#include "dialogs/web/WebPageOpener.h"

#include "base/logging.h"

#include <QShowEvent>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

// Never reused while the program runs; the first dialog is view 1.
int nextViewId()
{
    static int counter = 0;
    return ++counter;
}

// Linking this library is what gives the program its web pages.
struct InstallOpener
{
    InstallOpener()
    {
        webpage::setOpener(
            [](QWidget* parent, const QString& address, int webSocketPort, const QString& executionId) {
                return new WebBrowserDialog(parent, address, webSocketPort, executionId);
            });
    }
} installOpener;

} // namespace

WebBrowserDialog::WebBrowserDialog(QWidget* parent, const QString& address, int webSocketPort,
                                   const QString& executionId)
    : QDialog(parent), m_webSocketPort(webSocketPort), m_viewId(nextViewId())
{
    setObjectName(QStringLiteral("WebBrowserDialog"));
    setWindowTitle(tr("Dialog"));
    resize(776, 448);
    m_verticalLayout = new QVBoxLayout(this);
    m_verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_verticalLayout->setContentsMargins(0, 0, 0, 0);
    m_webView = new QWebEngineView(this);
    m_webView->setObjectName(QStringLiteral("webView"));
    m_verticalLayout->addWidget(m_webView);

    m_page = new CustomWebEnginePage(m_webView);
    m_webView->setPage(m_page);
    m_webView->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    // Only a user's click opens a window (which goes to the system browser), never a script alone.
    m_webView->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    connect(m_page, &QWebEnginePage::loadFinished, this, &WebBrowserDialog::onPageLoaded);

    m_pageUrl = pageUrl(address, m_viewId, m_webSocketPort, executionId);
    if (m_pageUrl.isEmpty())
        vx::LogWarning("Web page refused: its address is neither https nor http on 127.0.0.1");
    m_page->setAllowedOrigin(m_pageUrl);
}

QUrl WebBrowserDialog::pageUrl(const QString& address, int viewId, int webSocketPort,
                               const QString& executionId)
{
    QUrl url(address, QUrl::StrictMode);
    if (!webpage::isAllowedAddress(url))
        return QUrl();
    QUrlQuery query(url);
    for (const QString& key : {QStringLiteral("viewId"), QStringLiteral("ws")})
        query.removeAllQueryItems(key);
    query.addQueryItem(QStringLiteral("viewId"), QString::number(viewId));
    query.addQueryItem(QStringLiteral("ws"), QString::number(webSocketPort));
    url.setQuery(query);
    if (!executionId.isEmpty())
        url.setFragment(QStringLiteral("eid=") + QString::fromLatin1(QUrl::toPercentEncoding(executionId)),
                        QUrl::StrictMode);
    return url;
}

void WebBrowserDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Nothing is fetched until the user opens the dialog.
    if (!m_loadRequested && !m_pageUrl.isEmpty()) {
        m_loadRequested = true;
        m_webView->load(m_pageUrl);
    }
}

void WebBrowserDialog::onPageLoaded(bool)
{
    // The page reads its view and the port from its own address.
}
