/*
 * Tests the application's update check from three sides: reply bytes handed straight to
 * applyUpdateReply, host settings for which no request may go out, and round trips to a loopback
 * HTTPS server run by Python. Each step stores or serves its input, restarts the fixture's app and
 * looks at the new object. restart() replaces the app, so spies are attached after it, to the
 * pointer it returns. In the network case the restart itself starts the check, and updateCheckDone
 * tells when the result can be read.
 */
#include "appfixture.h"

#include "conditionwait.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslSocket>

namespace {

// Must be built after restart() and before the event loop next runs: a spy records only what is
// emitted once it is connected, and the network reply is delivered by the loop that wait() spins.
struct UpdateSpies
{
    explicit UpdateSpies(QuarvelApp* app)
        : release(app, &QuarvelApp::newVersionAvaiable), beta(app, &QuarvelApp::newBetaAvaiable),
          done(app, &QuarvelApp::updateCheckDone)
    {}
    QSignalSpy release;
    QSignalSpy beta;
    QSignalSpy done;
};

// A loopback HTTPS file server over ROOT with a fresh self-signed certificate for "localhost";
// every request is appended to the access log.
struct HttpsServer
{
    HttpsServer()
    {
        const tsupport::ProcessResult cert = tsupport::RunProgram(
            "/usr/bin/openssl",
            {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days",
             "2", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1", "-keyout",
             dir.file("key.pem"), "-out", dir.file("cert.pem")});
        REQUIRE_MESSAGE(cert.exitCode == 0, cert.err);
        QDir().mkpath(QString::fromStdString(dir.file("www/dl/qv")));
        // Port 0 lets the system choose a free port, which the script prints once TLS is in place.
        // The flush matters, since Python buffers output to a pipe and serve_forever never returns
        // to empty the buffer.
        const char* script = R"(
import functools, http.server, ssl, sys
root, cert, key, log = sys.argv[1:5]
class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, fmt, *args):
        with open(log, 'a') as f:
            f.write(fmt % args + '\n')
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), functools.partial(Handler, directory=root))
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
)";
        process.start("/usr/bin/python3", {"-c", script, QString::fromStdString(dir.file("www")),
                                           QString::fromStdString(dir.file("cert.pem")),
                                           QString::fromStdString(dir.file("key.pem")),
                                           QString::fromStdString(dir.file("access.log"))});
        REQUIRE(process.waitForStarted());
        // A read may bring only part of a line, so wait until a whole one is there. If the script
        // dies, waitForReadyRead returns false and its error output becomes the failure message.
        while (!process.canReadLine())
            REQUIRE_MESSAGE(process.waitForReadyRead(tsupport::kConditionWaitMs),
                            process.readAllStandardError().toStdString());
        port = process.readLine().trimmed().toInt();
        REQUIRE(port > 0);
    }
    ~HttpsServer()
    {
        // serve_forever does not end by itself. Waiting after the kill means the process is gone
        // before dir, the directory it serves, is destroyed.
        process.kill();
        process.waitForFinished();
    }
    void serve(const QByteArray& body) const
    {
        // Truncating keeps the tail of a longer earlier body out of a shorter new one; returning
        // closes the file.
        QFile file(QString::fromStdString(dir.file("www/dl/qv/qv.json")));
        REQUIRE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(body);
    }
    int gets() const
    {
        // The handler logs a request before it sends the reply, so a GET is counted by the time
        // its check is done. The count runs over the server's whole life: three restarts give 1, 2
        // and 3.
        const std::string log = tsupport::ReadBytes(dir.file("access.log"));
        int count = 0;
        for (std::size_t at = log.find("\"GET /dl/qv/qv.json "); at != std::string::npos;
             at = log.find("\"GET /dl/qv/qv.json ", at + 1))
            ++count;
        return count;
    }
    QString host() const { return QString("localhost:%1").arg(port); }

    tsupport::TempDir dir;
    QProcess process;
    int port = 0;
};

// Trusts the server's certificate for the checks made while this lives.
struct TrustCertificate
{
    explicit TrustCertificate(const std::string& path) : saved(QSslConfiguration::defaultConfiguration())
    {
        // The default configuration is shared by the whole process, so a copy is extended and the
        // old one put back at the end. A certificate that cannot be loaded stops here, before the
        // default has changed.
        QSslConfiguration trusting = saved;
        REQUIRE(trusting.addCaCertificates(QString::fromStdString(path)));
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    ~TrustCertificate() { QSslConfiguration::setDefaultConfiguration(saved); }
    QSslConfiguration saved;
};

} // namespace

TEST_CASE("update check: replies are read strictly")
{
    AppFixture f;
    struct Case
    {
        const char* body;
        bool release;
        bool beta;
    };
    // Build 842 brings no news and 843 does, so the rows sit right on that boundary. Release and
    // beta are judged separately: with revision 841 the release is old, yet beta 843 is still
    // announced.
    const Case cases[] = {
        {R"({"revision_osx": 842, "builddate_osx": "2026-02-24"})", false, false},
        {R"({"revision_osx": 843, "builddate_osx": "2026-03-01"})", true, false},
        {R"({"revision_osx": 843, "builddate_osx": "2026-03-01", "beta_revision_osx": 850,
             "beta_builddate_osx": "2026-03-09"})",
         true, true},
        {R"({"revision_osx": 841, "beta_revision_osx": 843, "beta_builddate_osx": "2026-03-09"})", false,
         true},
        // Not a whole number, or not a number at all.
        {R"({"revision_osx": "900", "builddate_osx": "2026-03-01"})", false, false},
        {R"({"revision_osx": 843.5, "builddate_osx": "2026-03-01"})", false, false},
        {R"({"revision_osx": 1e12, "builddate_osx": "2026-03-01"})", false, false},
        // Dates that are not plain dates are refused with their build.
        {R"({"revision_osx": 843, "builddate_osx": "<b>2026-03-01</b>"})", false, false},
        {R"({"revision_osx": 843, "builddate_osx": "2026-03-01\n<script>"})", false, false},
        {R"({"revision_osx": 843, "builddate_osx": "2026-03-01\n"})", false, false},
        {R"({"revision_osx": 843})", false, false},
        {R"([{"revision_osx": 843, "builddate_osx": "2026-03-01"}])", false, false},
        {"not json", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        CAPTURE(c.body);
        QuarvelApp* app = f.restart();
        UpdateSpies spies(app);
        app->applyUpdateReply(QByteArray(c.body));
        CHECK(app->latestRelease().available == c.release);
        CHECK(app->latestBeta().available == c.beta);
        CHECK(spies.release.count() == (c.release ? 1 : 0));
        CHECK(spies.beta.count() == (c.beta ? 1 : 0));
    }
    QuarvelApp* app = f.app;
    app->settings()->setValue("updateHost", "updates.example.net");
    app = f.restart();
    UpdateSpies spies(app);
    app->applyUpdateReply(R"({"revision_osx": 843, "builddate_osx": "2026-03-01"})");
    REQUIRE(spies.release.count() == 1);
    CHECK(spies.release.at(0).at(0).toInt() == 843);
    CHECK(spies.release.at(0).at(1).toString() == "2026-03-01");
    // The reply holds no link: it is built from the updateHost setting.
    CHECK(spies.release.at(0).at(2).toString() == "https://updates.example.net/quarvel/download/");
    CHECK(app->latestRelease().revision == 843);
    CHECK(app->latestRelease().downloadLink == "https://updates.example.net/quarvel/download/");
}

TEST_CASE("update check: only a plain host is asked, and none when the setting is empty")
{
    AppFixture f;
    // The first two are blank; the others add a path and query, a user name, a fragment or an
    // inner space to what should be a bare host name.
    for (const char* host : {"", "  ", "evil.example/x?", "user@evil.example", "evil.example#frag", "a b"}) {
        CAPTURE(host);
        f.app->settings()->setValue("updateHost", host);
        CHECK_FALSE(f.restart()->sendUpdateCheck());
    }
}

TEST_CASE("update check: over HTTPS to a loopback server, one GET per start")
{
    REQUIRE(QSslSocket::supportsSsl());
    HttpsServer server;
    AppFixture f;
    f.app->settings()->setValue("updateHost", server.host());
    server.serve(R"({"revision_osx": 843, "builddate_osx": "2026-03-01"})");

    SUBCASE("a certificate nobody trusts gets no answer through")
    {
        QuarvelApp* app = f.restart();
        UpdateSpies spies(app);
        // The check must report its end after a failed handshake too; otherwise this wait would
        // time out.
        REQUIRE(spies.done.wait(tsupport::kConditionWaitMs));
        CHECK_FALSE(app->latestRelease().available);
        CHECK(spies.release.count() == 0);
    }
    SUBCASE("trusted: newer builds are announced, the same build and oversized replies are not")
    {
        TrustCertificate trust(server.dir.file("cert.pem"));
        QuarvelApp* app = f.restart();
        UpdateSpies spies(app);
        REQUIRE(spies.done.wait(tsupport::kConditionWaitMs));
        CHECK(spies.release.count() == 1);
        CHECK(app->latestRelease().available);
        CHECK(app->latestRelease().revision == 843);
        CHECK_FALSE(app->latestBeta().available);
        CHECK(server.gets() == 1);

        server.serve(R"({"revision_osx": 842, "builddate_osx": "2026-02-24"})");
        app = f.restart();
        UpdateSpies same(app);
        REQUIRE(same.done.wait(tsupport::kConditionWaitMs));
        CHECK_FALSE(app->latestRelease().available);
        CHECK(same.release.count() == 0);
        CHECK(server.gets() == 2);

        server.serve(R"({"revision_osx": 843, "builddate_osx": "2026-03-01<img src=x>"})");
        app = f.restart();
        UpdateSpies markup(app);
        REQUIRE(markup.done.wait(tsupport::kConditionWaitMs));
        CHECK_FALSE(app->latestRelease().available);
        CHECK(server.gets() == 3);

        QByteArray big = R"({"revision_osx": 843, "builddate_osx": "2026-03-01", "pad": ")";
        // The padding alone is as long as the limit, so the text around it pushes the reply over.
        // The JSON is valid and the build newer, which leaves the size as the only reason to
        // refuse it.
        big += QByteArray(QuarvelApp::kMaxUpdateReply, 'x') + "\"}";
        server.serve(big);
        app = f.restart();
        UpdateSpies large(app);
        REQUIRE(large.done.wait(tsupport::kConditionWaitMs));
        CHECK_FALSE(app->latestRelease().available);

        // Just under the limit is still read.
        QByteArray fits = R"({"revision_osx": 843, "builddate_osx": "2026-03-01", "pad": ")";
        // With a prefix of n bytes, n + (limit - n - 2) + 2 is exactly the limit, so the largest
        // size allowed is what gets tested.
        fits += QByteArray(QuarvelApp::kMaxUpdateReply - fits.size() - 2, 'x') + "\"}";
        REQUIRE(fits.size() == QuarvelApp::kMaxUpdateReply);
        server.serve(fits);
        app = f.restart();
        UpdateSpies limit(app);
        REQUIRE(limit.done.wait(tsupport::kConditionWaitMs));
        CHECK(app->latestRelease().available);
    }
}
