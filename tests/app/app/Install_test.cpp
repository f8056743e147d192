// The install target, into a prefix of the test's own: the program, its resources, the desktop
// entry with its icon and the design file's type, judged by the desktop's own validator, xmllint
// and Python; then the installed program, started under Xvfb with a design on its command line,
// opens it and takes its resources from the prefix.

#include "../document/docfixture.h"

#include "docfile/DocumentSave.h"
#include "document/CADDoc.h"

#include "testsupport.h"
#include "xvfbscript.h"

#include <doctest/doctest.h>

#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace {

// Prints "title <window title>" once a window names the design, then quits the program with
// Ctrl+Q and prints "exit=<status>"; or what went wrong, with the end of the program's output.
const char* const kOpenScript = R"sh(
set -u
prog=$1; file=$2
"$prog" --no-run "$file" >"$HOME/program-output.txt" 2>&1 &
pid=$!
trap 'kill -9 $pid 2>/dev/null' EXIT
win=
for _ in $(seq 1 6000); do
  win=$(xdotool search --onlyvisible --name 'design\.qvd.* - Quarvel, Build 842$' 2>/dev/null | head -n1)
  [ -n "$win" ] && break
  [ -d /proc/$pid ] || { echo "the program ended: $(tail -n 8 "$HOME/program-output.txt" | tr '\n' ' ')"; exit 1; }
  sleep 0.05
done
[ -n "$win" ] || { echo "no window"; exit 1; }
echo "title $(xdotool getwindowname "$win")"
xdotool windowfocus --sync "$win"
xdotool key --clearmodifiers ctrl+q
wait $pid
echo "exit=$?"
trap - EXIT
)sh";

// Python's reading of the desktop entry and the type: one "key value" line per finding.
const char* const kEntryCheck = R"(
import configparser, os, sys
import xml.etree.ElementTree as ET
prefix = sys.argv[1]
entry = configparser.ConfigParser(interpolation=None)
entry.optionxform = str
entry.read(os.path.join(prefix, 'share/applications/quarvel.desktop'))
d = entry['Desktop Entry']
ns = {'m': 'http://www.freedesktop.org/standards/shared-mime-info'}
types = ET.parse(os.path.join(prefix, 'share/mime/packages/quarvel.xml')).getroot().findall('m:mime-type', ns)
for t in types:
    print('type', t.get('type'), ' '.join(g.get('pattern') for g in t.findall('m:glob', ns)))
print('exec', d['Exec'])
print('handles', ' '.join(m for m in d['MimeType'].split(';') if m))
icon = os.path.join(prefix, 'share/icons/hicolor/scalable/apps', d['Icon'] + '.svg')
print('icon', os.path.isfile(icon))
)";

} // namespace

TEST_CASE("install: the program, its resources, desktop entry, icon and design type; it opens a design")
{
    tsupport::TempDir dir;
    // A space in the prefix, as a user's home folder may have.
    const std::string prefix = dir.file("local prefix");
    const tsupport::ProcessResult install =
        tsupport::RunProgram(QUARVEL_CMAKE, {"--install", QUARVEL_BUILD_DIR, "--prefix", prefix});
    REQUIRE_MESSAGE(install.exitCode == 0, (install.out + install.err));
    CHECK(QFileInfo(QString::fromStdString(prefix + "/bin/quarvel")).isExecutable());
    CHECK(QFileInfo(QString::fromStdString(prefix + "/share/quarvel/zerov.db")).size() > 0);

    const std::string entry = prefix + "/share/applications/quarvel.desktop";
    const tsupport::ProcessResult valid = tsupport::RunProgram("/usr/bin/desktop-file-validate", {entry});
    CHECK_MESSAGE(valid.exitCode == 0, (valid.out + valid.err));
    CHECK(valid.out + valid.err == "");
    const tsupport::ProcessResult xml =
        tsupport::RunProgram("/usr/bin/xmllint", {"--noout", prefix + "/share/mime/packages/quarvel.xml"});
    CHECK_MESSAGE(xml.exitCode == 0, xml.err);
    const tsupport::ProcessResult found = tsupport::RunPython(kEntryCheck, {prefix});
    REQUIRE_MESSAGE(found.exitCode == 0, found.err);
    // By its full path: a prefix's bin folder need not be on the desktop session's PATH.
    CHECK(found.out == "type application/x-quarvel-design *.qvd\n"
                       "exec \"" +
                           prefix +
                           "/bin/quarvel\" %f\n"
                           "handles application/x-quarvel-design\n"
                           "icon True\n");

    const std::string design = dir.file("design.qvd");
    {
        doctests::DocFixture docs;
        CADDoc* doc = docs.doc.get();
        doc->ensureDefaultLayer();
        doc->addElementToActiveLayer(doctests::square(10, 10, 50));
        QString message;
        REQUIRE(DocWriters::saveDocumentQuietly(doc, QString::fromStdString(design), false, message));
    }
    const std::vector<std::string> args =
        apptests::xvfbScript(dir, kOpenScript, "open", {prefix + "/bin/quarvel", design});
    const tsupport::ProcessResult r = tsupport::RunProgram("/usr/bin/env", args);
    INFO(r.out << r.err);
    const QStringList lines = QString::fromStdString(r.out).split('\n', Qt::SkipEmptyParts);
    REQUIRE(lines.size() == 2);
    CHECK(lines[0] == QString::fromStdString("title " + design + " - Quarvel, Build 842"));
    CHECK(lines[1] == "exit=0");
    // It takes its resources (the library database) from the prefix, not from the build.
    const std::string log = tsupport::ReadBytes(dir.file("config/Brennick/Quarvel/quarvel_log.txt"));
    CHECK(log.find("] Resources: " + prefix + "/share/quarvel\n") != std::string::npos);
}
