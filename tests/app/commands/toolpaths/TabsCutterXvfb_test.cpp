// "Tabs" and "CheckCutter" in the main window on a real X display: tabs placed by mouse clicks on
// the view end as one "Edit tabs" entry, and the cutter's preview shows on screen red inside a
// square and not in its corners, which the cutter cannot reach.

#include "cutterchecktests.h"

#include "../edit/edittests.h"
#include "../support/CommandDriver.h"

#include "commands/toolpaths/CmdTabs.h"
#include "document/CADDoc.h"

#include "conditionwait.h"
#include "picturepath.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

using namespace cmdtests;
using namespace cuttertests;
using namespace edittests;

namespace {

void clickAt(CommandDriver& d, QPointF mm)
{
    QTest::mouseMove(d.view()->viewport(), d.pixelAt(mm));
    QTest::mouseClick(d.view()->viewport(), Qt::LeftButton, Qt::NoModifier, d.pixelAt(mm));
}

QColor screenColour(const QImage& shot, CommandDriver& d, QPointF mm)
{
    const QPoint global = d.view()->viewport()->mapToGlobal(d.pixelAt(mm));
    return shot.pixelColor(global);
}

} // namespace

TEST_CASE("Tabs and CheckCutter under Xvfb: clicks on the view, and the preview on screen")
{
    const char* childFlag = "QUARVEL_TABS_XVFB_CHILD";
    if (qEnvironmentVariableIsSet(childFlag)) {
        CommandDriver d;
        d.window().resize(1200, 800);
        d.window().show();
        REQUIRE(QTest::qWaitForWindowExposed(&d.window(), 120000));
        d.view()->centerOn(20, 20);
        const auto a = pathElement({{10, 10}, {30, 10}, {30, 30}, {10, 30}, {10, 10}}, true);
        d.doc()->addElements({a});
        d.doc()->setSelectedElements({a});
        const QStringList before = d.undoNames();

        d.run("Tabs", [&] {
            clickAt(d, {20, 9});
            clickAt(d, {31, 20});
            auto* ok = d.dockedForm() ? d.dockedForm()->findChild<QPushButton*>("okButton") : nullptr;
            REQUIRE(ok);
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        CHECK(a->geometry()->tabs().size() == 2);
        QStringList expected = before;
        expected << "Edit tabs";
        CHECK(d.undoNames() == expected);

        QImage shot;
        bool shown = false;
        d.run("CheckCutter", [&] {
            REQUIRE(cutterCommand()->previewItems().size() == 1);
            // The screen is read again until the preview shows at its middle: a busy X server
            // may take a while to show what was painted.
            d.view()->viewport()->repaint();
            QElapsedTimer clock;
            clock.start();
            for (;;) {
                QCoreApplication::processEvents();
                QGuiApplication::sync();
                shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
                const QColor middle = screenColour(shot, d, QPointF(20, 20));
                shown = middle.red() > middle.green() + 60;
                if (shown || clock.elapsed() > tsupport::kConditionWaitMs)
                    break;
                QThread::msleep(20); // a poll of the server's picture, not a wait for an outcome
            }
            d.key(Qt::Key_Escape);
        });
        REQUIRE_FALSE(shot.isNull());
        if (tsupport::PicturesKept())
            CHECK(shot.save(tsupport::PicturePath({}, "cutter-check-square.png")));
        CHECK_MESSAGE(shown, "the screen did not show the preview's red at its middle within ",
                      tsupport::kConditionWaitMs / 1000, " s");
        for (QPointF inside : {QPointF(20, 20), QPointF(12, 20), QPointF(20, 28)}) {
            const QColor c = screenColour(shot, d, inside);
            CAPTURE(c.name().toStdString());
            CHECK(c.red() > c.green() + 60);
            CHECK(c.red() > c.blue() + 60);
        }
        // The corners stay the paper's colour: about 1.3 mm deep along the diagonal.
        for (QPointF corner :
             {QPointF(10.5, 10.5), QPointF(29.5, 10.5), QPointF(29.5, 29.5), QPointF(10.5, 29.5)}) {
            const QColor c = screenColour(shot, d, corner);
            CAPTURE(c.name().toStdString());
            CHECK(c.red() > 200);
            CHECK(c.green() > 200);
            CHECK(c.blue() > 200);
        }
        return;
    }

    REQUIRE_MESSAGE(!QStandardPaths::findExecutable("xvfb-run").isEmpty(), "xvfb-run is not installed");
    const tsupport::ProcessResult child =
        tsupport::RunUnderXvfb(childFlag, "Tabs and CheckCutter under Xvfb*");
    REQUIRE(child.finished);
    const QString out = QString::fromStdString(child.out);
    INFO(out.right(4000).toStdString());
    CHECK(child.exitCode == 0);
    CHECK(out.contains("Status: SUCCESS!"));
}
