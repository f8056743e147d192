#pragma once
// "ImportUrl" run by name in the main window against loopback servers: the list file chosen by
// code, the queued "Library" dialog closed by code, the time-outs started when the test says.

#include "../modalanswers.h"
#include "../support/CommandDriver.h"
#include "app/CommandDispatcher.h"
#include "loopbackhttp.h"

#include "commands/base/CommandPrompts.h"
#include "commands/files/import/CmdImportFromUrl.h"
#include "shell/QuarvelApp.h"

#include "scopedhook.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <QDialog>
#include <QDirIterator>
#include <QPointer>
#include <QTimer>

namespace webtests {

inline const QByteArray kCatSvg =
    "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\">"
    "<rect x=\"2\" y=\"2\" width=\"36\" height=\"16\"/></svg>\n";
inline const QByteArray kDogSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30\" height=\"30\">"
                                  "<circle cx=\"15\" cy=\"15\" r=\"10\"/></svg>";

// The time-out of each download is started only when the test says so; the interval each one
// was given is kept.
struct ManualTimeouts
{
    ManualTimeouts()
        : starter(CmdImportFromUrl::setTimeoutStarter, [this](QTimer* timer) {
              timers << QPointer<QTimer>(timer);
              intervals << timer->interval();
          })
    {}
    ManualTimeouts(const ManualTimeouts&) = delete;
    ManualTimeouts& operator=(const ManualTimeouts&) = delete;

    // The present download's wait ends as by its time-out.
    void expire()
    {
        REQUIRE(!timers.isEmpty());
        REQUIRE(timers.last());
        timers.last()->start(0);
    }

    QList<QPointer<QTimer>> timers;
    QList<int> intervals;
    tsupport::ScopedHook<CmdImportFromUrl::TimeoutStarter> starter;
};

struct ImportUrlFixture
{
    ImportUrlFixture()
    {
        driver.window().boxes().openFileName = [this](QWidget*, const QString& caption, const QString& folder,
                                                      const QString& filter) {
            asked << caption + " | " + folder + " | " + filter;
            return listPath;
        };
    }
    ImportUrlFixture(const ImportUrlFixture&) = delete;
    ImportUrlFixture& operator=(const ImportUrlFixture&) = delete;

    // The list the file dialog answers with.
    void writeList(const QString& text)
    {
        tsupport::WriteBytes(dir.file("list.txt"), text.toStdString());
        listPath = QString::fromStdString(dir.file("list.txt"));
    }
    CommandResult run() { return driver.run("ImportUrl"); }

    QString libraryFolder() const { return QuarvelApp::instance()->libraryFolder(); }
    QByteArray stored(const QString& relative) const
    {
        QFile file(libraryFolder() + relative);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Every SVG file below the data folder, relative to the library folder ("../" when outside).
    QStringList svgFiles() const
    {
        QStringList files;
        const QDir library(libraryFolder());
        QDirIterator it(QuarvelApp::instance()->dataFolder(), {"*.svg", "*.SVG"}, QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << library.relativeFilePath(it.next());
        files.sort();
        return files;
    }
    // "Library" was queued: still waiting, or already run and its dialog closed by code.
    bool libraryQueued()
    {
        for (const CommandRequest& request : driver.window().commands().queue())
            if (request.name == "Library")
                return true;
        return dialogs.shown.contains("Design Elements Library");
    }

    cmdtests::CommandDriver driver;
    cmdtests::DialogAnswers dialogs{[](QDialog*) { return int(QDialog::Rejected); }};
    tsupport::TempDir dir;
    QString listPath;
    QStringList asked;
};

} // namespace webtests
