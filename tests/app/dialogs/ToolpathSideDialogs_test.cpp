// The toolpath side dialogs: removed volumes with their units and extra percentage kept in the
// settings, the duplicate and save-location questions, and the sender machine chooser.

#include "dialogs/gcode/SaveGcodeDialog.h"
#include "dialogs/gcode/SelectRemoteMachineDialog.h"
#include "dialogs/toolpaths/DuplicateToolpathDialog.h"
#include "dialogs/toolpaths/ToolpathVolumeDialog.h"

#include "dialogsfixture.h"
#include "messagecapture.h"

#include "../forms/formwidgets.h"

#include <doctest/doctest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTableWidget>
#include <QTest>

#include <memory>

using namespace dialogtests;
using formtests::child;

namespace {

QString cell(QDialog* d, int row, int column)
{
    QTableWidgetItem* item = child<QTableWidget>(d, "table")->item(row, column);
    // An empty cell has no item in a QTableWidget. The marker makes a comparison fail with
    // readable text instead of reading through a null pointer.
    return item ? item->text() : QString("<none>");
}

QString header(QDialog* d, int column)
{
    return child<QTableWidget>(d, "table")->horizontalHeaderItem(column)->text();
}

// Types into the extra field and finishes the editing with Return.
void typeExtra(QDialog* d, const QString& text)
{
    auto* extra = child<QLineEdit>(d, "extra");
    // Selecting the old text first makes the typed keys replace it; otherwise "10" typed after "0"
    // would give "010".
    extra->selectAll();
    QTest::keyClicks(extra, text);
    QTest::keyClick(extra, Qt::Key_Return);
}

// What GNU units makes of a volume in cubic millimetres, in the given unit, to 3 decimals.
QString unitsSays(double mm3, const char* unit)
{
    // Needs the units program on the machine. The -t option makes it print the bare number, which
    // can then be parsed.
    const tsupport::ProcessResult r =
        tsupport::RunProgram("units", {"-t", QString("%1 mm^3").arg(mm3, 0, 'f', 3).toStdString(), unit});
    REQUIRE(r.exitCode == 0);
    // Rounded to three decimals like the dialog's cells, so the two can be compared as strings.
    return QString::number(QString::fromStdString(r.out).trimmed().toDouble(), 'f', 3);
}

} // namespace

TEST_CASE("volume dialog: units, extra percentage and totals, checked against GNU units")
{
    doctests::AppFolder folder;
    // Unit and percentage are shared between dialogs, so values left by an earlier test would
    // otherwise change the defaults checked here.
    ToolpathVolumeDialog::resetRemembered();
    ToolpathVolumeDialog d(nullptr);
    CHECK(d.windowTitle() == "Toolpath Volumes");
    auto* units = child<QComboBox>(&d, "units");
    CHECK(units->count() == 3);
    CHECK(units->currentText() == "Milliliters");
    CHECK(child<QLineEdit>(&d, "extra")->text() == "0");
    CHECK(child<QTableWidget>(&d, "table")->rowCount() == 0);

    // Volumes go in as cubic millimetres: 12500 is 12.5 ml.
    d.setToolpaths({{"Fräsen", 12500.0}, {"Pocket 2", 7500.0}});
    CHECK(cell(&d, 0, 0) == QString::fromUtf8("Fräsen"));
    CHECK(cell(&d, 1, 0) == "Pocket 2");
    CHECK(header(&d, 0) == "Toolpath");

    // Each row is checked twice, against a fixed text and against GNU units, so an error in either
    // one shows. 12500 / 16387.064 gives 0.763 cubic inches.
    const struct
    {
        int unit;
        const char* header;
        const char* gnu;
        const char* row;
    } cases[] = {{0, "Volume (ml)", "ml", "12.500"},
                 {1, "Volume (cu-in)", "in^3", "0.763"},
                 {2, "Volume (fl-oz)", "floz", "0.423"}};
    for (const auto& c : cases) {
        CAPTURE(c.unit);
        units->setCurrentIndex(c.unit);
        CHECK(header(&d, 1) == c.header);
        CHECK(cell(&d, 0, 1) == c.row);
        CHECK(cell(&d, 0, 1) == unitsSays(12500.0, c.gnu));
        CHECK(child<QLabel>(&d, "total")->text() == unitsSays(20000.0, c.gnu));
        CHECK(child<QLabel>(&d, "totalSelected")->text() == "0.000");
    }

    units->setCurrentIndex(0);
    // Ten percent is added to each row and so to the total: 12.5 becomes 13.75, 7.5 becomes 8.25,
    // together 22.
    typeExtra(&d, "10");
    CHECK(d.extraPercent() == 10.0);
    CHECK(cell(&d, 0, 1) == "13.750");
    CHECK(cell(&d, 1, 1) == "8.250");
    CHECK(child<QLabel>(&d, "total")->text() == "22.000");

    // Both cells of one row count once; the other row adds its own.
    auto* table = child<QTableWidget>(&d, "table");
    table->setCurrentCell(0, 0, QItemSelectionModel::Select);
    // The Select flag adds to the selection instead of replacing it, so two cells of one row are
    // now selected. Counting cells rather than rows would give 27.500.
    table->setCurrentCell(0, 1, QItemSelectionModel::Select);
    CHECK(child<QLabel>(&d, "totalSelected")->text() == "13.750");
    table->setCurrentCell(1, 1, QItemSelectionModel::Select);
    CHECK(child<QLabel>(&d, "totalSelected")->text() == "22.000");
    // A new unit refills the table, which clears the selection.
    units->setCurrentIndex(1);
    CHECK(child<QLabel>(&d, "totalSelected")->text() == "0.000");
    // 13750 is 12500 with the ten percent still in force: changing the unit does not touch the
    // percentage.
    CHECK(cell(&d, 0, 1) == unitsSays(13750.0, "in^3"));

    // Clamped to 0..500 on both sides; an expression counts by its value, and a text that does not
    // evaluate is refused with the forms' message, the percentage in use shown again.
    const struct
    {
        // The rows run on one dialog and build on each other: the two refused texts fall back to
        // the 6 set by "2*3", so their order matters. The field shows no decimals while the exact
        // value is kept, as with 12.6, which shows as "13".
        const char* typed;
        double kept;
        const char* shown;
        const char* box;
    } extras[] = {{"-5", 0.0, "0", ""},
                  {"900", 500.0, "500", ""},
                  {"500", 500.0, "500", ""},
                  {"0", 0.0, "0", ""},
                  {"500.4", 500.0, "500", ""},
                  {"-0.1", 0.0, "0", ""},
                  {"12.6", 12.6, "13", ""},
                  {"2*3", 6.0, "6", ""},
                  {"abc", 6.0, "6", "Error in 'Extra Volume', Variable not found"},
                  {"7abc", 6.0, "6", "Error in 'Extra Volume', Invalid Token"}};
    for (const auto& e : extras) {
        CAPTURE(e.typed);
        // A new capture for each row. Exactly one message is required for a refused text, so a
        // second report of the same editing would fail.
        const CapturedMessages captured;
        typeExtra(&d, e.typed);
        CHECK(d.extraPercent() == e.kept);
        CHECK(child<QLineEdit>(&d, "extra")->text() == e.shown);
        // An empty string marks a row where no message may appear.
        if (*e.box) {
            REQUIRE(captured.messages.size() == 1);
            CHECK(captured.messages[0].text == e.box);
        } else {
            CHECK(captured.messages.isEmpty());
        }
    }
}

TEST_CASE("volume dialog: unit and extra come back in the next dialog and in settings.ini")
{
    doctests::AppFolder folder;
    ToolpathVolumeDialog::resetRemembered();
    {
        // This scope ends the first dialog before the second is built. It is never accepted: both
        // settings are kept as soon as they are changed.
        ToolpathVolumeDialog d(nullptr);
        child<QComboBox>(&d, "units")->setCurrentIndex(2);
        typeExtra(&d, "15");
    }
    {
        ToolpathVolumeDialog d(nullptr);
        CHECK(d.unitIndex() == 2);
        CHECK(d.extraPercent() == 15.0);
        CHECK(child<QComboBox>(&d, "units")->currentText() == "Fluid Ounces");
        CHECK(child<QLineEdit>(&d, "extra")->text() == "15");
    }
    QSettings* settings = folder.app()->settings();
    // QSettings may hold changes back in memory; sync() writes them to the file that the Python
    // script is about to read.
    settings->sync();
    // A second reader checks the file independently of Qt. optionxform is replaced because
    // configparser would otherwise turn the keys into lower case, and interpolation is off so that
    // a percent sign is plain text. Qt writes keys without a group under General.
    const tsupport::ProcessResult r = tsupport::RunPython(R"(
import configparser, sys
c = configparser.ConfigParser(interpolation=None)
c.optionxform = str
c.read(sys.argv[1])
print(c['General']['volumeUnits'], float(c['General']['extraVolume']))
)",
                                                          {settings->fileName().toStdString()});
    CHECK(r.out == "2 15.0\n");

    // After a restart (a new application object on the same folder) and with a unit out of range.
    settings->setValue("volumeUnits", 7);
    QuarvelApp::resetInstance();
    ToolpathVolumeDialog d(nullptr);
    // The index 7 has no entry, so the box shows no choice at all. The percentage is read
    // separately and is not affected.
    CHECK(child<QComboBox>(&d, "units")->currentIndex() == -1);
    CHECK(d.extraPercent() == 15.0);
    d.setToolpaths({{"A", 12500.0}});
    CHECK(header(&d, 1) == "Volume ()");
    // With an unknown unit the heading is left empty and the number is in millilitres: 12.5 with
    // 15 percent added is 14.375.
    CHECK(cell(&d, 0, 1) == "14.375");
    // Leaves the defaults for tests that run later in the same process.
    ToolpathVolumeDialog::resetRemembered();
}

TEST_CASE("duplicate dialog: name and the selected-vectors box")
{
    DuplicateToolpathDialog d(nullptr);
    CHECK(d.windowTitle() == "Duplicate Toolpath");
    d.setValues("Pocket 1", false);
    // Box and label are disabled together, so the caption looks as unavailable as the box it
    // belongs to.
    d.setUseSelectedEnabled(false);
    CHECK(child<QLineEdit>(&d, "name")->text() == "Pocket 1");
    CHECK_FALSE(child<QCheckBox>(&d, "useSelected")->isEnabled());
    CHECK_FALSE(child<QLabel>(&d, "useSelectedLabel")->isEnabled());
    CHECK_FALSE(d.useSelected());

    d.setValues("Pocket 1", true);
    d.setUseSelectedEnabled(true);
    CHECK(child<QLabel>(&d, "useSelectedLabel")->isEnabled());
    CHECK(d.useSelected());
    // click() acts as the user would and toggles the box, which is checked at this point.
    child<QCheckBox>(&d, "useSelected")->click();
    CHECK_FALSE(d.useSelected());
    child<QLineEdit>(&d, "name")->clear();
    // Typed as the keyboard's input method hands it over.
    child<QLineEdit>(&d, "name")->insert(QString::fromUtf8("Fräsen 2"));
    CHECK(d.name() == QString::fromUtf8("Fräsen 2"));
    child<QDialogButtonBox>(&d, "buttonBox")->button(QDialogButtonBox::Ok)->click();
    CHECK(d.result() == QDialog::Accepted);
}

TEST_CASE("save location: three choices, the accepted one offered again, Cancel keeps it")
{
    // The accepted choice outlives the dialog, so it is reset here for a known start and at the
    // end for the tests that follow.
    SaveGcodeDialog::resetRememberedChoice();
    // One full round with a new dialog: note what is offered, optionally click a choice, then
    // close. A null button accepts or cancels the offer as it stands.
    const auto run = [](const char* button, bool ok) {
        auto d = std::make_unique<SaveGcodeDialog>(nullptr);
        QStringList checked;
        // Looking at all three buttons and collecting every checked one also proves that exactly
        // one is offered.
        for (const char* name : {"thisFile", "newFile", "gcodeFile"})
            if (child<QRadioButton>(d.get(), name)->isChecked())
                checked << name;
        if (button)
            child<QRadioButton>(d.get(), button)->click();
        child<QDialogButtonBox>(d.get(), "buttonBox")
            ->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)
            ->click();
        CHECK(d->result() == (ok ? QDialog::Accepted : QDialog::Rejected));
        // Read after the dialog has closed, because Cancel has to bring the choice back to the
        // remembered one.
        return std::make_pair(checked, d->choice());
    };
    // The rows form a chain in which each offer is what was last accepted. The second row accepts
    // 1, the third clicks "gcodeFile" but cancels, so it still returns 1 and the fourth offers
    // "newFile" again.
    const struct
    {
        const char* click;
        bool ok;
        QStringList shown;
        int choice;
    } steps[] = {
        {nullptr, true, {"thisFile"}, 0},     {"newFile", true, {"thisFile"}, 1},
        {"gcodeFile", false, {"newFile"}, 1}, {"gcodeFile", true, {"newFile"}, 2},
        {nullptr, false, {"gcodeFile"}, 2},   {"thisFile", true, {"gcodeFile"}, 0},
        {nullptr, true, {"thisFile"}, 0},
    };
    for (const auto& s : steps) {
        CAPTURE(s.click ? s.click : "-");
        const auto [shown, choice] = run(s.click, s.ok);
        CHECK(shown == s.shown);
        CHECK(choice == s.choice);
        CHECK(SaveGcodeDialog::rememberedChoice() == s.choice);
    }
    SaveGcodeDialog d(nullptr);
    CHECK(d.windowTitle() == "Save Location");
    CHECK(child<QRadioButton>(&d, "gcodeFile")->text() == "Write toolpaths to a G-code file");
    SaveGcodeDialog::resetRememberedChoice();
}

TEST_CASE("machine chooser: the edited name and index on Send File, -1 when closed or empty")
{
    const QStringList machines{"This Computer", "Shop - 192.168.1.20"};
    struct Case
    {
        const char* what;
        QStringList machines;
        // A negative value leaves the combo box alone, as needed when there is no machine to
        // choose.
        int pick;
        const char* typed; // null: leave the proposed name
        bool send;
        int returned;
        const char* nameAfter;
    };
    // On "closed" the typed "other.nc" must be dropped and the caller's name left alone. With no
    // machines Send File still closes the dialog, but the result is -1, the index of an empty
    // combo box.
    const Case cases[] = {
        {"second machine, new name", machines, 1, "job.nc", true, 1, "job.nc"},
        {"proposed name", machines, 0, nullptr, true, 0, "Gcode_File_1.nc"},
        {"closed", machines, 1, "other.nc", false, -1, "Gcode_File_1.nc"},
        {"no machines", {}, -1, nullptr, true, -1, "Gcode_File_1.nc"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.what);
        // Set up before choose(), which does not return until the dialog is closed; the answer
        // therefore has to act from inside that call.
        ModalAnswers answer([&](QDialog* d) {
            CHECK(d->parent() == nullptr);
            CHECK(d->windowTitle() == "Select Sendrel Machine");
            auto* combo = child<QComboBox>(d, "machineComboBox");
            CHECK(combo->count() == c.machines.size());
            // A combo box selects its first entry by itself when filled, and has index -1 while
            // empty.
            CHECK(combo->currentIndex() == (c.machines.isEmpty() ? -1 : 0));
            if (c.pick >= 0)
                combo->setCurrentIndex(c.pick);
            auto* name = child<QLineEdit>(d, "filename");
            CHECK(name->text() == "Gcode_File_1.nc");
            if (c.typed) {
                // keyClicks() inserts at the cursor, so the proposed name must be removed first.
                name->clear();
                QTest::keyClicks(name, c.typed);
            }
            if (c.send)
                child<QPushButton>(d, "sendFile")->click();
            else
                d->close();
            return d->result();
        });
        // Passed by reference: it supplies the proposed name and receives the edited one when a
        // file is sent.
        QString fileName = "Gcode_File_1.nc";
        CHECK(SelectRemoteMachineDialog::choose(c.machines, fileName) == c.returned);
        CHECK(fileName == c.nameAfter);
    }
}

TEST_CASE("machine chooser: Send File is offered only for a plain file name")
{
    // Refused are an empty name, either kind of slash, two dots in a row even without a slash,
    // control characters, and more than 128 characters. Spaces and letters outside ASCII are
    // accepted.
    const struct
    {
        QString name;
        bool sendable;
    } cases[] = {
        {"job.nc", true},
        {QString::fromUtf8("Fräsen.nc"), true},
        {"a b.nc", true},
        {"", false},
        {"../job.nc", false},
        {"dir/job.nc", false},
        {"dir\\job.nc", false},
        {"job..nc", false},
        {QString("job") + QChar(0x07) + ".nc", false},
        {"job\n.nc", false},
        {QString(128, 'a'), true},
        {QString(129, 'a'), false},
    };
    for (const auto& c : cases) {
        CAPTURE(c.name.toStdString());
        CHECK(SelectRemoteMachineDialog::isSendableName(c.name) == c.sendable);
        // The button must be right from the start, for a name passed to the constructor, and not
        // only after the first edit.
        SelectRemoteMachineDialog d(nullptr, {"This Computer"}, c.name);
        auto* send = child<QPushButton>(&d, "sendFile");
        CHECK(send->isEnabled() == c.sendable);
        // Typed in, the button follows.
        auto* name = child<QLineEdit>(&d, "filename");
        // A good name first, so that the button has to change back when the bad one is entered.
        name->setText("ok.nc");
        CHECK(send->isEnabled());
        name->setText(c.name);
        CHECK(send->isEnabled() == c.sendable);
        // Clicking a disabled button does nothing, so the dialog keeps its initial result, which
        // equals Rejected.
        send->click();
        CHECK(d.result() == (c.sendable ? QDialog::Accepted : QDialog::Rejected));
    }
}
