// One docked pane at a time in the left column, owned by the command that docked it.
#include "app/PaneDock.h"
#include "windowfixture.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>

using cmdtests::ScriptedCommand;
using windowtests::WindowFixture;

namespace {

// A pane taller than wide, so its width comes from the window and its height from itself.
QWidget* makePane()
{
    // Four line breaks make five lines, which gives the height. The pane starts without a parent:
    // a successful docking hands it over, while a refused one leaves it for the test to delete.
    auto* pane = new QLabel("pane\n\n\n\nform");
    return pane;
}

} // namespace

// Walks one dock through its states: held by a, where b is refused; empty after a undocks; held
// with a null owner; then emptied by deletion and by releasePane.
TEST_CASE("docking: misuse is refused with a box, word for word")
{
    WindowFixture f;
    QuarvelWindow& window = f.window;
    ScriptedCommand a({"DrawA", "AliasA"});
    ScriptedCommand b({"DrawB"});
    QStackedWidget* left = window.leftStack();
    // Page 0 shows while nothing is docked, page 1 while a pane is.
    CHECK(left->currentIndex() == 0);

    // QPointer turns null when the pane is destroyed, which is how the deferred deletion is seen
    // below.
    QPointer<QWidget> first = makePane();
    REQUIRE(window.dockPane(first, &a));
    CHECK(left->currentIndex() == 1);
    CHECK(window.dockArea()->widget() == first);
    CHECK(window.dock().owner() == &a);

    QPointer<QWidget> second = makePane();
    CHECK_FALSE(window.dockPane(second, &b));
    CHECK_FALSE(window.dock().undock(&b));
    // Releasing a pane owned by another command changes nothing and shows no box: three calls by b
    // leave just two messages. The messages use a command's first name, DrawA and not AliasA.
    window.releasePane(&b);
    CHECK(window.dock().pane() == first);
    CHECK(f.boxes.shown == QStringList{"ERROR: Command 'DrawB' tried to dock pane while 'DrawA' is active. ",
                                       "Error: 'DrawB' tried to undock pane owned by 'DrawA'"});
    // The misuse boxes have no parent.
    CHECK(f.boxes.parents == QList<QWidget*>{nullptr, nullptr});
    delete second.data();

    f.boxes.shown.clear();
    CHECK(window.dock().undock(&a));
    CHECK(left->currentIndex() == 0);
    CHECK(window.dock().pane() == nullptr);
    // The pane goes once control is back in the event loop.
    CHECK_FALSE(first.isNull());
    // Spins the event loop so the deferred deletion can run; the two minutes are an upper limit,
    // not a fixed wait.
    QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), 120000);

    // Once the dock is empty, its former owner is refused like anyone else, and a null command is
    // printed as 'nullptr'.
    CHECK_FALSE(window.dock().undock(&a));
    CHECK_FALSE(window.dock().undock(nullptr));
    CHECK(f.boxes.shown == QStringList{"Error: 'DrawA' tried to undock pane without ownership",
                                       "Error: 'nullptr' tried to undock pane without ownership"});

    f.boxes.shown.clear();
    QWidget* ownerless = makePane();
    // A null owner still occupies the dock, so it is the pane that decides whether the next
    // docking is refused.
    REQUIRE(window.dockPane(ownerless, nullptr));
    QWidget* third = makePane();
    CHECK_FALSE(window.dockPane(third, &a));
    CHECK(f.boxes.shown ==
          QStringList{"ERROR: Command 'DrawA' tried to dock pane while 'nullptr' is active. "});
    delete third;
    // A pane its command deletes directly undocks itself.
    delete ownerless;
    CHECK(window.dock().pane() == nullptr);
    CHECK(window.dock().owner() == nullptr);
    CHECK(left->currentIndex() == 0);
    CHECK(window.dockPane(makePane(), &b));
    window.releasePane(&b);
    CHECK(window.dock().pane() == nullptr);
    // The one message left is the refusal of the third pane; releasePane by the owner undocks
    // silently.
    CHECK(f.boxes.shown.size() == 1);
}

TEST_CASE("docking: an undocked pane that goes late leaves the next docking alone")
{
    WindowFixture f;
    QuarvelWindow& window = f.window;
    ScriptedCommand a({"DrawA"});
    ScriptedCommand b({"DrawB"});
    QPointer<QWidget> old = makePane();
    REQUIRE(window.dockPane(old, &a));
    // The old pane is now waiting for deletion, and no events run before the fresh one is docked,
    // so its destruction falls into b's docking.
    REQUIRE(window.dock().undock(&a));
    QWidget* fresh = makePane();
    REQUIRE(window.dockPane(fresh, &b));
    QTRY_VERIFY_WITH_TIMEOUT(old.isNull(), 120000);
    // The dock must not take the old pane's end for that of the current one, or b would lose its
    // pane, its ownership and the visible page.
    CHECK(window.dock().pane() == fresh);
    CHECK(window.dock().owner() == &b);
    CHECK(window.leftStack()->currentIndex() == 1);
}

TEST_CASE("docking: the pane keeps the width of the column as the window resizes")
{
    WindowFixture f;
    QuarvelWindow& window = f.window;
    ScriptedCommand a({"DrawA"});
    window.resize(900, 600);
    window.show();
    QWidget* pane = makePane();
    REQUIRE(window.dockPane(pane, &a));
    // Checked with no event loop turn after docking, so dockPane itself must have set the width.
    CHECK(pane->width() == window.dockArea()->viewport()->width());
    CHECK(pane->height() == pane->sizeHint().height());
    // From 900 the window first grows and then shrinks, so a pane that could only widen would fail
    // at 700.
    for (int width : {1300, 700}) {
        CAPTURE(width);
        window.resize(width, 600);
        QTRY_VERIFY_WITH_TIMEOUT(pane->width() == window.dockArea()->viewport()->width(), 120000);
        // Two zero widths would also be equal, so this keeps the comparison above meaningful.
        CHECK(window.dockArea()->viewport()->width() > 0);
    }
}
