// Tests that need Qt's fonts get a QGuiApplication; tests of dialogs, scenes and windows
// (built with QUARVEL_TEST_WIDGETS) a QApplication. The offscreen platform keeps them headless
// unless the caller picked another one (Xvfb for the clipboard tests).
#include "testsupport.h"

#ifdef QUARVEL_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

#include <clocale>
#include <cstdlib>

// fontconfig keeps its caches in allocations it never frees; Qt's font database holds them.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Kept alive to the end: the offscreen platform leaks its screen objects when the application
    // object is destroyed, which the leak checker would blame on these tests.
    static TestApplication* app = new TestApplication(argc, argv);
    (void)app;
    std::setlocale(LC_ALL, "C");

    return tsupport::RunTests(argc, argv);
}
