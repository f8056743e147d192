// A case run again under Xvfb that leaves a process behind and then opens a real message box that
// nothing answers: the box is reported and closed, the child ends with a failure and its output,
// and what it started goes with it.

#include "testsupport.h"

#include <doctest/doctest.h>

#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <string>

namespace {

const char* const kChildFlag = "QUARVEL_UNANSWERED_BOX_CHILD";
const char* const kPidFile = "QUARVEL_UNANSWERED_BOX_PID_FILE";

} // namespace

TEST_CASE("unanswered box under Xvfb: a process left behind, then a box nobody answers")
{
    if (!qEnvironmentVariableIsSet(kChildFlag))
        return;
    // Never destroyed, so never stopped by the child: an orphan once the child ends.
    auto* leftBehind = new QProcess;
    leftBehind->start("/bin/sleep", {"600"});
    REQUIRE(leftBehind->waitForStarted(30000));
    tsupport::WriteBytes(qEnvironmentVariable(kPidFile).toStdString(),
                         std::to_string(leftBehind->processId()));
    QMessageBox::warning(nullptr, "Stuck", "nobody answers this box");
}

TEST_CASE("a child under Xvfb that meets a box nobody answers fails, says why and leaves nothing behind")
{
    if (qEnvironmentVariableIsSet(kChildFlag))
        return;
    REQUIRE_MESSAGE(!QStandardPaths::findExecutable("xvfb-run").isEmpty(), "xvfb-run is not installed");
    tsupport::TempDir dir;
    const std::string pidFile = dir.file("pid");
    qputenv(kPidFile, QByteArray::fromStdString(pidFile));
    const tsupport::ProcessResult child = tsupport::RunUnderXvfb(kChildFlag, "unanswered box under Xvfb*");
    qunsetenv(kPidFile);
    INFO(child.out);
    CHECK(child.finished);
    CHECK(child.exitCode != 0);
    CHECK(child.out.find("a message box that nothing answered: Stuck: nobody answers this box") !=
          std::string::npos);

    const QString pid = QString::fromStdString(tsupport::ReadBytes(pidFile));
    REQUIRE(pid.toLongLong() > 0);
    // The group is killed before the runner returns; the orphan's reaper may take a moment.
    const auto gone = [&] {
        QFile stat("/proc/" + pid + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray fields = stat.readAll();
        return fields.mid(fields.lastIndexOf(')') + 2, 1) == "Z";
    };
    CHECK(QTest::qWaitFor(gone, 60000));
}
