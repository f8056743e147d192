#pragma once
// A bare view on a scene, y up like the design view, at a zoom the test picks: the items are
// rendered into an image and probed pixel by pixel.

#include "canvas/NeedsPixelSize.h"

#include <QColor>
#include <QCoreApplication>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QPixmap>
#include <QRect>

namespace canvastests {

struct RenderView
{
    explicit RenderView(int width = 200, int height = 200)
    {
        // A scene far larger than the view, so that centring is never clamped.
        scene.setSceneRect(-5000, -5000, 10000, 10000);
        view.setScene(&scene);
        view.setFrameShape(QFrame::NoFrame);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setRenderHint(QPainter::Antialiasing, false);
        view.setBackgroundBrush(Qt::white);
        view.resize(width, height);
        view.show();
    }

    // pixels: screen pixels per millimetre. Every size-dependent item hears the new pixel size.
    void look(double pixels, const QPointF& centre)
    {
        view.setTransform(QTransform::fromScale(pixels, -pixels));
        view.centerOn(centre);
        QCoreApplication::processEvents();
        for (QGraphicsItem* item : scene.items())
            if (auto* sized = dynamic_cast<NeedsPixelSize*>(item))
                sized->setPixelSize(1.0 / pixels);
    }

    QImage grab()
    {
        const QImage image = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // QUARVEL_CANVAS_SHOTS=<folder> keeps every picture probed, for a human look.
        const QByteArray folder = qgetenv("QUARVEL_CANVAS_SHOTS");
        if (!folder.isEmpty())
            image.save(QString::fromLocal8Bit(folder) +
                       QString("/shot-%1.png").arg(shots++, 3, 10, QChar('0')));
        return image;
    }
    QPoint at(const QPointF& p) const { return view.mapFromScene(p); }

    QGraphicsScene scene;
    QGraphicsView view;
    static inline int shots = 0;
};

inline int count(const QImage& image, const QRect& box, const QColor& colour)
{
    int n = 0;
    const QRect inside = box & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

// The columns (x) of one image row holding the colour, grouped into runs: each run is one line
// crossing the row.
inline QVector<QPair<int, int>> runsInRow(const QImage& image, int y, const QColor& colour)
{
    QVector<QPair<int, int>> runs;
    for (int x = 0; x < image.width(); ++x) {
        if (image.pixelColor(x, y) != colour)
            continue;
        if (!runs.isEmpty() && runs.last().second == x - 1)
            runs.last().second = x;
        else
            runs.append({x, x});
    }
    return runs;
}

inline QVector<QPair<int, int>> runsInColumn(const QImage& image, int x, const QColor& colour)
{
    QVector<QPair<int, int>> runs;
    for (int y = 0; y < image.height(); ++y) {
        if (image.pixelColor(x, y) != colour)
            continue;
        if (!runs.isEmpty() && runs.last().second == y - 1)
            runs.last().second = y;
        else
            runs.append({y, y});
    }
    return runs;
}

// The smallest box holding every pixel of the colour; empty when there is none.
inline QRect boxOf(const QImage& image, const QColor& colour)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour)
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace canvastests
