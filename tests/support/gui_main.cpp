// Tests that need Qt's fonts get a QGuiApplication; tests of dialogs, scenes and windows
// (built with QUARVEL_TEST_WIDGETS) a QApplication. The offscreen platform keeps them headless
// unless the caller picked another one (Xvfb for the clipboard tests).
#include "testsupport.h"

#ifdef QUARVEL_TEST_WIDGETS
#include <doctest/doctest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <cstdio>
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

#ifdef QUARVEL_TEST_WIDGETS
namespace {

// A child under Xvfb has nobody to answer a real message box. One that stays up, the same box,
// while this guard's timer comes round this often had as many turns of the event loop as any
// answer its test arranged; it is reported with its text, fails the running case and is closed,
// so that the child ends and says why.
constexpr int kUnansweredRounds = 10;

void guardUnansweredBoxes(QObject* owner)
{
    auto* timer = new QTimer(owner);
    QObject::connect(timer, &QTimer::timeout, [] {
        static QPointer<QMessageBox> seen;
        static int rounds = 0;
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box != seen) {
            seen = box;
            rounds = 0;
            return;
        }
        if (++rounds < kUnansweredRounds)
            return;
        const std::string failure =
            "a message box that nothing answered: " +
            (box->windowTitle() + ": " + box->text() + " " + box->informativeText()).trimmed().toStdString();
        std::fprintf(stderr, "%s\n", failure.c_str());
        std::fflush(stderr);
        if (doctest::is_running_in_test)
            FAIL_CHECK(failure);
        seen = nullptr;
        rounds = 0;
        box->done(QMessageBox::Cancel);
    });
    timer->start(1000);
}

} // namespace
#endif

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Kept alive to the end: the offscreen platform leaks its screen objects when the application
    // object is destroyed, which the leak checker would blame on these tests.
    static TestApplication* app = new TestApplication(argc, argv);
    (void)app;
    std::setlocale(LC_ALL, "C");
#ifdef QUARVEL_TEST_WIDGETS
    if (qEnvironmentVariableIsSet(tsupport::kXvfbChildVariable))
        guardUnansweredBoxes(app);
#endif

    return tsupport::RunTests(argc, argv);
}
