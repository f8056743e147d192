// A pocket made through the main window and read back from the saved design by the sqlite3
// program: the window runs "PocketToolpath" by name on a selected 50 mm square, the prompt and the
// pane are answered, and the file holds the pocket with the last tool's surfacing feed, the start
// depth "0.000", the last cut depth and the square's uuid.

#include "toolpathwindow.h"

#include "docfile/DocumentSave.h"

#include "testsupport.h"

using namespace tpcmdtests;

TEST_CASE("pocket through the main window: the saved design holds the pocket over the square")
{
    ToolpathWindow f;
    const auto square = f.selectSquare(50.0);
    answerPrompt("Use Current Selection");
    onPane(f.window.get(), [](EditToolpathPane* pane) { clickPane(pane, "okButton"); });
    const CommandResult r = f.window->runCommand("PocketToolpath");
    REQUIRE(r.status == CommandResult::Ok);
    REQUIRE(f.manager().toolpathCount() == 1);

    tsupport::TempDir dir;
    const std::string path = dir.file("pocket.qvd");
    QString message;
    REQUIRE(DocWriters::saveDocument(f.window.get(), f.doc, QString::fromStdString(path), true, message));

    const char* const query =
        "SELECT name, json_extract(j, '$.speeds.feedrate'), json_extract(j, '$.start_depth'), "
        "json_extract(j, '$.end_depth'), json_extract(j, '$.elements[0].uuid'), "
        "json_array_length(j, '$.elements'), json_array_length(j, '$.toolpath_layers') "
        "FROM (SELECT name, sqlar_uncompress(data, sz) AS j FROM items WHERE type = 'toolpath');";
    const tsupport::ProcessResult read = tsupport::RunProgram("sqlite3", {"-readonly", path, query});
    INFO(read.err);
    REQUIRE(read.exitCode == 0);
    const std::string expected = "pocket_toolpath|1500|0.000|6.35|" + square->id().toStdString() + "|1|0\n";
    CHECK(read.out == expected);
}
