#pragma once
// One download of the web import, with a network manager of its own. Redirects are followed, but
// never from https to http; the body is capped (the reply is aborted once it is known to be
// larger). The body is kept only when the reply finished without a network error and with a 2xx
// status. abort() ends the download for good: no signal of this object fires afterwards.

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QNetworkReply;

class FileDownloader : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kMaxBody = 20 * 1024 * 1024;
    static constexpr int kMaxRedirects = 10;

    // The GET request goes out at once.
    FileDownloader(const QUrl& url, QObject* parent, qint64 maxBody = kMaxBody);
    ~FileDownloader() override;

    // The body of a good reply; empty until then, and for any other outcome.
    QByteArray downloadedData() const { return m_data; }
    bool isFinished() const { return m_finished; }
    // Finished, without a network error, with a 2xx status and within the cap.
    bool succeeded() const { return m_finished && m_ok; }
    bool tooLarge() const { return m_tooLarge; }
    int httpStatus() const { return m_status; }
    void abort();

    // The request every download sends.
    static QNetworkRequest requestFor(const QUrl& url);

signals:
    void downloaded();

private slots:
    void fileDownloaded(QNetworkReply* reply);

private:
    void checkSize(qint64 bytes);

    QNetworkAccessManager m_manager;
    QByteArray m_data;
    QPointer<QNetworkReply> m_reply;
    qint64 m_maxBody;
    int m_status = 0;
    bool m_finished = false;
    bool m_ok = false;
    bool m_tooLarge = false;
    bool m_aborted = false;
};
