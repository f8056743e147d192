/*
 * Tests the delegate that draws a row's picture and nothing else. paintCell() builds a model of
 * one row, lets the delegate paint it on a white canvas and returns the image; the tests then
 * compare the box of the coloured pixels, or the whole image, with what the cell should show.
 */
#include "rendertest.h"

#include "canvas/ImageDelegate.h"

#include <doctest/doctest.h>

#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

using namespace canvastests;

namespace {

QImage paintCell(const QVariant& decoration, const QRect& cell, const QSize& canvas)
{
    QStandardItemModel model;
    auto* row = new QStandardItem;
    // An invalid decoration leaves the role unset, which is the case of a row without a picture.
    if (decoration.isValid())
        row->setData(decoration, Qt::DecorationRole);
    row->setText("ignored");
    model.appendRow(row);
    ImageDelegate delegate;
    QStyleOptionViewItem option;
    option.rect = cell;
    QImage image(canvas, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    delegate.paint(&painter, option, model.index(0, 0));
    // Painting has to be finished before the image is handed back.
    painter.end();
    return image;
}

QImage filled(int width, int height, const QColor& colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace

TEST_CASE("image delegate: the picture scaled to fit, centred with a margin of five pixels")
{
    const QColor red(Qt::red);
    struct Case
    {
        QSize picture;
        QRect cell;
        QRect drawn;
    };
    // The margins leave 240 by 240 of the 250 cell. 480 by 240 shrinks to 240 by 120 and starts at
    // (250 - 120) / 2 = 65. For 241 by 120 the height is 119.5, cut to 119, and the top is 65.5,
    // cut to 65.
    const Case cases[] = {
        {{480, 240}, {0, 0, 250, 250}, {5, 65, 240, 120}},    // wide picture
        {{240, 480}, {0, 0, 250, 250}, {65, 5, 120, 240}},    // tall picture
        {{480, 240}, {20, 30, 250, 250}, {25, 95, 240, 120}}, // a cell placed elsewhere
        {{100, 100}, {0, 0, 250, 250}, {5, 5, 240, 240}},     // a small picture grows to fit
        {{241, 120}, {0, 0, 250, 250}, {5, 65, 240, 119}},    // odd sizes: the halves round down
    };
    for (const Case& c : cases) {
        CAPTURE(c.picture);
        CAPTURE(c.cell);
        const QImage image =
            paintCell(filled(c.picture.width(), c.picture.height(), red), c.cell, QSize(300, 300));
        CHECK(boxOf(image, red) == c.drawn);
    }
    // A pixmap decoration is drawn the same way.
    QPixmap pixmap(480, 240);
    pixmap.fill(red);
    CHECK(boxOf(paintCell(pixmap, {0, 0, 250, 250}, {300, 300}), red) == QRect(5, 65, 240, 120));
}

TEST_CASE("image delegate: nothing else of the row, nothing without a picture, rows of 250 pixels")
{
    const QImage none = paintCell(QVariant(), {0, 0, 250, 250}, {250, 250});
    CHECK(none == filled(250, 250, Qt::white)); // not even the row's text
    // Unlike the empty variant above, this one is valid and holds a null image.
    const QImage nullPicture = paintCell(QImage(), {0, 0, 250, 250}, {250, 250});
    CHECK(nullPicture == filled(250, 250, Qt::white));
    // Two margins of 5 leave -2 of an 8 pixel cell. The canvas is larger than the cell, so drawing
    // outside it would show as well.
    const QImage tiny = paintCell(filled(10, 10, Qt::red), {0, 0, 8, 8}, {20, 20});
    CHECK(tiny == filled(20, 20, Qt::white)); // no room inside the margins
    ImageDelegate delegate;
    CHECK(delegate.sizeHint(QStyleOptionViewItem(), QModelIndex()) == QSize(250, 250));
}
