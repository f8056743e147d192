// The X picture helper of the tests on a real X display: a drawn window agrees with Qt's rendering,
// a sliver of difference is let pass and a little more is not, and a picture that never comes or
// never does gives up with a report of what was waited for and what the last try saw.

#include "conditionwait.h"
#include "picturepath.h"
#include "testsupport.h"
#include "xshot.h"

#include <doctest/doctest.h>

#include <QPainter>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

namespace {

// White, with its first `marks` pixels (row by row) black once marked: what it draws from then on
// differs from what the screen kept in exactly that many pixels.
class MarkedWidget : public QWidget
{
public:
    int marks = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        for (int i = 0; i < marks; ++i)
            p.fillRect(i % width(), i / width(), 1, 1, Qt::black);
    }
};

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

TEST_CASE("X pictures under Xvfb: agreement with Qt's rendering, its threshold, and reports that say why")
{
    const char* childFlag = "QUARVEL_XSHOT_CHILD";
    if (qEnvironmentVariableIsSet(childFlag)) {
        MarkedWidget window;
        window.setFixedSize(100, 100); // 10000 pixels: 50 of them are the 0.5 % that no longer agrees
        window.show();
        REQUIRE(QTest::qWaitForWindowExposed(&window, tsupport::kConditionWaitMs));
        tsupport::TempDir dir;
        const QString png = QString::fromStdString(dir.file("shot.png"));

        const xshot::Shot drawn = xshot::takeDrawn(window, png);
        REQUIRE_MESSAGE(drawn.ready, drawn.report);
        CHECK(drawn.image.size() == QSize(100, 100));
        CHECK(drawn.report.empty());

        // From here Qt's rendering differs from the screen, which is not repainted.
        window.marks = 49;
        const xshot::Shot sliver = xshot::takeDrawn(window, png, 0);
        CHECK_MESSAGE(sliver.ready, sliver.report);
        window.marks = 50;
        const xshot::Shot more = xshot::takeDrawn(window, png, 0);
        CHECK_FALSE(more.ready);
        CHECK_FALSE(more.image.isNull());
        CAPTURE(more.report);
        CHECK(contains(more.report, "for the picture to agree with Qt's own rendering"));
        CHECK(contains(more.report, "pictures tried: 1, of which import failed for 0"));
        CHECK(contains(more.report, "0.50% of the pixels differ"));
        window.marks = 10000;
        CHECK(contains(xshot::takeDrawn(window, png, 0).report, "100.00% of the pixels differ"));

        // `import` cannot write into a folder that is not there.
        const QString nowhere = QString::fromStdString(dir.file("missing/shot.png"));
        const xshot::Shot failed = xshot::takeDrawn(window, nowhere, 0);
        CHECK_FALSE(failed.ready);
        CHECK(failed.image.isNull());
        CAPTURE(failed.report);
        CHECK(contains(failed.report, "of which import failed for 1"));
        CHECK(contains(failed.report, "import failed (exit code"));
        CHECK(contains(failed.report, nowhere.toStdString()));

        // A test's own condition names what it waits for and what it saw.
        const xshot::Shot own = xshot::takeUntil(
            window.winId(), png, "a red window",
            [](const QImage& shot, std::string& seen) {
                seen = "its corner is " + shot.pixelColor(0, 0).name().toStdString();
                return shot.pixelColor(0, 0) == Qt::red;
            },
            0);
        CHECK_FALSE(own.ready);
        CAPTURE(own.report);
        CHECK(contains(own.report, "for a red window"));
        CHECK(contains(own.report, "the last: its corner is #ffffff"));
        return;
    }

    REQUIRE_MESSAGE(!QStandardPaths::findExecutable("xvfb-run").isEmpty(), "xvfb-run is not installed");
    REQUIRE_MESSAGE(!QStandardPaths::findExecutable("import").isEmpty(), "ImageMagick is not installed");
    const tsupport::ProcessResult child = tsupport::RunUnderXvfb(childFlag, "X pictures under Xvfb*");
    REQUIRE(child.finished);
    const QString out = QString::fromStdString(child.out);
    INFO(out.right(4000).toStdString());
    CHECK(child.exitCode == 0);
    CHECK(out.contains("Status: SUCCESS!"));
}
