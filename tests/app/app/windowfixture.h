#pragma once
// A main window on a settings folder of its own, with every box and the save prompt recorded
// instead of shown.

#include "../commands/testcommands.h"
#include "../document/docfixture.h"

#include "app/QuarvelWindow.h"

#include <doctest/doctest.h>

#include <QStringList>

namespace windowtests {

struct RecordedBoxes
{
    RecordedBoxes()
    {
        WindowBoxes boxes;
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
        previous = WindowBoxes::install(boxes);
    }
    ~RecordedBoxes() { WindowBoxes::install(previous); }

    QStringList shown;
    QList<QWidget*> parents;
    bool questionAnswer = false;
    QMessageBox::StandardButton saveAnswer = QMessageBox::Cancel;
    QString fileAnswer;
    WindowBoxes previous;
};

struct WindowFixture
{
    doctests::AppFolder folder;
    RecordedBoxes boxes;
    cmdtests::ReopenAfter reopen;
    QuarvelWindow window;
};

} // namespace windowtests
