// The Design tab of the real main window: its rectangle button draws a rectangle with two clicks,
// the typed width changes it, and the open-vector menu and the cutter link queue their commands in
// the window's queue.

#include "../commands/support/CommandDriver.h"
#include "app/CommandDispatcher.h"

#include "commands/base/CommandManager.h"
#include "document/CADDoc.h"
#include "layerui/LayerList.h"
#include "panes/DesignPane.h"
#include "widgets/DialogRunner.h"

#include "cad2d/RectangleGeometry.h"

#include "conditionwait.h"
#include "scopedhook.h"

#include <doctest/doctest.h>

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

using cmdtests::CommandDriver;

namespace {

// Works the Design pane inside a real QuarvelWindow, with a CommandDriver of its own for each
// test. The tests find the pane below the window's left pane and reach its widgets by object name.
// A command gets to the window in two ways: pressing a button runs it at once and returns when it
// has ended, while the menu and the cutter link only put a request in the window's queue. Queue
// checks therefore follow directly on the action, before an event loop can serve the request.
DesignPane* designPane(QuarvelWindow& window)
{
    DesignPane* pane = window.leftPane()->findChild<DesignPane*>();
    REQUIRE(pane);
    return pane;
}

// Copies the names in queue order and removes nothing, so expectations grow from check to check
// within a test.
QStringList queued(const QuarvelWindow& window)
{
    QStringList names;
    for (const CommandRequest& request : window.commands().queue())
        names << request.name;
    return names;
}

} // namespace

TEST_CASE("design tab in the main window: the rectangle button, then a typed width")
{
    CommandDriver d;
    d.doc()->setDisplayMM(true);
    // Without snapping the clicks keep their own points, and the size below can be worked out from
    // them.
    d.setSnap(false, false);
    DesignPane* pane = designPane(d.window());
    CHECK(pane->document() == d.doc());
    CHECK(d.window().layerList() == pane->layerList());
    CHECK(pane->layerList()->document() == d.doc());
    auto* button = pane->findChild<QPushButton*>("newRectangle");
    REQUIRE(button);
    REQUIRE_FALSE(button->isHidden());

    // Shown first, so that finding it hidden after the press proves that the press hid it.
    d.window().setSimulationVisible(true);
    // The press runs the command, which waits for its two clicks inside the press.
    bool clicked = false;
    // Has to be scheduled before the press: a zero timer fires once an event loop runs, and here
    // that is the command's own wait.
    QTimer::singleShot(0, &d.window(), [&] {
        d.click(QPointF(-25, -10));
        d.click(QPointF(25, 10));
        clicked = true;
    });
    bool timedOut = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // If the clicks fail to finish the command, the press would never return. Ending all commands
    // releases it, and timedOut then fails the test instead of leaving it hanging.
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        timedOut = true;
        CommandManager::endAllCommands();
    });
    watchdog.start(CommandDriver::kRunLimitMs);
    QTest::mousePress(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton);
    watchdog.stop();
    REQUIRE_FALSE(timedOut);
    CHECK(clicked);
    CHECK_FALSE(d.window().simulationVisible());
    REQUIRE_FALSE(d.window().commands().log().isEmpty());
    CHECK(d.window().commands().log().last().name == "CreateRectangle");
    REQUIRE(d.doc()->selectionCount() == 1);
    const std::shared_ptr<DocElementEx> element = d.doc()->selectedElements().front();
    const auto* drawn = dynamic_cast<const RectangleGeometry*>(element->geometry().get());
    REQUIRE(drawn);
    // The clicked corners give 25 - (-25) = 50 by 10 - (-10) = 20.
    CHECK(drawn->width() == doctest::Approx(50));
    CHECK(drawn->height() == doctest::Approx(20));
    CHECK(d.undoNames().last() == "New Element");

    auto* width = pane->findChild<QLineEdit*>("width");
    REQUIRE(width);
    REQUIRE(tsupport::WaitUntil(
        [&] { return d.window().leftStack()->currentWidget() == d.window().leftPane(); }));
    REQUIRE(tsupport::WaitUntil([&] { return width->text() == "50.000"; }));
    // The typed digits must replace "50.000", not be added to it.
    width->selectAll();
    QTest::keyClicks(width, "80");
    QTest::keyClick(width, Qt::Key_Return);
    CHECK(d.undoNames().last() == "Change Geometry");
    CHECK(d.undoNames().count("Change Geometry") == 1);
    // Read from the element again, because an edit gives it another geometry object and drawn
    // still refers to the earlier one.
    const auto* typed = dynamic_cast<const RectangleGeometry*>(element->geometry().get());
    REQUIRE(typed);
    CHECK(typed->width() == 80);
    CHECK(typed->height() == doctest::Approx(20));
    CHECK(d.boxes().isEmpty());
    CHECK(tsupport::WaitUntil([&] { return width->text() == "80.000"; }));
}

TEST_CASE("design tab in the main window: the open-vector menu and the cutter link queue their commands")
{
    CommandDriver d;
    DesignPane* pane = designPane(d.window());
    // Replaces the window's own test with a plain count, so the two selected lines offer "Try to
    // Join" wherever their ends lie.
    pane->setOpenVectorTest([](CommandWindow*, CADDoc* doc) { return doc->selectionCount() > 1; });
    auto a = DocElementEx::create("a", doctests::openLine(0, 0)->geometry());
    auto b = DocElementEx::create("b", doctests::openLine(5, 5)->geometry());
    d.doc()->addElement(a);
    d.doc()->addElement(b);
    d.doc()->setSelectedElements({a, b});
    auto* open = pane->findChild<QLabel*>("openSelected");
    REQUIRE(open);
    CHECK(open->text() == "<a href=\"open-vectors\">2 Vectors</a>");

    // Taken from the queue before the window's timer can serve it: the checks run first.
    d.chooseInMenus << "Try to Join";
    emit open->linkActivated("open-vectors");
    CHECK(d.menus() == QStringList{"Select Open Vectors|Try to Join"});
    CHECK(queued(d.window()) == QStringList{"Join"});

    d.chooseInMenus << "Select Open Vectors";
    emit open->linkActivated("open-vectors");
    // Join is still there because nothing has served the queue between the two menus.
    CHECK(queued(d.window()) == QStringList{"Join", "SelectOpenVectorsFromCurrent"});

    auto* check = pane->findChild<QLabel*>("checkCutterAccess");
    REQUIRE(check);
    QTest::mouseClick(check, Qt::LeftButton);
    CHECK(queued(d.window()) == QStringList{"Join", "SelectOpenVectorsFromCurrent", "CheckCutter"});
}

TEST_CASE("design tab in the main window: the pane follows the document the window shows")
{
    CommandDriver d;
    DesignPane* pane = designPane(d.window());
    CADDoc* own = d.doc();
    // Declared after the driver and so destroyed before it, which is why the window gets its own
    // document back below.
    CADDoc other(QuarvelApp::instance());
    other.setDisplayMM(true);
    auto circle = DocElementEx::create("c", doctests::square(0, 0, 30)->geometry());
    other.addElement(circle);
    d.window().setDocument(&other);
    CHECK(pane->document() == &other);
    other.setSelectedElements({circle});
    CHECK(pane->findChild<QLabel*>("selectedSize")->text() == "30.00 x 30.00");
    d.window().setDocument(own);
    CHECK(pane->document() == own);
    // Nothing is selected in the first document, so the size of the other one's selection must be
    // gone.
    CHECK(pane->findChild<QLabel*>("selectedSize")->text() == "-");
}

// The window hands the tab Join's own test: "Try to Join" is offered enabled only when two ends
// lie within the join tolerance (0.1 mm at the driver's zoom).
TEST_CASE("design tab in the main window: Try to Join follows Join's own end test")
{
    CommandDriver d;
    DesignPane* pane = designPane(d.window());
    // The two positions straddle the tolerance: at 5.05 an end of the second line is near enough
    // to the first, at 5.5 none is.
    struct Row
    {
        double secondX;
        bool enabled;
    };
    for (const Row row : {Row{5.05, true}, Row{5.5, false}}) {
        CAPTURE(row.secondX);
        auto a = doctests::openLine(0, 0), b = doctests::openLine(row.secondX, 5);
        d.doc()->addElement(a);
        d.doc()->addElement(b);
        d.doc()->setSelectedElements({a, b});
        // Stays -1 if no menu opens or the item is missing, which fails both rows instead of
        // passing for "disabled".
        int seen = -1;
        tsupport::ScopedHook chooser(dialogrunner::setMenuChooser,
                                     [&](QMenu* menu, const QPoint&) -> QAction* {
                                         for (QAction* action : menu->actions())
                                             if (action->text() == "Try to Join")
                                                 seen = action->isEnabled() ? 1 : 0;
                                         // Choosing nothing queues no command, so the lines stay
                                         // as they are.
                                         return nullptr;
                                     });
        emit pane->findChild<QLabel*>("openSelected")->linkActivated("open-vectors");
        CHECK(seen == (row.enabled ? 1 : 0));
        // The next row must be judged on its own two lines alone.
        d.doc()->removeElement(CADDoc::ElementList{a, b});
    }
}
