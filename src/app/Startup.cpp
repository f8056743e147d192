#include "app/Startup.h"

#include "app/FirstShownReport.h"
#include "app/MyApplication.h"
#include "base/logging.h"
#include "base/threads/threadname.h"
#include "cad2d/GeometryReaders.h"
#include "canvas/BackgroundSettings.h"
#include "elements/DocElementEx.h"
#include "shell/AppFonts.h"
#include "shell/QuarvelApp.h"

#include <doctest/doctest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QMetaType>
#include <QSettings>
#include <QSurfaceFormat>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <thread>

StartupOptions readCommandLine(const QStringList& arguments, bool storedEs)
{
    StartupOptions options;
    options.openGlEs = storedEs;
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--angle")) {
            options.messages << "Using ANGLE";
            options.openGlEs = true;
        } else if (argument == QLatin1String("--software")) {
            options.messages << "Using software rendering";
            options.softwareOpenGl = true;
            options.depthBufferSize = 24;
        } else if (argument == QLatin1String("--desktop")) {
            // Only undoes ES: an earlier "--software" stays.
            options.messages << "Using desktop OpenGL rendering";
            options.openGlEs = false;
        } else if (!argument.startsWith('-')) {
            options.fileName = argument;
        }
    }
    if (options.openGlEs) {
        options.messages << "Using OpenGL ES 2.0";
        options.depthBufferSize = 24;
    }
    return options;
}

void applyRendering(const StartupOptions& options)
{
    for (const QString& message : options.messages)
        vx::LogInfo(message.toStdString());
    // The embedded web view draws through a context shared with the window's; it must be asked
    // for before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (options.softwareOpenGl)
        QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL);
    if (options.openGlEs)
        QCoreApplication::setAttribute(Qt::AA_UseOpenGLES);
    QSurfaceFormat format;
    format.setVersion(2, 0);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setDepthBufferSize(options.depthBufferSize);
    QSurfaceFormat::setDefaultFormat(format);
}

std::string formatQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    const char* prefix = "QT Debug: ";
    const char* end = "\n";
    switch (type) {
    case QtDebugMsg:
        break;
    case QtInfoMsg:
        prefix = "QT Info: ";
        break;
    case QtWarningMsg:
        prefix = "QT Warning: ";
        end = "";
        break;
    case QtCriticalMsg:
        prefix = "QT Critical: ";
        break;
    case QtFatalMsg:
        prefix = "QT Fatal: ";
        break;
    }
    std::string line = prefix;
    line += text.toLocal8Bit().toStdString();
    line += " (";
    line += context.file ? context.file : "";
    line += ":" + std::to_string(context.line) + ", ";
    line += context.function ? context.function : "";
    line += ")";
    line += end;
    return line;
}

void qtMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    vx::LogWarning(formatQtMessage(type, context, text));
    // Qt aborts the process as soon as this returns: the log's own thread must have written the
    // line by then, or the reason is lost from the console and the file alike.
    if (type == QtFatalMsg)
        vx::StopProgramLog();
}

void registerMetaTypes()
{
    qRegisterMetaType<BackgroundSettings>("background_settings");
    qRegisterMetaType<DocElementExPtr>("DocElementExPtr");
    qRegisterMetaType<ElementGeometryPtr>("ElementGeometryPtr");
}

struct SelfTests::State
{
    doctest::Context context;
    std::ostringstream output;
    std::thread thread;
    int result = 0;
    // Guards the report and the two marks: a run left at exit must not log after the logger went.
    std::mutex mutex;
    bool finished = false;
    bool abandoned = false;
};

SelfTests::SelfTests(int argc, const char* const* argv) : m_state(std::make_unique<State>())
{
    m_state->context.applyCommandLine(argc, argv);
}

SelfTests::~SelfTests()
{
    if (m_state->thread.joinable() && abandoned()) {
        // Left running: its thread still uses the state, to the end of the process.
        m_state->thread.detach();
        (void)m_state.release();
        return;
    }
    wait();
}

bool SelfTests::shouldExit() const
{
    return m_state->context.shouldExit();
}

int SelfTests::run()
{
    return m_state->context.run();
}

void SelfTests::start()
{
    State* state = m_state.get();
    state->context.setOption("no-colors", true);
    state->context.setCout(&state->output);
    state->thread = std::thread([state] {
        // Named so that a debugger, `top -H` and the tests can tell it from the rest.
        vx::SetCurrentThreadName("self-tests");
        const int result = state->context.run();
        std::lock_guard<std::mutex> lock(state->mutex);
        if (state->abandoned)
            return;
        state->finished = true;
        state->result = result;
        // The runner writes nothing at all when told not to run.
        if (state->output.str().empty()) {
            vx::LogInfo("Self-tests not run");
            return;
        }
        if (state->result == 0) {
            vx::LogInfo("Self-tests passed");
            return;
        }
        std::istringstream lines(state->output.str());
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty())
                vx::LogError(line);
        }
        vx::LogError("Self-tests failed");
    });
}

int SelfTests::wait()
{
    if (m_state->thread.joinable() && !abandoned())
        m_state->thread.join();
    return m_state->result;
}

bool SelfTests::abandonIfRunning()
{
    if (!m_state->thread.joinable())
        return false;
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->abandoned = !m_state->finished;
    return m_state->abandoned;
}

bool SelfTests::abandoned() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->abandoned;
}

bool asksRunnerFor(const QStringList& arguments, const QStringList& names)
{
    // The runner's own reading: any number of leading dashes, then the name with or without its
    // "dt-" prefix, and nothing after it.
    for (QString argument : arguments) {
        if (!argument.startsWith('-'))
            continue;
        while (argument.startsWith('-'))
            argument.remove(0, 1);
        if (argument.startsWith(QLatin1String("dt-")))
            argument.remove(0, 3);
        if (names.contains(argument))
            return true;
    }
    return false;
}

bool needsHeadlessPlatform(bool opensWindow)
{
    return !opensWindow && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
           qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

void printProgramHeader(const QStringList& arguments)
{
    const QByteArray name = QString("Quarvel %1 (build %2, %3)\n")
                                .arg(QCoreApplication::applicationVersion())
                                .arg(QuarvelApp::kBuildNumber)
                                .arg(QuarvelApp::kBuildDate)
                                .toUtf8();
    if (asksRunnerFor(arguments, {"help", "h", "?"})) {
        std::fputs(name.constData(), stdout);
        std::fputs("Usage: quarvel [--angle | --software | --desktop] [design file] [self-test options]\n"
                   "  --angle      draw with OpenGL ES 2.0\n"
                   "  --software   draw with software OpenGL\n"
                   "  --desktop    draw with desktop OpenGL (undoes a stored or earlier --angle)\n"
                   "The built-in self-tests run in the background; their options follow.\n\n",
                   stdout);
    } else if (asksRunnerFor(arguments, {"version", "v"})) {
        std::fputs(name.constData(), stdout);
    }
    std::fflush(stdout);
}

int runProgram(int& argc, char** argv)
{
    // Numbers reach machine output: never let the user's locale choose the decimal separator.
    std::setlocale(LC_ALL, "C");

    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const StartupOptions options = readCommandLine(arguments, QuarvelApp::openGlEs());
    applyRendering(options);
    QuarvelApp::setOpenGlEs(options.openGlEs);
    qInstallMessageHandler(qtMessageHandler);
    // The runner's ending options (version, help, listings, exit) open no window, so they need no
    // display: packaging, CI and a shell over SSH run them with none.
    const bool endsBeforeWindow = doctest::Context(argc, argv).shouldExit();
    if (needsHeadlessPlatform(!endsBeforeWindow))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Before anything Qt or the log may print.
    if (endsBeforeWindow)
        printProgramHeader(arguments);

    // Never destroyed: Qt's offscreen platform (headless runs and tests) leaks its screens when the
    // application object goes, and at exit nothing is gained by tearing it down.
    static QApplication* application = new MyApplication(argc, argv);
    (void)application;
    QCoreApplication::setApplicationName("Quarvel");
    QCoreApplication::setOrganizationName("Brennick");
    // The installed desktop entry: Wayland's shells match the window to it by this name.
    QGuiApplication::setDesktopFileName("quarvel");
#ifdef Q_OS_MACOS
    installMacDelegate();
#endif
    // Qt sets the locale from the environment when the application object is made.
    std::setlocale(LC_ALL, "C");

    QuarvelApp* app = QuarvelApp::instance();
    vx::StartProgramLog(app->dataFolder().toStdString(), "quarvel_log.txt");
    vx::LogInfo("Quarvel Start");
    // Installed, they are beside the program's folder; a build finds them in its own tree.
    vx::LogInfo("Resources: " + QDir::cleanPath(app->resourcesFolder()).toStdString());

    SelfTests selfTests(argc, argv);
    // Qt's messages go to the log only while it runs.
    auto stopLogging = [] {
        qInstallMessageHandler(nullptr);
        vx::StopProgramLog();
    };
    if (selfTests.shouldExit()) {
        const int result = selfTests.run();
        stopLogging();
        return result;
    }

    loadUserFonts(app->fontsFolder());
    loadBuiltinFonts();
    registerMetaTypes();

    auto* window = new QuarvelWindow(options.fileName);
    window->setAttribute(Qt::WA_DeleteOnClose);
    mainWindow = window;
    app->setMainWindow(window);
    window->show();
    reportFirstShownIfAsked(window);
    vx::LogInfo("Main window shown");
    if (!options.fileName.isEmpty())
        vx::LogInfo("File to open: " + options.fileName.toStdString());
    // After the window: a slow or failing self-test never holds the program back.
    selfTests.start();

    const int exitCode = QApplication::exec();
    delete mainWindow.data();
    // The application object lives on to the end of the process; its settings are written now.
    app->settings()->sync();
    // Quitting never waits for the self-tests either: their slowest case takes seconds on a busy
    // machine, and a user who quits has no use for their report.
    const bool testsLeft = selfTests.abandonIfRunning();
    if (testsLeft)
        vx::LogInfo("Self-tests left unfinished at exit");
    stopLogging();
    if (testsLeft) {
        // Their thread still runs the cases and the runner: the process ends here, before static
        // objects are destroyed beneath it. Everything the program writes is closed by now.
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }
    selfTests.wait();
    return exitCode;
}
