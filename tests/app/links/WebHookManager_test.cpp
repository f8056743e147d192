/*
 * Runs WebHookManager against small Python HTTP servers and judges it by what the server received
 * and what reached the log. asyncPost and asyncGet return at once, each request lives in a
 * QNetworkAccessManager that is a child of the hooks object, and that child goes once the outcome
 * is logged. The tests therefore wait on the log and count children to see what is still under
 * way. They also hold the log free of answer bodies and URL secrets, and bound the memory and
 * processor time a large answer may cost.
 */
#include "links/WebHookManager.h"

#include "capturedlog.h"
#include "linkstest.h"
#include "liveheap.h"

#include <doctest/doctest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTcpServer>

#include <ctime>
#include <fstream>
#include <iterator>

using linkstest::PythonPeer;
using linkstest::WaitUntil;

namespace {

// An HTTP server on loopback that answers argv[1] requests, printing each as a JSON line. Its
// answers carry a token and a NUL byte; paths under /missing answer 404.
const char* const kHookServer = R"(
import http.server, json, sys

class Hook(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length)
        print(json.dumps({"method": self.command, "path": self.path,
                          "type": self.headers.get("Content-Type"),
                          "length": self.headers.get("Content-Length"),
                          "body": body.decode("utf-8")}), flush=True)
        missing = self.path.startswith("/missing")
        reply = b"secret-token\0after-nul"
        self.send_response(404 if missing else 200)
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)
    do_GET = do_POST = answer

server = http.server.HTTPServer(("127.0.0.1", 0), Hook)
print("PORT", server.server_address[1], flush=True)
for _ in range(int(sys.argv[1])):
    server.handle_request()
)";

// Gives 0 until the server has printed its port, so callers poll for a value above 0. rfind with
// position 0 tests only the start of the line.
int PortOf(const PythonPeer& peer)
{
    for (const auto& line : peer.lines())
        if (line.rfind("PORT ", 0) == 0)
            return std::stoi(line.substr(5));
    return 0;
}

// The number of requests still under way, since each one has a manager of its own.
int Managers(const WebHookManager& hooks)
{
    return hooks.findChildren<QNetworkAccessManager*>().size();
}

} // namespace

TEST_CASE("WebHookManager posts and gets over HTTP and logs only status and size")
{
    tsupport::CapturedLog log;
    // The script ends after exactly this many requests. Four of the five below reach it; the fifth
    // goes to the dead port. A larger number would leave finish() waiting for a request that never
    // comes.
    PythonPeer server(kHookServer, {"4"});
    REQUIRE_MESSAGE(WaitUntil([&] { return PortOf(server) > 0; }), server.errors());
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(PortOf(server));

    // A port nobody listens on: bound, then released.
    QTcpServer probe;
    REQUIRE(probe.listen(QHostAddress::LocalHost));
    const quint16 deadPort = probe.serverPort();
    probe.close();

    WebHookManager hooks;
    hooks.asyncPost(base + "/hook?token=abc", QString::fromUtf8(u8"{\"name\":\"Fräse ✓\"}"));
    hooks.asyncPost(base + "/empty", "");
    hooks.asyncGet(base + "/get?x=1");
    hooks.asyncGet(base + "/missing?token=SECRET42");
    hooks.asyncGet(QStringLiteral("http://127.0.0.1:%1/dead?token=SECRET43").arg(deadPort));
    // No events have been processed since the calls, so none of the five can have finished yet.
    CHECK(Managers(hooks) == 5);

    REQUIRE_MESSAGE(server.finish(), server.errors());
    // The reply is 12 bytes, a NUL and 9 more, 22 in all, so the count shows that reading does not
    // stop at the NUL. The three asyncGet lines are one success and two failures. Requests may
    // finish in any order, hence counts instead of a sequence.
    REQUIRE(WaitUntil([&] {
        return log.Count("WebHookManager::asyncPost: status 200, 22 bytes") == 2 &&
               log.Count("WebHookManager::asyncGet: status 200, 22 bytes") == 1 &&
               log.Count("WebHookManager::asyncGet: ") == 3;
    }));
    // Each request's manager goes once its answer is logged.
    CHECK(WaitUntil([&] { return Managers(hooks) == 0; }));

    // Keyed by path because the order of arrival is not fixed. The PORT line is no JSON object, so
    // it parses to an empty one and is skipped.
    std::map<std::string, QJsonObject> requests;
    for (const auto& line : server.lines()) {
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        if (!o.isEmpty())
            requests[o["path"].toString().toStdString()] = o;
    }
    REQUIRE(requests.size() == 4);
    const QJsonObject& post = requests["/hook?token=abc"];
    CHECK(post["method"] == "POST");
    CHECK(post["type"] == "application/json");
    CHECK(post["body"].toString() == QString::fromUtf8(u8"{\"name\":\"Fräse ✓\"}"));
    CHECK(post["length"] == "21"); // UTF-8 bytes, not characters
    const QJsonObject& empty = requests["/empty"];
    // A post without a body still states its type and a length of 0.
    CHECK(empty["type"] == "application/json");
    CHECK(empty["length"] == "0");
    CHECK(empty["body"] == "");
    const QJsonObject& get = requests["/get?x=1"];
    CHECK(get["method"] == "GET");
    // The script writes null for a header that was not sent.
    CHECK(get["type"].isNull());
    CHECK(get["length"].isNull());

    // Failures are logged as errors with the status where there is one; no answer body and no
    // secret of the URL reaches the log.
    CHECK(log.Count("(status 404)") == 1);
    // Qt's text quotes the URL; its host stays, its path and query go.
    CHECK(log.Count(QStringLiteral("Error transferring %1 - ").arg(base).toStdString()) == 1);
    for (const auto& line : log.Lines()) {
        CAPTURE(line);
        CHECK(line.find("secret-token") == std::string::npos);
        CHECK(line.find("after-nul") == std::string::npos);
        // The common start of both tokens, SECRET42 and SECRET43, so one search covers the 404 and
        // the dead port.
        CHECK(line.find("SECRET4") == std::string::npos);
    }
}

TEST_CASE("WebHookManager refuses every scheme but http and https without touching the resource")
{
    tsupport::CapturedLog log;
    // Its content serves as a marker: a request that did read the file could leave it in the log.
    std::ifstream hostnameFile("/etc/hostname");
    const std::string hostname((std::istreambuf_iterator<char>(hostnameFile)),
                               std::istreambuf_iterator<char>());

    WebHookManager hooks;
    // Besides foreign schemes, this holds an http URL without a host, a bare path and an empty
    // text, which must be refused the same way.
    const char* const refused[] = {
        "file:///etc/hostname",
        "qrc:/pages/index.html",
        "data:text/plain,hello",
        "ftp://127.0.0.1/x",
        "http:///no-host",
        "/etc/hostname",
        "",
    };
    for (const char* url : refused) {
        CAPTURE(url);
        // The log gathers over all rows, so each row is measured by its increase: one refusal for
        // the post and one for the get.
        const int before = log.Count("refused");
        hooks.asyncPost(url, "{}");
        hooks.asyncGet(url);
        CHECK(log.Count("refused") == before + 2);
        // The refusal comes inside the call, before any manager is made.
        CHECK(Managers(hooks) == 0);
    }
    CHECK(log.Count("WebHookManager::asyncPost: refused") == 7);
    CHECK(log.Count("WebHookManager::asyncGet: refused") == 7);
    // Nothing is under way, so nothing can arrive later either.
    WaitUntil([] { return false; }, 50);
    for (const auto& line : log.Lines()) {
        CHECK(line.find("status") == std::string::npos);
        // The final line feed is cut off before the search. A very short name could turn up in a
        // log line by chance, and the search for an empty one, as when the file is missing, would
        // match every line.
        if (hostname.size() > 4)
            CHECK(line.find(hostname.substr(0, hostname.size() - 1)) == std::string::npos);
    }
}

namespace {

// Answers GET /N with N bytes, written a MiB at a time so the server never holds them whole, and
// GET /endless with bytes until the client goes; serves argv[1] requests.
const char* const kSizedServer = R"(
import http.server, sys

class Sized(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def do_GET(self):
        endless = self.path == "/endless"
        left = 1 << 62 if endless else int(self.path.strip("/"))
        self.send_response(200)
        if not endless:
            self.send_header("Content-Length", str(left))
        self.end_headers()
        piece = b"y" * (1 << 20)
        try:
            while left > 0:
                n = min(left, len(piece))
                self.wfile.write(piece[:n])
                left -= n
        except OSError:
            pass

server = http.server.HTTPServer(("127.0.0.1", 0), Sized)
print("PORT", server.server_address[1], flush=True)
for _ in range(int(sys.argv[1])):
    server.handle_request()
)";

} // namespace

TEST_CASE("WebHookManager counts an answer as it comes without holding it, and cuts a huge one")
{
    const qint64 buffer = 64 * 1024;      // what a reply may hold before the network waits for us
    const qint64 most = 16 * 1024 * 1024; // the largest answer read whole
    const std::string cut = "more than " + std::to_string(most) + " bytes, the rest not read";
    struct Case
    {
        std::string path;
        std::string logged;
    };
    // Sizes sit one below, at and one above the buffer, then at and just over the limit: 16777216
    // bytes are counted whole, 16777217 are cut. The endless answer has no Content-Length, so the
    // cut there has to come from counting the bytes as they arrive.
    const Case cases[] = {
        {"0", "0 bytes"},
        {std::to_string(buffer - 1), std::to_string(buffer - 1) + " bytes"},
        {std::to_string(buffer), std::to_string(buffer) + " bytes"},
        {std::to_string(buffer + 1), std::to_string(buffer + 1) + " bytes"},
        {std::to_string(most), std::to_string(most) + " bytes"},
        {std::to_string(most + 1), cut},
        {std::to_string(qint64(256) << 20), cut},
        {"endless", cut},
    };
    // One request per row, so the script ends by itself after the last one.
    PythonPeer server(kSizedServer, {std::to_string(std::size(cases))});
    REQUIRE_MESSAGE(WaitUntil([&] { return PortOf(server) > 0; }), server.errors());
    for (const Case& c : cases) {
        CAPTURE(c.path);
        // A fresh log for each row, so that a count of 1 below means this row's request.
        tsupport::CapturedLog log;
        WebHookManager hooks;
        tsupport::HeapPeak heap;
        const std::clock_t start = std::clock();
        hooks.asyncGet(
            QStringLiteral("http://127.0.0.1:%1/%2").arg(PortOf(server)).arg(QString::fromStdString(c.path)));
        REQUIRE(WaitUntil([&] {
            heap.sample();
            return log.Count("WebHookManager::asyncGet: ") == 1;
        }));
        CHECK(log.Count("WebHookManager::asyncGet: status 200, " + c.logged) == 1);
        CHECK(double(std::clock() - start) / CLOCKS_PER_SEC < 1.0);
        // 64 MiB is far below the 256 MiB row, so an answer held whole there would show.
        CHECK(heap.growth() < 64u << 20);
    }
    // The script catches the OSError raised when the client leaves a cut answer, so it goes on to
    // the next row and still ends normally.
    REQUIRE_MESSAGE(server.finish(), server.errors());
}
