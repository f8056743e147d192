#pragma once
// Fire-and-forget HTTP requests: a POST with a JSON body or a GET. The outcome goes to the log
// only, as the status and the size of the answer; answers may carry tokens and personal data, so
// their bodies are never logged.

#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

class WebHookManager : public QObject
{
    Q_OBJECT

public:
    explicit WebHookManager(QObject* parent = nullptr);

    // Both return at once. Only http and https URLs are sent; any other (file:, qrc:, data:, ...)
    // is refused with an error line, so a hook can never read local resources.
    void asyncPost(const QString& url, const QString& body);
    void asyncGet(const QString& url);

private:
    // The access manager of a request; null when the URL is refused.
    QNetworkAccessManager* startRequest(const char* operation, const QString& url, QUrl* parsed);
    // Counts the answer's bytes as they arrive and drops them; logs the outcome at the end.
    void follow(const char* operation, QNetworkAccessManager* manager, QNetworkReply* reply);
};
