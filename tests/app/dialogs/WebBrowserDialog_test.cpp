// The web page dialog: the address rules on their own, then real pages from Python's web server
// in the embedded browser on a virtual X display: the view numbers and port in each request, the
// execution id kept from the server, console lines in the log, and the view held to its site.

#include "dialogs/web/WebBrowserDialog.h"

#include "dialogs/web/CustomWebEnginePage.h"
#include "dialogs/web/WebPageOpener.h"

#include "capturedlog.h"
#include "testsupport.h"
#include "webfixture.h"

#include <doctest/doctest.h>

#include <QDesktopServices>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QWebEngineDownloadItem>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <memory>
#include <vector>

using webtests::kWaitMs;
using webtests::LocalWebServer;
using webtests::runScript;
using webtests::waitForScript;

namespace {

const char* const kChildFlag = "QUARVEL_WEB_DIALOG_XVFB_CHILD";

bool inChild()
{
    return qEnvironmentVariableIsSet(kChildFlag);
}

// Lines 12 to 14 are the console calls the log must show by their line numbers.
const char* const kPage = R"(<!doctype html>
<html>
<head>
<meta charset="utf-8">
<title>page</title>
</head>
<body>
<p id="text">page</p>
<p><a id="out" href="OUT" style="display:block;width:200px;height:40px">elsewhere</a></p>
<p><a id="dl" href="/file.bin" download style="display:block;width:200px;height:40px">file</a></p>
<script>
console.log('hello');
console.error('broken');
console.log('a\n[info] x');
</script>
<p><a id="blank" href="BLANK" target="_blank" style="display:block;width:200px;height:40px">new window</a></p>
</body>
</html>
)";

struct Site
{
    Site()
    {
        tsupport::WriteBytes(dir.file("index.html"), "<!doctype html><title>index</title><p>index</p>\n");
        tsupport::WriteBytes(dir.file("file.bin"), std::string(1000, 'x'));
        server = std::make_unique<LocalWebServer>(dir.path());
        // localhost is the same machine but another origin.
        other = QStringLiteral("http://localhost:%1/index.html").arg(server->port());
        std::string page = kPage;
        page.replace(page.find("OUT"), 3, other.toStdString());
        page.replace(page.find("BLANK"), 5, (other + "?window").toStdString());
        tsupport::WriteBytes(dir.file("page.html"), page);
    }
    tsupport::TempDir dir;
    std::unique_ptr<LocalWebServer> server;
    QString other;
};

// Shows the dialog and waits until its page has loaded; true when it loaded.
bool openAndLoad(WebBrowserDialog& dialog)
{
    QSignalSpy loaded(dialog.page(), &QWebEnginePage::loadFinished);
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog, kWaitMs) || !loaded.wait(kWaitMs))
        return false;
    return loaded.first().first().toBool();
}

struct UrlRecorder : QObject
{
    Q_OBJECT

public:
    UrlRecorder()
    {
        QDesktopServices::setUrlHandler("http", this, "record");
        QDesktopServices::setUrlHandler("https", this, "record");
    }
    ~UrlRecorder() override
    {
        QDesktopServices::unsetUrlHandler("http");
        QDesktopServices::unsetUrlHandler("https");
    }
    QList<QUrl> opened;

public slots:
    void record(const QUrl& url) { opened << url; }
};

std::string trimmed(std::string line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

} // namespace

TEST_CASE("web page addresses: https anywhere, http on 127.0.0.1 only, view and port in the query")
{
    struct Row
    {
        const char* address;
        const char* page; // empty: refused
    };
    const Row rows[] = {
        {"https://account.example.com/", "https://account.example.com/?viewId=7&ws=0#eid=e1"},
        {"https://account.example.com/p?a=1", "https://account.example.com/p?a=1&viewId=7&ws=0#eid=e1"},
        // A view number or port already there is replaced, not followed by a second one.
        {"https://example.com/?viewId=99&a=b+c&ws=5", "https://example.com/?a=b+c&viewId=7&ws=0#eid=e1"},
        // The fragment carries the execution id, whatever was there.
        {"https://example.com/#top", "https://example.com/?viewId=7&ws=0#eid=e1"},
        {"http://127.0.0.1:8000/page.html", "http://127.0.0.1:8000/page.html?viewId=7&ws=0#eid=e1"},
        {"http://localhost:8000/", ""},
        {"http://127.0.0.2/", ""},
        {"http://account.example.com/", ""},
        {"https:///nohost", ""},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"ftp://example.com/", ""},
        {"", ""},
    };
    for (const Row& row : rows) {
        CAPTURE(row.address);
        const QUrl url = WebBrowserDialog::pageUrl(row.address, 7, 0, "e1");
        CHECK(url.toString(QUrl::FullyEncoded).toStdString() == row.page);
        CHECK(webpage::isAllowedAddress(QUrl(row.address)) == (*row.page != 0));
    }
    // Without an id the fragment is the caller's; an id that is not plain text is encoded.
    CHECK(WebBrowserDialog::pageUrl("https://example.com/#top", 1, 4242, "").toString() ==
          "https://example.com/?viewId=1&ws=4242#top");
    CHECK(WebBrowserDialog::pageUrl("https://example.com/", 1, 2, "a b&c#d").fragment(QUrl::FullyEncoded) ==
          "eid=a%20b%26c%23d");
}

TEST_CASE("web page dialog under Xvfb: each dialog asks once, when opened, with its own view number")
{
    if (!inChild())
        return;
    Site site;
    WebBrowserDialog first(nullptr, site.server->url("/"), 0, "secret-eid");
    WebBrowserDialog second(nullptr, site.server->url("/"), 0);
    WebBrowserDialog third(nullptr, site.server->url("/?a=1"), 0);
    const int view = first.viewId();
    CHECK(second.viewId() == view + 1);
    CHECK(third.viewId() == view + 2);
    CHECK(first.objectName() == "WebBrowserDialog");
    CHECK(first.windowTitle() == "Dialog");
    CHECK(first.size() == QSize(776, 448));
    CHECK(first.findChild<QWebEngineView*>("webView") == first.webView());

    REQUIRE(openAndLoad(first));
    // The other two were made before but not opened: the server has seen one request.
    QJsonArray requests = site.server->requests();
    CHECK(requests.size() == 1);
    REQUIRE(openAndLoad(second));
    REQUIRE(openAndLoad(third));
    requests = site.server->requests();
    INFO(site.server->log().toStdString());
    REQUIRE(requests.size() == 3);
    const QString expected[] = {QStringLiteral("viewId=%1&ws=0").arg(view),
                                QStringLiteral("viewId=%1&ws=0").arg(view + 1),
                                QStringLiteral("a=1&viewId=%1&ws=0").arg(view + 2)};
    for (int i = 0; i < 3; ++i) {
        CAPTURE(i);
        const QJsonArray request = requests[i].toArray();
        CHECK(request[0].toString() == "/");
        CHECK(request[1].toString() == expected[i]);
        const QJsonObject fields = request[2].toObject();
        CHECK(fields["viewId"].toArray() == QJsonArray{QString::number(view + i)});
        CHECK(fields["ws"].toArray() == QJsonArray{"0"});
        CHECK_FALSE(fields.contains("eid"));
    }
    CHECK(requests[2].toArray()[2].toObject()["a"].toArray() == QJsonArray{"1"});
    CHECK_FALSE(site.server->log().contains("eid"));
    CHECK_FALSE(site.server->log().contains("secret"));
    // The page itself has the id.
    CHECK(runScript(first.page(), "location.hash").toString() == "#eid=secret-eid");
    CHECK(runScript(second.page(), "location.hash").toString() == "");
}

TEST_CASE("web page dialog under Xvfb: console lines go to the debug log, one line each")
{
    if (!inChild())
        return;
    Site site;
    tsupport::CapturedLog log;
    spdlog::default_logger()->set_level(spdlog::level::debug);
    WebBrowserDialog dialog(nullptr, site.server->url("/page.html"), 0, "e");
    REQUIRE(openAndLoad(dialog));
    const std::string source = site.server->url("/page.html").toStdString();
    REQUIRE(QTest::qWaitFor([&] { return log.Contains("[info] x"); }, kWaitMs));
    std::vector<std::string> lines;
    for (const std::string& line : log.Lines())
        if (line.find("JS CONSOLE") != std::string::npos)
            lines.push_back(trimmed(line));
    const std::vector<std::string> expected = {
        "JS CONSOLE (" + source + ":12): hello",
        "JS CONSOLE (" + source + ":13): broken",
        "JS CONSOLE (" + source + ":14): a\\n[info] x",
    };
    CHECK(lines == expected);
    // No line of the log starts with what the page wrote after its line break.
    CHECK(log.Count("[info] x") == 1);
    for (const std::string& line : log.Lines())
        CHECK(line.rfind("[info]", 0) != 0);
    // Debug, not info: at the info level the same page writes nothing.
    spdlog::default_logger()->set_level(spdlog::level::info);
    const std::size_t before = log.Lines().size();
    CHECK(runScript(dialog.page(), "console.log('quiet'); 1").toInt() == 1);
    CHECK(log.Lines().size() == before);
}

TEST_CASE("web page dialog under Xvfb: the view keeps to its site and gets no rights")
{
    if (!inChild())
        return;
    Site site;
    UrlRecorder urls;
    WebBrowserDialog dialog(nullptr, site.server->url("/page.html"), 0, "e");
    std::vector<QWebEngineDownloadItem::DownloadState> downloads;
    QObject::connect(dialog.page()->profile(), &QWebEngineProfile::downloadRequested, &dialog,
                     [&](QWebEngineDownloadItem* item) { downloads.push_back(item->state()); });
    REQUIRE(openAndLoad(dialog));
    const QUrl page = dialog.page()->url();
    CHECK(runScript(dialog.page(), "window.marker = 42; 1").toInt() == 1);

    // A user's click on a link to another site: the system browser gets it, the view stays.
    auto click = [&](const char* id) {
        const QVariantList at =
            runScript(dialog.page(),
                      QStringLiteral("(() => { const r = document.getElementById('%1')"
                                     ".getBoundingClientRect(); return [r.x + 10, r.y + 10]; })()")
                          .arg(id))
                .toList();
        REQUIRE(at.size() == 2);
        const QPoint point(at[0].toInt(), at[1].toInt());
        QWidget* target = dialog.webView()->focusProxy();
        REQUIRE(target);
        QTest::mouseMove(target, point);
        QTest::mouseClick(target, Qt::LeftButton, {}, point);
    };
    click("out");
    REQUIRE(QTest::qWaitFor([&] { return !urls.opened.isEmpty(); }, kWaitMs));
    CHECK(urls.opened == QList<QUrl>{QUrl(site.other)});
    CHECK(runScript(dialog.page(), "window.marker").toInt() == 42);
    CHECK(dialog.page()->url() == page);

    // A new window goes to the system browser when the user asked for it, nowhere when a script did.
    CHECK(runScript(dialog.page(), QStringLiteral("window.open('%1?script'); 1").arg(site.other)).toInt() ==
          1);
    click("blank");
    REQUIRE(QTest::qWaitFor([&] { return urls.opened.size() >= 2; }, kWaitMs));
    CHECK(urls.opened == QList<QUrl>{QUrl(site.other), QUrl(site.other + "?window")});
    CHECK(dialog.page()->url() == page);

    // A script that leaves for another site goes nowhere, and opens nothing outside either.
    CHECK(runScript(dialog.page(), QStringLiteral("location.href = '%1'; 1").arg(site.other)).toInt() == 1);
    // Same-site navigations still work: the proof that the refused one was handled by now.
    QSignalSpy loaded(dialog.page(), &QWebEnginePage::loadFinished);
    CHECK(runScript(dialog.page(), "location.href = '/index.html'; 1").toInt() == 1);
    REQUIRE(loaded.wait(kWaitMs));
    CHECK(dialog.page()->url() == QUrl(site.server->url("/index.html")));
    CHECK(urls.opened.size() == 2);

    // Device, place and notification rights are refused without asking.
    dialog.page()->load(page);
    REQUIRE(loaded.wait(kWaitMs));
    CHECK(runScript(dialog.page(),
                    "window.permissionAnswer = 'none'; "
                    "Notification.requestPermission().then(p => window.permissionAnswer = p); 1")
              .toInt() == 1);
    CHECK(waitForScript(dialog.page(), "window.permissionAnswer === 'denied'"));
    CHECK(runScript(dialog.page(), "window.placeError = 0; navigator.geolocation.getCurrentPosition("
                                   "() => window.placeError = -1, e => window.placeError = e.code); 1")
              .toInt() == 1);
    CHECK(waitForScript(dialog.page(), "window.placeError !== 0"));
    CHECK(runScript(dialog.page(), "window.placeError").toInt() == 1); // PERMISSION_DENIED

    // A download is cancelled before anything is written.
    click("dl");
    REQUIRE(QTest::qWaitFor([&] { return !downloads.empty(); }, kWaitMs));
    CHECK(downloads ==
          std::vector<QWebEngineDownloadItem::DownloadState>{QWebEngineDownloadItem::DownloadCancelled});
}

TEST_CASE("web page dialog: its cases under Xvfb")
{
    if (inChild())
        return;
    REQUIRE_MESSAGE(!QStandardPaths::findExecutable("xvfb-run").isEmpty(), "xvfb-run is not installed");
    const tsupport::ProcessResult child = tsupport::RunUnderXvfb(kChildFlag, "web page dialog under Xvfb*");
    REQUIRE(child.finished);
    const QString out = QString::fromStdString(child.out);
    INFO(out.right(6000).toStdString());
    CHECK(child.exitCode == 0);
    CHECK(out.contains("Status: SUCCESS!"));
}

#include "WebBrowserDialog_test.moc"
