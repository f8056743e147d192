// Files in and out of the main window: opening by path, the Open dialog, the recent files, the
// requests of the operating system and Export SVG.
#include "app/CommandDispatcher.h"
#include "app/FileActions.h"
#include "app/WindowFrame.h"
#include "windowfixture.h"

#include "../docfile/designfixture.h"
#include "../panes/modeltabfixture.h"

#include "app/MyApplication.h"
#include "app/Startup.h"
#include "commands/base/CommandPrompts.h"
#include "dialogs/ExportSvgDialog.h"
#include "docfile/DocumentSave.h"
#include "document/CADDoc.h"
#include "liveheap.h"
#include "panes/DesignPane.h"
#include "scopedhook.h"
#include "shell/QuarvelApp.h"
#include "testsupport.h"
#include "widgets/DialogRunner.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileOpenEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTest>

#include <utility>

using cmdtests::ScriptedCommand;
using windowtests::WindowFixture;

namespace {

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

QStringList menuTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << action->text();
    return texts;
}

// The menu shows names without their folders, so full paths are cut down the same way before they
// are compared with it.
QStringList fileNames(const QStringList& paths)
{
    QStringList names;
    for (const QString& path : paths)
        names << QFileInfo(path).fileName();
    return names;
}

// A design the program reads: one open path and one closed square.
std::string svgWithOpenPath()
{
    return R"(<svg xmlns="http://www.w3.org/2000/svg" width="100mm" height="100mm" viewBox="0 0 100 100">
<path d="M 10 10 L 40 10 L 40 40 L 10 40 Z" fill="none" stroke="black"/>
<path d="M 50 50 L 90 70" fill="none" stroke="black"/>
</svg>
)";
}

// Two closed shapes: a successful open or import into an empty design gives two elements and no
// open vector.
std::string svgClosedOnly()
{
    return R"(<svg xmlns="http://www.w3.org/2000/svg" width="100mm" height="100mm" viewBox="0 0 100 100">
<rect x="10" y="10" width="30" height="20" fill="none" stroke="black"/>
<circle cx="70" cy="60" r="12" fill="none" stroke="black"/>
</svg>
)";
}

// Text alone, and a picture with a caption: no vectors either way.
std::string svgWithTextOnly()
{
    return R"(<svg xmlns="http://www.w3.org/2000/svg" width="100mm" height="100mm"><text x="10" y="20">Sign</text></svg>)";
}

std::string svgWithPictureOnly()
{
    return R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="100mm" height="100mm">
<image x="0" y="0" width="50" height="50" xlink:href="data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=="/>
<text x="10" y="80">Logo</text>
</svg>
)";
}

// Compared whole with an entry the fixture noted, so the leading question mark, the two blanks
// before the line breaks and the wording all count.
const char* kTraceQuestion =
    "? SVG Import: The SVG contains embedded images, which are not directly usable by "
    "Quarvel.  \n\nWould you like to use the Trace command to convert the images to "
    "vectors?";

const char* kOpenVectorsWarning =
    "Import Warning: The imported file contains open vectors, which are not suitable for use with V-carve "
    "and Pocket toolpaths.\n\nUse the Join command to try to close/merge these vectors.";

// Modal dialogs answered without a nested loop: the Export SVG dialog takes CHOICE, or is
// cancelled when CHOICE is empty.
struct ExportAnswer
{
    explicit ExportAnswer(QString choice)
        : runner(dialogrunner::setModalRunner, [this, choice](QDialog* dialog) {
              shown << dialog->windowTitle();
              if (choice.isEmpty())
                  return int(QDialog::Rejected);
              for (QRadioButton* radio : dialog->findChildren<QRadioButton*>()) {
                  // As a user would: a choice not offered cannot be clicked.
                  if (radio->text() == choice) {
                      enabled = radio->isEnabled();
                      if (enabled)
                          radio->setChecked(true);
                  }
              }
              // The click runs the dialog's own accept handling directly, without an event loop,
              // and result() then gives what the dialog made of it.
              dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
              return dialog->result();
          })
    {}
    QStringList shown;
    // Stays false both when the choice is greyed out and when no radio button has that text.
    bool enabled = false;
    // Declared last, so it is built after the two members its lambda writes to and destroyed
    // before them. The lambda holds this, so the object must stay where it was built.
    tsupport::ScopedHook<dialogrunner::ModalRunner> runner;
};

} // namespace

TEST_CASE("recent files: five at most, newest first, stored as the menu shows them")
{
    WindowFixture f;
    QuarvelWindow& window = f.window;
    tsupport::TempDir dir;
    QStringList paths;
    // One file more than the list holds, so that the sixth can push one out. They are really
    // written because a later step opens one of them.
    for (int i = 1; i <= 6; ++i) {
        paths << qs(dir.file("design" + std::to_string(i) + ".svg"));
        tsupport::WriteBytes(paths.last().toStdString(), svgClosedOnly());
    }
    CHECK_FALSE(window.files().recentFilesMenu()->isEnabled());

    struct Step
    {
        const char* what;
        std::function<void()> act;
        QStringList expected;
    };
    // Each step starts from the list the one before it left, so the rows cannot be reordered. The
    // repeat takes paths[2] from fourth place to the front: the length stays five and nothing is
    // dropped.
    const Step steps[] = {
        {"five added",
         [&] {
             for (int i = 0; i < 5; ++i)
                 window.addRecentFile(paths[i]);
         },
         {paths[4], paths[3], paths[2], paths[1], paths[0]}},
        {"a sixth drops the oldest",
         [&] { window.addRecentFile(paths[5]); },
         {paths[5], paths[4], paths[3], paths[2], paths[1]}},
        {"a repeat moves to the front",
         [&] { window.addRecentFile(paths[2]); },
         {paths[2], paths[5], paths[4], paths[3], paths[1]}},
        {"opening by path puts it at the head",
         [&] { CHECK(window.files().openFile(paths[3], false)); },
         {paths[3], paths[2], paths[5], paths[4], paths[1]}},
    };
    for (const Step& step : steps) {
        CAPTURE(step.what);
        step.act();
        CHECK(window.files().recentFiles() == step.expected);
        CHECK(menuTexts(window.files().recentFilesMenu()) == fileNames(step.expected));
        CHECK(window.files().recentFilesMenu()->isEnabled());
    }

    // The settings file as another program reads it.
    QuarvelApp::instance()->settings()->sync();
    // The sync before this matters, since QSettings may still hold changes in memory.
    // Interpolation is off so that a percent sign in a path is read as it stands. Splitting at
    // commas relies on the temporary paths having none.
    const auto read = tsupport::RunPython(R"PY(
import configparser, sys
c = configparser.ConfigParser(interpolation=None)
c.read(sys.argv[1])
print("\n".join(p.strip() for p in c["General"]["recentFiles"].split(",")))
)PY",
                                          {f.folder.dir.file("settings.ini")});
    REQUIRE_MESSAGE(read.exitCode == 0, read.err);
    // trimmed() takes off the line break that print adds, which would otherwise give an empty
    // sixth entry.
    CHECK(qs(read.out).trimmed().split('\n') == window.files().recentFiles());

    SUBCASE("a deleted file says so and leaves the menu")
    {
        // doctest runs the whole body again for each subcase, so the list here is the one the last
        // step left: 3, 2, 5, 4, 1. That puts paths[5] at index 2, the menu entry triggered below.
        QFile::remove(paths[5]);
        window.document()->markNeedsSave();
        f.boxes.saveAnswer = QMessageBox::Discard;
        f.boxes.shown.clear();
        // Its menu entry opens with the save prompt.
        window.files().recentFilesMenu()->actions()[2]->trigger();
        CHECK(f.boxes.shown ==
              QStringList{"save? The document has been modified. Do you want to save your changes?",
                          "Error: The selected file no longer exists: \n\n" + paths[5]});
        // Only the missing file goes; the others keep their order.
        CHECK(window.files().recentFiles() == QStringList{paths[3], paths[2], paths[4], paths[1]});
        CHECK(menuTexts(window.files().recentFilesMenu()) == fileNames(window.files().recentFiles()));
    }
    SUBCASE("a DXF by path runs ImportDXF with the path and leaves the list alone")
    {
        QStringList ran;
        // The substitute dispatcher notes the call and reports success, so the test sees which
        // command is asked for and with what parameter, and no DXF is parsed.
        window.commands().setDispatch(
            [&ran](QuarvelWindow*, const QString& name, const QStringList& parameters) {
                ran << name + "[" + parameters.join("|") + "]";
                return CommandResult::success();
            });
        const QString dxf = qs(dir.file("PLATE.DXF"));
        tsupport::WriteBytes(dxf.toStdString(), "0\nEOF\n");
        const QStringList before = window.files().recentFiles();
        CHECK(window.files().openFile(dxf, false));
        CHECK(ran == QStringList{"ImportDXF[" + dxf + "]"});
        CHECK(window.files().recentFiles() == before);
        // The folder is remembered even though the file does not enter the recent list.
        CHECK(QuarvelApp::instance()->lastFolder() == qs(dir.path()));
    }
    SUBCASE("a new window reads the stored list")
    {
        cmdtests::ReopenAfter reopen;
        QuarvelWindow second;
        // Nothing was added through the second window, so its list has to come from the settings
        // and be there once the constructor is done.
        CHECK(second.files().recentFiles() == window.files().recentFiles());
        CHECK(menuTexts(second.files().recentFilesMenu()) == fileNames(window.files().recentFiles()));
    }
}

TEST_CASE("opening by path: files from other programs, refusals, failures and the open-vectors warning")
{
    WindowFixture f;
    QuarvelWindow& window = f.window;
    CADDoc* doc = window.document();
    tsupport::TempDir dir;

    SUBCASE("a DXF of ezdxf and an SVG of Inkscape add their elements to the window's design")
    {
        // The DXF command's options dialog, accepted as it comes.
        int dxfDialogs = 0;
        // Returning a result straight away keeps the dialog from waiting for a user. Any dialog is
        // accepted here, but only those with the DXF title are counted, so a second showing would
        // make the count 2.
        tsupport::ScopedHook runner(dialogrunner::setModalRunner, [&dxfDialogs](QDialog* dialog) {
            dxfDialogs += dialog->windowTitle() == QLatin1String("Import DXF Options") ? 1 : 0;
            return int(QDialog::Accepted);
        });
        const std::string dxf = dir.file("plate.dxf");
        // The file comes from a writer other than the program itself. The circle and the closed
        // polyline are the two elements counted below.
        const auto made = tsupport::RunPython(R"PY(
import sys, ezdxf
doc = ezdxf.new('R2010')
doc.header['$INSUNITS'] = 4
msp = doc.modelspace()
msp.add_circle((50, 40), 8)
msp.add_lwpolyline([(0, 0), (120, 0), (120, 80), (0, 80)], close=True)
doc.saveas(sys.argv[1])
)PY",
                                              {dxf});
        REQUIRE_MESSAGE(made.exitCode == 0, made.err);
        CHECK(window.files().openFile(qs(dxf), false));
        CHECK(dxfDialogs == 1);
        CHECK(doc->elements().size() == 2);

        const std::string source = dir.file("source.svg");
        const std::string svg = dir.file("inkscape.svg");
        tsupport::WriteBytes(source, svgClosedOnly());
        // The source takes a detour through Inkscape, so the reader gets the markup Inkscape
        // writes and not the plain text above. If Inkscape fails, the test stops here with its
        // error output, before anything is opened.
        const auto saved =
            tsupport::RunProgram("inkscape", {"--export-plain-svg", "--export-filename=" + svg, source});
        REQUIRE_MESSAGE(saved.exitCode == 0, saved.err);
        CHECK(window.files().openFile(qs(svg), false));
        // The SVG replaces the design: its rectangle and circle.
        CHECK(doc->elements().size() == 2);
        CHECK(doc->openVectorCount() == 0);
        CHECK(f.boxes.shown.isEmpty());
        // The DXF is missing on purpose: it went in through an import command, and only the opened
        // SVG is listed.
        CHECK(window.files().recentFiles() == QStringList{qs(svg)});
    }
    SUBCASE("refused while a command that is not passive runs; opened beside a passive one")
    {
        const QString svg = qs(dir.file("closed.svg"));
        tsupport::WriteBytes(svg.toStdString(), svgClosedOnly());
        // Starts as true, so the false checked below can only come from the call inside the
        // command.
        bool opened = true;
        ScriptedCommand drawing({"Drawing"}, CadCommandEx::UndoBlocked,
                                [&](ScriptedCommand&, CommandWindow*, CADDoc*, const CadCommandContext&) {
                                    // Called from the body of the running command, the moment at
                                    // which openFile has to refuse.
                                    opened = window.files().openFile(svg, false);
                                    return CommandResult::success();
                                });
        window.runCommand("Drawing");
        CHECK_FALSE(opened);
        CHECK(f.boxes.shown == QStringList{"Error: Cannot open a new file while a command is active."});
        CHECK(doc->elements().isEmpty());
        CHECK(window.files().recentFiles().isEmpty());

        f.boxes.shown.clear();
        // The same call from a passive command. opened is false from the first half, so the true
        // checked below shows that the file was opened this time.
        ScriptedCommand peek({"Peek"}, CadCommandEx::Passive,
                             [&](ScriptedCommand&, CommandWindow*, CADDoc*, const CadCommandContext&) {
                                 opened = window.files().openFile(svg, false);
                                 return CommandResult::success();
                             });
        window.runCommand("Peek");
        CHECK(opened);
        CHECK(f.boxes.shown.isEmpty());
        CHECK(doc->elements().size() == 2);
    }
    SUBCASE("a file that cannot be read: one box, the design and the list as they were")
    {
        const QString good = qs(dir.file("good.svg"));
        tsupport::WriteBytes(good.toStdString(), svgClosedOnly());
        REQUIRE(window.files().openFile(good, false));
        // Kept from the open that worked; after each failure below the design must still equal it.
        const auto elements = doc->elements();
        // A design of the program's own, cut off halfway as by a full disk.
        const QString whole = qs(dir.file("whole.qvd"));
        QString message;
        REQUIRE(DocWriters::saveDocumentQuietly(doc, whole, false, message));
        QFile source(whole);
        REQUIRE(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        const QString truncated = qs(dir.file("truncated.qvd"));
        // Half the bytes, rounded down: the file begins as a real design does and breaks off in
        // the middle, whereas broken.qvd is wrong from its first byte. The two reach different
        // points of the reading but must give the same kind of message.
        tsupport::WriteBytes(truncated.toStdString(), bytes.left(bytes.size() / 2).toStdString());
        const QString broken = qs(dir.file("broken.qvd"));
        tsupport::WriteBytes(broken.toStdString(), "not a design at all");
        const QString text = qs(dir.file("words.svg"));
        tsupport::WriteBytes(text.toStdString(), svgWithTextOnly());
        const QString picture = qs(dir.file("picture.svg"));
        tsupport::WriteBytes(picture.toStdString(), svgWithPictureOnly());
        const struct
        {
            QString path;
            QStringList boxes;
        } cases[] = {
            {truncated, {"Error: Could not open truncated.qvd."}},
            {broken, {"Error: Could not open broken.qvd."}},
            {text, {"Error: No vectors were found in words.svg"}},
            // Pictures alone: offered for tracing; declined, nothing was opened.
            {picture, {kTraceQuestion, "Error: No vectors were found in picture.svg"}},
        };
        for (const auto& c : cases) {
            CAPTURE(c.path.toStdString());
            // The fixture serves all rows, so the boxes of the row before have to go first.
            f.boxes.shown.clear();
            CHECK_FALSE(window.files().openFile(c.path, false));
            CHECK(f.boxes.shown == c.boxes);
            CHECK(doc->elements() == elements);
            CHECK(doc->fileName() != c.path);
            // A path may enter the list only once its file has opened, so the good file stays
            // alone in it.
            CHECK(window.files().recentFiles() == QStringList{good});
        }
    }
    SUBCASE("open vectors are warned of unless the file is one of the program's own designs")
    {
        // A folder named after the design files does not make an SVG one of them.
        QDir().mkpath(qs(dir.file("my-qvd-designs")));
        const QString svg = qs(dir.file("my-qvd-designs/lines.svg"));
        tsupport::WriteBytes(svg.toStdString(), svgWithOpenPath());
        CHECK(window.files().openFile(svg, false));
        CHECK(f.boxes.shown == QStringList{kOpenVectorsWarning});
        // The square's path ends in Z and is closed, so only the single line counts as open.
        REQUIRE(doc->openVectorCount() == 1);

        // The ending is in capitals: a design must be known as the program's own in either case.
        const QString design = qs(dir.file("Lines.QVD"));
        QString message;
        REQUIRE(DocWriters::saveDocumentQuietly(doc, design, false, message));
        // Empties the design, so that the open vector counted after the next open comes from the
        // file and not from what was there before.
        doc->newDocument();
        f.boxes.shown.clear();
        CHECK(window.files().openFile(design, false));
        // The same open vector as in the SVG, this time without the warning.
        CHECK(doc->openVectorCount() == 1);
        CHECK(f.boxes.shown.isEmpty());
    }
    SUBCASE("the Open dialog asks to save first and lists only what opened")
    {
        doc->addElement(doctests::square(0, 0));
        doc->markNeedsSave();
        const QString svg = qs(dir.file("closed.svg"));
        tsupport::WriteBytes(svg.toStdString(), svgClosedOnly());
        QStringList asked;
        // This is a copy to put back at the end, while mine refers to the window's own set. Making
        // mine a copy too would leave the real dialog callback in place.
        const WindowBoxes boxes = f.window.boxes();
        WindowBoxes& mine = f.window.boxes();
        QString answer = svg;
        // Answer and notes are captured by reference, so changing answer later changes what the
        // next dialog returns without a new callback.
        mine.openFileName = [&](QWidget*, const QString& caption, const QString&, const QString& filter) {
            asked << caption + " " + filter;
            return answer;
        };

        // Cancel in the save prompt: no file dialog.
        f.boxes.saveAnswer = QMessageBox::Cancel;
        window.files().open();
        // The save prompt comes before the file dialog; a cancel there must end the whole action.
        CHECK(asked.isEmpty());
        CHECK(f.boxes.shown ==
              QStringList{"save? The document has been modified. Do you want to save your changes?"});

        f.boxes.saveAnswer = QMessageBox::Discard;
        window.files().open();
        CHECK(asked ==
              QStringList{"Open File All Quarvel files (*.qvd *dxf *svg);;Quarvel files (*.qvd);;DXF "
                          "files (*.dxf);;SVG files (*.svg)"});
        CHECK(window.files().recentFiles() == QStringList{svg});
        CHECK(doc->elements().size() == 2);

        // A path that does not open is not offered again.
        answer = qs(dir.file("gone.svg"));
        // gone.svg was never written, so this open fails after the dialog has already returned a
        // path. The list must depend on the result of the open, not on the choice in the dialog.
        window.files().open();
        CHECK(window.files().recentFiles() == QStringList{svg});
        // The callback refers to locals that end with this block, while the window lives on in the
        // fixture, so the old set has to be back before then.
        f.window.boxes() = boxes;
    }
}

TEST_CASE("File > Open of a design with unreadable records: one message, the design modified, and a save "
          "that clears what cut saves left")
{
    WindowFixture f;
    QuarvelWindow& window = f.window;
    CADDoc* doc = window.document();
    tsupport::TempDir dir;
    const QString design = qs(dir.file("job.qvd"));
    for (int i = 0; i < 10; ++i)
        doc->addElement(doctests::square(i * 20, 0, 10));
    QString message;
    REQUIRE(DocWriters::saveDocumentQuietly(doc, design, false, message));
    // Emptied so that whatever the design holds after the open was read from the damaged file.
    doc->newDocument();
    // Eight element records become zlib bombs that truly inflate to the 128 MiB they declare, a
    // ninth gets one byte changed.
    const std::size_t mib = std::size_t(1) << 20;
    // The changes form a JSON list. Each round of the loop leaves a comma behind, so the flip
    // entry must come last to close the list properly. Indexes 0 to 8 are damaged and index 9
    // stays whole.
    QString changes = "[";
    for (int i = 0; i < 8; ++i)
        changes +=
            QString(R"({"op": "bomb", "type": "element", "index": %1, "bytes": %2}, )").arg(i).arg(128 * mib);
    changes += R"({"op": "flip", "type": "element", "index": 8}])";
    design::damage(design.toStdString(), changes);

    const WindowBoxes boxes = f.window.boxes();
    WindowBoxes& mine = f.window.boxes();
    QString filter;
    mine.openFileName = [&](QWidget*, const QString&, const QString&, const QString& asked) {
        // Kept for later, when the filter is applied to a folder full of leftovers.
        filter = asked;
        return design;
    };
    f.boxes.shown.clear();
    // Started right before the open and stopped right after it, so the figure leaves out building
    // the design and damaging the file.
    tsupport::HeapWatch watch;
    window.files().open();
    const std::size_t growth = watch.stop();
    f.window.boxes() = boxes;

    // Ten elements were saved; eight became bombs and one was altered, so nine are reported and
    // one remains. The losses are summed up in a single box, not one box for each record.
    CHECK(f.boxes.shown == QStringList{"Warning: 9 elements could not be read; saving will leave them out"});
    CHECK(doc->fileName() == design);
    CHECK(doc->elements().size() == 1);
    // Modified straight after opening: the design in memory lacks nine records of its file, and
    // without the mark a user could close it unaware that the two differ.
    CHECK(doc->needsSave());
    CHECK(window.isWindowModified());
    // The bombs are read one at a time: a worker each holding one ran the program out of memory.
    CAPTURE(growth);
    // The limit is 384 MiB. That leaves room for one record of 128 MiB and some copying, but is
    // far below the 1 GiB that all eight would take if they were held at once.
    CHECK(growth < 3 * 128 * mib);

    // What saves cut short left: of this design and written before the save starts, it goes. A
    // save running beside this one (written later), other designs' and look-alikes stay.
    const QStringList leftovers{".job.qvd.saving-Ab3xY9", ".job.qvd.saving-Ab3xY9-journal",
                                ".job.qvd.saving-000000", ".job.qvd.saving-q1W2e3-wal"};
    // The first is spared only by its time, the others by their names: another design, no leading
    // dot, four characters instead of six after the dash, a further ending, and a dash among the
    // six.
    const QStringList others{".job.qvd.saving-Zz9Zz9",     ".other.qvd.saving-Ab3xY9",
                             "job.qvd.saving-Ab3xY9",      ".job.qvd.saving-Ab3x",
                             ".job.qvd.saving-Ab3xY9.bak", ".job.qvd.saving-Ab3-Y9"};
    const QDateTime now = QDateTime::currentDateTime();
    for (const QString& name : leftovers + others) {
        const QString path = qs(dir.file(name.toStdString()));
        tsupport::WriteBytes(path.toStdString(), "left");
        QFile file(path);
        // setFileTime works only on a file that is open.
        REQUIRE(file.open(QIODevice::ReadWrite));
        // A full hour either way, so that a file system with coarse times cannot blur which files
        // are older than the save.
        const QDateTime when = name == ".job.qvd.saving-Zz9Zz9" ? now.addSecs(3600) : now.addSecs(-3600);
        REQUIRE(file.setFileTime(when, QFileDevice::FileModificationTime));
    }
    // The Open dialog offers none of them.
    const QString first = filter.section(";;", 0, 0);
    // Takes the first filter apart: from "All Quarvel files (*.qvd *dxf *svg)" the text after the
    // bracket is kept, the closing bracket is cut off, and the split at blanks gives three
    // patterns.
    const QStringList patterns = first.mid(first.indexOf('(') + 1).chopped(1).split(' ');
    // Without QDir::Hidden, names with a leading dot are left out on Unix. job.qvd.saving-Ab3xY9
    // has no such dot and is kept out because it ends in none of the patterns.
    CHECK(QDir(qs(dir.path())).entryList(patterns, QDir::Files) == QStringList{"job.qvd"});

    f.boxes.saveAnswer = QMessageBox::Save;
    // The design already has a file name from being opened, so the save goes back onto job.qvd,
    // and the clearing is tied to that name.
    CHECK(window.frame().maybeSave());
    CHECK_FALSE(doc->needsSave());
    CHECK_FALSE(window.isWindowModified());
    QStringList expected = others;
    expected << "job.qvd";
    // entryList sorts by name with capitals told apart, as sort() does, so the two lists can be
    // compared directly.
    expected.sort();
    // QDir::Hidden is essential here: without it the dot files would not be listed and the
    // comparison could not tell which of them are left.
    CHECK(QDir(qs(dir.path())).entryList(QDir::Files | QDir::Hidden, QDir::Name) == expected);

    // What was saved is what was read: it opens without a word.
    f.boxes.shown.clear();
    CHECK(window.files().openFile(design, false));
    CHECK(f.boxes.shown.isEmpty());
    CHECK(doc->elements().size() == 1);
    // The first open marked the design as modified because records were lost. After the save
    // nothing is lost any more, so the mark must stay off.
    CHECK_FALSE(doc->needsSave());
}

TEST_CASE("new file, new window and the image file dialog")
{
    WindowFixture f;
    QuarvelWindow& window = f.window;
    CADDoc* doc = window.document();
    doc->addElement(doctests::square(0, 0));
    doc->markNeedsSave();

    // A cancel in the save prompt has to leave the design as it is; only the discard further down
    // may empty it.
    f.boxes.saveAnswer = QMessageBox::Cancel;
    window.files().newFile();
    CHECK(doc->elements().size() == 1);
    f.boxes.saveAnswer = QMessageBox::Discard;
    window.files().newFile();
    CHECK(doc->elements().isEmpty());

    QStringList launched;
    // The launcher below reads this by reference, so setting it to false makes the next launch
    // fail with the same callback.
    bool starts = true;
    // exchange puts the new launcher in and hands back the old one in a single step; it is
    // restored once both launches are checked.
    const auto previous =
        std::exchange(f.window.boxes().launchProcess, [&](const QString& program, qint64* pid) {
            launched << program;
            *pid = 4242;
            return starts;
        });
    f.boxes.shown.clear();
    window.files().newWindow();
    // A new window is a new process of the same program, so the path launched is that of the
    // running executable.
    CHECK(launched == QStringList{QCoreApplication::applicationFilePath()});
    CHECK(f.boxes.shown.isEmpty());
    starts = false;
    window.files().newWindow();
    CHECK(f.boxes.shown == QStringList{"Error: Failed to launch new window"});
    // The failure box is shown without a parent window.
    CHECK(f.boxes.parents.last() == nullptr);
    f.window.boxes().launchProcess = previous;

    QStringList asked;
    // Copied only after launchProcess was put back. Taken earlier, the copy would bring the
    // recording launcher back at the end, with references to locals of this test.
    const WindowBoxes boxes = f.window.boxes();
    WindowBoxes& mine = f.window.boxes();
    mine.openFileName = [&](QWidget*, const QString& caption, const QString&, const QString& filter) {
        asked << caption + " " + filter;
        return QStringLiteral("/pictures/cat.png");
    };
    const QString folderBefore = QuarvelApp::instance()->lastFolder();
    const QString picked = window.files().getImageFilename();
    CHECK(picked == "/pictures/cat.png");
    CHECK(asked == QStringList{"Open File Image files (*.png *jpg *bmp);;JPG Files (*.jpg *jpeg);;PNG files "
                               "(*.png);;BMP files (*.bmp)"});
    // Picking a picture leaves the remembered folder alone, unlike opening or exporting a file.
    // The picture need not exist either: the path is returned as the dialog gave it.
    CHECK(QuarvelApp::instance()->lastFolder() == folderBefore);
    f.window.boxes() = boxes;
}

TEST_CASE("Export SVG: nothing to write is told apart from a failed write; a written file is sound SVG")
{
    WindowFixture f;
    QuarvelWindow& window = f.window;
    CADDoc* doc = window.document();
    tsupport::TempDir dir;
    // The callback returns this by reference; each stage below changes it to steer the next
    // export.
    QString target = qs(dir.file("out.svg"));
    QStringList asked;
    const WindowBoxes boxes = f.window.boxes();
    WindowBoxes& mine = f.window.boxes();
    mine.exportFileName = [&](QWidget*, const QString& caption, const QString&, const QString& filter) {
        asked << caption + " " + filter;
        return target;
    };

    {
        // The braces end the answer's life, and with it its hold on the modal runner, before the
        // next stage installs its own.
        ExportAnswer answer("All Items");
        window.files().saveSvg();
        CHECK(answer.shown == QStringList{"Export SVG"});
    }
    // Even an empty design gets as far as the file dialog. The lack of vectors then needs a
    // message of its own, and no empty file may be left at the chosen path.
    CHECK(asked == QStringList{"Save SVG As Scalable Vector Graphic (*.svg)"});
    CHECK(f.boxes.shown == QStringList{"Export SVG: Export failed, no vectors to save."});
    CHECK_FALSE(QFile::exists(target));

    doc->addElement(doctests::square(5, 5, 40));
    doc->addElement(doctests::openLine(60, 10));
    f.boxes.shown.clear();
    {
        // Nothing is selected: the choice is not offered, and the preselected one stays.
        ExportAnswer answer("Selected Items");
        window.files().saveSvg();
        CHECK_FALSE(answer.enabled);
    }
    // A successful export says nothing, so an empty list together with the file on disk is the
    // sign of success.
    CHECK(f.boxes.shown.isEmpty());
    REQUIRE(QFile::exists(target));
    // xmllint only checks that the XML is well formed; the rendering after it shows that another
    // program can also read the result as a drawing.
    const auto lint = tsupport::RunProgram("xmllint", {"--noout", target.toStdString()});
    CHECK_MESSAGE(lint.exitCode == 0, lint.err);
    const std::string png = dir.file("out.png");
    const auto render = tsupport::RunProgram("rsvg-convert", {"-o", png, target.toStdString()});
    CHECK_MESSAGE(render.exitCode == 0, render.err);
    CHECK(QuarvelApp::instance()->lastFolder() == qs(dir.path()));

    // A folder in the file's place cannot be written.
    target = qs(dir.file("taken.svg"));
    QDir().mkpath(target);
    {
        ExportAnswer answer("All Items");
        window.files().saveSvg();
    }
    CHECK(f.boxes.shown == QStringList{"Export SVG: The file could not be saved"});

    // Cancelled in the dialog or in the file dialog: nothing is asked further, nothing shown.
    asked.clear();
    f.boxes.shown.clear();
    {
        ExportAnswer answer("");
        window.files().saveSvg();
    }
    // Cancelling the options dialog ends the export before a path is asked for.
    CHECK(asked.isEmpty());
    // An empty path is what a cancelled file dialog returns.
    target.clear();
    {
        ExportAnswer answer("All Items");
        window.files().saveSvg();
    }
    // asked was empty after the first cancel, so this one entry belongs to the second round: the
    // path was asked for once and, being empty, led to neither a write nor a message.
    CHECK(asked.size() == 1);
    CHECK(f.boxes.shown.isEmpty());
    f.window.boxes() = boxes;
}

TEST_CASE("File > Export PNG: a design without a model is told so and nothing is written")
{
    WindowFixture f;
    QuarvelWindow& window = f.window;
    CADDoc* doc = window.document();
    tsupport::TempDir dir;
    const QString target = qs(dir.file("model.png"));
    // An answer is ready even where no file dialog is expected: if one were opened by mistake, it
    // would be noted in the boxes and the file could appear.
    f.boxes.fileAnswer = target;
    QAction* exportPng = nullptr;
    // Looks the entry up in the menu bar, so the test fails if it is missing there. The ampersand
    // that marks a shortcut letter is taken out of the menu's title before comparing.
    for (QAction* top : window.menuBar()->actions())
        if (top->menu() && top->text().remove('&') == "File")
            for (QAction* action : top->menu()->actions())
                if (action->text() == "Export PNG...")
                    exportPng = action;
    REQUIRE(exportPng);

    // Vectors but no model: one box, no file asked for, none written.
    doc->addElement(doctests::square(5, 5, 40));
    exportPng->trigger();
    CHECK(f.boxes.shown == QStringList{"Error: There is no 3D model to export."});
    CHECK_FALSE(QFile::exists(target));

    // A model whose components are all hidden leaves every pixel empty: the same.
    const auto components = modeltab::addThreeComponents(*doc->artDoc());
    // Used for both states: it sets every component, asks the model for a rebuild and clears the
    // boxes before triggering, so the boxes checked afterwards belong to this export alone.
    const auto exportShowing = [&](bool visible) {
        for (const auto& c : components)
            c->setVisible(visible);
        doc->artDoc()->scheduleRebuild();
        f.boxes.shown.clear();
        exportPng->trigger();
    };
    exportShowing(false);
    CHECK(f.boxes.shown == QStringList{"Error: There is no 3D model to export."});
    CHECK_FALSE(QFile::exists(target));

    // Shown, the model is written after the file dialog, without a box, with pixels to see.
    exportShowing(true);
    CHECK(f.boxes.shown == QStringList{"file? Save Model as PNG PNG Image (*.png)"});
    REQUIRE(QFile::exists(target));
    // Band 3 of the RGBA picture is alpha, and entry 1 of its extrema is the maximum. A value
    // above zero means that at least one pixel is not fully transparent.
    const auto py = tsupport::RunPython(R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert('RGBA')
print(im.getextrema()[3][1] > 0)
)",
                                        {target.toStdString()});
    REQUIRE_MESSAGE(py.exitCode == 0, py.err);
    CHECK(py.out == "True\n");
}

TEST_CASE("requests of the operating system open file URLs after the save prompt")
{
    WindowFixture f;
    QuarvelWindow& window = f.window;
    CADDoc* doc = window.document();
    // mainWindow outlives this test while the window does not, so it is set back to null further
    // down, which also serves the last check.
    mainWindow = &window;
    // The test's application is Qt's own: the program's handling is put in front of it.
    struct Forward : QObject
    {
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            // A filter on the application sees the events of every object in its thread, so only
            // those sent to the application itself are passed on. Returning true stops an event
            // that was handled from going any further.
            return watched == QCoreApplication::instance() && handleSystemRequest(event);
        }
    } forward;
    QCoreApplication::instance()->installEventFilter(&forward);

    tsupport::TempDir dir;
    const QString first = qs(dir.file("first design.svg"));
    const QString second = qs(dir.file("second.svg"));
    tsupport::WriteBytes(first.toStdString(), svgClosedOnly());
    tsupport::WriteBytes(second.toStdString(), svgWithOpenPath());
    doc->addElement(doctests::square(0, 0));
    doc->markNeedsSave();
    f.boxes.saveAnswer = QMessageBox::Discard;

    // postEvent takes ownership of the event, which is why it is made with new and not deleted
    // here.
    QCoreApplication::postEvent(QCoreApplication::instance(), new QFileOpenEvent(first));
    // The request is handled from the event loop, so the test has to let it run. The wait ends as
    // soon as the file is listed; the minute is only the upper limit.
    REQUIRE(QTest::qWaitFor([&] { return window.files().recentFiles().contains(first); }, 60000));
    CHECK(f.boxes.shown ==
          QStringList{"save? The document has been modified. Do you want to save your changes?"});
    // The rectangle and the circle of the file have replaced the single square.
    CHECK(doc->elements().size() == 2);

    // Other schemes change nothing; the file URL then opens (its path holds a blank).
    for (const char* url :
         {"https://example.com/second.svg", "ftp://host/second.svg", "FILE:///nowhere/second.svg"})
        QCoreApplication::postEvent(QCoreApplication::instance(), new CustomUrlEvent(url));
    // The three URLs posted above are still waiting, so the design counts as modified when their
    // turn comes as well. Any prompt of theirs would raise the count checked below.
    doc->markNeedsSave();
    QCoreApplication::postEvent(QCoreApplication::instance(),
                                new CustomUrlEvent(QUrl::fromLocalFile(second).toString()));
    REQUIRE(QTest::qWaitFor([&] { return window.files().recentFiles().value(0) == second; }, 60000));
    CHECK(window.files().recentFiles() == QStringList{second, first});
    // The boxes were not cleared in between: one prompt is from the first file and one from the
    // second, which leaves none for the three URLs that change nothing.
    CHECK(f.boxes.shown.count("save? The document has been modified. Do you want to save your changes?") ==
          2);
    CHECK(doc->openVectorCount() == 1);

    // Without a window the requests are only logged.
    mainWindow = nullptr;
    QCoreApplication::postEvent(QCoreApplication::instance(),
                                new CustomUrlEvent(QUrl::fromLocalFile(first).toString()));
    // Delivers the event at once. Waiting on a condition would not do, since the point is that
    // nothing happens.
    QCoreApplication::sendPostedEvents();
    // first.svg was requested again and would have moved to the head of the list had it been
    // opened.
    CHECK(window.files().recentFiles().value(0) == second);
    QCoreApplication::instance()->removeEventFilter(&forward);

    // Only scheme and host may reach the log: the path, the user name with its password and the
    // query are all cut off. A file URL here has no host, so nothing follows its slashes.
    CHECK(urlForLog("file:///home/me/secret plans.svg") == "file://");
    CHECK(urlForLog("https://user:pw@example.com/a?token=1") == "https://example.com");
}

TEST_CASE(
    "import: an SVG without vectors or with pictures alone, from the Design tab's Import button, says so")
{
    WindowFixture f;
    QuarvelWindow& window = f.window;
    tsupport::TempDir dir;
    const QString empty = qs(dir.file("empty.svg"));
    tsupport::WriteBytes(empty.toStdString(),
                         R"(<svg xmlns="http://www.w3.org/2000/svg" width="50mm" height="50mm"><g/></svg>)");
    const QString good = qs(dir.file("shapes.svg"));
    tsupport::WriteBytes(good.toStdString(), svgClosedOnly());
    QString answer;
    // The callback reads answer by reference, so each stage sets the path first and then clicks
    // the button.
    window.boxes().openFileName = [&answer](QWidget*, const QString&, const QString&, const QString&) {
        return answer;
    };
    // The button is looked up inside the window's left pane and clicked, so its connection to the
    // import is tested too. Each lookup is required to succeed before its pointer is used.
    auto* design = window.leftPane()->findChild<DesignPane*>();
    REQUIRE(design);
    auto* import = design->findChild<QPushButton*>("importButton");
    REQUIRE(import);
    CADDoc* doc = window.document();
    // Taken before the first import: a refused file must not leave an undo entry that would undo
    // nothing.
    const int steps = doc->undoStack().undoList().size();

    answer = empty;
    import->click();
    CHECK(f.boxes.shown == QStringList{"Error: No vectors were found in empty.svg"});
    CHECK(doc->elements().isEmpty());
    CHECK(doc->undoStack().undoList().size() == steps);

    // Pictures alone, the offer to trace them declined: said as for the drawing without vectors,
    // and the design neither changed nor marked.
    const QString picture = qs(dir.file("picture.svg"));
    tsupport::WriteBytes(picture.toStdString(), svgWithPictureOnly());
    f.boxes.shown.clear();
    // Clears any earlier mark, so that a design found modified below could only have been marked
    // by this import.
    doc->markSaved();
    answer = picture;
    import->click();
    CHECK(f.boxes.shown == QStringList{kTraceQuestion, "Error: No vectors were found in picture.svg"});
    CHECK(doc->elements().isEmpty());
    CHECK(doc->undoStack().undoList().size() == steps);
    CHECK_FALSE(doc->needsSave());

    // A drawing with shapes comes in without a word.
    f.boxes.shown.clear();
    answer = good;
    import->click();
    CHECK(f.boxes.shown.isEmpty());
    // The design was still empty after both refusals, so the two elements are exactly the
    // rectangle and the circle of the file.
    CHECK(doc->elements().size() == 2);
}
