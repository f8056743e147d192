/*
 * Sets up a window on a document whose one group holds two toolpaths, with an empty clipboard, and
 * gives tests the means to fill the clipboard and read back the outcome. A test puts data on the
 * clipboard, acts through the window, then looks at the queued commands, the undo entries or the
 * clipboard's record. The image question is hooked, so a test sets imageAnswer first and reads
 * questions afterwards.
 */
#pragma once
// A main window on a document with two toolpaths and a scripted answer to the image question. SVG
// text goes through the real import: svgImports() counts the "Import SVG" entries it made.

#include "../document/docfixture.h"
#include "../toolpaths/mark_toolpath.h"
#include "app/CommandDispatcher.h"

#include "app/ClipboardState.h"
#include "app/QuarvelWindow.h"
#include "scopedhook.h"
#include "toolpaths/ToolpathGroup.h"
#include "undo/undo_action.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace cliptests {

struct ClipFixture : doctests::DocFixture
{
    ClipFixture()
    {
        // The base class has made doc and the member initialisers have made t1 and t2 before this
        // body runs.
        window.setDocument(doc.get());
        group = ToolpathGroup::create(doc.get());
        group->addToolpath(t1);
        group->addToolpath(t2);
        doc->toolpathManager().addGroup(group);
        QGuiApplication::clipboard()->clear();
    }
    std::shared_ptr<DocElementEx> add(double x, double y)
    {
        auto e = doctests::square(x, y);
        doc->addElement(e);
        return e;
    }
    int svgImports() const
    {
        int count = 0;
        // Entries are matched by exact name, so renaming the import's undo entry would turn this
        // count into 0.
        for (const auto& entry : doc->undoStack().undoList())
            count += entry->name == QLatin1String("Import SVG") ? 1 : 0;
        return count;
    }
    // SVG text with one open path from (x, 0) to (x + 5, 5).
    static QString svgLine(int x = 0)
    {
        return QString("<svg xmlns=\"http://www.w3.org/2000/svg\"><path d=\"M%1 0L%2 5\"/></svg>")
            .arg(x)
            .arg(x + 5);
    }
    // One string per queued request: two parameters give name[a|b], none give name[].
    QStringList queued() const
    {
        QStringList out;
        for (const CommandRequest& r : window.commands().queue())
            out.append(r.name + "[" + r.parameters.join("|") + "]");
        return out;
    }
    static void setClipboard(QMimeData* data)
    {
        // The clipboard takes ownership, so data must come from new and must not be deleted by the
        // test.
        QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    }
    static QByteArray record()
    {
        const QMimeData* d = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        // No clipboard data and data without this format both give an empty array.
        return d ? d->data(ClipboardState::mimeType()) : QByteArray();
    }

    QuarvelWindow window;
    std::shared_ptr<fixture::MarkToolpath> t1 = fixture::MarkToolpath::create(doc.get());
    std::shared_ptr<fixture::MarkToolpath> t2 = fixture::MarkToolpath::create(doc.get());
    ToolpathGroup::Ptr group;
    QString imageAnswer;
    int questions = 0;
    // Declared after imageAnswer and questions, which its lambda uses, so it is destroyed before
    // them.
    tsupport::ScopedHook<ClipboardState::ImageQuestion> question{ClipboardState::setImageQuestion,
                                                                 [this](QWidget*) {
                                                                     ++questions;
                                                                     return imageAnswer;
                                                                 }};
};

} // namespace cliptests
