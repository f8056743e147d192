// "ImportDXF", "InsertDXF" and "Import2d" run by name in the main window: the options dialog
// answered by code, the undo history they leave, their errors, their chains and a dropped file.
#include "../support/CommandDriver.h"
#include "app/CommandDispatcher.h"
#include "app/FileActions.h"
#include "dxffixture.h"
#include "scopedhook.h"

#include "../../svg/usebomb.h"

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

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <vector>

namespace {

// The options dialog answered by ANSWER (which may change its widgets); every dialog's title is
// recorded.
struct DialogAnswers
{
    // The installed lambda keeps this object's address and runs whenever the program opens a modal
    // dialog through the hook, so the object has to stay where it was built for as long as a
    // command may show one. The answer runs in place of the dialog's own loop, and its return
    // value is what the command sees as the dialog's result.
    explicit DialogAnswers(std::function<int(QDialog*)> answer)
        : runner(dialogrunner::setModalRunner, [this, answer](QDialog* dialog) {
              titles << dialog->windowTitle();
              return answer(dialog);
          })
    {}

    // Declared ahead of runner on purpose: members are built in this order and destroyed in
    // reverse, so the list exists before the hook that writes to it and outlives it.
    QStringList titles;
    tsupport::ScopedHook<dialogrunner::ModalRunner> runner;
};

// Takes the place of the window's file chooser: each request is written down as "caption | folder
// | filter" and answered with the current value of answer, so no real dialog opens and a test can
// check what the user would have been offered.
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
    // The hook holds this object's address, so it is taken out before the object goes. The
    // driver's window must still exist here, which is why tests declare the prompt after the
    // driver.
    ~FilePrompt() { window.boxes().openFileName = {}; }
    // A copy would leave the hook writing to the first object, and the copy's destructor would
    // remove the hook while the first still needs it.
    FilePrompt(const FilePrompt&) = delete;
    FilePrompt& operator=(const FilePrompt&) = delete;

    QuarvelWindow& window;
    QStringList asked;
    // Starts as a null string, which is also what Qt's file dialog returns when the user cancels.
    // It is read at the moment of each request, so a test can change it between two runs.
    QString answer;
};

// Changes no widget, so the command gets the dialog's own defaults, the choice about joining
// included.
int accept(QDialog*)
{
    return QDialog::Accepted;
}

// Join is not what these tests look at.
int acceptWithoutJoin(QDialog* dialog)
{
    // findChild gives null for a dialog that has no such box, so this answer also serves other
    // dialogs.
    if (auto* join = dialog->findChild<QCheckBox*>("tryJoin"))
        join->setChecked(false);
    return QDialog::Accepted;
}

// Compared as a whole with what the driver records for a message box, so a change to the wording
// in the program has to be made here too.
const char* kOpenWarning =
    "Import Warning: The imported file contains open vectors, which are not suitable for use "
    "with V-carve and Pocket toolpaths.\n\nUse the Join command to try to close/merge these "
    "vectors.";

// One closed outline on layer A, one open line on layer B.
std::string writeTwoLayers(const tsupport::TempDir& dir)
{
    // The line runs from x = 0 to 10 and the circle only from 2 to 8, so the width of the whole
    // drawing is 10 file units, set by the line alone. The test that reads the file in inches
    // builds on that.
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
    // Gives the document its one layer to start from. The counts below rest on it: 3 after an
    // import that creates A and B, 1 when none is created or the import is undone.
    doc->ensureDefaultLayer();
    // An entry that does nothing, present so that the cases below can tell a history that was kept
    // from one that was emptied.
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
        // The new elements are left selected; a Join that follows works on that selection.
        CHECK(doc->selectionCount() == 2);
        CHECK(driver.undoNames() == QStringList{"Earlier", "Import DXF"});
        CHECK(doc->layers().size() == 3);
        // Despite its name the setting holds the full path of the file, not its folder.
        CHECK(doc->app()->lastImportFolder() == path);
        // A single undo has to take back the two elements and the two new layers together, as the
        // import made just one entry.
        doc->undo();
        CHECK(doc->elements().isEmpty());
        CHECK(doc->layers().size() == 1);
    }

    SUBCASE("ImportDXF leaves an empty history")
    {
        DialogAnswers answers(acceptWithoutJoin);
        CHECK(driver.run("ImportDXF", {path}).status == CommandResult::Ok);
        CHECK(doc->elements().size() == 2);
        // Both the earlier entry and any entry for the import itself must be absent, so this
        // import cannot be undone, unlike InsertDXF.
        CHECK(driver.undoNames().isEmpty());
        CHECK(!doc->canRedo());
    }

    SUBCASE("cancelled: nothing changes and nothing is shown")
    {
        // Cancelling gives the status Ended, which keeps it apart from Error: the user's choice is
        // not reported as a failure.
        DialogAnswers answers([](QDialog*) { return QDialog::Rejected; });
        CHECK(driver.run("InsertDXF", {path}).status == CommandResult::Ended);
        CHECK(driver.boxes().isEmpty());
        CHECK(doc->elements().isEmpty());
        CHECK(driver.undoNames() == QStringList{"Earlier"});
    }

    SUBCASE("the program closing while the dialog is open: nothing changes")
    {
        // The commands are ended while the dialog is still up, and the dialog then returns
        // Accepted all the same. The command therefore has to find out after the dialog that it
        // was ended, and must not go by the dialog's result alone.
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
            // The answer picks entries by position, so reordering either list in the dialog
            // changes what this case tests: index 1 stands for the current layer and index 0 for
            // inches.
            dialog->findChild<QComboBox*>("layerMode")->setCurrentIndex(1);
            dialog->findChild<QComboBox*>("fileUnits")->setCurrentIndex(0);
            dialog->findChild<QCheckBox*>("tryJoin")->setChecked(false);
            return QDialog::Accepted;
        });
        CHECK(driver.run("InsertDXF", {path}).status == CommandResult::Ok);
        // Layers A and B of the file are not created; both shapes go to the layer that was already
        // there.
        CHECK(doc->layers().size() == 1);
        // The 10 units of the line are taken as inches, which gives 254 mm.
        CHECK(boundingRectOf(doc->elements()).width() == doctest::Approx(10 * 25.4));
        // With no layers to create, the undo entry carries the plain name for added elements
        // instead of "Import DXF".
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
    // Starts at -1 so that a Join that never ran differs from one that ran with nothing selected.
    int selectedForJoin = -1;
    // The replacement sees each command the window dispatches, chained ones included, which is how
    // the order of the two is recorded. It captures locals of this test by reference.
    driver.window().commands().setDispatch(
        [&](QuarvelWindow* window, const QString& name, const QStringList& parameters) {
            ran << name + "[" + parameters.join(",") + "]";
            if (name == QLatin1String("Join")) {
                // Counted at the moment Join is called, since that is the selection it would have
                // worked on.
                selectedForJoin = window->document()->selectionCount();
                return CommandResult::success();
            }
            // The lookup also yields the registered spelling of the name, and that is what the
            // command receives in its context, whatever spelling the caller used.
            std::string canonical;
            CadCommandEx* command = CadCommandEx::findCommand(name.toStdString(), &canonical);
            // The pointer is dereferenced on the next line, so the test has to stop here if the
            // name is unknown.
            REQUIRE(command);
            return command->execute(window, window->document(),
                                    CadCommandContext{QString::fromStdString(canonical), parameters});
        });
    DialogAnswers answers(accept);
    CHECK(driver.run("InsertDXF", {path}).status == CommandResult::Ok);
    CHECK(ran == QStringList{"InsertDXF[" + path + "]", "Join[]"});
    // Both elements are handed over, the closed circle as well as the open line.
    CHECK(selectedForJoin == 2);
    // The lambda refers to ran and selectedForJoin, which were declared after the driver and so
    // are destroyed before it; it is removed while they still exist.
    driver.window().commands().setDispatch({});
}

TEST_CASE("DXF import command: errors before the dialog")
{
    tsupport::TempDir dir;
    cmdtests::CommandDriver driver;
    FilePrompt prompt(driver);
    DialogAnswers answers(acceptWithoutJoin);
    // The prompt is expected to open at the last import, so this path must come back as the middle
    // part of the recorded request.
    driver.doc()->app()->setLastImportFolder("/somewhere/last.dxf");

    // Without a parameter the command asks for a file; the prompt's answer is still null, which
    // ends in "No filename given."
    CHECK(driver.run("InsertDXF").status == CommandResult::Error);
    CHECK(prompt.asked == QStringList{"Open File | /somewhere/last.dxf | DXF Files (*.dxf)"});
    CHECK(driver.run("InsertDXF", {QString::fromStdString(dir.file("missing.dxf"))}).status ==
          CommandResult::Error);
    // A well-formed file whose ENTITIES section holds nothing: it can be read, yet there is
    // nothing to import.
    tsupport::WriteBytes(dir.file("empty.dxf"), "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n");
    CHECK(driver.run("InsertDXF", {QString::fromStdString(dir.file("empty.dxf"))}).status ==
          CommandResult::Error);
    // A polyline with a single vertex has no segment, so it counts as no geometry and gives the
    // same message as the empty file.
    dxftests::writeDxf(dir, "dot.dxf", "msp.add_lwpolyline([(1, 1)])\n");
    CHECK(driver.run("InsertDXF", {QString::fromStdString(dir.file("dot.dxf"))}).status ==
          CommandResult::Error);
    // One message for each of the four runs above, in the order they were made.
    CHECK(driver.boxes() == QStringList{"Error: No filename given.", "Error: File does not exist.",
                                        "Error: No geometry found in file.",
                                        "Error: No geometry found in file."});
    // The options dialog must not have opened in any of these runs: the file name, the file and
    // its geometry are checked first.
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
        // The text is read inside the answer because the dialog can be relied on only while it is
        // being shown.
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
    // Only the sound line from (0, 0) to (10, 0) is left, hence the width of 10 below. The test
    // stops on another count because the first element is read next.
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
        // The second path has no dot: what decides is that the name ends in dxf, in upper or lower
        // case.
        for (const QString& path :
             {QStringLiteral("/data/drawing.DXF"), QStringLiteral("/data/drawingdxf")}) {
            QStringList ran;
            driver.window().commands().setDispatch(
                [&](QuarvelWindow* window, const QString& name, const QStringList& parameters) {
                    ran << name + "[" + parameters.join(",") + "]";
                    // Only Import2d itself really runs. The command it chains is answered with
                    // success unread, so the two paths need not exist.
                    if (name != QLatin1String("Import2d"))
                        return CommandResult::success();
                    return CadCommandEx::findCommand("Import2d", nullptr)
                        ->execute(window, window->document(), CadCommandContext{name, parameters});
                });
            CHECK(driver.run("Import2d", {path}).status == CommandResult::Ok);
            CHECK(ran == QStringList{"Import2d[" + path + "]", "InsertDXF[" + path + "]"});
        }
        // The next runs need the real commands, and the last lambda refers to a list that ended
        // with its pass through the loop.
        driver.window().commands().setDispatch({});
        CHECK(prompt.asked.isEmpty());
        // A parameter that is an empty string counts as no file name, so the prompt opens just as
        // it would without a parameter.
        CHECK(driver.run("Import2d", {QString()}).status == CommandResult::Error);
        // The folder between the bars is empty because the two paths handed on above were not
        // remembered as a last import.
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
        // The closed drawing goes first because the recorded boxes add up over both runs: none
        // after this one, then exactly one after the open drawing.
        CHECK(driver.run("Import2d", {QString::fromStdString(closed)}).status == CommandResult::Ok);
        CHECK(driver.boxes().isEmpty());
        CHECK(doc->app()->lastImportFolder() == QString::fromStdString(closed));
        CHECK(driver.run("Import2d", {QString::fromStdString(open)}).status == CommandResult::Ok);
        CHECK(driver.boxes() == QStringList{kOpenWarning});
        // One shape from the first file and two from the second: an SVG import adds to what the
        // document already holds.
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

    // The event keeps only a pointer to the data, so the data is declared first and outlives it.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    driver.window().dropEvent(&drop);
    // A drop imports nothing by itself; it puts one command in the queue. The test stops on
    // another size because the front entry is read next.
    REQUIRE(driver.window().commands().queue().size() == 1);
    // The drop uses the variant that keeps the undo history, which is why an "Import DXF" entry
    // exists afterwards.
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
    // An SVG user unit is 1/96 inch and an inch is 25.4 mm, so one unit is about 0.2646 mm.
    const double k = 25.4 / 96.0;
    cmdtests::CommandDriver driver;
    CADDoc* doc = driver.doc();
    doc->ensureDefaultLayer();
    const auto checkPlaced = [&] {
        REQUIRE(doc->elements().size() == 1);
        // Qt's boundingRect follows the curve itself, whereas controlPointRect would take in the
        // handles and hide the difference this test is about.
        const QRectF r = doc->elements()[0]->geometry()->painterPath().boundingRect();
        // Design coordinates grow upwards, so QRectF's top, the smaller y, is the lowest point of
        // the drawing.
        CHECK(std::fabs(r.top()) < 1e-9);
        // The curve's lowest point on the page is at its middle, y = (10 + 3·90 + 3·90 + 10) / 8 =
        // 70, while the handles reach 90. From 10 to 70 makes a height of 60 units. Resting on the
        // handles would lift it by 20 units, the 5.29 mm named above.
        CHECK(std::fabs(r.bottom() - 60 * k) < 1e-9);
    };

    CHECK(driver.run("Import2d", {QString::fromStdString(file)}).status == CommandResult::Ok);
    checkPlaced();
    CHECK(driver.window().files().openFile(QString::fromStdString(file), false));
    // Opening fills the same document object, so doc stays valid for the second check, and its
    // count of one element shows that the imported curve was replaced.
    CHECK(driver.window().document() == doc);
    checkPlaced();
}

namespace {

// The bounds of every element as "x0 y0 x1 y1" in millimetres, sorted.
std::vector<QRectF> elementBounds(CADDoc* doc)
{
    std::vector<QRectF> out;
    for (const auto& e : doc->elements())
        out.push_back(e->geometry()->painterPath().boundingRect());
    // Sorting by left edge, then by top, lets callers compare by index without relying on the
    // order in which the importer creates elements.
    std::sort(out.begin(), out.end(), [](const QRectF& a, const QRectF& b) {
        return a.left() != b.left() ? a.left() < b.left() : a.top() < b.top();
    });
    return out;
}

// Imports FILE from the Design tab's import command, then opens it through the main window,
// calling CHECKED after each.
void importAndOpen(cmdtests::CommandDriver& driver, const std::string& file,
                   const std::function<void()>& checked)
{
    // Taken before the file is opened and compared afterwards, so a check that holds this pointer
    // still looks at the right document in the second round.
    CADDoc* doc = driver.doc();
    {
        // The inner block ends this note, so a failure while opening is not labelled as one of the
        // import.
        INFO("Import2d");
        CHECK(driver.run("Import2d", {QString::fromStdString(file)}).status == CommandResult::Ok);
        checked();
    }
    INFO("File > Open");
    // Messages from the import are dropped, so the second call of the check sees only what opening
    // the file reports.
    driver.boxes().clear();
    CHECK(driver.window().files().openFile(QString::fromStdString(file), false));
    REQUIRE(driver.window().document() == doc);
    checked();
}

// A circle, a rect of <defs> used at x = 50, the circle used again at (30, 20), and a symbol with
// a viewBox fitted to a use of 20 x 20: four shapes, each where Inkscape puts it.
const char* kFourShapes =
    "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='200' "
    "height='100' viewBox='0 0 200 100'><defs><rect id='r' x='0' y='0' width='20' height='10'/>"
    "<symbol id='s' viewBox='0 0 10 10'><circle cx='5' cy='5' r='4'/></symbol></defs>"
    "<circle id='c' cx='20' cy='20' r='8'/>"
    "<use id='u1' xlink:href='#r' x='50'/>"
    "<use id='u2' xlink:href='#c' x='30' y='20'/>"
    "<use id='u3' xlink:href='#s' x='150' y='10' width='20' height='20'/></svg>";

} // namespace

TEST_CASE("2D import and File > Open: shapes drawn through <use> arrive, each where Inkscape puts it")
{
    tsupport::TempDir dir;
    const std::string file = dir.file("uses.svg");
    tsupport::WriteBytes(file, kFourShapes);
    // Inkscape's boxes in user units (px): "id,x,y,width,height".
    const tsupport::ProcessResult query = tsupport::RunProgram("inkscape", {"--query-all", file});
    // The expected boxes come from Inkscape itself, so the program has to be installed; its error
    // output is shown when it fails.
    REQUIRE_MESSAGE(query.exitCode == 0, query.err);
    std::vector<QRectF> expected;
    double top = 0.0;
    std::istringstream lines(query.out);
    for (std::string line; std::getline(lines, line);) {
        // With the commas turned into blanks the stream operators can split a line into the id and
        // its four numbers.
        std::replace(line.begin(), line.end(), ',', ' ');
        std::istringstream fields(line);
        std::string id;
        double x = 0, y = 0, w = 0, h = 0;
        // Lines that do not hold an id and four numbers are passed over.
        if (!(fields >> id >> x >> y >> w >> h))
            continue;
        // The root element's line describes the whole drawing and is not a shape. Its id begins
        // with "svg"; rfind from position 0 tests just the beginning, and no id used in the
        // drawing starts that way.
        if (id.rfind("svg", 0) == 0) {
            top = y + h; // the drawing's lowest point in SVG, its top in the design
            continue;
        }
        expected.push_back(QRectF(x, y, w, h));
    }
    REQUIRE(expected.size() == 4);
    // Millimetres at 96 dpi, flipped about the drawing's lowest point.
    const double k = 25.4 / 96.0;
    // The circle c covers 12 to 28 both ways and the lowest shape, its copy, ends at 48. Its box
    // therefore starts at x = 12k and y = (48 - 28)k = 20k, with sides of 16k.
    for (QRectF& r : expected)
        r = QRectF(r.left() * k, (top - r.bottom()) * k, r.width() * k, r.height() * k);
    // Must be the same order as in elementBounds, since the boxes are compared pair by pair. The
    // left edges at 12, 42, 50 and 152 units lie far apart, so rounding cannot swap two of them.
    std::sort(expected.begin(), expected.end(), [](const QRectF& a, const QRectF& b) {
        return a.left() != b.left() ? a.left() < b.left() : a.top() < b.top();
    });

    cmdtests::CommandDriver driver;
    driver.doc()->ensureDefaultLayer();
    importAndOpen(driver, file, [&] {
        const std::vector<QRectF> got = elementBounds(driver.doc());
        REQUIRE(got.size() == 4);
        for (std::size_t i = 0; i < got.size(); ++i) {
            CAPTURE(i);
            CHECK(std::fabs(got[i].left() - expected[i].left()) < 1e-6);
            CHECK(std::fabs(got[i].top() - expected[i].top()) < 1e-6);
            CHECK(std::fabs(got[i].right() - expected[i].right()) < 1e-6);
            CHECK(std::fabs(got[i].bottom() - expected[i].bottom()) < 1e-6);
        }
        CHECK(driver.boxes().isEmpty());
        // Emptied so that the four shapes counted in the second round can only come from opening
        // the file.
        driver.doc()->clear();
    });
}

TEST_CASE("2D import and File > Open: uses that cannot be followed are named once; uses that multiply "
          "stop at the point limit")
{
    tsupport::TempDir dir;
    cmdtests::CommandDriver driver;
    driver.doc()->ensureDefaultLayer();

    SUBCASE("nested uses, a missing id and a cycle: what can be drawn comes, one warning names the rest")
    {
        const std::string file = dir.file("broken-uses.svg");
        tsupport::WriteBytes(file,
                             "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>"
                             "<defs><rect id='r' width='10' height='10'/>"
                             "<g id='pair'><use href='#r'/><use href='#r' x='20'/></g>"
                             "<g id='loop'><use href='#pair'/><use href='#loop'/></g></defs>"
                             "<use href='#pair' y='30'/><use href='#gone'/><use href='#loop' x='50'/></svg>");
        importAndOpen(driver, file, [&] {
            // The pair twice: once on its own, once inside the loop, whose use of itself is skipped.
            CHECK(driver.doc()->elements().size() == 4);
            // Both faults share one message, and it must come again for the second way in, as the
            // recorded boxes are cleared in between.
            CHECK(driver.boxes() ==
                  QStringList{"Warning: Some <use> elements were skipped: #gone (not found), "
                              "#loop (refers to itself)."});
            driver.doc()->clear();
        });
    }
    SUBCASE("ten uses of ten uses, nine levels deep: refused with the limit's message, nothing added")
    {
        const std::string file = dir.file("bomb.svg");
        const std::string text = "<svg xmlns='http://www.w3.org/2000/svg'>" +
                                 svgtests::multiplyingUses("<rect width='1' height='1'/>") + "</svg>";
        tsupport::WriteBytes(file, text);
        // The command's status is Ok even though the drawing is refused; the refusal shows in the
        // message and in the empty document.
        CHECK(driver.run("Import2d", {QString::fromStdString(file)}).status == CommandResult::Ok);
        CHECK(driver.boxes() ==
              QStringList{"Error: Could not open bomb.svg.\n\nThe drawing has too many points."});
        CHECK(driver.doc()->elements().isEmpty());
        driver.boxes().clear();
        // Opening reports the refusal through its return value as well, with the same message. The
        // boxes were cleared so that the first one is not counted again.
        CHECK_FALSE(driver.window().files().openFile(QString::fromStdString(file), false));
        CHECK(driver.boxes() ==
              QStringList{"Error: Could not open bomb.svg.\n\nThe drawing has too many points."});
    }
}

namespace {

// Circles and arcs 1 m, 17 m and 45 m from the origin, plain and inside blocks inserted there
// scaled and rotated (with INSERTS), and the same shapes at the origin for comparison. ezdxf
// prints every circle and arc where it lands, as "x y r".
std::string writeFarCircles(const tsupport::TempDir& dir, const std::string& name, bool inserts)
{
    // The circle at the origin has to stay the first shape written, because the judging below
    // takes the first printed circle as its reference. Each arc is moved sideways by three radii
    // so that it does not share a centre with the circle of the same radius. Five places with two
    // shapes each make 10.
    std::string body = "far = [(0.0, 0.0, 30.2), (707.3, 707.8, 30.2), (-12020.6, 12021.9, 9.0),\n"
                       "       (45000.123, -12.5, 4.0), (31817.4, 31819.9, 9.0)]\n"
                       "for x, y, r in far:\n"
                       "    msp.add_circle((x, y), r)\n"
                       "    msp.add_arc((x + 3 * r, y), r, 20, 250)\n";
    // Three insertions of a block with two shapes add 6. The scales in x and y are equal, since
    // otherwise the circles would become ellipses and would not be printed.
    if (inserts)
        body += "b = doc.blocks.new('B', base_point=(2, 3))\n"
                "b.add_circle((10, 5), 6)\n"
                "b.add_arc((10, 5), 4, 200, 340)\n"
                "msp.add_blockref('B', (0, 0))\n"
                "msp.add_blockref('B', (17000.25, -3000.5), dxfattribs={'xscale': 1.5, 'yscale': 1.5, "
                "'rotation': 33})\n"
                "msp.add_blockref('B', (31000.5, 33000.75), dxfattribs={'xscale': 2, 'yscale': 2, "
                "'rotation': -71.5})\n";
    // Insertions are expanded into the shapes they place, the others are printed directly. repr
    // writes a coordinate with all its digits, which the comparison needs 45 m out.
    body += "def show(e):\n"
            "    if e.dxftype() in ('CIRCLE', 'ARC'):\n"
            "        print(repr(e.dxf.center.x), repr(e.dxf.center.y), repr(e.dxf.radius))\n"
            "for e in msp:\n"
            "    if e.dxftype() == 'INSERT':\n"
            "        for v in e.virtual_entities():\n"
            "            show(v)\n"
            "    else:\n"
            "        show(e)\n";
    return dxftests::writeDxf(dir, name, body);
}

struct Circle
{
    double x = 0, y = 0, r = 0;
};

// For each element the circle of ezdxf's whose points it lies on best, and how far its outline
// strays from that circle's radius.
struct Roundness
{
    // Both lists run parallel to the document's elements: the entry at i is an index into the list
    // of circles, and the spread at i is the distance in millimetres for that match.
    std::vector<int> circle;
    std::vector<double> spread;
};

// Elements are matched by shape alone, not by order: each is measured against every circle, its
// error being the largest distance of an outline point from the circle's line, and the circle with
// the smallest error wins. For an arc too only the distance from the centre counts; its end angles
// play no part.
Roundness roundness(CADDoc* doc, const std::vector<Circle>& circles)
{
    Roundness out;
    for (const auto& e : doc->elements()) {
        double best = std::numeric_limits<double>::infinity();
        int which = -1;
        for (std::size_t c = 0; c < circles.size(); ++c) {
            double worst = 0.0;
            for (int i = 0; i < e->geometry()->pathCount(); ++i) {
                bool closed = false;
                const CPolyline2d outline = e->geometry()->polyline(i, closed);
                for (const Point2d& p : outline.GetPoints())
                    worst = std::max(
                        worst, std::fabs(std::hypot(p.x - circles[c].x, p.y - circles[c].y) - circles[c].r));
            }
            if (worst < best) {
                best = worst;
                which = static_cast<int>(c);
            }
        }
        out.circle.push_back(which);
        out.spread.push_back(best);
    }
    return out;
}

std::vector<Circle> circlesOf(const std::string& printed)
{
    const std::vector<double> v = dxftests::numbers(printed);
    std::vector<Circle> circles;
    // Takes the numbers in threes; the bound drops an incomplete group at the end, so 7 numbers
    // give 2 circles and an empty output gives none.
    for (std::size_t i = 0; i + 2 < v.size(); i += 3)
        circles.push_back({v[i], v[i + 1], v[i + 2]});
    return circles;
}

} // namespace

TEST_CASE(
    "2D import and File > Open: DXF circles and arcs far from the origin stay round where ezdxf puts them")
{
    tsupport::TempDir dir;
    cmdtests::CommandDriver driver;
    driver.doc()->ensureDefaultLayer();
    DialogAnswers answers(acceptWithoutJoin);

    const auto judge = [&](const std::vector<Circle>& circles) {
        const Roundness r = roundness(driver.doc(), circles);
        // Equal counts are the first half of the proof that each circle arrived once; the search
        // for doubles below is the other.
        REQUIRE(r.circle.size() == circles.size());
        // The circle at the origin tells what the flattening alone costs for its radius; far away
        // a circle may stray by a millionth of its radius more, no more.
        const double flattening =
            r.spread[std::find(r.circle.begin(), r.circle.end(), 0) - r.circle.begin()] / circles[0].r;
        std::vector<int> seen;
        for (std::size_t i = 0; i < r.circle.size(); ++i) {
            const Circle& c = circles[static_cast<std::size_t>(r.circle[i])];
            CAPTURE(c.x);
            CAPTURE(c.y);
            CAPTURE(c.r);
            // The allowance grows with the radius: for r = 4 it is 4 times the reference's
            // relative error plus 0.000004 mm.
            CHECK(r.spread[i] <= (flattening + 1e-6) * c.r);
            seen.push_back(r.circle[i]);
        }
        std::sort(seen.begin(), seen.end());
        // As there are as many elements as circles, no circle matched twice means none is missing
        // either.
        CHECK(std::adjacent_find(seen.begin(), seen.end()) == seen.end());
        driver.doc()->clear();
    };

    SUBCASE("plain and inside scaled and rotated insertions, from the Design tab's import")
    {
        const std::string printed = writeFarCircles(dir, "far.dxf", true);
        const std::vector<Circle> circles = circlesOf(printed);
        // Five places and three insertions, two shapes at each.
        REQUIRE(circles.size() == 16);
        CHECK(driver.run("Import2d", {QString::fromStdString(dir.file("far.dxf"))}).status ==
              CommandResult::Ok);
        // Import2d hands the file on to the DXF command, and its options dialog has been answered
        // by the time run returns, so the elements can be judged at once.
        CHECK(answers.titles == QStringList{"Import DXF Options"});
        judge(circles);
    }
    SUBCASE("plain, through both ways in")
    {
        const std::string printed = writeFarCircles(dir, "plain.dxf", false);
        const std::vector<Circle> circles = circlesOf(printed);
        REQUIRE(circles.size() == 10);
        importAndOpen(driver, dir.file("plain.dxf"), [&] { judge(circles); });
    }
}

TEST_CASE(
    "2D import and File > Open: DXF meshes are skipped by name, a 3D polyline is read through its vertices")
{
    tsupport::TempDir dir;
    cmdtests::CommandDriver driver;
    driver.doc()->ensureDefaultLayer();
    QString warnings;
    DialogAnswers answers([&warnings](QDialog* dialog) {
        if (auto* text = dialog->findChild<QPlainTextEdit*>("importWarnings"))
            warnings = text->toPlainText();
        return acceptWithoutJoin(dialog);
    });
    // Everything 500 mm from the origin, where a face record read as a position would pull a line.
    dxftests::writeDxf(dir, "meshes.dxf",
                       "face = msp.add_polyface()\n"
                       "face.append_face([(500, 500, 0), (520, 500, 0), (520, 520, 5), (500, 520, 5)])\n"
                       "face.append_face([(520, 500, 0), (540, 500, 0), (540, 520, 5), (520, 520, 5)])\n"
                       "grid = msp.add_polymesh((3, 3))\n"
                       "for m in range(3):\n"
                       "    for n in range(3):\n"
                       "        grid.set_mesh_vertex((m, n), (560 + 10 * m, 500 + 10 * n, m * n))\n"
                       "msp.add_polyline3d([(500, 560, 0), (530, 560, 4), (530, 590, 8)])\n"
                       "msp.add_lwpolyline([(600, 500), (640, 500), (640, 540), (600, 540)], close=True)\n");
    const std::string file = dir.file("meshes.dxf");
    const auto checked = [&] {
        const std::vector<QRectF> bounds = elementBounds(driver.doc());
        REQUIRE(bounds.size() == 2);
        // The 3D polyline runs through (500, 560), (530, 560) and (530, 590), and its heights are
        // ignored. Both shapes keep the file's own coordinates; a DXF drawing is not moved to y =
        // 0 as an SVG is.
        CHECK(bounds[0] == QRectF(500, 560, 30, 30));
        CHECK(bounds[1] == QRectF(600, 500, 40, 40));
        driver.doc()->clear();
    };
    CHECK(driver.run("Import2d", {QString::fromStdString(file)}).status == CommandResult::Ok);
    checked();
    const QString named = "Skipping unsupported DXF entity: POLYLINE (polyface mesh)\n"
                          "Skipping unsupported DXF entity: POLYLINE (polygon mesh)";
    CHECK(warnings == named);
    // Cleared so that the second comparison cannot pass on the text left by the import.
    warnings.clear();
    CHECK(driver.window().files().openFile(QString::fromStdString(file), false));
    checked();
    CHECK(warnings == named);
    CHECK(answers.titles == QStringList{"Import DXF Options", "Import DXF Options"});
    // What was skipped is listed in the options dialog and must not be repeated in a message box.
    CHECK(driver.boxes().isEmpty());
}
