// The layer colour picker: sixteen swatches in a 4 x 4 grid in the order of the default colour
// list, a swatch picked when the press on it is released, Cancel and Escape rejecting.

#include "dialogs/layers/ColorPickerDialog.h"

#include "elements/Layer.h"
#include "layerui/ColorArea.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <QGridLayout>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// ImageMagick's own reading of a colour name, as 0xRRGGBB; -1 when it cannot say.
int imageMagickColor(const QString& name)
{
    // Draws a canvas of the named colour, reduces it to 8 bits a channel and prints pixel 0,0 as
    // hex digits on standard output.
    QProcess convert;
    convert.start("convert", {"xc:" + name, "-depth", "8", "-format", "%[hex:p{0,0}]", "info:"});
    // Waits two minutes at most. A program that cannot be started also ends up here, since
    // waitForFinished then returns false.
    if (!convert.waitForFinished(120000) || convert.exitCode() != 0)
        return -1;
    bool ok = false;
    // Gold arrives as FFD700 and parses as 0xFFD700. Empty or non-hex output, or eight digits too
    // large for an int, clears ok and gives -1.
    const int value = QString::fromLatin1(convert.readAllStandardOutput()).trimmed().toInt(&ok, 16);
    return ok ? value : -1;
}

} // namespace

TEST_CASE("colour picker: the sixteen default colours in a 4 x 4 grid, as ImageMagick names them")
{
    ColorPickerDialog dialog(nullptr);
    CHECK(dialog.windowTitle() == "Layer Color");
    auto* grid = dialog.findChild<QGridLayout*>("gridLayout");
    REQUIRE(grid);
    const std::vector<NamedColor> colors = defaultLayerColors();
    // Guards the indexing below, which runs over exactly sixteen entries.
    REQUIRE(colors.size() == 16);
    const char* order[] = {"Black", "Olive",       "Aqua",     "Green", "Teal", "Navy",   "Lime",   "Purple",
                           "Gold",  "DeepSkyBlue", "DeepPink", "Gray",  "Red",  "Maroon", "Yellow", "Silver"};
    for (int i = 0; i < 16; ++i) {
        const NamedColor& entry = colors[static_cast<std::size_t>(i)];
        CAPTURE(entry.name);
        CHECK(entry.name == order[i]);
        ColorArea* swatch = dialog.swatch(i);
        REQUIRE(swatch);
        // The grid fills row by row: index 8, Gold, sits at row 2, column 0.
        CHECK(grid->itemAtPosition(i / 4, i % 4)->widget() == swatch);
        CHECK(swatch->sizeHint() == QSize(32, 32));
        // QColor::rgb() has the alpha in its top byte while the list stores 24 bits, so opaque
        // Gold compares as 0xFFFFD700.
        CHECK(swatch->color().rgb() == (0xFF000000u | static_cast<unsigned>(entry.value)));
        const int reference = imageMagickColor(entry.name);
        // Without a working ImageMagick the test fails here instead of skipping the comparison.
        REQUIRE(reference >= 0);
        // ImageMagick's table gives "Gray" as 126, 126, 126; the layer colour is the web's gray,
        // 128, 128, 128, as the colour list has always stored it.
        if (entry.name == "Gray")
            CHECK(reference == 0x7E7E7E);
        else
            CHECK(entry.value == reference);
    }
    // One past the last index gives null, so callers can probe the range.
    CHECK(dialog.swatch(16) == nullptr);
}

TEST_CASE("colour picker: releasing a press on a swatch picks it, wherever the pointer is")
{
    struct Case
    {
        const char* name;
        int index;
        QPoint releaseAt;
        int color;
    };
    // Swatches are 32 pixels square: 16,16 is the centre, 31,31 the last pixel inside, and 300,-40
    // well outside.
    const Case cases[] = {
        {"Gold, released on it", 8, QPoint(16, 16), 0xFFD700},
        {"Gold, released far outside", 8, QPoint(300, -40), 0xFFD700},
        {"Red", 12, QPoint(5, 5), 0xFF0000},
        {"Silver", 15, QPoint(31, 31), 0xC0C0C0},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        ColorPickerDialog dialog(nullptr);
        QSignalSpy finished(&dialog, &QDialog::finished);
        QTest::mousePress(dialog.swatch(c.index), Qt::LeftButton, {}, QPoint(16, 16));
        // The press alone must not close the dialog.
        CHECK(finished.isEmpty());
        // Sent to the swatch that was pressed, as Qt does with a real release while the button is
        // held, even when the position lies outside it.
        QTest::mouseRelease(dialog.swatch(c.index), Qt::LeftButton, {}, c.releaseAt);
        REQUIRE(finished.size() == 1);
        CHECK(dialog.result() == QDialog::Accepted);
        // The result is plain 0xRRGGBB without alpha, the form the colour list uses.
        CHECK(dialog.color == c.color);
        // What a caller makes of it.
        CHECK(((dialog.color >> 16) & 0xFF) == ((c.color >> 16) & 0xFF));
    }
    // The same pick as one whole click, then split into channels: 0xFF is 255, 0xD7 is 215 and
    // 0x00 is 0.
    ColorPickerDialog gold(nullptr);
    QTest::mouseClick(gold.swatch(8), Qt::LeftButton);
    CHECK(gold.color == 0xFFD700);
    CHECK(((gold.color >> 16) & 0xFF) == 255);
    CHECK(((gold.color >> 8) & 0xFF) == 215);
    CHECK((gold.color & 0xFF) == 0);
}

TEST_CASE("colour picker: a release without a press, Cancel and Escape pick nothing")
{
    {
        ColorPickerDialog dialog(nullptr);
        QSignalSpy finished(&dialog, &QDialog::finished);
        // The swatch has to have seen the press itself; a button released over it after being
        // pressed elsewhere picks nothing.
        QTest::mouseRelease(dialog.swatch(8), Qt::LeftButton, {}, QPoint(16, 16));
        CHECK(finished.isEmpty());
    }
    {
        ColorPickerDialog dialog(nullptr);
        QSignalSpy finished(&dialog, &QDialog::finished);
        auto* cancel = dialog.findChild<QPushButton*>("cancel");
        REQUIRE(cancel);
        CHECK(cancel->text() == "Cancel");
        cancel->click();
        // A new QDialog already has the result Rejected, so the signal is what shows that the
        // button closed it.
        REQUIRE(finished.size() == 1);
        CHECK(dialog.result() == QDialog::Rejected);
    }
    {
        ColorPickerDialog dialog(nullptr);
        dialog.show();
        QSignalSpy finished(&dialog, &QDialog::finished);
        QTest::keyClick(&dialog, Qt::Key_Escape);
        // As with Cancel, the single finished signal proves that Escape was handled.
        REQUIRE(finished.size() == 1);
        CHECK(dialog.result() == QDialog::Rejected);
    }
}
