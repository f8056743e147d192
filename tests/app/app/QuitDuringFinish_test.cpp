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

namespace {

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

// Prints "quit-ms N" (from the key to the end of the process) and "exit=N", or what went wrong.
const char* const kQuitScript = R"sh(
set -u
prog=$1; file=$2
"$prog" "$file" >/dev/null 2>&1 &
pid=$!
trap 'kill -9 $pid 2>/dev/null' EXIT
win=
for _ in $(seq 1 6000); do
  win=$(xdotool search --onlyvisible --name 'Quarvel, Build 842$' 2>/dev/null | head -n1)
  [ -n "$win" ] && break
  sleep 0.05
done
[ -n "$win" ] || { echo "no window"; exit 1; }
worker=
for _ in $(seq 1 6000); do
  for task in /proc/$pid/task/*; do
    grep -q '^3D Finish' "$task/comm" 2>/dev/null && worker=$task
  done
  [ -n "$worker" ] && break
  sleep 0.05
done
[ -n "$worker" ] || { echo "no calculation"; exit 1; }
for _ in $(seq 1 6000); do
  ns=$(cut -d' ' -f1 "$worker/schedstat" 2>/dev/null)
  [ "${ns:-0}" -gt 500000000 ] && break
  sleep 0.05
done
grep -q '^3D Finish' "$worker/comm" 2>/dev/null || { echo "calculation ended early"; exit 1; }
xdotool windowfocus --sync "$win"
start=$(date +%s%N)
xdotool key --clearmodifiers ctrl+q
for _ in $(seq 1 12000); do
  if [ ! -d /proc/$pid ] || grep -q '^State:.*Z' /proc/$pid/status 2>/dev/null; then break; fi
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
        apptests::xvfbScript(home, kQuitScript, "quit", {QUARVEL_PROGRAM, file});
    const tsupport::ProcessResult r = tsupport::RunProgram("/usr/bin/env", args);
    INFO(r.out << r.err);
    const double stretch = tsupport::WallStretch();
    const QStringList lines = QString::fromStdString(r.out).split('\n', Qt::SkipEmptyParts);
    REQUIRE(lines.size() == 2);
    REQUIRE(lines[0].startsWith("quit-ms "));
    const double ms = lines[0].mid(8).toDouble();
    MESSAGE("quit took ", ms, " ms; the machine stretches the wall clock ", stretch, " times");
    CHECK(ms <= 2000.0 * stretch);
    CHECK(lines[1] == "exit=0");
}
