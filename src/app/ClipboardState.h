#pragma once
// Copy, cut and paste of design elements through the system clipboard, and drops of files and
// data on the window. The own record ("text/x-quarvel-1") carries the elements with the
// identifiers of the toolpaths that use them, so a paste into the same document links the copies
// into those toolpaths again. One object per main window.

#include "undo/undo_action.h"

#include <QJsonArray>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

class CADDoc;
class DocElementEx;
class IToolpath;
class QDropEvent;
class QMimeData;
class QWidget;
class CommandWindow;

class ClipboardState
{
public:
    using ElementList = QVector<std::shared_ptr<DocElementEx>>;
    using ToolpathLists = QVector<QVector<std::shared_ptr<IToolpath>>>;
    // The image question: a command name, or empty for Cancel.
    using ImageQuestion = std::function<QString(QWidget*)>;

    void copyToClipboard(const ElementList& elements, CADDoc* doc);
    void cutToClipboard(const ElementList& elements, CADDoc* doc);
    void pasteFromClipboard(CommandWindow* window, CADDoc* doc);
    // Re-examines the clipboard and sets the paste flag.
    void clipboardState();
    bool canPaste() const { return m_canPaste; }

    // SVG, SVG text or an image of another program; true when something was pasted or a command
    // was queued.
    bool pasteMimeData(CommandWindow* window, CADDoc* doc, const QMimeData* data);

    bool dropEventFiles(CommandWindow* window, CADDoc* doc, QDropEvent* event);
    bool dropMimeData(CommandWindow* window, CADDoc* doc, const QMimeData* data);
    // Queues the import command the path's ending selects; the queue runs it right after the drop,
    // so a command with its own event loop never holds the platform's drag and drop.
    bool dropFile(CommandWindow* window, const QString& path);

    static QString mimeType() { return QStringLiteral("text/x-quarvel-1"); }
    // Braced, made on first use and kept for the life of the process.
    static QString processId();

    static QJsonArray elementsToJson(const ElementList& elements, const ToolpathLists& toolpaths);
    static void writeClipboard(const ElementList& elements, const ToolpathLists& toolpaths, bool copy);
    // Null when no entry could be read.
    static UndoActionPtr pasteElementsJson(CommandWindow* window, CADDoc* doc, const QJsonArray& elements);
    static QString askImageUse(QWidget* parent);
    static bool pasteSvgText(CADDoc* doc, const QString& svg);

    // Replaces the message box of askImageUse (tests); empty restores it. Returns the previous.
    static ImageQuestion setImageQuestion(ImageQuestion question);

private:
    bool m_canPaste = false;
};
