// A drilling toolpath made and then reopened through the main window: "EditToolpath" with its
// uuid opens the drilling dialog, the user renames it and presses OK, the window's undo list ends
// with "Edit Drilling Toolpath", and the saved design, read by the sqlite3 program, holds the
// drilling with the last tool's slot feed, half its diameter as peck distance and the new name.

#include "dialogcommands.h"

#include "dialogs/toolpaths/DrillingDialog.h"
#include "docfile/DocumentSave.h"

#include "testsupport.h"

#include <QLineEdit>

using namespace tpcmdtests;
using namespace tpdlgtests;

TEST_CASE("drilling through the main window: reopened by EditToolpath and saved with the slot feed")
{
    ToolpathWindow f;
    addSelected(f.doc, {createCircleElement(30, 30, 4)});
    answerPrompt("Use Current Selection");
    {
        DialogAnswers answers(accept);
        REQUIRE(f.window->runCommand("DrillingToolpath").status == CommandResult::Ok);
    }
    REQUIRE(f.manager().toolpathCount() == 1);
    const IToolpath::Ptr drilling = f.manager().toolpathAt(0);

    DialogAnswers answers([](QDialog* dialog) {
        CHECK(qobject_cast<DrillingDialog*>(dialog) != nullptr);
        dialog->findChild<QLineEdit*>("name")->setText("Dowel holes");
        return accept(dialog);
    });
    const CommandResult r = f.window->runCommand("EditToolpath", {drilling->uuid()});
    CHECK(r.status == CommandResult::Ok);
    CHECK(answers.shown == QStringList{"Drilling Toolpath"});
    CHECK(f.lastUndoName() == "Edit Drilling Toolpath");
    CHECK(f.boxes.shown.isEmpty());

    tsupport::TempDir dir;
    const std::string path = dir.file("drilling.qvd");
    QString message;
    REQUIRE(DocWriters::saveDocument(f.window.get(), f.doc, QString::fromStdString(path), true, message));
    const char* const query =
        "SELECT name, json_extract(j, '$.name'), json_extract(j, '$.speeds.feedrate'), "
        "json_extract(j, '$.peck_distance'), json_extract(j, '$.end_depth') "
        "FROM (SELECT name, sqlar_uncompress(data, sz) AS j FROM items WHERE type = 'toolpath');";
    const tsupport::ProcessResult read = tsupport::RunProgram("sqlite3", {"-readonly", path, query});
    INFO(read.err);
    REQUIRE(read.exitCode == 0);
    // The slot feed (1000), not the surfacing feed (1500) of the pane kinds.
    CHECK(read.out == "drilling_toolpath|Dowel holes|1000|3.175|6.35\n");
}
