/*
 * Opens SQLite databases, plain or keyed, and runs SQL on them through prepared statements. The
 * constructors pick flags and a file layer and hand over to Open, which publishes the handle in
 * m_db only when each set-up step has succeeded; otherwise m_db stays null and the engine's code
 * is kept for the error getters. Statements are then prepared, bound, stepped and read, in that
 * order, with a reset before new values are bound. A null connection or statement handle is
 * carried along and turns into false, zero or empty results.
 */
#include "base/db/sqlite.h"

#include "base/db/sqlite_cryptvfs.h"
#include "base/db/sqlite_functions.h"
#include "base/str.h"

#include <sqlite3.h>

#include <cstring>
#include <mutex>

namespace db {

namespace {

void RegisterFunctions()
{
    // The engine's list of automatic extensions is process-wide and applies to connections opened
    // afterwards, so one registration is enough, but it has to come before the open.
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(sqlite3_compress_init));
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(sqlite3_sqlar_init));
    });
}

// Wide text goes through the core's UTF-8 converters and the engine's UTF-8 entries: the stored
// text is the same as through its UTF-16 entries, and the open call that takes flags is UTF-8 only.

constexpr int kReadOnlyFlags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
// The engine falls back to a read-only open when the system denies writing, so a connection opened
// with these flags can still refuse writes.
constexpr int kReadWriteFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI;

} // namespace

Sqlite::Sqlite(const std::string& path, bool readOnly)
{
    RegisterFunctions();
    Open(path, readOnly ? kReadOnlyFlags : kReadWriteFlags, nullptr, nullptr);
}

// Read-only goes in the open flags: "?mode=ro" appended to a plain path would only become part of
// the file name, and the file would be created read-write.
Sqlite::Sqlite(openWide_t, const std::wstring& path, bool readOnly)
{
    RegisterFunctions();
    Open(vx::ToUTF8(path), readOnly ? kReadOnlyFlags : kReadWriteFlags, nullptr, nullptr);
}

Sqlite::Sqlite(openWithKey_t, const std::string& path, const std::string& key)
{
    // The VFS is chosen at open time, so the cipher layer is in place before Open applies the key.
    Open(path, kReadWriteFlags, cipher::VfsName(), &key);
}

Sqlite::Sqlite(openWithKey_t, const std::wstring& path, const std::string& key)
{
    Open(vx::ToUTF8(path), kReadWriteFlags, cipher::VfsName(), &key);
}

Sqlite::~Sqlite()
{
    // Closing would be refused while statements are outstanding; none made by prepare can be, as
    // each holds a shared pointer to this object. A null handle is a no-op.
    sqlite3_close(m_db);
}

void Sqlite::Open(const std::string& path, int flags, const char* vfs, const std::string* key)
{
    sqlite3* db = nullptr;
    // This does not read the file's content yet: a plain open of a file that is no database
    // succeeds, and the error appears with the first statement that needs a page.
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, vfs);
    // Documents come from outside: no writable schema tricks, and nothing in their schema may
    // call functions that are not harmless.
    if (rc == SQLITE_OK)
        rc = sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    if (rc == SQLITE_OK && key)
        rc = cipher::ApplyKey(db, nullptr, key->c_str(), -1);
    if (rc != SQLITE_OK) {
        m_openError = rc;
        // The engine usually hands out a handle even when the open fails, so it has to be closed
        // here too.
        sqlite3_close(db);
        return;
    }
    m_db = db;
}

std::shared_ptr<Sqlite> Sqlite::create(const std::string& path, bool readOnly)
{
    return std::shared_ptr<Sqlite>(new Sqlite(path, readOnly));
}

std::shared_ptr<Sqlite> Sqlite::create(const std::wstring& path, bool readOnly)
{
    return std::shared_ptr<Sqlite>(new Sqlite(openWide, path, readOnly));
}

std::shared_ptr<Statement> Sqlite::prepare(const std::string& sql)
{
    auto self = shared_from_this();
    sqlite3_stmt* stmt = nullptr;
    // No tail pointer is passed, so only the first statement in sql is compiled and text after it
    // is ignored. Empty or comment-only text compiles to a null statement, which then counts as
    // failed.
    if (m_db && sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        stmt = nullptr;
    }
    return std::make_shared<Statement>(std::move(self), m_db, stmt);
}

std::shared_ptr<Statement> Sqlite::prepareWide(const std::wstring& sql)
{
    auto self = shared_from_this();
    sqlite3_stmt* stmt = nullptr;
    const std::string text = vx::ToUTF8(sql);
    if (m_db && sqlite3_prepare_v2(m_db, text.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        stmt = nullptr;
    }
    return std::make_shared<Statement>(std::move(self), m_db, stmt);
}

int Sqlite::exec(const std::string& script)
{
    if (!m_db || sqlite3_exec(m_db, script.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return -1;
    // The engine counts rows of the latest INSERT, UPDATE or DELETE only: a script that inserts 3
    // rows and then creates a table returns 3.
    return sqlite3_changes(m_db);
}

bool Sqlite::RunOnce(const std::string& sql)
{
    auto statement = prepare(sql);
    // One step completes a transaction statement, as it yields no rows.
    statement->step();
    return !statement->failed();
}

bool Sqlite::begin()
{
    return RunOnce("BEGIN;");
}

bool Sqlite::commit()
{
    return RunOnce("COMMIT;");
}

bool Sqlite::rollback()
{
    return RunOnce("ROLLBACK;");
}

bool Sqlite::tableExists(const std::string& name)
{
    auto statement = prepare("select count(*) from sqlite_master where type='table' and name=?;");
    statement->bindText(1, name);
    // count(*) yields a row even for no match, so a false step means the query failed; both cases
    // return false. The name is compared case-sensitively, though the engine's own table lookup is
    // not.
    return statement->step() && statement->columnInt(0) > 0;
}

bool Sqlite::tableExists(const std::wstring& name)
{
    auto statement = prepareWide(L"select count(*) from sqlite_master where type='table' and name=?;");
    statement->bindTextWide(1, name);
    return statement->step() && statement->columnInt(0) > 0;
}

std::int64_t Sqlite::lastInsertRowId() const
{
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

int Sqlite::changes() const
{
    return m_db ? sqlite3_changes(m_db) : 0;
}

int Sqlite::errorCode() const noexcept
{
    return m_db ? sqlite3_errcode(m_db) : m_openError;
}

int Sqlite::extendedErrorCode() const noexcept
{
    return m_db ? sqlite3_extended_errcode(m_db) : m_openError;
}

const char* Sqlite::errorMessage() const noexcept
{
    return m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(m_openError);
}

Statement::Statement(std::shared_ptr<Sqlite> owner, sqlite3* db, sqlite3_stmt* stmt)
    : m_owner(std::move(owner)), m_db(db), m_stmt(stmt)
{}

Statement::~Statement()
{
    // Runs before m_owner is released, so the statement is gone by the time the connection can
    // close.
    sqlite3_finalize(m_stmt);
}

bool Statement::step()
{
    // Set even when the step fails, because a failed statement also needs a reset before it takes
    // new values.
    m_stepped = true;
    m_lastCode = m_stmt ? sqlite3_step(m_stmt) : SQLITE_MISUSE;
    // A row (100) returns true; the end (101) returns false without failure; a constraint error
    // (19) returns false and sets m_failed.
    m_failed = m_lastCode != SQLITE_ROW && m_lastCode != SQLITE_DONE;
    return m_lastCode == SQLITE_ROW;
}

void Statement::reset()
{
    if (m_stepped)
        forceReset();
}

int Statement::forceReset()
{
    m_stepped = false;
    // The code repeats the error of the preceding step, if it had one, so a non-zero result does
    // not mean that the reset itself failed. m_failed and m_lastCode keep their values until the
    // next step.
    return sqlite3_reset(m_stmt);
}

void Statement::ResetIfStepped()
{
    // The engine refuses binds on a statement stepped since its last reset. The blob and null
    // binds come through here, which also rewinds the rows; the number and text binds do not, so
    // callers reset() first.
    if (m_stepped) {
        sqlite3_reset(m_stmt);
        m_stepped = false;
    }
}

bool Statement::bindBlob(int index, const void* data, int size)
{
    ResetIfStepped();
    return bindBlobNoReset(index, data, size);
}

bool Statement::bindBlobNoReset(int index, const void* data, int size)
{
    // A null pointer with size 0 passes and binds SQL NULL; a non-null one with size 0 binds an
    // empty blob.
    if (!m_stmt || size < 0 || (size > 0 && !data))
        return false;
    return sqlite3_bind_blob(m_stmt, index, data, size, SQLITE_TRANSIENT) == SQLITE_OK;
}

bool Statement::bindBlobVector(int index, const blob& bytes)
{
    ResetIfStepped();
    if (!m_stmt)
        return false;
    // An empty vector is an empty blob, not SQL NULL (which a null pointer would bind).
    static const std::uint8_t kNothing = 0;
    const void* data = bytes.empty() ? &kNothing : bytes.data();
    return sqlite3_bind_blob64(m_stmt, index, data, bytes.size(), SQLITE_TRANSIENT) == SQLITE_OK;
}

bool Statement::bindNull(int index)
{
    ResetIfStepped();
    return bindNullNoReset(index);
}

bool Statement::bindNullNoReset(int index)
{
    return m_stmt && sqlite3_bind_null(m_stmt, index) == SQLITE_OK;
}

bool Statement::bindInt(int index, int value)
{
    return m_stmt && sqlite3_bind_int(m_stmt, index, value) == SQLITE_OK;
}

bool Statement::bindInt64(int index, std::int64_t value)
{
    return m_stmt && sqlite3_bind_int64(m_stmt, index, value) == SQLITE_OK;
}

bool Statement::bindDouble(int index, double value)
{
    return m_stmt && sqlite3_bind_double(m_stmt, index, value) == SQLITE_OK;
}

bool Statement::bindText(int index, const std::string& text)
{
    // The length is passed along, so NUL characters inside the text are stored, and an empty
    // string is stored as empty text, not NULL.
    return m_stmt && sqlite3_bind_text64(m_stmt, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                         SQLITE_UTF8) == SQLITE_OK;
}

bool Statement::bindTextWide(int index, const std::wstring& text)
{
    return bindText(index, vx::ToUTF8(text));
}

bool Statement::bindCString(int index, const char* text)
{
    if (!m_stmt)
        return false;
    // A null pointer is stored as SQL NULL, which bindText cannot express.
    if (!text)
        return sqlite3_bind_null(m_stmt, index) == SQLITE_OK;
    return sqlite3_bind_text64(m_stmt, index, text, std::strlen(text), SQLITE_TRANSIENT, SQLITE_UTF8) ==
           SQLITE_OK;
}

int Statement::columnInt(int i) const
{
    // Column reads are defined only while the last step returned a row. A larger integer keeps its
    // low 32 bits: 4294967297 reads as 1.
    return m_stmt ? sqlite3_column_int(m_stmt, i) : 0;
}

std::int64_t Statement::columnInt64(int i) const
{
    return m_stmt ? sqlite3_column_int64(m_stmt, i) : 0;
}

double Statement::columnDouble(int i) const
{
    return m_stmt ? sqlite3_column_double(m_stmt, i) : 0.0;
}

std::string Statement::columnText(int i) const
{
    const unsigned char* text = m_stmt ? sqlite3_column_text(m_stmt, i) : nullptr;
    // Copies up to the first NUL; SQL NULL and empty text both come back as an empty string.
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

std::wstring Statement::columnTextWide(int i) const
{
    return vx::ToWide(columnText(i));
}

blob Statement::columnBlob(int i) const
{
    if (!m_stmt)
        return {};
    // Fetch the pointer before the size: the first call may convert the value, and the size must
    // describe the converted bytes. An empty blob gives a null pointer.
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(m_stmt, i));
    const int n = sqlite3_column_bytes(m_stmt, i);
    return data && n > 0 ? blob(data, data + n) : blob();
}

std::string Statement::columnBlobString(int i) const
{
    if (!m_stmt)
        return {};
    const auto* data = static_cast<const char*>(sqlite3_column_blob(m_stmt, i));
    const int n = sqlite3_column_bytes(m_stmt, i);
    return data && n > 0 ? std::string(data, std::size_t(n)) : std::string();
}

void Statement::getColumn(int i, bool& value) const
{
    value = columnInt(i) > 0;
}

void Statement::getColumn(int i, int& value) const
{
    value = columnInt(i);
}

void Statement::getColumn(int i, std::int64_t& value) const
{
    value = columnInt64(i);
}

void Statement::getColumn(int i, double& value) const
{
    value = columnDouble(i);
}

void Statement::getColumn(int i, std::string& value) const
{
    value = columnText(i);
}

void Statement::getColumn(int i, std::wstring& value) const
{
    value = columnTextWide(i);
}

blob toBlob(const std::string& text)
{
    return blob(text.begin(), text.end());
}

} // namespace db
