#pragma once
// What the main window does outside itself: its modal boxes and file dialogs, the choice of a post
// or a tool, the save of a document, the start of a new process and the opening of a web page. One
// object holds them all; each window has its own. The program runs with the real ones; a test sets
// members of a window's boxes, and any member left empty keeps the real one.

#include "posts/PostProcessorList.h"

#include <QMessageBox>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class CADDoc;
class QUrl;
class QWidget;
class qvTool;

class WindowBoxes
{
public:
    using Notice = std::function<void(QWidget* parent, const QString& title, const QString& text)>;
    using FileQuestion = std::function<QString(QWidget* parent, const QString& caption, const QString& folder,
                                               const QString& filter)>;

    Notice error;
    Notice message;
    std::function<bool(QWidget* parent, const QString& title, const QString& text)> question;
    // The save prompt on close: Save, Discard or Cancel.
    std::function<QMessageBox::StandardButton(QWidget* parent, const QString& text,
                                              const QString& informativeText)>
        saveChanges;
    // The file dialog of a first save; empty for cancelled.
    FileQuestion saveFileName;
    // The Open, image and Export SVG file dialogs, and the file dialog of the import and image
    // commands run in the window; empty for cancelled.
    FileQuestion openFileName;
    FileQuestion exportFileName;
    // The post-processor chooser: the chosen position, negative for cancelled; may change metric.
    std::function<int(QWidget* parent, const std::vector<PostProcessorEntry>& posts, bool& metric,
                      int preselected)>
        choosePostProcessor;
    // The tool library browser; selection 1 when a tool is to be chosen, 0 as the tool database.
    std::function<std::shared_ptr<qvTool>(QWidget* parent, CADDoc* doc, int selection)> chooseTool;
    // A box whose text is the program's own markup (anything from outside already escaped).
    Notice richMessage;
    // Writes the document to its file path; false when it could not. The real one is the design
    // file's atomic save, whose failure shows through these boxes on the window that shows the
    // document.
    std::function<bool(CADDoc* doc, const QString& path)> saveDocument;
    // Starts PROGRAM detached, with no arguments; false when it could not. pid receives its id.
    std::function<bool(const QString& program, qint64* pid)> launchProcess;
    // Hands a web page or a folder to the desktop; false when nothing could open it.
    std::function<bool(const QUrl& url)> openUrl;

    // Through the member, or the real one when it is empty.
    void showError(QWidget* parent, const QString& title, const QString& text) const;
    void showMessage(QWidget* parent, const QString& title, const QString& text) const;
    bool askQuestion(QWidget* parent, const QString& title, const QString& text) const;
    QMessageBox::StandardButton askSaveChanges(QWidget* parent, const QString& text,
                                               const QString& informativeText) const;
    QString askSaveFileName(QWidget* parent, const QString& caption, const QString& folder,
                            const QString& filter) const;
    QString askOpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                            const QString& filter) const;
    QString askExportFileName(QWidget* parent, const QString& caption, const QString& folder,
                              const QString& filter) const;
    int askPostProcessor(QWidget* parent, const std::vector<PostProcessorEntry>& posts, bool& metric,
                         int preselected) const;
    std::shared_ptr<qvTool> askTool(QWidget* parent, CADDoc* doc, int selection) const;
    void showRichMessage(QWidget* parent, const QString& title, const QString& html) const;
    bool save(CADDoc* doc, const QString& path) const;
    bool launch(const QString& program, qint64* pid) const;
    bool open(const QUrl& url) const;

    // The real boxes and effects: no member empty.
    static WindowBoxes real();
};
