// Quitting the program on a real X display while a fine 3D finish calculates: the design is saved
// here, the program opens it, and once the calculation's worker (the thread that carries the
// toolpath's name) has worked half a second, Ctrl+Q asks it to quit. The process must be gone
// within two seconds; before, it went on for the whole calculation, minutes, after its window
// had closed.

#include "../document/docfixture.h"
#include "../toolpaths/finefinish.h"

#include "docfile/DocumentSave.h"
#include "document/CADDoc.h"

#include "testsupport.h"
#include "xvfbscript.h"

#include <doctest/doctest.h>

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace {

// The script's own limit for all its waits together, and so the test's: a run that goes wrong
// reports what it waited for long before CTest would stop the process.
constexpr int kScriptSeconds = 150;

// A ramp relief under a 180 mm square and its finish with a 1 mm ball at a stepover of 0.01 mm:
// a long calculation. Not calculated here.
void saveFineFinish(const std::string& path)
{
    doctests::DocFixture docs;
    CADDoc* doc = docs.doc.get();
    doc->setDisplayMM(true);
    doc->ensureDefaultLayer();
    doc->toolpathManager().setSuspended();
    CPolyline2d area;
    area.Add(0, 0).Add(200, 0).Add(200, 200).Add(0, 200).Add(0, 0);
    finefinish::addRampRelief(*doc->artDoc(), area);
    auto square = doctests::square(10, 10, 180);
    doc->addElementToActiveLayer(square);
    doc->setSelectedElements({square});
    finefinish::addFineFinish(doc->toolpathManager());
    QString message;
    REQUIRE(DocWriters::saveDocumentQuietly(doc, QString::fromStdString(path), false, message));
}

// Prints "quit-ms N" (from the key to the end of the process) and "exit=N", or one line saying
// what it waited for in vain. Every wait ends by the script's deadline, well inside CTest's time
// limit, so a run that goes wrong says where.
const char* const kQuitScript = R"sh(
set -u
prog=$1; file=$2; limit=$3
deadline=$(( $(date +%s) + limit ))
"$prog" "$file" >/dev/null 2>&1 &
pid=$!
trap 'kill -9 $pid 2>/dev/null' EXIT
gone() { [ ! -d /proc/$pid ] || grep -q '^State:.*Z' /proc/$pid/status 2>/dev/null; }
late() { [ "$(date +%s)" -ge "$deadline" ]; }
win=
while [ -z "$win" ]; do
  win=$(xdotool search --onlyvisible --name 'Quarvel, Build 842$' 2>/dev/null | head -n1)
  [ -n "$win" ] && break
  gone && { echo "the program ended before its window showed"; exit 1; }
  late && { echo "no window within ${limit} s"; exit 1; }
  sleep 0.05
done
worker=
while [ -z "$worker" ]; do
  for task in /proc/$pid/task/*; do
    grep -q '^3D Finish' "$task/comm" 2>/dev/null && worker=$task
  done
  [ -n "$worker" ] && break
  gone && { echo "the program ended before the calculation started"; exit 1; }
  late && { echo "no calculation within ${limit} s"; exit 1; }
  sleep 0.05
done
while :; do
  grep -q '^3D Finish' "$worker/comm" 2>/dev/null ||
    { echo "calculation ended early: it worked less than half a second"; exit 1; }
  ns=$(cut -d' ' -f1 "$worker/schedstat" 2>/dev/null)
  [ "${ns:-0}" -gt 500000000 ] && break
  late && { echo "the calculation got less than half a second of CPU within ${limit} s"; exit 1; }
  sleep 0.05
done
xdotool windowfocus --sync "$win"
start=$(date +%s%N)
xdotool key --clearmodifiers ctrl+q
until gone; do
  late && { echo "still running $(( ($(date +%s%N) - start) / 1000000 )) ms after Ctrl+Q"; exit 1; }
  sleep 0.005
done
end=$(date +%s%N)
echo "quit-ms $(( (end - start) / 1000000 ))"
wait $pid
echo "exit=$?"
trap - EXIT
)sh";

} // namespace

TEST_CASE("quit: the program ends within two seconds while a fine 3D finish calculates" *
          doctest::test_suite("timing"))
{
    tsupport::TempDir home;
    const std::string file = home.file("fine-finish.qvd");
    saveFineFinish(file);
    const std::vector<std::string> args =
        apptests::xvfbScript(home, kQuitScript, "quit",
                             {QUARVEL_PROGRAM, file, std::to_string(kScriptSeconds)}, kScriptSeconds + 60);
    const tsupport::ProcessResult r = tsupport::RunProgram("/usr/bin/env", args);
    INFO(r.out << r.err);
    const double stretch = tsupport::WallStretch();
    const QStringList lines = QString::fromStdString(r.out).split('\n', Qt::SkipEmptyParts);
    REQUIRE_MESSAGE(lines.size() == 2, lines.join(" / ").toStdString());
    REQUIRE_MESSAGE(lines[0].startsWith("quit-ms "), lines[0].toStdString());
    const double ms = lines[0].mid(8).toDouble();
    MESSAGE("quit took ", ms, " ms; the machine stretches the wall clock ", stretch, " times");
    CHECK(ms <= 2000.0 * stretch);
    CHECK(lines[1] == "exit=0");
}
