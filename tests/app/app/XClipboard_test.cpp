// The clipboard as other programs see it: an X server of its own (Xvfb) and xclip. The parent case
// starts this executable again under xvfb-run with only the child case selected.

#include "app/ClipboardActions.h"
#include "clipfixture.h"

#include "conditionwait.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

using cliptests::ClipFixture;

namespace {

// When this environment variable is set, the process is the child and runs the real checks;
// otherwise it is the parent.
const char* childFlag = "QUARVEL_XCLIP_CHILD";

// xclip asks this process for the data, so the event loop must run while it works.
QByteArray runXclip(const QStringList& args, const QByteArray& input = {}, bool wait = true)
{
    QProcess p;
    p.start("xclip", args);
    if (!p.waitForStarted(5000))
        return "start failed";
    if (!input.isEmpty()) {
        // Closing the channel marks the end of the input, which xclip needs before it can offer
        // the data.
        p.write(input);
        p.closeWriteChannel();
    }
    if (!wait) {
        // Keeps serving the selection after its parent returns.
        p.waitForFinished(3000);
        return p.readAllStandardOutput();
    }
    QElapsedTimer clock;
    clock.start();
    // Events are handled for up to 20 ms, then the process is checked for 10 ms, until xclip ends
    // or the time runs out. Only waiting for the process would leave its request unanswered.
    while (p.state() != QProcess::NotRunning && clock.elapsed() < tsupport::kConditionWaitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        p.waitForFinished(10);
    }
    return p.readAllStandardOutput();
}

} // namespace

TEST_CASE("X clipboard: another program reads the record and offers SVG")
{
    if (qEnvironmentVariableIsSet(childFlag)) {
        ClipFixture f;
        // Only the second element belongs to the toolpath, so the script looks for the uuid at
        // index 1.
        auto a = f.add(0, 0), b = f.add(20, 0);
        f.t1->addElement(b);
        f.doc->setSelectedElements({a, b});
        f.window.clipboardActions().copy();

        // TARGETS is the standard X request for the list of formats the owner offers.
        const QByteArray targets = runXclip({"-selection", "clipboard", "-t", "TARGETS", "-o"});
        CHECK(QString::fromUtf8(targets).split('\n').contains("text/x-quarvel-1"));
        const QByteArray bytes = runXclip({"-selection", "clipboard", "-t", "text/x-quarvel-1", "-o"});
        // Writing the record again with sorted keys and no spaces must give the same bytes. An id
        // has 38 characters: 36 for the uuid and 2 for the braces.
        const auto r = tsupport::RunPython(R"(
import json, re, sys
raw = sys.stdin.buffer.read()
rec = json.loads(raw.decode("utf-8"))
same = json.dumps(rec, separators=(",", ":"), sort_keys=True).encode("utf-8") == raw
braced = re.fullmatch(r"\{[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}\}", rec["processID"]) is not None
ids = all(len(e["data"]["id"]) == 38 for e in rec["elements"])
print(same, sorted(rec.keys()), braced, ids, len(rec["elements"]), rec["elements"][1]["toolpaths"])
)",
                                           {}, bytes.toStdString());
        REQUIRE(r.exitCode == 0);
        CHECK(r.out ==
              "True ['copy', 'elements', 'processID'] True True 2 ['" + f.t1->uuid().toStdString() + "']\n");

        const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"><path d=\"M0 0L5 5\"/></svg>";
        runXclip({"-selection", "clipboard", "-t", "image/svg+xml", "-i"}, svg, false);
        // The change of owner arrives through events. Paste being enabled could still stem from
        // the copy above, so the wait also requires this program's own record to be gone.
        tsupport::WaitUntil([&] {
            return f.window.clipboardActions().pasteAction()->isEnabled() && !ClipFixture::record().size();
        });
        CHECK(f.window.clipboardActions().pasteAction()->isEnabled());
        const int elements = f.doc->elements().size();
        f.window.clipboardActions().paste();
        CHECK(f.svgImports() == 1);
        CHECK(f.doc->elements().size() == elements + 1);
        // The child stops here; going on would start yet another child.
        return;
    }

    const QString xvfb = QStandardPaths::findExecutable("xvfb-run");
    const QString xclip = QStandardPaths::findExecutable("xclip");
    // A missing tool is a broken test machine, not a pass (scripts/install-deps.sh installs both).
    REQUIRE_MESSAGE(!xvfb.isEmpty(), "xvfb-run is not installed; the X clipboard cannot be checked");
    REQUIRE_MESSAGE(!xclip.isEmpty(), "xclip is not installed; the X clipboard cannot be checked");
    // The pattern matches this test case's own name.
    const tsupport::ProcessResult child = tsupport::RunUnderXvfb(childFlag, "X clipboard*");
    REQUIRE(child.finished);
    const QString out = QString::fromStdString(child.out);
    INFO(out.right(4000).toStdString());
    CHECK(child.exitCode == 0);
    // A run that matched no test could also exit with 0, so the summary has to show that one case
    // ran and passed.
    CHECK(out.contains("test cases: 1 | 1 passed"));
}
