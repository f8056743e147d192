// A design of 5,000 elements and 20 toolpaths saved to a document file and opened again. The save
// logs its stage times ("QVD_SaveV2 ... completed in"); BM_ReadAndParseItems times the part of
// the load that the reference does as well. BM_SaveDocument leaves the items it wrote
// as JSON lines in the system temp folder, where bench/document_file_reference.py times Python's
// sqlite3, zlib and json writing and reading the same content.
#include "canvas/DocScene.h"
#include "docfile/ApplicationFile.h"
#include "docfile/DocumentLoad.h"
#include "docfile/DocumentSave.h"
#include "docfile/RecordJson.h"
#include "document/CADDoc.h"
#include "document/ElementHelpers.h"
#include "shell/QuarvelApp.h"
#include "toolpaths/ToolpathManager.h"
#include "toolpaths/kinds/ContourToolpath.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kElements = 5000;
constexpr int kToolpaths = 20;

QApplication& application()
{
    static int argc = 1;
    static char name[] = "bench_document_file";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QTemporaryDir data;
    qputenv("QUARVEL_DATA_DIR", data.path().toUtf8());
    static QApplication app(argc, argv);
    return app;
}

QString filePath()
{
    return QDir::tempPath() + "/quarvel_document_bench.qvd";
}

std::unique_ptr<CADDoc> makeDesign()
{
    application();
    auto doc = std::make_unique<CADDoc>(QuarvelApp::instance());
    doc->toolpathManager().setSuspended();
    for (int i = 0; i < kElements; ++i) {
        const double x = i % 100 * 4.0;
        const double y = i / 100 * 4.0;
        doc->addElement(createPolygonElement(QPolygonF(QVector<QPointF>{
            QPointF(x, y), QPointF(x + 3, y), QPointF(x + 3, y + 3), QPointF(x, y + 3), QPointF(x, y)})));
    }
    ToolpathManager& manager = doc->toolpathManager();
    const auto group = manager.createGroup("Bench");
    const auto elements = doc->elements();
    for (int t = 0; t < kToolpaths; ++t) {
        auto contour = ContourToolpath::create(doc.get(), QStringLiteral("{bench-%1}").arg(t));
        manager.attachToolpath(contour, group);
        QStringList ids;
        for (int i = t; i < elements.size(); i += kToolpaths)
            ids << elements[i]->id();
        contour->setElementIds(ids);
    }
    return doc;
}

// The items of the saved file, one JSON array [uuid, type, name, text] per line, for the reference.
void dumpItems(const QString& path)
{
    QFile out(QDir::tempPath() + "/quarvel_document_bench_items.jsonl");
    if (!out.open(QIODevice::WriteOnly))
        return;
    db::ApplicationFile file;
    if (!file.open(path.toStdString()))
        return;
    for (const char* type : {"layer", "element", "toolpath_group", "toolpath"})
        file.forEachItem(type, [&](const std::string& uuid, const std::string& name, const std::string& kind,
                                   const std::string&, const std::string& data) {
            const QJsonArray line{QString::fromStdString(uuid), QString::fromStdString(kind),
                                  QString::fromStdString(name),
                                  QString::fromUtf8(data.data(), int(data.size()))};
            out.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + "\n");
        });
}

void BM_SaveDocument(benchmark::State& state)
{
    const auto doc = makeDesign();
    QString message;
    for (auto _ : state) {
        if (!DocWriters::saveDocumentQuietly(doc.get(), filePath(), true, message))
            state.SkipWithError("save failed");
    }
    state.counters["elements"] = kElements;
    dumpItems(filePath());
}
BENCHMARK(BM_SaveDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadDocument(benchmark::State& state)
{
    {
        const auto source = makeDesign();
        QString message;
        if (!DocWriters::saveDocumentQuietly(source.get(), filePath(), true, message)) {
            state.SkipWithError("save failed");
            return;
        }
    }
    application();
    CADDoc doc(QuarvelApp::instance());
    for (auto _ : state) {
        QStringList messages;
        if (!QVD_LoadFile(&doc, filePath(), false, messages))
            state.SkipWithError("load failed");
        // What the event loop does right after a load, and the user waits for: the new items are
        // polished and the replaced design's items deleted. Without it both pile up over the
        // iterations and every later load pays for the earlier ones. No timer runs here, so the
        // toolpaths do not start calculating.
        QCoreApplication::sendPostedEvents(doc.scene(), QEvent::MetaCall);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["elements"] = double(doc.elements().size());
}
// The load parses on worker threads: its CPU time is the whole process's.
BENCHMARK(BM_LoadDocument)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The part of the load that the reference does too: every item read, inflated and parsed, nothing
// built of it.
void BM_ReadAndParseItems(benchmark::State& state)
{
    application();
    db::ApplicationFile file;
    if (!file.open(filePath().toStdString())) {
        state.SkipWithError("run BM_LoadDocument first");
        return;
    }
    RecordJson json;
    for (auto _ : state) {
        int count = 0;
        file.beginTransaction();
        for (const char* type : {"layer", "element", "toolpath_group", "toolpath"})
            file.forEachItem(type,
                             [&count, &json](const std::string&, const std::string&, const std::string& kind,
                                             const std::string&, const std::string& data) {
                                 // Element records as the load reads them: its own reader first, Qt's when
                                 // that declines.
                                 if (kind == "element" && json.parse(data.data(), data.size()))
                                     ++count;
                                 else
                                     count += jsonObjectFromString(data).isEmpty() ? 0 : 1;
                             });
        file.commitTransaction();
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_ReadAndParseItems)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
