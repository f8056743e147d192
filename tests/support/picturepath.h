#pragma once
// Where a test keeps a picture it takes: in QUARVEL_SCREENSHOT_DIR when that is set (the test
// scripts set it, and CI keeps what lands there), else in a folder of the test's own.

#include <QDir>
#include <QString>

#include <string>

namespace tsupport {

// Whether pictures are asked to be kept (tests that take a picture only for a look skip it else).
inline bool PicturesKept()
{
    return !qEnvironmentVariable("QUARVEL_SCREENSHOT_DIR").isEmpty();
}

// The absolute path of picture NAME, its folder made. Each test makes the folder itself: a test
// that counted on another having made it failed whenever it happened to run first. A relative
// QUARVEL_SCREENSHOT_DIR is taken from the test's working folder.
inline QString PicturePath(const std::string& fallbackDir, const QString& name)
{
    const QString keep = qEnvironmentVariable("QUARVEL_SCREENSHOT_DIR");
    const QDir dir(
        QDir::current().absoluteFilePath(keep.isEmpty() ? QString::fromStdString(fallbackDir) : keep));
    dir.mkpath(QStringLiteral("."));
    return QDir::cleanPath(dir.absoluteFilePath(name));
}

} // namespace tsupport
