#include "dialogs/trace/MonochromeImage.h"

#include <algorithm>
#include <array>

QImage monochromeImage(const QImage& source, bool invert, double threshold)
{
    if (source.isNull())
        return QImage();
    const double limit = std::max(threshold, 0.01);
    // One answer per channel sum, computed with the very division the rule names, so the table
    // agrees with a per-pixel evaluation to the last bit.
    std::array<QRgb, 766> shade{};
    for (int sum = 0; sum <= 765; ++sum)
        shade[std::size_t(sum)] =
            ((double(sum) / 765.0 < limit) != invert) ? qRgba(0, 0, 0, 255) : qRgba(255, 255, 255, 255);
    const QRgb clear = qRgba(255, 255, 255, 0);

    // Non-premultiplied 32-bit rows; RGB32 rows already read so (their alpha byte is 0xff).
    const bool direct = source.format() == QImage::Format_ARGB32 || source.format() == QImage::Format_RGB32;
    const QImage argb = direct ? source : source.convertToFormat(QImage::Format_ARGB32);
    QImage out(argb.size(), QImage::Format_ARGB32);
    if (out.isNull())
        return out;
    const int width = argb.width();
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb c = in[x];
            row[x] = qAlpha(c) < 128 ? clear : shade[std::size_t(qRed(c) + qGreen(c) + qBlue(c))];
        }
    }
    return out;
}
