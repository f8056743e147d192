// Copy and paste of 10k path elements of 100 nodes through the application clipboard: the record
// is written, read back, re-identified and added to the document in one undo step. The baseline
// is Python's json.loads + json.dumps of the same clipboard bytes (clipboard_reference.py).
#include "app/ClipboardActions.h"
#include "app/ClipboardState.h"
#include "app/QuarvelWindow.h"
#include "document/CADDoc.h"
#include "shell/QuarvelApp.h"
#include "support/document_app.h"

#include "cad2d/PathGeometry.h"
#include "support/wavy_ring.h"

#include <benchmark/benchmark.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QPolygonF>

#include <cmath>

namespace {

CADDoc::ElementList MakeElements()
{
    CADDoc::ElementList elements;
    elements.reserve(10000);
    for (int e = 0; e < 10000; ++e) {
        auto element =
            DocElementEx::create(DocElementEx::newId(), PathGeometry::fromPolygon(bench::WavyRing(e)));
        if (e % 3 != 2)
            element->setGroups({QString("{group-%1}").arg(e / 3)});
        elements.append(element);
    }
    return elements;
}

void BM_CopyPaste(benchmark::State& state)
{
    EnsureDocumentApp("quarvel_bench_clipboard");
    CADDoc doc(QuarvelApp::instance());
    doc.toolpathManager().setSuspended();
    QuarvelWindow window;
    window.setDocument(&doc);
    const CADDoc::ElementList elements = MakeElements();
    doc.addElements(elements);
    for (auto _ : state) {
        window.clipboardActions().clipboard().copyToClipboard(elements, &doc);
        window.clipboardActions().clipboard().pasteFromClipboard(&window, &doc);
        state.PauseTiming();
        doc.undo();
        state.ResumeTiming();
    }
    const QByteArray bytes = QGuiApplication::clipboard()->mimeData()->data(ClipboardState::mimeType());
    state.counters["MB"] = double(bytes.size()) / 1e6;
    QFile file(QDir::temp().filePath("quarvel_clipboard.json"));
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}
BENCHMARK(BM_CopyPaste)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
