#pragma once
// Pictures of a real window under Xvfb, taken by ImageMagick's `import` as another X client would.
// The program's drawing travels over its own X connection, and the server serves its clients in
// turn: a picture taken right after a repaint may still show the window before it was drawn.
// So the picture is taken again until it agrees with what Qt painted (or a test's own condition
// holds), with a deadline for a window that never gets there.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QThread>
#include <QWidget>

#include <functional>

namespace xshot {

// Shares of the pixels of `a` and `b` (same size) whose colours differ; 1 when the sizes differ.
inline double differingShare(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 1.0;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    qint64 differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            differing += (p[col] & 0xFFFFFF) != (q[col] & 0xFFFFFF);
    }
    return double(differing) / (double(x.width()) * x.height());
}

// Writes the window `id` to `png` until `ready` accepts the picture or `timeoutMs` has passed;
// returns the last picture (null when `import` failed every time).
inline QImage takeUntil(WId id, const QString& png, const std::function<bool(const QImage&)>& ready,
                        int timeoutMs = 60000)
{
    QElapsedTimer clock;
    clock.start();
    QImage shot;
    for (;;) {
        QCoreApplication::processEvents();
        QGuiApplication::sync(); // a round trip: the server has taken every request sent so far
        shot = QProcess::execute(QStringLiteral("import"),
                                 {QStringLiteral("-window"), QString::number(id), png}) == 0
                   ? QImage(png)
                   : QImage();
        if ((!shot.isNull() && ready(shot)) || clock.elapsed() > timeoutMs)
            return shot;
        QThread::msleep(50); // a poll of another process's view, not a wait for an outcome
    }
}

// Writes `window` to `png` once the picture agrees with Qt's own rendering of it, apart from a
// sliver (a blinking text cursor); returns that picture.
inline QImage takeDrawn(QWidget& window, const QString& png, int timeoutMs = 60000)
{
    return takeUntil(
        window.winId(), png,
        [&](const QImage& shot) { return differingShare(shot, window.grab().toImage()) < 0.005; }, timeoutMs);
}

} // namespace xshot
