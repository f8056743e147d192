/*
 * Clicks a button of an ImUi dialog three times and follows the commands this puts into the main
 * window's queue until they have been dispatched. A replaced dispatch function notes name and
 * parameters instead of executing anything, so both the number and the content of the commands can
 * be compared.
 */
#include "../app/windowfixture.h"
#include "app/CommandDispatcher.h"

#include "app/QuarvelWindow.h"
#include "widgets/ImUi.h"

#include "conditionwait.h"

#include <doctest/doctest.h>

#include <QDialog>
#include <QPushButton>
#include <QTest>

TEST_CASE("an ImUi dialog on the main window queues its command once per click")
{
    windowtests::WindowFixture f;
    QuarvelWindow& window = f.window;
    QStringList ran;
    window.commands().setDispatch([&ran](QuarvelWindow*, const QString& name, const QStringList& parameters) {
        ran << name + "[" + parameters.join("|") + "]";
        return CommandResult();
    });

    QDialog dialog(&window);
    int passes = 0;
    {
        ImUi ui(&dialog, [&](ImUi* b) {
            ++passes;
            b->beginVertical(true, 20);
            b->title("Test Dialog");
            // The answer is true in the first of a click's two passes only, so one click adds one
            // command.
            if (b->button("Queue##queue"))
                window.enqueueCommand("ImUiProbe", QStringList{"x"});
            b->endVertical();
        });
        dialog.show();
        REQUIRE(QTest::qWaitForWindowExposed(&dialog, tsupport::kConditionWaitMs));
        auto* button = qobject_cast<QPushButton*>(ui.widget("button_1_queue"));
        REQUIRE(button);

        for (int click = 1; click <= 3; ++click) {
            QTest::mouseClick(button, Qt::LeftButton);
            CHECK(window.commands().queue().size() == click);
        }
        // One pass from the constructor and two for each click: 1 + 3 * 2 = 7.
        CHECK(passes == 1 + 3 * 2);
        CHECK(ran.isEmpty());
        // The window's own timer serves the queue.
        CHECK(QTest::qWaitFor([&] { return window.commands().queue().isEmpty(); }, 120000));
        CHECK(ran == QStringList{"ImUiProbe[x]", "ImUiProbe[x]", "ImUiProbe[x]"});
    }
    // The builder's scope has ended and its widgets went with it, while the dialog is still alive.
    CHECK(dialog.findChildren<QWidget*>().isEmpty());
}
