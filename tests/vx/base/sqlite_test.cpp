/*
 * Runs the SQLite wrapper against real database files, each test in its own temporary directory. A
 * connection comes from create, prepares statements and runs plain SQL through exec, which answers
 * -1 on failure and otherwise, in these tests, the number of rows changed. Statements are bound,
 * stepped and read, then reset before the next round. A false step means either the end of the
 * rows or an error, and failed tells which. Tests that need two views of the same data open a
 * second connection on the same path.
 */
#include "base/db/sqlite.h"

#include "testsupport.h"

#include <doctest/doctest.h>

#include <QFileInfo>

#include <stdexcept>

namespace {

// fromStdString reads the bytes as UTF-8, so a path spelled in UTF-8 escapes can be checked
// against a file made through a wide path.
bool Exists(const std::string& path)
{
    return QFileInfo::exists(QString::fromStdString(path));
}

} // namespace

TEST_CASE("Sqlite: opening plain, wide and read-only")
{
    tsupport::TempDir dir;
    const std::string missing = dir.file("missing.qvd");

    // A read-only open must fail on a missing file and must not leave an empty database behind.
    CHECK_FALSE(db::Sqlite::create(missing, true)->isOpen());
    CHECK_FALSE(Exists(missing));
    // Copying each char into one wchar_t is right for ASCII paths; other bytes would turn into
    // wrong letters.
    CHECK_FALSE(db::Sqlite::create(std::wstring(missing.begin(), missing.end()), true)->isOpen());
    CHECK_FALSE(Exists(missing));
    // Would exist if a query suffix had been added to a plain path and then taken as part of the
    // file name.
    CHECK_FALSE(Exists(missing + "?mode=ro"));

    // A wide path with letters beyond ASCII and beyond the basic plane.
    const std::wstring wide =
        std::wstring(dir.path().begin(), dir.path().end()) + L"/Relief \u00e9\u4e2d\U0001F600.qvd";
    {
        // The inner scope closes this connection before the file is opened again read-only.
        auto rw = db::Sqlite::create(wide, false);
        REQUIRE(rw->isOpen());
        // The result 1 is the one inserted row; CREATE TABLE alone gives 0.
        CHECK(rw->exec("CREATE TABLE t(x); INSERT INTO t VALUES (1);") == 1);
    }
    // The same name in UTF-8: two bytes for U+00E9, three for U+4E2D and four for U+1F600.
    CHECK(Exists(dir.path() + "/Relief \xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80.qvd"));
    auto ro = db::Sqlite::create(wide, true);
    REQUIRE(ro->isOpen());
    CHECK(ro->tableExists(L"t"));
    CHECK(ro->exec("INSERT INTO t VALUES (2);") == -1);
    CHECK(ro->errorCode() == 8); // SQLITE_READONLY

    // A "file:" URI is parsed: its mode applies.
    auto uri =
        db::Sqlite::create("file:" + dir.path() + "/Relief%20%C3%A9%E4%B8%AD%F0%9F%98%80.qvd?mode=ro", false);
    // The second argument asks for a writable connection, yet mode=ro in the URI wins. The percent
    // escapes decode to the file made above, since mode=ro would not create one.
    REQUIRE(uri->isOpen());
    CHECK(uri->exec("INSERT INTO t VALUES (2);") == -1);

    // A failed open still returns an object: it carries the error, and later calls on it report
    // failure instead of crashing.
    auto failed = db::Sqlite::create(missing, true);
    CHECK(failed->errorCode() != 0);
    CHECK(std::string(failed->errorMessage()).size() > 0);
    CHECK(failed->exec("select 1;") == -1);
    CHECK_FALSE(failed->begin());
}

TEST_CASE("Sqlite: tableExists binds the name")
{
    tsupport::TempDir dir;
    auto db = db::Sqlite::create(dir.file("t.qvd"), false);
    CHECK_FALSE(db->tableExists("items"));
    // Both statements run in one exec call, so the view is really there when it is looked up
    // below.
    db->exec("CREATE TABLE items(x); CREATE VIEW params AS SELECT 1;");
    CHECK(db->tableExists("items"));
    CHECK(db->tableExists(L"items"));
    CHECK_FALSE(db->tableExists("params")); // a view is not a table
    // Pasted into a quoted SQL literal, this text would close the quote and add a condition that
    // is true for each row. Bound as a value it is just a name that no table has.
    CHECK_FALSE(db->tableExists("x' or '1'='1"));
    CHECK_FALSE(db->tableExists(L"x' or '1'='1"));
    // The double quotes make the apostrophe part of the table's name.
    db->exec("CREATE TABLE \"it's\"(x);");
    CHECK(db->tableExists("it's"));
}

TEST_CASE("Sqlite: statements, binding and reading columns")
{
    tsupport::TempDir dir;
    auto db = db::Sqlite::create(dir.file("s.qvd"), false);
    // Each SUBCASE runs the test case again from the top, so each starts with an empty table.
    // UNIQUE on s is what the failing insert further down relies on.
    REQUIRE(db->exec("CREATE TABLE t(id INTEGER PRIMARY KEY, i INT, b BLOB, s TEXT UNIQUE);") == 0);

    SUBCASE("a statement that did not prepare")
    {
        // prepare returns a statement object even for bad SQL; its binds and steps answer false
        // and its reads give zero or empty.
        auto st = db->prepare("select * from nowhere;");
        CHECK(st->failed());
        CHECK_FALSE(st->step());
        CHECK_FALSE(st->bindInt(1, 1));
        CHECK_FALSE(st->bindBlob(1, "x", 1));
        CHECK_FALSE(st->bindText(1, "x"));
        CHECK_FALSE(st->bindNull(1));
        CHECK(st->columnInt(0) == 0);
        CHECK(st->columnText(0).empty());
        CHECK(st->columnBlob(0).empty());
    }
    SUBCASE("binds after a step")
    {
        auto st = db->prepare("INSERT INTO t(i, b) VALUES (?, ?);");
        CHECK(st->bindInt(1, 1));
        CHECK(st->bindBlob(2, "a", 1));
        // An INSERT has no rows to return, so false here means done, as the next check confirms.
        CHECK_FALSE(st->step());
        CHECK_FALSE(st->failed());
        CHECK_FALSE(st->bindInt(1, 2)); // stepped and not reset
        CHECK(st->bindBlob(2, "b", 1)); // resets first
        // Works now because bindBlob has just reset the statement. After a step, a bind that
        // resets must therefore come before bindInt.
        CHECK(st->bindInt(1, 2));
        st->step();
        // Neither bindInt nor bindBlobNoReset is relied on to reset, so the statement is reset by
        // hand.
        st->reset();
        CHECK(st->bindInt(1, 3));
        CHECK(st->bindBlobNoReset(2, "c", 1));
        st->step();
        CHECK(st->forceReset() == 0);
        // Three inserts succeeded, and the refused bindInt added no row, so the last id is 3.
        CHECK(db->lastInsertRowId() == 3);
        CHECK(db->changes() == 1);
    }
    SUBCASE("bool reads, blobs with NUL bytes, NULL and empty values")
    {
        // Stored as ids 1 to 3, clear of the ids 10 and 11 used below. Only the 2 reads as true: a
        // negative number counts as false, just like 0.
        db->exec("INSERT INTO t(i) VALUES (2), (-1), (0);");
        auto st = db->prepare("select i from t order by id;");
        for (bool expected : {true, false, false}) {
            REQUIRE(st->step());
            // Starts as the opposite of the expected answer, so a getColumn that wrote nothing
            // would be noticed.
            bool value = !expected;
            st->getColumn(0, value);
            CHECK(value == expected);
        }
        CHECK_FALSE(st->step());
        CHECK_FALSE(st->failed());

        auto ins = db->prepare("INSERT INTO t(id, b, s) VALUES (?, ?, ?);");
        // The explicit length 4 keeps both NUL bytes, including the last one; a C string would end
        // after the "a".
        const std::string nul("a\0b\0", 4);
        ins->bindInt(1, 10);
        ins->bindBlob(2, nul.data(), int(nul.size()));
        ins->bindNull(3);
        ins->step();
        // Goes first because the statement was just stepped: this bind resets it, and bindInt
        // would be refused otherwise. Finding row 11 below shows that it did.
        ins->bindBlobVector(2, db::blob());
        ins->bindInt(1, 11);
        ins->bindText(3, "");
        ins->step();
        auto rd = db->prepare("select b, s, typeof(b) from t where id = ?;");
        rd->bindInt(1, 10);
        REQUIRE(rd->step());
        CHECK(rd->columnBlobString(0) == nul);
        CHECK(rd->columnBlob(0) == db::toBlob(nul));
        CHECK(rd->columnText(1).empty());
        // Must be overwritten: a NULL column clears the string rather than leaving the old text.
        std::string s = "x";
        rd->getColumn(1, s);
        CHECK(s.empty());
        rd->reset();
        rd->bindInt(1, 11);
        REQUIRE(rd->step());
        // An empty blob and NULL both read as empty here, so typeof is needed to tell them apart.
        CHECK(rd->columnBlob(0).empty());
        CHECK(rd->columnText(2) == "blob"); // an empty vector is an empty blob, not NULL
    }
    SUBCASE("wide text through the engine's UTF-16 side")
    {
        const std::wstring text = L"Tasche \u00fc\u20ac \U0001F600 end";
        auto ins = db->prepareWide(L"INSERT INTO t(id, s) VALUES (1, ?);");
        CHECK(ins->bindTextWide(1, text));
        ins->step();
        auto rd = db->prepare("select s, length(s) from t where id = 1;");
        REQUIRE(rd->step());
        CHECK(rd->columnTextWide(0) == text);
        // SQLite's length counts code points, 15 in this text. The wide size agrees where wchar_t
        // has 32 bits and the emoji is one element.
        CHECK(rd->columnInt(1) == int(text.size()));
        CHECK(rd->columnText(0) == "Tasche \xC3\xBC\xE2\x82\xAC \xF0\x9F\x98\x80 end");
        std::wstring w;
        rd->getColumn(0, w);
        CHECK(w == text);
    }
    SUBCASE("a failed step is told apart from the end of the rows")
    {
        auto ins = db->prepare("INSERT INTO t(s) VALUES (?);");
        ins->bindCString(1, "same");
        CHECK_FALSE(ins->step());
        CHECK_FALSE(ins->failed());
        ins->bindBlob(1, "same", 4); // resets; a blob is not equal to the text, bind text again
        ins->bindCString(1, "same");
        CHECK_FALSE(ins->step());
        CHECK(ins->failed());
        CHECK(ins->lastStepCode() == 19); // SQLITE_CONSTRAINT
        // The same conflict through exec, on the connection this time. The extended code holds the
        // plain one in its low byte: 2067 = 8 * 256 + 19.
        CHECK(db->exec("INSERT INTO t(s) VALUES ('same');") == -1);
        CHECK(db->extendedErrorCode() == 2067); // SQLITE_CONSTRAINT_UNIQUE
    }
}

TEST_CASE("Sqlite: transactions report failure")
{
    tsupport::TempDir dir;
    const std::string path = dir.file("tx.qvd");
    auto writer = db::Sqlite::create(path, false);
    REQUIRE(writer->exec("CREATE TABLE t(x);") == 0);
    CHECK_FALSE(writer->commit()); // nothing to commit
    CHECK_FALSE(writer->rollback());

    REQUIRE(writer->begin());
    CHECK_FALSE(writer->begin()); // no nesting
    REQUIRE(writer->exec("INSERT INTO t VALUES (1);") == 1);

    // A reader in the middle of a query holds its lock: the commit cannot finish and must say so.
    auto reader = db::Sqlite::create(path, true);
    // The timeout belongs to a connection, so this one makes the reader give up at once and does
    // not change how long the writer waits.
    reader->exec("PRAGMA busy_timeout=0;");
    // The reader cannot see the uncommitted row, so t is empty to it. The constant row gives step
    // something to return and leaves the query unfinished, which keeps the shared lock.
    auto rows = reader->prepare("select * from t union all select 1;");
    REQUIRE(rows->step());
    CHECK_FALSE(writer->commit());
    CHECK(writer->errorCode() == 5); // SQLITE_BUSY
    // This resets the smart pointer, not the statement: the statement is destroyed and its lock
    // goes with it.
    rows.reset();
    // A busy commit leaves the transaction open, so the same commit can be tried again.
    CHECK(writer->commit());

    auto check = reader->prepare("select count(*) from t;");
    REQUIRE(check->step());
    CHECK(check->columnInt(0) == 1);

    REQUIRE(writer->begin());
    writer->exec("INSERT INTO t VALUES (2);");
    // The reader still stands on its count row. Writing and rolling back get along with that,
    // whereas a commit would meet the same lock as above.
    CHECK(writer->rollback());
    // Rewinds the query so that the next step counts afresh; row 2 was rolled back, so the count
    // stays 1.
    check->reset();
    REQUIRE(check->step());
    CHECK(check->columnInt(0) == 1);
}

TEST_CASE("Sqlite: ownership and defensive mode")
{
    tsupport::TempDir dir;
    std::shared_ptr<db::Statement> st;
    {
        auto db = db::Sqlite::create(dir.file("o.qvd"), false);
        db->exec("CREATE TABLE t(x); INSERT INTO t VALUES (7);");
        // Copied to the outer pointer, so the statement outlives the local handle to its
        // connection.
        st = db->prepare("select x from t;");
    }
    // The statement keeps its connection open.
    REQUIRE(st->step());
    CHECK(st->columnInt(0) == 7);

    // Built directly, with no shared_ptr owning it. A statement needs shared ownership of its
    // connection, so prepare throws; connections meant for statements come from create.
    db::Sqlite unowned(dir.file("o.qvd"), false);
    CHECK_THROWS_AS(unowned.prepare("select 1;"), std::bad_weak_ptr);

    auto db = db::Sqlite::create(dir.file("o.qvd"), false);
    // Defensive mode: the schema table cannot be edited behind the engine's back.
    CHECK(db->exec("PRAGMA writable_schema=ON; UPDATE sqlite_master SET sql='x';") == -1);
    // The refused update left the schema as it was.
    CHECK(db->tableExists("t"));
}
