/*
 * Checks the start-up helpers by calling them directly: command-line switches become rendering
 * options, Qt's messages become log lines, and value types are registered with Qt's meta-type
 * system. The log is watched in two ways, through a string sink put in place of the default logger
 * and through a real file read back from a temporary directory.
 */
#include "app/Startup.h"
#include "base/logging.h"
#include "canvas/BackgroundSettings.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <QMetaType>

#include <sstream>

namespace {

// Replaces the default logger with one writing "<level>|<text>" lines into a string.
struct CapturedLog
{
    CapturedLog() : previous(spdlog::default_logger())
    {
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
        auto logger = std::make_shared<spdlog::logger>("captured-startup", sink);
        // %l is the level's name and %v the text; the sink's formatter ends each record with a
        // newline of its own.
        logger->set_pattern("%l|%v");
        spdlog::set_default_logger(logger);
    }
    // The sink holds a reference to out. This body runs before the members are destroyed, so the
    // default logger is swapped back while out still exists.
    ~CapturedLog() { spdlog::set_default_logger(previous); }
    std::ostringstream out;
    std::shared_ptr<spdlog::logger> previous;
};

} // namespace

TEST_CASE("start-up: the rendering switches")
{
    struct Case
    {
        QStringList arguments;
        bool stored;
        bool es;
        bool software;
        int depth;
        const char* file;
    };
    // The stored flag is the starting value for ES, and the last of --angle and --desktop
    // overrides it. --software is a separate flag that a later --desktop leaves set. Depth is 32
    // only when both flags are off, otherwise 24. Of several file names the last one counts.
    const Case cases[] = {
        {{}, false, false, false, 32, ""},
        {{}, true, true, false, 24, ""},
        {{"--angle", "--desktop"}, false, false, false, 32, ""},
        {{"--desktop", "--angle"}, false, true, false, 24, ""},
        {{"--desktop"}, true, false, false, 32, ""},
        {{"--software"}, false, false, true, 24, ""},
        {{"--software", "--desktop"}, false, false, true, 24, ""},
        {{"--software", "--desktop"}, true, false, true, 24, ""},
        {{"--software", "--angle"}, false, true, true, 24, ""},
        // Exact and case-sensitive: anything else is a file, unless it starts with "-".
        {{"--Angle", "-angle", "--no-run", "--transparent"}, false, false, false, 32, ""},
        {{"first.qvd", "second.svg"}, false, false, false, 32, "second.svg"},
        {{"a.qvd", "--no-run", "ANGLE"}, false, false, false, 32, "ANGLE"},
        {{"my design.qvd", "--exit"}, false, false, false, 32, "my design.qvd"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.arguments.join(' ').toStdString());
        CAPTURE(c.stored);
        const StartupOptions o = readCommandLine(c.arguments, c.stored);
        CHECK(o.openGlEs == c.es);
        CHECK(o.softwareOpenGl == c.software);
        CHECK(o.depthBufferSize == c.depth);
        CHECK(o.fileName == c.file);
    }
    // One message per switch in the order given, repeats included, then a closing line for the
    // final choice, here ES because --angle came last.
    CHECK(readCommandLine({"--angle", "--software", "--desktop", "--angle"}, false).messages ==
          QStringList{"Using ANGLE", "Using software rendering", "Using desktop OpenGL rendering",
                      "Using ANGLE", "Using OpenGL ES 2.0"});
}

TEST_CASE("start-up: Qt's messages become warning lines of the log")
{
    const QMessageLogContext context("src/view.cpp", 42, "void View::paint()", "default");
    const QMessageLogContext bare;
    struct Case
    {
        QtMsgType type;
        // A pointer, because QMessageLogContext cannot be copied into the table.
        const QMessageLogContext* context;
        const char* line;
    };
    // The warning text has no newline at its end; the other four types carry one.
    const Case cases[] = {
        {QtDebugMsg, &context, "QT Debug: text (src/view.cpp:42, void View::paint())\n"},
        {QtInfoMsg, &context, "QT Info: text (src/view.cpp:42, void View::paint())\n"},
        {QtWarningMsg, &context, "QT Warning: text (src/view.cpp:42, void View::paint())"},
        {QtCriticalMsg, &context, "QT Critical: text (src/view.cpp:42, void View::paint())\n"},
        {QtFatalMsg, &context, "QT Fatal: text (src/view.cpp:42, void View::paint())\n"},
        {QtWarningMsg, &bare, "QT Warning: text (:0, )"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.line);
        CHECK(formatQtMessage(c.type, *c.context, "text") == c.line);
    }

    CapturedLog log;
    // The braces must reach the log as they are: message text may not be treated as a format
    // string.
    qtMessageHandler(QtWarningMsg, context, "one {} line");
    qtMessageHandler(QtDebugMsg, context, "two");
    // The debug message is logged at warning level too. It ends in two newlines, its own and the
    // one the sink adds.
    CHECK(log.out.str() == "warning|QT Warning: one {} line (src/view.cpp:42, void View::paint())\n"
                           "warning|QT Debug: two (src/view.cpp:42, void View::paint())\n\n");
}

TEST_CASE("start-up: a fatal Qt message is in the log's file before Qt aborts")
{
    tsupport::TempDir dir;
    const std::string path = vx::StartProgramLog(dir.path(), "log.txt");
    REQUIRE(!path.empty());
    const QMessageLogContext context("src/window.cpp", 7, "void Window::show()", "default");
    qtMessageHandler(QtWarningMsg, context, "on its way");
    // Qt would abort here: nothing stops the log after this.
    qtMessageHandler(QtFatalMsg, context, "no platform");
    // The file is read while the log is still open, so the handler must already have flushed both
    // lines.
    const std::string written = tsupport::ReadBytes(path);
    CHECK(written.find("QT Warning: on its way") != std::string::npos);
    CHECK(written.find("QT Fatal: no platform (src/window.cpp:7, void Window::show())") != std::string::npos);
}

TEST_CASE("start-up: the value types travel by their registered names")
{
    registerMetaTypes();
    // Looked up by string at run time, where a name that was not registered gives UnknownType.
    for (const char* name : {"background_settings", "DocElementExPtr", "ElementGeometryPtr"}) {
        CAPTURE(name);
        CHECK(QMetaType::type(name) != QMetaType::UnknownType);
    }
    // The registered name must lead to the same id as the C++ type, although the two are spelled
    // differently.
    CHECK(QMetaType::type("background_settings") == qMetaTypeId<BackgroundSettings>());
}
