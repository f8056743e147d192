// The way out of the Toolpaths tab: "Save Toolpaths" writes a program that LinuxCNC's rs274
// interprets; "Send to Sendrel" hands the same bytes to a listener on 127.0.0.1 under the job's
// bare name, from a private file that is gone once the send ends; a post that fails half-way leaves
// no file and sends nothing.

#include "toolpathpanefixture.h"

#include "scopedhook.h"
#include "testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <sys/stat.h>

using namespace tppanetests;

namespace {

// Takes G-code messages on 127.0.0.1:PORT as the sender program does, answers each with an
// accept, and appends headers and bodies to OUT.header and OUT.body.
const char* const kListener = R"(
import socket, sys, threading
port, out = int(sys.argv[1]), sys.argv[2]
srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(('127.0.0.1', port))
srv.listen(8)
print('ready', flush=True)
def serve(c):
    f = c.makefile('rb')
    try:
        header = f.readline()
        if not header:
            return
        length = int(header.rstrip(b'\n').rsplit(b':', 1)[1])
        body = f.read(length)
        with open(out + '.header', 'ab') as o:
            o.write(header)
        with open(out + '.body', 'ab') as o:
            o.write(body)
        c.sendall(b'GCODE_ACK\n')
        f.read()
    except OSError:
        pass
    finally:
        f.close()
        c.close()
while True:
    conn, _ = srv.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
)";

// Runs the script in its own python3 process, so it can accept and read while the test's thread is
// still inside the click that sends.
class Listener
{
public:
    // The script prints its line after listen(), so once that line has arrived a connection is not
    // refused. Waiting for the process to start would not be enough, as Python still has to load
    // the script and bind the port. Each REQUIRE ends the test case when its wait runs out.
    explicit Listener(quint16 port) : m_out(m_dir.file("received"))
    {
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral("-c"), QString::fromLatin1(kListener), QString::number(port),
                         QString::fromStdString(m_out)});
        REQUIRE(m_process.waitForStarted(10000));
        REQUIRE(linktest::waitUntil([&] { return m_process.canReadLine(); }));
        REQUIRE(m_process.readLine().trimmed() == "ready");
    }
    ~Listener()
    {
        // The script's accept loop has no end, so the process has to be killed. Waiting afterwards
        // lets it be gone before its QProcess and the folder it writes to are destroyed.
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    std::string headerPath() const { return m_out + ".header"; }
    std::string bodyPath() const { return m_out + ".body"; }
    // The script writes the header file after it has read the body, and writes both files before
    // it answers GCODE_ACK. A sender that has waited for that answer can therefore read complete
    // files at once; this call itself does not wait.
    bool received() const { return QFileInfo::exists(QString::fromStdString(headerPath())); }

private:
    // The order matters: m_out is built from m_dir in the initialiser list, and in destruction
    // m_process goes first and the folder last.
    tsupport::TempDir m_dir;
    std::string m_out;
    QProcess m_process;
};

// Ten feed moves along a zig-zag at Z -1.
std::shared_ptr<writers::ScriptedToolpath> addZigZag(writers::WriterDoc& docs)
{
    std::vector<Point> points;
    for (int i = 0; i < 10; ++i)
        points.emplace_back(5.0 * i, (i % 2) * 20.0, -1.0);
    return docs.add("Zig-zag", 1, "6 mm end mill", points);
}

// The table gives tool 1 in pocket 1 a diameter of 6, so a change to T1 finds its tool. The
// canonical calls that rs274 prints come back in the result's `out`.
tsupport::ProcessResult interpret(const std::string& path)
{
    tsupport::TempDir dir;
    const std::string table = dir.file("tools.tbl");
    tsupport::WriteBytes(table, "T1 P1 D6 ;\n");
    return tsupport::RunRs274({"-t", table, "-g", path});
}

// Masks off the file type: a regular file with st_mode 0100600 gives 0600. When stat fails the
// result is -1, which fails both checks made with it, since -1 is not 0600 and -1 & 077 is 077,
// not 0.
int modeOf(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// What the machine chooser saw while the send waited.
struct ChooserView
{
    // calls, the two modes and sendEnabled start at values that the checks of a successful send
    // reject, so a chooser that did not run cannot pass for one that did.
    int calls = 0;
    QString offeredName;
    QString pending;
    int fileMode = -1;
    int folderMode = -1;
    bool sendEnabled = true;
};

// Everything is read inside the callback, because the file is removed and the button enabled again
// once the send ends. The lambda holds f and seen by reference, so seen has to outlive the clicks
// that may call it. It picks the first machine, or returns -1 for an empty list, and leaves `name`
// as offered.
void watchChooser(ToolpathPaneFixture& f, ChooserView& seen)
{
    auto* send = f.child<QPushButton>("sendToSendrel");
    f.pane->ipcClient()->setChooser([&f, &seen, send](const QStringList& machines, QString& name) {
        ++seen.calls;
        seen.offeredName = name;
        seen.pending = f.pane->pendingSendFile();
        seen.fileMode = modeOf(seen.pending);
        seen.folderMode = modeOf(QFileInfo(seen.pending).path());
        seen.sendEnabled = send->isEnabled();
        return machines.isEmpty() ? -1 : 0;
    });
}

} // namespace

TEST_CASE("toolpath pane: the saved program passes rs274 and the send delivers the same bytes")
{
    ToolpathPaneFixture f;
    f.showPane();
    Listener listener(f.link.tcpPort);
    f.link.announceReady(f.pane->ipcClient());
    UsePost post(*f.pane, basicPost);
    addZigZag(f.docs);
    f.doc->setFileName("/home/ann/jobs/part.qvd");
    tsupport::TempDir dir;

    tsupport::ScopedHook answer(dialogrunner::setModalRunner,
                                [](QDialog* d) { return answerSaveLocation(d, 2); });
    f.window.fileAnswer = QString::fromStdString(dir.file("part"));
    f.child<QPushButton>("saveGcode")->click();
    const std::string saved = dir.file("part.nc");
    REQUIRE(QFileInfo::exists(QString::fromStdString(saved)));
    CHECK(f.recorded.boxes.isEmpty());
    const auto interpreted = interpret(saved);
    CHECK_MESSAGE(interpreted.exitCode == 0, (interpreted.out + interpreted.err));
    CHECK(interpreted.out.find("STRAIGHT_FEED") != std::string::npos);

    ChooserView seen;
    watchChooser(f, seen);
    auto* send = f.child<QPushButton>("sendToSendrel");
    REQUIRE_FALSE(send->isHidden());
    send->click();

    CHECK(seen.calls == 1);
    // Only the file's own name leaves the computer.
    CHECK(seen.offeredName == "part.qvd");
    CHECK(seen.fileMode == 0600);
    CHECK((seen.folderMode & 077) == 0);
    CHECK_FALSE(QFileInfo(seen.pending).fileName() == "fromSendrel.nc");
    CHECK_FALSE(seen.sendEnabled);
    CHECK(send->isEnabled());
    CHECK(f.pane->pendingSendFile().isEmpty());
    CHECK_FALSE(QFileInfo::exists(seen.pending));

    REQUIRE(listener.received());
    const std::string header = tsupport::ReadBytes(listener.headerPath());
    // The number is the body's length in bytes, equal to the saved file's size: 1200 bytes would
    // give "GCODE: part.qvd:1200". The listener reads just that many bytes, so a length that is
    // too small would also cut the body compared below.
    CHECK(header == "GCODE: part.qvd:" + std::to_string(tsupport::ReadBytes(saved).size()) + "\n");
    const auto cmp = tsupport::RunProgram("cmp", {saved, listener.bodyPath()});
    CHECK_MESSAGE(cmp.exitCode == 0, (cmp.out + cmp.err));
    CHECK(f.recorded.boxes == QStringList{": File 'part.qvd' was sent"});
}

TEST_CASE("toolpath pane: a post that fails half-way leaves no file and sends nothing")
{
    ToolpathPaneFixture f;
    f.showPane();
    Listener listener(f.link.tcpPort);
    f.link.announceReady(f.pane->ipcClient());
    addZigZag(f.docs);
    tsupport::TempDir dir;
    const std::string script = dir.file("failing.post");
    // The wrapper passes the first four feeds to the post's own onLinear and throws on the fifth,
    // when ++feeds gives 5. By then part of the program has been produced, so the failure comes in
    // the middle and not at the start.
    tsupport::WriteBytes(script, basicPostWith("var feeds = 0;\n"
                                               "var plainLinear = onLinear;\n"
                                               "onLinear = function(x, y, z, feed) {\n"
                                               "  if (++feeds > 4) { throw new Error('spindle fault'); }\n"
                                               "  plainLinear(x, y, z, feed);\n"
                                               "};\n"));
    UsePost post(*f.pane, [&] { return loadPost(QString::fromStdString(script)); });
    QuarvelApp* app = f.docs.folder.app();
    app->setLastOutputFolder("/jobs/earlier.nc");
    // A folder of its own, because dir already holds failing.post; the listing after the save can
    // then demand that there is no file at all, hidden ones included.
    const QString out = QString::fromStdString(dir.path()) + "/out";
    REQUIRE(QDir().mkpath(out));

    // doctest runs the test case from the top for each SUBCASE, so save and send each get a new
    // pane, listener and folder.
    SUBCASE("save")
    {
        tsupport::ScopedHook answer(dialogrunner::setModalRunner,
                                    [](QDialog* d) { return answerSaveLocation(d, 2); });
        f.window.fileAnswer = out + "/part";
        f.child<QPushButton>("saveGcode")->click();
        CHECK(QDir(out).entryList(QDir::Files | QDir::Hidden) == QStringList());
        REQUIRE(f.recorded.boxes.size() == 1);
        CHECK(f.recorded.boxes[0].startsWith("Post Error: "));
        CHECK(f.recorded.boxes[0].contains("spindle fault"));
        // The reset went to the folder; the failed file is not stored.
        CHECK(app->lastOutputFolder() == "/jobs");
    }
    SUBCASE("send")
    {
        ChooserView seen;
        watchChooser(f, seen);
        f.child<QPushButton>("sendToSendrel")->click();
        // No call to the chooser means the post ran, and failed, before a machine was asked for.
        CHECK(seen.calls == 0);
        REQUIRE(f.recorded.boxes.size() == 1);
        CHECK(f.recorded.boxes[0].startsWith("Post Error: "));
        CHECK(f.pane->pendingSendFile().isEmpty());
        CHECK(f.child<QPushButton>("sendToSendrel")->isEnabled());
        // Let a transfer that should not have started arrive, should there be one.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        CHECK_FALSE(listener.received());
        // The file written for the send went with it.
        const QDir runtime(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
        CHECK(runtime.entryList({"quarvel-send-*"}, QDir::Files | QDir::Hidden).isEmpty());
    }
}

TEST_CASE("toolpath pane: a G-code file that cannot be written is shown and not remembered")
{
    ToolpathPaneFixture f;
    UsePost post(*f.pane, basicPost);
    addZigZag(f.docs);
    tsupport::TempDir dir;
    QuarvelApp* app = f.docs.folder.app();
    // The stored value is an existing folder, which the reset leaves as it is. A different value
    // after the save would thus point to the failed path having been stored.
    app->setLastOutputFolder(QString::fromStdString(dir.path()));
    tsupport::ScopedHook answer(dialogrunner::setModalRunner,
                                [](QDialog* d) { return answerSaveLocation(d, 2); });
    const QString missing = QString::fromStdString(dir.file("no-such-folder/part.nc"));
    f.window.fileAnswer = missing;
    f.child<QPushButton>("saveGcode")->click();
    REQUIRE(f.recorded.boxes.size() == 1);
    CHECK(f.recorded.boxes[0].startsWith("Error: The G-code file " + missing + " could not be written"));
    CHECK(app->lastOutputFolder() == QString::fromStdString(dir.path()));
    CHECK_FALSE(QFileInfo::exists(missing));
}
