// "BackgroundSetup" in the main window: loading, scaling, fading and dragging the picture under the
// design while the form is docked, and the one "Edit Background" entry the run leaves.
#include "../support/CommandDriver.h"
#include "xshot.h"

#include "commands/base/CommandPrompts.h"
#include "forms/BackgroundForm.h"

#include <doctest/doctest.h>

#include <QBuffer>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

using namespace cmdtests;

namespace {

// Looks the edit up by object name, at whatever depth it sits below the form. A wrong name stops
// the test case here, so callers may use the result without a check. The form itself must not be
// null.
QLineEdit* field(QWidget* form, const char* name)
{
    auto* edit = form->findChild<QLineEdit*>(name);
    REQUIRE(edit);
    return edit;
}

// Replaces the whole text of an edit as a user would. Without selectAll the new digits would be
// inserted into the old text: "2" typed at the end of "1.000" would give "1.0002". Return then
// ends the entry, so each call hands over one complete value.
void type(QWidget* form, const char* name, const QString& text)
{
    QLineEdit* edit = field(form, name);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

void click(QWidget* form, const char* name)
{
    auto* button = form->findChild<QPushButton*>(name);
    REQUIRE(button);
    button->click();
}

// A new QImage has undefined pixels, so the fill is needed. The colour is uniform and the tests
// tell pictures apart by size, which is why they use unequal sides such as 40 by 20.
QImage picture(int width, int height, Qt::GlobalColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace

TEST_CASE("BackgroundSetup: load, scale, fade and drag, then Done, is one entry undone at once")
{
    tsupport::TempDir dir;
    const QString png = QString::fromStdString(dir.file("wood.png"));
    REQUIRE(picture(40, 20, Qt::red).save(png));

    CommandDriver d;
    CADDoc* doc = d.doc();
    doc->setGridSpacing(5.0);
    d.setSnap(true, false);
    const BackgroundSettings before = doc->backgroundSettings();
    // Answers the file dialog with the saved picture, so that "load" can run without a user. The
    // lambda refers to png, which is declared before the driver and therefore outlives it.
    d.window().boxes().openFileName = [&](QWidget*, const QString&, const QString&, const QString&) {
        return png;
    };

    QString scaleAfterLoad;
    const CommandResult r = d.run("BackgroundSetup", [&] {
        QWidget* form = d.dockedForm();
        REQUIRE(qobject_cast<BackgroundForm*>(form));
        // The 3 is there to be lost: it differs from 1, so the "1.000" read after loading shows a
        // reset and not a value that was merely left alone.
        type(form, "scale", "3");
        click(form, "load"); // a new picture starts at scale 1 again
        // Copied out while the command still runs, because the form is no longer docked once run
        // returns.
        scaleAfterLoad = field(form, "scale")->text();
        type(form, "scale", "2");
        type(form, "opacity", "0.3");
        // The start snaps to the grid node at (10, 10); the picture then follows the bare pointer.
        d.drag({10.6, 10.4}, {30.6, 20.4});
        click(form, "done");
    });
    CHECK(r.status == CommandResult::Ok);
    CHECK(scaleAfterLoad == "1.000");
    CHECK(d.dockedForm() == nullptr);

    const BackgroundSettings after = doc->backgroundSettings();
    CHECK(after.image.size() == QSize(40, 20));
    CHECK(after.scale == 2.0);
    // 0.3 has no exact binary form, hence the tolerance; the scale of 2 has one and is compared
    // exactly.
    CHECK(after.opacity == doctest::Approx(0.3));
    CHECK(after.visible);
    // The drag runs from the snapped (10, 10) to the bare (30.6, 20.4), which is a move by (20.6,
    // 10.4). Snapping both ends to the 5 unit grid, or neither of them, would give (20, 10)
    // instead.
    CHECK(after.position.x() == doctest::Approx(20.6));
    CHECK(after.position.y() == doctest::Approx(10.4));
    // Five changes were made (scale, load, scale, opacity, drag), yet they share one entry, so the
    // single undo below has to revert them all.
    CHECK(d.undoNames() == QStringList{"Edit Background"});

    doc->undo();
    CHECK(doc->backgroundSettings() == before);
    // The size is compared on its own as well, so a picture left behind by undo shows up even if
    // it were not part of the equality above.
    CHECK(doc->backgroundSettings().image.size() == before.image.size());
    doc->redo();
    CHECK(doc->backgroundSettings() == after);
}

TEST_CASE("BackgroundSetup: Done without a change leaves no entry; Escape and Return end it as Done does, "
          "the selection kept")
{
    CommandDriver d;
    CADDoc* doc = d.doc();
    auto square = createCircleElement(0, 0, 5);
    doc->addElementToActiveLayer(square);
    // Gives the runs below a selection that they could lose; the shape of the element plays no
    // part.
    doc->setSelectedElements({square});

    CHECK(d.run("BackgroundSetup", [&] { click(d.dockedForm(), "done"); }).status == CommandResult::Ok);
    CHECK(d.undoNames().isEmpty());

    for (const int key : {Qt::Key_Escape, Qt::Key_Return}) {
        CAPTURE(key);
        // Starts as true so that the check fails if the body is not run at all.
        bool runningAfterKey = true;
        const CommandResult r = d.run("BackgroundSetup", [&] {
            d.key(key);
            // Read inside the body, straight after the key, to show that the key itself ended the
            // command and not the return from the body.
            runningAfterKey = d.dockedForm() != nullptr;
        });
        CHECK(r.status == CommandResult::Ok);
        CHECK_FALSE(runningAfterKey);
        CHECK(d.dockedForm() == nullptr);
        CHECK(doc->selectedElements() == CADDoc::ElementList{square});
        CHECK(d.undoNames().isEmpty());
        CHECK(d.boxes().isEmpty());
    }
}

TEST_CASE("BackgroundSetup with a Base64 picture shows it as soon as the form is docked")
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    REQUIRE(buffer.open(QIODevice::WriteOnly));
    // The format has to be named here, since a buffer has no file name whose suffix could tell it.
    REQUIRE(picture(12, 34, Qt::blue).save(&buffer, "PNG"));
    const QString base64 = QString::fromLatin1(bytes.toBase64());

    CommandDriver d;
    QSize shownSize;
    bool visible = false;
    const CommandResult r = d.run("BackgroundSetup", {base64}, [&] {
        // Read before anything is clicked, so the parameter alone must have put the picture into
        // the document.
        shownSize = d.doc()->backgroundSettings().image.size();
        visible = d.doc()->backgroundSettings().visible;
        click(d.dockedForm(), "done");
    });
    CHECK(r.status == CommandResult::Ok);
    CHECK(shownSize == QSize(12, 34));
    CHECK(visible);
    // Showing the picture passed as parameter already counts as a change, so Done leaves an entry
    // though nothing was edited in the form.
    CHECK(d.undoNames() == QStringList{"Edit Background"});

    // A parameter that is no picture is passed over in silence.
    const CommandResult ignored =
        d.run("BackgroundSetup", {"not a picture"}, [&] { click(d.dockedForm(), "done"); });
    CHECK(ignored.status == CommandResult::Ok);
    // This is still the entry of the first run; the second one added none.
    CHECK(d.undoNames() == QStringList{"Edit Background"});
    CHECK(d.boxes().isEmpty());
}

TEST_CASE("BackgroundSetup under Xvfb: the picture at opacity 1 is blended half over the canvas")
{
    const char* childFlag = "QUARVEL_BACKGROUND_XVFB_CHILD";
    // The test case plays two parts. Without the variable it starts at the bottom and runs itself
    // again under Xvfb; with it, this branch does the drawing and comparing.
    if (qEnvironmentVariableIsSet(childFlag)) {
        tsupport::TempDir dir;
        // Four by three pixels of distinct colours, 5 mm each at scale 5: blocks of 50 screen pixels.
        QImage small(4, 3, QImage::Format_RGB32);
        const QRgb colours[] = {0xd01010, 0x10a040, 0x2040e0, 0xe0c020, 0x808080, 0x101010,
                                0xf0f0f0, 0x30c0c0, 0xc030c0, 0x604020, 0x206040, 0xa0a0f0};
        // Fills row by row, four pixels to a row: i = 5 lands on column 1 of row 1. The format
        // ignores alpha, so the colours leave it out.
        for (int i = 0; i < 12; ++i)
            small.setPixel(i % 4, i / 4, colours[i]);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        REQUIRE(buffer.open(QIODevice::WriteOnly));
        REQUIRE(small.save(&buffer, "PNG"));
        const std::string smallPng = dir.file("small.png");
        REQUIRE(small.save(QString::fromStdString(smallPng)));

        CommandDriver d;
        QuarvelWindow& window = d.window();
        REQUIRE(QTest::qWaitForWindowExposed(&window, 120000));
        const CommandResult r = d.run("BackgroundSetup", {QString::fromLatin1(bytes.toBase64())}, [&] {
            type(d.dockedForm(), "scale", "5");
            type(d.dockedForm(), "opacity", "1");
            click(d.dockedForm(), "done");
        });
        REQUIRE(r.status == CommandResult::Ok);
        REQUIRE(d.doc()->backgroundSettings().opacity == 1.0);

        // The same view without and with the picture.
        const QString without = QString::fromStdString(dir.file("without.png"));
        const QString with = QString::fromStdString(dir.file("with.png"));
        d.doc()->setBackgroundVisible(false);
        const xshot::Shot plain = xshot::takeDrawn(window, without);
        REQUIRE_MESSAGE(plain.ready, plain.report);
        d.doc()->setBackgroundVisible(true);
        const xshot::Shot pictured = xshot::takeDrawn(window, with);
        REQUIRE_MESSAGE(pictured.ready, pictured.report);

        QWidget* viewport = d.view()->viewport();
        // At scale 5 the picture is 20 wide and 15 high with its lower left corner at the origin,
        // so (0, 15) is its top left and (20, 0) its bottom right on screen. Both are mapped to
        // the window because the shots show the whole window.
        const QPoint corner = viewport->mapTo(&window, d.pixelAt({0.0, 15.0}));
        const QPoint far = viewport->mapTo(&window, d.pixelAt({20.0, 0.0}));
        const QRect area(viewport->mapTo(&window, QPoint(0, 0)), viewport->size());
        const std::string crop = std::to_string(area.width()) + "x" + std::to_string(area.height()) + "+" +
                                 std::to_string(area.x()) + "+" + std::to_string(area.y());
        // The "!" forces exactly this size; without it ImageMagick keeps the aspect ratio and
        // could miss the target by a pixel.
        const std::string size =
            std::to_string(far.x() - corner.x()) + "x" + std::to_string(far.y() - corner.y()) + "!";
        const std::string at = "+" + std::to_string(corner.x()) + "+" + std::to_string(corner.y());
        const std::string big = dir.file("big.png");
        const std::string reference = dir.file("reference.png");
        // The point filter keeps the blocks hard-edged. A smoothing filter would blend colours
        // along their borders, and those pixels would count as differences.
        REQUIRE(
            tsupport::RunProgram("convert", {smallPng, "-filter", "point", "-resize", size, big}).exitCode ==
            0);
        REQUIRE(tsupport::RunProgram(
                    "composite", {"-dissolve", "50", "-geometry", at, big, without.toStdString(), reference})
                    .exitCode == 0);
        const std::string a = dir.file("a.png"), b = dir.file("b.png");
        REQUIRE(tsupport::RunProgram("convert", {with.toStdString(), "-crop", crop, "+repage", a}).exitCode ==
                0);
        REQUIRE(tsupport::RunProgram("convert", {reference, "-crop", crop, "+repage", b}).exitCode == 0);
        // AE counts the pixels that differ by more than the fuzz and prints the number to stderr.
        // The exit code is not checked, since compare also returns non-zero for images that merely
        // differ.
        const tsupport::ProcessResult compared =
            tsupport::RunProgram("compare", {"-metric", "AE", "-fuzz", "2%", a, b, "null:"});
        const double differing = std::stod(compared.err);
        const double pixels = double(area.width()) * area.height();
        CAPTURE(differing);
        CAPTURE(pixels);
        CHECK(differing < 0.01 * pixels);
        // The picture did change the view where it lies.
        const tsupport::ProcessResult changed = tsupport::RunProgram(
            "compare", {"-metric", "AE", "-fuzz", "2%", with.toStdString(), without.toStdString(), "null:"});
        // For a picture of 200 by 150 screen pixels, more than 15000 must have changed.
        CHECK(std::stod(changed.err) > 0.5 * (far.x() - corner.x()) * (far.y() - corner.y()));
        // Keeps the child from going on to start a child of its own.
        return;
    }

    REQUIRE_MESSAGE(!QStandardPaths::findExecutable("xvfb-run").isEmpty(), "xvfb-run is not installed");
    REQUIRE_MESSAGE(!QStandardPaths::findExecutable("composite").isEmpty(), "ImageMagick is not installed");
    // The pattern has to match this test case's title, or the child would run without reaching the
    // branch above.
    const tsupport::ProcessResult child = tsupport::RunUnderXvfb(childFlag, "BackgroundSetup under Xvfb*");
    REQUIRE(child.finished);
    const QString out = QString::fromStdString(child.out);
    INFO(out.right(4000).toStdString());
    CHECK(child.exitCode == 0);
    CHECK(out.contains("Status: SUCCESS!"));
}
