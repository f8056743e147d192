#pragma once
// Pictures handed to the image commands: a file the user picked, or a command parameter that is
// either a file path (dropped or opened files) or the file's bytes in Base64 (pasted pictures).
// Only PNG, JPEG, BMP and GIF are decoded, and a picture whose header promises more than
// kMaxImagePixels is refused before any pixel is decoded: a small compressed file must not be able
// to claim gigabytes.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace imageinput {

constexpr long long kMaxImagePixels = 100LL * 1000 * 1000;

// False for an empty size and for more pixels than kMaxImagePixels.
bool acceptsSize(const QSize& size);
// The picture held in the bytes, or a null image.
QImage decodeImage(const QByteArray& bytes);
// The picture in the file at path, or a null image.
QImage readImageFile(const QString& path);
// The parameter as a file path first; when that names no readable picture, as Base64 bytes.
QImage readImageParameter(const QString& parameter);

} // namespace imageinput
