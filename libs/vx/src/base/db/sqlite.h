#pragma once
// Thin layer over the SQLite engine: a connection (db::Sqlite) owned by shared pointer and its
// prepared statements (db::Statement), each of which keeps the connection alive. Failures come
// back as results (not open, false, zero, empty); nothing here logs or throws of its own.
//
// Every connection runs in the engine's defensive mode with an untrusted schema: documents come
// from outside, and their views and triggers must not reach the program's functions.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace db {

using blob = std::vector<std::uint8_t>;

class Statement;

class Sqlite : public std::enable_shared_from_this<Sqlite>
{
public:
    // Plain open: read-only (never creates) or read-write creating a missing file. A "file:" URI
    // is parsed, its query parameters apply.
    Sqlite(const std::string& path, bool readOnly);
    ~Sqlite();
    Sqlite(const Sqlite&) = delete;
    Sqlite& operator=(const Sqlite&) = delete;

    struct openWide_t
    {};
    struct openWithKey_t
    {};
    static constexpr openWide_t openWide{};
    static constexpr openWithKey_t openWithKey{};

    // The wide-path form of the plain open.
    Sqlite(openWide_t, const std::wstring& path, bool readOnly);
    // Keyed opens: the database's pages are enciphered with a key derived from the key text (up
    // to its first NUL). A wrong or empty key, or a file that is not a keyed database, leaves the
    // connection not open. The key belongs to the caller; it is never kept in the program's code.
    Sqlite(openWithKey_t, const std::string& path, const std::string& key);
    Sqlite(openWithKey_t, const std::wstring& path, const std::string& key);

    // The document container's factory: the plain or wide open, owned by a shared pointer even
    // when the open failed.
    static std::shared_ptr<Sqlite> create(const std::string& path, bool readOnly);
    static std::shared_ptr<Sqlite> create(const std::wstring& path, bool readOnly);

    bool isOpen() const { return m_db != nullptr; }

    // A statement whose preparation failed is returned too: it yields no rows, its binds fail
    // and its failed() is true. Throws std::bad_weak_ptr when this connection is not owned by a
    // shared pointer.
    std::shared_ptr<Statement> prepare(const std::string& sql);
    std::shared_ptr<Statement> prepareWide(const std::wstring& sql);

    // Runs a script of statements; the rows changed by the last one, or -1 when the script
    // failed (errorCode and errorMessage tell why).
    int exec(const std::string& script);

    // Transaction statements; false when the engine refused them. A commit that fails has not
    // saved anything.
    bool begin();
    bool commit();
    bool rollback();

    bool tableExists(const std::string& name);
    bool tableExists(const std::wstring& name);

    std::int64_t lastInsertRowId() const;
    int changes() const;
    // On a connection that failed to open, these tell why the open failed.
    int errorCode() const noexcept;
    int extendedErrorCode() const noexcept;
    // Owned by the engine, valid until the next call on the connection.
    const char* errorMessage() const noexcept;

private:
    void Open(const std::string& path, int flags, const char* vfs, const std::string* key);
    bool RunOnce(const std::string& sql);

    sqlite3* m_db = nullptr;
    int m_openError = 0; // the engine's code when the open failed
};

class Statement
{
public:
    Statement(std::shared_ptr<Sqlite> owner, sqlite3* db, sqlite3_stmt* stmt);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // True when the engine produced a row. False at the end of the rows and on failure; failed()
    // tells the two apart.
    bool step();
    // True when the statement did not prepare or its last step failed (not merely ran out of rows).
    bool failed() const { return m_stmt == nullptr || m_failed; }
    // The engine's code of the last step (SQLITE_ROW 100, SQLITE_DONE 101, or an error code); 0
    // before the first step.
    int lastStepCode() const { return m_lastCode; }

    // Resets a stepped statement; bound values stay.
    void reset();
    // Resets in every case and returns the engine's code.
    int forceReset();

    // Binding: indexes are 1-based; the engine copies every value. True when the engine took it.
    bool bindBlob(int index, const void* data, int size);
    bool bindBlobNoReset(int index, const void* data, int size);
    bool bindBlobVector(int index, const blob& bytes);
    bool bindNull(int index);
    bool bindNullNoReset(int index);
    bool bindInt(int index, int value);
    bool bindInt64(int index, std::int64_t value);
    bool bindDouble(int index, double value);
    bool bindText(int index, const std::string& text);
    bool bindTextWide(int index, const std::wstring& text);
    bool bindCString(int index, const char* text);

    // Column reads: indexes are 0-based; values are copied out of the engine.
    int columnInt(int i) const;
    std::int64_t columnInt64(int i) const;
    double columnDouble(int i) const;
    std::string columnText(int i) const;
    std::wstring columnTextWide(int i) const;
    blob columnBlob(int i) const;
    std::string columnBlobString(int i) const;

    // A bool reads true when the stored integer is greater than 0.
    void getColumn(int i, bool& value) const;
    void getColumn(int i, int& value) const;
    void getColumn(int i, std::int64_t& value) const;
    void getColumn(int i, double& value) const;
    void getColumn(int i, std::string& value) const;
    void getColumn(int i, std::wstring& value) const;

private:
    void ResetIfStepped();

    std::shared_ptr<Sqlite> m_owner;
    sqlite3* m_db;
    sqlite3_stmt* m_stmt;
    bool m_stepped = false;
    bool m_failed = false;
    int m_lastCode = 0;
};

blob toBlob(const std::string& text);

} // namespace db
