/*
 * Fetches one address with a GET sent from the constructor and ends in fileDownloaded, which
 * settles status, outcome and body before downloaded() is emitted. Length and progress signals of
 * the reply feed checkSize, which aborts an oversize transfer; that abort comes back through the
 * manager's finished signal, so success, failure and the cap share one exit. abort() closes that
 * exit for good.
 */
#include "commands/files/import/FileDownloader.h"

#include <QNetworkReply>

FileDownloader::FileDownloader(const QUrl& url, QObject* parent, qint64 maxBody)
    : QObject(parent), m_manager(this), m_maxBody(maxBody)
{
    connect(&m_manager, &QNetworkAccessManager::finished, this, &FileDownloader::fileDownloaded);
    m_reply = m_manager.get(requestFor(url));
    // The announced length and the bytes so far, both against the cap, so that an oversize body
    // is never held whole.
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
        if (!m_reply)
            return;
        bool known = false;
        const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known)
            checkSize(length);
    });
    connect(m_reply, &QNetworkReply::downloadProgress, this,
            [this](qint64 received, qint64) { checkSize(received); });
}

FileDownloader::~FileDownloader()
{
    abort();
}

QNetworkRequest FileDownloader::requestFor(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    return request;
}

void FileDownloader::checkSize(qint64 bytes)
{
    if (bytes <= m_maxBody || m_finished || !m_reply)
        return;
    // Set before the abort, because the abort can run fileDownloaded before it returns.
    m_tooLarge = true;
    // Ends in fileDownloaded with an error, which leaves the body empty.
    m_reply->abort();
}

void FileDownloader::fileDownloaded(QNetworkReply* reply)
{
    if (m_aborted || m_finished || reply != m_reply)
        return;
    m_finished = true;
    m_status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    m_ok = !m_tooLarge && reply->error() == QNetworkReply::NoError && m_status >= 200 && m_status < 300;
    if (m_ok) {
        // Asks for one byte past the cap: a body of exactly m_maxBody passes, a longer one shows
        // by its size or by bytes left over.
        m_data = reply->read(m_maxBody + 1);
        if (m_data.size() > m_maxBody || reply->bytesAvailable() > 0) {
            m_tooLarge = true;
            m_ok = false;
            m_data.clear();
        }
    }
    // The reply's signal is still being handled, so deletion waits for the event loop.
    reply->deleteLater();
    emit downloaded();
}

void FileDownloader::abort()
{
    if (m_aborted)
        return;
    m_aborted = true;
    // Both disconnects come before the reply's abort, so the finished signal it raises finds no
    // receiver here.
    disconnect(&m_manager, nullptr, this, nullptr);
    if (m_reply) {
        disconnect(m_reply, nullptr, this, nullptr);
        if (m_reply->isRunning())
            m_reply->abort();
    }
    m_data.clear();
}
