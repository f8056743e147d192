#pragma once
// A main window on a settings folder of its own, with every box and the save prompt recorded
// instead of shown.

#include "../commands/testcommands.h"
#include "../document/docfixture.h"

#include "app/QuarvelWindow.h"

#include <doctest/doctest.h>

#include <QStringList>

namespace windowtests {

// The boxes of a window made with RECORDED, or put in WINDOW's boxes for the fixture's life.
struct RecordedBoxes
{
    explicit RecordedBoxes(QuarvelWindow& window) : RecordedBoxes()
    {
        this->window = &window;
        previous = window.boxes();
        window.boxes() = recorded;
    }
    RecordedBoxes()
    {
        WindowBoxes& boxes = recorded;
        boxes.error = [this](QWidget* parent, const QString& title, const QString& text) {
            shown << title + ": " + text;
            parents << parent;
        };
        boxes.message = [this](QWidget* parent, const QString& title, const QString& text) {
            shown << title + ": " + text;
            parents << parent;
        };
        boxes.question = [this](QWidget*, const QString& title, const QString& text) {
            shown << "? " + title + ": " + text;
            return questionAnswer;
        };
        boxes.saveChanges = [this](QWidget*, const QString& text, const QString& informative) {
            shown << "save? " + text + " " + informative;
            return saveAnswer;
        };
        boxes.saveFileName = [this](QWidget*, const QString& caption, const QString&, const QString& filter) {
            shown << "file? " + caption + " " + filter;
            return fileAnswer;
        };
    }
    ~RecordedBoxes()
    {
        if (window)
            window->boxes() = previous;
    }

    QStringList shown;
    QList<QWidget*> parents;
    bool questionAnswer = false;
    QMessageBox::StandardButton saveAnswer = QMessageBox::Cancel;
    QString fileAnswer;
    WindowBoxes recorded;
    QuarvelWindow* window = nullptr;
    WindowBoxes previous;
};

struct WindowFixture
{
    doctests::AppFolder folder;
    RecordedBoxes boxes;
    cmdtests::ReopenAfter reopen;
    QuarvelWindow window{QString(), boxes.recorded};
};

} // namespace windowtests
