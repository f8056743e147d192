#include "links/WebHookManager.h"

#include "base/logging.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <string>

namespace {

// A request that hangs must not keep its access manager alive for the rest of the session.
constexpr int kTransferTimeoutMs = 60000;

std::string Prefix(const char* operation)
{
    return std::string("WebHookManager::") + operation + ": ";
}

// Qt's error texts quote the whole URL; a hook's URL often holds its secret in the path or the
// query, so only the scheme, host and port stay.
QString WithoutSecrets(QString text, const QUrl& url)
{
    const QString safe =
        url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
            .toString();
    text.replace(url.toString(), safe);
    text.replace(url.toString(QUrl::FullyEncoded), safe);
    text.replace(url.toDisplayString(), safe);
    return text;
}

void LogReply(const char* operation, QNetworkReply* reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError) {
        vx::LogError(Prefix(operation) + WithoutSecrets(reply->errorString(), reply->url()).toStdString() +
                     (status ? " (status " + std::to_string(status) + ")" : std::string()));
    } else {
        const qint64 size = reply->readAll().size();
        vx::LogInfo(Prefix(operation) + "status " + std::to_string(status) + ", " + std::to_string(size) +
                    " bytes");
    }
}

} // namespace

WebHookManager::WebHookManager(QObject* parent) : QObject(parent) {}

QNetworkAccessManager* WebHookManager::startRequest(const char* operation, const QString& url, QUrl* parsed)
{
    *parsed = QUrl(url, QUrl::TolerantMode);
    const QString scheme = parsed->scheme().toLower();
    if (!parsed->isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        parsed->host().isEmpty()) {
        vx::LogError(Prefix(operation) + "refused, only http and https URLs are sent (scheme \"" +
                     scheme.toStdString() + "\")");
        return nullptr;
    }
    auto* manager = new QNetworkAccessManager(this);
    connect(manager, &QNetworkAccessManager::finished, this, [operation, manager](QNetworkReply* reply) {
        LogReply(operation, reply);
        // One manager per request: once its answer is logged, nothing else needs either.
        reply->deleteLater();
        manager->deleteLater();
    });
    return manager;
}

void WebHookManager::asyncPost(const QString& url, const QString& body)
{
    QUrl parsed;
    QNetworkAccessManager* manager = startRequest("asyncPost", url, &parsed);
    if (!manager)
        return;
    QNetworkRequest request(parsed);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(kTransferTimeoutMs);
    manager->post(request, body.toUtf8());
}

void WebHookManager::asyncGet(const QString& url)
{
    QUrl parsed;
    QNetworkAccessManager* manager = startRequest("asyncGet", url, &parsed);
    if (!manager)
        return;
    QNetworkRequest request(parsed);
    request.setTransferTimeout(kTransferTimeoutMs);
    manager->get(request);
}
