// One download of the web import against a loopback server: the status and size rules that keep
// a body, and an aborted download that stays silent.
#include "loopbackhttp.h"

#include "commands/files/import/FileDownloader.h"

#include <doctest/doctest.h>

#include <QSignalSpy>
#include <QTest>

using namespace webtests;

namespace {

constexpr qint64 kCap = 1000;

// Runs one download to its end; the downloader is handed to check.
void fetch(const QUrl& url, const std::function<void(FileDownloader&)>& check)
{
    FileDownloader downloader(url, nullptr, kCap);
    QSignalSpy done(&downloader, &FileDownloader::downloaded);
    REQUIRE(done.wait(60000));
    CHECK(done.size() == 1);
    check(downloader);
}

} // namespace

TEST_CASE("download: the body is kept only for a 2xx reply within the cap, on both sides of it")
{
    LoopbackHttp server;
    struct Case
    {
        const char* path;
        CannedReply reply;
        bool kept;
    };
    const QByteArray atCap(int(kCap), 'a');
    const QByteArray overCap(int(kCap) + 1, 'a');
    const Case cases[] = {
        {"/ok", {200, "body", {}, false, false}, true},
        {"/created", {201, "body", {}, false, false}, true},
        {"/last2xx", {299, "body", {}, false, false}, true},
        {"/notfound", {404, "body", {}, false, false}, false},
        {"/error", {500, "body", {}, false, false}, false},
        {"/redirect-only", {302, "body", {}, false, false}, false},
        {"/at-cap", {200, atCap, {}, false, false}, true},
        {"/over-cap", {200, overCap, {}, false, false}, false},
        {"/at-cap-unannounced", {200, atCap, {}, true, false}, true},
        {"/over-cap-unannounced", {200, overCap, {}, true, false}, false},
    };
    for (const Case& c : cases)
        server.route(c.path, c.reply);
    for (const Case& c : cases) {
        CAPTURE(c.path);
        fetch(server.url(c.path), [&](FileDownloader& d) {
            CHECK(d.isFinished());
            CHECK(d.succeeded() == c.kept);
            CHECK(d.downloadedData() == (c.kept ? c.reply.body : QByteArray()));
            CHECK(d.tooLarge() == (c.reply.body.size() > kCap));
        });
    }
}

TEST_CASE("download: redirects are followed up to the limit, within the same or a safer scheme")
{
    LoopbackHttp server;
    server.route("/final", {200, "final", {}, false, false});
    server.route("/hop", {307, "", {{"Location", server.url("/final").toEncoded()}}, false, false});
    fetch(server.url("/hop"), [](FileDownloader& d) {
        CHECK(d.succeeded());
        CHECK(d.downloadedData() == "final");
    });

    // A chain of HOPS redirects, each to a page of its own, ending in a body. Qt may send a request
    // again on a fresh connection after the server closed the last one, and such a copy may come
    // in late: the pages of the chain asked for are counted, not the requests.
    for (int hops : {FileDownloader::kMaxRedirects, FileDownloader::kMaxRedirects + 1}) {
        CAPTURE(hops);
        const QString chain = QStringLiteral("/chain%1/").arg(hops);
        for (int i = 0; i < hops; ++i) {
            const QByteArray next = server.url(chain + QString::number(i + 1)).toEncoded();
            server.route(chain + QString::number(i), {302, "", {{"Location", next}}, false, false});
        }
        server.route(chain + QString::number(hops), {200, "end", {}, false, false});
        const bool within = hops <= FileDownloader::kMaxRedirects;
        fetch(server.url(chain + "0"), [&](FileDownloader& d) {
            CHECK(d.succeeded() == within);
            CHECK(d.downloadedData() == (within ? "end" : ""));
        });
        QStringList asked = server.requests.filter(chain);
        asked.removeDuplicates();
        QStringList expected;
        for (int i = 0; i <= FileDownloader::kMaxRedirects; ++i)
            expected << chain + QString::number(i);
        CHECK(asked == expected);
    }

    const QNetworkRequest request = FileDownloader::requestFor(QUrl("https://example.com/a.svg"));
    CHECK(request.attribute(QNetworkRequest::RedirectPolicyAttribute).toInt() ==
          int(QNetworkRequest::NoLessSafeRedirectPolicy));
}

TEST_CASE("download: once aborted, a reply that comes later changes nothing and signals nothing")
{
    LoopbackHttp server;
    server.route("/held", {200, "late", {}, false, true});
    bool asked = false;
    server.onRequest = [&](const QString&) { asked = true; };
    FileDownloader downloader(server.url("/held"), nullptr, kCap);
    QSignalSpy done(&downloader, &FileDownloader::downloaded);
    REQUIRE(QTest::qWaitFor([&] { return asked; }, 60000));
    downloader.abort();
    server.release("/held");
    // The released reply has had every chance to arrive once a second request has been served.
    server.route("/after", {200, "after", {}, false, false});
    fetch(server.url("/after"), [](FileDownloader& d) { CHECK(d.downloadedData() == "after"); });
    CHECK(done.isEmpty());
    CHECK_FALSE(downloader.isFinished());
    CHECK(downloader.downloadedData().isEmpty());
}
