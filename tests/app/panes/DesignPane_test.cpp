// The Design tab on a window stand-in: which buttons and boxes a selection shows, the read-outs,
// the typed sizes and corner types with their single "Change Geometry" entries and their error
// boxes, and the open-vector menu.

#include "panefixture.h"

#include "panes/LinkLabel.h"

#include "layerui/LayerList.h"

#include "shell/QuarvelApp.h"

#include "cad2d/text/TextGeometry.h"

#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace panetests;

namespace {

// The commands of other parts of the program that the table needs: two booleans that can run on
// two or more vectors, two that never can, and Join on open vectors.
void fakeCommands(PaneWindow& window, bool booleansRun)
{
    // Takes the flag by value, because the predicate lives on in the window's registry after this
    // function has returned. With the flag set, one selected vector answers false and two answer
    // true.
    auto twoOrMore = [booleansRun](CADDoc* doc) { return booleansRun && doc->selectionCount() >= 2; };
    // Assigning the whole registry drops whatever an earlier call put there, so each table row
    // starts from these five commands only.
    window.fakeRegistry = {
        {"BooleanWeld", twoOrMore},
        {"BooleanSubtraction", twoOrMore},
        {"BooleanUnion", [](CADDoc*) { return false; }},
        {"BooleanIntersection", [](CADDoc*) { return false; }},
        {"Join",
         [](CADDoc* doc) {
             // One open vector among the selected ones is enough; an empty selection falls through
             // to false.
             for (const auto& e : doc->selectedElements())
                 if (e->geometry()->isOpen())
                     return true;
             return false;
         }},
    };
}

} // namespace

// Turns each button into "object name:command:tooltip" and compares the whole list at once, so a
// missing, extra, renamed or moved button fails. A new button needs its line here at its place in
// the order.
TEST_CASE("design pane: 36 command buttons in their order, as icon buttons that never take the focus")
{
    PaneFixture f;
    const QStringList expected = {
        "newCircle:CreateCircle:Create Circle",
        "newRectangle:CreateRectangle:Create Rectangle",
        "newPolyline:CreatePolyline:Create Polyline",
        "newPolygon:CreatePolygon:Create Polygon",
        "newCurve:CreateCurve:Create Curve",
        "newText:CreateText:Create Text",
        "jobSetup:JobSetup:Job Setup",
        "notes:Notes:File Notes",
        "grid:GridSetup:Set Grid",
        "background:BackgroundSetup:Set Background",
        "measure:Measure:Measure",
        "importButton:Import2d:Import",
        "traceButton:Trace:Trace Image",
        "libraryButton:Library:Library",
        "booleanUnion:BooleanUnion:Boolean Union",
        "booleanIntersection:BooleanIntersection:Boolean Intersection",
        "booleanSubtraction:BooleanSubtraction:Boolean Subtraction",
        "booleanWeld:BooleanWeld:Weld",
        "move:Move:Move",
        "scale:Scale:Scale",
        "rotate:Rotate:Rotate",
        "mirrorHorizontal:MirrorHorizontal:Mirror Horizontal",
        "mirrorVertical:MirrorVertical:Mirror Vertical",
        "offset:Offset:Offset Vectors",
        "filletAll:Smooth:Fillet All",
        "align:Align:Align Vectors",
        "group:Group:Group Vectors",
        "ungroup:Ungroup:Ungroup Vectors",
        "editNode:EditNode:Node Edit",
        "join:Join:Join Vectors",
        "fillet:Fillet:Corner Tool",
        "tabs:Tabs:Edit Tabs",
        "trim:Trim:Trim Vectors",
        "linearArray:LinearArray:Linear Array",
        "circularArray:CircularArray:Circular Array",
        "nest:Nest:Nest Vectors",
    };
    QStringList actual;
    // Captures what stands between the brackets of the style sheet's url(...). QFile::exists also
    // understands Qt resource paths that begin with ":/", so an icon built into the program can be
    // checked the same way as one on disk.
    const QRegularExpression image("border-image:url\\(([^)]+)\\)");
    for (const DesignPane::CommandButton& b : f.pane->commandButtons()) {
        actual << b.button->objectName() + ":" + b.command + ":" + b.button->toolTip();
        CHECK(b.button->text().isEmpty());
        // A button that took the focus would end the editing of a size field as soon as it was
        // pressed.
        CHECK(b.button->focusPolicy() == Qt::NoFocus);
        CHECK(b.button->toolTipDuration() == 2000);
        const QRegularExpressionMatch icon = image.match(b.button->styleSheet());
        REQUIRE(icon.hasMatch());
        CHECK_MESSAGE(QFile::exists(icon.captured(1)), icon.captured(1).toStdString());
        CHECK(b.button->styleSheet().contains("width: 32px; height: 32px;"));
    }
    CHECK(actual == expected);
    CHECK(f.pane->objectName() == "DesignPane");
    CHECK(f.pane->windowTitle() == "Form");
}

TEST_CASE("design pane: buttons follow commandAvailable and boxes the selection count")
{
    PaneFixture f;
    auto text = f.add(TextGeometry::create(QTransform::fromTranslate(0, 0), "Hi", QFont("Roboto"), 10, 0));
    auto a = f.add(doctests::square(0, 0)->geometry());
    auto b = f.add(doctests::square(20, 0)->geometry());
    auto open = f.add(doctests::openLine(40, 0)->geometry());

    // One row of the table: what is selected, whether the faked booleans may run, and what the
    // pane must then show. In boxes a letter stands for a visible box and x for a hidden one, so
    // "xxxBTEN" means that the first three are hidden.
    struct Case
    {
        const char* name;
        QVector<std::shared_ptr<DocElementEx>> selection;
        bool booleansRun;
        // setup, import, parameter, boolean, transform, edit, info
        QString boxes;
        QString numSelected;
        QString openSelected;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, true, "SIxxxxx", "0 Vectors", "0 Vectors"},
        {"one text", {text}, true, "xxxxTEN", "1 Vectors", "0 Vectors"},
        {"two closed shapes, weld and subtraction can run",
         {a, b},
         true,
         "xxxBTEN",
         "2 Vectors",
         "0 Vectors"},
        {"two closed shapes, no boolean can run", {a, b}, false, "xxxxTEN", "2 Vectors", "0 Vectors"},
        {"one open path", {open}, true, "xxxxTEN", "1 Vectors", "<a href=\"open-vectors\">1 Vectors</a>"},
    };
    const std::vector<const char*> boxNames = {"setupBox",     "importBox",   "parameterBox",  "booleanBox",
                                               "transformBox", "editModeBox", "selectionGroup"};
    for (const Case& c : cases) {
        CAPTURE(c.name);
        // The registry has to be in place before the selection changes, because the pane asks it
        // while refreshing.
        fakeCommands(f.window, c.booleansRun);
        f.select(c.selection);
        // Refreshes directly, since the selection may not differ from the one before: the two rows
        // with the closed shapes select the same pair and differ only in what the registry
        // answers.
        f.pane->onSelectionChanged();
        const int n = c.selection.size();
        for (const DesignPane::CommandButton& b : f.pane->commandButtons()) {
            CAPTURE(b.command.toStdString());
            // Tabs is the exception: its button follows the selection count and not the window's
            // answer, so it shows for any non-empty selection.
            const bool expected = b.command == "Tabs" ? n > 0 : f.window.commandAvailable(b.command, {});
            // Asks isHidden rather than isVisible, because a child of a window that is not on
            // screen is never visible, whatever the pane decided about it.
            CHECK(b.button->isHidden() == !expected);
        }
        QString boxes;
        // The index picks the box and its letter together. For two closed shapes that can be
        // welded, indexes 0 to 2 are hidden and give "xxx", and 3 to 6 give "BTEN".
        for (std::size_t i = 0; i < boxNames.size(); ++i)
            boxes += f.widget(boxNames[i])->isHidden() ? QChar('x') : QString("SIPBTEN")[int(i)];
        CHECK(boxes == c.boxes);
        CHECK(f.text("numSelected") == c.numSelected);
        CHECK(f.text("openSelected") == c.openSelected);
        CHECK(f.text("selectedSize") == (n == 0 ? "-" : f.text("selectedSize")));
    }

    // The shape commands of this program are registered: nothing selected shows them.
    f.select({});
    f.pane->onSelectionChanged();
    CHECK_FALSE(f.widget("newRectangle")->isHidden());
    CHECK_FALSE(f.widget("newCircle")->isHidden());
    CHECK_FALSE(f.widget("newPolygon")->isHidden());
    // A name nobody registers keeps its button hidden.
    CHECK(f.widget("nest")->isHidden());
    CHECK(f.text("selectedSize") == "-");
}

TEST_CASE("design pane: buttons are asked again only on a refresh")
{
    PaneFixture f;
    bool nestRuns = false;
    // The predicate holds nestRuns by reference, so the answer can change later without touching
    // the registry. The button then shows when the pane last asked.
    f.window.fakeRegistry = {{"Nest", [&](CADDoc*) { return nestRuns; }}};
    auto a = f.add(doctests::square(0, 0)->geometry());
    f.select({a});
    CHECK(f.widget("nest")->isHidden());
    nestRuns = true;
    // Units, element edits of another kind: no new answer until the selection changes.
    f.doc->setDisplayMM(false);
    CHECK(f.widget("nest")->isHidden());
    // Selecting nothing in between makes the second select a real change, and that is what makes
    // the pane ask again.
    f.select({});
    f.select({a});
    CHECK_FALSE(f.widget("nest")->isHidden());
}

TEST_CASE("design pane: a 50 x 20 mm rectangle in millimetre and inch documents")
{
    for (const bool metric : {true, false}) {
        CAPTURE(metric);
        // A new fixture for each unit, so that the unit is set before the rectangle is selected
        // and the fields are filled in it from the start.
        PaneFixture f;
        f.doc->setDisplayMM(metric);
        auto rectangle = f.addRectangle();
        f.select({rectangle});
        CHECK_FALSE(f.widget("parameterBox")->isHidden());
        for (const char* shown : {"width", "height", "radius", "cornerType", "widthUnits", "cornerTypeLabel"})
            CHECK_MESSAGE(!f.widget(shown)->isHidden(), shown);
        CHECK(f.widget("numSides")->isHidden());
        CHECK(f.widget("numSidesLabel")->isHidden());
        // A square-cornered rectangle shows its radius row but keeps it disabled; the row is
        // hidden only for shapes that have no use for it.
        CHECK_FALSE(f.widget("radius")->isEnabled());
        CHECK(f.child<QComboBox>("cornerType")->currentIndex() == 0);
        if (metric) {
            // Millimetre fields carry three decimals and the size read-out two.
            CHECK(f.text("width") == "50.000");
            CHECK(f.text("height") == "20.000");
            CHECK(f.text("radius") == "3.000");
            CHECK(f.text("widthUnits") == "mm");
            CHECK(f.text("selectedSize") == "50.00 x 20.00");
        } else {
            // 50 / 25.4 = 1.9685 and 20 / 25.4 = 0.7874. Inch fields carry four decimals and the
            // read-out three, hence 1.969 and 0.787 below.
            CHECK(f.text("width") == "1.9685");
            CHECK(f.text("height") == "0.7874");
            CHECK(f.text("radiusUnits") == "in");
            CHECK(f.text("selectedSize") == "1.969 x 0.787");
        }
    }

    // Switching the units while the rectangle stays selected rewrites fields and read-out at once.
    PaneFixture f;
    auto rectangle = f.addRectangle();
    f.select({rectangle});
    REQUIRE(f.text("selectedSize") == "50.00 x 20.00");
    f.doc->setDisplayMM(false);
    CHECK(f.text("width") == "1.9685");
    CHECK(f.text("heightUnits") == "in");
    CHECK(f.text("selectedSize") == "1.969 x 0.787");
}

TEST_CASE("design pane: circles and polygons show their rows; other shapes hide the box")
{
    PaneFixture f;
    auto circle = f.add(CircleGeometry::create(0, 0, 12.5));
    auto polygon = f.add(RegularPolygonGeometry::create(6, {}, Point2d(0, 0), 10, 0));
    auto open = f.add(doctests::openLine(0, 0)->geometry());

    f.select({circle});
    CHECK_FALSE(f.widget("parameterBox")->isHidden());
    CHECK(f.widget("width")->isHidden());
    CHECK(f.widget("cornerType")->isHidden());
    CHECK(f.widget("numSides")->isHidden());
    CHECK_FALSE(f.widget("radius")->isHidden());
    // Unlike the rectangle with square corners, a circle can always have its radius edited.
    CHECK(f.widget("radius")->isEnabled());
    CHECK(f.text("radius") == "12.500");

    f.select({polygon});
    CHECK_FALSE(f.widget("numSides")->isHidden());
    CHECK(f.widget("height")->isHidden());
    CHECK(f.text("numSides") == "6");
    CHECK(f.text("radius") == "10.000");

    f.select({open});
    CHECK(f.widget("parameterBox")->isHidden());
    // The polygon's rows were showing just before. They must be hidden themselves and not merely
    // disappear along with their box, because isHidden does not look at the parent.
    CHECK(f.widget("radius")->isHidden());
    CHECK(f.widget("numSides")->isHidden());
}

TEST_CASE("design pane: typed sizes push one Change Geometry entry, or nothing when nothing changes")
{
    PaneFixture f;
    auto rectangle = f.addRectangle();
    f.select({rectangle});
    // Keeps the geometry object itself. Comparing pointers later tells an untouched element from
    // one that was given an equal copy.
    const ElementGeometryPtr before = rectangle->geometry();
    // Counted after the setup, so the subcases measure only what their own typing adds. doctest
    // runs the case from its top for each subcase, so none of them sees another's edits.
    const int entries = f.undoNames().size();

    SUBCASE("the same width logs and pushes nothing")
    {
        CapturedLog log;
        // "50" differs from the shown "50.000" as text but not as a value, so this must count as
        // no change.
        f.type("width", "50");
        CHECK(f.undoNames().size() == entries);
        CHECK(rectangle->geometry() == before);
        CHECK(log.out.str() == "info|DesignPane::applyParameters- No change to geometry\n");
    }
    SUBCASE("a new width, with the radius of the disabled row stored for the next rectangle")
    {
        // Any value other than the 3 in the radius field would do: finding 3 afterwards proves
        // that applying the width stored the field's radius, although its row is disabled.
        QuarvelApp::instance()->setLastRectangleRadius(9);
        f.type("width", "80");
        REQUIRE(f.undoNames().size() == entries + 1);
        CHECK(f.undoNames().last() == "Change Geometry");
        const auto* r = dynamic_cast<const RectangleGeometry*>(rectangle->geometry().get());
        REQUIRE(r);
        CHECK(r->width() == 80);
        CHECK(r->height() == 20);
        // The rectangle grows about its centre: with a width of 80 it reaches from x = 25 - 40 =
        // -15 to 25 + 40 = 65.
        CHECK(r->center() == Point2d(25, 10));
        CHECK(QuarvelApp::instance()->lastRectangleRadius() == 3);
        CHECK(f.recorded.boxes.isEmpty());
        // Undo gives the very geometry back.
        f.doc->undo();
        CHECK(rectangle->geometry() == before);
    }
    SUBCASE("an expression is evaluated in the document's units")
    {
        f.doc->setDisplayMM(false);
        // Typing waits until the field shows inches, so that the late rewrite cannot replace the
        // typed text.
        f.settle([&] { return f.text("width") == "1.9685"; });
        // 1 + 1 = 2 in, which is 50.8 mm. The height field shows 0.7874, and reading that text
        // back would give 19.99996 mm, so the exact comparison below shows that an untouched field
        // does not go through its rounded text.
        f.type("width", "1+1");
        const auto* r = dynamic_cast<const RectangleGeometry*>(rectangle->geometry().get());
        REQUIRE(r);
        CHECK(r->width() == doctest::Approx(50.8));
        // The untouched height reads back its exact millimetres.
        CHECK(r->height() == 20);
        CHECK(f.undoNames().size() == entries + 1);
    }
}

TEST_CASE("design pane: bad values show one box each and change nothing")
{
    PaneFixture f;
    auto rectangle = f.addRectangle();
    auto polygon = f.add(RegularPolygonGeometry::create(6, {}, Point2d(0, 0), 10, 0));
    const int entries = f.undoNames().size();

    SUBCASE("width 0, while the box's focus finishes the editing of another field")
    {
        f.select({rectangle});
        const ElementGeometryPtr before = rectangle->geometry();
        int fired = 0;
        f.recorded.onBox = [&] {
            // Only the first box sends the signal. Without the counter, a pane that answered with
            // a second box would start the same round again without end.
            if (fired++ == 0)
                emit f.field("height")->editingFinished();
        };
        f.type("width", "0");
        // The width is still 0 when the height field reports its end of editing, yet the user must
        // see a single box.
        CHECK(f.recorded.boxes == QStringList{"Error: 'Width' must be between 0.001 and 10000.000 mm"});
        CHECK(rectangle->geometry() == before);
        CHECK(f.undoNames().size() == entries);
        // The limits below and above: 0.001 and 10000 are taken.
        f.recorded.onBox = nullptr;
        f.type("width", "0.001");
        CHECK(f.recorded.boxes.size() == 1);
        f.type("width", "10000.001");
        CHECK(f.recorded.boxes.size() == 2);
        f.type("width", "10000");
        CHECK(f.recorded.boxes.size() == 2);
        // Of the three widths typed since, 0.001 and 10000 each push an entry and 10000.001 pushes
        // none, so both limits belong to the range.
        CHECK(f.undoNames().size() == entries + 2);
    }
    SUBCASE("Return in a field applies once: one box for a bad value")
    {
        f.select({rectangle});
        QLineEdit* width = f.field("width");
        width->setText("-5");
        // QLineEdit reports Return and the end of editing as separate signals; a pane that applied
        // on both would show two boxes.
        QTest::keyClick(width, Qt::Key_Return);
        CHECK(f.recorded.boxes == QStringList{"Error: 'Width' must be between 0.001 and 10000.000 mm"});
    }
    SUBCASE("inch limits")
    {
        f.doc->setDisplayMM(false);
        f.select({rectangle});
        // 1000.5 would pass the millimetre limit of 10000, so the box shows that the limit changes
        // with the document's units.
        f.type("height", "1000.5");
        CHECK(f.recorded.boxes == QStringList{"Error: 'Height' must be between 0.001 and 1000.000 in"});
        CHECK(f.undoNames().size() == entries);
    }
    SUBCASE("2 sides")
    {
        f.select({polygon});
        const ElementGeometryPtr before = polygon->geometry();
        f.type("numSides", "2");
        CHECK(f.recorded.boxes == QStringList{"Error: 'Number of Sides' must be between 3 and 50"});
        CHECK(polygon->geometry() == before);
        f.type("numSides", "51");
        CHECK(f.recorded.boxes.size() == 2);
        // Both limits are allowed values: 3 is taken right after 2 and 51 were refused, and the
        // box count stays at 2.
        f.type("numSides", "3");
        CHECK(f.recorded.boxes.size() == 2);
        const auto* p = dynamic_cast<const RegularPolygonGeometry*>(polygon->geometry().get());
        REQUIRE(p);
        CHECK(p->numSides() == 3);
        CHECK(f.undoNames().last() == "Change Geometry");
    }
}

TEST_CASE("design pane: circle radius and polygon radius")
{
    PaneFixture f;
    auto circle = f.add(CircleGeometry::create(5, 5, 12.5));
    f.select({circle});
    f.type("radius", "20");
    const auto* c = dynamic_cast<const CircleGeometry*>(circle->geometry().get());
    REQUIRE(c);
    CHECK(c->radius() == 20);
    // A new radius must leave the circle where it is.
    CHECK(c->center() == Point2d(5, 5));
    CHECK(f.undoNames().last() == "Change Geometry");
}

TEST_CASE("design pane: the corner type")
{
    PaneFixture f;
    auto rectangle = f.addRectangle();
    f.select({rectangle});
    const int entries = f.undoNames().size();
    auto* corners = f.child<QComboBox>("cornerType");
    QStringList items;
    for (int i = 0; i < corners->count(); ++i)
        items << corners->itemText(i);
    // The order matters as well as the names, because the steps below choose by index: 0 is Square
    // and 1 is Fillet.
    CHECK(items == QStringList{"Square", "Fillet", "Chamfer", "Flipped Fillet", "Dogbone", "Tee"});
    REQUIRE_FALSE(f.widget("radius")->isEnabled());

    // Changing the index emits currentIndexChanged, and the pane applies the type at once, with no
    // Return or change of focus needed.
    corners->setCurrentIndex(1);
    REQUIRE(f.undoNames().size() == entries + 1);
    CHECK(f.undoNames().last() == "Change Geometry");
    const auto* r = dynamic_cast<const RectangleGeometry*>(rectangle->geometry().get());
    REQUIRE(r);
    CHECK(r->cornerType() == RectangleGeometry::Fillet);
    CHECK(f.widget("radius")->isEnabled());
    CHECK(f.widget("radiusLabel")->isEnabled());

    // The current type chosen again pushes nothing.
    f.settle([&] { return corners->currentIndex() == 1; });
    // Emitted by hand, because setCurrentIndex with the index already shown sends no signal and
    // would never reach the pane.
    emit corners->currentIndexChanged(1);
    CHECK(f.undoNames().size() == entries + 1);

    // Back to Square disables the row again.
    corners->setCurrentIndex(0);
    // One entry for Fillet and one for Square; the repeated choice in between added none.
    CHECK(f.undoNames().size() == entries + 2);
    CHECK_FALSE(f.widget("radius")->isEnabled());
}

TEST_CASE("design pane: the open-vector menu and the cutter-access link")
{
    PaneFixture f;
    bool joinable = false;
    // Besides answering, the test checks that the pane hands it its own window and document. It
    // reads joinable by reference, so the answer can be switched between menus.
    f.pane->setOpenVectorTest([&](CommandWindow* window, CADDoc* doc) {
        CHECK(window == &f.window);
        CHECK(doc == f.doc.get());
        return joinable;
    });
    auto* openSelected = f.child<QLabel>("openSelected");
    auto a = f.add(doctests::openLine(0, 0)->geometry());
    auto b = f.add(doctests::openLine(10, 0)->geometry());
    auto c = f.add(doctests::openLine(20, 0)->geometry());
    auto closed = f.add(doctests::square(40, 0)->geometry());

    f.select({closed});
    // The label holds no link while no open vector is selected, so the signal is sent directly:
    // even then no menu may open.
    emit openSelected->linkActivated("open-vectors");
    CHECK(f.recorded.menus.isEmpty());

    f.select({a, closed});
    // The closed square is selected too but is not counted.
    CHECK(f.pane->openCount() == 1);
    emit openSelected->linkActivated("open-vectors");
    // With a single open vector the second item is about closing it, and the false answer of the
    // test disables it. With several open vectors its place is taken by "Try to Join".
    CHECK(f.recorded.menus == QStringList{"Select Open Vectors|Close Vector (disabled)"});

    joinable = true;
    f.select({a, b, c});
    f.recorded.choose = "Try to Join";
    emit openSelected->linkActivated("open-vectors");
    CHECK(f.recorded.menus.last() == "Select Open Vectors|Try to Join");
    f.recorded.choose = "Select Open Vectors";
    emit openSelected->linkActivated("open-vectors");
    // Filtering leaves out the other calls the window recorded. The empty brackets show that both
    // commands are queued without arguments.
    CHECK(f.window.calls.filter("enqueue") ==
          QStringList{"enqueue Join[]", "enqueue SelectOpenVectorsFromCurrent[]"});

    // Unset, the test answers false.
    PaneFixture g;
    auto lone = g.add(doctests::openLine(0, 0)->geometry());
    g.select({lone});
    emit g.child<QLabel>("openSelected")->linkActivated("open-vectors");
    CHECK(g.recorded.menus == QStringList{"Select Open Vectors|Close Vector (disabled)"});

    // The link under the read-outs queues the cutter check on a left click only.
    auto* check = f.child<QLabel>("checkCutterAccess");
    CHECK(check->text() == "Check Cutter Access");
    CHECK(check->toolTip() == "Show a preview of how a cutter can fit into the selected vectors.");
    // Forgets the calls recorded so far, so that the next two checks see nothing but the clicks on
    // this label.
    f.window.calls.clear();
    QTest::mouseClick(check, Qt::RightButton);
    CHECK(f.window.calls.isEmpty());
    QTest::mouseClick(check, Qt::LeftButton);
    CHECK(f.window.calls == QStringList{"enqueue CheckCutter[]"});
}

TEST_CASE("design pane: a pressed button hides the simulation and runs its command")
{
    PaneFixture f;
    auto* rectangle = f.child<QPushButton>("newRectangle");
    // QPushButton emits clicked on release. The spy is still empty when the command has already
    // run, which shows that the pane acts on the press.
    QSignalSpy clicked(rectangle, &QPushButton::clicked);
    QTest::mousePress(rectangle, Qt::LeftButton);
    // The order counts: the simulation is hidden before the command runs, because a command may
    // wait for clicks in the design view.
    CHECK(f.window.calls == QStringList{"simulation 0", "run CreateRectangle[]"});
    CHECK(clicked.isEmpty());
    QTest::mouseRelease(rectangle, Qt::LeftButton);
}

TEST_CASE("design pane: a new document is followed, the former one no longer heard")
{
    PaneFixture f;
    doctests::DocFixture other;
    other.doc->setDisplayMM(true);
    auto rectangle = f.addRectangle();
    // The pane fetches its document from the window, so the window has to be switched before the
    // pane is told.
    f.window.doc = other.doc.get();
    f.pane->onNewDocument();
    CHECK(f.pane->document() == other.doc.get());
    CHECK(f.pane->layerList()->document() == other.doc.get());
    // Selects in the former document. The pane must keep showing the empty selection of the new
    // one, or it is still connected to the old.
    f.select({rectangle});
    CHECK(f.widget("parameterBox")->isHidden());
    CHECK(f.text("numSelected") == "0 Vectors");

    auto circle = DocElementEx::create("c", CircleGeometry::create(0, 0, 4));
    other.doc->addElement(circle);
    other.doc->setSelectedElements({circle});
    CHECK(f.text("numSelected") == "1 Vectors");
    CHECK(f.text("radius") == "4.000");
    // Going back connects once: a selection change refreshes twice (selectionChanged, then
    // selectedElementsChanged), not four times.
    f.window.doc = f.doc.get();
    // Called twice for the same document on purpose: a second set of connections would double the
    // count below.
    f.pane->onNewDocument();
    f.pane->onNewDocument();
    int asked = 0;
    // Counts how often the pane asks for this button. Installed after the calls above, so that
    // their own refreshes are not counted.
    f.window.fakeRegistry = {{"Nest", [&](CADDoc*) { return ++asked > 0; }}};
    // The rectangle selected earlier is still selected in this document, so clearing the selection
    // is a real change.
    f.select({});
    CHECK(asked == 2);
}

TEST_CASE("link label: looks like a link and consumes only left releases")
{
    QLabel label("go");
    int calls = 0;
    makeLinkLabel(&label, [&] { ++calls; });
    CHECK(label.cursor().shape() == Qt::PointingHandCursor);
    CHECK(label.styleSheet() == "QLabel { color: blue; text-decoration: underline; }");
    // The press alone does nothing; the action belongs to the release.
    QTest::mousePress(&label, Qt::LeftButton);
    CHECK(calls == 0);
    QTest::mouseRelease(&label, Qt::LeftButton);
    CHECK(calls == 1);
    QTest::mouseClick(&label, Qt::MiddleButton);
    CHECK(calls == 1);
    // Found as a child of the label, so the filter is owned by the label and goes with it.
    auto* filter = label.findChild<ClickFilter*>();
    REQUIRE(filter);
    // Events made by hand go straight to the filter, because only a direct call shows its return
    // value: true consumes the event, false passes it on to the label.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    CHECK(filter->eventFilter(&label, &release));
    CHECK_FALSE(filter->eventFilter(&label, &press));
    // The release handed to the filter directly also ran the action, which makes 1 + 1 = 2; the
    // press added nothing.
    CHECK(calls == 2);
}
