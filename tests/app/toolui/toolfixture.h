#pragma once
// The application object made afresh over a temporary data folder, so that settings, the tools
// folder and the tool database belong to one test.

#include "shell/QuarvelApp.h"
#include "tools/ToolDatabase.h"
#include "tools/ToolLibrary2.h"
#include "tools/qvTool.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <doctest/doctest.h>

#include <memory>

struct AppDataFolder
{
    AppDataFolder()
    {
        REQUIRE(m_dir.isValid());
        qputenv("QUARVEL_DATA_DIR", m_dir.path().toUtf8());
        QuarvelApp::resetInstance();
        QuarvelApp::instance();
    }
    ~AppDataFolder()
    {
        QuarvelApp::resetInstance();
        qunsetenv("QUARVEL_DATA_DIR");
    }
    AppDataFolder(const AppDataFolder&) = delete;
    AppDataFolder& operator=(const AppDataFolder&) = delete;

    QuarvelApp* app() const { return QuarvelApp::instance(); }
    ToolDatabase& tools() const { return *app()->tools(); }
    QString toolsFolder() const { return app()->toolsFolder(); }
    QString pathOf(const QString& fileName) const { return toolsFolder() + fileName; }

    // Writes a user library file holding the given tools.
    std::shared_ptr<ToolLibrary2> writeLibrary(const QString& fileName,
                                               const QVector<std::shared_ptr<qvTool>>& tools = {}) const
    {
        auto library = std::make_shared<ToolLibrary2>(toolsFolder(), fileName);
        library->tools = tools;
        REQUIRE(library->save());
        return library;
    }
    // The database holding the user's libraries only, without the built-in ones.
    void loadUserLibraries() const { tools().load({toolsFolder()}); }

private:
    QTemporaryDir m_dir;
};

// Runs the given steps on the modal dialog that the code under test opens next.
template <class Steps> void onNextModal(Steps steps)
{
    QTimer::singleShot(0, [steps] {
        QWidget* modal = QApplication::activeModalWidget();
        REQUIRE(modal != nullptr);
        steps(*modal);
    });
}
