// Loading tool libraries: 200 files of 1,000 rows each through the tool database. The baseline is
// Python's csv.reader over the same files (see the report of the change for the figures).
#include "tools/ToolDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {
QString makeFolder(QTemporaryDir& dir)
{
    QString row;
    for (int f = 0; f < 200; ++f) {
        QFile file(dir.path() + QStringLiteral("/V%1+Machine+Wood.csv").arg(f, 3, 10, QLatin1Char('0')));
        file.open(QIODevice::WriteOnly);
        QByteArray text =
            "number,vendor,model,URL,name,type,diameter,cornerradius,flutelength,shaftdiameter,"
            "angle,numflutes,stickout,coating,metric,notes,machine,material,plungerate,feedrate,"
            "rpm,depth,cutpower,finishallowance,3dstepover,3dfeedrate,3drpm,\n";
        for (int r = 0; r < 1000; ++r)
            text += QStringLiteral(
                        "%1,Brennick,BR-%1,https://shop.brennick.example/t/%1,\"Cutter, %1\",end,0.25,0,"
                        "0.75,0.25,0,2,1,,0,,,,30,90,18000,0.1,,0.01,20,100,18000,\n")
                        .arg(r)
                        .toUtf8();
        file.write(text);
    }
    return dir.path();
}

void BM_LoadToolDatabase(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString folder = makeFolder(dir);
    for (auto _ : state) {
        ToolDatabase db;
        db.load({folder});
        benchmark::DoNotOptimize(db.size());
    }
    state.SetItemsProcessed(state.iterations() * 200 * 1000);
}
BENCHMARK(BM_LoadToolDatabase)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace
