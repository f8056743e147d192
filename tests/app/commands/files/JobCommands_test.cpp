// The small job commands of the main window: tiles, notes, grid, the standard window size and the
// account page, each driven by name with its dialog answered by code.

#include "filesfixture.h"

#include "commands/files/CmdCloud.h"
#include "dialogs/EditNotesDialog.h"
#include "dialogs/SetGridDialog.h"
#include "dialogs/TileSetupDialog.h"
#include "dialogs/WebBrowserDialog.h"
#include "document/CADDoc.h"

#include <doctest/doctest.h>

#include <QCheckBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>

using filetests::DialogAnswers;
using filetests::FilesWindow;

namespace {

int pressOk(QDialog* dialog)
{
    if (auto* box = dialog->findChild<QDialogButtonBox*>("buttonBox"))
        box->button(QDialogButtonBox::Ok)->click();
    else if (auto* ok = dialog->findChild<QPushButton*>("ok"))
        ok->click();
    return dialog->result();
}

struct UrlCatcher : QObject
{
    Q_OBJECT
public:
    UrlCatcher() { QDesktopServices::setUrlHandler("https", this, "open"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler("https"); }
    QStringList opened;
public slots:
    void open(const QUrl& url) { opened << url.toString(); }
};

} // namespace

TEST_CASE(
    "tile setup: Ok always adds one entry, even unchanged; undo gives the tiling back; Cancel ends with 1")
{
    FilesWindow w;
    CADDoc* doc = w.doc();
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
            height->setModified(true);
        }
        return pressOk(d);
    });
    const QStringList undoBefore = w.driver.undoNames();
    CHECK(w.driver.run("TileSetup").status == CommandResult::Ok);
    CHECK(answers.shown == QStringList{"Tile Setup"});
    CHECK(w.driver.undoNames() == undoBefore + QStringList{"Tile Setup"});
    CHECK(doc->tileSettings().tileHeight == before.tileHeight);
    CHECK(doc->tileSettings().enabled);

    typed = "300";
    CHECK(w.driver.run("tilesetup").status == CommandResult::Ok);
    CHECK(doc->tileSettings().tileHeight == 300.0);
    CHECK(w.driver.undoNames() == undoBefore + QStringList{"Tile Setup", "Tile Setup"});
    doc->undo();
    CHECK(doc->tileSettings().tileHeight == before.tileHeight);
    CHECK(doc->tileSettings().enabled);

    DialogAnswers cancel([](QDialog*) { return int(QDialog::Rejected); });
    const CommandResult r = w.driver.run("TileSetup");
    CHECK(r.status == CommandResult::Ended);
    CHECK(r.message.empty());
    CHECK(w.driver.boxes().isEmpty());
}

TEST_CASE("tile setup: a forced end closes the dialog as if cancelled")
{
    FilesWindow w;
    CadCommandEx* command = CadCommandEx::findCommand("TileSetup", nullptr);
    REQUIRE(command);
    // The real dialog runs: the forced end must close it.
    DialogAnswers real([command](QDialog* d) {
        QTimer::singleShot(0, d, [command] { command->forceEnd(); });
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
    doc->setNotes(qMakePair(QStringLiteral("<b>glue first</b>"), false));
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

    edit = [](EditNotesDialog* d) { d->findChild<QCheckBox*>("checkBox")->setChecked(true); };
    CHECK(w.driver.run("Notes").status == CommandResult::Ok);
    CHECK(w.driver.undoNames() == undoBefore + QStringList{"Set Notes"});
    CHECK(doc->showNotes());
    CHECK(doc->notes() == "<b>glue first</b>");

    edit = [](EditNotesDialog* d) {
        auto* text = d->findChild<QTextEdit*>("textEdit");
        text->setPlainText("sand after");
        text->document()->setModified(true);
    };
    CHECK(w.driver.run("Notes").status == CommandResult::Ok);
    CHECK(doc->notes() == "sand after");
    doc->undo();
    CHECK(doc->notes() == "<b>glue first</b>");
    CHECK(doc->showNotes());
    doc->undo();
    CHECK_FALSE(doc->showNotes());

    DialogAnswers cancel([](QDialog*) { return int(QDialog::Rejected); });
    const CommandResult r = w.driver.run("Notes");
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
    settings->remove("gridSpacingMM");
    settings->remove("gridSpacingInch");
    settings->remove("gridEnabled");
    const bool shownBefore = doc->gridEnabled();
    DialogAnswers answers([](QDialog* d) {
        auto* spacing = d->findChild<QLineEdit*>("spacing");
        spacing->setText("0.5");
        spacing->setModified(true);
        auto* show = d->findChild<QCheckBox*>("showGrid");
        show->setChecked(!show->isChecked());
        return pressOk(d);
    });
    const QStringList undoBefore = w.driver.undoNames();
    CHECK(w.driver.run("GridSetup").status == CommandResult::Ok);
    CHECK(answers.shown == QStringList{"Setup Grid"});
    CHECK(doc->gridSpacing() == doctest::Approx(12.7));
    CHECK(doc->gridEnabled() == !shownBefore);
    CHECK(w.driver.undoNames() == undoBefore);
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
    QCoreApplication::processEvents();
    CHECK(w.driver.run("ResizeWindow").status == CommandResult::Ok);
    CHECK_FALSE(window.isMaximized());
    CHECK(window.size() == QSize(1400, 800));
}

TEST_CASE("Cloud shows only an https account page from the settings, told its view, opened in the browser")
{
    FilesWindow w;
    QSettings* settings = w.app()->settings();
    UrlCatcher urls;
    QStringList pages;
    DialogAnswers answers([&](QDialog* d) {
        auto* dialog = qobject_cast<WebBrowserDialog*>(d);
        if (!dialog)
            return int(QDialog::Rejected);
        pages << dialog->pageAddress();
        dialog->findChild<QPushButton*>("open")->click();
        return int(QDialog::Accepted);
    });

    settings->remove(CmdCloud::kSettingKey);
    CHECK(w.driver.run("Cloud").status == CommandResult::Ok);
    settings->setValue(CmdCloud::kSettingKey, "https://account.example.com/page?a=1");
    CHECK(w.driver.run("Cloud").status == CommandResult::Ok);
    REQUIRE(pages.size() == 2);
    CHECK(pages[0].startsWith(QString(CmdCloud::kDefaultAddress) + "?viewId="));
    CHECK(pages[0].endsWith("&ws=0"));
    // The address is not parsed: a query already there gets a second one.
    const int first = pages[0].section("viewId=", 1).section('&', 0, 0).toInt();
    CHECK(pages[1] == QString("https://account.example.com/page?a=1?viewId=%1&ws=0").arg(first + 1));
    CHECK(urls.opened.size() == 2);
    CHECK(w.driver.boxes().isEmpty());

    for (const char* address :
         {"http://account.example.com/", "file:///etc/passwd", "javascript:alert(1)", ""}) {
        CAPTURE(address);
        settings->setValue(CmdCloud::kSettingKey, address);
        w.driver.boxes().clear();
        const CommandResult r = w.driver.run("Cloud");
        CHECK(r.status == CommandResult::Error);
        CHECK(w.driver.boxes() == QStringList{QString("Error: ") + CmdCloud::kNotSecureMessage});
    }
    CHECK(pages.size() == 2);
    CHECK(urls.opened.size() == 2);
}

#include "JobCommands_test.moc"
