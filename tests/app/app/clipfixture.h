#pragma once
// A main window on a document with two toolpaths, a recording SVG loader and a scripted answer to
// the image question.

#include "../document/docfixture.h"
#include "../toolpaths/mark_toolpath.h"

#include "app/ClipboardState.h"
#include "app/QuarvelWindow.h"
#include "document/DocLoaders.h"
#include "toolpaths/ToolpathGroup.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace cliptests {

struct ClipFixture : doctests::DocFixture
{
    ClipFixture()
    {
        window.setDocument(doc.get());
        group = ToolpathGroup::create(doc.get());
        group->addToolpath(t1);
        group->addToolpath(t2);
        doc->toolpathManager().addGroup(group);
        previousLoader =
            DocLoaders::setSvgStringLoader([this](CADDoc*, const QString& svg, QStringList&, bool&) {
                svgSeen.append(svg);
                return svgAnswer;
            });
        previousQuestion = ClipboardState::setImageQuestion([this](QWidget*) {
            ++questions;
            return imageAnswer;
        });
        QGuiApplication::clipboard()->clear();
    }
    ~ClipFixture()
    {
        DocLoaders::setSvgStringLoader(previousLoader);
        ClipboardState::setImageQuestion(previousQuestion);
    }
    std::shared_ptr<DocElementEx> add(double x, double y)
    {
        auto e = doctests::square(x, y);
        doc->addElement(e);
        return e;
    }
    QStringList queued() const
    {
        QStringList out;
        for (const CommandRequest& r : window.commandQueue())
            out.append(r.name + "[" + r.parameters.join("|") + "]");
        return out;
    }
    static void setClipboard(QMimeData* data)
    {
        QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    }
    static QByteArray record()
    {
        const QMimeData* d = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        return d ? d->data(ClipboardState::mimeType()) : QByteArray();
    }

    QuarvelWindow window;
    std::shared_ptr<fixture::MarkToolpath> t1 = fixture::MarkToolpath::create(doc.get());
    std::shared_ptr<fixture::MarkToolpath> t2 = fixture::MarkToolpath::create(doc.get());
    ToolpathGroup::Ptr group;
    QStringList svgSeen;
    bool svgAnswer = false;
    QString imageAnswer;
    int questions = 0;
    DocLoaders::SvgStringLoader previousLoader;
    ClipboardState::ImageQuestion previousQuestion;
};

} // namespace cliptests
