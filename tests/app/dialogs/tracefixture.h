#pragma once
// What the image tracing tests share: the drawn fixture (a 200 x 120 white picture with a black
// 50 x 30 rectangle and a disc of radius 20), the shapes' bounds with y up, and a trace run
// through the dialog's own button.

#include "dialogs/trace/TraceDialog.h"

#include <QImage>
#include <QPainterPath>
#include <QPushButton>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <doctest/doctest.h>

#include <string>

namespace tracetests {

inline QImage fixtureImage()
{
    const QImage image(QStringLiteral(QUARVEL_TEST_DATA_DIR "/trace_shapes.png"));
    REQUIRE(!image.isNull());
    return image;
}

// Pixel corners, y up from the bottom edge: the rectangle covers pixel columns 20..69 and rows
// 30..59 from the top; the disc has its centre in the middle of pixel (140, 60).
inline QRectF rectangleBounds()
{
    return QRectF(20, 60, 50, 30);
}
inline QRectF discBounds()
{
    return QRectF(120, 39, 41, 41);
}

inline QRectF boundsOf(const path& p)
{
    return p.toPainterPath().boundingRect();
}

inline bool within(const QRectF& a, const QRectF& b, double tolerance)
{
    return std::abs(a.left() - b.left()) <= tolerance && std::abs(a.right() - b.right()) <= tolerance &&
           std::abs(a.top() - b.top()) <= tolerance && std::abs(a.bottom() - b.bottom()) <= tolerance;
}

// A widget of the dialog by its object name; the test stops when it is missing.
template <class T> T* child(const QObject& parent, const char* name)
{
    T* found = parent.findChild<T*>(QString::fromLatin1(name));
    REQUIRE_MESSAGE(found, name);
    return found;
}

// "Trace Image" pressed; the button returns once the work has ended (or was cancelled).
inline void traceNow(TraceDialog& dialog)
{
    auto* button = child<QPushButton>(dialog, "updateButton");
    REQUIRE(button->isEnabled());
    button->click();
}

// An SVG of the paths filled black (even-odd) on white, in the picture's own frame (y down).
inline std::string pathsSvg(const QVector<path>& paths, int width, int height)
{
    const QTransform down(1, 0, 0, -1, 0, height);
    QString d;
    for (const path& p : paths) {
        for (const pathNode& n : p.data()) {
            const QPointF at = down.map(QPointF(n.point.x, n.point.y));
            const QPointF c1 = down.map(QPointF(n.cp1.x, n.cp1.y));
            const QPointF c2 = down.map(QPointF(n.cp2.x, n.cp2.y));
            switch (n.type) {
            case pathNode::MOVETO:
                d += QStringLiteral("M%1 %2 ").arg(at.x(), 0, 'f', 4).arg(at.y(), 0, 'f', 4);
                break;
            case pathNode::LINETO:
                d += QStringLiteral("L%1 %2 ").arg(at.x(), 0, 'f', 4).arg(at.y(), 0, 'f', 4);
                break;
            case pathNode::CUBICTO:
                d += QStringLiteral("C%1 %2 %3 %4 %5 %6 ")
                         .arg(c1.x(), 0, 'f', 4)
                         .arg(c1.y(), 0, 'f', 4)
                         .arg(c2.x(), 0, 'f', 4)
                         .arg(c2.y(), 0, 'f', 4)
                         .arg(at.x(), 0, 'f', 4)
                         .arg(at.y(), 0, 'f', 4);
                break;
            case pathNode::CLOSE:
                d += QStringLiteral("Z ");
                break;
            default:
                break;
            }
        }
    }
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
                          "viewBox=\"0 0 %1 %2\"><rect width=\"%1\" height=\"%2\" fill=\"white\"/>"
                          "<path fill=\"black\" fill-rule=\"evenodd\" stroke=\"none\" d=\"%3\"/></svg>\n")
        .arg(width)
        .arg(height)
        .arg(d)
        .toStdString();
}

} // namespace tracetests
