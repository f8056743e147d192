#include "links/WebHookManager.h"

#include "base/logging.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <memory>
#include <string>

namespace {

// A request that hangs must not keep its access manager alive for the rest of the session.
constexpr int kTransferTimeoutMs = 60000;
// Only the size of an answer is logged, so its bytes are counted and dropped as they arrive. The
// reply buffers this much at most before the network stops reading: reading the answer whole at
// the end held all of it, 263 MB for a 256 MB answer.
constexpr qint64 kReplyBufferBytes = 64 * 1024;
// A hook is answered with a status and a few kB at most. Past this the answer is cut: the transfer
// timeout only fires when the bytes stop, so a server streaming without end would keep us reading.
constexpr qint64 kMaxAnswerBytes = 16 * 1024 * 1024;

struct Answer
{
    qint64 received = 0;
    bool cut = false; // more than kMaxAnswerBytes came; the rest was not read
};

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

qint64 Drain(QNetworkReply* reply)
{
    char piece[16 * 1024];
    qint64 total = 0;
    qint64 n;
    while ((n = reply->read(piece, sizeof piece)) > 0)
        total += n;
    return total;
}

void LogReply(const char* operation, QNetworkReply* reply, const Answer& answer)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (answer.cut) {
        vx::LogInfo(Prefix(operation) + "status " + std::to_string(status) + ", more than " +
                    std::to_string(kMaxAnswerBytes) + " bytes, the rest not read");
    } else if (reply->error() != QNetworkReply::NoError) {
        vx::LogError(Prefix(operation) + WithoutSecrets(reply->errorString(), reply->url()).toStdString() +
                     (status ? " (status " + std::to_string(status) + ")" : std::string()));
    } else {
        vx::LogInfo(Prefix(operation) + "status " + std::to_string(status) + ", " +
                    std::to_string(answer.received) + " bytes");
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
    return new QNetworkAccessManager(this);
}

void WebHookManager::follow(const char* operation, QNetworkAccessManager* manager, QNetworkReply* reply)
{
    reply->setReadBufferSize(kReplyBufferBytes);
    auto answer = std::make_shared<Answer>();
    connect(reply, &QNetworkReply::readyRead, this, [reply, answer] {
        answer->received += Drain(reply);
        if (answer->received > kMaxAnswerBytes && !answer->cut) {
            answer->cut = true;
            reply->abort(); // finishes the reply at once
        }
    });
    connect(reply, &QNetworkReply::finished, this, [operation, manager, reply, answer] {
        if (!answer->cut)
            answer->received += Drain(reply);
        LogReply(operation, reply, *answer);
        // One manager per request: once its answer is logged, nothing else needs either.
        reply->deleteLater();
        manager->deleteLater();
    });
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
    follow("asyncPost", manager, manager->post(request, body.toUtf8()));
}

void WebHookManager::asyncGet(const QString& url)
{
    QUrl parsed;
    QNetworkAccessManager* manager = startRequest("asyncGet", url, &parsed);
    if (!manager)
        return;
    QNetworkRequest request(parsed);
    request.setTransferTimeout(kTransferTimeoutMs);
    follow("asyncGet", manager, manager->get(request));
}
