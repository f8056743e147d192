#pragma once
// A document on a fresh, empty settings folder, and small elements to put in it.

#include "document/CADDoc.h"
#include "document/ElementHelpers.h"
#include "shell/QuarvelApp.h"

#include "SignalRecorder.h"
#include "qtstrings.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <QPolygonF>
#include <QSettings>
#include <QTest>

#include <memory>

namespace doctest {
template <> struct StringMaker<std::shared_ptr<DocElementEx>>
{
    static String convert(const std::shared_ptr<DocElementEx>& e)
    {
        return e ? e->id().toUtf8().constData() : "null";
    }
};
template <> struct StringMaker<QVector<std::shared_ptr<DocElementEx>>>
{
    static String convert(const QVector<std::shared_ptr<DocElementEx>>& list)
    {
        QStringList ids;
        for (const auto& e : list)
            ids << (e ? e->id() : QString("null"));
        return ("[" + ids.join(", ") + "]").toUtf8().constData();
    }
};
} // namespace doctest

namespace doctests {

// The application object reads its data folder when it is made: each fixture gets its own.
struct AppFolder
{
    AppFolder()
    {
        qputenv("QUARVEL_DATA_DIR", QByteArray::fromStdString(dir.path()));
        QuarvelApp::resetInstance();
    }
    ~AppFolder() { QuarvelApp::resetInstance(); }
    QuarvelApp* app() const { return QuarvelApp::instance(); }

    tsupport::TempDir dir;
};

struct DocFixture
{
    AppFolder folder;
    std::unique_ptr<CADDoc> doc{new CADDoc(folder.app())};
};

inline Layer layerNamed(const QString& name, bool visible = true, bool locked = false)
{
    Layer l;
    l.name = name;
    l.visible = visible;
    l.locked = locked;
    return l;
}

inline std::shared_ptr<DocElementEx> square(double x, double y, double side = 10.0)
{
    return createPolygonElement(
        QPolygonF(QVector<QPointF>{QPointF(x, y), QPointF(x + side, y), QPointF(x + side, y + side),
                                   QPointF(x, y + side), QPointF(x, y)}));
}

inline std::shared_ptr<DocElementEx> openLine(double x, double y)
{
    return createPolygonElement(QPolygonF(QVector<QPointF>{QPointF(x, y), QPointF(x + 5, y + 5)}));
}

// The signals of the document that the Parts order, under their own names.
inline void watchDocument(tsupport::SignalRecorder& r, CADDoc* d)
{
    const SceneDocument* s = d;
    r.watch(d, &CADDoc::toolpathChanged, "toolpathChanged");
    r.watch(d, &CADDoc::fileChanged, "fileChanged");
    r.watch(s, &SceneDocument::elementsChanged, "elementsChanged");
    r.watch(s, &SceneDocument::selectionChanged, "selectionChanged");
    r.watch(s, &SceneDocument::selectedElementsChanged, "selectedElementsChanged");
    r.watch(d, &CADDoc::tileSettingsChanged, "tileSettingsChanged");
    r.watch(d, &CADDoc::displayUnitsChanged, "displayUnitsChanged");
    r.watch(s, &SceneDocument::gridChanged, "gridChanged");
    r.watch(d, &CADDoc::expressionContextChagned, "expressionContextChagned");
    r.watch(d, &CADDoc::undoChanged, "undoChanged");
    r.watch(d, &CADDoc::undoCompleted, "undoCompleted");
    r.watch(d, &CADDoc::initialized, "initialized");
    r.watch(d, &CADDoc::fileLoaded, "fileLoaded");
    r.watch(d, &CADDoc::closeCurrentFile, "closeCurrentFile");
}

// Lets the 1 ms change timer fire: it is due after the sleep, so one pass of events runs it.
inline void runBatch()
{
    QTest::qSleep(5);
    QCoreApplication::processEvents();
}

} // namespace doctests
