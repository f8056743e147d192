// The job setup command: the zero choice read from the document, the dialog's values applied as
// one "Add Job Setup" entry, and the settings for new documents judged by Python's configparser.

#include "filesfixture.h"

#include "commands/files/CmdJobSetup.h"
#include "dialogs/job/JobSetupDialog.h"
#include "document/CADDoc.h"
#include "relief/qvArtDoc.h"

#include <doctest/doctest.h>

#include <QPushButton>
#include <QTest>

using filetests::DialogAnswers;
using filetests::FilesWindow;

namespace {

// Changes the job dialog's values as a user would type them, then presses Ok.
int okWith(QDialog* d, const std::function<void(JobSetupValues&)>& change)
{
    // A dialog of another type is answered with Rejected, so a test that opens the wrong window
    // fails on its own checks instead of dereferencing null.
    auto* dialog = qobject_cast<JobSetupDialog*>(d);
    if (!dialog)
        return QDialog::Rejected;
    // An empty function means Ok on the values exactly as the dialog shows them.
    if (change)
        change(dialog->values);
    // The change above touches just the values struct, so the dialog is reloaded from it before
    // the click. Without this step Ok would work on what the dialog showed before the change.
    dialog->loadValues();
    QTest::mouseClick(dialog->findChild<QPushButton*>("ok"), Qt::LeftButton);
    return dialog->result();
}

// Starts from the document's current job, so whatever is not set here keeps its value. The
// thickness is fixed at 19.05, which makes a zeroZ of -19.05 the underside of the stock in the
// tests below.
void setJob(CADDoc* doc, double w, double h, double zeroX, double zeroY, double zeroZ)
{
    JobSetup job = doc->jobSetup();
    job.width = w;
    job.height = h;
    job.zeroX = zeroX;
    job.zeroY = zeroY;
    job.zeroZ = zeroZ;
    job.thickness = 19.05;
    doc->setJobSetup(job, 0);
}

// Prints the requested keys of the [General] section on one line, in the order asked for. Setting
// optionxform to str keeps the case of the keys, which configparser would otherwise lower, and
// interpolation=None leaves percent signs alone. A missing key raises KeyError before anything is
// printed, so the caller gets empty output and its comparison fails.
const char* const kReadSettings = R"(
import sys, configparser
c = configparser.ConfigParser(interpolation=None)
c.optionxform = str
c.read(sys.argv[1])
g = c['General']
print(' '.join(g[k] for k in sys.argv[2:]))
)";

// The file's path goes first and the keys after it, matching argv[1] and argv[2:] in the script.
// Python's print ends the line, which is why the expected strings end in \n.
std::string settings(FilesWindow& w, const std::vector<std::string>& keys)
{
    std::vector<std::string> args{w.settingsFile()};
    args.insert(args.end(), keys.begin(), keys.end());
    const auto r = tsupport::RunPython(kReadSettings, args);
    INFO(r.err);
    return r.out;
}

} // namespace

TEST_CASE("the zero choice of a program zero: centre past w/3, upper left past 2h/3, left edge from h/3")
{
    const double w = 300, h = 150;
    struct Case
    {
        double x, y;
        int choice;
    };
    // With w = 300 and h = 150 the limits are x = 100 and y = 50 and 100. Around each limit one
    // case sits exactly on it and one a single double further, so a swapped < and <= shows up. The
    // case (150, 75) gives 3 although its y alone would give 1: x past w/3 wins over the height.
    const Case cases[] = {
        {w / 3, 0, 0},
        {std::nextafter(w / 3, 1e9), 0, 3},
        {w / 2, h / 2, 3},
        {0, h / 3, 1},
        {0, std::nextafter(h / 3, 0.0), 0},
        {0, 2 * h / 3, 1},
        {0, std::nextafter(2 * h / 3, 1e9), 2},
        {0, h, 2},
        {10, 10, 0},
    };
    for (const Case& c : cases) {
        CAPTURE(c.x);
        CAPTURE(c.y);
        CHECK(CmdJobSetup::classifyZeroXY(c.x, c.y, w, h) == c.choice);
    }
    // Round trip: the point computed for a choice has to be classified as that same choice, or the
    // dialog would show another one after an unchanged Ok.
    for (int choice = 0; choice < 4; ++choice) {
        const QPointF zero = CmdJobSetup::zeroForChoice(choice, w, h);
        CHECK(CmdJobSetup::classifyZeroXY(zero.x(), zero.y(), w, h) == choice);
    }
}

TEST_CASE(
    "job setup: the dialog shows the document, Ok applies it as one entry, the stock clamps and tiles follow")
{
    FilesWindow w;
    CADDoc* doc = w.doc();
    // With x = 0, the y of 300 lies between 600 / 3 = 200 and 2 * 600 / 3 = 400, which is choice
    // 1, the left edge. The z of -19.05 is the full thickness down, which the dialog shows as
    // zeroZ 1.
    setJob(doc, 300, 600, 0, 300, -19.05);
    TileSettings tiles = doc->tileSettings();
    // A strip of 508 fits the stock of 600 but not the 300 typed below, which is what forces the
    // tile settings to follow.
    tiles.tileHeight = 508;
    tiles.enabled = true;
    doc->setTileSettings(tiles);

    JobSetupValues shown;
    DialogAnswers answers([&](QDialog* d) {
        return okWith(d, [&](JobSetupValues& v) {
            // The copy is taken before the fields are overwritten, so the checks below see what
            // the dialog was filled with from the document.
            shown = v;
            v.height = 300;
            v.width = 10;
        });
    });
    // The setup above may have left entries of its own, so the run is judged by what it adds to
    // this list.
    const QStringList undoBefore = w.driver.undoNames();
    CHECK(w.driver.run("JobSetup").status == CommandResult::Ok);
    CHECK(answers.shown == QStringList{"Job Setup"});
    CHECK(shown.zeroXY == 1);
    CHECK(shown.zeroZ == 1);
    CHECK(shown.tiles.enabled);
    CHECK(w.driver.undoNames() == undoBefore + QStringList{"Add Job Setup"});
    // Width typed below the smallest stock is stored at 25 mm, in the document and the default.
    CHECK(doc->jobSetup().width == 25.0);
    CHECK(doc->jobSetup().height == 300.0);
    CHECK(settings(w, {"lastWidth", "lastHeight"}) == "25 300\n");
    // A stock shorter than one strip: the strip is the stock, and tiling is off.
    CHECK(doc->tileSettings().tileHeight == 300.0);
    CHECK_FALSE(doc->tileSettings().enabled);
    // The left-edge zero follows the new height; the bottom zero is the thickness down.
    CHECK(doc->jobSetup().zeroX == 0.0);
    CHECK(doc->jobSetup().zeroY == 150.0);
    CHECK(doc->jobSetup().zeroZ == doctest::Approx(-19.05));

    // Cancel changes nothing and adds nothing.
    DialogAnswers cancel([](QDialog*) { return int(QDialog::Rejected); });
    // Kept by value, to be compared once the cancelled run is over.
    const JobSetup before = doc->jobSetup();
    CHECK(w.driver.run("JobSetup").status == CommandResult::Ended);
    CHECK(w.driver.boxes().isEmpty());
    CHECK(w.driver.undoNames() == undoBefore + QStringList{"Add Job Setup"});
    CHECK(doc->jobSetup().width == before.width);
}

TEST_CASE("job setup: a zero of the user's own survives Ok and undo; a changed choice moves it")
{
    FilesWindow w;
    CADDoc* doc = w.doc();
    // On a 300 x 300 stock (10, 10) falls below both 100 limits and is shown as choice 0, whose
    // own point is (0, 0). Recomputing the zero from the unchanged choice would therefore move it.
    // The z of -2.5 likewise lies between the top at 0 and the bottom at -19.05.
    setJob(doc, 300, 300, 10, 10, -2.5);
    // Captured by reference, so the one handler serves both runs: -1 leaves the dialog's choice
    // alone, and a later value is picked in the second run.
    int choice = -1;
    DialogAnswers answers([&](QDialog* d) {
        return okWith(d, [&](JobSetupValues& v) {
            if (choice >= 0)
                v.zeroXY = choice;
        });
    });

    CHECK(w.driver.run("JobSetup").status == CommandResult::Ok);
    CHECK(doc->jobSetup().zeroX == 10.0);
    CHECK(doc->jobSetup().zeroY == 10.0);
    CHECK(doc->jobSetup().zeroZ == -2.5);
    doc->undo();
    CHECK(doc->jobSetup().zeroX == 10.0);
    CHECK(doc->jobSetup().zeroY == 10.0);
    CHECK(doc->jobSetup().zeroZ == -2.5);

    // Choice 3 is the centre, 300 / 2 = 150 in both directions.
    choice = 3;
    CHECK(w.driver.run("JobSetup").status == CommandResult::Ok);
    CHECK(doc->jobSetup().zeroX == 150.0);
    CHECK(doc->jobSetup().zeroY == 150.0);
    CHECK(settings(w, {"lastZeroX", "lastZeroY"}) == "150 150\n");
    doc->undo();
    CHECK(doc->jobSetup().zeroX == 10.0);
    CHECK(doc->jobSetup().zeroY == 10.0);
    // Undo also writes the defaults for new documents back, not just the job in the document.
    CHECK(settings(w, {"lastZeroX", "lastZeroY"}) == "10 10\n");
}

TEST_CASE("job setup: undo of Add Job Setup restores the document and the settings for new documents")
{
    FilesWindow w;
    CADDoc* doc = w.doc();
    JobSetup job = doc->jobSetup();
    job.width = 300;
    job.height = 200;
    job.thickness = 12;
    job.retract = 5;
    job.material = "Oak";
    job.machine = "Tarvik Dunel";
    job.displayMM = true;
    // (150, 100) is the centre of the 300 x 200 stock, so the unchanged Ok below has no reason to
    // move it. The 1 handed to setJobSetup is the model resolution that the settings and the art
    // document are compared with later.
    job.zeroX = 150;
    job.zeroY = 100;
    job.zeroZ = 0;
    doc->setJobSetup(job, 1);
    TileSettings tiles;
    tiles.tileHeight = 100;
    tiles.overlapY = 10;
    tiles.marginX = 20;
    tiles.currentIndex = 1;
    tiles.enabled = true;
    doc->setTileSettings(tiles);
    // If the document had not taken index 1 here, the same check after the undo would prove
    // nothing.
    REQUIRE(doc->tileSettings().currentIndex == 1);
    // The defaults as the dialog's first Ok leaves them stand for the old job once undone.
    DialogAnswers unchanged([](QDialog* d) { return okWith(d, {}); });
    REQUIRE(w.driver.run("JobSetup").status == CommandResult::Ok);
    const std::vector<std::string> keys{
        "lastFileMM", "lastWidth", "lastHeight",  "lastThickness", "lastModelResolution", "lastZeroX",
        "lastZeroY",  "lastZeroZ", "lastMachine", "lastMaterial",  "retractHeight"};
    // Taken after the first Ok and compared whole after the undo. The literal below pins the
    // values once, in the order of the keys; the machine's name contains a space and so fills two
    // words of the line.
    const std::string old = settings(w, keys);
    CHECK(old == "true 300 200 12 1 150 100 0 Tarvik Dunel Oak 5\n");

    DialogAnswers changed([](QDialog* d) {
        return okWith(d, [](JobSetupValues& v) {
            v.width = 500;
            v.height = 400;
            v.thickness = 20;
            v.retractHeight = 8;
            // Switching to inches sends the lengths through rounded inch values, hence the
            // approximate comparisons of width and zero below.
            v.metric = false;
            v.modelResolution = 2;
            v.zeroXY = 0;
            v.zeroZ = 1;
            v.material = "Walnut";
            v.machine = "Other";
        });
    });
    REQUIRE(w.driver.run("JobSetup").status == CommandResult::Ok);
    CHECK(doc->jobSetup().width == doctest::Approx(500));
    // Shown and read back in inches.
    CHECK(doc->jobSetup().zeroZ == doctest::Approx(-20).epsilon(1e-3));
    CHECK_FALSE(doc->displayMM());
    CHECK(int(doc->artDoc()->resolution()) == 2);
    CHECK(settings(w, {"lastFileMM", "lastMaterial", "lastZeroX", "lastZeroY"}) == "false Walnut 0 0\n");

    // One undo takes back the second Ok alone. The state expected afterwards is the one the first,
    // unchanged Ok left, including units, resolution, tiles and the stored defaults.
    doc->undo();
    CHECK(settings(w, keys) == old);
    const JobSetup now = doc->jobSetup();
    CHECK(now.width == 300.0);
    CHECK(now.height == 200.0);
    CHECK(now.thickness == 12.0);
    CHECK(now.retract == 5.0);
    CHECK(now.material == "Oak");
    CHECK(now.machine == "Tarvik Dunel");
    CHECK(now.displayMM);
    CHECK(now.zeroX == 150.0);
    CHECK(now.zeroY == 100.0);
    CHECK(now.zeroZ == 0.0);
    CHECK(int(doc->artDoc()->resolution()) == 1);
    CHECK(doc->tileSettings().tileHeight == 100.0);
    CHECK(doc->tileSettings().enabled);
    CHECK(doc->tileSettings().currentIndex == 1);
    CHECK(w.driver.redoNames() == QStringList{"Add Job Setup"});
}
