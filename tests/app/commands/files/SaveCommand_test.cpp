// The save command under its five names, judged by the files on disk: sqlite3's integrity check,
// cmp against an earlier file when a save fails half-way, and the document's name, modified mark
// and the window's recent files.

#include "app/FileActions.h"
#include "filesfixture.h"

#include "commands/files/CmdSaveQvd.h"
#include "document/CADDoc.h"

#include <doctest/doctest.h>

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QProgressDialog>

#include <csignal>
#include <sys/resource.h>

using filetests::FilesWindow;
using filetests::qs;

namespace {

// Lays the squares out in rows of 30 at steps of 12; square 31 goes to (12, 12). A further call
// starts at the origin again, on top of the earlier squares, which does not matter here: the calls
// serve to modify the document and to make its file larger.
void fill(CADDoc* doc, int count)
{
    for (int i = 0; i < count; ++i)
        doc->addElement(doctests::square(i % 30 * 12, i / 30 * 12, 8));
}

// A sound database answers "ok" and a newline, and the callers compare with exactly that.
std::string integrity(const std::string& path)
{
    const auto r = tsupport::RunProgram("sqlite3", {path, "PRAGMA integrity_check"});
    return r.out;
}

// With -s cmp prints nothing and answers by its exit code: 0 for equal, 1 for different, more for
// trouble. A file that cannot be read therefore counts as different.
bool sameBytes(const std::string& a, const std::string& b)
{
    return tsupport::RunProgram("cmp", {"-s", a, b}).exitCode == 0;
}

// Presses Cancel on the save's progress dialog as soon as it shows.
class CancelSaving : public QObject
{
public:
    CancelSaving() { qApp->installEventFilter(this); }
    ~CancelSaving() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* dialog = qobject_cast<QProgressDialog*>(watched))
                if (dialog->objectName() == QLatin1String("savingFileDialog")) {
                    // The filter runs before the dialog handles its Show event, so the save is
                    // cancelled at the earliest moment. The object name keeps other progress
                    // dialogs out of it.
                    dialog->cancel();
                    ++cancelled;
                }
        return false;
    }
    // Lets the test confirm that the dialog did appear and was cancelled; otherwise a save that
    // finished normally could go unnoticed.
    int cancelled = 0;
};

} // namespace

TEST_CASE("the five save names: which asks for a name, and what the document and recent files get")
{
    FilesWindow w;
    tsupport::TempDir dir;
    const QString own = qs(dir.file("own.qvd"));
    struct Case
    {
        const char* name;
        bool hasPath;
        bool asks;
    };
    // The lower-case request reaches the command as "SaveQvd" through the registry.
    const Case cases[] = {
        {"SaveQvd", true, false},        {"SaveQvd", false, true},        {"saveqvd", true, false},
        {"SaveAsQvdGcode", true, false}, {"SaveAsQvdGcode", false, true}, {"SaveAsQvd", true, true},
        {"SaveQvdV7", true, true},       {"SaveAsQvdV7", true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        CAPTURE(c.name);
        CAPTURE(c.hasPath);
        ++n;
        // Set anew in each round, because the save of the previous round gave the document its own
        // name.
        if (c.hasPath)
            w.doc()->setFileName(own);
        else
            w.doc()->clearFileName();
        // A fresh change makes the document need saving, so the cleared mark below is the work of
        // this round.
        fill(w.doc(), 1);
        REQUIRE(w.doc()->needsSave());
        const QString chosen = qs(dir.file("chosen" + std::to_string(n) + ".qvd"));
        w.files.asked.clear();
        // An answer is ready even where no question is expected; a needless question then shows up
        // in the count of asked dialogs.
        w.files.answers = QStringList{chosen};

        const CommandResult r = w.driver.run(c.name);
        CHECK(r.status == CommandResult::Ok);
        CHECK(r.message.empty());
        CHECK(w.driver.boxes().isEmpty());
        // Without a question the document's own file is written. SaveAsQvdGcode behaves like
        // SaveQvd in this: with a path it does not ask, despite its name.
        const QString target = c.asks ? chosen : own;
        CHECK(w.files.asked.size() == (c.asks ? 1 : 0));
        // Checked before the integrity, because sqlite3 opens a missing path as an empty database
        // and reports that as ok.
        CHECK(QFileInfo::exists(target));
        CHECK(integrity(target.toStdString()) == "ok\n");
        // The document save names the document after any complete save; "SaveAsQvdV7" itself
        // does neither, the others repeat it.
        CHECK(w.doc()->fileName() == target);
        CHECK_FALSE(w.doc()->needsSave());
        REQUIRE_FALSE(w.driver.window().files().recentFiles().isEmpty());
        CHECK(w.driver.window().files().recentFiles().first() == target);
        if (c.asks)
            CHECK(w.app()->lastFolder() == qs(dir.path()));
    }
    // The rounds write six different files, own.qvd and the five chosen ones, and that fills the
    // list to its limit.
    CHECK(w.driver.window().files().recentFiles().size() == FileActions::kRecentFileLimit);
}

TEST_CASE(
    "the typed name gets .qvd unless it ends so in any case, and a file under the longer name is asked about")
{
    FilesWindow w;
    tsupport::TempDir dir;
    struct Case
    {
        const char* typed;
        const char* written;
    };
    // What counts is the end of the name: x.qvd.bak contains .qvd but does not end with it, so it
    // gets the suffix again. Capitals in an existing suffix are kept as typed.
    const Case cases[] = {
        {"x", "x.qvd"}, {"x.QVD", "x.QVD"}, {"x.qvd.bak", "x.qvd.bak.qvd"}, {"y.Qvd", "y.Qvd"}};
    for (const Case& c : cases) {
        CAPTURE(c.typed);
        CHECK(CmdSaveQvd::withSuffix(c.typed) == c.written);
        fill(w.doc(), 1);
        w.files.answers = QStringList{qs(dir.file(c.typed))};
        CHECK(w.driver.run("SaveAsQvd").status == CommandResult::Ok);
        CHECK(QFileInfo::exists(qs(dir.file(c.written))));
        CHECK(w.doc()->fileName() == qs(dir.file(c.written)));
    }
    // "x.qvd" exists now: typing "x" asks before replacing it; typing "x.qvd" was confirmed by
    // the dialog itself.
    const std::string x = dir.file("x.qvd");
    const std::string kept = dir.file("kept.copy");
    tsupport::WriteBytes(kept, tsupport::ReadBytes(x));
    // The added squares make the next file differ from the kept copy, so the comparison of bytes
    // tells a replaced file from an untouched one.
    fill(w.doc(), 5);

    w.driver.answerQuestions = {false};
    w.files.answers = QStringList{qs(dir.file("x"))};
    // Declining the question ends the command like a cancelled dialog: the file keeps its bytes
    // and the document its modified mark.
    CHECK(w.driver.run("SaveAsQvd").status == CommandResult::Ended);
    CHECK(w.driver.boxes() == QStringList{"? Save as: x.qvd already exists.\nDo you want to replace it?"});
    CHECK(sameBytes(x, kept));
    CHECK(w.doc()->needsSave());

    w.driver.boxes().clear();
    w.driver.answerQuestions = {true};
    w.files.answers = QStringList{qs(dir.file("x"))};
    CHECK(w.driver.run("SaveAsQvd").status == CommandResult::Ok);
    CHECK(w.driver.boxes().size() == 1);
    CHECK_FALSE(sameBytes(x, kept));
    CHECK_FALSE(w.doc()->needsSave());

    w.driver.boxes().clear();
    fill(w.doc(), 1);
    // The typed name already ends in .qvd, so the file written is the one the file dialog asked
    // about, and the command has no question of its own.
    w.files.answers = QStringList{qs(x)};
    CHECK(w.driver.run("SaveQvdV7").status == CommandResult::Ok);
    CHECK(w.driver.boxes().isEmpty());
    CHECK_FALSE(w.doc()->needsSave());

    // A cancelled file dialog ends quietly and touches nothing.
    fill(w.doc(), 1);
    w.files.answers.clear();
    CHECK(w.driver.run("SaveAsQvd").status == CommandResult::Ended);
    CHECK(w.driver.boxes().isEmpty());
    CHECK(w.doc()->needsSave());
}

TEST_CASE("a failed save leaves the earlier file byte for byte and the document unsaved")
{
    FilesWindow w;
    tsupport::TempDir dir;
    const std::string path = dir.file("job.qvd");
    const std::string copy = dir.file("job.copy");
    fill(w.doc(), 3);
    w.files.answers = QStringList{qs(path)};
    // The document has no name yet, so even SaveQvd asks and uses the answer above. From here on
    // the document is called job.qvd.
    REQUIRE(w.driver.run("SaveQvd").status == CommandResult::Ok);
    // The copy is made by the test while the file is good, to be compared after each failure.
    tsupport::WriteBytes(copy, tsupport::ReadBytes(path));

    SUBCASE("the disk fills half-way through the new file")
    {
        // Enough squares to take the new file past the limit set below.
        fill(w.doc(), 400);
        // Everything this process writes stops at the limit, as on a full disk.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        REQUIRE(getrlimit(RLIMIT_FSIZE, &saved) == 0);
        rlimit limited = saved;
        // With SIGXFSZ ignored, a write beyond 24 * 1024 = 24576 bytes in one file fails with an
        // error instead of ending the process. The hard limit stays as it was, so the soft one can
        // be raised again without privileges.
        limited.rlim_cur = 24 * 1024;
        REQUIRE(setrlimit(RLIMIT_FSIZE, &limited) == 0);
        const CommandResult r = w.driver.run("SaveQvd");
        // Limit and signal handler are restored before the first check, because a failing REQUIRE
        // leaves the subcase at once and the following tests would inherit both.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        // The command ends with Ok although the save failed; the message box is what reports the
        // failure.
        CHECK(r.status == CommandResult::Ok);
        REQUIRE(w.driver.boxes().size() == 1);
        CHECK(w.driver.boxes().first().startsWith("Error: The file could not be saved.\n"));
        CHECK(sameBytes(path, copy));
        CHECK(w.doc()->needsSave());
        CHECK(w.doc()->fileName() == qs(path));
    }
    SUBCASE("the chosen folder does not exist: the folder is remembered all the same")
    {
        fill(w.doc(), 1);
        // The folder "gone" was not created, so the file cannot be opened. The last folder is
        // taken from the chosen path, while the document's name and the recent files stay with the
        // last good save.
        w.files.answers = QStringList{qs(dir.file("gone/other"))};
        CHECK(w.driver.run("SaveAsQvd").status == CommandResult::Ok);
        REQUIRE(w.driver.boxes().size() == 1);
        CHECK(w.driver.boxes().first().startsWith("Error: The file could not be saved.\n"));
        CHECK(w.app()->lastFolder() == qs(dir.file("gone")));
        CHECK(w.doc()->fileName() == qs(path));
        CHECK(w.doc()->needsSave());
        CHECK(w.driver.window().files().recentFiles().first() == qs(path));
    }
    SUBCASE("the user cancels the save: all but the G-code is written, the document still needs saving")
    {
        // A document this large keeps the save busy long enough for its progress dialog to show,
        // which is the moment the filter waits for.
        fill(w.doc(), 2000);
        const std::string other = dir.file("other.qvd");
        w.files.answers = QStringList{qs(other)};
        CancelSaving cancel;
        CHECK(w.driver.run("SaveAsQvd").status == CommandResult::Ok);
        CHECK(cancel.cancelled == 1);
        // The cancelled save leaves a complete, readable database under the new name, yet the
        // document does not take that name and job.qvd is not touched.
        CHECK(integrity(other) == "ok\n");
        CHECK(w.doc()->needsSave());
        CHECK(w.doc()->fileName() == qs(path));
        CHECK(sameBytes(path, copy));
    }
}

TEST_CASE("the command ignores a name that is not one of its five")
{
    FilesWindow w;
    std::string canonical;
    CadCommandEx* command = CadCommandEx::findCommand("SaveQvd", &canonical);
    REQUIRE(command);
    CHECK(canonical == "SaveQvd");
    fill(w.doc(), 1);
    // Calls the command directly with "SaveQVD". A run by name goes through the registry, which
    // turns other spellings into the canonical "SaveQvd"; here the odd spelling arrives as it is,
    // matches none of the five and is passed over with Ok.
    const CommandResult r = command->execute(&w.driver.window(), w.doc(), CadCommandContext{"SaveQVD", {}});
    CHECK(r.status == CommandResult::Ok);
    CHECK(w.files.asked.isEmpty());
    CHECK(w.doc()->needsSave());
}

TEST_CASE("File > Save in the main window asks for a name, writes the file and clears the modified mark")
{
    FilesWindow w;
    tsupport::TempDir dir;
    QuarvelWindow& window = w.driver.window();
    // The document has a name already, and the menu entry is still expected to ask for one.
    w.doc()->setFileName(qs(dir.file("older.qvd")));
    fill(w.doc(), 4);
    // The window's modified mark follows the document through the event loop, so pending events
    // are handled before it is read.
    QCoreApplication::processEvents();
    REQUIRE(window.isWindowModified());
    QAction* save = nullptr;
    for (QAction* a : window.fileMenu()->actions())
        if (a->text() == "&Save")
            save = a;
    REQUIRE(save);
    // Emitted by hand to bring the entries' enabled state up to date, as opening the menu would,
    // without popping it up.
    emit window.fileMenu()->aboutToShow();
    REQUIRE(save->isEnabled());

    const QString path = qs(dir.file("through the menu"));
    // Read before the save, because a save under a chosen name changes the last folder and the
    // question is expected to show the old one.
    const QString folder = w.app()->lastFolder();
    w.files.answers = QStringList{path};
    save->trigger();
    // The recorded question joins title, start folder and filter with bars, so one comparison
    // covers the three.
    CHECK(w.files.asked == QStringList{"Save as|" + folder + "|Quarvel Files (*.qvd)"});
    CHECK(integrity(dir.file("through the menu.qvd")) == "ok\n");
    CHECK_FALSE(window.isWindowModified());
    CHECK(window.files().recentFiles().first() == path + ".qvd");
    CHECK(w.doc()->fileName() == path + ".qvd");
    CHECK(w.driver.boxes().isEmpty());
}
