#include "commands/model/BoundedImage.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>

namespace {

QImage readBounded(QImageReader& reader)
{
    // The size comes from the header alone, before any pixel is decoded.
    const QSize size = reader.size();
    if (!size.isValid() || !boundedimage::fitsLimit(size, reader.imageFormat()))
        return QImage();
    QImage image;
    // A header that lies about the size is no picture either.
    if (!reader.read(&image) || image.size() != size)
        return QImage();
    return image;
}

} // namespace

namespace boundedimage {

bool fitsLimit(const QSize& size, QImage::Format format)
{
    if (size.width() <= 0 || size.height() <= 0)
        return false;
    const int bits = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    const qint64 bytesPerPixel = std::max(1, (bits + 7) / 8);
    // Each factor is below 2^31, so the product of the first two cannot overflow.
    const qint64 pixels = qint64(size.width()) * qint64(size.height());
    return pixels <= kAllocationLimit / bytesPerPixel;
}

QImage fromFile(const QString& path)
{
    if (path.isEmpty())
        return QImage();
    QImageReader reader(path);
    return readBounded(reader);
}

QImage fromData(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return QImage();
    QByteArray data(bytes);
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly))
        return QImage();
    QImageReader reader(&buffer);
    return readBounded(reader);
}

} // namespace boundedimage
