// The document layer's hot paths: deflating stored items and G-code, the SQL compression
// functions, and reading a keyed database (baseline: the same database unkeyed).
#include "base/db/sqlite.h"
#include "base/serial/deflate.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <random>

namespace {

// Appends whole lines until n is reached, then cuts to exactly n bytes, so the last line may be
// partial. 997 and 613 share no factor, so the X and Y pair repeats only after 611,161 lines, well
// beyond the roughly 35,000 that fill 1 MiB.
std::string GCode(std::size_t n)
{
    std::string s;
    for (std::size_t i = 0; s.size() < n; ++i)
        s += "G1 X" + std::to_string(i % 997) + ".25 Y" + std::to_string(i % 613) + ".5 Z-0.3 F1200\n";
    s.resize(n);
    return s;
}

void BM_DeflateString(benchmark::State& state)
{
    const std::string in = GCode(std::size_t(state.range(0)));
    std::string out;
    for (auto _ : state)
        benchmark::DoNotOptimize(vx::deflateString(in, out));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_DeflateString)->Arg(1 << 20);

void BM_InflateString(benchmark::State& state)
{
    std::string packed, out;
    vx::deflateString(GCode(std::size_t(state.range(0))), packed);
    for (auto _ : state)
        benchmark::DoNotOptimize(vx::inflateString(packed, out));
    // Counts the unpacked bytes, as the deflate benchmark does, so the two rates can be compared
    // directly.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_InflateString)->Arg(1 << 20);

// Writes and reads back 64 KiB items through sqlar_compress / sqlar_uncompress.
void BM_SqlarItems(benchmark::State& state)
{
    QTemporaryDir dir;
    auto db = db::Sqlite::create(dir.filePath("b.qvd").toStdString(), false);
    db->exec("CREATE TABLE items(id INTEGER PRIMARY KEY, sz INT, data BLOB);");
    const std::string item = GCode(65536);
    for (auto _ : state) {
        db->begin();
        // The ids 0 to 15 come round again in each iteration, and OR REPLACE overwrites those
        // rows, so the table stays at 16 items. The sz column keeps the unpacked length that
        // sqlar_uncompress takes below.
        auto ins =
            db->prepare("INSERT OR REPLACE INTO items(id, sz, data) VALUES (?, ?, sqlar_compress(?));");
        for (int i = 0; i < 16; ++i) {
            ins->bindBlob(3, item.data(), int(item.size()));
            ins->bindInt(1, i);
            ins->bindInt(2, int(item.size()));
            ins->step();
        }
        db->commit();
        auto rd = db->prepare("SELECT sqlar_uncompress(data, sz) FROM items;");
        while (rd->step())
            benchmark::DoNotOptimize(rd->columnBlob(0));
    }
    // Each item counts twice, once written and once read: 2 MiB per iteration.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * 16 * 65536 * 2);
}
BENCHMARK(BM_SqlarItems);

// A full scan of about 8 MB of rows with a cold page cache, plain (0) or keyed (1).
void BM_ScanTable(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("scan.db").toStdString();
    const bool keyed = state.range(0) == 1;
    const std::string key = "BENCHKEY";
    auto open = [&] {
        return keyed ? std::make_shared<db::Sqlite>(db::Sqlite::openWithKey, path, key)
                     : db::Sqlite::create(path, false);
    };
    {
        // This handle lives only in the inner block, so the filling connection is released before
        // the scan opens the same path.
        auto db = open();
        db->exec("CREATE TABLE t(id INTEGER PRIMARY KEY, b BLOB);");
        db->begin();
        db->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 8000)"
                 " INSERT INTO t SELECT i, randomblob(1000) FROM n;");
        db->commit();
    }
    auto db = open();
    for (auto _ : state) {
        // A limit of 0 drops the pages kept from the previous iteration, and 2000 restores a
        // working cache for the scan. The operating system's own file cache is not emptied.
        db->exec("PRAGMA cache_size=0; PRAGMA cache_size=2000;");
        auto st = db->prepare("SELECT sum(length(b)) FROM t;");
        // The sum yields a single row, so this one step runs the whole scan.
        st->step();
        benchmark::DoNotOptimize(st->columnInt64(0));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * 8000 * 1000);
}
BENCHMARK(BM_ScanTable)->Arg(0)->Arg(1);

} // namespace
