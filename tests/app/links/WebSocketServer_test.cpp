#include "links/WebSocketServer.h"

#include "capturedlog.h"
#include "linkstest.h"
#include "liveheap.h"

#include <doctest/doctest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>
#include <ctime>
#include <map>
#include <memory>

using linkstest::PythonPeer;
using linkstest::WaitUntil;

namespace {

// Clients of the server, given as a JSON list of {name, url, send, binary, sizes, expect}. Each
// connects, sends its name then its texts (binary frames, and texts of "x" of the given sizes),
// and once every one has done so
// the script prints READY. Then a client with "expect": n keeps n messages and closes; one with
// "expect": null keeps everything until the server closes it. Prints one JSON object per client:
// the messages received and the close code.
const char* const kClients = R"(
import asyncio, json, sys, websockets

async def run(spec, sent, go):
    out = {"name": spec["name"], "received": [], "code": None}
    async with websockets.connect(spec["url"], open_timeout=15, close_timeout=5) as ws:
        try:
            await ws.send(spec["name"])
            for text in spec.get("send", []):
                await ws.send(text)
            for blob in spec.get("binary", []):
                await ws.send(bytes.fromhex(blob))
            for size in spec.get("sizes", []):
                await ws.send("x" * size)
        except websockets.ConnectionClosed:
            pass
        sent.release()
        await go.wait()
        try:
            while spec["expect"] is None or len(out["received"]) < spec["expect"]:
                out["received"].append(await asyncio.wait_for(ws.recv(), 20))
        except websockets.ConnectionClosed:
            pass
        if spec["expect"] is not None:
            await ws.close()
        out["code"] = ws.close_code
    return out

async def main():
    specs = json.loads(sys.argv[1])
    sent = asyncio.Semaphore(0)
    go = asyncio.Event()
    tasks = [asyncio.create_task(run(s, sent, go)) for s in specs]
    for _ in specs:
        await sent.acquire()
    print("READY", flush=True)
    go.set()
    for result in await asyncio.gather(*tasks):
        print(json.dumps(result), flush=True)

asyncio.run(main())
)";

struct ClientResult
{
    std::vector<std::string> received;
    int code = 0;
};

std::map<std::string, ClientResult> Results(const PythonPeer& peer)
{
    std::map<std::string, ClientResult> results;
    for (const auto& line : peer.lines()) {
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        if (o.isEmpty())
            continue;
        ClientResult& r = results[o["name"].toString().toStdString()];
        for (const auto& m : o["received"].toArray())
            r.received.push_back(m.toString().toStdString());
        r.code = o["code"].toInt();
    }
    return results;
}

// What the server reported: every text with its connection id, objects apart.
struct Heard
{
    explicit Heard(WebSocketServer& server)
    {
        QObject::connect(&server, &WebSocketServer::textMessage, [this](uint id, const QString& text) {
            texts.emplace_back(id, text.toStdString());
        });
        QObject::connect(&server, &WebSocketServer::jsonMessage,
                         [this](uint id, const QJsonValue& value) { objects.emplace_back(id, value); });
        QObject::connect(&server, &WebSocketServer::closed, [this] { ++closed; });
    }
    // The id of the connection that sent text first, 0 when none did.
    uint idOf(const std::string& text) const
    {
        for (const auto& [id, t] : texts)
            if (t == text)
                return id;
        return 0;
    }
    std::vector<std::pair<uint, std::string>> texts;
    std::vector<std::pair<uint, QJsonValue>> objects;
    int closed = 0;
};

std::string Url(const WebSocketServer& server, const std::string& query)
{
    return "ws://127.0.0.1:" + std::to_string(server.port()) + "/page?" + query;
}

QJsonObject Client(const std::string& name, const std::string& url, QJsonValue expect,
                   const QStringList& send = {})
{
    return QJsonObject{{"name", QString::fromStdString(name)},
                       {"url", QString::fromStdString(url)},
                       {"expect", expect},
                       {"send", QJsonArray::fromStringList(send)}};
}

std::string Arg(const QJsonArray& clients)
{
    return QJsonDocument(clients).toJson(QJsonDocument::Compact).toStdString();
}

} // namespace

TEST_CASE("WebSocketServer listens on loopback and keeps an unguessable execution id")
{
    WebSocketServer a;
    REQUIRE(a.port() > 0);
    const std::string id = a.executionId();
    CHECK(id.size() == 32);
    CHECK(id.find_first_not_of("0123456789abcdef") == std::string::npos);
    CHECK(WebSocketServer().executionId() != id);

    a.setExecutionId("");
    CHECK(a.executionId() == id);
    a.setExecutionId("page-key");
    CHECK(a.executionId() == "page-key");

    // The port is taken: listening fails quietly, and there is nobody to send to.
    WebSocketServer b(nullptr, quint16(a.port()));
    CHECK(b.port() == -1);
    CHECK_FALSE(b.sendTextToView(0, "x"));
    CHECK_FALSE(b.sendText(1, "x"));
    b.broadcastText("x");
}

TEST_CASE("WebSocketServer routes texts by view and connection, and keeps out pages without the id")
{
    tsupport::CapturedLog log;
    WebSocketServer server;
    REQUIRE(server.port() > 0);
    const std::string eid = server.executionId();
    Heard heard(server);
    const std::string wrongLast = eid.substr(0, 31) + (eid[31] == '0' ? "1" : "0");

    const QJsonArray clients{
        Client("A", Url(server, "viewId=7&eid=" + eid), 2,
               {R"({"k": 1})", "[1,2]", "5", R"("s")", "not json", "{broken"}),
        Client("B", Url(server, "eid=" + eid + "&viewId=7"), 2),
        Client("C", Url(server, "viewId=8&eid=" + eid), 2),
        Client("F", Url(server, "viewId=x12&eid=" + eid), 2),
        Client("G", Url(server, "viewId=9&eid=" + eid), 0),
        Client("noEid", Url(server, "viewId=7"), QJsonValue(), {"injected"}),
        Client("wrongEid", Url(server, "viewId=7&eid=" + wrongLast), QJsonValue(), {"injected"}),
        Client("shortEid", Url(server, "viewId=7&eid=" + eid.substr(0, 31)), QJsonValue(), {"injected"}),
        Client("emptyEid", Url(server, "viewId=7&eid="), QJsonValue(), {"injected"}),
    };
    QJsonObject withBinary = clients[0].toObject();
    withBinary["binary"] = QJsonArray{"00ff7b7d"};
    QJsonArray all = clients;
    all[0] = withBinary;

    PythonPeer peer(kClients, {Arg(all)});
    // Every kept client's name arrived, so all of them are registered.
    REQUIRE_MESSAGE(WaitUntil([&] {
                        return peer.hasLine("READY") && heard.idOf("A") && heard.idOf("B") &&
                               heard.idOf("C") && heard.idOf("F") && heard.idOf("G") && heard.idOf("{broken");
                    }),
                    peer.errors());

    // Ids are per connection, never shared.
    std::map<uint, std::string> byId;
    for (const char* name : {"A", "B", "C", "F", "G"})
        byId[heard.idOf(name)] = name;
    CHECK(byId.size() == 5);

    // Only the object arrives as JSON; everything else as the text sent. Binary frames and the
    // refused pages' texts never arrive.
    REQUIRE(heard.objects.size() == 1);
    CHECK(heard.objects[0].first == heard.idOf("A"));
    CHECK(heard.objects[0].second.toObject()["k"].toInt() == 1);
    for (const char* text : {"[1,2]", "5", "\"s\"", "not json", "{broken"})
        CHECK_MESSAGE(heard.idOf(text) == heard.idOf("A"), text);
    CHECK(heard.idOf("injected") == 0);
    CHECK(heard.texts.size() == 5 + 5);

    // G said its name and left at once: it leaves its view.
    CHECK(WaitUntil([&] { return !server.sendTextToView(9, "late"); }));

    CHECK(server.sendTextToView(7, "to7"));
    CHECK(server.sendTextToView(0, "to0")); // F's view is no number
    CHECK_FALSE(server.sendTextToView(99, "nobody"));
    CHECK(server.sendText(heard.idOf("C"), "toC"));
    CHECK_FALSE(server.sendText(heard.idOf("C") + 1000, "nobody"));
    server.broadcastText("all");

    REQUIRE_MESSAGE(peer.finish(), peer.errors());
    auto results = Results(peer);
    using V = std::vector<std::string>;
    CHECK(results["A"].received == V{"to7", "all"});
    CHECK(results["B"].received == V{"to7", "all"});
    CHECK(results["C"].received == V{"toC", "all"});
    CHECK(results["F"].received == V{"to0", "all"});
    for (const char* refused : {"noEid", "wrongEid", "shortEid", "emptyEid"}) {
        CAPTURE(refused);
        CHECK(results[refused].received.empty());
        CHECK(results[refused].code == 1008);
    }
    CHECK(log.Count("No execution id") == 1);
    CHECK(log.Count("Bad execution id") == 3);

    // The kept clients closed when done; nothing remains to send to.
    CHECK(WaitUntil([&] { return !server.sendTextToView(7, "gone") && !server.sendTextToView(0, "gone"); }));
    CHECK_FALSE(server.sendText(heard.idOf("C"), "gone"));
}

TEST_CASE("WebSocketServer closing drops every connection and every view")
{
    WebSocketServer server;
    const std::string eid = server.executionId();
    Heard heard(server);
    PythonPeer peer(kClients,
                    {Arg(QJsonArray{Client("P", Url(server, "viewId=7&eid=" + eid), QJsonValue()),
                                    Client("Q", Url(server, "viewId=7&eid=" + eid), QJsonValue())})});
    REQUIRE_MESSAGE(WaitUntil([&] { return peer.hasLine("READY") && heard.idOf("P") && heard.idOf("Q"); }),
                    peer.errors());

    // The server reports its closing through the event queue.
    server.close();
    CHECK(WaitUntil([&] { return heard.closed == 1; }));
    CHECK(server.port() == -1);
    CHECK_FALSE(server.sendTextToView(7, "after"));
    CHECK_FALSE(server.sendText(heard.idOf("P"), "after"));
    server.broadcastText("after");

    REQUIRE_MESSAGE(peer.finish(), peer.errors());
    auto results = Results(peer);
    for (const char* name : {"P", "Q"}) {
        CAPTURE(name);
        CHECK(results[name].received.empty());
        CHECK(results[name].code == 1001);
    }
}

TEST_CASE("WebSocketServer destroyed with pages connected ends their connections")
{
    auto server = std::make_unique<WebSocketServer>();
    const std::string eid = server->executionId();
    Heard heard(*server);
    PythonPeer peer(kClients,
                    {Arg(QJsonArray{Client("P", Url(*server, "viewId=3&eid=" + eid), QJsonValue())})});
    REQUIRE_MESSAGE(WaitUntil([&] { return peer.hasLine("READY") && heard.idOf("P"); }), peer.errors());
    server.reset();
    REQUIRE_MESSAGE(peer.finish(), peer.errors());
    CHECK(Results(peer)["P"].received.empty());
}

TEST_CASE("WebSocketServer closes a connection whose message is too big, before gathering it")
{
    WebSocketServer server;
    const std::string eid = server.executionId();
    Heard heard(server);
    const auto limit = int(WebSocketServer::kMaxMessageBytes);
    struct Case
    {
        const char* name;
        int size;
        bool kept;
    };
    const Case cases[] = {
        {"atLimit", limit, true},
        {"oneOver", limit + 1, false},
        {"huge", 64 << 20, false},
    };
    for (const Case& c : cases) {
        const std::string name = c.name;
        CAPTURE(name);
        QJsonObject client = Client(c.name, Url(server, "viewId=1&eid=" + eid), c.kept ? 0 : QJsonValue());
        client["sizes"] = QJsonArray{c.size};
        const size_t heardBefore = heard.texts.size();
        tsupport::HeapPeak heap;
        const std::clock_t start = std::clock();
        PythonPeer peer(kClients, {Arg(QJsonArray{client})});
        // The client prints its result once its connection is closed.
        REQUIRE_MESSAGE(WaitUntil([&] {
                            heap.sample();
                            return !Results(peer).empty();
                        }),
                        peer.errors());
        REQUIRE_MESSAGE(peer.finish(), peer.errors());
        // Our process's CPU: 0.4-0.6 s at the limit and for the huge message alike (1.1 s seen under
        // load), where gathering 64 MB, sixteen times the limit, would take several seconds.
        const double cpu = double(std::clock() - start) / CLOCKS_PER_SEC;
        CAPTURE(cpu);
        CHECK(cpu < 3.0);
        CHECK(heap.growth() < 64u << 20);
        const auto results = Results(peer);
        REQUIRE(results.count(c.name) == 1);
        CHECK(results.at(c.name).code == (c.kept ? 1000 : 1009));
        // Only the name arrives from a connection that was closed; the message at the limit whole.
        std::vector<size_t> sizes;
        for (size_t i = heardBefore; i < heard.texts.size(); ++i)
            sizes.push_back(heard.texts[i].second.size());
        CHECK(sizes == (c.kept ? std::vector<size_t>{strlen(c.name), size_t(c.size)}
                               : std::vector<size_t>{strlen(c.name)}));
    }
}
