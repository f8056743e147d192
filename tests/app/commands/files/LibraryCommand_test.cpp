// "Library" in the main window: the library indexed once, the chosen drawing inserted as SVG and
// the view fitted to it, Cancel leaving the design alone, and "Show Library..." running it.
#include "../modalanswers.h"
#include "../support/CommandDriver.h"

#include "commands/files/CmdLibrary.h"
#include "document/CADDoc.h"
#include "library/Library.h"
#include "shell/QuarvelApp.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QListView>
#include <QProgressDialog>
#include <QPushButton>

namespace {

// Two shapes, so one insertion adds two elements to the document. The markup quotes its attributes
// with single quotes to stay readable inside a C++ string.
const char* kSquare =
    "<svg xmlns='http://www.w3.org/2000/svg' width='100mm' height='50mm' viewBox='0 0 100 50'>"
    "<rect x='10' y='10' width='40' height='20'/><circle cx='75' cy='25' r='10'/></svg>";

// A resources folder whose element database the sqlite3 shell made with one drawing.
struct LibraryResources
{
    // The shell's readfile() stores the SVG's bytes as a blob. The folder part of the element's
    // name, ./Shapes/, is where the category "Shapes" expected below comes from. The environment
    // variable is set last, so a failing REQUIRE leaves the environment untouched, since the
    // destructor does not run for a half-built object.
    LibraryResources()
    {
        tsupport::WriteBytes(dir.file("shapes.svg"), kSquare);
        const tsupport::ProcessResult made = tsupport::RunProgram(
            "/usr/bin/sqlite3",
            {dir.file("zerov.db"), "CREATE TABLE elements(name TEXT, data BLOB);"
                                   "INSERT INTO elements VALUES('./Shapes/two shapes.svg', "
                                   "readfile('" +
                                       dir.file("shapes.svg") + "'));"});
        REQUIRE_MESSAGE(made.exitCode == 0, made.err);
        qputenv("QUARVEL_RESOURCES_DIR", QByteArray::fromStdString(dir.path()));
    }
    // Runs before the member dir is destroyed, so the variable does not outlive the folder it
    // names and later tests do not inherit it.
    ~LibraryResources() { qunsetenv("QUARVEL_RESOURCES_DIR"); }

    tsupport::TempDir dir;
};

// Records the label of every progress dialog when it shows.
struct ProgressWatch : QObject
{
    // A filter on the application object sees the events of its widgets before they do, so the
    // progress dialog is caught without a pointer to it.
    ProgressWatch() { qApp->installEventFilter(this); }
    ~ProgressWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* progress = qobject_cast<QProgressDialog*>(watched))
                labels << progress->labelText();
        // False lets the event continue to its receiver; the watch observes and changes nothing.
        return false;
    }
    QStringList labels;
};

// Picks the first drawing of the library dialog with Select, or cancels it.
int selectFirst(QDialog* dialog)
{
    // Runs while the dialog is open. The click closes it, and the result it then has is handed
    // back as the answer.
    auto* list = dialog->findChild<QListView*>("listView");
    REQUIRE(list);
    REQUIRE(list->model()->rowCount() >= 1);
    // The current row tells the dialog which drawing is meant, so it has to be set before the
    // button is clicked.
    list->setCurrentIndex(list->model()->index(0, 0));
    auto* select = dialog->findChild<QPushButton*>("selectButton");
    REQUIRE(select);
    select->click();
    return dialog->result();
}

int cancel(QDialog* dialog)
{
    auto* button = dialog->findChild<QPushButton*>("cancelButton");
    REQUIRE(button);
    button->click();
    return dialog->result();
}

} // namespace

TEST_CASE("Library: indexed once, the chosen drawing inserted and the view fitted, Cancel changes nothing")
{
    // Declared before the driver, so the variable is set before the main window exists and is
    // cleared after the driver is gone, as locals are destroyed in reverse order.
    LibraryResources resources;
    cmdtests::CommandDriver driver;
    CADDoc* doc = driver.doc();
    // Has to be in place before the first run, because the indexing dialog is expected that one
    // time.
    ProgressWatch watch;
    const double pixelBefore = driver.view()->pixelSize();

    {
        // The inner block ends the life of these answers, so a subcase can install its own
        // handler.
        cmdtests::DialogAnswers answers(selectFirst);
        // The menu entry, as the user starts it.
        QAction* show = nullptr;
        for (QAction* action : driver.window().findChildren<QAction*>())
            if (action->text() == "Show Library...")
                show = action;
        REQUIRE(show);
        REQUIRE(show->isEnabled());
        show->trigger();
        CHECK(answers.shown == QStringList{"Design Elements Library"});
    }
    CHECK(watch.labels == QStringList{"Indexing library..."});
    // Holding the shared pointer keeps this library alive, so a rebuilt one could not end up at
    // the same address and the comparison in the subcase is reliable.
    const std::shared_ptr<Library> library = CmdLibrary::library();
    // The extra parentheses hand doctest a plain bool, so it does not try to take the comparison
    // apart and print a shared_ptr.
    REQUIRE((library != nullptr));
    CHECK(library->userFolder() == QuarvelApp::instance()->libraryFolder());
    CHECK(library->count() == 1);
    CHECK(library->categories() == QStringList{"Shapes"});
    CHECK(doc->elements().size() == 2);
    CHECK(driver.undoNames() == QStringList{"Import SVG"});
    CHECK(doc->needsSave());
    // The fit shows as a changed zoom: the size of a pixel is no longer what it was before the
    // run.
    CHECK(driver.view()->pixelSize() != doctest::Approx(pixelBefore));
    CHECK(driver.boxes().isEmpty());

    // Doctest runs the whole test case again for each subcase, so both start from a fresh driver
    // with one drawing inserted and one indexing label recorded.
    SUBCASE("a second run shows no indexing and keeps the library")
    {
        cmdtests::DialogAnswers answers(cancel);
        const CommandResult result = driver.run("library");
        // Cancel in the library dialog still ends the command with Ok, unlike the job setup, which
        // reports Ended.
        CHECK(result.status == CommandResult::Ok);
        CHECK(result.message.empty());
        CHECK(answers.shown == QStringList{"Design Elements Library"});
        CHECK(watch.labels == QStringList{"Indexing library..."});
        CHECK((CmdLibrary::library() == library));
        CHECK(doc->elements().size() == 2);
        CHECK(driver.undoNames() == QStringList{"Import SVG"});
    }
    SUBCASE("a second insertion adds the drawing again")
    {
        cmdtests::DialogAnswers answers(selectFirst);
        CHECK(driver.run("Library").status == CommandResult::Ok);
        CHECK(watch.labels == QStringList{"Indexing library..."});
        // Two elements from the first insertion and two from this one; the library is reused, so
        // the label list above has not grown.
        CHECK(doc->elements().size() == 4);
        CHECK(driver.undoNames() == QStringList{"Import SVG", "Import SVG"});
    }
}

TEST_CASE("Library: a drawing the importer refuses inserts nothing and says nothing")
{
    LibraryResources resources;
    cmdtests::CommandDriver driver;
    QDir().mkpath(QuarvelApp::instance()->libraryFolder() + "Mine");
    // Written before the command first runs, because that is when the folder gets indexed. The
    // file is valid XML with an svg root but holds no shape.
    tsupport::WriteBytes((QuarvelApp::instance()->libraryFolder() + "Mine/empty.svg").toStdString(),
                         "<svg xmlns='http://www.w3.org/2000/svg'/>");
    cmdtests::DialogAnswers answers([](QDialog* dialog) {
        auto* list = dialog->findChild<QListView*>("listView");
        REQUIRE(list);
        // The drawing is looked up by its name, which is the file name without the suffix, so the
        // test does not depend on how the list orders the two entries.
        for (int row = 0; row < list->model()->rowCount(); ++row)
            if (list->model()->index(row, 0).data().toString() == "empty")
                list->setCurrentIndex(list->model()->index(row, 0));
        REQUIRE(list->currentIndex().isValid());
        dialog->findChild<QPushButton*>("selectButton")->click();
        return dialog->result();
    });
    const double pixelBefore = driver.view()->pixelSize();
    CHECK(driver.run("Library").status == CommandResult::Ok);
    // One drawing from the database and one from the user's folder: the empty file was indexed and
    // offered, and it is the import that turned it down.
    CHECK(CmdLibrary::library()->count() == 2);
    CHECK(driver.doc()->elements().isEmpty());
    CHECK(driver.undoNames().isEmpty());
    // The view is fitted after an insertion, so with nothing inserted the zoom has to stay.
    CHECK(driver.view()->pixelSize() == doctest::Approx(pixelBefore));
    CHECK(driver.boxes().isEmpty());
}
