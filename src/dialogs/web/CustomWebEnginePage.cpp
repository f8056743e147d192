/*
 * Keeps an embedded page on one origin and answers what it asks for beyond that with a refusal or
 * a hand-off to the system browser. Both constructors run refuseRequests(), which wires up the
 * replies to permission, full-screen, protocol handler and download requests. Navigations go
 * through acceptNavigationRequest(), which compares them with m_origin; setAllowedOrigin() has to
 * come before a load, because an unset origin matches nothing. Console messages take a separate
 * path through cut() and escapeControls() into one log line.
 */
#include "dialogs/web/CustomWebEnginePage.h"

#include "base/logging.h"

#include <QDesktopServices>
#include <QWebEngineDownloadItem>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>

namespace {

bool escaped(uint codePoint)
{
    switch (QChar::category(codePoint)) {
    case QChar::Other_Control:
    case QChar::Other_Format: // bidirectional overrides turn a line around on screen
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

// Page text as one log line: nothing in it can start a line or make one look like another.
QString escapeControls(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const uint c : text.toUcs4()) {
        if (c == '\n')
            out += QLatin1String("\\n");
        else if (c == '\r')
            out += QLatin1String("\\r");
        else if (c == '\t')
            out += QLatin1String("\\t");
        else if (c < 0x100 && escaped(c))
            out += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
        else if (escaped(c))
            out += QStringLiteral("\\u%1").arg(c, 4, 16, QLatin1Char('0'));
        else
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}

QString cut(const QString& text)
{
    // A 501-character text with a high surrogate at index 499 keeps 499 characters, otherwise 500.
    // The dots come on top of the limit.
    const int limit = CustomWebEnginePage::kMaxConsoleMessage;
    if (text.size() <= limit)
        return text;
    // Never half a surrogate pair.
    const int keep = text.at(limit - 1).isHighSurrogate() ? limit - 1 : limit;
    return text.left(keep) + QLatin1String("...");
}

// Scheme, host, port and path: a query or user name in a script's address is not the log's business.
QString reducedSource(const QString& sourceId)
{
    const QUrl url(sourceId);
    if (!url.isValid())
        return QString();
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)
        .toString(QUrl::FullyEncoded);
}

// Limits what a page can pass to the desktop's URL handler, which picks a program by scheme; file
// addresses, for one, stay out.
bool mayOpenOutside(const QUrl& url)
{
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http") ||
                             scheme == QLatin1String("mailto"));
}

} // namespace

CustomWebEnginePage::CustomWebEnginePage(QObject* parent) : QWebEnginePage(parent)
{
    refuseRequests();
}

CustomWebEnginePage::CustomWebEnginePage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent)
{
    refuseRequests();
}

void CustomWebEnginePage::refuseRequests()
{
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
            });
    connect(this, &QWebEnginePage::fullScreenRequested, this,
            [](QWebEngineFullScreenRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    // The signal belongs to the profile, which several pages can share, so downloads started by
    // another page are left alone.
    connect(profile(), &QWebEngineProfile::downloadRequested, this, [this](QWebEngineDownloadItem* item) {
        if (item->page() == this)
            item->cancel();
    });
}

void CustomWebEnginePage::setAllowedOrigin(const QUrl& url)
{
    m_origin =
        url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

bool CustomWebEnginePage::sameOrigin(const QUrl& a, const QUrl& b)
{
    if (!a.isValid() || !b.isValid() || a.host().isEmpty())
        return false;
    // A missing port counts as the scheme's default: https without a port equals https with 443.
    // For other schemes two missing ports are both -1 and match.
    const QString scheme = a.scheme().toLower();
    const int defaultPort = scheme == QLatin1String("https")  ? 443
                            : scheme == QLatin1String("http") ? 80
                                                              : -1;
    return scheme == b.scheme().toLower() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPort) == b.port(defaultPort);
}

std::string CustomWebEnginePage::consoleLine(const QString& message, int lineNumber, const QString& sourceId)
{
    // Cutting comes before escaping, so no escape is split, but the finished line can exceed the
    // limit. An invalid source leaves its place empty, as in "JS CONSOLE (:12): text".
    return "JS CONSOLE (" + escapeControls(cut(reducedSource(sourceId))).toStdString() + ":" +
           std::to_string(lineNumber) + "): " + escapeControls(cut(message)).toStdString();
}

void CustomWebEnginePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message,
                                                   int lineNumber, const QString& sourceId)
{
    vx::LogDebug(consoleLine(message, lineNumber, sourceId));
}

bool CustomWebEnginePage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    if (m_handOff) {
        // Scripts cannot open windows, so this one came from the user.
        if (mayOpenOutside(url))
            QDesktopServices::openUrl(url);
        // The engine is still inside a call to this page, so deletion has to wait for the event
        // loop.
        deleteLater();
        return false;
    }
    if (sameOrigin(m_origin, url))
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    // What the user clicked still opens, outside the program; redirects, scripts and frames
    // towards another site are simply refused.
    if (type == NavigationTypeLinkClicked && mayOpenOutside(url))
        QDesktopServices::openUrl(url);
    return false;
}

QWebEnginePage* CustomWebEnginePage::createWindow(WebWindowType)
{
    // The new page is a child of this one, so it is freed with it even if no navigation ever
    // reaches it.
    auto* page = new CustomWebEnginePage(profile(), this);
    page->m_handOff = true;
    return page;
}
