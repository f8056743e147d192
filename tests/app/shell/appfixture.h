#pragma once
// A fresh application object over data and resources folders of its own, and settings.ini read
// back by Python's configparser.

#include "shell/QuarvelApp.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <QDir>
#include <QSettings>

#include <string>

namespace shelltest {

// A fresh application object over its own data and resources folders.
struct AppFixture
{
    AppFixture()
    {
        QDir().mkpath(resources());
        qputenv("QUARVEL_DATA_DIR", QByteArray::fromStdString(data.path()));
        qputenv("QUARVEL_RESOURCES_DIR", resources().toUtf8());
        QuarvelApp::resetInstance();
        app = QuarvelApp::instance();
    }
    ~AppFixture()
    {
        QuarvelApp::resetInstance();
        qunsetenv("QUARVEL_DATA_DIR");
        qunsetenv("QUARVEL_RESOURCES_DIR");
    }
    // A later start over the same folders: pending settings are written first.
    QuarvelApp* restart()
    {
        QuarvelApp::resetInstance();
        app = QuarvelApp::instance();
        return app;
    }
    QString resources() const { return QString::fromStdString(data.path()) + "/res a?b#c%d"; }
    // The settings file as written so far.
    std::string iniPath() const { return data.file("settings.ini"); }

    tsupport::TempDir data;
    QuarvelApp* app = nullptr;
};

// Reads settings.ini with Python's configparser; prints "key=value" per requested key.
inline std::string readIni(const std::string& path, const std::string& keys)
{
    const char* script = R"(
import configparser, sys
c = configparser.ConfigParser(interpolation=None)
c.optionxform = str
c.read(sys.argv[1])
for k in sys.argv[2].split():
    print(k + '=' + c['General'].get(k, '<absent>'))
)";
    const tsupport::ProcessResult r = tsupport::RunPython(script, {path, keys});
    REQUIRE_MESSAGE(r.exitCode == 0, r.err);
    return r.out;
}

} // namespace shelltest

using shelltest::AppFixture;
using shelltest::readIni;
