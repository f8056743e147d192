#pragma once
// Pictures from files and from pasted bytes, decoded only when the size their header declares
// fits the memory a picture may take: a few kilobytes of PNG can declare gigabytes of pixels.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace boundedimage {

constexpr qint64 kAllocationLimit = 256LL * 1024 * 1024;

// Whether a decoded picture of this size and format stays within the limit; an unknown format
// counts four bytes a pixel.
bool fitsLimit(const QSize& size, QImage::Format format);

// The picture, or a null image when it is unreadable, declares no size, or is too large.
QImage fromFile(const QString& path);
QImage fromData(const QByteArray& bytes);

} // namespace boundedimage
