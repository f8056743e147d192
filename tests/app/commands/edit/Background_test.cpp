// "BackgroundSetup" in the main window: loading, scaling, fading and dragging the picture under the
// design while the form is docked, and the one "Edit Background" entry the run leaves.
#include "../support/CommandDriver.h"

#include "commands/base/CommandPrompts.h"
#include "forms/BackgroundForm.h"

#include <doctest/doctest.h>

#include <QBuffer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace cmdtests;

namespace {

QLineEdit* field(QWidget* form, const char* name)
{
    auto* edit = form->findChild<QLineEdit*>(name);
    REQUIRE(edit);
    return edit;
}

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
    const auto previousPrompt = commandprompts::setOpenFilePrompt(
        [&](QWidget*, const QString&, const QString&, const QString&) { return png; });

    QString scaleAfterLoad;
    const CommandResult r = d.run("BackgroundSetup", [&] {
        QWidget* form = d.dockedForm();
        REQUIRE(qobject_cast<BackgroundForm*>(form));
        type(form, "scale", "3");
        click(form, "load"); // a new picture starts at scale 1 again
        scaleAfterLoad = field(form, "scale")->text();
        type(form, "scale", "2");
        type(form, "opacity", "0.3");
        // The start snaps to the grid node at (10, 10); the picture then follows the bare pointer.
        d.drag({10.6, 10.4}, {30.6, 20.4});
        click(form, "done");
    });
    commandprompts::setOpenFilePrompt(previousPrompt);
    CHECK(r.status == CommandResult::Ok);
    CHECK(scaleAfterLoad == "1.000");
    CHECK(d.dockedForm() == nullptr);

    const BackgroundSettings after = doc->backgroundSettings();
    CHECK(after.image.size() == QSize(40, 20));
    CHECK(after.scale == 2.0);
    CHECK(after.opacity == doctest::Approx(0.3));
    CHECK(after.visible);
    CHECK(after.position.x() == doctest::Approx(20.6));
    CHECK(after.position.y() == doctest::Approx(10.4));
    CHECK(d.undoNames() == QStringList{"Edit Background"});

    doc->undo();
    CHECK(doc->backgroundSettings() == before);
    CHECK(doc->backgroundSettings().image.size() == before.image.size());
    doc->redo();
    CHECK(doc->backgroundSettings() == after);
}

TEST_CASE("BackgroundSetup: Done without a change leaves no entry; Escape is ignored, Return ends")
{
    CommandDriver d;
    CADDoc* doc = d.doc();
    auto square = createCircleElement(0, 0, 5);
    doc->addElementToActiveLayer(square);
    doc->setSelectedElements({square});

    CHECK(d.run("BackgroundSetup", [&] { click(d.dockedForm(), "done"); }).status == CommandResult::Ok);
    CHECK(d.undoNames().isEmpty());

    bool runningAfterEscape = false;
    const CommandResult r = d.run("BackgroundSetup", [&] {
        d.key(Qt::Key_Escape);
        runningAfterEscape = d.current() != nullptr && d.dockedForm() != nullptr;
        d.key(Qt::Key_Return);
    });
    CHECK(r.status == CommandResult::Ok);
    CHECK(runningAfterEscape);
    CHECK(d.dockedForm() == nullptr);
    CHECK(doc->selectedElements() == CADDoc::ElementList{square});
    CHECK(d.undoNames().isEmpty());
    CHECK(d.boxes().isEmpty());
}

TEST_CASE("BackgroundSetup with a Base64 picture shows it as soon as the form is docked")
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    REQUIRE(buffer.open(QIODevice::WriteOnly));
    REQUIRE(picture(12, 34, Qt::blue).save(&buffer, "PNG"));
    const QString base64 = QString::fromLatin1(bytes.toBase64());

    CommandDriver d;
    QSize shownSize;
    bool visible = false;
    const CommandResult r = d.run("BackgroundSetup", {base64}, [&] {
        shownSize = d.doc()->backgroundSettings().image.size();
        visible = d.doc()->backgroundSettings().visible;
        click(d.dockedForm(), "done");
    });
    CHECK(r.status == CommandResult::Ok);
    CHECK(shownSize == QSize(12, 34));
    CHECK(visible);
    CHECK(d.undoNames() == QStringList{"Edit Background"});

    // A parameter that is no picture is passed over in silence.
    const CommandResult ignored =
        d.run("BackgroundSetup", {"not a picture"}, [&] { click(d.dockedForm(), "done"); });
    CHECK(ignored.status == CommandResult::Ok);
    CHECK(d.undoNames() == QStringList{"Edit Background"});
    CHECK(d.boxes().isEmpty());
}
