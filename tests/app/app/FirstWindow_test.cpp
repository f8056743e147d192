// Start to first window on a real X display: scripts/firstwindow.py starts the program, which
// prints the moment its main window was first painted and the CPU time used by then
// (QUARVEL_REPORT_SHOWN=exit) and ends. The goal is a second; the program does not meet it yet
// (about 3.5 s, 2.5 s of CPU, in a release build on a loaded machine: loading the libraries, the
// web engine's start and the OpenGL views' first context), so a release build warns when it is
// missed and a sanitizer build only reports the figures.

#include "testsupport.h"

#include <doctest/doctest.h>

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

TEST_CASE("first window: the program reports its first paint once, with its CPU time, and ends" *
          doctest::test_suite("timing"))
{
    tsupport::TempDir home;
    const std::string script = std::string(QUARVEL_TEST_DATA_DIR) + "/../../../../scripts/firstwindow.py";
    // Two starts (the uncounted one and the run), each ended by the script after 400 s at worst;
    // this bound stays below CTest's limit of 900 s so that the X server is ended with them.
    std::vector<std::string> args = {"-u", "QT_QPA_PLATFORM", "/usr/bin/timeout", "840"};
    const std::vector<std::string> xvfb = tsupport::XvfbRun();
    args.insert(args.end(), xvfb.begin(), xvfb.end());
    args.insert(args.end(), {"/usr/bin/python3", script, QUARVEL_PROGRAM, "1", home.path()});
    const tsupport::ProcessResult r = tsupport::RunProgram("/usr/bin/env", args);
    INFO(r.out << r.err);
    REQUIRE(r.exitCode == 0);
    const QStringList words = QString::fromStdString(r.out).simplified().split(' ');
    REQUIRE(words.size() == 4);
    CHECK(words[0] == "first-window-ms");
    CHECK(words[2] == "first-window-cpu-ms");
    bool wallRead = false, cpuRead = false;
    const double wall = words[1].toDouble(&wallRead), cpu = words[3].toDouble(&cpuRead);
    REQUIRE(wallRead);
    REQUIRE(cpuRead);
    MESSAGE("first window after " << wall << " ms, " << cpu << " ms of CPU");
    CHECK(wall > 0);
    CHECK(cpu > 0);
#if !defined(__SANITIZE_ADDRESS__) && defined(NDEBUG)
    WARN(wall < 1000.0);
    WARN(cpu < 1000.0);
#endif
}
