#pragma once
// The one headless application a document benchmark needs, with its own data folder under the
// temp folder so that the user's settings are never read or written.

#include <QApplication>
#include <QByteArray>
#include <QDir>

inline void EnsureDocumentApp(const char* dataFolder)
{
    if (QApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QUARVEL_DATA_DIR", QDir::temp().filePath(dataFolder).toUtf8());
    new QApplication(argc, argv); // lives to the end of the process
}
