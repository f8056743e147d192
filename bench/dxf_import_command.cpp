// The DXF import command on a drawing of 20,000 entities written by ezdxf: read and converted up
// to its options dialog, and inserted into a document with its undo entry. The baseline is ezdxf
// in the same run: readfile plus make_path flattened to 0.001 for every entity
// (dxf_import_command_reference.py), timed in Python. Goal: at most half of ezdxf's time.
#include "support/document_app.h"

#include "commands/files/import/DxfImportSet.h"
#include "document/CADDoc.h"
#include "import/DxfImport.h"
#include "shell/QuarvelApp.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <memory>
#include <string>

namespace {

const char* kDataFolder = "quarvel_bench_dxf_import_command";

QString referenceScript()
{
    return QStringLiteral(QUARVEL_BENCH_DIR "/dxf_import_command_reference.py");
}

const std::string& drawing()
{
    static const std::string path = [] {
        const QString dir = QDir::temp().filePath(kDataFolder);
        QDir().mkpath(dir);
        const QString file = dir + "/drawing.dxf";
        if (!QFile::exists(file))
            QProcess::execute("/usr/bin/python3", {referenceScript(), "make", file});
        return file.toStdString();
    }();
    return path;
}

void BM_DxfToDialog(benchmark::State& state)
{
    EnsureDocumentApp(kDataFolder);
    const std::string& file = drawing();
    for (auto _ : state) {
        DxfImportSet set = DxfImportSet::convert(importlib::DxfImport::readFile(file));
        state.counters["elements"] = set.elementCount();
        benchmark::DoNotOptimize(set.bounds);
    }
}
BENCHMARK(BM_DxfToDialog)->Unit(benchmark::kMillisecond);

void BM_DxfInsert(benchmark::State& state)
{
    EnsureDocumentApp(kDataFolder);
    const std::string& file = drawing();
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<CADDoc>(QuarvelApp::instance());
        doc->ensureDefaultLayer();
        state.ResumeTiming();
        DxfImportSet set = DxfImportSet::convert(importlib::DxfImport::readFile(file));
        set.apply(doc.get(), DxfImportOptions{});
        state.counters["elements"] = doc->elements().size();
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DxfInsert)->Unit(benchmark::kMillisecond);

// ezdxf's own time, measured by the script and reported as this benchmark's iteration time.
void BM_EzdxfReference(benchmark::State& state)
{
    const QString file = QString::fromStdString(drawing());
    for (auto _ : state) {
        QProcess python;
        python.start("/usr/bin/python3", {referenceScript(), "time", file});
        python.waitForFinished(-1);
        const QList<QByteArray> fields = python.readAllStandardOutput().trimmed().split(' ');
        const double seconds = fields.size() == 2 ? fields[0].toDouble() : 0.0;
        if (seconds <= 0.0) {
            state.SkipWithError("the ezdxf reference did not run");
            return;
        }
        state.SetIterationTime(seconds);
        state.counters["points"] = fields[1].toDouble();
    }
}
BENCHMARK(BM_EzdxfReference)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
