/*
 * Creates, reopens, damages and crashes keyed SQLite databases in temporary directories and judges
 * both the raw file bytes and what a later connection reads. Rows carry a plain text marker, so a
 * search of the database, journal or log shows whether any of it reached the disk unsealed. Crash
 * tests either copy the files in the middle of a transaction or kill a forked writer, then tear
 * the end of its log. A plain database written and torn in the same way gives the measure for what
 * a keyed one may lose.
 */
#include "base/db/sqlite.h"

#include "testrounds.h"
#include "testsupport.h"

#include <doctest/doctest.h>

#include <QFile>

#include <map>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

// Keys in these tests are test data; the program's own key comes from a setting.

namespace {

const std::string kKey = "TESTKEY0123456789ABCDEF";
// Put into the text of the rows written here, and so the string to look for in raw file bytes;
// Count and Ids also use it to tell intact rows from others.
const std::string kMarker = "PLAINTEXT-MARKER";

std::shared_ptr<db::Sqlite> OpenKeyed(const std::string& path, const std::string& key)
{
    return std::make_shared<db::Sqlite>(db::Sqlite::openWithKey, path, key);
}

// Creates table t with ids 0 to rows - 1 in a single transaction. A page size of 0 leaves the
// engine's default.
void Fill(db::Sqlite& db, int rows, int pageSize = 0)
{
    // The page size has to be set before the first table is created, since a rollback-mode
    // database with content keeps its old size until a VACUUM.
    if (pageSize)
        REQUIRE(db.exec("PRAGMA page_size=" + std::to_string(pageSize) + ";") >= 0);
    REQUIRE(db.exec("CREATE TABLE t(id INTEGER PRIMARY KEY, s TEXT, b BLOB);") >= 0);
    REQUIRE(db.begin());
    auto st = db.prepare("INSERT INTO t(id, s, b) VALUES (?, ?, randomblob(?));");
    for (int i = 0; i < rows; ++i) {
        // SQLite refuses new bindings on a statement that has been stepped and not reset.
        st->reset();
        st->bindInt(1, i);
        st->bindText(2, kMarker + std::to_string(i));
        // Blob lengths run from 0 to 699 bytes, so rows differ in size and the longer ones do not
        // fit into a 512-byte page.
        st->bindInt(3, i % 700);
        st->step();
        // An INSERT yields no row, so the result of step cannot tell success from an error;
        // failed() does.
        REQUIRE_FALSE(st->failed());
    }
    REQUIRE(db.commit());
}

// Counts only rows whose text still begins with the marker, so rows overwritten with other text
// drop out. A query that gives no row, as on an unreadable database, returns -1, which no real
// count can equal.
int Count(db::Sqlite& db)
{
    auto st = db.prepare("select count(*), sum(length(s)) from t where s like 'PLAINTEXT-MARKER%';");
    return st->step() ? st->columnInt(0) : -1;
}

} // namespace

TEST_CASE("Keyed database: sealed on disk, read back with the key only")
{
    tsupport::TempDir dir;
    const std::string path = dir.file("library.db");
    {
        // The scope closes the connection before the file is read as raw bytes.
        auto db = OpenKeyed(path, kKey);
        REQUIRE(db->isOpen());
        Fill(*db, 500);
        CHECK(Count(*db) == 500);
    }
    const std::string bytes = tsupport::ReadBytes(path);
    // The blobs alone add up to 0 + 1 + ... + 499 = 124750 bytes, so a smaller file could not hold
    // the rows.
    CHECK(bytes.size() > 100000);
    CHECK(bytes.find(kMarker) == std::string::npos);
    CHECK(bytes.find("CREATE TABLE") == std::string::npos);
    // A plain SQLite file starts with this text; here even the header must not show it.
    CHECK(bytes.compare(0, 15, "SQLite format 3") != 0);

    // The stock command-line tool is the outside judge: without the key it must not recognise the
    // file at all.
    const auto tool = tsupport::RunProgram("sqlite3", {path, "select count(*) from t;"});
    CHECK(tool.exitCode != 0);
    CHECK(tool.err.find("file is not a database") != std::string::npos);

    auto again = OpenKeyed(path, kKey);
    REQUIRE(again->isOpen());
    CHECK(Count(*again) == 500);
    CHECK(again->exec("PRAGMA integrity_check;") >= 0);
    // exec only tells that the check ran; its verdict is the text of the first row, "ok" when
    // nothing is wrong.
    auto ic = again->prepare("PRAGMA integrity_check;");
    REQUIRE(ic->step());
    CHECK(ic->columnText(0) == "ok");

    // Only the last character differs from the real key, so a near miss must fail at opening and
    // not later, when pages are read.
    CHECK_FALSE(OpenKeyed(path, "TESTKEY0123456789ABCDEG")->isOpen());
    CHECK_FALSE(OpenKeyed(path, "")->isOpen());
    // The key runs up to its NUL, as the engine's key call takes it.
    CHECK(OpenKeyed(path, kKey + std::string("\0ignored", 8))->isOpen());

    // The plain open sees no database either.
    auto plain = db::Sqlite::create(path, true);
    // Opening does not read the file yet, so the refusal shows at the first query.
    CHECK_FALSE(plain->prepare("select count(*) from t;")->step());
    CHECK(plain->errorCode() == 26); // SQLITE_NOTADB

    // A plain database is not taken for a keyed one.
    const std::string plainPath = dir.file("plain.db");
    // The temporary connection is gone at the end of this statement, so the plain file is complete
    // before the keyed open tries it.
    db::Sqlite::create(plainPath, false)->exec("CREATE TABLE t(x);");
    CHECK_FALSE(OpenKeyed(plainPath, kKey)->isOpen());

    // Read-only through a URI, as the library opens it.
    auto ro = OpenKeyed("file:" + path + "?mode=ro", kKey);
    REQUIRE(ro->isOpen());
    CHECK(Count(*ro) == 500);
    // exec gives -1 on failure and otherwise a count, so a delete that got through would not
    // return -1.
    CHECK(ro->exec("DELETE FROM t;") == -1);
    // Wide path form.
    auto wide =
        std::make_shared<db::Sqlite>(db::Sqlite::openWithKey, std::wstring(path.begin(), path.end()), kKey);
    CHECK(Count(*wide) == 500);
}

TEST_CASE("Keyed database: page sizes, rollback, vacuum and temporary files")
{
    tsupport::TempDir dir;
    // 512 and 65536 are the smallest and largest page sizes SQLite allows.
    for (int pageSize : {512, 1024, 4096, 8192, 65536}) {
        CAPTURE(pageSize);
        const std::string path = dir.file("p" + std::to_string(pageSize) + ".db");
        {
            auto db = OpenKeyed(path, kKey);
            REQUIRE(db->isOpen());
            Fill(*db, 300, pageSize);
            REQUIRE(db->begin());
            // Ids 0 to 299 hold 100 multiples of 3. The rollback has to bring them back from the
            // journal before the next delete, which removes the 150 even ids for good.
            CHECK(db->exec("DELETE FROM t WHERE id % 3 = 0;") == 100);
            CHECK(db->rollback());
            CHECK(Count(*db) == 300);
            CHECK(db->exec("DELETE FROM t WHERE id % 2 = 0;") == 150);
            // VACUUM rebuilds the whole database through a temporary file and writes it back, so
            // each page is sealed anew.
            CHECK(db->exec("VACUUM;") >= 0);
            // Sorting and a temporary table go through temporary files.
            CHECK(db->exec("PRAGMA temp_store=FILE; PRAGMA cache_size=2;"
                           "CREATE TEMP TABLE tmp AS SELECT * FROM t ORDER BY b;") >= 0);
        }
        // A new connection has an empty page cache, so the count, page size and integrity verdict
        // come from the file.
        auto db = OpenKeyed(path, kKey);
        REQUIRE(db->isOpen());
        CHECK(Count(*db) == 150);
        auto ps = db->prepare("PRAGMA page_size;");
        REQUIRE(ps->step());
        CHECK(ps->columnInt(0) == pageSize);
        auto ic = db->prepare("PRAGMA integrity_check;");
        REQUIRE(ic->step());
        CHECK(ic->columnText(0) == "ok");
    }
}

TEST_CASE("Keyed database: the journal is sealed and a crashed transaction is rolled back")
{
    tsupport::TempDir dir;
    const std::string path = dir.file("j.db");
    auto db = OpenKeyed(path, kKey);
    REQUIRE(db->isOpen());
    Fill(*db, 400);
    // A small cache makes the engine write changed pages into the database before the commit,
    // after sealing the originals into the journal.
    REQUIRE(db->exec("PRAGMA cache_size=5;") >= 0);
    REQUIRE(db->begin());
    REQUIRE(db->exec("UPDATE t SET s = 'changed', b = NULL;") == 400);
    // Both files are copied while the transaction is open. After a rollback or commit the journal
    // would no longer hold the original pages.
    const std::string journal = tsupport::ReadBytes(path + "-journal");
    const std::string midway = tsupport::ReadBytes(path);
    CHECK(journal.size() > 10000);
    CHECK(journal.find(kMarker) == std::string::npos);

    // What a crash would leave: the half-written database and its hot journal.
    const std::string copy = dir.file("crashed.db");
    // SQLite finds a hot journal by name alone, so the copy's journal must be the copy's own name
    // with "-journal" added.
    tsupport::WriteBytes(copy, midway);
    tsupport::WriteBytes(copy + "-journal", journal);
    CHECK(db->rollback());
    // Without its journal the copy really is half-changed, so the recovery below is the journal's.
    const std::string orphan = dir.file("orphan.db");
    tsupport::WriteBytes(orphan, midway);
    // Rows already changed to 'changed' no longer match the marker and are missing from the count;
    // a query that fails gives -1, which also differs from 400.
    CHECK(Count(*OpenKeyed(orphan, kKey)) != 400);
    auto recovered = OpenKeyed(copy, kKey);
    REQUIRE(recovered->isOpen());
    CHECK(Count(*recovered) == 400);
    auto ic = recovered->prepare("PRAGMA integrity_check;");
    REQUIRE(ic->step());
    CHECK(ic->columnText(0) == "ok");
}

TEST_CASE("Keyed database: damaged files fail cleanly")
{
    tsupport::TempDir dir;
    const std::string path = dir.file("d.db");
    {
        auto db = OpenKeyed(path, kKey);
        Fill(*db, 300);
    }
    const std::string good = tsupport::ReadBytes(path);
    auto rng = tsupport::MakeRng();
    // Every third round, starting with round 0, cuts the file short; the others change one byte.
    // Both leave the first 64 bytes alone.
    for (int round = 0, rounds = tsupport::TestRounds(12, 3); round < rounds; ++round) {
        std::string bad = good;
        if (round % 3 == 0)
            bad.resize(64 + std::size_t(rng() % (bad.size() - 64)));
        else
            bad[64 + std::size_t(rng() % (bad.size() - 64))] ^= char(1 + rng() % 255);
        const std::string damaged = dir.file("bad" + std::to_string(round) + ".db");
        tsupport::WriteBytes(damaged, bad);
        auto db = OpenKeyed(damaged, kKey);
        REQUIRE(db->isOpen()); // the header is intact; the damage shows when pages are read
        auto st = db->prepare("select * from t;");
        int rows = 0;
        while (st->step())
            ++rows;
        // A damaged page is an error, never quietly different data.
        if (!st->failed())
            CHECK(Count(*db) <= 300);
        // The verdict is not compared: over damaged pages the check may report faults or fail
        // itself, and the test asks only that it returns.
        auto ic = db->prepare("PRAGMA integrity_check;");
        ic->step();
    }
    // A header cut short is not a keyed database.
    const std::string shortFile = dir.file("short.db");
    // 40 bytes end inside the 64 that the rounds above left untouched, so this is the case where
    // opening itself must fail.
    tsupport::WriteBytes(shortFile, good.substr(0, 40));
    CHECK_FALSE(OpenKeyed(shortFile, kKey)->isOpen());
}

TEST_CASE("Keyed database: random changes survive reopening")
{
    tsupport::TempDir dir;
    const std::string path = dir.file("r.db");
    auto rng = tsupport::MakeRng();
    // Plays the part of the database in memory: each operation is applied to both, and after each
    // commit the two must be equal.
    std::map<int, std::string> model;
    auto db = OpenKeyed(path, kKey);
    REQUIRE(db->exec("PRAGMA page_size=1024; CREATE TABLE t(id INTEGER PRIMARY KEY, v BLOB);") >= 0);
    for (int round = 0, rounds = tsupport::TestRounds(6, 2); round < rounds; ++round) {
        REQUIRE(db->begin());
        for (int op = 0; op < 200; ++op) {
            // With 300 ids and 200 operations a round, many inserts replace a row, and a delete
            // may name an id that is absent, which changes nothing on either side.
            const int id = int(rng() % 300);
            if (rng() % 4 == 0) {
                auto st = db->prepare("DELETE FROM t WHERE id = ?;");
                st->bindInt(1, id);
                st->step();
                model.erase(id);
            } else {
                // Values reach 2999 bytes, about three pages of 1024, so long ones spill onto
                // overflow pages and free them again when replaced or deleted.
                std::string v(std::size_t(rng() % 3000), '\0');
                for (auto& c : v)
                    c = char(rng());
                auto st = db->prepare("INSERT OR REPLACE INTO t(id, v) VALUES (?, ?);");
                st->bindInt(1, id);
                st->bindBlob(2, v.data(), int(v.size()));
                st->step();
                REQUIRE_FALSE(st->failed());
                model[id] = v;
            }
        }
        REQUIRE(db->commit());
        // Odd rounds read back through a fresh connection, even rounds through the one that wrote.
        // The new connection is opened before the assignment lets go of the old one.
        if (round % 2 == 1)
            db = OpenKeyed(path, kKey);
        REQUIRE(db->isOpen());
        auto st = db->prepare("select id, v from t order by id;");
        std::map<int, std::string> read;
        while (st->step())
            read[st->columnInt(0)] = st->columnBlobString(1);
        // A query that stops on an error ends the loop just as the last row does, so this check
        // keeps the two apart.
        CHECK_FALSE(st->failed());
        CHECK(read == model);
    }
}

TEST_CASE("Keyed database: write-ahead log, sealed")
{
    tsupport::TempDir dir;
    const std::string path = dir.file("w.db");
    {
        auto db = OpenKeyed(path, kKey);
        Fill(*db, 50);
        auto mode = db->prepare("PRAGMA journal_mode=WAL;");
        REQUIRE(mode->step());
        CHECK(mode->columnText(0) == "wal");
    }
    for (int round = 0; round < 2; ++round) {
        auto db = OpenKeyed(path, kKey);
        auto reader = OpenKeyed(path, kKey);
        auto ins = db->prepare("INSERT INTO t(id, s) VALUES (?, ?);");
        REQUIRE(db->begin());
        for (int i = 0; i < 100; ++i) {
            ins->reset();
            // Ids 1000 to 1099 and then 1100 to 1199 stay clear of the 50 rows from Fill and of
            // each other.
            ins->bindInt(1, 1000 + 100 * round + i);
            ins->bindText(2, kMarker + "wal");
            ins->step();
            REQUIRE_FALSE(ins->failed());
        }
        CHECK(Count(*reader) == 50 + 100 * round); // a reader sees the last commit only
        REQUIRE(db->commit());
        CHECK(Count(*reader) == 150 + 100 * round);
        // Read while both connections are open, because closing the last one normally folds the
        // log into the database and deletes it.
        const std::string wal = tsupport::ReadBytes(path + "-wal");
        CHECK(wal.size() > 4096);
        CHECK(wal.find(kMarker) == std::string::npos);
    }
    auto db = OpenKeyed(path, kKey);
    CHECK(Count(*db) == 250);
    auto ic = db->prepare("PRAGMA integrity_check;");
    REQUIRE(ic->step());
    CHECK(ic->columnText(0) == "ok");
}

namespace {

bool Exists(const std::string& path)
{
    return QFile::exists(QString::fromStdString(path));
}

// What a power cut does to the file written last: its tail zeroed in place, or cut off.
void Tear(const std::string& path, std::size_t bytes, bool cut)
{
    // A log may rightly be missing: in DELETE mode a finished commit removes its journal, and then
    // there is nothing to tear.
    if (bytes == 0 || !Exists(path))
        return;
    std::string data = tsupport::ReadBytes(path);
    if (data.empty())
        return;
    // A tear longer than the file takes the whole file and no more.
    const std::size_t n = std::min(bytes, data.size());
    if (cut)
        data.resize(data.size() - n);
    else
        std::fill(data.end() - std::ptrdiff_t(n), data.end(), '\0');
    tsupport::WriteBytes(path, data);
}

// The ids of table w in order; -1 at the end when a query failed.
std::vector<int> Ids(db::Sqlite& db)
{
    std::vector<int> ids;
    auto st = db.prepare("SELECT id, v FROM w ORDER BY id;");
    while (st->step()) {
        // Every row carries its own id in its text, so a row from the wrong place shows.
        if (st->columnText(1) != kMarker + std::to_string(st->columnInt(0)))
            ids.push_back(-2);
        ids.push_back(st->columnInt(0));
    }
    // The loop ends the same way on an error as after the last row. The -1 keeps a partly read
    // table from passing as a shorter one: {1, 2, -1} fails IsPrefix, which expects 3 in third
    // place.
    if (st->failed())
        ids.push_back(-1);
    return ids;
}

std::string Text(const std::vector<int>& ids)
{
    std::string out;
    for (int id : ids)
        out += std::to_string(id) + " ";
    return out;
}

// The writer commits ids 1, 2, 3 and so on, so any honest loss is at the end: {1, 2} and an empty
// list pass, {1, 3} does not, nor does a list with the -1 or -2 of Ids.
bool IsPrefix(const std::vector<int>& ids)
{
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (ids[i] != int(i) + 1)
            return false;
    return true;
}

// A child process writes the same rows to a keyed database and a plain one, one commit each, with
// every commit synced, then dies without closing: after `commits` commits, or inside the next
// transaction.
void CrashingWriter(const std::string& keyed, const std::string& plain, const std::string& mode, int commits,
                    bool midTransaction)
{
    const pid_t pid = fork();
    REQUIRE(pid >= 0);
    if (pid == 0) {
        // Both connections are opened after the fork, since a SQLite connection must not be
        // carried into a child process.
        auto k = OpenKeyed(keyed, kKey);
        auto p = std::make_shared<db::Sqlite>(plain, false);
        for (db::Sqlite* db : {k.get(), p.get()}) {
            // With automatic checkpoints off, commits stay in the log, where Tear can reach them.
            // Exit codes 3 to 6 tell which step went wrong, and each of them fails the signal
            // check in the parent.
            if (!db->isOpen() || db->exec("PRAGMA journal_mode=" + mode +
                                          "; PRAGMA wal_autocheckpoint=0;"
                                          "PRAGMA synchronous=FULL;"
                                          "CREATE TABLE w(id INTEGER PRIMARY KEY, v TEXT);") < 0)
                _exit(3);
        }
        // With commits = 3 and midTransaction set, rows 1 to 3 commit on their own and row 4 is
        // left inside an open transaction.
        for (int i = 1; i <= commits + (midTransaction ? 1 : 0); ++i) {
            const bool last = i > commits;
            for (db::Sqlite* db : {k.get(), p.get()}) {
                if (last && !db->begin())
                    _exit(4);
                auto st = db->prepare("INSERT INTO w(id, v) VALUES (?, ?);");
                st->bindInt(1, i);
                st->bindText(2, kMarker + std::to_string(i));
                st->step();
                if (st->failed())
                    _exit(5);
            }
        }
        // SIGKILL runs no destructors, so neither database is closed and no log is folded in or
        // removed.
        kill(getpid(), SIGKILL);
        _exit(6);
    }
    int status = 0;
    REQUIRE(waitpid(pid, &status, 0) == pid);
    // A normal exit means the writer failed before its planned death, and its files would prove
    // nothing.
    REQUIRE(WIFSIGNALED(status));
}

} // namespace

TEST_CASE("Keyed database: a torn write-ahead log loses at most its torn commit")
{
    for (const std::size_t torn : {std::size_t(30), std::size_t(700)}) {
        CAPTURE(torn);
        tsupport::TempDir dir;
        const std::string path = dir.file("torn.db");
        CrashingWriter(path, dir.file("plain.db"), "WAL", 3, false);
        REQUIRE(Exists(path + "-wal"));
        Tear(path + "-wal", torn, false);
        auto db = OpenKeyed(path, kKey);
        REQUIRE(db->isOpen());
        std::vector<int> ids = Ids(*db);
        CAPTURE(Text(ids));
        CHECK(IsPrefix(ids));
        // Of three commits only the last may go, which leaves two.
        CHECK(ids.size() >= 2); // the unit torn last may hold only the padding of the last commit
        auto ic = db->prepare("PRAGMA integrity_check;");
        REQUIRE(ic->step());
        CHECK(ic->columnText(0) == "ok");
        // The recovered log takes new commits, and the next connection reads them.
        const std::string next = std::to_string(ids.size() + 1);
        // The text repeats the id after the marker, as in the writer's rows; otherwise Ids would
        // flag it with -2.
        CHECK(db->exec("INSERT INTO w(id, v) VALUES (" + next + ", '" + kMarker + next + "');") >= 0);
        ids.push_back(int(ids.size()) + 1);
        // The second connection opens while the first is still there, so the new row has not been
        // folded in by a closing connection.
        CHECK(Text(Ids(*OpenKeyed(path, kKey))) == Text(ids));
    }
}

// Each keyed open runs the memory-hard key derivation, which is what takes the time here.
TEST_CASE("Keyed database: writers killed at random points lose no more than a plain database" *
          doctest::test_suite("slow"))
{
    auto rng = tsupport::MakeRng();
    for (const std::string mode : {"WAL", "DELETE"}) {
        for (int round = 0, rounds = tsupport::TestRounds(6, 2); round < rounds; ++round) {
            const int commits = 1 + int(rng() % 5);
            const bool mid = rng() % 2 == 0;
            // A size of 0 leaves the log whole, so some rounds test the kill alone.
            const std::size_t sizes[] = {0, 30, 700, 1 + std::size_t(rng() % 4000)};
            const std::size_t torn = sizes[rng() % 4];
            const bool cut = rng() % 2 == 0;
            CAPTURE(mode);
            CAPTURE(round);
            CAPTURE(commits);
            CAPTURE(mid);
            CAPTURE(torn);
            CAPTURE(cut);
            tsupport::TempDir dir;
            const std::string keyed = dir.file("k.db"), plain = dir.file("p.db");
            CrashingWriter(keyed, plain, mode, commits, mid);
            const char* log = mode == "WAL" ? "-wal" : "-journal";
            // Both logs get the same damage, which makes the plain database a fair measure for the
            // keyed one.
            Tear(keyed + log, torn, cut);
            Tear(plain + log, torn, cut);
            auto p = std::make_shared<db::Sqlite>(plain, false);
            auto k = OpenKeyed(keyed, kKey);
            REQUIRE(k->isOpen());
            const std::vector<int> plainIds = Ids(*p), keyedIds = Ids(*k);
            CAPTURE(Text(plainIds));
            CAPTURE(Text(keyedIds));
            CHECK(IsPrefix(keyedIds));
            CHECK(keyedIds.size() >= plainIds.size());
            // The row of the unfinished transaction must not appear: with commits = 3 a fourth id
            // would be uncommitted data.
            CHECK(keyedIds.size() <= std::size_t(commits));
        }
    }
}
