#pragma once
// The file commands' test support: the command driver's window, the save-file dialog and the
// modal dialogs the commands run answered by code, and the settings file read back.

#include "../modalanswers.h"
#include "../support/CommandDriver.h"

#include "app/QuarvelWindow.h"
#include "shell/QuarvelApp.h"
#include "widgets/DialogRunner.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <QDialog>
#include <QSettings>

#include <functional>
#include <string>

namespace filetests {

// The save-file dialog answers the queued names in order, then cancels; each question is kept
// as "<caption>|<folder>|<filter>". Amends WINDOW's boxes for its life.
struct FileAnswers
{
    explicit FileAnswers(QuarvelWindow& window) : window(window), previous(window.boxes())
    {
        WindowBoxes& boxes = window.boxes();
        boxes.saveFileName = [this](QWidget*, const QString& caption, const QString& folder,
                                    const QString& filter) {
            asked << caption + "|" + folder + "|" + filter;
            return answers.isEmpty() ? QString() : answers.takeFirst();
        };
    }
    ~FileAnswers() { window.boxes() = previous; }
    FileAnswers(const FileAnswers&) = delete;
    FileAnswers& operator=(const FileAnswers&) = delete;

    QStringList answers;
    QStringList asked;
    QuarvelWindow& window;
    WindowBoxes previous;
};

using cmdtests::DialogAnswers;

struct FilesWindow
{
    cmdtests::CommandDriver driver;
    FileAnswers files{driver.window()};

    CADDoc* doc() const { return driver.doc(); }
    QuarvelApp* app() const { return QuarvelApp::instance(); }
    // The settings file as written now.
    std::string settingsFile() const
    {
        app()->settings()->sync();
        return app()->settings()->fileName().toStdString();
    }
};

inline QString qs(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace filetests
