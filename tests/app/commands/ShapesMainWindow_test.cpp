// The shapes through the main window's own dispatch: a rectangle started by Shift+R and drawn
// with two clicks on its view, then a pentagon run by name with parameters.
#include "app/CommandDispatcher.h"
#include "support/CommandDriver.h"

#include "document/CADDoc.h"
#include "forms/draw/CreateRectangleForm.h"

#include "cad2d/RectangleGeometry.h"
#include "cad2d/RegularPolygonGeometry.h"

#include "conditionwait.h"

#include <doctest/doctest.h>

#include <QApplication>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

using namespace cmdtests;

TEST_CASE("main window: rectangles drawn on its view, one started by Shift+R, and a pentagon run by name "
          "land in its document")
{
    CommandDriver d;
    d.setSnap(false, false);
    QuarvelApp::instance()->setLastRectangleRadius(0);
    const CommandResult drawn = d.run("CreateRectangle", [&] {
        // The step form stands in the left column in place of the panes.
        CHECK(qobject_cast<CreateRectangleForm*>(d.dockedForm()));
        CHECK(d.window().leftStack()->currentIndex() == 1);
        d.click({-10, -5});
        d.click({10, 5});
    });
    CHECK(drawn.status == CommandResult::Ok);
    CHECK(d.window().leftStack()->currentIndex() == 0);

    // Shift+R, the rectangle's key: the command waits inside the key press, and the two clicks,
    // queued before it, are the user's.
    QuarvelWindow& window = d.window();
    QApplication::setActiveWindow(&window);
    REQUIRE(QTest::qWaitForWindowActive(&window, tsupport::kConditionWaitMs));
    window.view()->setFocus();
    bool waited = false;
    QTimer::singleShot(0, &window, [&] {
        waited = d.current() != nullptr;
        d.click({20, 0});
        d.click({30, 10});
    });
    QTest::keyClick(&window, Qt::Key_R, Qt::ShiftModifier);
    CHECK(waited);
    CHECK(d.current() == nullptr);

    const CommandResult scripted = d.window().runCommand("CreatePolygon", {"0", "0", "10", "5"});
    CHECK(scripted.status == CommandResult::Ok);

    const CADDoc::ElementList elements = d.doc()->elements();
    REQUIRE(elements.size() == 3);
    auto rect = std::dynamic_pointer_cast<const RectangleGeometry>(elements[0]->geometry());
    REQUIRE(bool(rect));
    CHECK(rect->boundingRect().left() == doctest::Approx(-10));
    CHECK(rect->boundingRect().right() == doctest::Approx(10));
    CHECK(rect->boundingRect().top() == doctest::Approx(-5));
    CHECK(rect->boundingRect().bottom() == doctest::Approx(5));
    auto keyed = std::dynamic_pointer_cast<const RectangleGeometry>(elements[1]->geometry());
    REQUIRE(bool(keyed));
    CHECK(keyed->boundingRect().left() == doctest::Approx(20));
    CHECK(keyed->boundingRect().right() == doctest::Approx(30));
    auto pentagon = std::dynamic_pointer_cast<const RegularPolygonGeometry>(elements[2]->geometry());
    REQUIRE(bool(pentagon));
    CHECK(pentagon->numSides() == 5);
    CHECK(pentagon->radius() == 10);
    const QStringList undo = d.undoNames();
    REQUIRE(undo.size() >= 3);
    CHECK(undo.mid(undo.size() - 3) == QStringList{"New Element", "New Element", "New Element"});
    CHECK(d.window().commands().log().size() >= 3);
    CHECK(d.boxes().isEmpty());
}
