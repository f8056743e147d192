// The loaders on the real main window: its own boxes, answered by a timer, and its command queue.
#include "app/ClipboardActions.h"
#include "app/CommandDispatcher.h"
#include "loaderfixture.h"

#include "app/QuarvelWindow.h"
#include "commands/base/CommandManager.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>

namespace {

// The members are built in the order they are declared and destroyed in reverse, so the window
// goes first, while the folder, the temporary directory and the box answers still exist.
struct MainWindow
{
    // This body runs once the members are built, and the destructor's body before they go, so both
    // calls to CommandManager happen while the window is alive.
    MainWindow() { CommandManager::reopenProgramForTests(); }
    ~MainWindow() { CommandManager::reopenProgramForTests(); }

    doctests::AppFolder folder;
    tsupport::TempDir dir;
    loadertests::BoxAnswers answers;
    QuarvelWindow window;
};

} // namespace

TEST_CASE("loaders through the main window: a DXF opens, an SVG's image queues Trace, paste imports")
{
    MainWindow f;
    CADDoc* doc = f.window.document();
    REQUIRE(doc);
    // The queue would run the commands: record them instead.
    QStringList ran;
    // A recorded command reads as its name with its parameters in brackets, joined by "|", so name
    // and arguments can be compared as one string later.
    f.window.commands().setDispatch(
        [&ran](QuarvelWindow*, const QString& name, const QStringList& parameters) {
            ran << name + "[" + parameters.join("|") + "]";
            return CommandResult::success();
        });

    const std::string dxf = f.dir.file("plate.dxf");
    // The drawing holds a circle and a closed 120 x 80 rectangle, which make the two closed
    // elements below, and an open line. The rectangle encloses the others, so it alone sets the
    // expected stock size.
    const auto made = tsupport::RunPython(R"PY(
import sys, ezdxf
doc = ezdxf.new('R2010')
doc.header['$INSUNITS'] = 4
msp = doc.modelspace()
msp.add_circle((50, 40), 8, dxfattribs={'layer': 'Holes'})
msp.add_lwpolyline([(0, 0), (120, 0), (120, 80), (0, 80)], close=True, dxfattribs={'layer': 'Cut'})
msp.add_line((10, 10), (30, 10), dxfattribs={'layer': 'Marks'})
doc.saveas(sys.argv[1])
)PY",
                                          {dxf});
    REQUIRE_MESSAGE(made.exitCode == 0, made.err);
    REQUIRE(DocLoaders::openFile(&f.window, doc, QString::fromStdString(dxf)));
    CHECK(f.window.document() == doc);
    REQUIRE(doc->elements().size() == 3);
    QStringList kinds;
    for (const auto& e : doc->elements())
        kinds << e->geometry()->typeName();
    // Sorted so that the check does not depend on the order in which the loader adds the elements.
    // The rectangle and the line both count as "path".
    kinds.sort();
    CHECK(kinds == QStringList{"circle", "path", "path"});
    CHECK(loadertests::closedCount(doc) == 2);
    CHECK(doc->jobSetup().width == doctest::Approx(120));
    CHECK(doc->jobSetup().height == doctest::Approx(80));
    CHECK(f.answers.shown.isEmpty());

    const std::string svg = f.dir.file("photo.svg");
    tsupport::WriteBytes(svg, loadertests::svgSquare(loadertests::svgImage()));
    // The answer must be set before the open, because the box is shown and answered inside that
    // call.
    f.answers.yes = true;
    REQUIRE(DocLoaders::openFile(&f.window, doc, QString::fromStdString(svg)));
    REQUIRE(f.answers.shown.size() == 1);
    CHECK(f.answers.shown[0].startsWith("SVG Import: SVG Import|The SVG contains embedded images"));
    REQUIRE(f.window.commands().queue().size() == 1);
    CHECK(f.window.commands().queue()[0].name == "Trace");
    CHECK(f.window.commands().queue()[0].parameters == QStringList{loadertests::kPixelPng});
    // The open replaced the three DXF elements with the SVG's one square.
    CHECK(doc->elements().size() == 1);
    CHECK(doc->fileName().isEmpty());
    // The window's timer hands it on.
    CHECK(QTest::qWaitFor([&] { return !ran.isEmpty(); }, 60000));
    CHECK(ran == QStringList{QString("Trace[") + loadertests::kPixelPng + "]"});

    // The clipboard takes ownership of the mime data, so the test must not delete it.
    auto* data = new QMimeData;
    data->setText(QString::fromStdString(loadertests::svgSquare()));
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    const int before = doc->elements().size();
    f.window.clipboardActions().paste();
    CHECK(doc->elements().size() == before + 1);
    CHECK(loadertests::lastUndoName(doc) == "Import SVG");
    QGuiApplication::clipboard()->clear();
}

TEST_CASE("loaders through the main window: a DXF's entities with numbers that are not finite stay out")
{
    MainWindow f;
    CADDoc* doc = f.window.document();
    REQUIRE(doc);
    const std::string dxf = f.dir.file("bad.dxf");
    // The first LINE starts at x = nan and the CIRCLE has an infinite radius; only the second
    // LINE, from (0, 0) to (10, 0), can become an element.
    tsupport::WriteBytes(dxf, "0\nSECTION\n2\nENTITIES\n"
                              "0\nLINE\n8\n0\n10\nnan\n20\n0\n11\n5\n21\n5\n"
                              "0\nCIRCLE\n8\n0\n10\n5\n20\n5\n40\ninf\n"
                              "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n10\n21\n0\n"
                              "0\nENDSEC\n0\nEOF\n");
    REQUIRE(DocLoaders::openFile(&f.window, doc, QString::fromStdString(dxf)));
    REQUIRE(doc->elements().size() == 1);
    const QRectF bounds = doc->elements()[0]->geometry()->boundingRect();
    CHECK(std::isfinite(bounds.left()));
    CHECK(std::isfinite(bounds.bottom()));
    CHECK(bounds.width() == doctest::Approx(10));
    REQUIRE(f.answers.shown.size() == 1);
    CHECK(f.answers.shown[0].toStdString() ==
          "Error: Error|Error:\n\nLINE 5: 2 entities with invalid numbers were skipped\n");
}
