// "ImportDXF", "InsertDXF" and "Import2d" run by name in the main window: the options dialog
// answered by code, the undo history they leave, their errors, their chains and a dropped file.
#include "../support/CommandDriver.h"
#include "app/CommandDispatcher.h"
#include "app/FileActions.h"
#include "dxffixture.h"
#include "scopedhook.h"

#include "commands/base/CommandManager.h"
#include "commands/base/CommandPrompts.h"

#include "document/CADDoc.h"
#include "elements/DocElementEx.h"
#include "widgets/DialogRunner.h"

#include <doctest/doctest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDropEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QUrl>

#include <cmath>
#include <functional>

namespace {

// The options dialog answered by ANSWER (which may change its widgets); every dialog's title is
// recorded.
struct DialogAnswers
{
    explicit DialogAnswers(std::function<int(QDialog*)> answer)
        : runner(dialogrunner::setModalRunner, [this, answer](QDialog* dialog) {
              titles << dialog->windowTitle();
              return answer(dialog);
          })
    {}

    QStringList titles;
    tsupport::ScopedHook<dialogrunner::ModalRunner> runner;
};

struct FilePrompt
{
    explicit FilePrompt(cmdtests::CommandDriver& driver) : window(driver.window())
    {
        window.boxes().openFileName = [this](QWidget*, const QString& caption, const QString& folder,
                                             const QString& filter) {
            asked << caption + " | " + folder + " | " + filter;
            return answer;
        };
    }
    ~FilePrompt() { window.boxes().openFileName = {}; }
    FilePrompt(const FilePrompt&) = delete;
    FilePrompt& operator=(const FilePrompt&) = delete;

    QuarvelWindow& window;
    QStringList asked;
    QString answer;
};

int accept(QDialog*)
{
    return QDialog::Accepted;
}

// Join is not what these tests look at.
int acceptWithoutJoin(QDialog* dialog)
{
    if (auto* join = dialog->findChild<QCheckBox*>("tryJoin"))
        join->setChecked(false);
    return QDialog::Accepted;
}

const char* kOpenWarning =
    "Import Warning: The imported file contains open vectors, which are not suitable for use "
    "with V-carve and Pocket toolpaths.\n\nUse the Join command to try to close/merge these "
    "vectors.";

// One closed outline on layer A, one open line on layer B.
std::string writeTwoLayers(const tsupport::TempDir& dir)
{
    dxftests::writeDxf(dir, "two.dxf",
                       "doc.layers.new('A')\n"
                       "doc.layers.new('B')\n"
                       "msp.add_circle((5, 5), 3, dxfattribs={'layer': 'A'})\n"
                       "msp.add_line((0, 0), (10, 0), dxfattribs={'layer': 'B'})\n");
    return dir.file("two.dxf");
}

} // namespace

TEST_CASE("DXF import command: undo history, layers and the dialog's answers")
{
    tsupport::TempDir dir;
    const QString path = QString::fromStdString(writeTwoLayers(dir));
    cmdtests::CommandDriver driver;
    CADDoc* doc = driver.doc();
    doc->ensureDefaultLayer();
    doc->pushUndo(CreateUndoRedo(
        "Earlier", [] {}, [] {}));

    SUBCASE("InsertDXF, spelt in any case, keeps the history and adds one entry")
    {
        // No joining asked for: no command follows.
        DialogAnswers answers(acceptWithoutJoin);
        const CommandResult result = driver.run("insertdxf", {path});
        CHECK(result.status == CommandResult::Ok);
        CHECK(result.nextCommand.empty());
        CHECK(answers.titles == QStringList{"Import DXF Options"});
        CHECK(driver.boxes().isEmpty());
        CHECK(doc->elements().size() == 2);
        CHECK(doc->selectionCount() == 2);
        CHECK(driver.undoNames() == QStringList{"Earlier", "Import DXF"});
        CHECK(doc->layers().size() == 3);
        CHECK(doc->app()->lastImportFolder() == path);
        doc->undo();
        CHECK(doc->elements().isEmpty());
        CHECK(doc->layers().size() == 1);
    }

    SUBCASE("ImportDXF leaves an empty history")
    {
        DialogAnswers answers(acceptWithoutJoin);
        CHECK(driver.run("ImportDXF", {path}).status == CommandResult::Ok);
        CHECK(doc->elements().size() == 2);
        CHECK(driver.undoNames().isEmpty());
        CHECK(!doc->canRedo());
    }

    SUBCASE("cancelled: nothing changes and nothing is shown")
    {
        DialogAnswers answers([](QDialog*) { return QDialog::Rejected; });
        CHECK(driver.run("InsertDXF", {path}).status == CommandResult::Ended);
        CHECK(driver.boxes().isEmpty());
        CHECK(doc->elements().isEmpty());
        CHECK(driver.undoNames() == QStringList{"Earlier"});
    }

    SUBCASE("the program closing while the dialog is open: nothing changes")
    {
        DialogAnswers answers([](QDialog*) {
            CommandManager::endAllCommands();
            return QDialog::Accepted;
        });
        CHECK(driver.run("InsertDXF", {path}).status == CommandResult::Ended);
        CHECK(doc->elements().isEmpty());
    }

    SUBCASE("on the current layer, read in inches")
    {
        DialogAnswers answers([](QDialog* dialog) {
            dialog->findChild<QComboBox*>("layerMode")->setCurrentIndex(1);
            dialog->findChild<QComboBox*>("fileUnits")->setCurrentIndex(0);
            dialog->findChild<QCheckBox*>("tryJoin")->setChecked(false);
            return QDialog::Accepted;
        });
        CHECK(driver.run("InsertDXF", {path}).status == CommandResult::Ok);
        CHECK(doc->layers().size() == 1);
        CHECK(boundingRectOf(doc->elements()).width() == doctest::Approx(10 * 25.4));
        CHECK(driver.undoNames() == QStringList{"Earlier", "Add Elements"});
    }
}

TEST_CASE("DXF import command: open vectors chain Join when asked")
{
    tsupport::TempDir dir;
    const QString path = QString::fromStdString(writeTwoLayers(dir));
    cmdtests::CommandDriver driver;
    driver.doc()->ensureDefaultLayer();
    // The real commands run; Join is only recorded, with the selection it would work on.
    QStringList ran;
    int selectedForJoin = -1;
    driver.window().commands().setDispatch(
        [&](QuarvelWindow* window, const QString& name, const QStringList& parameters) {
            ran << name + "[" + parameters.join(",") + "]";
            if (name == QLatin1String("Join")) {
                selectedForJoin = window->document()->selectionCount();
                return CommandResult::success();
            }
            std::string canonical;
            CadCommandEx* command = CadCommandEx::findCommand(name.toStdString(), &canonical);
            REQUIRE(command);
            return command->execute(window, window->document(),
                                    CadCommandContext{QString::fromStdString(canonical), parameters});
        });
    DialogAnswers answers(accept);
    CHECK(driver.run("InsertDXF", {path}).status == CommandResult::Ok);
    CHECK(ran == QStringList{"InsertDXF[" + path + "]", "Join[]"});
    CHECK(selectedForJoin == 2);
    driver.window().commands().setDispatch({});
}

TEST_CASE("DXF import command: errors before the dialog")
{
    tsupport::TempDir dir;
    cmdtests::CommandDriver driver;
    FilePrompt prompt(driver);
    DialogAnswers answers(acceptWithoutJoin);
    driver.doc()->app()->setLastImportFolder("/somewhere/last.dxf");

    CHECK(driver.run("InsertDXF").status == CommandResult::Error);
    CHECK(prompt.asked == QStringList{"Open File | /somewhere/last.dxf | DXF Files (*.dxf)"});
    CHECK(driver.run("InsertDXF", {QString::fromStdString(dir.file("missing.dxf"))}).status ==
          CommandResult::Error);
    tsupport::WriteBytes(dir.file("empty.dxf"), "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n");
    CHECK(driver.run("InsertDXF", {QString::fromStdString(dir.file("empty.dxf"))}).status ==
          CommandResult::Error);
    dxftests::writeDxf(dir, "dot.dxf", "msp.add_lwpolyline([(1, 1)])\n");
    CHECK(driver.run("InsertDXF", {QString::fromStdString(dir.file("dot.dxf"))}).status ==
          CommandResult::Error);
    CHECK(driver.boxes() == QStringList{"Error: No filename given.", "Error: File does not exist.",
                                        "Error: No geometry found in file.",
                                        "Error: No geometry found in file."});
    CHECK(answers.titles.isEmpty());
    CHECK(driver.doc()->elements().isEmpty());

    // A path chosen in the dialog is read like a parameter.
    prompt.answer = QString::fromStdString(writeTwoLayers(dir));
    CHECK(driver.run("InsertDXF").status == CommandResult::Ok);
    CHECK(driver.doc()->elements().size() == 2);
}

TEST_CASE("DXF import command: entities with numbers that are not finite are left out and counted")
{
    tsupport::TempDir dir;
    cmdtests::CommandDriver driver;
    driver.doc()->ensureDefaultLayer();
    QString shown;
    DialogAnswers answers([&shown](QDialog* dialog) {
        if (auto* text = dialog->findChild<QPlainTextEdit*>("importWarnings"))
            shown = text->toPlainText();
        return acceptWithoutJoin(dialog);
    });
    tsupport::WriteBytes(dir.file("bad.dxf"), "0\nSECTION\n2\nENTITIES\n"
                                              "0\nLINE\n8\n0\n10\nnan\n20\n0\n11\n5\n21\n5\n"
                                              "0\nCIRCLE\n8\n0\n10\n5\n20\n5\n40\ninf\n"
                                              "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n10\n21\n0\n"
                                              "0\nENDSEC\n0\nEOF\n");
    CHECK(driver.run("InsertDXF", {QString::fromStdString(dir.file("bad.dxf"))}).status == CommandResult::Ok);
    CHECK(shown == "2 entities with invalid numbers were skipped, the first at line 5");
    REQUIRE(driver.doc()->elements().size() == 1);
    const QRectF bounds = driver.doc()->elements()[0]->geometry()->boundingRect();
    CHECK(std::isfinite(bounds.left()));
    CHECK(std::isfinite(bounds.right()));
    CHECK(bounds.width() == doctest::Approx(10));
}

TEST_CASE("2D import: DXF handed on, SVG imported with its open-vector warning")
{
    tsupport::TempDir dir;
    cmdtests::CommandDriver driver;
    CADDoc* doc = driver.doc();
    doc->ensureDefaultLayer();

    SUBCASE("any path ending in dxf goes on to InsertDXF unchanged")
    {
        FilePrompt prompt(driver);
        for (const QString& path :
             {QStringLiteral("/data/drawing.DXF"), QStringLiteral("/data/drawingdxf")}) {
            QStringList ran;
            driver.window().commands().setDispatch(
                [&](QuarvelWindow* window, const QString& name, const QStringList& parameters) {
                    ran << name + "[" + parameters.join(",") + "]";
                    if (name != QLatin1String("Import2d"))
                        return CommandResult::success();
                    return CadCommandEx::findCommand("Import2d", nullptr)
                        ->execute(window, window->document(), CadCommandContext{name, parameters});
                });
            CHECK(driver.run("Import2d", {path}).status == CommandResult::Ok);
            CHECK(ran == QStringList{"Import2d[" + path + "]", "InsertDXF[" + path + "]"});
        }
        driver.window().commands().setDispatch({});
        CHECK(prompt.asked.isEmpty());
        CHECK(driver.run("Import2d", {QString()}).status == CommandResult::Error);
        CHECK(prompt.asked ==
              QStringList{"Open File |  | Vector files (*.dxf *svg *.qvd);;DXF Files (*.dxf);;SVG "
                          "files (*.svg);;Quarvel files (*.qvd)"});
        CHECK(driver.boxes() == QStringList{"Error: No filename given."});
    }

    SUBCASE("an SVG with one open shape warns once; one all closed does not")
    {
        const std::string open = dir.file("open.svg");
        tsupport::WriteBytes(open, "<svg xmlns='http://www.w3.org/2000/svg' width='100mm' height='100mm' "
                                   "viewBox='0 0 100 100'><rect x='10' y='10' width='20' height='20'/>"
                                   "<path d='M 50 50 L 80 60' stroke='black' fill='none'/></svg>");
        const std::string closed = dir.file("closed.svg");
        tsupport::WriteBytes(closed,
                             "<svg xmlns='http://www.w3.org/2000/svg' width='100mm' height='100mm' "
                             "viewBox='0 0 100 100'><rect x='10' y='10' width='20' height='20'/></svg>");
        CHECK(driver.run("Import2d", {QString::fromStdString(closed)}).status == CommandResult::Ok);
        CHECK(driver.boxes().isEmpty());
        CHECK(doc->app()->lastImportFolder() == QString::fromStdString(closed));
        CHECK(driver.run("Import2d", {QString::fromStdString(open)}).status == CommandResult::Ok);
        CHECK(driver.boxes() == QStringList{kOpenWarning});
        CHECK(doc->elements().size() == 3);
    }
}

TEST_CASE("DXF import command: a DXF file dropped on the main window")
{
    tsupport::TempDir dir;
    const QString path = QString::fromStdString(writeTwoLayers(dir));
    cmdtests::CommandDriver driver;
    CADDoc* doc = driver.doc();
    doc->ensureDefaultLayer();
    DialogAnswers answers(acceptWithoutJoin);

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    driver.window().dropEvent(&drop);
    REQUIRE(driver.window().commands().queue().size() == 1);
    CHECK(driver.window().commands().queue().front().name == "InsertDXF");
    // The queue's timer serves it; here the test is the timer.
    driver.window().commands().serveQueue();
    CHECK(answers.titles == QStringList{"Import DXF Options"});
    CHECK(doc->elements().size() == 2);
    CHECK(driver.undoNames() == QStringList{"Import DXF"});
    CHECK(driver.boxes().isEmpty());
}

// A curve whose handles reach further down the page than the curve itself: imported from the
// Design tab and opened through the window, its lowest point is on y = 0, not 5.29 mm above.
TEST_CASE("2D import and File > Open: a drawing whose bottom edge is a curve rests on y = 0")
{
    tsupport::TempDir dir;
    const std::string file = dir.file("bowl.svg");
    tsupport::WriteBytes(file, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">"
                               "<path d=\"M 10 10 C 10 90 90 90 90 10\"/></svg>");
    const double k = 25.4 / 96.0;
    cmdtests::CommandDriver driver;
    CADDoc* doc = driver.doc();
    doc->ensureDefaultLayer();
    const auto checkPlaced = [&] {
        REQUIRE(doc->elements().size() == 1);
        const QRectF r = doc->elements()[0]->geometry()->painterPath().boundingRect();
        CHECK(std::fabs(r.top()) < 1e-9);
        CHECK(std::fabs(r.bottom() - 60 * k) < 1e-9);
    };

    CHECK(driver.run("Import2d", {QString::fromStdString(file)}).status == CommandResult::Ok);
    checkPlaced();
    CHECK(driver.window().files().openFile(QString::fromStdString(file), false));
    CHECK(driver.window().document() == doc);
    checkPlaced();
}
