// A polyline and a text through the main window's own keys: Shift+L, three clicks on the view and
// Return; then Shift+T and the form's Done.
#include "textcommand.h"

#include "cad2d/PathGeometry.h"

#include "conditionwait.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

using namespace cmdtests;
using namespace textcmd;

// Each key press starts a command that waits for input, so the answers must be queued before the
// press. The two "waited" flags are read straight after keyClick: they are true only if the queued
// lambda ran inside that call and found a command waiting.
TEST_CASE("main window: Shift+L draws a polyline, Shift+T makes a text; one New Element each")
{
    CommandDriver d;
    d.setSnap(false, false);
    QuarvelWindow& window = d.window();
    QApplication::setActiveWindow(&window);
    // Qt delivers window shortcuts only to the active window, so the test stops here if activation
    // fails.
    REQUIRE(QTest::qWaitForWindowActive(&window, tsupport::kConditionWaitMs));
    window.view()->setFocus();

    bool polylineWaited = false;
    QTimer::singleShot(0, &window, [&] {
        polylineWaited = d.current() != nullptr;
        d.click({0, 0});
        d.click({10, 0});
        d.click({10, 10});
        d.key(Qt::Key_Return);
    });
    // Returns only after the queued clicks and Return have ended the command.
    QTest::keyClick(&window, Qt::Key_L, Qt::ShiftModifier);
    CHECK(polylineWaited);
    CHECK(d.current() == nullptr);

    bool textWaited = false;
    QTimer::singleShot(0, &window, [&] {
        textWaited = d.current() != nullptr;
        pressDone(d);
    });
    window.view()->setFocus();
    QTest::keyClick(&window, Qt::Key_T, Qt::ShiftModifier);
    CHECK(textWaited);
    CHECK(d.current() == nullptr);

    const CADDoc::ElementList elements = d.doc()->elements();
    REQUIRE(elements.size() == 2);
    // The polyline was drawn first, so it is element 0 and the text element 1.
    auto polyline = std::dynamic_pointer_cast<const PathGeometry>(elements[0]->geometry());
    REQUIRE(bool(polyline));
    CHECK(polyline->nodes().pointCount() == 3);
    // Return ends the path at the third click: no fourth node and no edge back to (0, 0).
    CHECK_FALSE(polyline->nodes().isClosed());
    CHECK(textOf(elements[1])->text() == "Text");
    CHECK(d.undoNames() == QStringList{"New Element", "New Element"});
    CHECK(d.boxes().isEmpty());
}
