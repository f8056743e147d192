// The small job commands of the main window: tiles, notes, grid, the standard window size and the
// account page, each driven by name with its dialog answered by code.

#include "filesfixture.h"
#include "scopedhook.h"

#include "commands/files/CmdCloud.h"
#include "dialogs/job/EditNotesDialog.h"
#include "dialogs/job/SetGridDialog.h"
#include "dialogs/job/TileSetupDialog.h"
#include "dialogs/web/WebPageOpener.h"
#include "document/CADDoc.h"
#include "links/WebSocketServer.h"

#include <doctest/doctest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QVector>

using filetests::DialogAnswers;
using filetests::FilesWindow;

namespace {

// Answers a dialog without showing it. click() runs the connected slots before it returns, so
// result() already holds the outcome. If no button is found or the dialog does not accept, the
// result stays 0, which is Rejected.
int pressOk(QDialog* dialog)
{
    if (auto* box = dialog->findChild<QDialogButtonBox*>("buttonBox"))
        box->button(QDialogButtonBox::Ok)->click();
    else if (auto* ok = dialog->findChild<QPushButton*>("ok"))
        ok->click();
    return dialog->result();
}

} // namespace

// The lambda stands in for the user in each run. Typed text is read by reference, so the same
// answers serve the untouched run and the edited one.
TEST_CASE(
    "tile setup: Ok always adds one entry, even unchanged; undo gives the tiling back; Cancel ends with 1")
{
    FilesWindow w;
    CADDoc* doc = w.doc();
    // Fixes the unit, so that "300" typed below is stored as 300.0 without conversion.
    doc->setDisplayMM(true);
    TileSettings tiles = doc->tileSettings();
    tiles.enabled = true;
    doc->setTileSettings(tiles);
    const TileSettings before = doc->tileSettings();

    QString typed;
    DialogAnswers answers([&](QDialog* d) {
        if (!typed.isEmpty()) {
            auto* height = d->findChild<QLineEdit*>("height");
            height->setText(typed);
            // setText() clears the modified mark that real typing would set, so it is put back by
            // hand to make this count as an edit.
            height->setModified(true);
        }
        return pressOk(d);
    });
    const QStringList undoBefore = w.driver.undoNames();
    CHECK(w.driver.run("TileSetup").status == CommandResult::Ok);
    CHECK(answers.shown == QStringList{"Tile Setup"});
    // Ok adds an entry although no value changed, unlike Notes, where an unchanged Ok adds none.
    CHECK(w.driver.undoNames() == undoBefore + QStringList{"Tile Setup"});
    CHECK(doc->tileSettings().tileHeight == before.tileHeight);
    CHECK(doc->tileSettings().enabled);

    typed = "300";
    // Lower case on purpose: command names are matched without regard to case.
    CHECK(w.driver.run("tilesetup").status == CommandResult::Ok);
    CHECK(doc->tileSettings().tileHeight == 300.0);
    CHECK(w.driver.undoNames() == undoBefore + QStringList{"Tile Setup", "Tile Setup"});
    // One undo takes back only the second entry. The first changed no value, so the height is
    // again the one from before both runs.
    doc->undo();
    CHECK(doc->tileSettings().tileHeight == before.tileHeight);
    CHECK(doc->tileSettings().enabled);

    // Takes over from the first answers for the rest of the test. Cancelling gives Ended with no
    // message and no box, so it is not treated as an error.
    DialogAnswers cancel([](QDialog*) { return int(QDialog::Rejected); });
    const CommandResult r = w.driver.run("TileSetup");
    CHECK(r.status == CommandResult::Ended);
    CHECK(r.message.empty());
    CHECK(w.driver.boxes().isEmpty());
}

TEST_CASE("tile setup: a forced end closes the dialog as if cancelled")
{
    FilesWindow w;
    // Looked up before the run because the lambda below calls it while the dialog is open.
    CadCommandEx* command = CadCommandEx::findCommand("TileSetup", nullptr);
    REQUIRE(command);
    // The real dialog runs: the forced end must close it.
    DialogAnswers real([command](QDialog* d) {
        // The zero timer fires only once exec() runs its event loop, so the forced end meets an
        // open dialog. Called directly, it would come before there was a loop to leave. With d as
        // context, the timer lapses if the dialog is gone.
        QTimer::singleShot(0, d, [command] { command->forceEnd(); });
        // Returns only when the dialog is closed, so a forced end that failed to close it would
        // leave this test hanging.
        return d->exec();
    });
    const QStringList undoBefore = w.driver.undoNames();
    CHECK(w.driver.run("TileSetup").status == CommandResult::Ended);
    CHECK(w.driver.undoNames() == undoBefore);
}

TEST_CASE("notes: unchanged adds nothing, the flag alone adds Set Notes, Cancel ends with 0")
{
    FilesWindow w;
    CADDoc* doc = w.doc();
    // The pair is the text and the show flag. It is set before undoBefore is taken, so an entry it
    // might add does not disturb the later comparisons.
    doc->setNotes(qMakePair(QStringLiteral("<b>glue first</b>"), false));
    // Empty for the first run, which presses Ok on an untouched dialog. Later runs assign the edit
    // they need.
    std::function<void(EditNotesDialog*)> edit;
    DialogAnswers answers([&](QDialog* d) {
        auto* dialog = qobject_cast<EditNotesDialog*>(d);
        if (!dialog)
            return int(QDialog::Rejected);
        if (edit)
            edit(dialog);
        return pressOk(d);
    });
    const QStringList undoBefore = w.driver.undoNames();
    CHECK(w.driver.run("Notes").status == CommandResult::Ok);
    CHECK(answers.shown == QStringList{"Edit File Notes"});
    CHECK(w.driver.undoNames() == undoBefore);
    CHECK(doc->notes() == "<b>glue first</b>");

    // Only the flag changes. The text must remain the exact source string, because reading it back
    // from the editor as HTML would wrap it in a whole document.
    edit = [](EditNotesDialog* d) { d->findChild<QCheckBox*>("checkBox")->setChecked(true); };
    CHECK(w.driver.run("Notes").status == CommandResult::Ok);
    CHECK(w.driver.undoNames() == undoBefore + QStringList{"Set Notes"});
    CHECK(doc->showNotes());
    CHECK(doc->notes() == "<b>glue first</b>");

    edit = [](EditNotesDialog* d) {
        auto* text = d->findChild<QTextEdit*>("textEdit");
        text->setPlainText("sand after");
        // Filling the editor by code does not count as typing, so the document is marked as
        // modified by hand.
        text->document()->setModified(true);
    };
    CHECK(w.driver.run("Notes").status == CommandResult::Ok);
    CHECK(doc->notes() == "sand after");
    // The two edits are separate entries: the first undo returns the text and leaves the flag on,
    // the second turns the flag off.
    doc->undo();
    CHECK(doc->notes() == "<b>glue first</b>");
    CHECK(doc->showNotes());
    doc->undo();
    CHECK_FALSE(doc->showNotes());

    DialogAnswers cancel([](QDialog*) { return int(QDialog::Rejected); });
    const CommandResult r = w.driver.run("Notes");
    // Cancel here ends with Ok, while TileSetup and GridSetup end with Ended. A caller must not
    // expect one status for all three.
    CHECK(r.status == CommandResult::Ok);
    CHECK(r.message.empty());
    CHECK(w.driver.boxes().isEmpty());
}

TEST_CASE(
    "grid: an inch document keeps its spacing under gridSpacingInch only; not undoable; Cancel ends with 1")
{
    FilesWindow w;
    CADDoc* doc = w.doc();
    QSettings* settings = w.app()->settings();
    doc->setDisplayMM(false);
    // Both spacing keys are removed first, so whichever is in the file afterwards was written by
    // this run.
    settings->remove("gridSpacingMM");
    settings->remove("gridSpacingInch");
    settings->remove("gridEnabled");
    const bool shownBefore = doc->gridEnabled();
    DialogAnswers answers([](QDialog* d) {
        auto* spacing = d->findChild<QLineEdit*>("spacing");
        spacing->setText("0.5");
        spacing->setModified(true);
        auto* show = d->findChild<QCheckBox*>("showGrid");
        // Flipped rather than set, so the check below holds whatever the starting state was.
        show->setChecked(!show->isChecked());
        return pressOk(d);
    });
    const QStringList undoBefore = w.driver.undoNames();
    CHECK(w.driver.run("GridSetup").status == CommandResult::Ok);
    CHECK(answers.shown == QStringList{"Setup Grid"});
    // The spacing is typed in inches but kept in millimetres: 0.5 * 25.4 = 12.7.
    CHECK(doc->gridSpacing() == doctest::Approx(12.7));
    CHECK(doc->gridEnabled() == !shownBefore);
    CHECK(w.driver.undoNames() == undoBefore);
    // Reads the settings file from disk instead of through QSettings. The optionxform line keeps
    // the capitals in the keys, which ConfigParser would otherwise turn to lower case.
    const auto r = tsupport::RunPython(R"(
import sys, configparser
c = configparser.ConfigParser(interpolation=None)
c.optionxform = str
c.read(sys.argv[1])
g = c['General']
print(g.get('gridSpacingInch'), g.get('gridSpacingMM'), g.get('gridEnabled'))
)",
                                       {w.settingsFile()});
    INFO(r.err);
    // The inch key holds the millimetre value 12.7, not 0.5, and the missing millimetre key prints
    // as None.
    CHECK(r.out == std::string("12.7 None ") + (shownBefore ? "false" : "true") + "\n");

    DialogAnswers cancel([](QDialog*) { return int(QDialog::Rejected); });
    CHECK(w.driver.run("GridSetup").status == CommandResult::Ended);
    CHECK(w.driver.boxes().isEmpty());
}

TEST_CASE("ResizeWindow asks for 1400 x 800 from a smaller and from a maximised window")
{
    FilesWindow w;
    QuarvelWindow& window = w.driver.window();
    window.resize(900, 600);
    CHECK(w.driver.run("ResizeWindow").status == CommandResult::Ok);
    CHECK(window.size() == QSize(1400, 800));
    window.showMaximized();
    // Lets the maximised state take effect, so the second run starts from a window that really is
    // maximised.
    QCoreApplication::processEvents();
    CHECK(w.driver.run("ResizeWindow").status == CommandResult::Ok);
    CHECK_FALSE(window.isMaximized());
    CHECK(window.size() == QSize(1400, 800));
}

TEST_CASE("Cloud opens the account page told the window's WebSocket server, and refuses other addresses")
{
    // This program has no browser linked in: a stand-in opener records what the page would be
    // told. The page itself is shown in the dialogs' tests under Xvfb.
    FilesWindow w;
    QSettings* settings = w.app()->settings();
    struct Opened
    {
        // The defaults of port and parentIsWindow cannot match what is expected, so a value that
        // was not passed on shows up as a failure.
        QString address;
        int port = -1;
        QString executionId;
        bool parentIsWindow = false;
    };
    QVector<Opened> opened;
    int dialogs = 0;
    tsupport::ScopedHook opener(
        webpage::setOpener,
        [&](QWidget* parent, const QString& address, int port, const QString& executionId) -> QDialog* {
            opened.push_back({address, port, executionId, parent == &w.driver.window()});
            // A plain dialog owned by the window takes the page's place. The command runs it and
            // the answers below count it, which shows that the page was put up and not just
            // created.
            return new QDialog(parent);
        });
    DialogAnswers answers([&](QDialog*) {
        ++dialogs;
        return int(QDialog::Rejected);
    });
    const WebSocketServer* server = w.driver.window().webSocketServer();
    REQUIRE(server);
    // Without a listening port, the later comparison of ports would prove little.
    REQUIRE(server->port() > 0);

    // With the setting absent the default address is used. The second run then shows that plain
    // http is accepted for 127.0.0.1.
    settings->remove(CmdCloud::kSettingKey);
    CHECK(w.driver.run("Cloud").status == CommandResult::Ok);
    settings->setValue(CmdCloud::kSettingKey, "http://127.0.0.1:8000/account");
    CHECK(w.driver.run("Cloud").status == CommandResult::Ok);
    REQUIRE(opened.size() == 2);
    CHECK(opened[0].address == CmdCloud::kDefaultAddress);
    CHECK(opened[1].address == "http://127.0.0.1:8000/account");
    for (const Opened& o : opened) {
        CHECK(o.port == server->port());
        CHECK(o.executionId.toStdString() == server->executionId());
        CHECK(o.parentIsWindow);
    }
    CHECK(dialogs == 2);
    CHECK(w.driver.boxes().isEmpty());

    for (const char* address : {"http://account.example.com/", "http://localhost:8000/", "http://127.0.0.2/",
                                "file:///etc/passwd", "javascript:alert(1)", "https:///nohost", ""}) {
        CAPTURE(address);
        settings->setValue(CmdCloud::kSettingKey, address);
        // Emptied each round, so the exact comparison sees only this address's box.
        w.driver.boxes().clear();
        const CommandResult r = w.driver.run("Cloud");
        CHECK(r.status == CommandResult::Error);
        CHECK(w.driver.boxes() == QStringList{QString("Error: ") + CmdCloud::kNotSecureMessage});
    }
    // Still the two from before: no refused address got as far as the opener.
    CHECK(opened.size() == 2);

    // Without a browser in the program the command says so instead of showing nothing.
    tsupport::ScopedHook noBrowser(webpage::setOpener, webpage::Opener());
    // Back to the default address, which was accepted above, so the lack of an opener is the only
    // reason left for the error.
    settings->remove(CmdCloud::kSettingKey);
    w.driver.boxes().clear();
    CHECK(w.driver.run("Cloud").status == CommandResult::Error);
    CHECK(w.driver.boxes() == QStringList{QString("Error: ") + CmdCloud::kNoBrowserMessage});
    CHECK(dialogs == 2);
}
