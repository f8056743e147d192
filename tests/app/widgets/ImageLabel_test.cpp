/*
 * Two cases place a label in a shown host window and measure the pixmap it currently displays. For
 * the 40 by 40 square image the expected size is the label's shorter side on both axes. The size
 * is read straight after each resize, setImage or rescale, with no event processing in between, so
 * the label must rescale synchronously.
 */
#include "widgets/ImageLabel.h"

#include "conditionwait.h"

#include <doctest/doctest.h>

#include <QImage>
#include <QPixmap>
#include <QTest>

namespace {

QSize shownSize(const ImageLabel& label)
{
    // A label showing nothing returns a null pixmap, whose size is 0 by 0.
    return label.pixmap(Qt::ReturnByValue).size();
}

QImage squareImage()
{
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::red);
    return image;
}

} // namespace

TEST_CASE("ImageLabel scales its image to every size it gets, keeping the proportions")
{
    // A child label: its resizes arrive at once, and it may be as small as nothing.
    QWidget host;
    host.resize(400, 400);
    ImageLabel label(&host);
    label.setImage(squareImage());
    host.show();
    REQUIRE(QTest::qWaitForWindowExposed(&host, tsupport::kConditionWaitMs));

    // The 300 by 300 case must stay last, because the colour check after the loop reads pixel
    // (150, 150) of the pixmap it leaves.
    const struct
    {
        QSize size;
        QSize shown;
    } cases[] = {
        {{200, 100}, {100, 100}}, {{50, 400}, {50, 50}}, {{0, 100}, {0, 0}},       {{100, 0}, {0, 0}},
        {{1, 1}, {1, 1}},         {{2, 1}, {1, 1}},      {{300, 300}, {300, 300}},
    };
    for (const auto& c : cases) {
        CAPTURE(c.size.width());
        CAPTURE(c.size.height());
        label.resize(c.size);
        CHECK(label.size() == c.size);
        CHECK(shownSize(label) == c.shown);
    }
    // The colour survives the smooth scaling.
    CHECK(label.pixmap(Qt::ReturnByValue).toImage().pixelColor(150, 150) == QColor(Qt::red));
}

TEST_CASE("ImageLabel shows a new image at once at its current size; without an image, nothing")
{
    QWidget host;
    host.resize(400, 400);
    ImageLabel label(&host);
    host.show();
    REQUIRE(QTest::qWaitForWindowExposed(&host, tsupport::kConditionWaitMs));
    label.resize(120, 60);
    CHECK(shownSize(label) == QSize(0, 0));

    label.setImage(squareImage());
    CHECK(shownSize(label) == QSize(60, 60));

    QImage wide(80, 20, QImage::Format_ARGB32);
    wide.fill(Qt::blue);
    label.setImage(wide);
    // Width allows a factor of 120/80 = 1.5 and height 60/20 = 3; the smaller wins, giving 120 by
    // 30.
    CHECK(shownSize(label) == QSize(120, 30));

    label.setImage(QImage());
    CHECK(shownSize(label) == QSize(0, 0));
    label.resize(200, 100);
    CHECK(shownSize(label) == QSize(0, 0));

    label.rescale(QSize(-1, -1));
    CHECK(shownSize(label) == QSize(0, 0));
}
