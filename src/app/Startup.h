#pragma once
// The program's start: the rendering switches of the command line, the Qt message handler, the
// self-test run and the order in which the application object, the log, the fonts and the main
// window come up.

#include "app/QuarvelWindow.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>
#include <string>

// What the command line asks of rendering, and the file to open.
struct StartupOptions
{
    bool openGlEs = false;
    bool softwareOpenGl = false;
    int depthBufferSize = 32;
    // The last argument that is neither a rendering switch nor an option ("-..."); empty for none.
    QString fileName;
    // The switches' log lines, in the order met.
    QStringList messages;
};

// ARGUMENTS without the program name; STORED_ES is the stored OpenGL ES choice.
StartupOptions readCommandLine(const QStringList& arguments, bool storedEs);
// Sets Qt's OpenGL attributes and default surface format; logs the switches' lines.
void applyRendering(const StartupOptions& options);

// The log line of a Qt message (without the logger's own prefix).
std::string formatQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text);
// A fatal message ends the log, written out, before Qt aborts.
void qtMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text);

void registerMetaTypes();

// The built-in self-tests over the whole command line. When the line asks the runner to end the
// program (exit, help, version, count, listings) they run at once; otherwise they run on a thread
// of their own and report to the log.
class SelfTests
{
public:
    SelfTests(int argc, const char* const* argv);
    ~SelfTests();
    SelfTests(const SelfTests&) = delete;
    SelfTests& operator=(const SelfTests&) = delete;

    bool shouldExit() const;
    // Runs on the calling thread, reporting to standard output; the runner's result.
    int run();
    void start();
    // Waits for a started run; its result (0 when every test passed), or 0 when none was started
    // or the run was abandoned.
    int wait();
    // For the program's end: a started run that has not finished reports nothing from now on and
    // is not waited for; the caller must then end the process without destroying static objects.
    // True when the run was still going.
    bool abandonIfRunning();

private:
    bool abandoned() const;

    struct State;
    std::unique_ptr<State> m_state;
};

// Whether ARGUMENTS hold one of the self-test runner's flags NAMES, as the runner reads them.
bool asksRunnerFor(const QStringList& arguments, const QStringList& names);
// True when no window will open and no display or platform is set: Qt's offscreen platform then
// stands in, as no other platform can start.
bool needsHeadlessPlatform(bool opensWindow);
// Before the runner's own help or version text: the program's name, version and build, and for
// help its own options.
void printProgramHeader(const QStringList& arguments);

// The whole program: returns the process's exit code. Qt keeps a reference to ARGC.
int runProgram(int& argc, char** argv);
