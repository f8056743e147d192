// "ImportStl" and its twin "ShapeMesh": an STL file picked through the file prompt becomes an STL
// component placed by the 3D import pane and the scaling rectangle, as one undo entry; run with a
// component id they edit it.
#include "../modalanswers.h"
#include "../support/CommandDriver.h"

#include "../../relief/stlfixtures.h"

#include "commands/base/CommandManager.h"
#include "commands/base/CommandPrompts.h"
#include "commands/model/CmdModelImportSTL.h"
#include "document/CADDoc.h"
#include "panes/ModelImport3dPane.h"
#include "relief/qvArtDoc.h"
#include "relief/shapes/HeightmapShape.h"
#include "relief/shapes/StlShape.h"
#include "shell/QuarvelApp.h"

#include "cad2d/RectangleGeometry.h"

#include <doctest/doctest.h>

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <cmath>
#include <exception>
#include <functional>
#include <limits>

using namespace cmdtests;

namespace {

// A driven window whose file prompt answers with `file` (empty: cancelled).
struct StlRun
{
    StlRun()
    {
        // The hook reads `file` when the prompt opens, so a test can choose another file between
        // runs of the same window. It captures `this`, which ties the lambda to this one object's
        // address: a StlRun must stay where it was built.
        d.window().boxes().openFileName = [this](QWidget*, const QString& caption, const QString&,
                                                 const QString& filter) {
            prompts << caption + " | " + filter;
            return file;
        };
    }

    // Null while nothing is docked and also when the docked form is of another type, so it doubles
    // as the test for "the import has reached its pane".
    ModelImport3dPane* pane() const { return qobject_cast<ModelImport3dPane*>(d.dockedForm()); }
    // Runs the command with body as the user once the pane is docked: the driver's script would
    // start inside the progress dialog's loop, which could not end under it.
    CommandResult runDocked(const QString& name, const QStringList& parameters,
                            const std::function<void()>& body)
    {
        // A failed REQUIRE throws, and an exception must not travel through Qt's event loop. It is
        // caught in the timer's slot, parked here and thrown again once the command has returned.
        std::exception_ptr failure;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!pane())
                return;
            // Stopped before the body runs: a body that opens a modal dialog spins a nested event
            // loop, in which a live timer would fire again and start the body a second time.
            poll.stop();
            try {
                body();
            } catch (...) {
                failure = std::current_exception();
                // The body broke off before it could press Done, so the command is ended here;
                // otherwise the run below would keep waiting for a user.
                CommandManager::endAllCommands();
            }
        });
        // The driver's script only starts the timer and returns at once. The body then runs from
        // whichever event loop is spinning when the pane has appeared.
        const CommandResult r = d.run(name, parameters, [&] { poll.start(); });
        // A run that ends without docking the pane leaves the timer active. In that case the body
        // has never been called, nor have the checks inside it.
        poll.stop();
        if (failure)
            std::rethrow_exception(failure);
        return r;
    }
    CommandResult runDocked(const QString& name, const std::function<void()>& body)
    {
        return runDocked(name, {}, body);
    }
    std::shared_ptr<qvArtDoc> model() const { return d.doc()->artDoc(); }
    std::shared_ptr<StlShape> stl(int index = 0) const
    {
        // Null when the component at that index is not an STL one. Tests call this again after
        // each change, so their checks hold whether the command alters the component or puts
        // another in its place.
        return std::dynamic_pointer_cast<StlShape>(model()->component(index));
    }
    // Puts text in a line edit of the pane, found by its object name. setText does not emit
    // editingFinished, so tests follow it with a click on "applyButton" to bring the value to the
    // component.
    void setField(const char* name, const QString& value) const
    {
        auto* edit = pane()->findChild<QLineEdit*>(name);
        REQUIRE(edit);
        edit->setText(value);
    }
    // Presses the button in place, so the call returns only after the connected slots have
    // finished, including any modal dialog they open. A dialog's answer therefore has to be
    // arranged before the click.
    void click(const char* name) const
    {
        auto* button = pane()->findChild<QPushButton*>(name);
        REQUIRE(button);
        button->click();
    }
    // A rectangle element selected as the target of the fit.
    void selectRectangle(double x1, double y1, double x2, double y2)
    {
        // The two points are opposite corners in design coordinates. The element replaces the
        // current selection, and has to be selected before the command starts, since the first fit
        // is made before the pane is handed to the user.
        auto e = DocElementEx::create(DocElementEx::newId(),
                                      RectangleGeometry::create(0, {}, x1, y1, x2, y2, 0, 0));
        d.doc()->addElements({e});
        d.doc()->setSelectedElements({e});
    }

    CommandDriver d;
    tsupport::TempDir dir;
    QString file;
    // One "caption | filter" entry for each time the file prompt opened. An unchanged size after a
    // run shows that the run did not ask for a file.
    QStringList prompts;
};

QString qpath(const std::string& p)
{
    return QString::fromStdString(p);
}

// Answers the target-height prompt with the text.
void answerHeight(const QString& value)
{
    // Has to be called before the click that opens the prompt, because that click blocks until the
    // dialog closes. The handler returns false for a modal with another title and true once it has
    // pressed Ok.
    answerModal([value](QWidget* modal) {
        auto* dialog = modalTitled<QDialog>(modal, QStringLiteral("Input Dimension"));
        if (!dialog)
            return false;
        auto* edit = dialog->findChild<QLineEdit*>();
        REQUIRE(edit);
        edit->setText(value);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        return true;
    });
}

} // namespace

TEST_CASE("the placement helpers: the fit, the grid's transform and the angle after a quarter turn")
{
    // A grid of 4096 x 2048 cells of 0.05 mm measures 204.8 x 102.4 mm. Into 100 x 50 both ratios
    // are equal: 100 / 204.8 = 50 / 102.4 = 0.48828125.
    CHECK(CmdModelImportSTL::fitScale(QRectF(0, 0, 100, 50), 4096, 2048, 0.05) == 0.48828125);
    // In a square target the ratios differ, 100 / 204.8 = 0.488 against 100 / 102.4 = 0.977. The
    // smaller one wins, so the whole grid stays inside the target.
    CHECK(CmdModelImportSTL::fitScale(QRectF(0, 0, 100, 100), 4096, 2048, 0.05) == 100 / 204.8);

    // The order is angle in degrees, XY scale, Z scale, then the x and y of the centre.
    const StlShape::Placement p{90, 2, 1, 10, 20};
    const QTransform t = CmdModelImportSTL::shapeTransform(p, 100, 50, 0.1);
    // The grid's centre lands on the centre; its x axis turns to the design's y axis.
    CHECK(t.map(QPointF(50, 25)).x() == doctest::Approx(10));
    CHECK(t.map(QPointF(50, 25)).y() == doctest::Approx(20));
    // (100, 25) lies 50 cells to the right of the centre: 50 x 0.1 mm x scale 2 = 10 mm, which the
    // quarter turn points along y, from (10, 20) to (10, 30).
    CHECK(t.map(QPointF(100, 25)).x() == doctest::Approx(10));
    CHECK(t.map(QPointF(100, 25)).y() == doctest::Approx(30));

    // A quarter turn of the rectangle about the centre: the angle comes back through 180 / 3.14159.
    const StlShape::Placement flat{0, 1.5, 0.7, 10, 20};
    // QTransform products apply from left to right: the centre moves to the origin, the turn
    // happens there, and the last factor moves it back. In another order the centre would wander.
    QTransform turn = QTransform::fromTranslate(-10, -20);
    turn *= QTransform().rotate(90);
    turn *= QTransform::fromTranslate(10, 20);
    const StlShape::Placement turned = CmdModelImportSTL::draggedPlacement(flat, 100, 50, 0.1, turn);
    CHECK(turned.angle == doctest::Approx(90.00007601981207).epsilon(1e-13));
    // Pins the rounded constant: the result differs from 90 by about 7.6e-5, far more than this
    // tolerance allows. Computing with a more exact pi would fail both this check and the one
    // above.
    CHECK(turned.angle != doctest::Approx(90.0).epsilon(1e-9));
    CHECK(turned.xyScale == doctest::Approx(1.5));
    // Compared exactly, because a drag in the plane hands the Z scale on untouched.
    CHECK(turned.zScale == 0.7);
    CHECK(turned.x == doctest::Approx(10));
    CHECK(turned.y == doctest::Approx(20));
    // Doubled about a corner: twice the scale, the centre moved away from that corner.
    const QTransform twice = QTransform::fromTranslate(-2.5, -16.25) * QTransform::fromScale(2, 2) *
                             QTransform::fromTranslate(2.5, 16.25);
    const StlShape::Placement grown = CmdModelImportSTL::draggedPlacement(flat, 100, 50, 0.1, twice);
    CHECK(grown.xyScale == doctest::Approx(3.0));
    CHECK(grown.x == doctest::Approx(17.5));
    CHECK(grown.y == doctest::Approx(23.75));
}

TEST_CASE("files and ids that give no STL component end with their message and add nothing")
{
    StlRun s;
    // The faces count from 0 in the arrays and from 1 in the messages, so the NaN at index 3 is
    // reported as face 4. The wall is one triangle in the plane x = 5: seen from above it is a
    // line without width.
    stlfixtures::runPython(R"(
d = sys.argv[1]
normals, corners = box(10, 20, 30)
write(d + '/box.stl', normals, corners)
nan = corners.copy(); nan[3, 0, 0] = np.nan
write(d + '/nan.stl', normals, nan)
write(d + '/wall.stl', [(1, 0, 0)], [[(5, 0, 0), (5, 10, 0), (5, 0, 10)]])
open(d + '/ascii.stl', 'w').write('solid box\n' + 'facet normal 0 0 1\n' * 10 + 'endsolid box\n')
)",
                           {s.dir.path()});
    // A component of another kind, so that the last case can pass an id that exists but does not
    // belong to an STL component.
    const auto heightmap = std::make_shared<HeightmapShape>();
    s.model()->addComponent(heightmap, false);
    const int before = s.model()->componentCount();
    // The first sentence of ImportStl's messages; ShapeMesh opens with a sentence of its own. When
    // the reader knows a precise cause, it follows on a second line, the same for both commands.
    const std::string own = "The selected file is not a binary STL file, or the file is empty.";

    // An empty `file` stands for a cancelled prompt. With an id in `parameters` the run is an
    // edit, which looks for the component instead of reading a file.
    struct Case
    {
        const char* command;
        std::string file;
        QStringList parameters;
        std::string message;
    };
    // A cancelled prompt ends as an error with the bare first sentence, just as an unusable file
    // does, but without a second line. "missing.stl" is never written, so that case reaches the
    // failure to open.
    const Case cases[] = {
        {"ImportStl", "", {}, own},
        {"ShapeMesh", "", {}, "File could not be loaded or was invalid."},
        {"ImportStl",
         "ascii.stl",
         {},
         own + "\nThis is an ASCII STL file; only binary STL files can be read."},
        {"ShapeMesh",
         "ascii.stl",
         {},
         "File could not be loaded or was invalid.\nThis is an ASCII STL file; only binary STL files can be "
         "read."},
        {"ImportStl", "missing.stl", {}, own + "\nCannot open file for read."},
        {"ImportStl", "nan.stl", {}, own + "\nFace 4 holds a number that is not finite."},
        {"ImportStl", "wall.stl", {}, "The mesh has no width or depth when seen from this side."},
        {"ImportStl", "", {"no such id"}, "Component not found for editing"},
        {"ShapeMesh", "", {"no such id"}, "Component not found for editing"},
        {"ImportStl", "", {QString::fromStdString(heightmap->id())}, "Component is not an STL"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.command);
        CAPTURE(c.file);
        // Set before the run because the prompt's hook reads it during the run. A null string is
        // what the hook returns for a cancelled dialog.
        s.file = c.file.empty() ? QString() : qpath(s.dir.file(c.file));
        const CommandResult r = s.d.run(c.command, c.parameters);
        CHECK(r.status == CommandResult::Error);
        CHECK(r.message == c.message);
        // The cases share one window and one document, so a component, undo entry or docked pane
        // left behind by one case would show up here or in the cases after it.
        CHECK(s.model()->componentCount() == before);
        CHECK(s.d.undoNames().isEmpty());
        CHECK(s.d.dockedForm() == nullptr);
    }
    CHECK(s.prompts.first() == "Open File | STL files (*.stl)");
}

TEST_CASE("ImportStl through the main window: the STL component is added, Done records it, undo removes it")
{
    StlRun s;
    stlfixtures::writeBox(s.dir.file("box.stl"), 200, 100, 40);
    s.file = qpath(s.dir.file("box.stl"));
    // 100 x 50 with its centre at (60, 45), the same 2:1 shape as the box seen from above, so the
    // fit fills it in both directions.
    s.selectRectangle(10, 20, 110, 70);
    const CommandResult r = s.runDocked("ImportStl", [&] {
        REQUIRE(s.pane());
        // The component is already in the model while the pane is open; Done only records it as an
        // undo entry.
        REQUIRE(s.model()->componentCount() == 1);
        const auto stl = s.stl();
        REQUIRE(static_cast<bool>(stl));
        CHECK(QString::fromStdString(stl->name()).startsWith("STL"));
        // A 4096 x 2048 grid of 200 / 4096 mm fitted into the 100 x 50 selection, on its centre.
        CHECK(stl->mesh()->width() == 4096);
        // The longer side of 200 mm gets 4096 cells, and the cells are square, so the 100 mm side
        // gets half as many.
        CHECK(stl->mesh()->height() == 2048);
        CHECK(stl->meshCellSize() == 200.0 / 4096);
        CHECK(stl->placement().xyScale == doctest::Approx(0.5));
        CHECK(stl->placement().zScale == doctest::Approx(0.5));
        CHECK(stl->placement().x == doctest::Approx(60));
        CHECK(stl->placement().y == doctest::Approx(45));
        // The box is 40 mm high and the fit gives Z the same scale as XY: 40 x 0.5 = 20.
        CHECK(stl->modelSize() == doctest::Approx(20));
        CHECK(s.pane()->xyScale == doctest::Approx(0.5));
        s.click("doneButton");
    });
    CHECK(r.status == CommandResult::Ok);
    CHECK(r.message.empty());
    CHECK(s.d.dockedForm() == nullptr);
    REQUIRE(s.model()->componentCount() == 1);
    bool struck = false;
    CHECK(componentListText(s.model()->component(0), struck).startsWith("STL"));
    CHECK(s.d.undoNames() == QStringList{"Create 3D Component"});
    // Despite its name, the setting holds the full path of the picked file.
    CHECK(QuarvelApp::instance()->lastImageFolder() == s.file);

    s.d.window().undo();
    CHECK(s.model()->componentCount() == 0);
    CHECK(s.d.redoNames() == QStringList{"Create 3D Component"});
}

TEST_CASE("a create run: other sides re-fit, Scale to Height and Scale to Selection, five changes one entry")
{
    StlRun s;
    stlfixtures::writeBox(s.dir.file("box.stl"), 10, 20, 30);
    s.file = qpath(s.dir.file("box.stl"));
    // Nothing selected: the job area from the origin.
    const double w = s.d.doc()->jobSetup().width, h = s.d.doc()->jobSetup().height;
    const CommandResult r = s.runDocked("ImportStl", [&] {
        REQUIRE(s.pane());
        // From above the box is 10 x 20, so the job area's width is divided by 10 and its height
        // by 20, and the smaller ratio is the scale.
        CHECK(s.stl()->placement().xyScale == doctest::Approx(std::min(w / 10, h / 20)));
        CHECK(s.stl()->placement().x == doctest::Approx(w / 2));
        CHECK(s.stl()->placement().y == doctest::Approx(h / 2));

        // 1: from the left the box is 30 x 20 with heights up to 10, fitted anew.
        auto* orientation = s.pane()->findChild<QComboBox*>("orientation");
        REQUIRE(orientation);
        orientation->setCurrentIndex(ModelImport3dPane::Left);
        // Choosing another side must not leave the earlier rendering behind as a second component.
        REQUIRE(s.model()->componentCount() == 1);
        auto stl = s.stl();
        CHECK(double(stl->mesh()->width()) * stl->meshCellSize() == doctest::Approx(30).epsilon(1e-3));
        CHECK(stl->mesh()->MaxValue() == doctest::Approx(10).epsilon(1e-5));
        CHECK(stl->placement().xyScale == doctest::Approx(std::min(w / 30, h / 20)).epsilon(1e-3));
        CHECK(stl->placement().zScale == stl->placement().xyScale);

        // 2: Z scale 0.5 makes the model 5 mm high; 3: Scale to Height 50 mm gives 5.
        s.setField("zScale", "0.5");
        s.click("applyButton");
        CHECK(s.stl()->modelSize() == doctest::Approx(5).epsilon(1e-5));
        const double xy = s.stl()->placement().xyScale;
        // A turn that Scale to Height has to preserve; with the angle still at 0, a reset would go
        // unnoticed by the check below.
        s.setField("angle", "30");
        s.click("applyButton"); // 4
        answerHeight("50 mm");
        s.click("scaleHeight");
        stl = s.stl();
        // The new Z scale is the old one times target over present height: 0.5 x 50 / 5 = 5. The
        // XY scale and the angle stay as they were.
        CHECK(stl->placement().zScale == doctest::Approx(5.0).epsilon(1e-5));
        CHECK(stl->placement().xyScale == xy);
        CHECK(stl->placement().angle == 30);
        CHECK(s.pane()->zScale == doctest::Approx(5.0).epsilon(1e-5));

        // 5: Scale to Selection resets the angle and fits again.
        s.click("scaleButton");
        stl = s.stl();
        CHECK(stl->placement().angle == 0);
        // The fit sets the Z scale along with the XY scale, so it also discards the height of 50
        // mm asked for before.
        CHECK(stl->placement().zScale == doctest::Approx(std::min(w / 30, h / 20)).epsilon(1e-3));
        CHECK(s.model()->componentCount() == 1);
        s.click("doneButton");
    });
    CHECK(r.status == CommandResult::Ok);
    CHECK(s.model()->componentCount() == 1);
    // The rendering from the left, the applies and both scalings all belong to the one create
    // entry, which is pushed when the run ends.
    CHECK(s.d.undoNames() == QStringList{"Create 3D Component"});
}

TEST_CASE(
    "Scale to Height: 20 mm at Z scale 0.5 to 50 mm gives 1.25; a flat model and a 0 target are refused")
{
    StlRun s;
    stlfixtures::runPython(R"(
d = sys.argv[1]
normals, corners = box(30, 30, 40)
write(d + '/box.stl', normals, corners)
write(d + '/flat.stl', [(0, 0, 1)], [[(0, 0, 0), (10, 0, 0), (0, 10, 0)]])
)",
                           {s.dir.path()});
    s.file = qpath(s.dir.file("box.stl"));
    s.runDocked("ImportStl", [&] {
        REQUIRE(s.pane());
        s.setField("zScale", "0.5");
        s.setField("angle", "12");
        s.click("applyButton");
        REQUIRE(s.stl()->modelSize() == doctest::Approx(20).epsilon(1e-6));
        const double xy = s.stl()->placement().xyScale;
        answerHeight("50 mm");
        s.click("scaleHeight");
        // The box is 40 mm high, so Z scale 0.5 shows 20 mm, and 0.5 x 50 / 20 = 1.25.
        CHECK(s.stl()->placement().zScale == doctest::Approx(1.25).epsilon(1e-6));
        CHECK(s.stl()->placement().xyScale == xy);
        CHECK(s.stl()->placement().angle == 12);
        // A target of 0 would flatten the model for good.
        s.d.boxes().clear();
        answerHeight("0 mm");
        s.click("scaleHeight");
        CHECK(s.stl()->placement().zScale == doctest::Approx(1.25).epsilon(1e-6));
        CHECK(s.d.boxes() == QStringList{"Error: The target height must be greater than 0."});
        // A Z scale of 0 is refused before it reaches the model.
        s.d.boxes().clear();
        s.setField("zScale", "0");
        s.click("applyButton");
        CHECK(s.d.boxes() == QStringList{"Error: The Z scale must be a number other than 0."});
        CHECK(s.stl()->placement().zScale == doctest::Approx(1.25).epsilon(1e-6));
        s.click("doneButton");
    });

    s.file = qpath(s.dir.file("flat.stl"));
    s.d.boxes().clear();
    s.runDocked("ImportStl", [&] {
        REQUIRE(s.pane());
        // Index 1, as the box from the first run is still component 0. The file's only triangle
        // lies in the plane z = 0 and so has no height.
        CHECK(s.stl(1)->modelSize() == 0.0);
        // No answer is arranged for the height prompt here: the refusal has to come before the
        // prompt would open.
        s.click("scaleHeight");
        CHECK(s.d.boxes() == QStringList{"Error: The model has no height to scale."});
        s.click("doneButton");
    });
}

// The pane's numbers given NaN or an infinity (an expression such as 1e400 in a field evaluates to
// one) and handed to the command as the pane hands them: Apply refuses with its message, and the
// component keeps its finite placement.
TEST_CASE("Apply refuses an angle, scale or base height that is not finite")
{
    StlRun s;
    stlfixtures::runPython(R"(
d = sys.argv[1]
normals, corners = box(30, 30, 40)
write(d + '/box.stl', normals, corners)
)",
                           {s.dir.path()});
    s.file = qpath(s.dir.file("box.stl"));
    s.runDocked("ImportStl", [&] {
        REQUIRE(s.pane());
        s.setField("angle", "12");
        s.click("applyButton");
        ModelImport3dPane* pane = s.pane();
        const StlShape::Placement kept = s.stl()->placement();
        const double base = s.stl()->offset();
        const double inf = std::numeric_limits<double>::infinity();
        // Pointers to members let one loop try the same three bad numbers on each of the four
        // fields, twelve applies in all.
        double ModelImport3dPane::*const fields[] = {&ModelImport3dPane::angle, &ModelImport3dPane::xyScale,
                                                     &ModelImport3dPane::zScale,
                                                     &ModelImport3dPane::baseHeight};
        for (double ModelImport3dPane::*field : fields) {
            const double good = pane->*field;
            for (const double number : {std::numeric_limits<double>::quiet_NaN(), inf, -inf}) {
                CAPTURE(number);
                s.d.boxes().clear();
                pane->*field = number;
                // The number is written straight into the pane's member and the signal is emitted
                // by hand, so it does not pass through a line edit's text or a button.
                emit pane->apply(pane);
                // Only the number of messages is checked here, which keeps the loop free of each
                // field's own wording. The placement and offset are compared exactly: a refused
                // apply may not alter them even by rounding.
                CHECK(s.d.boxes().size() == 1);
                const StlShape::Placement now = s.stl()->placement();
                CHECK(now.angle == kept.angle);
                CHECK(now.xyScale == kept.xyScale);
                CHECK(now.zScale == kept.zScale);
                CHECK(s.stl()->offset() == base);
            }
            // The good value goes back in, so that the next field's refusal is caused by that
            // field alone.
            pane->*field = good;
        }
        // The list was emptied before each apply, so this is the message of the last one, minus
        // infinity as the base height.
        CHECK(s.d.boxes() ==
              QStringList{"Error: The angle, XY scale and base height must be finite numbers."});
        s.click("doneButton");
    });
}

TEST_CASE("dragging a corner handle of the rectangle scales the component about the opposite corner")
{
    StlRun s;
    // With snapping off, the pointer positions below are used as given and the expected scale can
    // be worked out from them.
    s.d.setSnap(false, false);
    stlfixtures::writeBox(s.dir.file("box.stl"), 40, 20, 10);
    s.file = qpath(s.dir.file("box.stl"));
    // As large as the box seen from above, 40 x 20 around the origin, so the component starts at
    // scale 1.
    s.selectRectangle(-20, -10, 20, 10);
    s.runDocked("ImportStl", [&] {
        REQUIRE(s.pane());
        const StlShape::Placement before = s.stl()->placement();
        CHECK(before.xyScale == doctest::Approx(1.0));
        // The bottom-right handle (20, -10) pulled out to (30, -15): 1.25 times about (-20, 10).
        // The drag starts 3 pixels out, still on the handle.
        s.d.press(QPointF(20, -10));
        s.d.moveTo(QPointF(20.2, -10.1), Qt::LeftButton);
        s.d.moveTo(QPointF(25, -12.5), Qt::LeftButton);
        // Each position lies on the diagonal through the fixed corner, so width and height grow
        // alike: 40 to 50 and 20 to 25. The centre ends midway between (-20, 10) and (30, -15), at
        // (5, -2.5).
        s.d.moveTo(QPointF(30, -15), Qt::LeftButton);
        s.d.release(QPointF(30, -15));
        const StlShape::Placement after = s.stl()->placement();
        CHECK(after.xyScale == doctest::Approx(1.25).epsilon(1e-3));
        CHECK(after.x == doctest::Approx(5).epsilon(1e-3));
        CHECK(after.y == doctest::Approx(-2.5).epsilon(1e-3));
        CHECK(after.zScale == before.zScale);
        // The drag also has to reach the pane's own number; a later Apply sends the pane's values
        // and would otherwise bring back the old scale.
        CHECK(s.pane()->xyScale == doctest::Approx(1.25).epsilon(1e-3));
        CHECK(s.model()->componentCount() == 1);
        s.click("doneButton");
    });
    CHECK(s.d.undoNames() == QStringList{"Create 3D Component"});
}

TEST_CASE("an edit run: no change pushes nothing, three applies push one entry that undoes them all")
{
    StlRun s;
    stlfixtures::writeBox(s.dir.file("box.stl"), 20, 10, 5);
    s.file = qpath(s.dir.file("box.stl"));
    s.runDocked("ImportStl", [&] {
        REQUIRE(s.pane());
        s.click("doneButton");
    });
    REQUIRE(s.model()->componentCount() == 1);
    const QString id = QString::fromStdString(s.model()->component(0)->id());
    const StlShape::Placement original = s.stl()->placement();
    const int prompts = s.prompts.size();

    CHECK(s.runDocked("ImportStl", {id}, [&] {
               REQUIRE(s.pane());
               // The side cannot be chosen in an edit run. isVisibleTo asks whether the box itself
               // is hidden within the pane, whatever the state of the window around it.
               CHECK_FALSE(s.pane()->findChild<QComboBox*>("orientation")->isVisibleTo(s.pane()));
               s.click("doneButton");
           }).status == CommandResult::Ok);
    CHECK(s.d.undoNames() == QStringList{"Create 3D Component"});

    // The twin command edits a component that ImportStl created; the id alone decides which
    // component is meant.
    s.runDocked("ShapeMesh", {id}, [&] {
        s.setField("angle", "10");
        s.click("applyButton");
        s.setField("angle", "20");
        s.click("applyButton");
        s.setField("name", "Edited");
        s.click("applyButton");
        CHECK(s.model()->componentCount() == 1);
        s.click("doneButton");
    });
    // Neither edit run opened the file prompt.
    CHECK(s.prompts.size() == prompts);
    CHECK(s.d.undoNames() == QStringList({"Create 3D Component", "Edit 3D Component"}));
    REQUIRE(s.model()->componentCount() == 1);
    CHECK(s.stl()->placement().angle == 20);
    CHECK(s.stl()->name() == "Edited");
    // The id survives the edits, so anything that refers to the component by id still finds it.
    CHECK(s.stl()->id() == id.toStdString());

    // A single undo goes back past all three applies to the state before the edit run: angle,
    // scale and name together.
    s.d.window().undo();
    REQUIRE(s.model()->componentCount() == 1);
    CHECK(s.stl()->placement().angle == original.angle);
    CHECK(s.stl()->placement().xyScale == original.xyScale);
    CHECK(QString::fromStdString(s.stl()->name()).startsWith("STL"));
}

TEST_CASE("a truncated file imports its intact faces with a warning; a cancelled render adds nothing")
{
    StlRun s;
    // A binary STL file has an 80-byte header, a 4-byte face count and 50 bytes a face. The cut
    // therefore keeps ten whole faces and 7 bytes of the eleventh.
    stlfixtures::runPython(R"(
d = sys.argv[1]
normals, corners = box(10, 20, 30)
full = write(d + '/box.stl', normals, corners)
open(d + '/cut.stl', 'wb').write(full[:84 + 50 * 10 + 7])
# Enough facets that the render is still running when Cancel is pressed.
rng = np.random.default_rng(3)
c = (rng.uniform(0, 100, (300000, 1, 3)) + rng.uniform(0, 0.5, (300000, 3, 3))).astype(np.float32)
write(d + '/many.stl', np.zeros((len(c), 3)), c)
)",
                           {s.dir.path()});
    s.file = qpath(s.dir.file("cut.stl"));
    const CommandResult cut = s.runDocked("ImportStl", [&] {
        REQUIRE(s.pane());
        CHECK(s.model()->componentCount() == 1);
        s.click("doneButton");
    });
    CHECK(cut.status == CommandResult::Ok);
    // The import still succeeds; the warning travels in the result's message and is also shown to
    // the user in a box.
    CHECK(cut.message == "The file ends inside face 11; 10 faces were imported.");
    CHECK(s.d.boxes().contains("Warning: The file ends inside face 11; 10 faces were imported."));
    CHECK(s.model()->componentCount() == 1);

    s.file = qpath(s.dir.file("many.stl"));
    bool cancelled = false;
    // On the heap and owned by the application, because it has to delete itself from its own slot.
    // deleteLater puts that off until the slot has returned.
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [&, timer] {
        // The window keeps a progress dialog of its own for the model.
        QProgressDialog* dialog = nullptr;
        // Told apart by its title, since the window may hold more than one progress dialog.
        for (auto* candidate : s.d.window().findChildren<QProgressDialog*>())
            if (candidate->windowTitle() == "Rendering 3D Model")
                dialog = candidate;
        if (!dialog)
            return;
        // What its Cancel button sends; the button exists only once the dialog has shown.
        emit dialog->canceled();
        cancelled = true;
        timer->stop();
        timer->deleteLater();
    });
    timer->start();
    // Run without runDocked: the cancel comes during the render, before there is a pane for a body
    // to work on.
    const CommandResult r = s.d.run("ImportStl");
    CHECK(cancelled);
    // A cancelled render counts as ended by the user, with no message, unlike a cancelled file
    // prompt, which gives an error.
    CHECK(r.status == CommandResult::Ended);
    CHECK(r.message.empty());
    // The one component is the box from the truncated file, and the one undo entry below is its
    // own.
    CHECK(s.model()->componentCount() == 1);
    CHECK(s.d.undoNames() == QStringList{"Create 3D Component"});
}
