/*
 * Decodes pictures from files and from memory through one routine, decodeFrom, which tries the
 * permitted formats in turn. Failures come back as a null QImage, with no reason given.
 */
#include "commands/base/ImageInput.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace {

// The formats the program offers for pictures; every other installed plug-in stays out of reach.
constexpr const char* kFormats[] = {"png", "jpeg", "bmp", "gif"};

QImage decodeFrom(QIODevice* device)
{
    for (const char* format : kFormats) {
        // Rewinds for each format, because the probe before may have moved the read position.
        if (!device->seek(0))
            return QImage();
        QImageReader reader(device, format);
        // Otherwise the reader could fall back on other plug-ins by looking at the content.
        reader.setAutoDetectImageFormat(false);
        if (!reader.canRead())
            continue;
        // A reader that cannot tell the size returns an invalid one, which is refused too.
        if (!imageinput::acceptsSize(reader.size()))
            return QImage();
        QImage image;
        if (!reader.read(&image))
            return QImage();
        return image;
    }
    return QImage();
}

} // namespace

bool imageinput::acceptsSize(const QSize& size)
{
    if (size.width() <= 0 || size.height() <= 0)
        return false;
    // Widened before multiplying: 100000 by 100000 would overflow an int. 10000 by 10000 is
    // exactly the limit and passes.
    return static_cast<long long>(size.width()) * size.height() <= kMaxImagePixels;
}

QImage imageinput::decodeImage(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return QImage();
    QByteArray data = bytes;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly))
        return QImage();
    return decodeFrom(&buffer);
}

QImage imageinput::readImageFile(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return QImage();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    return decodeFrom(&file);
}

QImage imageinput::readImageParameter(const QString& parameter)
{
    QImage image = readImageFile(parameter);
    if (!image.isNull())
        return image;
    // Qt's default decoding skips invalid characters, so a wrong path arrives here as junk bytes
    // and fails in the decoder.
    return decodeImage(QByteArray::fromBase64(parameter.toUtf8()));
}
