#pragma once
// Pictures of a real window under Xvfb, taken by ImageMagick's `import` as another X client would.
// The program's drawing travels over its own X connection, and the server serves its clients in
// turn: a picture taken right after a repaint may still show the window before it was drawn.
// So the picture is taken again until it agrees with what Qt painted (or a test's own condition
// holds). The deadline only ends a run that has already failed; the shot then says what it waited
// for and what the last picture showed, so that the failure explains itself.

#include "conditionwait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QThread>
#include <QWidget>

#include <functional>
#include <string>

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

struct Shot
{
    QImage image;       // the last picture taken; null when no `import` gave one
    bool ready = false; // the condition held for `image`
    std::string report; // when not ready: what was waited for and what the last try saw
};

// Tells whether a picture will do; when it will not, it may say in `seen` what the picture showed.
using Condition = std::function<bool(const QImage& shot, std::string& seen)>;

// Writes the window `id` to `png` until `ready` accepts the picture or `timeoutMs` has passed (0
// takes one picture). `waitedFor` names the condition in the report.
inline Shot takeUntil(WId id, const QString& png, const std::string& waitedFor, const Condition& ready,
                      int timeoutMs = tsupport::kConditionWaitMs)
{
    QElapsedTimer clock;
    clock.start();
    Shot shot;
    int tries = 0, failedImports = 0;
    std::string seen;
    for (;;) {
        QCoreApplication::processEvents();
        QGuiApplication::sync(); // a round trip: the server has taken every request sent so far
        ++tries;
        seen.clear();
        QProcess import;
        import.setProcessChannelMode(QProcess::MergedChannels);
        import.start(QStringLiteral("import"), {QStringLiteral("-window"), QString::number(id), png});
        const bool finished = import.waitForFinished(tsupport::kConditionWaitMs);
        if (!finished) {
            import.kill();
            import.waitForFinished(5000);
        }
        const QString said = QString::fromLocal8Bit(import.readAll()).trimmed().right(600);
        shot.image = finished && import.exitStatus() == QProcess::NormalExit && import.exitCode() == 0
                         ? QImage(png)
                         : QImage();
        if (shot.image.isNull()) {
            ++failedImports;
            seen = !finished ? "import did not finish within " +
                                   std::to_string(tsupport::kConditionWaitMs / 1000) + " s"
                             : "import failed (exit code " + std::to_string(import.exitCode()) +
                                   ") or wrote no " + "picture that could be read: " + said.toStdString();
        } else if (ready(shot.image, seen)) {
            shot.ready = true;
            return shot;
        }
        if (clock.elapsed() >= timeoutMs) {
            shot.report = "waited " + std::to_string(clock.elapsed() / 1000) + " s for " + waitedFor +
                          " (window " + std::to_string(id) + ", " + png.toStdString() +
                          "); pictures tried: " + std::to_string(tries) + ", of which import failed for " +
                          std::to_string(failedImports) +
                          "; the last: " + (seen.empty() ? std::string("did not do") : seen);
            return shot;
        }
        QThread::msleep(50); // a poll of another process's view, not a wait for an outcome
    }
}

// The share of differing pixels below which a picture agrees with Qt's rendering: a blinking text
// cursor is a sliver of a window, a picture that is not drawn yet is much more.
constexpr double kAgreeingShare = 0.005;

// Writes `window` to `png` once the picture agrees with Qt's own rendering of it, apart from a
// sliver (a blinking text cursor).
inline Shot takeDrawn(QWidget& window, const QString& png, int timeoutMs = tsupport::kConditionWaitMs)
{
    return takeUntil(
        window.winId(), png, "the picture to agree with Qt's own rendering of the window",
        [&](const QImage& shot, std::string& seen) {
            const QImage drawn = window.grab().toImage();
            const double share = differingShare(shot, drawn);
            seen =
                QStringLiteral("%1x%2 against Qt's %3x%4, %5% of the pixels differ (agreeing is below %6%)")
                    .arg(shot.width())
                    .arg(shot.height())
                    .arg(drawn.width())
                    .arg(drawn.height())
                    .arg(100 * share, 0, 'f', 2)
                    .arg(100 * kAgreeingShare)
                    .toStdString();
            return share < kAgreeingShare;
        },
        timeoutMs);
}

} // namespace xshot
