// "ImportUrl" run by name in the main window: lists read and refused, drawings fetched from
// loopback servers and stored in the user library, and the failures listed.
#include "importurlfixture.h"

#include "document/CADDoc.h"

#include <QFileInfo>
#include <QProgressDialog>
#include <QPushButton>

using namespace webtests;

namespace {

// Builds one list entry in the "name = URL" form. The name is not escaped, so a test can pass
// "../x" straight through. The expected box texts use the same url.toString(), so both sides must
// keep the same URL form.
QString line(const QString& name, const QUrl& url)
{
    return name + " = " + url.toString() + "\n";
}

// The failed URLs follow this head one per line, in list order and with no newline after the last.
// The tests compare the whole box, so a change in wording or order breaks them.
const char* kFailedHead = "Error downloading files: The following URLs could not be downloaded:\n\n";

} // namespace

// doctest runs the body anew for each subcase, so each gets its own fixture and server, and the
// checks after the last subcase hold for all of them.
TEST_CASE("URL import: lists that are refused before anything is fetched")
{
    ImportUrlFixture f;
    LoopbackHttp server;

    SUBCASE("no file chosen")
    {
        // An empty path plays the user closing the file dialog without a choice. The dialog must
        // still have been asked for exactly once, which the list in f.asked shows.
        f.listPath.clear();
        const CommandResult result = f.run();
        CHECK(result.status == CommandResult::Error);
        CHECK(result.message == "No URL given.");
        CHECK(f.asked == QStringList{"Open File | " + QuarvelApp::instance()->lastImportFolder() +
                                     " | Text files (*.txt *csv)"});
    }
    SUBCASE("a file without non-empty lines, or none at all")
    {
        // Lines holding only spaces or a carriage return count as empty, so these three lines give
        // the same message as a file that does not exist.
        f.writeList("\n  \n\r\n");
        CHECK(f.run().message == "File was empty.");
        f.listPath = QString::fromStdString(f.dir.file("absent.txt"));
        CHECK(f.run().message == "File was empty.");
    }
    SUBCASE("bad lines: shown in a box and again as the error")
    {
        // Blank lines are not counted in the reported numbers: "# list" is 1, "[Animals]" 2, the
        // ftp entry 3, Dog 4 and "dog" 5. Dog is valid, yet the bad lines stop the whole list and
        // it is not fetched.
        f.writeList("# list\n\n[Animals]\nCat = ftp://a/cat.svg\n" + line("Dog", server.url("/dog.svg")) +
                    "dog\n");
        const CommandResult result = f.run();
        const QString text = "The following lines had errors:\n\nLine 3: Cat = ftp://a/cat.svg\nLine 5: dog";
        CHECK(result.status == CommandResult::Error);
        CHECK(QString::fromStdString(result.message) == text);
        // The same text appears twice under different heads: first from reading the list, then as
        // the error the command ends with.
        CHECK(f.driver.boxes() == QStringList{"Error reading file: " + text, "Error: " + text});
    }
    SUBCASE("comments and categories only")
    {
        // The file is not empty but yields no entry, which has its own message.
        f.writeList("# nothing\n[Animals]\n");
        CHECK(f.run().message == "The file contained no URLs");
    }
    // Reached after every subcase: a refused list must cause no request, no queued library work
    // and no stored file.
    CHECK(server.requests.isEmpty());
    CHECK_FALSE(f.libraryQueued());
    CHECK(f.svgFiles().isEmpty());
    // The setting is only read.
    CHECK(QuarvelApp::instance()->lastImportFolder().isEmpty());
}

// Six entries each meet one condition, and only Cat and Dog may be stored. The others fail one by
// one without stopping the rest, so the run still ends with Ok and reports them in a box.
TEST_CASE("URL import: only 2xx SVG bodies within the cap are stored, byte for byte")
{
    ImportUrlFixture f;
    LoopbackHttp server;
    server.route("/cat.svg", {200, kCatSvg, {}, false, false});
    // The status is 200 and an svg element is present, but the root is html, so finding "<svg"
    // somewhere in the body is not enough.
    server.route("/page.html", {200, "<html><body><svg></svg></body></html>", {}, false, false});
    // The body is a valid drawing, so only the 404 status can be the reason for refusing it.
    server.route("/gone.svg", {404, kDogSvg, {}, false, false});
    server.route("/empty.svg", {200, "", {}, false, false});
    // 30 * 1024 * 1024 spaces plus 11 bytes of tags make 31,457,291 bytes of well-formed SVG, so
    // size is the only ground for refusal.
    server.route("/huge.svg",
                 {200, "<svg>" + QByteArray(30 * 1024 * 1024, ' ') + "</svg>", {}, false, false});
    // A redirect from plain http to plain http is followed. The drawing is stored under the list's
    // name, and the question shows the address as listed, not its target.
    server.route("/moved", {302, "", {{"Location", server.url("/dog.svg").toEncoded()}}, false, false});
    server.route("/dog.svg", {200, kDogSvg, {}, false, false});
    // A bracketed heading covers the entries below it until the next heading, so the first five
    // belong to Animals and only Dog to Pets.
    f.writeList("[Animals]\n" + line("Cat", server.url("/cat.svg")) + line("Page", server.url("/page.html")) +
                line("Gone", server.url("/gone.svg")) + line("Empty", server.url("/empty.svg")) +
                line("Huge", server.url("/huge.svg")) + "[Pets]\n" + line("Dog", server.url("/moved")));
    f.driver.answerQuestions = {true};

    const CommandResult result = f.run();
    CHECK(result.status == CommandResult::Ok);
    CHECK(result.message.empty());
    // A hard stop, because at(0) and at(1) below need both boxes to exist.
    REQUIRE(f.driver.boxes().size() == 2);
    // One question for every plain http entry.
    CHECK(f.driver.boxes().at(0) ==
          "? Unencrypted downloads: " +
              CmdImportFromUrl::httpQuestion({"Cat: " + server.url("/cat.svg").toString(),
                                              "Page: " + server.url("/page.html").toString(),
                                              "Gone: " + server.url("/gone.svg").toString(),
                                              "Empty: " + server.url("/empty.svg").toString(),
                                              "Huge: " + server.url("/huge.svg").toString(),
                                              "Dog: " + server.url("/moved").toString()}));
    CHECK(f.driver.boxes().at(1) ==
          kFailedHead + server.url("/page.html").toString() + "\n" + server.url("/gone.svg").toString() +
              "\n" + server.url("/empty.svg").toString() + "\n" + server.url("/huge.svg").toString());
    // The category becomes the folder and the entry name the file, with ".svg" added. Refused
    // entries leave no file behind.
    CHECK(f.svgFiles() == QStringList{"Animals/Cat.svg", "Pets/Dog.svg"});
    CHECK(f.stored("Animals/Cat.svg") == kCatSvg);
    CHECK(f.stored("Pets/Dog.svg") == kDogSvg);
    // Outside tools agree: the same bytes, and well-formed XML.
    tsupport::WriteBytes(f.dir.file("served.svg"), kCatSvg.toStdString());
    CHECK(tsupport::RunProgram("/usr/bin/cmp", {f.dir.file("served.svg"),
                                                (f.libraryFolder() + "Animals/Cat.svg").toStdString()})
              .exitCode == 0);
    CHECK(tsupport::RunProgram("/usr/bin/xmllint",
                               {"--noout", (f.libraryFolder() + "Pets/Dog.svg").toStdString()})
              .exitCode == 0);
    CHECK(f.libraryQueued());
    // The document is not touched by the import itself.
    CHECK(f.driver.undoNames().isEmpty());
}

TEST_CASE("URL import: plain http waits for the user's yes; https is fetched as given")
{
    // Declared before the server that takes its address, so it is destroyed after it.
    TestCertificate certificate;
    LoopbackHttp secure(&certificate);
    LoopbackHttp plain;
    secure.route("/cat.svg", {200, kCatSvg, {}, false, false});
    plain.route("/dog.svg", {200, kDogSvg, {}, false, false});
    // A secure page that sends the client to plain http is not followed.
    secure.route("/down", {301, "", {{"Location", plain.url("/dog.svg").toEncoded()}}, false, false});
    secure.route("/up", {302, "", {{"Location", secure.url("/cat.svg").toEncoded()}}, false, false});
    ImportUrlFixture f;

    SUBCASE("only https: no question")
    {
        // No answer is prepared here, and the exact box list below shows that no question was
        // asked.
        f.writeList(line("Cat", secure.url("/cat.svg")) + line("Down", secure.url("/down")) +
                    line("Up", secure.url("/up")));
        CHECK(f.run().status == CommandResult::Ok);
        // The failure names the address from the list, not the plain http target it redirected to.
        CHECK(f.driver.boxes() == QStringList{kFailedHead + secure.url("/down").toString()});
        // Checked at the plain server itself: the redirect is dropped before a request goes out,
        // not after the reply has come.
        CHECK(plain.requests.isEmpty());
        // "Up" redirects to the same drawing, which the category already holds.
        CHECK(f.svgFiles() == QStringList{"Uncategorized/Cat.svg"});
        CHECK(f.libraryQueued());
    }
    SUBCASE("http declined: the secure entries still come")
    {
        f.writeList("[A]\n" + line("Dog", plain.url("/dog.svg")) + line("Cat", secure.url("/cat.svg")));
        f.driver.answerQuestions = {false};
        CHECK(f.run().status == CommandResult::Ok);
        // The question is the only box, so entries the user declined are not reported as failed
        // downloads.
        REQUIRE(f.driver.boxes().size() == 1);
        CHECK(f.driver.boxes().at(0).startsWith("? Unencrypted downloads: "));
        CHECK(f.driver.boxes().at(0).contains("Dog: " + plain.url("/dog.svg").toString()));
        CHECK_FALSE(f.driver.boxes().at(0).contains("Cat"));
        CHECK(plain.requests.isEmpty());
        CHECK(f.svgFiles() == QStringList{"A/Cat.svg"});
    }
    SUBCASE("http declined and nothing else: nothing fetched, nothing queued")
    {
        f.writeList(line("Dog", plain.url("/dog.svg")));
        f.driver.answerQuestions = {false};
        // Declining is the user's choice and not an error, even when it leaves nothing to fetch.
        CHECK(f.run().status == CommandResult::Ok);
        CHECK(plain.requests.isEmpty());
        CHECK(f.svgFiles().isEmpty());
        CHECK_FALSE(f.libraryQueued());
    }
}

// The request handler drives the order: the arrival of /slow.svg ends its wait, the import moves
// on, and the arrival of /next.svg lets both replies go. The late one must be dropped.
TEST_CASE("URL import: a wait that times out cuts its reply off; a late reply is never the next drawing")
{
    ImportUrlFixture f;
    // Lets the test end a wait by calling expire() and records the interval of each, so nothing
    // here has to sit through the real ten seconds.
    ManualTimeouts timeouts;
    LoopbackHttp server;
    // The first reply is held until the second request is in; it would be a valid drawing.
    server.route("/slow.svg", {200, kCatSvg, {}, false, true});
    server.route("/next.svg", {200, kDogSvg, {}, false, true});
    server.onRequest = [&](const QString& path) {
        if (path == "/slow.svg") {
            timeouts.expire();
        } else if (path == "/next.svg") {
            // The stale reply is released first. If the import took whichever reply came next, the
            // cat's bytes would be stored as Next.
            server.release("/slow.svg");
            server.release("/next.svg");
        }
    };
    f.writeList("[A]\n" + line("Slow", server.url("/slow.svg")) + line("Next", server.url("/next.svg")));
    f.driver.answerQuestions = {true};

    CHECK(f.run().status == CommandResult::Ok);
    CHECK(server.requests == QStringList{"/slow.svg", "/next.svg"});
    // Two intervals for two downloads: each entry gets a full wait of its own rather than a share
    // of one.
    CHECK(timeouts.intervals ==
          QList<int>{CmdImportFromUrl::kDownloadTimeoutMs, CmdImportFromUrl::kDownloadTimeoutMs});
    CHECK(CmdImportFromUrl::kDownloadTimeoutMs == 10000);
    // The question about plain http comes first, so the failures are in the last box.
    CHECK(f.driver.boxes().last() == kFailedHead + server.url("/slow.svg").toString());
    CHECK(f.svgFiles() == QStringList{"A/Next.svg"});
    CHECK(f.stored("A/Next.svg") == kDogSvg);
}

TEST_CASE("URL import: every download timing out fails them all and queues nothing")
{
    ImportUrlFixture f;
    ManualTimeouts timeouts;
    LoopbackHttp server;
    server.route("/never.svg", {200, kCatSvg, {}, false, true});
    server.onRequest = [&](const QString&) { timeouts.expire(); };
    // Both entries share one URL. It is requested twice and listed twice, so an earlier failure
    // does not spare or merge a later entry.
    f.writeList(line("One", server.url("/never.svg")) + line("Two", server.url("/never.svg")));
    f.driver.answerQuestions = {true};

    CHECK(f.run().status == CommandResult::Ok);
    CHECK(server.requests.size() == 2);
    CHECK(f.driver.boxes().last() ==
          kFailedHead + server.url("/never.svg").toString() + "\n" + server.url("/never.svg").toString());
    CHECK(f.svgFiles().isEmpty());
    CHECK_FALSE(f.libraryQueued());
}

TEST_CASE("URL import: cancel stops after the present download; what came stays")
{
    ImportUrlFixture f;
    LoopbackHttp server;
    server.route("/cat.svg", {200, kCatSvg, {}, false, false});
    server.route("/held.svg", {200, kDogSvg, {}, false, true});
    server.route("/after.svg", {200, kDogSvg, {}, false, false});
    // Cancel is pressed while the second download is under way. Its reply is held and not released
    // by this test, so the click is what must end the wait.
    server.onRequest = [&](const QString& path) {
        if (path != "/held.svg")
            return;
        QProgressDialog* progress = nullptr;
        // Picked by label, since the window may own other progress dialogs.
        for (QProgressDialog* shown : f.driver.window().findChildren<QProgressDialog*>())
            if (shown->labelText() == "Downloading Files...")
                progress = shown;
        REQUIRE(progress);
        CHECK(progress->maximum() == 3);
        // One of the three entries, Cat, is finished when the second request arrives.
        CHECK(progress->value() == 1);
        auto* cancel = progress->findChild<QPushButton*>();
        REQUIRE(cancel);
        cancel->click(); // as the user does
    };
    f.writeList(line("Cat", server.url("/cat.svg")) + line("Held", server.url("/held.svg")) +
                line("After", server.url("/after.svg")));
    f.driver.answerQuestions = {true};

    CHECK(f.run().status == CommandResult::Ok);
    // /after.svg is not requested. The interrupted entry is reported as failed, while the one that
    // was not started is left out of the box.
    CHECK(server.requests == QStringList{"/cat.svg", "/held.svg"});
    CHECK(f.driver.boxes().last() == kFailedHead + server.url("/held.svg").toString());
    CHECK(f.svgFiles() == QStringList{"Uncategorized/Cat.svg"});
    CHECK(f.libraryQueued());
}

TEST_CASE("URL import: names and categories from the list stay plain names inside the library")
{
    ImportUrlFixture f;
    LoopbackHttp server;
    server.route("/cat.svg", {200, kCatSvg, {}, false, false});
    server.route("/dog.svg", {200, kDogSvg, {}, false, false});
    server.route("/owl.svg", {200, "<svg xmlns='http://www.w3.org/2000/svg'><g/></svg>", {}, false, false});
    // Each entry tries to climb or nest through its category, its name or both. The last category
    // is a lone dot, which names no folder of its own.
    f.writeList("[../up]\n" + line("../x", server.url("/cat.svg")) + "[a/b]\n" +
                line("a/b", server.url("/dog.svg")) + "[../../..]\n" +
                line("../../../../escaped", server.url("/cat.svg")) + "[.]\n" +
                line("dot", server.url("/owl.svg")));
    f.driver.answerQuestions = {true};

    CHECK(f.run().status == CommandResult::Ok);
    // A category that cannot be a folder name stores nothing, and says so.
    CHECK(f.driver.boxes().last() == kFailedHead + server.url("/owl.svg").toString());
    // Each slash becomes an underscore and the dots stay: "../x" turns into ".._x" and "a/b" into
    // "a_b". The result is always one folder and one file name.
    CHECK(f.svgFiles() == QStringList{".._.._../.._.._.._.._escaped.svg", ".._up/.._x.svg", "a_b/a_b.svg"});
    // Where the names would have led if taken as paths: nothing there.
    const QString library = f.libraryFolder();
    // cleanPath folds the ".." parts in the text alone, so "../x.svg" is looked for beside the
    // library folder, whether or not the folders between exist.
    for (const char* escaped :
         {"../x.svg", "../../escaped.svg", "../../../escaped.svg", "a/b.svg", "../../../../escaped.svg"}) {
        CAPTURE(escaped);
        CHECK_FALSE(QFileInfo::exists(QDir::cleanPath(library + escaped)));
    }
}
