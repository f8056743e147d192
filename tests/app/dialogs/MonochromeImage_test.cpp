// The black-and-white picture the tracer sees: the rule pixel by pixel on both sides of each
// limit, and ImageMagick's -fx evaluating the same rule on random colours and alphas.

#include "dialogs/trace/MonochromeImage.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <QImage>

#include <random>
#include <string>

namespace {

const QRgb kBlack = qRgba(0, 0, 0, 255);
const QRgb kWhite = qRgba(255, 255, 255, 255);
// Transparent pixels are compared with their colour included, so they have to come out white as
// well as clear.
const QRgb kClear = qRgba(255, 255, 255, 0);

// Runs a single pixel through the conversion. ARGB32 is not premultiplied, so the colour goes in
// exactly as given even at a low alpha such as 127.
QRgb convertOne(QRgb pixel, bool invert, double threshold)
{
    QImage one(1, 1, QImage::Format_ARGB32);
    one.setPixel(0, 0, pixel);
    const QImage out = monochromeImage(one, invert, threshold);
    REQUIRE(out.format() == QImage::Format_ARGB32);
    return out.pixel(0, 0);
}

} // namespace

TEST_CASE("monochrome: alpha, threshold, its floor and invert, on both sides of each limit")
{
    struct Row
    {
        const char* what;
        QRgb pixel;
        bool invert;
        double threshold;
        QRgb expected;
    };
    // A pixel is below the limit when its channel sum divided by 765 is less than the threshold:
    // 382 / 765 = 0.4993 is below 0.5 and 383 / 765 = 0.5007 is not. The floor of 0.01 puts the
    // limit at 7.65, between 7 and 8. With 0.02 it is 15.3, so a sum of 15 turns black, where the
    // floor would leave it white. At threshold 1 pure white equals the limit and is not below it.
    // Alpha is judged first, so invert never touches a transparent pixel.
    const Row rows[] = {
        {"alpha 127 is transparent white", qRgba(0, 0, 0, 127), false, 0.5, kClear},
        {"alpha 127, inverted too", qRgba(255, 255, 255, 127), true, 0.5, kClear},
        {"alpha 128 counts", qRgba(0, 0, 0, 128), false, 0.5, kBlack},
        {"sum 382 is below 0.5", qRgba(200, 182, 0, 255), false, 0.5, kBlack},
        {"sum 383 is not", qRgba(200, 183, 0, 255), false, 0.5, kWhite},
        {"sum 382 inverted", qRgba(200, 182, 0, 255), true, 0.5, kWhite},
        {"sum 383 inverted", qRgba(200, 183, 0, 255), true, 0.5, kBlack},
        {"threshold 0 works as 0.01: sum 7 is below", qRgba(7, 0, 0, 255), false, 0.0, kBlack},
        {"threshold 0 works as 0.01: sum 8 is not", qRgba(8, 0, 0, 255), false, 0.0, kWhite},
        {"a negative threshold too", qRgba(7, 0, 0, 255), false, -3.0, kBlack},
        {"threshold 0.02 is used as given", qRgba(15, 0, 0, 255), false, 0.02, kBlack},
        {"threshold 1: white stays white", qRgba(255, 255, 255, 255), false, 1.0, kWhite},
        {"threshold 1: sum 764 is black", qRgba(255, 255, 254, 255), false, 1.0, kBlack},
        {"the colour of a transparent pixel does not matter", qRgba(255, 0, 0, 0), true, 0.9, kClear},
    };
    for (const Row& row : rows) {
        CAPTURE(row.what);
        CHECK(convertOne(row.pixel, row.invert, row.threshold) == row.expected);
    }
}

TEST_CASE("monochrome: any source format, its size kept; a null picture gives a null one")
{
    CHECK(monochromeImage(QImage(), false, 0.5).isNull());

    QImage grey(5, 3, QImage::Format_Grayscale8);
    // The fill value is the raw grey byte of this format, so each channel counts as 100.
    grey.fill(100); // 300 / 765 = 0.39
    const QImage fromGrey = monochromeImage(grey, false, 0.4);
    CHECK(fromGrey.size() == QSize(5, 3));
    CHECK(fromGrey.format() == QImage::Format_ARGB32);
    // The far corner of a picture 5 pixels wide is read on purpose: QImage pads its lines to whole
    // 32-bit words, so a reader that ignored the padding would go astray by this row.
    CHECK(fromGrey.pixel(4, 2) == kBlack);
    // 0.392 is not below 0.39, so the same grey that was black at 0.4 is white here.
    CHECK(monochromeImage(grey, false, 0.39).pixel(0, 0) == kWhite);

    // Premultiplied colours are judged as the colour itself: (200, 200, 200) at alpha 128.
    QImage pre(2, 2, QImage::Format_ARGB32_Premultiplied);
    // The fill stores the premultiplied values. Divided by the alpha, 100 * 255 / 128 is about
    // 199, a brightness of 0.78, which lies between the two thresholds below. The stored 100 taken
    // as it is would give 0.39 and come out black at 0.7.
    pre.fill(qRgba(100, 100, 100, 128));
    const QImage fromPre = monochromeImage(pre, false, 0.7);
    CHECK(fromPre.pixel(1, 1) == kWhite);
    CHECK(monochromeImage(pre, false, 0.8).pixel(1, 1) == kBlack);
}

TEST_CASE("monochrome equals ImageMagick's -fx of the same rule on random colours and alphas")
{
    std::mt19937_64 rng = tsupport::MakeRng();
    QImage picture(97, 61, QImage::Format_ARGB32);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgba(byte(rng), byte(rng), byte(rng), byte(rng)));
    tsupport::TempDir dir;
    // PNG is lossless and stores colours that are not premultiplied, so ImageMagick reads the same
    // pixels that monochromeImage gets, even where alpha is low.
    const std::string source = dir.file("source.png");
    REQUIRE(picture.save(QString::fromStdString(source)));

    struct Row
    {
        bool invert;
        double threshold;
        const char* fxThreshold; // the threshold ImageMagick compares with (the floored one)
    };
    // 49/99 is passed as a fraction because its decimals never end and a shortened number could
    // move the limit. The row with threshold 0.0 gives ImageMagick 0.01, since the expression has
    // no floor of its own.
    const Row rows[] = {
        {false, 49.0 / 99, "49/99"}, {true, 0.3, "0.3"}, {false, 0.0, "0.01"}, {true, 0.81, "0.81"}};
    for (const Row& row : rows) {
        CAPTURE(row.fxThreshold);
        CAPTURE(row.invert);
        const std::string mine = dir.file("mine.png");
        const std::string theirs = dir.file("theirs.png");
        REQUIRE(monochromeImage(picture, row.invert, row.threshold).save(QString::fromStdString(mine)));
        // In -fx a channel runs from 0 to 1, so 0 is black and 1 is white, and invert just swaps
        // the two results. The transparent branch is 1 either way.
        const std::string below = row.invert ? "1" : "0";
        const std::string above = row.invert ? "0" : "1";
        // The mean of three channels on the 0 to 1 scale equals the sum divided by 765. The alpha
        // limit of 127.5 falls between 127 and 128, so no stored alpha can sit on it.
        const std::string rgb = std::string("u.a < 127.5/255 ? 1 : ((u.r + u.g + u.b) / 3 < ") +
                                row.fxThreshold + " ? " + below + " : " + above + ")";
        // Colour and alpha need separate expressions, each limited by the -channel before it, and
        // +channel puts that setting back before the file is written.
        const auto fx = tsupport::RunProgram(
            "/usr/bin/convert", {source, "-alpha", "on", "-channel", "RGB", "-fx", rgb, "-channel", "A",
                                 "-fx", "u.a < 127.5/255 ? 0 : 1", "+channel", theirs});
        REQUIRE_MESSAGE(fx.exitCode == 0, fx.err);
        const auto ae =
            tsupport::RunProgram("/usr/bin/compare", {"-metric", "AE", mine, theirs, dir.file("diff.png")});
        INFO(ae.err);
        CHECK(ae.exitCode == 0);
        // The AE metric is the number of pixels that differ, and compare prints it to standard
        // error, so "0" there means the pictures agree everywhere.
        CHECK(ae.err == "0");
    }
}
