// The picture buttons of the align and boolean forms on a real X display: in a screenshot taken
// by ImageMagick, the inside of every button holds more than one colour, so each picture was found
// and drawn.

#include "forms/edit/BooleanForm.h"
#include "forms/transform/AlignForm.h"

#include "formwidgets.h"
#include "picturepath.h"
#include "testsupport.h"
#include "xshot.h"

#include <doctest/doctest.h>

#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// Unique colours in a region of the image, by ImageMagick's own count.
int coloursIn(const QString& png, const QRect& r)
{
    QProcess p;
    // ImageMagick crops while reading when a geometry follows the file name:
    // "align.png[34x34+13+23]" is a 34 by 34 piece whose corner is at 13, 23.
    const QString region =
        QStringLiteral("%1[%2x%3+%4+%5]").arg(png).arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
    p.start(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%k"), region});
    // A program that cannot start, hangs or fails gives -1, which fails the caller's "more than 1"
    // check like a blank button does.
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return -1;
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed().toInt();
}

} // namespace

// Runs in two processes. Without the environment flag it checks the tools and starts the tests
// again under Xvfb with the flag set; that child takes the first branch and does the real work.
TEST_CASE("align and boolean forms under Xvfb: every picture button shows its picture")
{
    const char* childFlag = "QUARVEL_EDIT_FORM_PICTURES_CHILD";
    if (qEnvironmentVariableIsSet(childFlag)) {
        struct Shot
        {
            const char* name;
            std::unique_ptr<QWidget> form;
            std::vector<const char*> buttons;
        };
        std::vector<Shot> shots;
        shots.push_back(
            {"align",
             std::make_unique<AlignForm>(nullptr),
             {"centerH", "center", "centerV", "insideLeft", "insideTop", "insideBottom", "insideRight",
              "outsideLeft", "outsideTop", "outsideBottom", "outsideRight", "spaceHor", "spaceVertical"}});
        shots.push_back({"boolean",
                         std::make_unique<BooleanForm>(nullptr),
                         {"weld", "smartWeld", "union_2", "intersect", "subtract", "subtract2"}});
        tsupport::TempDir dir;
        for (Shot& s : shots) {
            const std::string name = s.name;
            CAPTURE(name);
            s.form->show();
            // A window not yet exposed has nothing painted to photograph.
            REQUIRE(QTest::qWaitForWindowExposed(s.form.get(), 120000));
            const QString png = tsupport::PicturePath(dir.path(), QString::fromStdString(name + ".png"));
            const xshot::Shot shot = xshot::takeDrawn(*s.form, png);
            REQUIRE_MESSAGE(shot.ready, shot.report);
            for (const char* button : s.buttons) {
                CAPTURE(button);
                const auto* b = formtests::child<QPushButton>(s.form.get(), button);
                // A caption would bring in a second colour by itself and hide a missing picture
                // from the count.
                CHECK(b->text().isEmpty());
                // Inside the frame a boolean button draws around its picture.
                const QRect inside =
                    QRect(b->mapTo(s.form.get(), QPoint(0, 0)), b->size()).adjusted(3, 3, -3, -3);
                // Guards against a collapsed button; after the six pixels taken off, it must be at
                // least 15 wide.
                REQUIRE(inside.width() > 8);
                REQUIRE(inside.height() > 8);
                CHECK(coloursIn(png, inside) > 1);
            }
            s.form->hide();
        }
        return;
    }

    REQUIRE_MESSAGE(!QStandardPaths::findExecutable("xvfb-run").isEmpty(), "xvfb-run is not installed");
    REQUIRE_MESSAGE(!QStandardPaths::findExecutable("import").isEmpty(), "ImageMagick is not installed");
    REQUIRE_MESSAGE(!QStandardPaths::findExecutable("identify").isEmpty(), "ImageMagick is not installed");
    // The trailing star matches the rest of this case's name, so a rename must keep the beginning
    // or change the filter too.
    const tsupport::ProcessResult child =
        tsupport::RunUnderXvfb(childFlag, "align and boolean forms under Xvfb*");
    REQUIRE(child.finished);
    const QString out = QString::fromStdString(child.out);
    INFO(out.right(4000).toStdString());
    CHECK(child.exitCode == 0);
    CHECK(out.contains("Status: SUCCESS!"));
}
